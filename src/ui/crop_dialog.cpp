#include "ui/crop_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSlider>

#include "platform/numbers.h"
#include "ui/forms.h"
#include "ui/updown.h"
#include "ui/widget_factory.h"
#include "ui/widget_text.h"
#include "ui/window_flow.h"

using namespace enc::ui;

namespace {

// Enables the two windows again when Autocrop ends, also when a fetch failure ends it.
struct EnableAtEnd {
    QWidget* first;
    QWidget* second;
    EnableAtEnd(QWidget* a, QWidget* b) : first(a), second(b) {
        first->setEnabled(false);
        second->setEnabled(false);
    }
    EnableAtEnd(const EnableAtEnd&) = delete;
    EnableAtEnd& operator=(const EnableAtEnd&) = delete;
    ~EnableAtEnd() {
        first->setEnabled(true);
        second->setEnabled(true);
    }
};

}  // namespace

TForm3::TForm3(enc::Forms& forms) : forms_(forms) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Crop"));
    // A title but no title-bar buttons, above the other windows, shown without taking the focus.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setModal(false);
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
    Label5 = label(GroupBox2, QStringLiteral("Label5"), QStringLiteral("Ancho"), 8, 24, 50);
    Edit33 = edit(GroupBox2, QStringLiteral("Edit33"), 60, 22, 50, true);
    UpDown5 = arrows(GroupBox2, QStringLiteral("UpDown5"), false, 112, 22, 480, 704, 32, 480);
    Label9 = label(GroupBox2, QStringLiteral("Label9"), QStringLiteral("Mod"), 152, 24, 26);
    ComboBox8 = combo(GroupBox2, QStringLiteral("ComboBox8"), {"2", "4", "8", "16", "32"}, 180, 22, 46, 4);
    Label6 = label(GroupBox2, QStringLiteral("Label6"), QStringLiteral("Alto"), 8, 56, 50);
    Edit34 = edit(GroupBox2, QStringLiteral("Edit34"), 60, 54, 50, true);
    UpDown6 = arrows(GroupBox2, QStringLiteral("UpDown6"), false, 112, 54, 100, 576, 32, 480);
    Label10 = label(GroupBox2, QStringLiteral("Label10"), QStringLiteral("Mod"), 152, 56, 26);
    ComboBox9 = combo(GroupBox2, QStringLiteral("ComboBox9"), {"2", "4", "8", "16", "32"}, 180, 54, 46, 3);
    Label7 = label(GroupBox2, QStringLiteral("Label7"), QStringLiteral("Error"), 8, 92, 50);
    Edit31 = edit(GroupBox2, QStringLiteral("Edit31"), 60, 90, 80, true);
    Label8 = label(GroupBox2, QStringLiteral("Label8"), QStringLiteral("%"), 146, 92, 16);
    BitBtn1 = button(this, QStringLiteral("BitBtn1"), QStringLiteral("OK"), 85, 326, 80);
    connectHandlers();
    FormCreate();
}

void TForm3::connectHandlers() {
    // Every handler runs as one event of the main window: a silent abort of the plan calculation
    // ends it quietly, any other failure shows the general error box.
    auto on = [this](auto* sender, auto signal, void (TForm3::*handler)()) {
        enc::connectAsEvent(forms_, sender, signal, this, handler);
    };
    on(UpDown1, &enc::UpDown::clicked, &TForm3::UpDown1Click);
    on(UpDown2, &enc::UpDown::clicked, &TForm3::UpDown2Click);
    on(UpDown3, &enc::UpDown::clicked, &TForm3::UpDown3Click);
    on(UpDown4, &enc::UpDown::clicked, &TForm3::UpDown4Click);
    on(Button1, &QPushButton::clicked, &TForm3::Button1Click);
    on(BitBtn1, &QPushButton::clicked, &TForm3::BitBtn1Click);
    on(UpDown5, &enc::UpDown::clicked, &TForm3::UpDown5Click);
    on(UpDown6, &enc::UpDown::clicked, &TForm3::UpDown6Click);
    on(ComboBox8, &QComboBox::activated, &TForm3::ComboBox8Change);
    on(ComboBox9, &QComboBox::activated, &TForm3::ComboBox9Change);
}

void TForm3::FormCreate() {
    for (enc::UpDown* arrows : {UpDown1, UpDown2, UpDown3, UpDown4}) arrows->setPosition(0);
    ComboBox8->setCurrentIndex(4);
    ComboBox9->setCurrentIndex(3);
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) forms_.main->runEvent([this] { FormShow(); });
}

void TForm3::closeEvent(QCloseEvent* event) {
    // The window manager's close is refused: the dialog closes only through OK.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TForm3::FormShow() {
    raise();
    fillCropBoxes();
    // Beside the main window, so the preview it crops stays in sight.
    const QWidget* main = forms_.main->mainWidget();
    const QScreen* screen = main->screen();
    move(enc::ui::besidePosition(main->frameGeometry(), frameGeometry().size(),
                                 screen ? screen->availableGeometry() : main->frameGeometry()));
}

void TForm3::fillCropBoxes() {
    Edit14->setText(enc::formatInteger(UpDown1->position()));
    Edit16->setText(enc::formatInteger(UpDown2->position()));
    Edit17->setText(enc::formatInteger(UpDown4->position()));
    Edit18->setText(enc::formatInteger(UpDown3->position()));
}

void TForm3::paintCropBands() { forms_.main->previewCrop(currentCrop()); }

enc::CropEdges TForm3::currentCrop() const {
    return {UpDown1->position(), UpDown3->position(), UpDown2->position(), UpDown4->position()};
}

void TForm3::cropArrowClicked(enc::UpDown* arrows, QLineEdit* box, int enc::CropEdges::*edge) {
    box->setText(enc::formatInteger(arrows->position()));
    enc::CropEdges crop = forms_.main->crop();
    crop.*edge = arrows->position();
    forms_.main->setCrop(crop);
    paintCropBands();
    forms_.main->recalculateIfPlanned();
}

void TForm3::UpDown1Click() { cropArrowClicked(UpDown1, Edit14, &enc::CropEdges::top); }
void TForm3::UpDown2Click() { cropArrowClicked(UpDown2, Edit16, &enc::CropEdges::left); }
void TForm3::UpDown3Click() { cropArrowClicked(UpDown3, Edit18, &enc::CropEdges::bottom); }
void TForm3::UpDown4Click() { cropArrowClicked(UpDown4, Edit17, &enc::CropEdges::right); }

void TForm3::Button1Click() {
    enc::MainWindowAccess* main = forms_.main;
    const EnableAtEnd enable(main->mainWidget(), this);
    const enc::CropEdges found = main->autoCrop();
    // The arrows keep the found values within their ranges.
    UpDown1->setPosition(found.top);
    UpDown2->setPosition(found.left);
    UpDown3->setPosition(found.bottom);
    UpDown4->setPosition(found.right);
    fillCropBoxes();
    main->showFrame(main->frameCount() / 4);  // repaints through the track bar's change handler
    paintCropBands();
}

void TForm3::BitBtn1Click() {
    enc::MainWindowAccess* main = forms_.main;
    main->applyCrop(currentCrop());
    // Whatever happens to the plan, the user is back on "Datos" with the dialog closed.
    struct CloseAtEnd {
        TForm3* dialog;
        ~CloseAtEnd() {
            dialog->forms_.main->showDataPage();
            dialog->hide();
        }
    } closeAtEnd{this};
    main->recalculateIfPlanned();
}

void TForm3::UpDown5Click() {
    forms_.main->setAdvancedWidth(UpDown5->position());
    Edit33->setText(enc::formatInteger(UpDown5->position()));
}

void TForm3::UpDown6Click() {
    forms_.main->setAdvancedHeight(UpDown6->position());
    Edit34->setText(enc::formatInteger(UpDown6->position()));
}

void TForm3::ComboBox8Change() { forms_.main->setWidthModulo(ComboBox8->currentIndex()); }

void TForm3::ComboBox9Change() { forms_.main->setHeightModulo(ComboBox9->currentIndex()); }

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
