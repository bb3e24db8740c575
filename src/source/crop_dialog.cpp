#include "source/crop_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/widget_factory.h"
#include "platform/updown.h"

using namespace enc::ui;

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Crop"));
    setFixedSize(250, 362);
    auto* crop = group(this, QStringLiteral("GroupBox1"), QStringLiteral("Crop"), 8, 4, 234, 150);
    label(crop, QStringLiteral("Label1"), QStringLiteral("Arriba"), 8, 24, 60);
    Edit14 = edit(crop, QStringLiteral("Edit14"), 70, 22, 50, true, QStringLiteral("0"));
    UpDown1 = arrows(crop, QStringLiteral("UpDown1"), true, 122, 22, 0, 0, 2, 0);
    label(crop, QStringLiteral("Label2"), QStringLiteral("Izquierda"), 8, 52, 60);
    Edit16 = edit(crop, QStringLiteral("Edit16"), 70, 50, 50, true, QStringLiteral("0"));
    UpDown2 = arrows(crop, QStringLiteral("UpDown2"), true, 122, 50, 0, 0, 2, 0);
    label(crop, QStringLiteral("Label3"), QStringLiteral("Derecha"), 8, 80, 60);
    Edit17 = edit(crop, QStringLiteral("Edit17"), 70, 78, 50, true, QStringLiteral("0"));
    UpDown4 = arrows(crop, QStringLiteral("UpDown4"), true, 122, 78, 0, 0, 2, 0);
    label(crop, QStringLiteral("Label4"), QStringLiteral("Abajo"), 8, 108, 60);
    Edit18 = edit(crop, QStringLiteral("Edit18"), 70, 106, 50, true, QStringLiteral("0"));
    UpDown3 = arrows(crop, QStringLiteral("UpDown3"), true, 122, 106, 0, 0, 2, 0);
    Button1 = button(crop, QStringLiteral("Button1"), QStringLiteral("Autocrop"), 150, 60, 76);

    GroupBox2 = group(this, QStringLiteral("GroupBox2"), QStringLiteral("AR Error"), 8, 158, 234, 160);
    label(GroupBox2, QStringLiteral("Label5"), QStringLiteral("Ancho"), 8, 24, 50);
    Edit33 = edit(GroupBox2, QStringLiteral("Edit33"), 60, 22, 50, true);
    UpDown5 = arrows(GroupBox2, QStringLiteral("UpDown5"), false, 112, 22, 480, 704, 32, 480);
    ComboBox8 = combo(GroupBox2, QStringLiteral("ComboBox8"), {"2", "4", "8", "16", "32"}, 156, 22, 60, 4);
    label(GroupBox2, QStringLiteral("Label6"), QStringLiteral("Alto"), 8, 56, 50);
    Edit34 = edit(GroupBox2, QStringLiteral("Edit34"), 60, 54, 50, true);
    UpDown6 = arrows(GroupBox2, QStringLiteral("UpDown6"), false, 112, 54, 100, 576, 32, 480);
    ComboBox9 = combo(GroupBox2, QStringLiteral("ComboBox9"), {"2", "4", "8", "16", "32"}, 156, 54, 60, 3);
    label(GroupBox2, QStringLiteral("Label7"), QStringLiteral("Error"), 8, 92, 50);
    Edit31 = edit(GroupBox2, QStringLiteral("Edit31"), 60, 90, 80, true);
    label(GroupBox2, QStringLiteral("Label8"), QStringLiteral("%"), 146, 92, 16);
    BitBtn1 = button(this, QStringLiteral("BitBtn1"), QStringLiteral("OK"), 85, 326, 80);
}

void TForm3::disableAspectErrorGroup() {
    GroupBox2->setEnabled(false);
    Edit31->clear();
    Edit33->clear();
    Edit34->clear();
}

void TForm3::presetModulos() {
    ComboBox8->setCurrentIndex(4);
    ComboBox9->setCurrentIndex(3);
    UpDown5->setIncrement(32);
    UpDown6->setIncrement(16);
}
