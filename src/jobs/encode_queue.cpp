#include "jobs/encode_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include "encode/avs2avi_options.h"
#include "optimizer/run_codec_settings.h"
#include "platform/paths.h"
#include "platform/regedit4.h"
#include "platform/registry.h"
#include "xvid/xvid_settings.h"

namespace enc {

namespace {

constexpr int kFileVersion = 1;
const QString kFileName = QStringLiteral("queue.json");
const QString kLockName = QStringLiteral("queue.lock");
// Sizes beyond any film (a petabyte): a larger number in the file is damage.
constexpr qint64 kLargestSize = qint64(1) << 50;
constexpr int kLongestId = 64;

bool validId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-z-]+$"));
    return !id.isEmpty() && id.size() <= kLongestId && pattern.match(id).hasMatch();
}

QJsonObject toJson(const QueuedEncode& e) {
    QJsonObject o;
    o[QStringLiteral("id")] = e.id;
    o[QStringLiteral("script")] = e.scriptPath;
    o[QStringLiteral("output")] = e.outputPath;
    o[QStringLiteral("twoPass")] = e.twoPass;
    o[QStringLiteral("priority")] = e.priority ? QJsonValue(*e.priority) : QJsonValue();
    o[QStringLiteral("plannedBytes")] = static_cast<double>(e.plannedBytes);
    o[QStringLiteral("state")] = jobStateName(e.state);
    o[QStringLiteral("reason")] = e.reason;
    o[QStringLiteral("outputBytes")] = static_cast<double>(e.outputBytes);
    QJsonArray audio;
    for (const audio::SoundTrackRequest& track : e.audio) {
        QJsonObject t;
        t[QStringLiteral("track")] = audioArgument(track);
        t[QStringLiteral("delayMs")] = track.delayMs ? QJsonValue(*track.delayMs) : QJsonValue();
        audio.append(t);
    }
    o[QStringLiteral("audio")] = audio;
    return o;
}

// The sound tracks of an entry: absent in files of encodes without sound; at most two, each an
// --audio argument with an absolute path and an optional delay within a day.
bool soundTracksOf(const QJsonValue& value, std::vector<audio::SoundTrackRequest>* tracks) {
    if (value.isUndefined()) return true;
    if (!value.isArray() || value.toArray().size() > 2) return false;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject t = item.toObject();
        QString why;
        auto track = parseAudioArgument(t.value(QStringLiteral("track")).toString(), &why);
        if (!track || !QDir::isAbsolutePath(track->path) || track->path.contains(QChar(0))) return false;
        const QJsonValue delay = t.value(QStringLiteral("delayMs"));
        if (delay.isDouble()) {
            const double ms = delay.toDouble();
            if (!(ms >= -86400000 && ms <= 86400000) || ms != static_cast<int>(ms)) return false;
            track->delayMs = static_cast<int>(ms);
        } else if (!delay.isNull() && !delay.isUndefined()) {
            return false;
        }
        tracks->push_back(*track);
    }
    return true;
}

std::optional<qint64> sizeOf(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!(d >= 0 && d <= static_cast<double>(kLargestSize))) return std::nullopt;
    const auto size = static_cast<qint64>(d);
    if (static_cast<double>(size) != d) return std::nullopt;
    return size;
}

bool absolutePath(const QJsonValue& v, QString* path) {
    if (!v.isString()) return false;
    *path = v.toString();
    return !path->isEmpty() && QDir::isAbsolutePath(*path) && !path->contains(QChar(0));
}

std::optional<QueuedEncode> fromJson(const QJsonValue& value, QString* why) {
    if (!value.isObject()) {
        *why = QStringLiteral("an entry is not an object");
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    QueuedEncode e;
    e.id = o.value(QStringLiteral("id")).toString();
    if (!validId(e.id)) {
        *why = QStringLiteral("an entry has no valid id");
        return std::nullopt;
    }
    if (!absolutePath(o.value(QStringLiteral("script")), &e.scriptPath) ||
        !absolutePath(o.value(QStringLiteral("output")), &e.outputPath)) {
        *why = QStringLiteral("entry %1 has no absolute script or output path").arg(e.id);
        return std::nullopt;
    }
    const QJsonValue twoPass = o.value(QStringLiteral("twoPass"));
    const QJsonValue priority = o.value(QStringLiteral("priority"));
    const auto planned = sizeOf(o.value(QStringLiteral("plannedBytes")));
    const auto output = sizeOf(o.value(QStringLiteral("outputBytes")));
    const auto state = jobStateFromName(o.value(QStringLiteral("state")).toString());
    const QJsonValue reason = o.value(QStringLiteral("reason"));
    const bool priorityOk = priority.isNull() || priority.isUndefined() ||
                            (priority.isDouble() && (priority.toDouble() == 0 || priority.toDouble() == 1 ||
                                                     priority.toDouble() == 2));
    if (!twoPass.isBool() || !priorityOk || !planned || !output || !state ||
        !(reason.isString() || reason.isUndefined()) ||
        !soundTracksOf(o.value(QStringLiteral("audio")), &e.audio)) {
        *why = QStringLiteral("entry %1 has a missing or impossible value").arg(e.id);
        return std::nullopt;
    }
    e.twoPass = twoPass.toBool();
    if (priority.isDouble()) e.priority = priority.toInt();
    e.plannedBytes = *planned;
    e.outputBytes = *output;
    e.state = *state;
    e.reason = reason.toString();
    return e;
}

}  // namespace

QByteArray queueFileBytes(const QList<QueuedEncode>& encodes) {
    QJsonArray jobs;
    for (const QueuedEncode& e : encodes) jobs.append(toJson(e));
    QJsonObject root;
    root[QStringLiteral("version")] = kFileVersion;
    root[QStringLiteral("encodes")] = jobs;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<QList<QueuedEncode>> parseQueueFile(const QByteArray& bytes, QString* error) {
    QString why;
    const auto fail = [&](const QString& text) {
        if (error) *error = text;
        return std::nullopt;
    };
    if (bytes.size() > kQueueFileLimitBytes) return fail(QStringLiteral("it is too large to be a queue"));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("it is not a queue file (%1 at byte %2)")
                        .arg(parseError.errorString())
                        .arg(parseError.offset));
    if (!doc.isObject()) return fail(QStringLiteral("it is not a queue file"));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("version")).toInt(-1) != kFileVersion)
        return fail(QStringLiteral("it is a queue of another version"));
    const QJsonValue jobs = root.value(QStringLiteral("encodes"));
    if (!jobs.isArray()) return fail(QStringLiteral("it holds no list of encodes"));
    QList<QueuedEncode> encodes;
    QStringList ids;
    for (const QJsonValue& value : jobs.toArray()) {
        auto e = fromJson(value, &why);
        if (!e) return fail(why);
        if (ids.contains(e->id)) return fail(QStringLiteral("the id %1 is there twice").arg(e->id));
        ids << e->id;
        encodes << *e;
    }
    return encodes;
}

QString defaultQueueFolder() { return programFile(QStringLiteral("queue/")); }

EncodeQueue::EncodeQueue(QString folder) : folder_(std::move(folder)) {
    if (!folder_.endsWith(QLatin1Char('/'))) folder_ += QLatin1Char('/');
}

QString EncodeQueue::filePath() const { return folder_ + kFileName; }
QString EncodeQueue::settingsPath(const QueuedEncode& e) const {
    return folder_ + e.id + QStringLiteral(".reg");
}
QString EncodeQueue::logPath(const QueuedEncode& e) const { return folder_ + e.id + QStringLiteral(".log"); }

bool EncodeQueue::open(QString* error) {
    open_ = false;
    if (!QDir().mkpath(folder_)) {
        if (error)
            *error = QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder_));
        return false;
    }
    auto lock = std::make_unique<ExclusiveFileLock>();
    QString lockError;
    if (lock->tryLock(folder_ + kLockName, &lockError)) lock_ = std::move(lock);
    if (!reload(error)) {
        lock_.reset();  // an unreadable file is never written over
        return false;
    }
    open_ = true;
    interrupted_ = 0;
    if (isReadOnly()) return true;
    // Only the owner runs encodes: one found running lost its runner, and restarts.
    for (QueuedEncode& e : encodes_) {
        if (e.state != JobState::Running) continue;
        e.state = JobState::Waiting;
        ++interrupted_;
    }
    return interrupted_ == 0 || save(error);
}

bool EncodeQueue::takeOver(QString* error) {
    if (!isReadOnly()) return true;
    return open(error) && !isReadOnly();
}

bool EncodeQueue::reload(QString* error) {
    const QString path = filePath();
    if (!QFileInfo::exists(path)) {
        encodes_.clear();
        return true;
    }
    QByteArray bytes;
    QString why;
    if (!readRegularFile(path, kQueueFileLimitBytes, QStringLiteral("queue file"), bytes, &why)) {
        if (error) *error = why;
        return false;
    }
    auto encodes = parseQueueFile(bytes, &why);
    if (!encodes) {
        if (error)
            *error = QStringLiteral("the queue file %1 cannot be read: %2; it is left as it is")
                         .arg(QDir::toNativeSeparators(path), why);
        return false;
    }
    encodes_ = *encodes;
    return true;
}

int EncodeQueue::indexOf(const QString& id) const {
    for (int i = 0; i < size(); ++i)
        if (encodes_[i].id == id) return i;
    return -1;
}

int EncodeQueue::nextWaiting() const {
    for (int i = 0; i < size(); ++i)
        if (encodes_[i].state == JobState::Waiting) return i;
    return -1;
}

int EncodeQueue::count(JobState state) const {
    int n = 0;
    for (const QueuedEncode& e : encodes_) n += e.state == state ? 1 : 0;
    return n;
}

bool EncodeQueue::writable(QString* error) const {
    if (!open_ || isReadOnly()) {
        if (error)
            *error = QStringLiteral(
                         "the queue in %1 is in use by another instance of the program; it is "
                         "read-only here")
                         .arg(QDir::toNativeSeparators(folder_));
        return false;
    }
    return true;
}

bool EncodeQueue::save(QString* error) {
    return writeFileAtomically(filePath(), queueFileBytes(encodes_), error);
}

std::optional<int> EncodeQueue::add(const EncodeRequest& request, const Registry& user, QString* error) {
    if (!writable(error)) return std::nullopt;
    const auto fail = [&](const QString& text) {
        if (error) *error = text;
        return std::nullopt;
    };
    if (const QString why = whyNotARegularFile(request.scriptPath); !why.isEmpty())
        return fail(QStringLiteral("the script %1: %2").arg(request.scriptPath, why));
    if (request.outputPath.isEmpty()) return fail(QStringLiteral("the encode has no output file"));
    if (sameFile(request.outputPath, request.scriptPath))
        return fail(QStringLiteral("the output %1 is the script itself").arg(request.outputPath));
    if (request.priority && (*request.priority < 0 || *request.priority > 2))
        return fail(QStringLiteral("the priority must be 0, 1 or 2"));
    QueuedEncode e;
    e.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    e.scriptPath = QFileInfo(request.scriptPath).absoluteFilePath();
    e.outputPath = QFileInfo(request.outputPath).absoluteFilePath();
    e.twoPass = request.twoPass;
    e.priority = request.priority;
    e.plannedBytes = std::max<qint64>(0, request.plannedBytes);
    e.audio = request.audio;

    // The encode's own settings: a copy taken now, so later changes to the codec dialog (or to
    // the file named) do not reach it.
    const QString settings = settingsPath(e);
    QFile::remove(settings);
    {
        Registry copy(settings);
        QString why;
        if (!request.settingsFile.isEmpty()) {
            if (!importRegedit4File(copy, request.settingsFile, &why, Regedit4Reading::Strict)) {
                QFile::remove(settings);
                return fail(
                    QStringLiteral("cannot read the settings file %1: %2").arg(request.settingsFile, why));
            }
            // A file that does not name its generation is read as the user's answer of today.
            if (!copy.value(RegRoot::CurrentUser, kOwnKeyPath, kGenerationValueName)) {
                if (const auto g = user.value(RegRoot::CurrentUser, kOwnKeyPath, kGenerationValueName))
                    copy.setValue(RegRoot::CurrentUser, kOwnKeyPath, kGenerationValueName, *g);
            }
        } else {
            copyCodecSettings(user, copy);
        }
        if (!copy.saveError().isEmpty() || !QFileInfo::exists(settings)) {
            const QString saveError = copy.saveError();
            QFile::remove(settings);
            return fail(QStringLiteral("the encode's copy of the codec settings cannot be written: %1")
                            .arg(saveError.isEmpty() ? settings : saveError));
        }
    }
    encodes_ << e;
    if (!save(error)) {
        encodes_.removeLast();
        QFile::remove(settings);
        return std::nullopt;
    }
    return size() - 1;
}

bool EncodeQueue::remove(int index, QString* error) {
    if (!writable(error)) return false;
    if (index < 0 || index >= size()) {
        if (error) *error = QStringLiteral("there is no encode %1 in the queue").arg(index + 1);
        return false;
    }
    if (encodes_[index].state == JobState::Running) {
        if (error) *error = QStringLiteral("encode %1 is running; cancel it first").arg(index + 1);
        return false;
    }
    const QueuedEncode gone = encodes_.takeAt(index);
    if (!save(error)) {
        encodes_.insert(index, gone);
        return false;
    }
    QFile::remove(settingsPath(gone));
    QFile::remove(logPath(gone));
    return true;
}

bool EncodeQueue::move(int from, int to, QString* error) {
    if (!writable(error)) return false;
    if (from < 0 || from >= size() || to < 0 || to >= size()) {
        if (error) *error = QStringLiteral("there is no such place in the queue");
        return false;
    }
    if (from == to) return true;
    encodes_.move(from, to);
    if (save(error)) return true;
    encodes_.move(to, from);
    return false;
}

bool EncodeQueue::retry(int index, QString* error) {
    if (!writable(error)) return false;
    if (index < 0 || index >= size() ||
        (encodes_[index].state != JobState::Failed && encodes_[index].state != JobState::Cancelled)) {
        if (error) *error = QStringLiteral("only a failed or cancelled encode can be tried again");
        return false;
    }
    return record(index, JobState::Waiting, QString(), 0, error);
}

bool EncodeQueue::record(int index, JobState state, const QString& reason, qint64 outputBytes,
                         QString* error) {
    if (!writable(error)) return false;
    if (index < 0 || index >= size()) {
        if (error) *error = QStringLiteral("there is no encode %1 in the queue").arg(index + 1);
        return false;
    }
    const QueuedEncode before = encodes_[index];
    QueuedEncode& e = encodes_[index];
    e.state = state;
    e.reason = state == JobState::Failed ? reason : QString();
    e.outputBytes = state == JobState::Done ? outputBytes : 0;
    if (save(error)) return true;
    e = before;
    return false;
}

bool EncodeQueue::saveLog(int index, const QStringList& lines, QString* error) {
    if (!writable(error)) return false;
    if (index < 0 || index >= size()) return false;
    return writeLinesAtomically(logPath(encodes_[index]), lines, error);
}

}  // namespace enc
