#include "script/avs2avi_window.h"

#include <QComboBox>

#include "app/widget_factory.h"

using namespace enc::ui;

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Configurar avs2avi"));
    ComboBox1 = combo(this, QStringLiteral("ComboBox1"), {"Baja", "Normal", "Media", "Alta"}, 10, 10, 140, -1,
                      QStringLiteral("Elige un valor"));
    ComboBox1->setEnabled(false);
}
