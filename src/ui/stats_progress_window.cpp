#include "ui/stats_progress_window.h"

TForm11::TForm11(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("Analizando Archivo STATS"));
}
