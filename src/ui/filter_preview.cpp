#include "ui/filter_preview.h"

#include <QComboBox>

#include "ui/widget_factory.h"

using namespace enc::ui;

TForm8::TForm8(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral(
        "Preview avs (La velocidad de actualizacion dependera de las caracteristicas del equipo)"));
    ComboBox1 = combo(this, QStringLiteral("ComboBox1"), {"MovieHQ", "MovieLQ", "AnimeHQ", "AnimeLQ"}, 10, 10,
                      140, 0);
    ComboBox2 =
        combo(this, QStringLiteral("ComboBox2"),
              {"Bilineal", "Bicubico Suave", "Bicubico Normal", "Bicubico Fuerte", "Lanczos", "Simple"}, 10,
              40, 140, 4);
    ComboBox3 = combo(this, QStringLiteral("ComboBox3"),
                      {"Ninguno", "Separate Fileds", "Bob", "Reduceby2", "TomsMoComp"}, 10, 70, 140, 0);
}
