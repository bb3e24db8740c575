#include "ui/widget_factory.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "ui/program_look.h"
#include "ui/updown.h"

namespace enc::ui {

namespace {
template <typename W>
W* placed(W* widget, const QString& name, int x, int y, int w, int h) {
    widget->setObjectName(name);
    if (w < 0) w = widget->sizeHint().width();
    if (h < 0) h = widget->sizeHint().height();
    widget->setGeometry(x, y, w, h);
    return widget;
}
}  // namespace

QLabel* label(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h) {
    return placed(new QLabel(text, parent), name, x, y, w, h);
}

QLabel* hiddenText(QWidget* parent, const QString& name, const QString& text) {
    QLabel* hidden = label(parent, name, text, 0, 0, 10, 10);
    hidden->hide();
    return hidden;
}

QLineEdit* edit(QWidget* parent, const QString& name, int x, int y, int w, bool readOnly,
                const QString& text) {
    auto* box = placed(new QLineEdit(text, parent), name, x, y, w, 21);
    if (readOnly) showReadOnly(box);
    return box;
}

QComboBox* combo(QWidget* parent, const QString& name, const QStringList& items, int x, int y, int w,
                 int index, const QString& placeholder) {
    auto* box = placed(new QComboBox(parent), name, x, y, w, 22);
    box->addItems(items);
    box->setPlaceholderText(placeholder);
    box->setCurrentIndex(index);
    box->setMaxVisibleItems(20);
    return box;
}

QGroupBox* group(QWidget* parent, const QString& name, const QString& title, int x, int y, int w, int h) {
    return placed(new QGroupBox(title, parent), name, x, y, w, h);
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h) {
    auto* b = placed(new QPushButton(text, parent), name, x, y, w, h);
    b->setAutoDefault(false);
    return b;
}

QRadioButton* radio(QWidget* parent, const QString& name, const QString& text, int x, int y, int w) {
    return placed(new QRadioButton(text, parent), name, x, y, w, 19);
}

QCheckBox* check(QWidget* parent, const QString& name, const QString& text, int x, int y, int w) {
    return placed(new QCheckBox(text, parent), name, x, y, w, 19);
}

QTabWidget* tabs(QWidget* parent, const QString& name, int x, int y, int w, int h) {
    return placed(new QTabWidget(parent), name, x, y, w, h);
}

QWidget* page(QTabWidget* tabs, const QString& name, const QString& title) {
    auto* p = new QWidget;
    p->setObjectName(name);
    tabs->addTab(p, title);
    return p;
}

QAction* menuItem(QObject* owner, QMenu* menu, const QString& name, const QString& text) {
    auto* a = new QAction(text, owner);
    a->setObjectName(name);
    menu->addAction(a);
    return a;
}

QAction* menuItem(QObject* owner, QMenu* menu, const QString& name, const QString& text,
                  const QKeySequence& key) {
    QAction* a = menuItem(owner, menu, name, text);
    a->setShortcut(key);
    return a;
}

void menuSeparator(QObject* owner, QMenu* menu, const QString& name) {
    QAction* s = menu->addSeparator();
    s->setObjectName(name);
    s->setParent(owner);
}

UpDown* arrows(QWidget* parent, const QString& name, bool vertical, int x, int y, int minimum, int maximum,
               int step, int position, int w, int h) {
    auto* u = new UpDown(vertical ? UpDown::Orientation::Vertical : UpDown::Orientation::Horizontal, parent);
    u->setObjectName(name);
    u->setGeometry(x, y, w > 0 ? w : (vertical ? 18 : 36), h);
    u->setRange(minimum, maximum);
    u->setIncrement(step);
    u->setPosition(position);
    return u;
}

}  // namespace enc::ui
