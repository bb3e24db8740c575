#include "media/dvd_audio.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace enc::media {

namespace {

class Bits {
public:
    Bits(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    unsigned get(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++bit_) {
            const size_t byte = bit_ >> 3;
            v = (v << 1) | (byte < size_ ? (data_[byte] >> (7 - (bit_ & 7))) & 1u : 0u);
        }
        return v;
    }
    void skip(int n) { bit_ += static_cast<size_t>(n); }

private:
    const std::uint8_t* data_;
    size_t size_;
    size_t bit_ = 0;
};

QString hexId(int id) { return QString::number(id, 16).toUpper().rightJustified(2, QLatin1Char('0')); }

void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void putTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

std::uint32_t readLe(const QByteArray& b, qsizetype at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes; i-- > 0;) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

}  // namespace

// ---- selection ----

bool DvdAudioSelection::wants(int streamId) const {
    switch (mode) {
    case Mode::All: return true;
    case Mode::None: return false;
    case Mode::List: return std::find(streamIds.begin(), streamIds.end(), streamId) != streamIds.end();
    }
    return false;
}

std::optional<DvdAudioSelection> parseDvdAudioSelection(const QString& text, QString* error) {
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("all")) return DvdAudioSelection::all();
    if (t == QLatin1String("none")) return DvdAudioSelection::none();
    DvdAudioSelection selection{DvdAudioSelection::Mode::List, {}};
    for (QString part : t.split(QLatin1Char(','))) {
        part = part.trimmed();
        if (part.startsWith(QLatin1String("0x"))) part = part.mid(2);
        bool ok = false;
        const int id = part.size() == 2 ? part.toInt(&ok, 16) : -1;
        if (!ok || !isDvdAudioStreamId(id)) {
            if (error)
                *error =
                    QStringLiteral(
                        "%1: not a DVD sound stream id (80-87 AC3, 88-8f DTS, a0-a7 LPCM, c0-c7 MPEG audio)")
                        .arg(part.isEmpty() ? QStringLiteral("(empty)") : part);
            return std::nullopt;
        }
        if (!selection.wants(id)) selection.streamIds.push_back(id);
    }
    return selection;
}

bool isDvdAudioStreamId(int id) { return dvdAudioCodecOf(id).has_value(); }

std::optional<AudioCodec> dvdAudioCodecOf(int id) {
    if (id >= 0x80 && id <= 0x87) return AudioCodec::Ac3;
    if (id >= 0x88 && id <= 0x8F) return AudioCodec::Dts;
    if (id >= 0xA0 && id <= 0xA7) return AudioCodec::Lpcm;
    if (id >= 0xC0 && id <= 0xC7) return AudioCodec::Mp2;  // layer III is told by the header
    return std::nullopt;
}

// ---- frame headers ----

std::optional<AudioFrameHeader> parseAc3Header(const std::uint8_t* d, size_t size) {
    if (size < 7 || d[0] != 0x0B || d[1] != 0x77) return std::nullopt;
    const int fscod = d[4] >> 6;
    const int frmsizecod = d[4] & 0x3F;
    const int bsid = d[5] >> 3;
    // bsid above 10 is E-AC3 or later, which DVDs do not carry.
    if (fscod == 3 || frmsizecod > 37 || bsid > 10) return std::nullopt;
    static constexpr std::array<int, 19> kRates = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                   192, 224, 256, 320, 384, 448, 512, 576, 640};
    static constexpr std::array<int, 3> kSampleRates = {48000, 44100, 32000};
    static constexpr std::array<int, 8> kChannels = {2, 1, 2, 3, 3, 4, 4, 5};
    AudioFrameHeader h;
    h.codec = AudioCodec::Ac3;
    h.kbps = kRates[static_cast<size_t>(frmsizecod >> 1)];
    h.sampleRate = kSampleRates[static_cast<size_t>(fscod)];
    // 1536 samples a frame, counted in 16-bit words; 44.1 kHz frames alternate by one word.
    const int words = fscod == 0   ? h.kbps * 2
                      : fscod == 2 ? h.kbps * 3
                                   : h.kbps * 320 / 147 + (frmsizecod & 1);
    h.frameBytes = words * 2;
    Bits bits(d + 6, size - 6);
    const unsigned acmod = bits.get(3);
    if ((acmod & 1) && acmod != 1) bits.skip(2);  // centre mix level
    if (acmod & 4) bits.skip(2);                  // surround mix level
    if (acmod == 2) bits.skip(2);                 // Dolby Surround mode
    const unsigned lfeon = bits.get(1);
    h.channels = kChannels[acmod] + static_cast<int>(lfeon);
    return h;
}

std::optional<AudioFrameHeader> parseDtsHeader(const std::uint8_t* d, size_t size) {
    if (size < 15 || d[0] != 0x7F || d[1] != 0xFE || d[2] != 0x80 || d[3] != 0x01) return std::nullopt;
    Bits bits(d + 4, size - 4);
    bits.skip(1 + 5 + 1);  // frame type, deficit sample count, CRC present
    const unsigned blocks = bits.get(7);
    const unsigned frameSize = bits.get(14);
    const unsigned amode = bits.get(6);
    const unsigned sfreq = bits.get(4);
    const unsigned rate = bits.get(5);
    bits.skip(1 + 1 + 1 + 1 + 1 + 3 + 1 + 1);  // down-mix .. ASPF
    const unsigned lff = bits.get(2);
    static constexpr std::array<int, 16> kSampleRates = {0, 8000, 16000, 32000, 0,     0, 11025, 22050, 44100,
                                                         0, 0,    12000, 24000, 48000, 0, 0};
    static constexpr std::array<int, 32> kRates = {
        32,  56,   64,   96,   112,  128,  192,  224,  256,  320,  384,  448,  512,  576, 640, 768,
        960, 1024, 1152, 1280, 1344, 1408, 1411, 1472, 1536, 1920, 2048, 3072, 3840, 0,   0,   0};
    static constexpr std::array<int, 16> kChannels = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
    if (blocks < 5 || frameSize < 95 || kSampleRates[sfreq] == 0) return std::nullopt;
    AudioFrameHeader h;
    h.codec = AudioCodec::Dts;
    h.sampleRate = kSampleRates[sfreq];
    h.kbps = kRates[rate];
    h.frameBytes = static_cast<int>(frameSize) + 1;
    // Modes beyond 15 are user-defined layouts: the count is not in the header.
    h.channels = amode < 16 ? kChannels[amode] + (lff == 1 || lff == 2 ? 1 : 0) : 0;
    return h;
}

std::optional<AudioFrameHeader> parseMpegAudioHeader(const std::uint8_t* d, size_t size) {
    if (size < 4) return std::nullopt;
    const std::uint32_t h32 =
        std::uint32_t{d[0]} << 24 | std::uint32_t{d[1]} << 16 | std::uint32_t{d[2]} << 8 | d[3];
    if ((h32 >> 21) != 0x7FF) return std::nullopt;
    const unsigned version = (h32 >> 19) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const unsigned layer = (h32 >> 17) & 3;    // 3 layer I, 2 layer II, 1 layer III
    const unsigned rateIndex = (h32 >> 12) & 15;
    const unsigned srIndex = (h32 >> 10) & 3;
    const unsigned padding = (h32 >> 9) & 1;
    const unsigned mode = (h32 >> 6) & 3;
    if (version == 1 || layer == 0 || rateIndex == 0 || rateIndex == 15 || srIndex == 3) return std::nullopt;
    static constexpr int kRates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II, III
    };
    static constexpr std::array<int, 3> kSampleRates = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? static_cast<int>(3 - layer) : (layer == 3 ? 3 : 4);
    AudioFrameHeader h;
    h.codec = layer == 1 ? AudioCodec::Mp3 : AudioCodec::Mp2;
    h.kbps = kRates[table][rateIndex];
    h.sampleRate = kSampleRates[srIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    h.channels = mode == 3 ? 1 : 2;
    const int bitsPerSecond = h.kbps * 1000;
    if (layer == 3)
        h.frameBytes = (12 * bitsPerSecond / h.sampleRate + static_cast<int>(padding)) * 4;
    else if (layer == 1 && !mpeg1)
        h.frameBytes = 72 * bitsPerSecond / h.sampleRate + static_cast<int>(padding);
    else
        h.frameBytes = 144 * bitsPerSecond / h.sampleRate + static_cast<int>(padding);
    return h;
}

// ---- LPCM ----

int LpcmFormat::groupBytes() const {
    switch (bits) {
    case 20: return channels * 5;
    case 24: return channels * 6;
    default: return channels * 2;
    }
}

std::optional<LpcmFormat> parseLpcmFormat(const std::uint8_t* header3) {
    const int quantization = header3[1] >> 6;
    const int rate = (header3[1] >> 4) & 3;
    if (quantization == 3) return std::nullopt;
    static constexpr std::array<int, 4> kRates = {48000, 96000, 44100, 32000};
    LpcmFormat f;
    f.bits = 16 + 4 * quantization;
    f.sampleRate = kRates[static_cast<size_t>(rate)];
    f.channels = (header3[1] & 7) + 1;
    return f;
}

size_t lpcmToWavSamples(const LpcmFormat& f, const std::uint8_t* data, size_t size,
                        std::vector<std::uint8_t>& out) {
    const size_t group = static_cast<size_t>(f.groupBytes());
    const size_t groups = size / group;
    const size_t used = groups * group;
    if (f.bits == 16) {
        out.reserve(out.size() + used);
        for (size_t i = 0; i + 1 < used; i += 2) {
            out.push_back(data[i + 1]);
            out.push_back(data[i]);
        }
        return used;
    }
    // A group holds two samples of each channel: first their top 16 bits as big-endian words, then
    // their low bits (a byte each at 24 bits, a nibble each at 20 bits).
    const size_t samples = 2 * static_cast<size_t>(f.channels);
    out.reserve(out.size() + groups * samples * 3);
    for (size_t g = 0; g < groups; ++g) {
        const std::uint8_t* high = data + g * group;
        const std::uint8_t* low = high + 2 * samples;
        for (size_t s = 0; s < samples; ++s) {
            std::uint8_t lowByte = 0;
            if (f.bits == 24)
                lowByte = low[s];
            else
                lowByte =
                    static_cast<std::uint8_t>(s % 2 == 0 ? low[s / 2] & 0xF0 : (low[s / 2] & 0x0F) << 4);
            out.push_back(lowByte);
            out.push_back(high[2 * s + 1]);
            out.push_back(high[2 * s]);
        }
    }
    return used;
}

std::vector<std::uint8_t> wavHeader(const LpcmFormat& f, std::uint64_t dataBytes) {
    const bool extensible = f.channels > 2 || f.bits > 16;
    const int container = f.bits == 16 ? 16 : 24;
    const int blockAlign = f.channels * container / 8;
    const std::uint32_t fmtBytes = extensible ? 40 : 16;
    const std::uint64_t headerRest = 4 + 8 + fmtBytes + 8;  // "WAVE", fmt chunk, data chunk head
    const std::uint64_t riff = std::min<std::uint64_t>(headerRest + dataBytes, 0xFFFFFFFFu);
    const std::uint64_t data = std::min<std::uint64_t>(dataBytes, 0xFFFFFFFFu - headerRest);
    std::vector<std::uint8_t> h;
    h.reserve(68);
    putTag(h, "RIFF");
    putLe(h, riff, 4);
    putTag(h, "WAVE");
    putTag(h, "fmt ");
    putLe(h, fmtBytes, 4);
    putLe(h, extensible ? 0xFFFE : 1, 2);
    putLe(h, static_cast<std::uint64_t>(f.channels), 2);
    putLe(h, static_cast<std::uint64_t>(f.sampleRate), 4);
    putLe(h, static_cast<std::uint64_t>(f.sampleRate) * static_cast<std::uint64_t>(blockAlign), 4);
    putLe(h, static_cast<std::uint64_t>(blockAlign), 2);
    putLe(h, static_cast<std::uint64_t>(container), 2);
    if (extensible) {
        static constexpr std::array<std::uint32_t, 9> kMasks = {0,    0x4,  0x3,   0x7,  0x33,
                                                                0x37, 0x3F, 0x13F, 0x63F};
        putLe(h, 22, 2);
        putLe(h, static_cast<std::uint64_t>(f.bits), 2);
        putLe(h, kMasks[static_cast<size_t>(std::clamp(f.channels, 0, 8))], 4);
        static constexpr std::array<std::uint8_t, 16> kPcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        for (const std::uint8_t b : kPcm) h.push_back(b);
    }
    putTag(h, "data");
    putLe(h, data, 4);
    return h;
}

// ---- demuxer ----

struct DvdAudioDemuxer::Track {
    AudioTrackInfo info;
    bool wanted = false;
    bool started = false;
    std::int64_t firstPts = 0;
    std::optional<LpcmFormat> lpcm;
    std::vector<std::uint8_t> carry;  // LPCM bytes short of a whole group
    std::vector<std::uint8_t> converted;
    std::uint64_t dataBytes = 0;
    QString tempPath;
    PartFileLock lock;
    std::unique_ptr<QFile> file;
    std::vector<std::uint8_t> memory;
};

DvdAudioDemuxer::DvdAudioDemuxer(DvdAudioSelection selection, QString folder, QString baseName)
    : selection_(std::move(selection)), folder_(std::move(folder)), baseName_(std::move(baseName)) {}

DvdAudioDemuxer::~DvdAudioDemuxer() { discard(); }

DvdAudioDemuxer::Track& DvdAudioDemuxer::trackFor(int id) {
    auto& slot = tracks_[id];
    if (!slot) {
        slot = std::make_unique<Track>();
        slot->info.streamId = id;
        slot->info.codec = *dvdAudioCodecOf(id);
        slot->wanted = selection_.wants(id);
    }
    return *slot;
}

void DvdAudioDemuxer::packet(int code, std::optional<std::int64_t> pts, const std::uint8_t* p, size_t size) {
    if (code == 0xBD) {
        if (size < 4) return;
        const int id = p[0];
        const auto codec = dvdAudioCodecOf(id);
        if (!codec || *codec == AudioCodec::Mp2) return;  // subpictures and other substreams
        const bool lpcm = *codec == AudioCodec::Lpcm;
        const size_t dataAt = lpcm ? 7 : 4;
        if (size < dataAt) return;
        Track& t = trackFor(id);
        if (t.started) {
            append(t, p + dataAt, size - dataAt);
            return;
        }
        // The PTS belongs to the first frame that starts in this packet, where the pointer says:
        // counted from the pointer's last byte, 0 when no frame starts here.
        const unsigned pointer = static_cast<unsigned>(p[2]) << 8 | p[3];
        if (!pts || pointer == 0) return;
        size_t at = std::max<size_t>(3 + pointer, dataAt);
        if (lpcm) {
            const auto format = parseLpcmFormat(p + 4);
            if (!format) return;
            const size_t group = static_cast<size_t>(format->groupBytes());
            at = dataAt + (at - dataAt + group - 1) / group * group;
            if (at >= size) return;
            t.lpcm = format;
            t.info.channels = format->channels;
            t.info.sampleRate = format->sampleRate;
            t.info.kbps = format->kbps();
        } else {
            if (at >= size) return;
            const auto header = *codec == AudioCodec::Ac3 ? parseAc3Header(p + at, size - at)
                                                          : parseDtsHeader(p + at, size - at);
            if (!header) return;
            t.info.channels = header->channels;
            t.info.sampleRate = header->sampleRate;
            t.info.kbps = header->kbps;
        }
        start(t, *pts, p + at, size - at);
        return;
    }
    if (code < 0xC0 || code > 0xC7) return;
    Track& t = trackFor(code);
    if (t.started) {
        append(t, p, size);
        return;
    }
    if (!pts) return;
    // MPEG audio has no pointer: the first frame header in the packet is the one the PTS times.
    for (size_t at = 0; at + 4 <= size; ++at) {
        if (p[at] != 0xFF) continue;
        const auto header = parseMpegAudioHeader(p + at, size - at);
        if (!header) continue;
        t.info.codec = header->codec;
        t.info.channels = header->channels;
        t.info.sampleRate = header->sampleRate;
        t.info.kbps = header->kbps;
        start(t, *pts, p + at, size - at);
        return;
    }
}

void DvdAudioDemuxer::start(Track& t, std::int64_t pts, const std::uint8_t* data, size_t size) {
    t.started = true;
    t.firstPts = pts;
    if (t.wanted && !folder_.isEmpty() && error_.isEmpty()) {
        const QString nameBeside =
            QDir(folder_).absoluteFilePath(baseName_ + QStringLiteral(" T") + hexId(t.info.streamId));
        QString why;
        t.tempPath = temporaryNameBeside(nameBeside, &why);
        if (!t.tempPath.isEmpty()) {
            t.lock.lock(t.tempPath);
            t.file = std::make_unique<QFile>(t.tempPath);
            if (!t.file->open(QIODevice::WriteOnly | QIODevice::Truncate)) why = t.file->errorString();
        }
        if (!t.file || !t.file->isOpen())
            error_ = QStringLiteral("cannot write the sound track %1 in %2: %3")
                         .arg(hexId(t.info.streamId), folder_, why);
    }
    if (t.lpcm) {
        // Room for the header, written again with the sizes at the end.
        const auto header = wavHeader(*t.lpcm, 0);
        output(t, header.data(), header.size());
        t.dataBytes = 0;
    }
    append(t, data, size);
}

void DvdAudioDemuxer::append(Track& t, const std::uint8_t* data, size_t size) {
    if (!t.lpcm) {
        output(t, data, size);
        return;
    }
    t.converted.clear();
    if (!t.carry.empty()) {
        t.carry.insert(t.carry.end(), data, data + size);
        const size_t used = lpcmToWavSamples(*t.lpcm, t.carry.data(), t.carry.size(), t.converted);
        t.carry.erase(t.carry.begin(), t.carry.begin() + static_cast<std::ptrdiff_t>(used));
    } else {
        const size_t used = lpcmToWavSamples(*t.lpcm, data, size, t.converted);
        t.carry.assign(data + used, data + size);
    }
    output(t, t.converted.data(), t.converted.size());
    t.dataBytes += t.converted.size();
}

void DvdAudioDemuxer::output(Track& t, const std::uint8_t* data, size_t size) {
    if (size == 0) return;
    if (keepInMemory_ && t.wanted) t.memory.insert(t.memory.end(), data, data + size);
    if (!t.file || !error_.isEmpty()) return;
    if (t.file->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
        static_cast<qint64>(size))
        error_ = QStringLiteral("cannot write %1: %2").arg(t.tempPath, t.file->errorString());
}

const std::vector<std::uint8_t>& DvdAudioDemuxer::memoryBytes(int streamId) const {
    static const std::vector<std::uint8_t> kNone;
    const auto it = tracks_.find(streamId);
    return it == tracks_.end() ? kNone : it->second->memory;
}

int ptsDelayMs(std::int64_t audioPts, std::int64_t videoPts) {
    constexpr std::int64_t kWrap = std::int64_t{1} << 33;
    std::int64_t diff = (audioPts - videoPts) % kWrap;
    if (diff < 0) diff += kWrap;
    if (diff >= kWrap / 2) diff -= kWrap;
    return static_cast<int>(std::llround(static_cast<double>(diff) / 90.0));
}

std::vector<AudioTrackInfo> DvdAudioDemuxer::tracks() const {
    std::vector<AudioTrackInfo> out;
    for (const auto& [id, t] : tracks_) {
        if (!t->started) continue;
        AudioTrackInfo info = t->info;
        info.delayMs = videoStart_ ? ptsDelayMs(t->firstPts, *videoStart_) : 0;
        info.path.clear();
        out.push_back(std::move(info));
    }
    return out;
}

void DvdAudioDemuxer::discard() {
    for (auto& [id, t] : tracks_) {
        if (t->file) t->file->close();
        t->file.reset();
        if (!t->tempPath.isEmpty()) QFile::remove(t->tempPath);
        t->lock.unlock();
        t->tempPath.clear();
    }
}

bool DvdAudioDemuxer::commit(std::vector<AudioTrackInfo>& out, QString* error) {
    out = tracks();
    if (!error_.isEmpty()) {
        if (error) *error = error_;
        discard();
        return false;
    }
    // Finish every file first, so a failure leaves the earlier tracks as they were.
    for (auto& [id, t] : tracks_) {
        if (!t->file) continue;
        bool ok = true;
        if (t->lpcm) {
            const auto header = wavHeader(*t->lpcm, t->dataBytes);
            ok = t->file->seek(0) &&
                 t->file->write(reinterpret_cast<const char*>(header.data()),
                                static_cast<qint64>(header.size())) == static_cast<qint64>(header.size());
        }
        ok = ok && t->file->flush();
        t->file->close();
        if (!ok || t->file->error() != QFileDevice::NoError) {
            if (error)
                *error = QStringLiteral("cannot write %1: %2").arg(t->tempPath, t->file->errorString());
            discard();
            return false;
        }
    }
    // Temporary files are private; the tracks get the permissions a new file of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QString projectLike = QDir(folder_).absoluteFilePath(baseName_ + QStringLiteral(".d2v"));
    if (!folder_.isEmpty()) removeDemuxedAudioTracks(projectLike);
    for (AudioTrackInfo& info : out) {
        Track& t = *tracks_.at(info.streamId);
        if (t.tempPath.isEmpty()) continue;
        const QString target = QDir(folder_).absoluteFilePath(audioTrackFileName(baseName_, info));
        ::chmod(QFile::encodeName(t.tempPath).constData(), 0666 & ~mask);
        if (std::rename(QFile::encodeName(t.tempPath).constData(), QFile::encodeName(target).constData()) !=
            0) {
            if (error)
                *error = QStringLiteral("cannot write %1: %2")
                             .arg(target, QString::fromLocal8Bit(std::strerror(errno)));
            for (const AudioTrackInfo& done : out)
                if (!done.path.isEmpty()) QFile::remove(done.path);
            discard();
            return false;
        }
        t.tempPath.clear();
        t.lock.unlock();
        t.file.reset();
        info.path = target;
    }
    return true;
}

// ---- IFO ----

std::map<int, QString> dvdAudioLanguagesFromIfo(const QByteArray& ifo) {
    std::map<int, QString> languages;
    constexpr qsizetype kCount = 0x202;
    constexpr qsizetype kAttributes = 0x204;
    if (ifo.size() < kAttributes + 8 * 8 || !ifo.startsWith("DVDVIDEO-VTS")) return languages;
    const int count =
        std::min(8, static_cast<std::uint8_t>(ifo[kCount]) << 8 | static_cast<std::uint8_t>(ifo[kCount + 1]));
    for (int i = 0; i < count; ++i) {
        const qsizetype at = kAttributes + 8 * i;
        const auto b0 = static_cast<std::uint8_t>(ifo[at]);
        const char c1 = ifo[at + 2];
        const char c2 = ifo[at + 3];
        // Language type 1: the code is there.
        if (((b0 >> 2) & 3) != 1 || c1 < 'a' || c1 > 'z' || c2 < 'a' || c2 > 'z') continue;
        int base = 0;
        switch (b0 >> 5) {
        case 0: base = 0x80; break;  // AC3
        case 2:
        case 3: base = 0xC0; break;  // MPEG-1, MPEG-2 audio
        case 4: base = 0xA0; break;  // LPCM
        case 6: base = 0x88; break;  // DTS
        default: continue;
        }
        languages[base + i] = QString(QLatin1Char(c1)) + QLatin1Char(c2);
    }
    return languages;
}

std::map<int, QString> dvdAudioLanguages(const QStringList& inputs) {
    if (inputs.isEmpty()) return {};
    static const QRegularExpression part(QStringLiteral("^VTS_(\\d\\d)_\\d\\.VOB$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QFileInfo first(inputs.first());
    const auto match = part.match(first.fileName());
    if (!match.hasMatch()) return {};
    const QDir folder = first.absoluteDir();
    for (const char* suffix : {"IFO", "BUP"}) {
        const QString wanted = QStringLiteral("VTS_%1_0.%2").arg(match.captured(1), QLatin1String(suffix));
        for (const QString& name : folder.entryList(QDir::Files))
            if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
                QByteArray bytes;
                if (!readRegularFile(folder.filePath(name), 64 * kMegabyte, QStringLiteral("IFO file"), bytes,
                                     nullptr))
                    continue;
                auto languages = dvdAudioLanguagesFromIfo(bytes.left(4096));
                if (!languages.empty()) return languages;
            }
    }
    return {};
}

// ---- demuxed files of a project ----

namespace {

// Whether NAME is one of our demuxed files of the project named BASE.
bool isTrackFileOf(const QString& name, const QString& base) {
    static const QRegularExpression tail(
        QStringLiteral("^ T[0-9A-F]{2}( \\d_\\dch)?( \\d{1,5}Kbps)? DELAY -?\\d{1,7}ms\\."
                       "(ac3|dts|wav|mpa|mp3)$"));
    return name.startsWith(base) && tail.match(name.mid(base.size())).hasMatch();
}

// The project's own files, from its head: "DVD2AVIProjectFile", a count, then "LENGTH PATH" lines.
QStringList projectInputs(const QString& projectPath) {
    QFile file(projectPath);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QStringList lines =
        QString::fromUtf8(file.read(1 << 20)).split(QRegularExpression(QStringLiteral("\r?\n")));
    if (lines.size() < 2 || lines[0] != QLatin1String("DVD2AVIProjectFile")) return {};
    const int count = lines[1].toInt();
    QStringList inputs;
    for (int i = 0; i < count && i + 2 < lines.size(); ++i) {
        const QString& line = lines[i + 2];
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        if (space < 0) return {};
        inputs << QDir(QFileInfo(projectPath).absolutePath()).absoluteFilePath(line.mid(space + 1));
    }
    return inputs;
}

// What the first bytes of a demuxed file say of its track.
void readTrackHeader(AudioTrackInfo& track) {
    QFile file(track.path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray head = file.read(64 << 10);
    const auto* d = reinterpret_cast<const std::uint8_t*>(head.constData());
    const auto size = static_cast<size_t>(head.size());
    std::optional<AudioFrameHeader> h;
    switch (track.codec) {
    case AudioCodec::Ac3: h = parseAc3Header(d, size); break;
    case AudioCodec::Dts: h = parseDtsHeader(d, size); break;
    case AudioCodec::Mp2:
    case AudioCodec::Mp3: h = parseMpegAudioHeader(d, size); break;
    case AudioCodec::Lpcm:
        if (head.size() >= 36 && head.startsWith("RIFF") && head.mid(12, 4) == "fmt ") {
            track.channels = static_cast<int>(readLe(head, 22, 2));
            track.sampleRate = static_cast<int>(readLe(head, 24, 4));
            const int bits = static_cast<int>(readLe(head, 34, 2));
            const int valid = head.size() >= 40 && readLe(head, 20, 2) == 0xFFFE
                                  ? static_cast<int>(readLe(head, 38, 2))
                                  : bits;
            track.kbps = track.sampleRate * valid * track.channels / 1000;
        }
        return;
    }
    if (!h) return;
    track.codec = h->codec;
    track.channels = h->channels;
    track.kbps = h->kbps;
    track.sampleRate = h->sampleRate;
}

}  // namespace

std::vector<AudioTrackInfo> demuxedAudioTracks(const QString& projectPath) {
    const QFileInfo project(projectPath);
    const QString base = project.completeBaseName();
    const QDir folder = project.absoluteDir();
    std::map<int, AudioTrackInfo> found;
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (!isTrackFileOf(name, base)) continue;
        auto track = audioTrackFromFileName(folder.absoluteFilePath(name));
        if (!track || !isDvdAudioStreamId(track->streamId)) continue;
        readTrackHeader(*track);
        found[track->streamId] = *track;
    }
    if (found.empty()) return {};
    const auto languages = dvdAudioLanguages(projectInputs(projectPath));
    std::vector<AudioTrackInfo> out;
    for (auto& [id, track] : found) {
        if (const auto it = languages.find(id); it != languages.end()) track.language = it->second;
        out.push_back(std::move(track));
    }
    return out;
}

void removeDemuxedAudioTracks(const QString& projectPath) {
    const QFileInfo project(projectPath);
    const QString base = project.completeBaseName();
    const QDir folder = project.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files))
        if (isTrackFileOf(name, base)) QFile::remove(folder.absoluteFilePath(name));
}

}  // namespace enc::media
