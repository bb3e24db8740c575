#include "ui/profiles_editor.h"

TForm18::TForm18(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form18"));
    setWindowTitle(
        QStringLiteral("RUV Evududuzo Profiles (No modifique XRES,YRES, pues se modificarán automáticamente. "
                       "Pulse OK para continuar)"));
    // Wide enough for its long title.
    resize(760, 420);
}
