// Fuzz target: the DVD sound packets as the indexer hands them over (AC3, DTS, LPCM in private
// stream 1, MPEG audio), the frame headers, the LPCM to WAV conversion, and an IFO's audio table.
// The input is read twice: as a list of packets (stream code, a flag byte whose bit 0 says a PTS
// follows in 5 bytes, a 16-bit big-endian length, the payload), and as a program stream whose
// sound packets the picture reader hands over, as the indexer reads a film.
#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_files.h"
#include "media/dvd_audio.h"
#include "media/mpeg_stream.h"

namespace {

void headers(const uint8_t* data, size_t size) {
    using namespace enc::media;
    for (size_t at = 0; at < size && at < 64; ++at) {
        for (const auto& h : {parseAc3Header(data + at, size - at), parseDtsHeader(data + at, size - at),
                              parseMpegAudioHeader(data + at, size - at)})
            if (h && (h->channels < 0 || h->channels > 8 || h->kbps < 0 || h->frameBytes < 0))
                __builtin_trap();
    }
    if (size >= 3) {
        if (const auto f = parseLpcmFormat(data)) {
            std::vector<std::uint8_t> out;
            const size_t used = lpcmToWavSamples(*f, data + 3, size - 3, out);
            if (used > size - 3 || used % static_cast<size_t>(f->groupBytes()) != 0) __builtin_trap();
            if (wavHeader(*f, out.size()).size() < 44) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    headers(data, size);
    (void)enc::media::dvdAudioLanguagesFromIfo(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));

    enc::media::DvdAudioDemuxer demuxer(enc::media::DvdAudioSelection::all(), QString(), QString());
    demuxer.keepInMemory(true);
    size_t at = 0;
    while (at + 4 <= size) {
        const int code = data[at];
        const bool hasPts = (data[at + 1] & 1) != 0;
        at += 2;
        std::optional<std::int64_t> pts;
        if (hasPts) {
            if (at + 5 > size) break;
            std::int64_t v = 0;
            for (int i = 0; i < 5; ++i) v = v << 8 | data[at + static_cast<size_t>(i)];
            pts = v & ((std::int64_t{1} << 33) - 1);
            at += 5;
        }
        if (at + 2 > size) break;
        const size_t length =
            std::min<size_t>(static_cast<size_t>(data[at]) << 8 | data[at + 1], size - at - 2);
        at += 2;
        demuxer.packet(code, pts, data + at, length);
        at += length;
    }
    demuxer.setVideoStart(0);
    for (const auto& track : demuxer.tracks())
        if (!enc::media::isDvdAudioStreamId(track.streamId)) __builtin_trap();

    enc::media::ConcatenatedFiles files;
    if (!files.open({fuzz::scratchFile(QStringLiteral("film.vob"), data, size)}, nullptr)) return 0;
    enc::media::PictureReader reader(files, true);
    enc::media::DvdAudioDemuxer fromStream(enc::media::DvdAudioSelection::all(), QString(), QString());
    reader.setPacketSink([&](int code, std::optional<std::int64_t> pts, const std::uint8_t* payload,
                             size_t length) { fromStream.packet(code, pts, payload, length); });
    enc::media::PictureUnit unit;
    for (int n = 0; n < 10000 && reader.next(unit); ++n)
        if (unit.pts && *unit.pts >= (std::int64_t{1} << 33)) __builtin_trap();
    (void)fromStream.tracks();
    return 0;
}
