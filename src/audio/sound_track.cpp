#include "audio/sound_track.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "audio/audio_frames.h"
#include "audio/mp3_encoder.h"
#include "audio/pcm_track.h"
#include "audio/silent_frames.h"
#include "media/audio_track.h"

namespace enc::audio {

TemporaryFile::TemporaryFile(QString path) : path_(std::move(path)) { lock_.lock(path_); }

TemporaryFile::~TemporaryFile() {
    lock_.unlock();
    if (!path_.isEmpty()) QFile::remove(path_);
}

int requestedDelayMs(const SoundTrackRequest& request) {
    if (request.delayMs) return *request.delayMs;
    if (const auto named = media::audioTrackFromFileName(request.path)) return named->delayMs;
    return 0;
}

namespace {

constexpr uint16_t kFormatMpeg = 0x0050;
constexpr uint16_t kFormatMp3 = 0x0055;
constexpr uint16_t kFormatAc3 = 0x2000;
constexpr uint16_t kFormatDts = 0x2001;

SoundPreparation failure(const QString& text) {
    SoundPreparation p;
    p.error = text;
    return p;
}

SoundPreparation cancelled() {
    SoundPreparation p;
    p.cancelled = true;
    p.error = QStringLiteral("cancelled");
    return p;
}

bool stopAsked(const SoundOptions& options) { return options.cancel && options.cancel->load(); }

QString formatName(FrameFormat format, const FrameHeader& h) {
    switch (format) {
    case FrameFormat::Ac3: return QStringLiteral("AC3");
    case FrameFormat::Dts: return QStringLiteral("DTS");
    case FrameFormat::MpegAudio:
        return QStringLiteral("MPEG-%1 layer %2")
            .arg(h.mpegVersion == 25 ? QStringLiteral("2.5") : QString::number(h.mpegVersion))
            .arg(h.layer);
    }
    return {};
}

// The size of an ID3v2 tag at the file's start (which holds no sound), 0 when there is none.
int64_t id3TagSize(const QByteArray& head) {
    if (head.size() < 10 || !head.startsWith("ID3")) return 0;
    const auto b = [&](int i) { return static_cast<int64_t>(static_cast<uint8_t>(head[i]) & 0x7F); };
    const bool footer = (static_cast<uint8_t>(head[5]) & 0x10) != 0;
    return 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9)) + (footer ? 10 : 0);
}

struct ScannedFile {
    FrameFormat format = FrameFormat::Ac3;
    FrameScan scan;
    int64_t fileSize = 0;
};

// The format the file's frames have: the one its name says, else the one whose frames cover most
// of its first bytes.
std::optional<FrameFormat> sniffFormat(const QString& path, const QByteArray& head) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("ac3")) return FrameFormat::Ac3;
    if (suffix == QLatin1String("dts")) return FrameFormat::Dts;
    if (suffix == QLatin1String("mpa") || suffix == QLatin1String("mp2") || suffix == QLatin1String("mp3") ||
        suffix == QLatin1String("m2a") || suffix == QLatin1String("mp1"))
        return FrameFormat::MpegAudio;
    std::optional<FrameFormat> best;
    size_t bestFrames = 0;
    for (FrameFormat f : {FrameFormat::Ac3, FrameFormat::Dts, FrameFormat::MpegAudio}) {
        const FrameScan scan = scanFrames(f, reinterpret_cast<const uint8_t*>(head.constData()),
                                          static_cast<size_t>(head.size()));
        if (scan.frames.size() >= 2 && scan.skippedBytes * 10 < head.size() &&
            scan.frames.size() > bestFrames) {
            best = f;
            bestFrames = scan.frames.size();
        }
    }
    return best;
}

enum class ScanOutcome { Done, Failed, Cancelled };

ScanOutcome scanFile(const QString& path, FrameFormat format, const SoundOptions& options, ScannedFile& out,
                     QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return ScanOutcome::Failed;
    }
    out.fileSize = file.size();
    const int64_t skip = id3TagSize(file.peek(10));
    if (skip > 0 && !file.seek(skip)) {
        error = QStringLiteral("%1: the file ends inside its ID3 tag").arg(path);
        return ScanOutcome::Failed;
    }
    FrameScanner scanner(format);
    QByteArray block;
    while (!file.atEnd()) {
        if (stopAsked(options)) return ScanOutcome::Cancelled;
        block = file.read(1 << 20);
        if (block.isEmpty()) {
            error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
            return ScanOutcome::Failed;
        }
        scanner.feed(reinterpret_cast<const uint8_t*>(block.constData()), static_cast<size_t>(block.size()));
    }
    out.format = format;
    out.scan = scanner.finish();
    for (FoundFrame& f : out.scan.frames) f.offset += skip;
    return ScanOutcome::Done;
}

QByteArray readBytes(const QString& path, int64_t offset, int size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) return {};
    return file.read(size);
}

// The MPEG1WAVEFORMAT / MPEGLAYER3WAVEFORMAT bytes after WAVEFORMATEX.
QByteArray mpegExtra(const FrameHeader& h, const QByteArray& firstFrame) {
    QByteArray extra;
    const auto put16 = [&](uint32_t v) {
        extra.append(static_cast<char>(v & 0xFF));
        extra.append(static_cast<char>((v >> 8) & 0xFF));
    };
    const auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const int mode = firstFrame.size() >= 4 ? static_cast<uint8_t>(firstFrame[3]) >> 6 : 0;
    if (h.layer == 3) {
        put16(1);  // MPEGLAYER3_ID_MPEG
        // Frames at 44.1 kHz and its halves alternate in size (ISO padding); the others do not.
        put32(h.sampleRate % 11025 == 0 ? 0 : 2);  // MPEGLAYER3_FLAG_PADDING_ISO / _OFF
        put16(static_cast<uint32_t>(h.samples == 1152 ? 144 : 72) * h.bitrateKbps * 1000 / h.sampleRate);
        put16(1);  // frames per block
        put16(0);  // codec delay
        return extra;
    }
    put16(h.layer == 1 ? 1 : 2);                         // ACM_MPEG_LAYER1 / LAYER2
    put32(static_cast<uint32_t>(h.bitrateKbps) * 1000);  // head bit rate
    static constexpr uint32_t kModes[4] = {1, 2, 4, 8};  // stereo, joint, dual, mono
    put16(kModes[mode]);
    put16(0);                              // mode extension
    put16(1);                              // emphasis: none
    put16(h.mpegVersion == 1 ? 0x10 : 0);  // ACM_MPEG_ID_MPEG1
    put32(0);
    put32(0);
    return extra;
}

// Fills the track's wave format and stream timing for frames of H.
void describeStream(media::AviAudioTrack& t, FrameFormat format, const FrameHeader& h, const FrameScan& scan,
                    const QByteArray& firstFrame) {
    t.channels = static_cast<uint16_t>(h.channels);
    t.sampleRate = static_cast<uint32_t>(h.sampleRate);
    t.frameSeconds = static_cast<double>(h.samples) / h.sampleRate;
    int64_t bytes = 0;
    for (const FoundFrame& f : scan.frames) bytes += f.size;
    const double frames = std::max<double>(1, static_cast<double>(scan.frames.size()));
    const auto measuredBytesPerSecond = static_cast<uint32_t>(std::llround(bytes / frames / t.frameSeconds));
    switch (format) {
    case FrameFormat::Ac3: t.formatTag = kFormatAc3; break;
    case FrameFormat::Dts: t.formatTag = kFormatDts; break;
    case FrameFormat::MpegAudio:
        t.formatTag = h.layer == 3 ? kFormatMp3 : kFormatMpeg;
        t.extra = mpegExtra(h, firstFrame);
        break;
    }
    // A constant bit rate is a byte stream, as players expect AC3 and CBR MP3; otherwise every frame
    // is a chunk of its own that counts as one frame's time.
    if (scan.constantBitrate) {
        t.avgBytesPerSec = h.bitrateKbps > 0 && format != FrameFormat::Dts
                               ? static_cast<uint32_t>(h.bitrateKbps) * 125
                               : measuredBytesPerSecond;
        t.blockAlign = 1;
        t.scale = 1;
        t.rate = t.avgBytesPerSec;
        t.sampleSize = 1;
    } else {
        t.avgBytesPerSec = measuredBytesPerSecond;
        t.blockAlign = static_cast<uint16_t>(h.samples);
        t.scale = static_cast<uint32_t>(h.samples);
        t.rate = static_cast<uint32_t>(h.sampleRate);
        t.sampleSize = 0;
    }
}

struct PlacedFrames {
    std::vector<media::AviAudioFrame> frames;
    double startSeconds = 0;  // of the first frame, after the first picture
};

// FRAMES (of FRAME_SECONDS each) placed so that their first sample plays at DELAY seconds: whole
// frames added in front (silent frames of SILENT_SIZE bytes; none when 0) or dropped, the rest (0
// up to one frame) left to the stream's start; then cut or padded to end with the picture, to the
// nearest frame. Without a silent frame a later start is all in the stream's start.
PlacedFrames placeFrames(const std::vector<FoundFrame>& frames, double delay, double frameSeconds,
                         double pictureSeconds, int32_t silentSize) {
    PlacedFrames placed;
    auto shift = static_cast<int64_t>(std::floor(delay / frameSeconds + 1e-9));
    placed.startSeconds = delay - static_cast<double>(shift) * frameSeconds;
    if (shift > 0 && silentSize == 0) {
        placed.startSeconds = delay;
        shift = 0;
    }
    const auto wanted = static_cast<size_t>(
        std::max<int64_t>(0, std::llround((pictureSeconds - placed.startSeconds) / frameSeconds)));
    std::vector<media::AviAudioFrame>& out = placed.frames;
    for (int64_t i = 0; i < shift && out.size() < wanted; ++i) out.push_back({-1, silentSize});
    for (size_t i = static_cast<size_t>(std::max<int64_t>(-shift, 0));
         i < frames.size() && out.size() < wanted; ++i)
        out.push_back({frames[i].offset, frames[i].size});
    while (silentSize > 0 && out.size() < wanted) out.push_back({-1, silentSize});
    return placed;
}

// Copies the frames of a scanned file, moved by DELAY_MS and made as long as the picture.
SoundPreparation copyFrames(const QString& path, const ScannedFile& file, int delayMs,
                            double pictureSeconds) {
    const FrameHeader& h = file.scan.first;
    std::vector<FoundFrame> frames = file.scan.frames;
    QByteArray firstFrame = readBytes(path, frames.front().offset, frames.front().size);
    std::optional<int> leadIn;
    if (file.format == FrameFormat::MpegAudio &&
        isMp3TagFrame(reinterpret_cast<const uint8_t*>(firstFrame.constData()),
                      static_cast<size_t>(firstFrame.size()))) {
        leadIn = mp3LeadInSamples(reinterpret_cast<const uint8_t*>(firstFrame.constData()),
                                  static_cast<size_t>(firstFrame.size()));
        frames.erase(frames.begin());
        if (frames.empty()) return failure(QStringLiteral("%1 holds no sound frames").arg(path));
        firstFrame = readBytes(path, frames.front().offset, frames.front().size);
    }

    PreparedSoundTrack prepared;
    media::AviAudioTrack& t = prepared.track;
    FrameScan described = file.scan;
    described.frames = frames;
    describeStream(t, file.format, h, described, firstFrame);
    t.dataPath = path;
    if (file.format == FrameFormat::Ac3) t.silentFrame = silentAc3Frame(h);
    if (file.format == FrameFormat::MpegAudio)
        t.silentFrame = silentMpegAudioFrame(reinterpret_cast<const uint8_t*>(firstFrame.constData()),
                                             static_cast<size_t>(firstFrame.size()));
    // Padding by frames keeps a byte stream in time only with frames of the stream's own size.
    const bool canPad = !t.silentFrame.isEmpty() && (t.sampleSize == 0 || file.scan.constantBitrate);

    // An MP3 whose tag names its lead-in plays that much later in an AVI than in its own file.
    const double delay = delayMs / 1000.0 - (leadIn ? static_cast<double>(*leadIn) / h.sampleRate : 0.0);
    const PlacedFrames placed = placeFrames(frames, delay, t.frameSeconds, pictureSeconds,
                                            canPad ? static_cast<int32_t>(t.silentFrame.size()) : 0);
    const bool heard = std::any_of(placed.frames.begin(), placed.frames.end(),
                                   [](const media::AviAudioFrame& f) { return f.offset >= 0; });
    if (!heard)
        return failure(
            QStringLiteral("%1: nothing of its sound is left within the picture after a delay of %2 ms")
                .arg(path)
                .arg(delayMs));
    t.frames = placed.frames;
    const double start = placed.startSeconds;

    const double unitSeconds = static_cast<double>(t.scale) / t.rate;
    t.start = static_cast<uint32_t>(std::llround(start / unitSeconds));
    t.startSeconds = t.start * unitSeconds;  // what a reader will see
    prepared.delayMs = delayMs;
    const QString rate = file.scan.constantBitrate
                             ? QStringLiteral("%1 kbit/s").arg(h.bitrateKbps)
                             : QStringLiteral("VBR %1 kbit/s").arg(t.avgBytesPerSec * 8 / 1000);
    prepared.description = QStringLiteral("%1 %2 ch %3 %4 Hz")
                               .arg(formatName(file.format, h))
                               .arg(h.channels)
                               .arg(rate)
                               .arg(h.sampleRate);
    SoundPreparation done;
    done.track = std::move(prepared);
    return done;
}

SoundPreparation copyPcm(const QString& path, const QByteArray& head, int delayMs, double pictureSeconds) {
    QString why;
    const auto layout = readWavLayout(head, QFileInfo(path).size(), &why);
    if (!layout) return failure(QStringLiteral("%1: %2; copy takes PCM WAV files only").arg(path, why));
    PreparedSoundTrack prepared;
    prepared.track = pcmTrack(path, *layout, delayMs / 1000.0, pictureSeconds);
    if (prepared.track.frames.empty())
        return failure(QStringLiteral("%1: the picture has no length to fit the sound to").arg(path));
    prepared.delayMs = delayMs;
    prepared.description = QStringLiteral("PCM %1 ch %2 bit %3 Hz")
                               .arg(layout->channels)
                               .arg(layout->bitsPerSample)
                               .arg(layout->sampleRate);
    SoundPreparation done;
    done.track = std::move(prepared);
    return done;
}

SoundPreparation copyTrack(const QString& path, int delayMs, double pictureSeconds,
                           const SoundOptions& options) {
    if (const QString why = whyNotARegularFile(path); !why.isEmpty())
        return failure(QStringLiteral("cannot read %1: %2").arg(path, why));
    QByteArray head;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        head = file.read(256 * 1024);
        const int64_t tag = id3TagSize(head);
        if (tag > 0 && file.seek(tag)) head = file.read(256 * 1024);
    }
    if (head.startsWith("RIFF")) return copyPcm(path, head, delayMs, pictureSeconds);
    const auto format = sniffFormat(path, head);
    if (!format)
        return failure(QStringLiteral("%1: no AC3, DTS or MPEG audio frames found; copy takes only these "
                                      "(encode other sound to MP3)")
                           .arg(path));
    ScannedFile scanned;
    QString error;
    switch (scanFile(path, *format, options, scanned, error)) {
    case ScanOutcome::Cancelled: return cancelled();
    case ScanOutcome::Failed: return failure(error);
    case ScanOutcome::Done: break;
    }
    const FrameScan& scan = scanned.scan;
    const QString name = formatName(*format, scan.first);
    if (scan.frames.empty())
        return failure(QStringLiteral("%1: no %2 frames found (a damaged file, or not %2)").arg(path, name));
    // A few stray bytes (a tag at the end, a cut last frame) are usual; more is a damaged file,
    // which would play with gaps and drift out of sync.
    if (scan.skippedBytes > 4096 && scan.skippedBytes * 100 > scanned.fileSize)
        return failure(QStringLiteral("%1 is damaged: %2 KB of its %3 KB hold no %4 frames")
                           .arg(path)
                           .arg(scan.skippedBytes / 1024)
                           .arg(scanned.fileSize / 1024)
                           .arg(name));
    if (!scan.constantFormat)
        return failure(
            QStringLiteral("%1: its sample rate changes part way; encode it to MP3 instead").arg(path));
    return copyFrames(path, scanned, delayMs, pictureSeconds);
}

SoundPreparation encodeTrack(const SoundTrackRequest& request, int delayMs, double pictureSeconds,
                             const SoundOptions& options) {
    if (const QString why = whyNotARegularFile(request.path); !why.isEmpty())
        return failure(QStringLiteral("cannot read %1: %2").arg(request.path, why));
    const QString beside = options.temporaryBeside.isEmpty()
                               ? QDir::temp().filePath(QStringLiteral("sound.mp3"))
                               : options.temporaryBeside;
    QString error;
    const QString temporaryPath = temporaryNameBeside(beside, &error);
    if (temporaryPath.isEmpty())
        return failure(QStringLiteral("no room for the encoded sound: %1").arg(error));
    auto temporary = std::make_shared<TemporaryFile>(temporaryPath);

    Mp3EncodeRequest encode;
    encode.inputPath = request.path;
    encode.outputPath = temporaryPath;
    encode.kbps = request.mp3Kbps;
    encode.delaySeconds = delayMs / 1000.0;
    encode.pictureSeconds = pictureSeconds;
    encode.cancel = options.cancel;
    encode.progress = options.progress;
    const Mp3EncodeResult encoded = encodeMp3(encode);
    if (encoded.cancelled) return cancelled();
    if (!encoded.ok) return failure(QStringLiteral("%1: %2").arg(request.path, encoded.error));

    ScannedFile scanned;
    switch (scanFile(temporaryPath, FrameFormat::MpegAudio, options, scanned, error)) {
    case ScanOutcome::Cancelled: return cancelled();
    case ScanOutcome::Failed: return failure(error);
    case ScanOutcome::Done: break;
    }
    if (scanned.scan.frames.empty())
        return failure(QStringLiteral("%1: LAME gave no MP3 frames").arg(request.path));
    // The delay is in the encoded sound already; only its length is set here.
    SoundPreparation done = copyFrames(temporaryPath, scanned, 0, pictureSeconds);
    if (!done.track) return done;
    done.track->temporary = temporary;
    done.track->delayMs = delayMs;
    done.track->description = QStringLiteral("MP3 %1 kbit/s %2 ch %3 Hz, encoded from %4")
                                  .arg(request.mp3Kbps)
                                  .arg(encoded.channels)
                                  .arg(encoded.sampleRate)
                                  .arg(encoded.inputDescription);
    return done;
}

}  // namespace

QString soundTrackProblem(const SoundTrackRequest& request, double pictureSeconds) {
    if (request.handling == SoundHandling::Copy) {
        const SoundPreparation p = prepareSoundTrack(request, pictureSeconds);
        return p.track ? QString() : p.error;
    }
    if (const QString why = whyNotARegularFile(request.path); !why.isEmpty())
        return QStringLiteral("cannot read %1: %2").arg(request.path, why);
    Mp3EncodeRequest check;
    check.inputPath = request.path;
    check.kbps = request.mp3Kbps;
    check.checkOnly = true;
    const Mp3EncodeResult r = encodeMp3(check);
    return r.ok ? QString() : QStringLiteral("%1: %2").arg(request.path, r.error);
}

SoundPreparation prepareSoundTrack(const SoundTrackRequest& request, double pictureSeconds,
                                   const SoundOptions& options) {
    if (!(pictureSeconds > 0))
        return failure(QStringLiteral("the picture has no length to fit the sound to"));
    const int delayMs = requestedDelayMs(request);
    if (request.handling == SoundHandling::Mp3) return encodeTrack(request, delayMs, pictureSeconds, options);
    SoundPreparation copied = copyTrack(request.path, delayMs, pictureSeconds, options);
    if (copied.track) copied.track->description += QStringLiteral(", copied");
    return copied;
}

}  // namespace enc::audio
