#include "ui/program_look.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPalette>

namespace enc::ui {

void setProgramFont() {
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
}

void showReadOnly(QLineEdit* box) {
    box->setReadOnly(true);
    // Only the background role is set on the box, so its other colours follow the style in force.
    QPalette palette = box->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, QPalette::Base, palette.brush(group, QPalette::Window));
    box->setPalette(palette);
}

}  // namespace enc::ui
