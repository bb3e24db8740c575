#include "ui/credits_zones_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <stdexcept>

#include "plan/credits_zones.h"
#include "platform/registry.h"
#include "ui/event_helpers.h"
#include "ui/forms.h"
#include "ui/widget_factory.h"

using namespace enc::ui;

namespace {

// Two decimals in the user's number format ("18,00" under a comma locale).
QString twoDecimals(double value) { return QLocale().toString(value, 'f', 2); }

QLineEdit* infoEdit(QWidget* parent, const QString& name, int x, int y, int w, const QString& text) {
    QLineEdit* box = edit(parent, name, x, y, w, false, text);
    QPalette palette = box->palette();
    // The info colour while the box is usable; a disabled box greys out as usual.
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(g, QPalette::Base, palette.color(g, QPalette::ToolTipBase));
        palette.setColor(g, QPalette::Text, palette.color(g, QPalette::ToolTipText));
    }
    box->setPalette(palette);
    return box;
}

}  // namespace

TForm19::TForm19(enc::Forms& forms, QWidget* parent) : QDialog(parent), forms_(forms) {
    setObjectName(QStringLiteral("Form19"));
    setWindowTitle(QStringLiteral("Credits (Only XviD 1.0)"));
    // Fixed, without border icons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setModal(false);

    GroupBox1 = group(this, QStringLiteral("GroupBox1"), QStringLiteral("Rate Control"), 8, 8, 200, 80);
    RadioButton3 = radio(GroupBox1, QStringLiteral("RadioButton3"), QStringLiteral("Weight"), 10, 22, 100);
    Edit1 = infoEdit(GroupBox1, QStringLiteral("Edit1"), 116, 20, 70, twoDecimals(1));
    RadioButton1 = radio(GroupBox1, QStringLiteral("RadioButton1"), QStringLiteral("Quantizer"), 10, 50, 100);
    Edit2 = infoEdit(GroupBox1, QStringLiteral("Edit2"), 116, 48, 70, twoDecimals(18));

    GroupBox2 = group(this, QStringLiteral("GroupBox2"), QStringLiteral("Options"), 216, 8, 200, 118);
    CheckBox1 = check(GroupBox2, QStringLiteral("CheckBox1"), QStringLiteral("Force Keyframe"), 10, 20, 180);
    CheckBox3 = check(GroupBox2, QStringLiteral("CheckBox3"), QStringLiteral("Greyscale"), 10, 42, 180);
    CheckBox2 =
        check(GroupBox2, QStringLiteral("CheckBox2"), QStringLiteral("Chroma Optimizer"), 10, 64, 180);
    Label1 = label(GroupBox2, QStringLiteral("Label1"), QStringLiteral("BVOP Sensivity"), 10, 90, 100);
    Edit3 = infoEdit(GroupBox2, QStringLiteral("Edit3"), 116, 88, 70, QStringLiteral("0"));

    BitBtn1 = button(this, QStringLiteral("BitBtn1"), QStringLiteral("OK"), 236, 136, 84);
    BitBtn2 = button(this, QStringLiteral("BitBtn2"), QStringLiteral("Cancel"), 330, 136, 84);
    BitBtn1->setDefault(true);
    setFixedSize(424, 172);

    for (QLineEdit* box : {Edit1, Edit2, Edit3}) box->installEventFilter(this);
    auto on = [this](auto* sender, auto signal, void (TForm19::*handler)()) {
        enc::connectAsEvent(forms_, sender, signal, this, handler);
    };
    on(BitBtn1, &QPushButton::clicked, &TForm19::BitBtn1Click);
    on(BitBtn2, &QPushButton::clicked, &TForm19::BitBtn2Click);
    on(RadioButton3, &QRadioButton::clicked, &TForm19::RadioButton3Click);
    on(RadioButton1, &QRadioButton::clicked, &TForm19::RadioButton1Click);
    FormCreate();
}

void TForm19::FormCreate() {
    RadioButton1->setChecked(true);
    Edit1->setEnabled(false);
    CheckBox1->setChecked(false);
    CheckBox3->setChecked(true);
    CheckBox2->setChecked(false);
}

bool TForm19::eventFilter(QObject* watched, QEvent* event) {
    // Digits, the two decimal separators, the minus sign and backspace only.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (!text.isEmpty() && key->key() != Qt::Key_Backspace && text.at(0).isPrint() &&
            !QStringLiteral("0123456789.,-").contains(text.at(0)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm19::RadioButton3Click() {
    Edit1->setEnabled(true);
    Edit2->setEnabled(false);
}

void TForm19::RadioButton1Click() {
    Edit2->setEnabled(true);
    Edit1->setEnabled(false);
}

enc::CreditsZoneOptions TForm19::options() const {
    enc::CreditsZoneOptions o;
    o.useWeight = RadioButton3->isChecked();
    o.weight = enc::realOrThrow(Edit1->text());
    o.quantizer = enc::realOrThrow(Edit2->text());
    o.forceKeyframe = CheckBox1->isChecked();
    o.greyscale = CheckBox3->isChecked();
    o.chromaOptimizer = CheckBox2->isChecked();
    o.bvopThreshold = static_cast<std::int32_t>(enc::integerOrThrow(Edit3->text()));
    return o;
}

void TForm19::BitBtn1Click() {
    close();
    const enc::CreditsZoneOptions typed = options();
    const enc::CreditsZoneOptions clamped = enc::clampedCreditsOptions(typed);
    if (clamped.weight != typed.weight) Edit1->setText(twoDecimals(clamped.weight));
    if (clamped.quantizer != typed.quantizer) Edit2->setText(twoDecimals(clamped.quantizer));

    const enc::ScriptSourceValues values = forms_.main->scriptSource();
    const enc::CreditsMarks marks{
        enc::integerOrThrow(values.startCreditsFirst), enc::integerOrThrow(values.startCreditsLast),
        enc::integerOrThrow(values.endCreditsFirst), enc::integerOrThrow(values.endCreditsLast)};
    const enc::ZonePlan plan = enc::planCreditsZones(marks, forms_.main->frameCount());
    zonas.clear();
    for (const enc::ZoneKind kind : plan.kinds)
        zonas << (kind == enc::ZoneKind::Credits ? QStringLiteral("C") : QStringLiteral("P"));

    enc::Registry& registry = enc::Registry::user();
    const QString problem = enc::writeCreditsZones(registry, plan, clamped);
    zonas.clear();
    if (!problem.isEmpty()) throw std::runtime_error(problem.toStdString());
    if (!registry.saveError().isEmpty()) throw std::runtime_error(registry.saveError().toStdString());
}

void TForm19::BitBtn2Click() { close(); }
