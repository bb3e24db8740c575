#pragma once
// The XviD codec's settings in the registry store (HKEY_CURRENT_USER\Software\GNU\XviD): the
// value sets each run writes, the codec generation the user answered, and a typed model of the
// settings the codec settings dialog edits. Two codec generations name their values differently:
// the old "Dev-Api-3" builds and the XviD 1.x "Dev-Api-4" builds (the default).
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/registry.h"

namespace enc {

enum class XvidGeneration { DevApi3, DevApi4 };

// "Dev-Api-3" / "Dev-Api-4".
QString xvidGenerationName(XvidGeneration generation);
std::optional<XvidGeneration> xvidGenerationFromName(const QString& name);

// The generation answer is remembered in our own key: HKEY_CURRENT_USER\Software\Encuadrometro,
// string value "XviDGeneration" holding "Dev-Api-3" or "Dev-Api-4". Missing or unknown reads as
// Dev-Api-4.
inline const QString kOwnKeyPath = QStringLiteral("Software\\Encuadrometro");
inline const QString kGenerationValueName = QStringLiteral("XviDGeneration");
XvidGeneration readXvidGeneration(const Registry& registry);
void writeXvidGeneration(Registry& registry, XvidGeneration generation);

// ---- Value sets, in the order they are written ----

struct XvidValue {
    QString name;
    RegValue value;
};
using XvidValueSet = std::vector<XvidValue>;

// First pass of the optimizer (classic mode) into programFolder() + "optimo.stats".
XvidValueSet optimizerFirstPassValues(XvidGeneration generation);
// New optimizer, before the codec dialog opens: mode 1.
XvidValueSet newOptimizerBeforeDialogValues();
// New optimizer, after the dialog: the first pass with a quantizer-2 zone 0 (zones beyond zone 0
// are removed by writeNewOptimizerFirstPass).
XvidValueSet newOptimizerFirstPassValues();
// The compressibility test's first pass at quantizer 2 into programFolder() + "test.stats".
XvidValueSet testValues(XvidGeneration generation);
// The test window's "Configurar codec XviD": mode 3 (Dev-Api-3) or 1 (Dev-Api-4).
XvidValueSet testDialogModeValues(XvidGeneration generation);

void writeValueSet(Registry& registry, const XvidValueSet& values);

void writeOptimizerFirstPass(Registry& registry, XvidGeneration generation);
void writeNewOptimizerFirstPass(Registry& registry);
void writeTestSettings(Registry& registry, XvidGeneration generation);

// The save window's opening step: "desired_size" := the video size in KB (the main window's box
// text). A text that holds no integer writes nothing; never reports an error. Answers whether it
// wrote.
bool meterfilesize(Registry& registry, const QString& videoSizeKbText);

// Deletes the eight values of zones 1 .. num_zones - 1 (num_zones itself stays).
void removeExtraZones(Registry& registry);

// ---- Credits zones ----

enum class ZoneKind { Normal, Credits };

struct ZonePlan {
    std::vector<ZoneKind> kinds;       // one per zone, from zone 0; empty: zone 0 alone, normal
    std::vector<std::int64_t> starts;  // first frames of zones 1, 2, ...
};

// The zones the credits marks give: a, b = first and last frame of the start credits, c, d = of
// the end credits ("0" when not marked), n = the last position of the preview slider.
ZonePlan creditsZonePlan(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t n);

struct CreditsZoneOptions {
    bool useWeight = false;   // "Weight" chosen; otherwise "Quantizer"
    double weight = 1.0;      // clamped to 0.01 .. 2
    double quantizer = 18.0;  // clamped to 1 .. 31
    bool forceKeyframe = false;
    bool greyscale = true;
    bool chromaOptimizer = false;
    std::int32_t bvopThreshold = 0;
};

// The weight and quantizer brought into their ranges (the window shows the clamped values).
CreditsZoneOptions clampedCreditsOptions(CreditsZoneOptions options);

// Writes the zones of PLAN: removes the old extra zones, writes zone 0 as normal, then the count,
// the start frames and each zone's values. Fails, writing no zone, when the key holds no
// num_zones (the codec's settings were never saved); answers the problem then, else empty.
QString writeCreditsZones(Registry& registry, const ZonePlan& plan, const CreditsZoneOptions& options);

// ---- Old values of a Dev-Api-3 run, written back afterwards ----

struct SavedXvidValue {
    QString name;
    std::optional<RegValue> value;  // nothing: the value did not exist and is deleted on restore
};
using XvidBackup = std::vector<SavedXvidValue>;

// The 21 values the optimizer's first pass replaces, and the 4 of the compressibility test.
QStringList optimizerBackupNames();
QStringList testBackupNames();
XvidBackup backupXvidValues(const Registry& registry, const QStringList& names);
void restoreXvidValues(Registry& registry, const XvidBackup& backup);

// ---- Typed model of the settings the codec dialog edits ----

struct XvidZone {
    std::int32_t frame = 0;
    std::int32_t mode = 0;      // 0 weight, 1 quantizer
    std::int32_t weight = 100;  // × 100
    std::int32_t quant = 500;   // × 100
    std::int32_t type = 0;      // 1 forces a keyframe at the zone's first frame
    std::int32_t greyscale = 0;
    std::int32_t chromaOpt = 0;
    std::int32_t bvopThreshold = 0;
    std::int32_t cartoonMode = 0;
    bool operator==(const XvidZone&) const = default;
};

// Field names follow the registry value names. A field a generation does not have keeps its
// default and is not written for that generation.
struct XvidSettings {
    // Rate control
    QString profile;               // Dev-Api-4: "(unrestricted)", "AS @ L5" ...
    std::int32_t mode = 0;         // see the codec's mode table per generation
    std::int32_t bitrate = 0;      // Dev-Api-4: kbit/s; Dev-Api-3 "rc_bitrate": bit/s
    std::int32_t desiredSize = 0;  // KB for the second pass
    std::int32_t use2passBitrate = 0;
    std::int32_t desiredQuant = 0;  // Dev-Api-4, × 100
    std::int32_t quant = 0;         // Dev-Api-3 fixed quantizer
    std::int32_t quality = 0;       // Dev-Api-3 VBR quality %
    QString stats;                  // "stats" (Dev-Api-4) / "stats1" (Dev-Api-3)
    std::int32_t discard1pass = 0;
    std::int32_t full1pass = 0;
    std::int32_t keyframeBoost = 0;
    std::int32_t kfreduction = 0;
    std::int32_t kfthreshold = 0;  // Dev-Api-3 spells it "kftreshold"
    std::int32_t curveCompressionHigh = 0;
    std::int32_t curveCompressionLow = 0;
    std::int32_t overflowControlStrength = 0;
    std::int32_t maxOverflowImprovement = 0;
    std::int32_t maxOverflowDegradation = 0;
    std::int32_t twopassMaxBitrate = 0;  // Dev-Api-3
    // Quantizers
    std::int32_t quantType = 0;  // 0 H.263, 1 MPEG, 2 MPEG custom (Dev-Api-3 also 3, 4)
    std::int32_t minIquant = 0, maxIquant = 0, minPquant = 0, maxPquant = 0;
    std::int32_t minBquant = 0, maxBquant = 0;  // Dev-Api-4
    std::int32_t trellisQuant = 0;              // Dev-Api-4
    // B-frames
    std::int32_t useBvop = 0;     // Dev-Api-4
    std::int32_t maxBframes = 0;  // Dev-Api-3: -1 disables B-frames
    std::int32_t bquantRatio = 0;
    std::int32_t bquantOffset = 0;
    std::int32_t packed = 0;
    // Motion and features
    std::int32_t motionSearch = 0;  // 0 .. 6
    std::int32_t vhqMode = 0;       // 0 .. 4
    std::int32_t chromame = 0;
    std::int32_t turbo = 0;  // Dev-Api-4
    std::int32_t lumMasking = 0;
    std::int32_t interlacing = 0;
    std::int32_t qpel = 0;
    std::int32_t gmc = 0;
    std::int32_t greyscale = 0;  // Dev-Api-3
    std::int32_t maxKeyInterval = 0;
    std::int32_t minKeyInterval = 0;  // Dev-Api-3
    std::int32_t frameDropRatio = 0;
    std::int32_t fourccUsed = 0;     // 0 XVID, 1 DIVX, 2 DX50
    std::int32_t displayStatus = 0;  // Dev-Api-4
    // Credits (Dev-Api-3; Dev-Api-4 uses zones)
    std::int32_t creditsStart = 0, creditsStartBegin = 0, creditsStartEnd = 0;
    std::int32_t creditsEnd = 0, creditsEndBegin = 0, creditsEndEnd = 0;
    std::int32_t creditsMode = 0, creditsRate = 0, creditsQuantI = 0, creditsQuantP = 0;
    std::int32_t creditsGreyscale = 0;
    // Zones (Dev-Api-4): 1 to 64, zone 0 first
    std::vector<XvidZone> zones{XvidZone{}};

    bool operator==(const XvidSettings&) const = default;
};

// The codec's own defaults for an empty key.
XvidSettings xvidDefaults(XvidGeneration generation);
// The stored settings, each missing value taking the codec's default.
XvidSettings readXvidSettings(const Registry& registry, XvidGeneration generation);
// Writes every value of the generation (and, for Dev-Api-4, the zones, removing stale ones).
void writeXvidSettings(Registry& registry, const XvidSettings& settings, XvidGeneration generation);

}  // namespace enc
