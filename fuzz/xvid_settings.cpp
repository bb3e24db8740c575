// Stored codec values come from a file the user can edit. Any set of values maps to encoder
// settings within xvidcore's ranges without overflow. Input: records of one field index byte and
// four value bytes (little-endian); the first byte picks the codec generation and the zone count.
#include <cstdint>
#include <cstdlib>

#include "xvid/xvid_encode_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto generation = (data[0] & 1) ? enc::XvidGeneration::DevApi3 : enc::XvidGeneration::DevApi4;
    enc::XvidSettings stored = enc::xvidDefaults(generation);
    stored.zones.resize(1 + (data[0] >> 1) % 3);
    const auto& fields = enc::xvidFields();
    const auto& zoneFields = enc::xvidZoneFields();
    for (size_t at = 1; at + 5 <= size; at += 5) {
        const auto value = static_cast<int32_t>(uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8 |
                                                uint32_t(data[at + 3]) << 16 | uint32_t(data[at + 4]) << 24);
        const size_t index = data[at] % (fields.size() + zoneFields.size());
        if (index < fields.size()) {
            if (const auto* m = std::get_if<enc::XvidIntMember>(&fields[index].member)) stored.** m = value;
        } else {
            enc::XvidZone& zone = stored.zones[value & 1 ? stored.zones.size() - 1 : 0];
            zone.*zoneFields[index - fields.size()].member = value;
        }
    }
    if (data[0] & 2) stored.qualityPreset = QStringLiteral("Real-time");
    const enc::XvidEncodeSettings s = enc::encodeSettings(stored, generation);
    if (s.constantQuant100 < 100 || s.constantQuant100 > 3100 || s.maxBFrames < 0 || s.maxKeyInterval < 1 ||
        s.bitrateBitsPerSecond < 1 || s.desiredSizeKb < 1)
        std::abort();
    for (int i = 0; i < 3; ++i)
        if (s.minQuant[i] < 1 || s.maxQuant[i] > 31 || s.minQuant[i] > s.maxQuant[i]) std::abort();
    for (const enc::EncodeZone& z : s.zones)
        if (z.frame < 0 || z.quant < 100 || z.quant > 3100 || z.weight < 1) std::abort();
    for (const enc::EncodeZone& z : enc::quantizerZones(s.zones, s.constantQuant100, true))
        if (z.quant < 100 || z.quant > 3100) std::abort();
    return 0;
}
