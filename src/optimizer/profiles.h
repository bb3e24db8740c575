#pragma once
// Optimizer profiles: ten filter chains "C0 = clip. ... Resize(XRES,YRES)" ... "C9 = ...", from the
// sharpest to the softest, among which the new optimizer chooses per group of frames. Kept as
// ".enp" text files in the folder "Profiles/" of the program folder.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace enc {

// Lines of a profile that are used; a profile needs at least this many.
inline constexpr int kProfileLines = 10;
// The resolution placeholder, replaced without regard to case.
inline const QString kProfilePlaceholder = QStringLiteral("XRES,YRES");
// The largest profile file read (far above any real one).
inline constexpr qint64 kMaxProfileBytes = 1 << 20;

// The default profile (the profiles window's initial text), from the shipped file
// "Profiles/Default.enp" compiled into the program.
QStringList defaultProfile();
// The name the default profile is seeded under in the profiles folder.
inline const QString kDefaultProfileName = QStringLiteral("Default.enp");

// "Nuevo Profile": "C<k> = clip.filter(s).Resize(XRES,YRES)" for k = 0 ... 9.
QStringList newProfileTemplate();

// programFolder() + "Profiles/".
QString profilesFolder();
// Creates the profiles folder when missing and writes the default profile there when no file of
// its name is there (never overwrites the user's). False with ERROR set when the folder or the
// file cannot be made.
bool seedProfilesFolder(QString* error = nullptr);

// A chosen save name: ".enp" appended unless the lower-cased extension is ".enp" already.
QString withEnpExtension(const QString& fileName);

// A profile file's text as lines (UTF-8 or Windows-1252; CR LF, LF or CR line ends; a last line
// end adds no empty line).
QStringList parseProfileText(const QByteArray& bytes);

struct ProfileRead {
    QStringList lines;
    QString error;  // why the file could not be read (names the file); empty on success
    bool ok() const { return error.isEmpty(); }
};
// Reads a profile file whole. Any text is accepted; the check for ten lines comes when it is used.
ProfileRead readProfile(const QString& path);
// Writes the text unchanged, as a whole (temporary file, then rename). False with ERROR set.
bool writeProfile(const QString& path, const QStringList& lines, QString* error = nullptr);

// Why TEXT cannot serve as a profile (fewer than ten lines); empty when it can.
QString profileProblem(const QStringList& text);

struct ProfileResolution {
    QStringList text;  // the whole text with the first ten lines' placeholders replaced
    QString error;     // set (and TEXT unchanged) when the text holds fewer than ten lines
    bool ok() const { return error.isEmpty(); }
};
// OK of the profiles window: every "XRES,YRES" (any case) in the first ten lines becomes
// WIDTH + "," + HEIGHT; lines after the tenth are kept as they are.
ProfileResolution applyProfileResolution(const QStringList& text, const QString& width,
                                         const QString& height);

}  // namespace enc
