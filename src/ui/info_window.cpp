/*
 * Shows the encode's figures in a small floating window: the constructor lays out six boxes in two
 * groups at fixed places, and each showing by the program fills them. showEvent leads to FormShow,
 * which moves the window to its corner and copies the main window's current texts into the boxes.
 * The texts are taken only at that moment, so a change made while the window is open appears at
 * the next showing.
 */
#include "ui/info_window.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>

#include "ui/forms.h"
#include "ui/widget_factory.h"

using namespace enc::ui;

namespace {

QLineEdit* infoBox(QWidget* parent, const QString& name, int x, int y) {
    QLineEdit* box = edit(parent, name, x, y, 70, true);
    // Keeps clicks and the Tab key from putting a cursor in the box, in line with a window that
    // refuses the focus.
    box->setFocusPolicy(Qt::NoFocus);
    box->setBackgroundRole(QPalette::ToolTipBase);
    QPalette palette = box->palette();
    // The info colour while the box is usable; a disabled box greys out as usual.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(g, QPalette::Base, palette.color(g, QPalette::ToolTipBase));
        palette.setColor(g, QPalette::Text, palette.color(g, QPalette::ToolTipText));
    }
    box->setPalette(palette);
    return box;
}

}  // namespace

TForm7::TForm7(enc::Forms& forms, QWidget* parent) : QDialog(parent), forms_(forms) {
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Datos utiles en la  Codificacion"));
    // A small tool window above all others, without border icons, that never takes the focus.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);

    GroupBox1 = group(this, QStringLiteral("GroupBox1"), QStringLiteral("Video"), 6, 4, 278, 70);
    label(GroupBox1, QStringLiteral("Label1"), QStringLiteral("Bitrate"), 8, 20, 104);
    Edit1 = infoBox(GroupBox1, QStringLiteral("Edit1"), 120, 18);
    label(GroupBox1, QStringLiteral("Label2"), QStringLiteral("Kb/s"), 196, 20, 36);
    label(GroupBox1, QStringLiteral("Label3"), QStringLiteral("Tamaño del video"), 8, 44, 110);
    Edit2 = infoBox(GroupBox1, QStringLiteral("Edit2"), 120, 42);
    label(GroupBox1, QStringLiteral("Label4"), QStringLiteral("Kb"), 196, 44, 36);

    GroupBox2 = group(this, QStringLiteral("GroupBox2"), QStringLiteral("Creditos"), 6, 78, 278, 150);
    label(GroupBox2, QStringLiteral("Label5"), QStringLiteral("Al comienzo del Video"), 8, 18, 200);
    label(GroupBox2, QStringLiteral("Label6"), QStringLiteral("Inicio"), 8, 40, 40);
    Edit3 = infoBox(GroupBox2, QStringLiteral("Edit3"), 50, 38);
    label(GroupBox2, QStringLiteral("Label7"), QStringLiteral("Frame nº"), 126, 40, 70);
    label(GroupBox2, QStringLiteral("Label8"), QStringLiteral("Fin"), 8, 64, 40);
    Edit4 = infoBox(GroupBox2, QStringLiteral("Edit4"), 50, 62);
    label(GroupBox2, QStringLiteral("Label9"), QStringLiteral("Frame nº"), 126, 64, 70);
    label(GroupBox2, QStringLiteral("Label10"), QStringLiteral("Al final del Video"), 8, 84, 200);
    label(GroupBox2, QStringLiteral("Label11"), QStringLiteral("Inicio"), 8, 104, 40);
    Edit5 = infoBox(GroupBox2, QStringLiteral("Edit5"), 50, 102);
    label(GroupBox2, QStringLiteral("Label12"), QStringLiteral("Frame nº"), 126, 104, 70);
    label(GroupBox2, QStringLiteral("Label13"), QStringLiteral("Fin"), 8, 128, 40);
    Edit6 = infoBox(GroupBox2, QStringLiteral("Edit6"), 50, 126);
    label(GroupBox2, QStringLiteral("Label14"), QStringLiteral("Frame nº"), 126, 128, 70);
    // The size follows from the groups: 6 + 278 plus a margin of 6 gives 290, and 78 + 150 plus 6
    // gives 234. A group that grows needs these numbers changed too.
    setFixedSize(290, 234);
}

void TForm7::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they neither move the window nor refresh the boxes.
    if (!event->spontaneous()) FormShow();
}

void TForm7::FormShow() {
    // Top right corner of the screen, over everything, without taking the focus.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->geometry();
        // frameGeometry() counts the borders, so the outer right edge meets the screen's. On a
        // screen 1920 wide at x 0, a frame of 290 goes to x 1630; area.x() and area.y() matter
        // when the primary screen does not start at 0,0.
        move(area.x() + area.width() - frameGeometry().width(), area.y());
    }
    raise();
    const enc::MainWindowAccess* main = forms_.main;
    // One copy feeds all four credits boxes, so they show the same reading. forms_.main has to be
    // set before the first showing.
    const enc::ScriptSourceValues marks = main->scriptSource();
    Edit1->setText(main->bitrateText());
    Edit2->setText(main->videoSizeText());
    Edit3->setText(marks.startCreditsFirst);
    Edit4->setText(marks.startCreditsLast);
    Edit5->setText(marks.endCreditsFirst);
    Edit6->setText(marks.endCreditsLast);
}

void TForm7::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // Another window may have come over it: back to the front.
    raise();
}
