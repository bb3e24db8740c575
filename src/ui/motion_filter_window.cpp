#include "ui/motion_filter_window.h"

#include <QComboBox>

#include "ui/widget_factory.h"

using namespace enc::ui;

TForm13::TForm13(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("Optimizacion por Avisynth"));
    const QStringList presets = {"MovieHQ", "MovieLQ", "AnimeHQ", "AnimeLQ"};
    ComboBox1 = combo(this, QStringLiteral("ComboBox1"), presets, 10, 10, 120, 0);
    ComboBox2 = combo(this, QStringLiteral("ComboBox2"), presets, 140, 10, 120, 0);
    ComboBox3 = combo(this, QStringLiteral("ComboBox3"), presets, 270, 10, 120, 0);
}
