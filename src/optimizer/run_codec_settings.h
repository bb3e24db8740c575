#pragma once
// The codec settings a first pass of the optimizer or the compressibility test runs with: a
// private copy of the user's XviD key (and of the generation answer), to which the run writes its
// own values and which the codec dialog the run opens edits. Our avs2avi reads the copy's file
// ("-l FILE"), so the user's store is only ever read: a kill, a crash or two runs at once cannot
// leave the run's values in it.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "platform/files.h"
#include "platform/registry.h"

namespace enc {

// Copies the codec's key of USER and its generation answer into TO (which gets the program's own
// key even when USER holds nothing, so our avs2avi always finds what it reads).
void copyCodecSettings(const Registry& user, Registry& to);

class RunCodecSettings {
public:
    // Copies the codec's key of USER (absent: the copy has no key, as the codec never saved its
    // settings) and its generation answer into a new file in a private scratch folder.
    explicit RunCodecSettings(const Registry& user);
    RunCodecSettings(const RunCodecSettings&) = delete;
    RunCodecSettings& operator=(const RunCodecSettings&) = delete;

    // Why the copy could not be made (no scratch folder, a file that cannot be written); empty
    // when it serves.
    const QString& error() const { return error_; }
    // The copy: what the run writes and its codec dialog edits.
    Registry& settings() { return *settings_; }
    const Registry& settings() const { return *settings_; }
    // Its file, as our avs2avi reads it.
    QString filePath() const { return settings_->filePath(); }
    // The arguments that make our avs2avi encode with the copy: "-l" FILE.
    QStringList avs2aviArguments() const;

private:
    QTemporaryDir folder_;
    std::unique_ptr<Registry> settings_;
    QString error_;
};

// One run at a time on the work files of a kind ("temporal" for the optimizer, "test" for the
// compressibility test) in the program folder: a second run, in this process or another, is
// refused while the first holds the lock; a lock whose holder died is free again.
class WorkFilesLock {
public:
    // False with ERROR set (naming the folder) when another run holds it.
    bool lock(const QString& kind, QString* error);
    void unlock() { lock_.unlock(); }

private:
    ExclusiveFileLock lock_;
};

}  // namespace enc
