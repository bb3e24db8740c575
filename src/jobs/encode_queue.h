#pragma once
// The queue of encodes: films prepared during the day and encoded one after another, overnight.
// It lives in a folder of the user's data folder ("queue/"): the list in queue.json, replaced
// atomically after every change, and beside it each encode's own copy of the codec settings
// (ID.reg, taken when the encode was added, so changing the codec dialog later changes no queued
// encode) and its log (ID.log). One process at a time owns the queue (a lock file); any other
// sees it read-only. A queue whose owner was killed reads back with the interrupted encode
// waiting again, to restart from its beginning.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "audio/sound_track.h"
#include "jobs/job.h"
#include "platform/files.h"

namespace enc {

class Registry;

// One encode of the queue, fixed when it was added.
struct QueuedEncode {
    QString id;  // names its private files: lower-case letters, digits and '-'
    QString scriptPath;
    QString outputPath;
    bool twoPass = false;
    std::optional<int> priority;                  // avs2avi's -p
    qint64 plannedBytes = 0;                      // the planned video size; 0 when none is known
    std::vector<audio::SoundTrackRequest> audio;  // muxed into the finished AVI, in this order
    JobState state = JobState::Waiting;
    QString reason;          // why it failed
    qint64 outputBytes = 0;  // the size of the finished output

    bool operator==(const QueuedEncode& other) const = default;
};

// What the caller adds: a script, its output and the choices of the launcher.
struct EncodeRequest {
    QString scriptPath;
    QString outputPath;
    bool twoPass = false;
    std::optional<int> priority;
    // A codec-settings file (REGEDIT4) to encode with; empty: the user's settings as they are now.
    QString settingsFile;
    qint64 plannedBytes = 0;
    std::vector<audio::SoundTrackRequest> audio;  // the film's sound tracks chosen when it was added
};

// The queue file's text, and reading it back. A file this program did not write (damaged, or
// from elsewhere) reads as nullopt with ERROR set; every encode read back has a valid id and
// state, absolute paths and a known priority.
QByteArray queueFileBytes(const QList<QueuedEncode>& encodes);
std::optional<QList<QueuedEncode>> parseQueueFile(const QByteArray& bytes, QString* error);
// Larger than any real queue file.
inline constexpr qint64 kQueueFileLimitBytes = 4 * kMegabyte;

// programFolder() + "queue/".
QString defaultQueueFolder();

class EncodeQueue {
public:
    explicit EncodeQueue(QString folder = defaultQueueFolder());
    EncodeQueue(const EncodeQueue&) = delete;
    EncodeQueue& operator=(const EncodeQueue&) = delete;

    // Takes the queue for this process when no other process has it (otherwise it is read-only
    // here) and reads it. False with ERROR set when the folder cannot be made or the file is
    // unreadable (it is then left as it is, and the queue is read-only).
    bool open(QString* error);
    bool isOpen() const { return open_; }
    bool isReadOnly() const { return !lock_; }
    // Reads the file again (what a read-only queue does to follow its owner).
    bool reload(QString* error);
    // Tries again to take a read-only queue (its owner may have ended); true once this process owns it.
    bool takeOver(QString* error);

    const QList<QueuedEncode>& encodes() const { return encodes_; }
    int size() const { return static_cast<int>(encodes_.size()); }
    int indexOf(const QString& id) const;
    // Encodes found running when the queue was opened: their process was killed; they wait again.
    int interruptedAtOpen() const { return interrupted_; }
    // The first waiting encode, or -1.
    int nextWaiting() const;
    int count(JobState state) const;

    // Adds an encode at the end with its own copy of the codec settings (of REQUEST's file, or of
    // USER); answers its index, or nullopt with ERROR set (nothing is added then).
    std::optional<int> add(const EncodeRequest& request, const Registry& user, QString* error);
    // Removes an encode that is not running, with its private files.
    bool remove(int index, QString* error);
    // Moves the encode at FROM to TO.
    bool move(int from, int to, QString* error);
    // A failed or cancelled encode waits again.
    bool retry(int index, QString* error);
    // Records the state of an encode (and its reason and output size once it has ended).
    bool record(int index, JobState state, const QString& reason, qint64 outputBytes, QString* error);
    // Keeps the log of an encode beside the queue.
    bool saveLog(int index, const QStringList& lines, QString* error);

    QString folder() const { return folder_; }
    QString filePath() const;
    QString settingsPath(const QueuedEncode& encode) const;
    QString logPath(const QueuedEncode& encode) const;

private:
    bool writable(QString* error) const;
    bool save(QString* error);

    QString folder_;
    QList<QueuedEncode> encodes_;
    std::unique_ptr<ExclusiveFileLock> lock_;
    bool open_ = false;
    int interrupted_ = 0;
};

}  // namespace enc
