#include "ui/test_gauge_window.h"

TForm16::TForm16(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form16"));
    setWindowTitle(QStringLiteral("Analizando Archivo LOG"));
}
