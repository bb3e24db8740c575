#include "ui/info_window.h"

TForm7::TForm7(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Datos utiles en la  Codificacion"));
}
