// Stored codec values come from a file the user can edit. Any set of values maps to settings
// within xvidcore's ranges without overflow. Input: records of one name index byte and four value
// bytes (little-endian); the first byte picks the codec generation.
#include <cstdint>
#include <cstdlib>

#include "xvid/xvid_settings_map.h"

namespace {
const char* const kNames[] = {"mode",
                              "bitrate",
                              "desired_size",
                              "use_2pass_bitrate",
                              "desired_quant",
                              "quant_type",
                              "lum_masking",
                              "interlacing",
                              "qpel",
                              "gmc",
                              "use_bvop",
                              "max_bframes",
                              "bquant_ratio",
                              "bquant_offset",
                              "packed",
                              "ar_mode",
                              "aspect_ratio",
                              "par_x",
                              "par_y",
                              "ar_x",
                              "ar_y",
                              "num_zones",
                              "zone0_frame",
                              "zone0_mode",
                              "zone0_weight",
                              "zone0_quant",
                              "zone0_type",
                              "zone1_frame",
                              "zone1_mode",
                              "zone1_weight",
                              "zone1_quant",
                              "zone1_bvop_threshold",
                              "keyframe_boost",
                              "kfreduction",
                              "kfthreshold",
                              "kftreshold",
                              "overflow_control_strength",
                              "twopass_max_overflow_improvement",
                              "motion_search",
                              "vhq_mode",
                              "max_key_interval",
                              "frame_drop_ratio",
                              "min_iquant",
                              "max_iquant",
                              "min_pquant",
                              "max_pquant",
                              "min_bquant",
                              "max_bquant",
                              "num_slices",
                              "cpu_flags",
                              "num_threads",
                              "rc_bitrate",
                              "quant",
                              "quality",
                              "min_key_interval",
                              "credits_start",
                              "credits_start_begin",
                              "credits_start_end",
                              "credits_end",
                              "credits_end_begin",
                              "credits_end_end",
                              "credits_mode",
                              "credits_quant_p",
                              "credits_rate",
                              "rc_reaction_delay_factor",
                              "rc_averaging_period",
                              "rc_buffer"};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto generation = (data[0] & 1) ? enc::CodecGeneration::DevApi3 : enc::CodecGeneration::DevApi4;
    enc::MemoryRegistryValues values;
    for (size_t at = 1; at + 5 <= size; at += 5) {
        const uint32_t value = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8 |
                               uint32_t(data[at + 3]) << 16 | uint32_t(data[at + 4]) << 24;
        values.setDword(QLatin1String(kNames[data[at] % kNameCount]), value);
    }
    const enc::XvidEncodeSettings s = enc::readXvidSettings(values, generation);
    if (s.constantQuant100 < 100 || s.constantQuant100 > 3100 || s.maxBFrames < 0 || s.maxKeyInterval < 1)
        std::abort();
    for (const enc::EncodeZone& z : s.zones)
        if (z.frame < 0 || z.quant < 100 || z.quant > 3100 || z.weight < 1) std::abort();
    for (const enc::EncodeZone& z : enc::quantizerZones(s.zones, s.constantQuant100, true))
        if (z.quant < 100 || z.quant > 3100) std::abort();
    return 0;
}
