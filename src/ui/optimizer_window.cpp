#include "ui/optimizer_window.h"

TForm10::TForm10(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Ruv Evududuzo"));
}
