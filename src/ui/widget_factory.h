#pragma once
#include <QString>
#include <QStringList>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QTabWidget;
class QAction;
class QKeySequence;
class QMenu;
class QObject;
class QWidget;
namespace enc {
class UpDown;
}

// Small builders for windows laid out at fixed positions, each control named as the windows
// address it (objectName = control name).
namespace enc::ui {

QLabel* label(QWidget* parent, const QString& name, const QString& text, int x, int y, int w = -1,
              int h = 17);
// A text kept hidden in the window, so that the language pass translates it with the window's own
// texts (messages the window shows later).
QLabel* hiddenText(QWidget* parent, const QString& name, const QString& text);
QLineEdit* edit(QWidget* parent, const QString& name, int x, int y, int w, bool readOnly = false,
                const QString& text = QString());
// A drop-down list; with PLACEHOLDER it starts with nothing chosen and shows that text.
QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items, int x, int y, int w,
                 int index = -1, const QString& placeholder = QString());
QGroupBox* group(QWidget* parent, const QString& name, const QString& title, int x, int y, int w, int h);
QPushButton* button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w,
                    int h = 25);
QRadioButton* radio(QWidget* parent, const QString& name, const QString& text, int x, int y, int w = -1);
QCheckBox* check(QWidget* parent, const QString& name, const QString& text, int x, int y, int w = -1);
QTabWidget* tabs(QWidget* parent, const QString& name, int x, int y, int w, int h);
QWidget* page(QTabWidget* tabs, const QString& name, const QString& title);
// A menu item owned by OWNER (so a language pass finds it by name), with an optional shortcut.
QAction* menuItem(QObject* owner, QMenu* menu, const QString& name, const QString& text);
QAction* menuItem(QObject* owner, QMenu* menu, const QString& name, const QString& text,
                  const QKeySequence& key);
void menuSeparator(QObject* owner, QMenu* menu, const QString& name);
// Arrows: vertical ones are 18 wide, horizontal ones 36, unless W is given.
UpDown* arrows(QWidget* parent, const QString& name, bool vertical, int x, int y, int minimum, int maximum,
               int step, int position, int w = -1, int h = 21);

}  // namespace enc::ui
