#include "ui/test_window.h"

#include <QLineEdit>

#include "ui/widget_factory.h"

using namespace enc::ui;

TForm15::TForm15(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form15"));
    setWindowTitle(QStringLiteral("Test de Compresibilidad"));
    label(this, QStringLiteral("Label2"), QStringLiteral("Compresibilidad"), 10, 12, 100);
    Edit2 = edit(this, QStringLiteral("Edit2"), 110, 10, 80, true, QStringLiteral("0"));
}

void TForm15::resetTest() {
    Edit2->setText(QStringLiteral("0"));
    testDone = false;
}
