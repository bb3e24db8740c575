#include "media/film_project.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "platform/files.h"

namespace enc::media {

namespace {

// A title-set part: VTS_nn_k.VOB.
const QRegularExpression& titleSetPart() {
    static const QRegularExpression re(QStringLiteral("^VTS_(\\d\\d)_(\\d)\\.VOB$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The parts of title set NUMBER in FOLDER, from part 1 up to the first missing one.
DvdTitleSet titleSetIn(const QDir& folder, int number, const std::map<int, QFileInfo>& parts) {
    DvdTitleSet set;
    set.number = number;
    for (int part = 1;; ++part) {
        const auto it = parts.find(part);
        if (it == parts.end()) break;
        set.vobs << folder.absoluteFilePath(it->second.fileName());
        set.bytes += it->second.size();
    }
    return set;
}

// Every title-set part of FOLDER, by title set and part number.
std::map<int, std::map<int, QFileInfo>> titleSetParts(const QDir& folder) {
    std::map<int, std::map<int, QFileInfo>> sets;
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files)) {
        const auto match = titleSetPart().match(info.fileName());
        if (match.hasMatch()) sets[match.captured(1).toInt()][match.captured(2).toInt()] = info;
    }
    return sets;
}

QStringList absolutePaths(const QStringList& inputs) {
    QStringList paths;
    for (const QString& in : inputs) paths << QFileInfo(in).absoluteFilePath();
    return paths;
}

constexpr qint64 kLargestProject = 512 * kMegabyte;

// Whether TEXT is a project our indexer wrote for PATHS with today's settings.
bool writtenByUsFor(const QByteArray& text, const QStringList& paths) {
    const QStringList lines = QString::fromUtf8(text).split(QStringLiteral("\r\n"));
    QString error;
    const auto programStream = sniffProgramStream(paths.first(), &error);
    if (!programStream) return false;
    const QStringList head = d2vProjectHead(paths, *programStream, {}, 0, QFileInfo(paths.last()).size());
    if (lines.size() <= head.size()) return false;
    const QString rateKey = QStringLiteral("Frame_Rate=");
    for (qsizetype i = 0; i < head.size(); ++i) {
        // The rate comes from the stream; every other line is fixed by the files and settings.
        const bool same = head[i].startsWith(rateKey) ? lines[i].startsWith(rateKey) : lines[i] == head[i];
        if (!same) return false;
    }
    // A project always ends with FINISHED and the final line break.
    return lines.size() >= 2 && lines[lines.size() - 2] == QLatin1String("FINISHED") &&
           lines.last().isEmpty();
}

bool newerThanEach(const QString& projectPath, const QStringList& inputs) {
    const QDateTime written = QFileInfo(projectPath).lastModified();
    return std::all_of(inputs.begin(), inputs.end(),
                       [&](const QString& in) { return QFileInfo(in).lastModified() <= written; });
}

}  // namespace

bool isMpegFilmFile(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("vob") || suffix == QLatin1String("mpg") || suffix == QLatin1String("m2v");
}

std::vector<DvdTitleSet> dvdTitleSets(const QString& folder) {
    const QDir dir(folder);
    std::vector<DvdTitleSet> sets;
    for (const auto& [number, parts] : titleSetParts(dir)) {
        DvdTitleSet set = titleSetIn(dir, number, parts);
        if (!set.vobs.isEmpty()) sets.push_back(std::move(set));
    }
    return sets;
}

QStringList mainTitleSetVobs(const QString& folder, QString* error) {
    auto sets = dvdTitleSets(folder);
    // The disc's top folder stands for its VIDEO_TS folder.
    if (sets.empty())
        for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (sub.compare(QLatin1String("VIDEO_TS"), Qt::CaseInsensitive) == 0)
                sets = dvdTitleSets(QDir(folder).absoluteFilePath(sub));
    // Sets come in number order; only a strictly larger one displaces the current choice.
    const auto main = std::max_element(sets.begin(), sets.end(),
                                       [](const auto& a, const auto& b) { return a.bytes < b.bytes; });
    if (main == sets.end()) {
        if (error)
            *error = QStringLiteral("%1 holds no DVD title set (VTS_01_1.VOB ...)")
                         .arg(QDir::toNativeSeparators(folder));
        return {};
    }
    return main->vobs;
}

QStringList filmInputs(const QString& chosenFile) {
    const QFileInfo chosen(chosenFile);
    const auto match = titleSetPart().match(chosen.fileName());
    if (!match.hasMatch() || match.captured(2).toInt() == 0) return {chosen.absoluteFilePath()};
    const QDir folder = chosen.absoluteDir();
    const int number = match.captured(1).toInt();
    const DvdTitleSet set = titleSetIn(folder, number, titleSetParts(folder)[number]);
    // A part after a gap is still what the user picked: open it alone rather than something else.
    if (!set.vobs.contains(chosen.absoluteFilePath())) return {chosen.absoluteFilePath()};
    return set.vobs;
}

QString projectPathBeside(const QStringList& inputs) {
    const QFileInfo first(inputs.first());
    const auto match = titleSetPart().match(first.fileName());
    const bool titleSet =
        match.hasMatch() && std::all_of(inputs.begin(), inputs.end(), [&](const QString& in) {
            const auto m = titleSetPart().match(QFileInfo(in).fileName());
            return m.hasMatch() && m.captured(1) == match.captured(1);
        });
    const QString name =
        titleSet ? QStringLiteral("VTS_%1").arg(match.captured(1)) : first.completeBaseName();
    return first.absoluteDir().absoluteFilePath(name + QStringLiteral(".d2v"));
}

QString projectPathInCache(const QStringList& inputs, const QString& cacheFolder) {
    const QByteArray digest = QCryptographicHash::hash(absolutePaths(inputs).join(QLatin1Char('\n')).toUtf8(),
                                                       QCryptographicHash::Sha1)
                                  .toHex()
                                  .left(12);
    return QDir(cacheFolder)
        .absoluteFilePath(QFileInfo(projectPathBeside(inputs)).completeBaseName() + QLatin1Char('-') +
                          QString::fromLatin1(digest) + QStringLiteral(".d2v"));
}

QString defaultProjectCacheFolder() {
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/encuadrometro");
}

ProjectState projectStateFor(const QString& projectPath, const QStringList& inputs) {
    if (!QFileInfo::exists(projectPath)) return ProjectState::Missing;
    QByteArray text;
    QString error;
    if (inputs.isEmpty() ||
        !readRegularFile(projectPath, kLargestProject, QStringLiteral("project"), text, &error))
        return ProjectState::Foreign;
    const QStringList paths = absolutePaths(inputs);
    if (!writtenByUsFor(text, paths)) return ProjectState::Foreign;
    return newerThanEach(projectPath, paths) ? ProjectState::Current : ProjectState::Stale;
}

FilmProjectResult makeFilmProject(const QStringList& inputs, const QString& cacheFolder,
                                  const IndexProgress& progress, const DvdAudioSelection& audio) {
    FilmProjectResult result;
    if (inputs.isEmpty()) {
        result.error = QStringLiteral("no MPEG-2 file given");
        return result;
    }
    const QString beside = projectPathBeside(inputs);
    const QString cached = projectPathInCache(inputs, cacheFolder);
    const ProjectState besideState = projectStateFor(beside, inputs);
    for (const auto& [path, state] :
         {std::pair{beside, besideState}, std::pair{cached, projectStateFor(cached, inputs)}})
        if (state == ProjectState::Current) {
            result.path = path;
            result.reused = true;
            result.audioTracks = demuxedAudioTracks(path);
            return result;
        }

    // Beside the film when nothing of another's is there and the folder takes a new file (the sound
    // tracks are written while the film is read, so the place is chosen first); a file we did not
    // write is left alone.
    QString target = cached;
    QString besideError;
    if (besideState != ProjectState::Foreign) {
        const QString probe = temporaryNameBeside(beside, &besideError);
        if (!probe.isEmpty()) {
            QFile::remove(probe);
            target = beside;
        }
    }
    if (target == cached && !QDir().mkpath(cacheFolder)) {
        result.error = QStringLiteral("cannot make the folder %1").arg(cacheFolder);
        if (!besideError.isEmpty())
            result.error += QStringLiteral("; nor write beside the film: ") + besideError;
        return result;
    }
    D2vIndexOptions options;
    options.audio = audio;
    options.audioFolder = QFileInfo(target).absolutePath();
    options.audioBaseName = QFileInfo(target).completeBaseName();
    const D2vIndexResult indexed = buildD2vProject(inputs, options, progress);
    if (!indexed.project) {
        result.cancelled = indexed.cancelled;
        result.error = indexed.error;
        return result;
    }
    QString error;
    if (!writeFileAtomically(target, *indexed.project, &error)) {
        for (const AudioTrackInfo& track : indexed.audioTracks)
            if (!track.path.isEmpty()) QFile::remove(track.path);
        result.error = QStringLiteral("cannot write %1: %2").arg(target, error);
        return result;
    }
    result.path = target;
    result.audioTracks = indexed.audioTracks;
    return result;
}

}  // namespace enc::media
