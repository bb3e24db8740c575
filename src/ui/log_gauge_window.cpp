#include "ui/log_gauge_window.h"

TForm14::TForm14(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form14"));
    setWindowTitle(QStringLiteral("Analizando Archivo LOG"));
}
