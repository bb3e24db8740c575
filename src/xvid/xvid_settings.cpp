#include "xvid/xvid_settings.h"

#include <algorithm>
#include <cstdint>

#include "platform/numbers.h"
#include "platform/paths.h"
#include "platform/rounding.h"
#include "script/registry_snapshot.h"

namespace enc {

namespace {

constexpr RegRoot kUser = RegRoot::CurrentUser;

XvidValue dword(const char* name, std::int32_t value) {
    return {QString::fromLatin1(name), RegValue::fromInt(value)};
}
XvidValue text(const char* name, const QString& value) {
    return {QString::fromLatin1(name), RegValue::fromString(value)};
}

void appendZeros(XvidValueSet& set, std::initializer_list<const char*> names) {
    for (const char* name : names) set.push_back(dword(name, 0));
}

QString zoneValueName(std::int64_t zone, const char* suffix) {
    return QStringLiteral("zone%1_%2").arg(zone).arg(QLatin1String(suffix));
}

// The eight values a zone has in the codec's key (the removal deletes exactly these).
constexpr const char* kZoneSuffixes[] = {"bvop_threshold", "chroma_opt", "frame", "greyscale",
                                         "mode",           "quant",      "type",  "weight"};

void writeZoneInt(Registry& registry, std::int64_t zone, const char* suffix, std::int64_t value) {
    registry.writeInt(kUser, kXvidKeyPath, zoneValueName(zone, suffix), static_cast<std::int32_t>(value));
}

void writeNormalZone(Registry& registry, std::int64_t zone) {
    writeZoneInt(registry, zone, "mode", 0);
    writeZoneInt(registry, zone, "bvop_threshold", 0);
    writeZoneInt(registry, zone, "chroma_opt", 1);
    writeZoneInt(registry, zone, "greyscale", 0);
    writeZoneInt(registry, zone, "quant", 500);
    writeZoneInt(registry, zone, "type", 0);
    writeZoneInt(registry, zone, "weight", 100);
}

void writeCreditsZone(Registry& registry, std::int64_t zone, const CreditsZoneOptions& options) {
    writeZoneInt(registry, zone, "bvop_threshold", options.bvopThreshold);
    writeZoneInt(registry, zone, "mode", options.useWeight ? 0 : 1);
    writeZoneInt(registry, zone, "weight", roundHalfEven(options.weight * 100));
    writeZoneInt(registry, zone, "quant", roundHalfEven(options.quantizer * 100));
    writeZoneInt(registry, zone, "type", options.forceKeyframe ? 1 : 0);
    writeZoneInt(registry, zone, "greyscale", options.greyscale ? 1 : 0);
    writeZoneInt(registry, zone, "chroma_opt", options.chromaOptimizer ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------- generation

QString xvidGenerationName(XvidGeneration generation) {
    return generation == XvidGeneration::DevApi3 ? QStringLiteral("Dev-Api-3") : QStringLiteral("Dev-Api-4");
}

std::optional<XvidGeneration> xvidGenerationFromName(const QString& name) {
    if (name.compare(QLatin1String("Dev-Api-3"), Qt::CaseInsensitive) == 0) return XvidGeneration::DevApi3;
    if (name.compare(QLatin1String("Dev-Api-4"), Qt::CaseInsensitive) == 0) return XvidGeneration::DevApi4;
    return std::nullopt;
}

XvidGeneration readXvidGeneration(const Registry& registry) {
    const std::optional<QString> stored = registry.readString(kUser, kOwnKeyPath, kGenerationValueName);
    return stored ? xvidGenerationFromName(*stored).value_or(XvidGeneration::DevApi4)
                  : XvidGeneration::DevApi4;
}

void writeXvidGeneration(Registry& registry, XvidGeneration generation) {
    registry.writeString(kUser, kOwnKeyPath, kGenerationValueName, xvidGenerationName(generation));
}

// ---------------------------------------------------------------- value sets

XvidValueSet optimizerFirstPassValues(XvidGeneration generation) {
    const QString stats = programFile(QStringLiteral("optimo.stats"));
    XvidValueSet set;
    if (generation == XvidGeneration::DevApi3) {
        set = {dword("mode", 3),
               dword("motion_search", 6),
               dword("max_key_interval", 250),
               dword("min_key_interval", 6),
               dword("max_bframes", -1),
               dword("discard1pass", 1),
               text("stats1", stats),
               dword("twopass_max_overflow_degradation", 60),
               dword("twopass_max_overflow_improvement", 60),
               dword("twopass_max_bitrate", 6000000)};
        appendZeros(set, {"quant_type", "fourcc_used", "vhq_mode", "lum_masking", "greyscale", "interlacing",
                          "qpel", "gmc", "chromame", "credits_start", "credits_end"});
        return set;
    }
    set = {text("profile", QStringLiteral("(unrestricted)")),
           dword("mode", 1),
           text("stats", stats),
           dword("discard1pass", 1),
           dword("motion_search", 6),
           dword("max_key_interval", 250),
           dword("min_iquant", 2),
           dword("max_iquant", 3),
           dword("min_pquant", 2),
           dword("max_pquant", 6),
           dword("min_bquant", 2),
           dword("max_bquant", 12),
           dword("num_zones", 1),
           dword("zone0_weight", 100)};
    appendZeros(
        set, {"quant_type", "lum_masking", "interlacing", "qpel", "gmc", "reduced_resolution", "use_bvop",
              "vhq_mode", "chromame", "frame_drop_ratio", "Trellis_quant", "fourcc_used", "display_status",
              "vop_debug", "zone0_chroma_opt", "zone0_frame", "zone0_greyscale", "zone0_mode", "zone0_type"});
    return set;
}

XvidValueSet newOptimizerBeforeDialogValues() { return {dword("mode", 1)}; }

XvidValueSet newOptimizerFirstPassValues() {
    return {text("stats", programFile(QStringLiteral("optimo.stats"))), dword("display_status", 0),
            dword("mode", 1)};
}

XvidValueSet testValues(XvidGeneration generation) {
    const bool old = generation == XvidGeneration::DevApi3;
    XvidValueSet set{dword("mode", old ? 3 : 1), dword("discard1pass", 1),
                     text(old ? "stats1" : "stats", programFile(QStringLiteral("test.stats"))),
                     dword("zone0_mode", 1), dword("zone0_quant", 200)};
    if (old) set.push_back(dword("twopass_max_bitrate", 10000000));
    return set;
}

XvidValueSet testDialogModeValues(XvidGeneration generation) {
    return {dword("mode", generation == XvidGeneration::DevApi3 ? 3 : 1)};
}

void writeValueSet(Registry& registry, const XvidValueSet& values) {
    const Registry::Batch batch(registry);
    for (const XvidValue& v : values) registry.setValue(kUser, kXvidKeyPath, v.name, v.value);
}

void writeOptimizerFirstPass(Registry& registry, XvidGeneration generation) {
    writeValueSet(registry, optimizerFirstPassValues(generation));
}

void writeNewOptimizerFirstPass(Registry& registry) {
    const Registry::Batch batch(registry);
    writeValueSet(registry, newOptimizerFirstPassValues());
    removeExtraZones(registry);
    writeValueSet(registry, {dword("zone0_mode", 1), dword("zone0_quant", 200), dword("num_zones", 1)});
}

void writeTestSettings(Registry& registry, XvidGeneration generation) {
    const Registry::Batch batch(registry);
    writeValueSet(registry, testValues(generation));
    if (generation == XvidGeneration::DevApi4) {
        removeExtraZones(registry);
        writeValueSet(registry, {dword("num_zones", 1)});
    }
}

bool meterfilesize(Registry& registry, const QString& videoSizeKbText) {
    const std::optional<std::int64_t> size = parseInteger(videoSizeKbText);
    if (!size || *size < INT32_MIN || *size > INT32_MAX) return false;
    registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("desired_size"), static_cast<std::int32_t>(*size));
    return registry.saveError().isEmpty();
}

void removeExtraZones(Registry& registry) {
    const std::int32_t count = registry.readInt(kUser, kXvidKeyPath, QStringLiteral("num_zones")).value_or(1);
    const Registry::Batch batch(registry);
    for (std::int32_t zone = 1; zone < count; ++zone)
        for (const char* suffix : kZoneSuffixes)
            registry.deleteValue(kUser, kXvidKeyPath, zoneValueName(zone, suffix));
}

// ---------------------------------------------------------------- credits zones

ZonePlan creditsZonePlan(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t n) {
    using K = ZoneKind;
    constexpr K P = K::Normal;
    constexpr K C = K::Credits;
    // End credits that stop before the last position leave a normal zone after them; a missing
    // last frame (d = 0) counts as such an end.
    if (a == 0 && b == 0 && c != 0 && d == n) return {{P, C}, {c}};
    if (a == 0 && b != 0 && c == 0 && d == 0) return {{C, P}, {b}};
    if (a == 0 && b != 0 && c != 0 && d == n) return {{C, P, C}, {b, c}};
    if (a != 0 && b != 0 && c == 0 && d == 0) return {{P, C, P}, {a, b}};
    if (a == 0 && b == 0 && c != 0 && d != n) return {{P, C, P}, {c, d}};
    if (a == 0 && b != 0 && c != 0 && d != n) return {{C, P, C, P}, {b, c, d}};
    if (a != 0 && b != 0 && c != 0 && d != 0) return {{P, C, P, C, P}, {a, b, c, d}};
    return {};
}

CreditsZoneOptions clampedCreditsOptions(CreditsZoneOptions options) {
    if (options.weight < 0.01) options.weight = 0.01;
    if (options.weight > 2) options.weight = 2;
    if (options.quantizer < 1) options.quantizer = 1;
    if (options.quantizer > 31) options.quantizer = 31;
    return options;
}

QString writeCreditsZones(Registry& registry, const ZonePlan& plan, const CreditsZoneOptions& options) {
    const CreditsZoneOptions clamped = clampedCreditsOptions(options);
    registry.createKey(kUser, kXvidKeyPath);
    if (!registry.readInt(kUser, kXvidKeyPath, QStringLiteral("num_zones")))
        return QStringLiteral(
            "The XviD settings hold no value \"num_zones\": open the codec settings once first.");

    const Registry::Batch batch(registry);
    removeExtraZones(registry);
    registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("num_zones"), 1);
    writeZoneInt(registry, 0, "mode", 0);
    writeZoneInt(registry, 0, "bvop_threshold", 0);
    writeZoneInt(registry, 0, "chroma_opt", 1);
    writeZoneInt(registry, 0, "frame", 0);
    writeZoneInt(registry, 0, "greyscale", 0);
    writeZoneInt(registry, 0, "quant", 500);
    writeZoneInt(registry, 0, "type", 0);
    writeZoneInt(registry, 0, "weight", 100);

    for (std::size_t k = 0; k < plan.starts.size(); ++k)
        writeZoneInt(registry, static_cast<std::int64_t>(k) + 1, "frame", plan.starts[k]);
    const auto count = static_cast<std::int32_t>(plan.kinds.empty() ? 1 : plan.kinds.size());
    registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("num_zones"), count);
    for (std::size_t z = 0; z < plan.kinds.size(); ++z) {
        if (plan.kinds[z] == ZoneKind::Normal)
            writeNormalZone(registry, static_cast<std::int64_t>(z));
        else
            writeCreditsZone(registry, static_cast<std::int64_t>(z), clamped);
    }
    return {};
}

// ---------------------------------------------------------------- backups

QStringList optimizerBackupNames() {
    return {QStringLiteral("mode"),
            QStringLiteral("motion_search"),
            QStringLiteral("max_key_interval"),
            QStringLiteral("min_key_interval"),
            QStringLiteral("quant_type"),
            QStringLiteral("fourcc_used"),
            QStringLiteral("vhq_mode"),
            QStringLiteral("lum_masking"),
            QStringLiteral("greyscale"),
            QStringLiteral("interlacing"),
            QStringLiteral("qpel"),
            QStringLiteral("gmc"),
            QStringLiteral("max_bframes"),
            QStringLiteral("discard1pass"),
            QStringLiteral("stats1"),
            QStringLiteral("twopass_max_overflow_degradation"),
            QStringLiteral("twopass_max_overflow_improvement"),
            QStringLiteral("twopass_max_bitrate"),
            QStringLiteral("chromame"),
            QStringLiteral("credits_start"),
            QStringLiteral("credits_end")};
}

QStringList testBackupNames() {
    return {QStringLiteral("mode"), QStringLiteral("discard1pass"), QStringLiteral("stats1"),
            QStringLiteral("twopass_max_bitrate")};
}

XvidBackup backupXvidValues(const Registry& registry, const QStringList& names) {
    XvidBackup backup;
    for (const QString& name : names) backup.push_back({name, registry.value(kUser, kXvidKeyPath, name)});
    return backup;
}

void restoreXvidValues(Registry& registry, const XvidBackup& backup) {
    const Registry::Batch batch(registry);
    for (const SavedXvidValue& saved : backup) {
        if (saved.value)
            registry.setValue(kUser, kXvidKeyPath, saved.name, *saved.value);
        else
            registry.deleteValue(kUser, kXvidKeyPath, saved.name);
    }
}

// ---------------------------------------------------------------- typed model

namespace {

struct IntField {
    const char* oldName;  // nullptr: the old generation has no such value
    const char* newName;
    std::int32_t XvidSettings::*member;
    std::int32_t oldDefault;
    std::int32_t newDefault;
};

// Names and codec defaults of both generations (XviD 1.x defaults as of the "(unrestricted)"
// profile era; the old generation's from its own configuration table).
const IntField kIntFields[] = {
    {"mode", "mode", &XvidSettings::mode, 0, 0},
    {"rc_bitrate", "bitrate", &XvidSettings::bitrate, 900000, 700},
    {"desired_size", "desired_size", &XvidSettings::desiredSize, 570000, 570000},
    {nullptr, "use_2pass_bitrate", &XvidSettings::use2passBitrate, 0, 0},
    {nullptr, "desired_quant", &XvidSettings::desiredQuant, 0, 400},
    {"quant", nullptr, &XvidSettings::quant, 5, 0},
    {"quality", nullptr, &XvidSettings::quality, 85, 0},
    {"discard1pass", "discard1pass", &XvidSettings::discard1pass, 1, 1},
    {nullptr, "full1pass", &XvidSettings::full1pass, 0, 0},
    {"keyframe_boost", "keyframe_boost", &XvidSettings::keyframeBoost, 0, 10},
    {"kfreduction", "kfreduction", &XvidSettings::kfreduction, 20, 20},
    {"kftreshold", "kfthreshold", &XvidSettings::kfthreshold, 10, 1},
    {"curve_compression_high", "curve_compression_high", &XvidSettings::curveCompressionHigh, 0, 0},
    {"curve_compression_low", "curve_compression_low", &XvidSettings::curveCompressionLow, 0, 0},
    {nullptr, "overflow_control_strength", &XvidSettings::overflowControlStrength, 0, 5},
    {"twopass_max_overflow_improvement", "twopass_max_overflow_improvement",
     &XvidSettings::maxOverflowImprovement, 60, 5},
    {"twopass_max_overflow_degradation", "twopass_max_overflow_degradation",
     &XvidSettings::maxOverflowDegradation, 60, 5},
    {"twopass_max_bitrate", nullptr, &XvidSettings::twopassMaxBitrate, 10000000, 0},
    {"quant_type", "quant_type", &XvidSettings::quantType, 0, 0},
    {"min_iquant", "min_iquant", &XvidSettings::minIquant, 2, 1},
    {"max_iquant", "max_iquant", &XvidSettings::maxIquant, 31, 31},
    {"min_pquant", "min_pquant", &XvidSettings::minPquant, 2, 1},
    {"max_pquant", "max_pquant", &XvidSettings::maxPquant, 31, 31},
    {nullptr, "min_bquant", &XvidSettings::minBquant, 0, 1},
    {nullptr, "max_bquant", &XvidSettings::maxBquant, 0, 31},
    {nullptr, "trellis_quant", &XvidSettings::trellisQuant, 0, 1},
    {nullptr, "use_bvop", &XvidSettings::useBvop, 0, 1},
    {"max_bframes", "max_bframes", &XvidSettings::maxBframes, -1, 2},
    {"bquant_ratio", "bquant_ratio", &XvidSettings::bquantRatio, 150, 150},
    {"bquant_offset", "bquant_offset", &XvidSettings::bquantOffset, 100, 100},
    {"packed", "packed", &XvidSettings::packed, 0, 1},
    {"motion_search", "motion_search", &XvidSettings::motionSearch, 6, 6},
    {"vhq_mode", "vhq_mode", &XvidSettings::vhqMode, 0, 1},
    {"chromame", "chromame", &XvidSettings::chromame, 0, 1},
    {nullptr, "turbo", &XvidSettings::turbo, 0, 0},
    {"lum_masking", "lum_masking", &XvidSettings::lumMasking, 0, 0},
    {"interlacing", "interlacing", &XvidSettings::interlacing, 0, 0},
    {"qpel", "qpel", &XvidSettings::qpel, 0, 0},
    {"gmc", "gmc", &XvidSettings::gmc, 0, 0},
    {"greyscale", nullptr, &XvidSettings::greyscale, 0, 0},
    {"max_key_interval", "max_key_interval", &XvidSettings::maxKeyInterval, 300, 300},
    {"min_key_interval", nullptr, &XvidSettings::minKeyInterval, 1, 0},
    {"frame_drop_ratio", "frame_drop_ratio", &XvidSettings::frameDropRatio, 0, 0},
    {"fourcc_used", "fourcc_used", &XvidSettings::fourccUsed, 0, 0},
    {nullptr, "display_status", &XvidSettings::displayStatus, 0, 1},
    {"credits_start", nullptr, &XvidSettings::creditsStart, 0, 0},
    {"credits_start_begin", nullptr, &XvidSettings::creditsStartBegin, 0, 0},
    {"credits_start_end", nullptr, &XvidSettings::creditsStartEnd, 0, 0},
    {"credits_end", nullptr, &XvidSettings::creditsEnd, 0, 0},
    {"credits_end_begin", nullptr, &XvidSettings::creditsEndBegin, 0, 0},
    {"credits_end_end", nullptr, &XvidSettings::creditsEndEnd, 0, 0},
    {"credits_mode", nullptr, &XvidSettings::creditsMode, 0, 0},
    {"credits_rate", nullptr, &XvidSettings::creditsRate, 20, 0},
    {"credits_quant_i", nullptr, &XvidSettings::creditsQuantI, 20, 0},
    {"credits_quant_p", nullptr, &XvidSettings::creditsQuantP, 20, 0},
    {"credits_greyscale", nullptr, &XvidSettings::creditsGreyscale, 0, 0},
};

struct ZoneField {
    const char* suffix;
    std::int32_t XvidZone::*member;
};

const ZoneField kZoneFields[] = {
    {"frame", &XvidZone::frame},
    {"mode", &XvidZone::mode},
    {"weight", &XvidZone::weight},
    {"quant", &XvidZone::quant},
    {"type", &XvidZone::type},
    {"greyscale", &XvidZone::greyscale},
    {"chroma_opt", &XvidZone::chromaOpt},
    {"bvop_threshold", &XvidZone::bvopThreshold},
    {"cartoon_mode", &XvidZone::cartoonMode},
};

constexpr int kMaxZones = 64;

const char* fieldName(const IntField& field, XvidGeneration generation) {
    return generation == XvidGeneration::DevApi3 ? field.oldName : field.newName;
}

QString statsName(XvidGeneration generation) {
    return generation == XvidGeneration::DevApi3 ? QStringLiteral("stats1") : QStringLiteral("stats");
}

}  // namespace

XvidSettings xvidDefaults(XvidGeneration generation) {
    XvidSettings settings;
    const bool old = generation == XvidGeneration::DevApi3;
    for (const IntField& field : kIntFields)
        settings.*field.member = old ? field.oldDefault : field.newDefault;
    // The codec's default statistics file sits in its working folder; ours in the program folder.
    settings.stats = programFile(old ? QStringLiteral("video.stats") : QStringLiteral("video.pass"));
    settings.profile = old ? QString() : QStringLiteral("(unrestricted)");
    settings.zones = {XvidZone{}};
    return settings;
}

XvidSettings readXvidSettings(const Registry& registry, XvidGeneration generation) {
    XvidSettings settings = xvidDefaults(generation);
    for (const IntField& field : kIntFields) {
        const char* name = fieldName(field, generation);
        if (!name) continue;
        if (const auto v = registry.readInt(kUser, kXvidKeyPath, QString::fromLatin1(name)))
            settings.*field.member = *v;
    }
    if (const auto v = registry.readString(kUser, kXvidKeyPath, statsName(generation))) settings.stats = *v;
    if (generation == XvidGeneration::DevApi3) return settings;

    if (const auto v = registry.readString(kUser, kXvidKeyPath, QStringLiteral("profile")))
        settings.profile = *v;
    const std::int32_t count = std::clamp(
        registry.readInt(kUser, kXvidKeyPath, QStringLiteral("num_zones")).value_or(1), 1, kMaxZones);
    settings.zones.assign(static_cast<std::size_t>(count), XvidZone{});
    for (std::int32_t z = 0; z < count; ++z)
        for (const ZoneField& field : kZoneFields)
            if (const auto v = registry.readInt(kUser, kXvidKeyPath, zoneValueName(z, field.suffix)))
                settings.zones[static_cast<std::size_t>(z)].*field.member = *v;
    return settings;
}

void writeXvidSettings(Registry& registry, const XvidSettings& settings, XvidGeneration generation) {
    const Registry::Batch batch(registry);
    for (const IntField& field : kIntFields)
        if (const char* name = fieldName(field, generation))
            registry.writeInt(kUser, kXvidKeyPath, QString::fromLatin1(name), settings.*field.member);
    registry.writeString(kUser, kXvidKeyPath, statsName(generation), settings.stats);
    if (generation == XvidGeneration::DevApi3) return;

    registry.writeString(kUser, kXvidKeyPath, QStringLiteral("profile"), settings.profile);
    const std::int32_t oldCount =
        registry.readInt(kUser, kXvidKeyPath, QStringLiteral("num_zones")).value_or(1);
    const auto count =
        static_cast<std::int32_t>(std::clamp<std::size_t>(settings.zones.size(), 1, kMaxZones));
    for (std::int32_t z = count; z < oldCount; ++z)
        for (const ZoneField& field : kZoneFields)
            registry.deleteValue(kUser, kXvidKeyPath, zoneValueName(z, field.suffix));
    registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("num_zones"), count);
    const std::vector<XvidZone> zones =
        settings.zones.empty() ? std::vector<XvidZone>{XvidZone{}} : settings.zones;
    for (std::int32_t z = 0; z < count; ++z)
        for (const ZoneField& field : kZoneFields)
            writeZoneInt(registry, z, field.suffix, zones[static_cast<std::size_t>(z)].*field.member);
}

}  // namespace enc
