#include "ui/credits_zones_window.h"

TForm19::TForm19(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form19"));
    setWindowTitle(QStringLiteral("Credits (Only XviD 1.0)"));
}
