#pragma once
// The outside encoders the save window can hand a script to (VirtualDub, VirtualDubMod,
// SpanishDub) and the file that remembers where they are. Qt Core only.
#include <QString>
#include <QStringList>

namespace enc {

// "encoders.acl" in the program folder: line 1 the VirtualDubMod / SpanishDub executable, line 2
// the classic VirtualDub executable; either may be empty.
QString encodersFilePath();

struct EncoderPaths {
    QString virtualDubMod;
    QString virtualDub;
};

// A missing or unreadable file, or one with fewer lines, gives empty paths for what is missing.
EncoderPaths readEncoderPaths();
// Replaces the file as a whole with the two lines. False with ERROR set when it cannot be written.
bool writeEncoderPaths(const EncoderPaths& paths, QString* error = nullptr);

// The command line as it is shown and logged: the quoted executable, a blank, the quoted script
// ("\"/opt/vd/VirtualDub.exe\" \"/films/film.avs\"").
QString virtualDubCommandLine(const QString& executable, const QString& script);

// What is actually started: a program and its arguments, never a shell string.
struct DetachedCommand {
    QString program;
    QStringList arguments;
    bool operator==(const DetachedCommand&) const = default;
};

// A Windows program (name ending in ".exe", any case) runs through WINE when WINE names a
// program; it then gets the script as a Windows path on wine's Z: drive, which maps the root
// folder. Anything else runs directly with the script path as it stands.
DetachedCommand encoderCommand(const QString& executable, const QString& script, const QString& wine);

// The wine program found on PATH, or empty.
QString wineOnPath();

// Starts COMMAND without waiting for it. False with ERROR set when it cannot be started.
bool startDetached(const DetachedCommand& command, QString* error = nullptr);

}  // namespace enc
