#pragma once
// How the program's windows look wherever they run: its font, and read-only boxes that look it.
class QLineEdit;

namespace enc::ui {

// The program's small font; the fixed layouts of its windows are measured for it.
void setProgramFont();

// BOX becomes read-only and shows it: the window's background in place of the editable white.
void showReadOnly(QLineEdit* box);

}  // namespace enc::ui
