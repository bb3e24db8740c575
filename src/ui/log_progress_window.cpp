/*
 * Names and titles an otherwise empty dialog; it adds no controls.
 */
#include "ui/log_progress_window.h"

TForm12::TForm12(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("Creando Archivo LOG"));
}
