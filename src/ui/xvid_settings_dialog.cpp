#include "ui/xvid_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>

#include "lang/language.h"
#include "platform/numbers.h"
#include "platform/rounding.h"
#include "ui/dialogs.h"
#include "ui/translate_form.h"

namespace enc {

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

enum class Kind { Spin, Check, Hundredths, List };
enum Gens { Old = 1, New = 2, Both = 3 };
enum Page { Rate, Quant, Motion, Frames, TwoPass, Other };

struct Field {
    const char* name;   // the registry value, and the control's name
    const char* label;  // built-in Spanish text
    std::int32_t XvidSettings::*member;
    Kind kind;
    int min, max;
    int gens;
    Page page;
    QStringList items = {};  // for a list: the texts of positions 0, 1, ...
};

const std::vector<Field>& fields() {
    static const std::vector<Field> all = {
        {"mode",
         "Modo de codificación",
         &XvidSettings::mode,
         Kind::List,
         0,
         0,
         New,
         Rate,
         {"Un paso", "Dos pasos - primer paso", "Dos pasos - segundo paso", "Nulo"}},
        {"mode_old",
         "Modo de codificación",
         &XvidSettings::mode,
         Kind::List,
         0,
         0,
         Old,
         Rate,
         {"Un paso CBR", "Un paso por calidad", "Un paso por cuantizador", "Dos pasos - primer paso",
          "Dos pasos - segundo paso externo", "Dos pasos - segundo paso interno", "Nulo"}},
        {"desired_size", "Tamaño deseado (KB)", &XvidSettings::desiredSize, Kind::Spin, 0, kIntMax, Both,
         Rate},
        {"bitrate", "Bitrate (kbit/s)", &XvidSettings::bitrate, Kind::Spin, 0, kIntMax, New, Rate},
        {"rc_bitrate", "Bitrate (bit/s)", &XvidSettings::bitrate, Kind::Spin, 0, kIntMax, Old, Rate},
        {"use_2pass_bitrate", "Segundo paso por bitrate en vez de tamaño", &XvidSettings::use2passBitrate,
         Kind::Check, 0, 1, New, Rate},
        {"desired_quant", "Cuantizador de un paso", &XvidSettings::desiredQuant, Kind::Hundredths, 100, 3100,
         New, Rate},
        {"quant", "Cuantizador fijo", &XvidSettings::quant, Kind::Spin, 1, 31, Old, Rate},
        {"quality", "Calidad (%)", &XvidSettings::quality, Kind::Spin, 0, 100, Old, Rate},
        {"discard1pass", "Descartar el primer paso", &XvidSettings::discard1pass, Kind::Check, 0, 1, Both,
         Rate},
        {"full1pass", "Primer paso de calidad completa", &XvidSettings::full1pass, Kind::Check, 0, 1, New,
         Rate},

        {"quant_type",
         "Tipo de cuantización",
         &XvidSettings::quantType,
         Kind::List,
         0,
         0,
         Both,
         Quant,
         {"H.263", "MPEG", "MPEG personalizada", "Modulada", "Nueva modulada"}},
        {"min_iquant", "Cuantizador I mínimo", &XvidSettings::minIquant, Kind::Spin, 1, 31, Both, Quant},
        {"max_iquant", "Cuantizador I máximo", &XvidSettings::maxIquant, Kind::Spin, 1, 31, Both, Quant},
        {"min_pquant", "Cuantizador P mínimo", &XvidSettings::minPquant, Kind::Spin, 1, 31, Both, Quant},
        {"max_pquant", "Cuantizador P máximo", &XvidSettings::maxPquant, Kind::Spin, 1, 31, Both, Quant},
        {"min_bquant", "Cuantizador B mínimo", &XvidSettings::minBquant, Kind::Spin, 1, 31, New, Quant},
        {"max_bquant", "Cuantizador B máximo", &XvidSettings::maxBquant, Kind::Spin, 1, 31, New, Quant},
        {"trellis_quant", "Cuantización Trellis", &XvidSettings::trellisQuant, Kind::Check, 0, 1, New, Quant},
        {"lum_masking", "Enmascaramiento adaptativo", &XvidSettings::lumMasking, Kind::Spin, 0, 2, Both,
         Quant},

        {"motion_search", "Precisión de la búsqueda de movimiento (0-6)", &XvidSettings::motionSearch,
         Kind::Spin, 0, 6, Both, Motion},
        {"vhq_mode", "Modo VHQ (0-4)", &XvidSettings::vhqMode, Kind::Spin, 0, 4, Both, Motion},
        {"chromame", "Movimiento de croma", &XvidSettings::chromame, Kind::Check, 0, 1, Both, Motion},
        {"turbo", "Turbo", &XvidSettings::turbo, Kind::Check, 0, 1, New, Motion},
        {"qpel", "Cuarto de píxel", &XvidSettings::qpel, Kind::Check, 0, 1, Both, Motion},
        {"gmc", "Compensación global de movimiento", &XvidSettings::gmc, Kind::Check, 0, 1, Both, Motion},
        {"interlacing", "Codificación entrelazada", &XvidSettings::interlacing, Kind::Check, 0, 1, Both,
         Motion},
        {"greyscale", "Escala de grises", &XvidSettings::greyscale, Kind::Check, 0, 1, Old, Motion},

        {"use_bvop", "Usar B-frames", &XvidSettings::useBvop, Kind::Check, 0, 1, New, Frames},
        {"max_bframes", "B-frames consecutivos máximos", &XvidSettings::maxBframes, Kind::Spin, -1, 8, Both,
         Frames},
        {"bquant_ratio", "Proporción del cuantizador B (%)", &XvidSettings::bquantRatio, Kind::Spin, 0, 1000,
         Both, Frames},
        {"bquant_offset", "Desplazamiento del cuantizador B", &XvidSettings::bquantOffset, Kind::Spin, 0,
         1000, Both, Frames},
        {"packed", "Bitstream empaquetado", &XvidSettings::packed, Kind::Check, 0, 1, Both, Frames},
        {"max_key_interval", "Intervalo máximo entre fotogramas clave", &XvidSettings::maxKeyInterval,
         Kind::Spin, 1, kIntMax, Both, Frames},
        {"min_key_interval", "Intervalo mínimo entre fotogramas clave", &XvidSettings::minKeyInterval,
         Kind::Spin, 0, kIntMax, Old, Frames},
        {"frame_drop_ratio", "Proporción de fotogramas descartables (%)", &XvidSettings::frameDropRatio,
         Kind::Spin, 0, 100, Both, Frames},

        {"keyframe_boost", "Aumento de los fotogramas clave (%)", &XvidSettings::keyframeBoost, Kind::Spin, 0,
         1000, Both, TwoPass},
        {"kfreduction", "Reducción de fotogramas clave cercanos (%)", &XvidSettings::kfreduction, Kind::Spin,
         0, 100, Both, TwoPass},
        {"kfthreshold", "Umbral de fotogramas clave cercanos", &XvidSettings::kfthreshold, Kind::Spin, 0,
         kIntMax, Both, TwoPass},
        {"curve_compression_high", "Compresión de la curva alta (%)", &XvidSettings::curveCompressionHigh,
         Kind::Spin, 0, 100, Both, TwoPass},
        {"curve_compression_low", "Compresión de la curva baja (%)", &XvidSettings::curveCompressionLow,
         Kind::Spin, 0, 100, Both, TwoPass},
        {"overflow_control_strength", "Fuerza del control de desbordamiento (%)",
         &XvidSettings::overflowControlStrength, Kind::Spin, 0, 100, New, TwoPass},
        {"twopass_max_overflow_improvement", "Mejora máxima por desbordamiento (%)",
         &XvidSettings::maxOverflowImprovement, Kind::Spin, 0, 100, Both, TwoPass},
        {"twopass_max_overflow_degradation", "Degradación máxima por desbordamiento (%)",
         &XvidSettings::maxOverflowDegradation, Kind::Spin, 0, 100, Both, TwoPass},
        {"twopass_max_bitrate", "Bitrate máximo del segundo paso (bit/s)", &XvidSettings::twopassMaxBitrate,
         Kind::Spin, 0, kIntMax, Old, TwoPass},

        {"fourcc_used",
         "FourCC",
         &XvidSettings::fourccUsed,
         Kind::List,
         0,
         0,
         Both,
         Other,
         {"XVID", "DIVX", "DX50"}},
        {"display_status", "Mostrar la ventana de estado", &XvidSettings::displayStatus, Kind::Check, 0, 1,
         New, Other},
        {"credits_start", "Créditos iniciales", &XvidSettings::creditsStart, Kind::Check, 0, 1, Old, Other},
        {"credits_start_begin", "Primer fotograma de los créditos iniciales",
         &XvidSettings::creditsStartBegin, Kind::Spin, 0, kIntMax, Old, Other},
        {"credits_start_end", "Último fotograma de los créditos iniciales", &XvidSettings::creditsStartEnd,
         Kind::Spin, 0, kIntMax, Old, Other},
        {"credits_end", "Créditos finales", &XvidSettings::creditsEnd, Kind::Check, 0, 1, Old, Other},
        {"credits_end_begin", "Primer fotograma de los créditos finales", &XvidSettings::creditsEndBegin,
         Kind::Spin, 0, kIntMax, Old, Other},
        {"credits_end_end", "Último fotograma de los créditos finales", &XvidSettings::creditsEndEnd,
         Kind::Spin, 0, kIntMax, Old, Other},
        {"credits_mode",
         "Modo de los créditos",
         &XvidSettings::creditsMode,
         Kind::List,
         0,
         0,
         Old,
         Other,
         {"Proporción", "Cuantizador", "Tamaño"}},
        {"credits_rate", "Proporción de los créditos (%)", &XvidSettings::creditsRate, Kind::Spin, 0, 100,
         Old, Other},
        {"credits_quant_i", "Cuantizador I de los créditos", &XvidSettings::creditsQuantI, Kind::Spin, 1, 31,
         Old, Other},
        {"credits_quant_p", "Cuantizador P de los créditos", &XvidSettings::creditsQuantP, Kind::Spin, 1, 31,
         Old, Other},
        {"credits_greyscale", "Créditos en escala de grises", &XvidSettings::creditsGreyscale, Kind::Check, 0,
         1, Old, Other},
    };
    return all;
}

bool belongs(const Field& field, XvidGeneration generation) {
    return (field.gens & (generation == XvidGeneration::DevApi3 ? Old : New)) != 0;
}

// The zone table's columns, after the registry suffixes; weight and quantizer are shown as reals.
struct ZoneColumn {
    const char* title;
    std::int32_t XvidZone::*member;
    bool hundredths;
};
const ZoneColumn kZoneColumns[] = {
    {"Fotograma", &XvidZone::frame, false},
    {"Modo (0 peso, 1 cuant.)", &XvidZone::mode, false},
    {"Peso", &XvidZone::weight, true},
    {"Cuantizador", &XvidZone::quant, true},
    {"Tipo (1 clave)", &XvidZone::type, false},
    {"Grises", &XvidZone::greyscale, false},
    {"Optim. croma", &XvidZone::chromaOpt, false},
    {"Umbral B", &XvidZone::bvopThreshold, false},
    {"Dibujos", &XvidZone::cartoonMode, false},
};
constexpr int kZoneColumnCount = static_cast<int>(std::size(kZoneColumns));
constexpr int kMaxZones = 64;

QString zoneCellText(std::int32_t value, bool hundredths) {
    return hundredths ? formatReal(value / 100.0) : formatInteger(value);
}

std::optional<std::int32_t> zoneCellValue(const QString& text, bool hundredths) {
    if (hundredths) {
        const auto real = parseReal(text);
        if (!real || *real < 0 || *real > 1e7) return std::nullopt;
        return static_cast<std::int32_t>(roundHalfEven(*real * 100.0));
    }
    const auto integer = parseInteger(text);
    if (!integer || *integer < kIntMin || *integer > kIntMax) return std::nullopt;
    return static_cast<std::int32_t>(*integer);
}

}  // namespace

XvidSettingsDialog::XvidSettingsDialog(Registry& registry, XvidGeneration generation, QWidget* parent)
    : QDialog(parent), registry_(registry), generation_(generation) {
    setObjectName(QStringLiteral("XvidSettings"));
    setWindowTitle(QStringLiteral("Configuración del codec XviD"));
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    layout->addWidget(Pages);
    buildPages();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkButton = new QPushButton(QStringLiteral("Aceptar"), this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancelar"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &XvidSettingsDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &XvidSettingsDialog::reject);

    loaded_ = readXvidSettings(registry_, generation_);
    setSettings(loaded_);
}

void XvidSettingsDialog::buildPages() {
    static const char* const pageNames[] = {"PageRate",   "PageQuant",   "PageMotion",
                                            "PageFrames", "PageTwoPass", "PageOther"};
    static const char* const pageTitles[] = {"Perfil y modo", "Cuantización", "Movimiento",
                                             "Fotogramas",    "Dos pasos",    "Otros"};
    std::vector<QFormLayout*> forms;
    for (int p = 0; p < 6; ++p) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(pageNames[p]));
        Pages->addTab(page, QString::fromUtf8(pageTitles[p]));
        forms.push_back(new QFormLayout(page));
    }
    profile = nullptr;
    if (generation_ == XvidGeneration::DevApi4) {
        profile = new QComboBox;
        profile->setObjectName(QStringLiteral("profile"));
        profile->setEditable(true);
        profile->addItems({"(unrestricted)", "Simple @ L0", "Simple @ L1", "Simple @ L2", "Simple @ L3",
                           "ARTS @ L1", "ARTS @ L2", "ARTS @ L3", "ARTS @ L4", "AS @ L0", "AS @ L1",
                           "AS @ L2", "AS @ L3", "AS @ L4", "AS @ L5", "Xvid Mobile", "Xvid Home",
                           "Xvid HD 720", "Xvid HD 1080"});
        auto* label = new QLabel(QStringLiteral("Perfil"));
        label->setObjectName(QStringLiteral("Label_profile"));
        forms[Rate]->addRow(label, profile);
    }
    stats = new QLineEdit;
    stats->setObjectName(QStringLiteral("stats"));
    auto* statsLabel = new QLabel(QStringLiteral("Archivo de estadísticas"));
    statsLabel->setObjectName(QStringLiteral("Label_stats"));
    forms[Rate]->addRow(statsLabel, stats);

    for (const Field& field : fields()) {
        if (!belongs(field, generation_)) continue;
        const QString name = QString::fromLatin1(field.name);
        QWidget* control = nullptr;
        switch (field.kind) {
        case Kind::Spin: {
            auto* spin = new QSpinBox;
            spin->setRange(field.min, field.max);
            control = spin;
            break;
        }
        case Kind::Hundredths: {
            auto* spin = new QDoubleSpinBox;
            spin->setDecimals(2);
            spin->setRange(field.min / 100.0, field.max / 100.0);
            control = spin;
            break;
        }
        case Kind::Check: control = new QCheckBox; break;
        case Kind::List: {
            auto* list = new QComboBox;
            list->addItems(field.items);
            control = list;
            break;
        }
        }
        control->setObjectName(name);
        auto* label = new QLabel(QString::fromUtf8(field.label));
        label->setObjectName(QStringLiteral("Label_") + name);
        forms[field.page]->addRow(label, control);
        controls_.insert(name, control);
    }
    Zones = nullptr;
    AddZone = RemoveZone = nullptr;
    if (generation_ == XvidGeneration::DevApi4) buildZonesPage();
}

void XvidSettingsDialog::buildZonesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PageZones"));
    Pages->addTab(page, QStringLiteral("Zonas"));
    auto* layout = new QVBoxLayout(page);
    Zones = new QTableWidget(0, kZoneColumnCount, page);
    Zones->setObjectName(QStringLiteral("Zones"));
    QStringList titles;
    const LanguageFile* language = currentLanguageFile();
    for (int c = 0; c < kZoneColumnCount; ++c) {
        const QString key = QStringLiteral("XvidSettings.Zones.columns[%1]").arg(c);
        const QString translated =
            language ? language->value(QStringLiteral("XvidSettings"), key) : QString();
        titles << (translated.isEmpty() ? QString::fromUtf8(kZoneColumns[c].title) : translated);
    }
    Zones->setHorizontalHeaderLabels(titles);
    layout->addWidget(Zones);
    auto* row = new QHBoxLayout;
    AddZone = new QPushButton(QStringLiteral("Añadir zona"), page);
    AddZone->setObjectName(QStringLiteral("AddZone"));
    RemoveZone = new QPushButton(QStringLiteral("Quitar zona"), page);
    RemoveZone->setObjectName(QStringLiteral("RemoveZone"));
    row->addWidget(AddZone);
    row->addWidget(RemoveZone);
    row->addStretch();
    layout->addLayout(row);
    connect(AddZone, &QPushButton::clicked, this, [this] {
        if (Zones->rowCount() >= kMaxZones) return;
        const int r = Zones->rowCount();
        Zones->insertRow(r);
        const XvidZone fresh;
        for (int c = 0; c < kZoneColumnCount; ++c)
            Zones->setItem(r, c,
                           new QTableWidgetItem(
                               zoneCellText(fresh.*kZoneColumns[c].member, kZoneColumns[c].hundredths)));
    });
    // Zone 0 always stays: the codec needs at least one.
    connect(RemoveZone, &QPushButton::clicked, this, [this] {
        if (Zones->rowCount() > 1) Zones->removeRow(Zones->rowCount() - 1);
    });
}

void XvidSettingsDialog::fillZones(const std::vector<XvidZone>& zones) {
    if (!Zones) return;
    Zones->setRowCount(0);
    const std::vector<XvidZone> rows = zones.empty() ? std::vector<XvidZone>{XvidZone{}} : zones;
    for (std::size_t z = 0; z < rows.size() && z < kMaxZones; ++z) {
        const int r = Zones->rowCount();
        Zones->insertRow(r);
        for (int c = 0; c < kZoneColumnCount; ++c)
            Zones->setItem(r, c,
                           new QTableWidgetItem(
                               zoneCellText(rows[z].*kZoneColumns[c].member, kZoneColumns[c].hundredths)));
    }
}

QWidget* XvidSettingsDialog::control(const QString& valueName) const {
    if (valueName == QLatin1String("profile")) return profile;
    if (valueName == QLatin1String("stats") || valueName == QLatin1String("stats1")) return stats;
    if (generation_ == XvidGeneration::DevApi3 && valueName == QLatin1String("mode"))
        return controls_.value(QStringLiteral("mode_old"));
    if (valueName == QLatin1String("kftreshold")) return controls_.value(QStringLiteral("kfthreshold"));
    return controls_.value(valueName);
}

void XvidSettingsDialog::setSettings(const XvidSettings& settings) {
    for (const Field& field : fields()) {
        QWidget* w = controls_.value(QString::fromLatin1(field.name));
        if (!w) continue;
        const std::int32_t value = settings.*field.member;
        switch (field.kind) {
        case Kind::Spin: static_cast<QSpinBox*>(w)->setValue(value); break;
        case Kind::Hundredths: static_cast<QDoubleSpinBox*>(w)->setValue(value / 100.0); break;
        case Kind::Check: static_cast<QCheckBox*>(w)->setChecked(value != 0); break;
        case Kind::List: {
            auto* list = static_cast<QComboBox*>(w);
            // A stored position the list does not know is shown as nothing chosen and kept.
            list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
            break;
        }
        }
    }
    if (profile) profile->setCurrentText(settings.profile);
    stats->setText(settings.stats);
    fillZones(settings.zones);
    loaded_ = settings;
}

XvidSettings XvidSettingsDialog::settings() const {
    XvidSettings s = loaded_;
    for (const Field& field : fields()) {
        QWidget* w = controls_.value(QString::fromLatin1(field.name));
        if (!w) continue;
        std::int32_t& value = s.*field.member;
        switch (field.kind) {
        case Kind::Spin: value = static_cast<QSpinBox*>(w)->value(); break;
        case Kind::Hundredths:
            value =
                static_cast<std::int32_t>(roundHalfEven(static_cast<QDoubleSpinBox*>(w)->value() * 100.0));
            break;
        case Kind::Check:
            // Only a change is written back, so a stored value other than 0 and 1 survives.
            if ((value != 0) != static_cast<QCheckBox*>(w)->isChecked())
                value = static_cast<QCheckBox*>(w)->isChecked() ? 1 : 0;
            break;
        case Kind::List: {
            const int index = static_cast<QComboBox*>(w)->currentIndex();
            if (index >= 0) value = index;
            break;
        }
        }
    }
    if (profile) s.profile = profile->currentText();
    s.stats = stats->text();
    if (Zones) {
        std::vector<XvidZone> zones;
        for (int r = 0; r < Zones->rowCount(); ++r) {
            XvidZone zone = r < static_cast<int>(loaded_.zones.size())
                                ? loaded_.zones[static_cast<std::size_t>(r)]
                                : XvidZone{};
            for (int c = 0; c < kZoneColumnCount; ++c) {
                const QTableWidgetItem* item = Zones->item(r, c);
                if (!item) continue;
                if (const auto v = zoneCellValue(item->text(), kZoneColumns[c].hundredths))
                    zone.*kZoneColumns[c].member = *v;
            }
            zones.push_back(zone);
        }
        if (zones.empty()) zones.push_back(XvidZone{});
        s.zones = zones;
    }
    return s;
}

void XvidSettingsDialog::accept() {
    writeXvidSettings(registry_, settings(), generation_);
    if (!registry_.saveError().isEmpty()) {
        showMessage(MessageKind::Error, registry_.saveError(), QString(), this);
        return;
    }
    QDialog::accept();
}

bool configureXvid(QWidget* parent, Registry& registry) {
    static bool loadMessageShown = false;
    if (!loadMessageShown && !registry.loadMessage().isEmpty()) {
        loadMessageShown = true;
        showMessage(MessageKind::Warning, registry.loadMessage(), QString(), parent);
    }
    XvidSettingsDialog dialog(registry, readXvidGeneration(registry), parent);
    if (const LanguageFile* language = currentLanguageFile())
        translateForm(&dialog, *language, QStringLiteral("XvidSettings"));
    return dialog.exec() == QDialog::Accepted;
}

bool configureXvid(QWidget* parent) { return configureXvid(parent, Registry::user()); }

}  // namespace enc
