#include "script/save_window.h"

#include <QComboBox>

#include "app/widget_factory.h"

using namespace enc::ui;

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Guardar avs"));
    ComboBox1 = combo(this, QStringLiteral("ComboBox1"), {"Suave", "Normal", "Agresivo"}, 10, 10, 160, 1);
    ComboBox2 = combo(this, QStringLiteral("ComboBox2"),
                      {"Videos Alta Calidad", "Videos Baja Calidad", "Anime Alta Calidad", "Anime Baja Calidad"}, 10, 40,
                      160, 0);
    ComboBox3 = combo(this, QStringLiteral("ComboBox3"),
                      {"Bilineal", "Bicubico Suave", "Bicubico Normal", "Bicubico Fuerte", "Lanczos", "Simple"}, 10, 70,
                      160, 4);
    ComboBox4 = combo(this, QStringLiteral("ComboBox4"),
                      {"Separate Fields", "Bob (Mayor detalle)", "ReduceBy2 (Suave)", "TomsMoComp (Adaptativo)"}, 10,
                      100, 160, -1);
}
