#pragma once
// The program's outlets to the desktop: the manual, the maker's web address and the about
// animation's file, all opened by the desktop's default handlers.
#include <QString>

class QLabel;
class QWidget;

namespace enc {

// Hands ADDRESS (a web address, or the path of a local file) to the desktop's default handler and
// does not wait for it. When no handler takes it, a message box says so; returns false then.
bool AbrirURL(const QString& address, QWidget* parent = nullptr);

// The manual in the language in force: the file the language file names ("Manual" in its
// messages section), ManualSpanish.html when it names none, in the program folder.
QString manualPath();
// Opens the manual; a missing manual is reported with its path.
void openManual(QWidget* parent = nullptr);

// The about box's animation in the program folder.
QString aboutAnimationPath();

// Adds the label OBJECTNAME to PARENT at the given place, showing the maker's web address (a user
// setting). A click opens the address and the pointer over it is a hand; with no address set the
// label stays empty and inert.
QLabel* addWebLink(QWidget* parent, const QString& objectName, int x, int y, int width, int height);

}  // namespace enc
