#include "media/d2v_indexer.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

#include "media/d2v_project.h"
#include "media/mpeg_stream.h"
#include "platform/files.h"

namespace enc::media {

std::optional<bool> sniffProgramStream(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray head = file.read(256 << 10);
    for (qsizetype i = 0; i + 3 < head.size(); ++i) {
        if (head[i] != 0 || head[i + 1] != 0 || head[i + 2] != 1) continue;
        const auto code = static_cast<std::uint8_t>(head[i + 3]);
        if (code == 0xBA) return true;
        if (code == 0xB3) return false;
        break;
    }
    if (error) *error = QStringLiteral("%1 is not an MPEG-2 program stream or video stream").arg(path);
    return std::nullopt;
}

namespace {

// Whether a later input of a film can continue its stream: a program stream goes on with a pack
// header, an elementary stream with some start code within its first bytes.
bool continuesStream(const QString& path, bool programStream) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(256 << 10);
    for (qsizetype i = 0; i + 3 < head.size(); ++i) {
        if (head[i] != 0 || head[i + 1] != 0 || head[i + 2] != 1) continue;
        if (!programStream || static_cast<std::uint8_t>(head[i + 3]) == 0xBA) return true;
    }
    return false;
}

struct GopLine {
    int file = 0;
    std::int64_t sector = 0;
    std::vector<int> flags;
};

int flagOf(const PictureUnit& u) { return (u.topFieldFirst ? 2 : 0) | (u.repeatFirstField ? 1 : 0); }

// Pictures arrive in coded order; a reference picture is shown when the next one arrives, a B
// picture at once. An I picture opens a new line when it is shown, so an open GOP's leading B
// pictures end the previous line.
class FlagCollector {
public:
    explicit FlagCollector(const ConcatenatedFiles& files) : files_(files) {}
    void add(const PictureUnit& u) {
        if (u.type == 'B') {
            show(u.type, flagOf(u), u.position);
            return;
        }
        if (u.type != 'I' && u.type != 'P') return;
        if (pending_) show(pendingType_, pendingFlag_, pendingPosition_);
        pending_ = true;
        pendingType_ = u.type;
        pendingFlag_ = flagOf(u);
        pendingPosition_ = u.position;
    }
    void finish() {
        if (pending_) show(pendingType_, pendingFlag_, pendingPosition_);
        pending_ = false;
    }
    std::vector<GopLine> lines;
    std::int64_t pictures = 0;

private:
    void show(char type, int flag, std::int64_t position) {
        if (type == 'I') {
            GopLine line;
            line.file = files_.fileAt(position);
            // The sector holding the first byte of its headers, which may hold earlier GOPs too.
            line.sector = (files_.sectorStart(position) - files_.fileStart(line.file)) / 2048;
            lines.push_back(std::move(line));
        }
        // Pictures before the first I picture cannot be decoded: they are left out.
        if (lines.empty()) return;
        lines.back().flags.push_back(flag);
        ++pictures;
    }
    const ConcatenatedFiles& files_;
    bool pending_ = false;
    char pendingType_ = 0;
    int pendingFlag_ = 0;
    std::int64_t pendingPosition_ = 0;
};

// The presentation time of the first picture a project shows: its first I picture (the B pictures
// an open GOP shows before it are left out). When that picture's packet has no time stamp, a later
// picture of the same GOP that has one tells it through their temporal references.
class VideoStartClock {
public:
    void add(const PictureUnit& u, int frameRate1000) {
        if (start_ || gopEnded_) return;
        if (!haveI_) {
            if (u.type != 'I') return;
            haveI_ = true;
            iReference_ = u.temporalReference;
            start_ = u.pts;
            return;
        }
        if (u.hasGopHeader) {
            gopEnded_ = true;
            return;
        }
        if (u.pts && frameRate1000 > 0)
            start_ = *u.pts -
                     static_cast<std::int64_t>(u.temporalReference - iReference_) * 90000000 / frameRate1000;
    }
    std::optional<std::int64_t> start() const { return start_; }

private:
    bool haveI_ = false;
    bool gopEnded_ = false;
    int iReference_ = 0;
    std::optional<std::int64_t> start_;
};

QString hex(std::int64_t v) { return QString::number(static_cast<qlonglong>(v), 16).toUpper(); }

}  // namespace

QStringList d2vProjectHead(const QStringList& paths, bool programStream, const D2vIndexOptions& options,
                           int frameRate1000, std::int64_t lastFileBytes) {
    QStringList out;
    out << QStringLiteral("DVD2AVIProjectFile") << QString::number(paths.size());
    for (const QString& p : paths) out << QStringLiteral("%1 %2").arg(p.toUtf8().size()).arg(p);
    out << QString();
    out << QStringLiteral("Stream_Type=%1,0,0").arg(programStream ? 1 : 0);
    out << QStringLiteral("iDCT_Algorithm=2") << QStringLiteral("YUVRGB_Scale=1")
        << QStringLiteral("Luminance=128,0");
    out << QStringLiteral("Picture_Size=0,0,0,0,0,0");
    out << QStringLiteral("Field_Operation=%1").arg(options.forcedFilm ? 1 : 0);
    out << QStringLiteral("Frame_Rate=%1").arg(frameRate1000);
    out << QStringLiteral("Location=0,0,%1,%2").arg(paths.size() - 1).arg(hex(lastFileBytes / 2048));
    out << QString();
    return out;
}

D2vIndexResult buildD2vProject(const QStringList& inputs, const D2vIndexOptions& options,
                               const IndexProgress& progress) {
    D2vIndexResult result;
    if (inputs.isEmpty()) {
        result.error = QStringLiteral("no MPEG-2 file given");
        return result;
    }
    if (inputs.size() > 256) {
        result.error = QStringLiteral("a project holds at most 256 files");
        return result;
    }
    QStringList paths;
    for (const QString& in : inputs) {
        const QFileInfo info(in);
        if (!info.isFile()) {
            result.error = QStringLiteral("no such file: %1").arg(in);
            return result;
        }
        paths << info.absoluteFilePath();
    }
    const auto programStream = sniffProgramStream(paths.first(), &result.error);
    if (!programStream) return result;
    for (qsizetype i = 1; i < paths.size(); ++i)
        if (!continuesStream(paths[i], *programStream)) {
            result.error =
                QStringLiteral("%1 does not continue the MPEG-2 %2 of %3")
                    .arg(inputs[i],
                         *programStream ? QStringLiteral("program stream") : QStringLiteral("video stream"),
                         inputs.first());
            return result;
        }

    ConcatenatedFiles files;
    if (!files.open(paths, &result.error)) return result;
    PictureReader reader(files, *programStream);
    reader.seek(0);
    DvdAudioDemuxer audio(options.audio, options.audioFolder, options.audioBaseName);
    if (*programStream)
        reader.setPacketSink([&](int code, std::optional<std::int64_t> pts, const std::uint8_t* data,
                                 size_t size) { audio.packet(code, pts, data, size); });
    FlagCollector collector(files);
    VideoStartClock clock;
    std::optional<SequenceInfo> sequence;
    PictureUnit unit;
    while (reader.next(unit)) {
        if (!sequence && unit.sequence) sequence = unit.sequence;
        collector.add(unit);
        clock.add(unit, sequence ? frameRate1000ForCode(sequence->frameRateCode) : 0);
        if (progress && !progress(reader.consumed(), files.size())) {
            result.cancelled = true;
            result.error = QStringLiteral("cancelled");
            return result;
        }
    }
    if (reader.failed()) {
        result.error = QStringLiteral("a read error stopped the indexing");
        return result;
    }
    collector.finish();
    if (progress) progress(files.size(), files.size());
    if (!sequence) {
        result.error = QStringLiteral("no MPEG video sequence header found in %1").arg(paths.first());
        return result;
    }
    const int rate = frameRate1000ForCode(sequence->frameRateCode);
    if (rate == 0) {
        result.error =
            QStringLiteral("the video's frame rate code %1 is not a known rate").arg(sequence->frameRateCode);
        return result;
    }
    if (collector.lines.empty()) {
        result.error = QStringLiteral("no I picture found: nothing can be decoded");
        return result;
    }

    // DVD2AVI truncates rate × 1000 (29.97 × 0.8 gives 23976).
    const int written = options.forcedFilm ? static_cast<int>(rate * 4 / 5) : rate;
    QStringList out =
        d2vProjectHead(paths, *programStream, options, written, files.fileSize(files.count() - 1));
    for (size_t i = 0; i < collector.lines.size(); ++i) {
        const GopLine& line = collector.lines[i];
        QString text = QStringLiteral("7 %1 %2").arg(line.file).arg(hex(line.sector));
        for (int f : line.flags) text += QLatin1Char(' ') + QString::number(f);
        if (i + 1 == collector.lines.size()) text += QStringLiteral(" 9");
        out << text;
    }
    out << QString() << QStringLiteral("FINISHED");
    QByteArray project = joinLinesCrLf(out);
    // A film too short for one whole frame (a cut of a few KB) gives a project no reader can open:
    // said here, before an earlier good project of that name is replaced.
    D2vParseResult parsed = parseD2vProject(project, QFileInfo(paths.first()).absolutePath());
    QString why = parsed.error;
    if (parsed.project && !buildFrameList(*parsed.project, &why)) parsed.project.reset();
    if (!parsed.project) {
        result.error = QStringLiteral("%1 holds no complete frame to index: %2").arg(inputs.first(), why);
        return result;
    }
    if (const auto start = clock.start()) audio.setVideoStart(*start);
    if (options.audioFolder.isEmpty()) {
        result.audioTracks = audio.tracks();
    } else if (!audio.commit(result.audioTracks, &result.error)) {
        return result;
    }
    const auto languages = dvdAudioLanguages(paths);
    for (AudioTrackInfo& track : result.audioTracks)
        if (const auto it = languages.find(track.streamId); it != languages.end())
            track.language = it->second;
    result.bytesRead = files.bytesRead();
    result.project = std::move(project);
    result.pictures = collector.pictures;
    result.gops = static_cast<std::int64_t>(collector.lines.size());
    return result;
}

D2vIndexResult writeD2vProject(const QString& outPath, const QStringList& inputs,
                               const D2vIndexOptions& options, const IndexProgress& progress) {
    D2vIndexOptions withAudio = options;
    // A project written into a device or a FIFO has no folder to put its tracks in.
    if (!isStreamOutput(outPath)) {
        const QFileInfo out(outPath);
        withAudio.audioFolder = out.absolutePath();
        withAudio.audioBaseName = out.completeBaseName();
    }
    D2vIndexResult result = buildD2vProject(inputs, withAudio, progress);
    if (!result.project) return result;
    QString error;
    if (!writeFileAtomically(outPath, *result.project, &error)) {
        result.error = QStringLiteral("cannot write %1: %2").arg(outPath, error);
        result.project.reset();
        for (const AudioTrackInfo& track : result.audioTracks)
            if (!track.path.isEmpty()) QFile::remove(track.path);
        result.audioTracks.clear();
    }
    return result;
}

}  // namespace enc::media
