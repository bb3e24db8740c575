// Fuzz target: the sound frame reader on a stream of any content, as one piece and as pieces of
// odd sizes (which must find the same frames), then a copy of it as a sound track.
#include <cstdlib>

#include "audio/audio_frames.h"
#include "audio/silent_frames.h"
#include "audio/sound_track.h"
#include "fuzz_files.h"
#include "media/ffmpeg.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void scanEveryWay(enc::audio::FrameFormat format, const uint8_t* data, size_t size) {
    using namespace enc::audio;
    const FrameScan whole = scanFrames(format, data, size);
    FrameScanner pieces(format);
    size_t at = 0;
    for (size_t step = 1; at < size; step = step * 3 % 997 + 1) {
        const size_t n = std::min(step, size - at);
        pieces.feed(data + at, n);
        at += n;
    }
    const FrameScan split = pieces.finish();
    check(split.frames.size() == whole.frames.size() && split.skippedBytes == whole.skippedBytes);
    int64_t end = 0;
    int64_t inFrames = 0;
    for (size_t i = 0; i < whole.frames.size(); ++i) {
        const FoundFrame& f = whole.frames[i];
        check(f.offset == split.frames[i].offset && f.size == split.frames[i].size);
        check(f.offset >= end && f.size > 0 && f.offset + f.size <= static_cast<int64_t>(size));
        const auto h = readFrameHeader(format, data + f.offset, static_cast<size_t>(f.size));
        check(h && h->size == f.size && h->samples > 0 && h->sampleRate > 0);
        if (format == FrameFormat::MpegAudio) {
            check(silentMpegAudioFrame(data + f.offset, static_cast<size_t>(f.size)).size() == f.size);
            isMp3TagFrame(data + f.offset, static_cast<size_t>(f.size));
        }
        end = f.offset + f.size;
        inFrames += f.size;
    }
    check(inFrames + whole.skippedBytes == static_cast<int64_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enc::media::quietLog();
    using enc::audio::FrameFormat;
    for (FrameFormat f : {FrameFormat::Ac3, FrameFormat::Dts, FrameFormat::MpegAudio})
        scanEveryWay(f, data, size);
    // A copy sniffs the format of a file without a telling name.
    const QString path = fuzz::scratchFile(QStringLiteral("sound.bin"), data, size);
    enc::audio::prepareSoundTrack({path, enc::audio::SoundHandling::Copy, 0, 250}, 2.0);
    return 0;
}
