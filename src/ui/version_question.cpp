#include "ui/version_question.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "platform/registry.h"
#include "ui/forms.h"
#include "ui/widget_factory.h"

using namespace enc::ui;

TForm17::TForm17(enc::Forms& forms, QWidget* parent) : QDialog(parent), forms_(forms) {
    setObjectName(QStringLiteral("Form17"));
    setWindowTitle(QStringLiteral("Atencion!"));
    // System menu only: no minimize or maximize box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    Label1 = label(this, QStringLiteral("Label1"),
                   QStringLiteral("¿Que version de XviD esta usted utilizando?"), 12, 10, 300);
    GroupBox1 = group(this, QStringLiteral("GroupBox1"), QStringLiteral("Version"), 12, 34, 300, 76);
    RadioButton1 = radio(GroupBox1, QStringLiteral("RadioButton1"),
                         QStringLiteral("Dev-Api-3 (Versiones usuales)"), 12, 22, 280);
    RadioButton2 = radio(GroupBox1, QStringLiteral("RadioButton2"),
                         QStringLiteral("XviD 1.0 Beta/Dev-Api-4 Builds"), 12, 46, 280);
    BitBtn1 = button(this, QStringLiteral("BitBtn1"), QStringLiteral("OK"), 62, 120, 90);
    BitBtn2 = button(this, QStringLiteral("BitBtn2"), QStringLiteral("Cancel"), 172, 120, 90);
    BitBtn1->setDefault(true);
    setFixedSize(324, 156);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm17::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm17::BitBtn2Click);
    FormCreate();
}

void TForm17::FormCreate() {
    // The answer the codec settings dialog and our avs2avi follow, Dev-Api-4 unless the user
    // has answered otherwise before.
    const bool old = readXvidGeneration(enc::Registry::user()) == enc::XvidGeneration::DevApi3;
    RadioButton1->setChecked(old);
    RadioButton2->setChecked(!old);
}

enc::XvidGeneration TForm17::generation() const {
    return RadioButton1->isChecked() ? enc::XvidGeneration::DevApi3 : enc::XvidGeneration::DevApi4;
}

QWidget* TForm17::waitingWindow() const {
    return waitingRun == TestRun ? static_cast<QWidget*>(forms_.Form15)
                                 : static_cast<QWidget*>(forms_.Form10);
}

void TForm17::ask(int run) {
    waitingRun = run;
    waitingWindow()->hide();
    show();
    raise();
    activateWindow();
}

void TForm17::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TForm17::FormShow() {
    answered_ = false;
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect area = s->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void TForm17::BitBtn1Click() {
    answered_ = true;
    // Our avs2avi and the codec settings dialog read the generation from the store; it is
    // written only when the answer changes it.
    enc::Registry& registry = enc::Registry::user();
    if (readXvidGeneration(registry) != generation()) writeXvidGeneration(registry, generation());
    hide();
    waitingWindow()->show();
    emit confirmed(waitingRun);
}

void TForm17::BitBtn2Click() {
    answered_ = true;
    hide();
    waitingWindow()->show();
    emit declined(waitingRun);
}

void TForm17::reject() { BitBtn2Click(); }

void TForm17::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    FormClose();
}

void TForm17::FormClose() {
    if (!answered_) BitBtn2Click();
}
