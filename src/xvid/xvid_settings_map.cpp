#include "xvid/xvid_settings_map.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace enc {

// ---------------------------------------------------------------------------------------------
// In-memory values

MemoryRegistryValues& MemoryRegistryValues::setDword(const QString& name, uint32_t value) {
    values_.insert(name.toLower(), QVariant::fromValue(value));
    return *this;
}

MemoryRegistryValues& MemoryRegistryValues::setString(const QString& name, const QString& value) {
    values_.insert(name.toLower(), QVariant(value));
    return *this;
}

MemoryRegistryValues& MemoryRegistryValues::setBinary(const QString& name, const QByteArray& value) {
    values_.insert(name.toLower(), QVariant(value));
    return *this;
}

void MemoryRegistryValues::remove(const QString& name) { values_.remove(name.toLower()); }

std::optional<uint32_t> MemoryRegistryValues::dword(const QString& name) const {
    const auto it = values_.constFind(name.toLower());
    if (it == values_.constEnd() || it->typeId() != QMetaType::UInt) return std::nullopt;
    return it->toUInt();
}

std::optional<QString> MemoryRegistryValues::string(const QString& name) const {
    const auto it = values_.constFind(name.toLower());
    if (it == values_.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

std::optional<QByteArray> MemoryRegistryValues::binary(const QString& name) const {
    const auto it = values_.constFind(name.toLower());
    if (it == values_.constEnd() || it->typeId() != QMetaType::QByteArray) return std::nullopt;
    return it->toByteArray();
}

// ---------------------------------------------------------------------------------------------
// Defaults and tables

namespace {

constexpr unsigned char kIntraMatrix[64] = {8,  17, 18, 19, 21, 23, 25, 27, 17, 18, 19, 21, 23, 25, 27, 28,
                                            20, 21, 22, 23, 24, 26, 28, 30, 21, 22, 23, 24, 26, 28, 30, 32,
                                            22, 23, 24, 26, 28, 30, 32, 35, 23, 24, 26, 28, 30, 32, 35, 38,
                                            25, 26, 28, 30, 32, 35, 38, 41, 27, 28, 30, 32, 35, 38, 41, 45};
constexpr unsigned char kInterMatrix[64] = {16, 17, 18, 19, 20, 21, 22, 23, 17, 18, 19, 20, 21, 22, 23, 24,
                                            18, 19, 20, 21, 22, 23, 24, 25, 19, 20, 21, 22, 23, 24, 26, 27,
                                            20, 21, 22, 23, 25, 26, 27, 28, 21, 22, 23, 24, 26, 27, 28, 30,
                                            22, 23, 24, 26, 27, 28, 30, 31, 23, 24, 25, 27, 28, 30, 31, 33};

// Tools a profile allows.
enum ProfileTool : unsigned {
    kAdaptQuant = 1u << 0,
    kBVop = 1u << 1,
    kMpegQuant = 1u << 2,
    kInterlace = 1u << 3,
    kQpel = 1u << 4,
    kGmc = 1u << 5,
    k4Mv = 1u << 6,
    kForcePacked = 1u << 7,
    kForceXvid = 1u << 8,  // FourCC XVID and no frame dropping
};
constexpr unsigned kAdvancedSimpleTools = k4Mv | kAdaptQuant | kBVop | kMpegQuant | kInterlace | kQpel | kGmc;
constexpr unsigned kXvidTools =
    k4Mv | kAdaptQuant | kBVop | kMpegQuant | kInterlace | kQpel | kForcePacked | kForceXvid;

struct Profile {
    const char* name;
    int id;           // profile_and_level_indication, 0 = chosen by xvidcore
    int vbvSize;      // bits
    int vbvMaxRate;   // bits per second
    int vbvPeakRate;  // bits per second
    int maxBFrames;   // -1 = no limit of its own
    unsigned tools;
};

// The VBV figures of the standard MPEG-4 levels are the level limits; the Xvid device profiles'
// figures are known only for "Xvid Home", the others run without a VBV check.
constexpr Profile kProfiles[] = {
    {"Simple @ L0", 0x08, 10 * 16368, 64000, 0, 0, k4Mv},
    {"Simple @ L1", 0x01, 10 * 16368, 64000, 0, 0, k4Mv | kAdaptQuant},
    {"Simple @ L2", 0x02, 40 * 16368, 128000, 0, 0, k4Mv | kAdaptQuant},
    {"Simple @ L3", 0x03, 40 * 16368, 384000, 0, 0, k4Mv | kAdaptQuant},
    {"AS @ L0", 0xf0, 10 * 16368, 128000, 0, -1, kAdvancedSimpleTools},
    {"AS @ L1", 0xf1, 10 * 16368, 128000, 0, -1, kAdvancedSimpleTools},
    {"AS @ L2", 0xf2, 40 * 16368, 384000, 0, -1, kAdvancedSimpleTools},
    {"AS @ L3", 0xf3, 40 * 16368, 768000, 0, -1, kAdvancedSimpleTools},
    {"AS @ L4", 0xf4, 80 * 16368, 3000000, 0, -1, kAdvancedSimpleTools},
    {"AS @ L5", 0xf5, 112 * 16368, 8000000, 0, -1, kAdvancedSimpleTools},
    {"Xvid Mobile", 0, 0, 0, 0, 5, kXvidTools & ~kInterlace},
    {"Xvid Home", 0, 384 * 8192, 4854000, 8000000, 5, kXvidTools},
    {"Xvid HD 720", 0, 0, 0, 0, 5, kXvidTools},
    {"Xvid HD 1080", 0, 0, 0, 0, 5, kXvidTools},
    {"(unrestricted)", 0, 0, 0, 0, -1, kAdvancedSimpleTools},
};
constexpr const Profile& kUnrestricted = kProfiles[std::size(kProfiles) - 1];

// Profile by name, case-insensitively; "Advanced Simple" stands for "AS", and a leading "Xvid " or
// "MPEG4 " on a standard level's name is ignored. An unknown name gets "(unrestricted)".
const Profile& profileByName(const QString& stored) {
    QString name = stored.trimmed();
    name.replace(QStringLiteral("Advanced Simple"), QStringLiteral("AS"), Qt::CaseInsensitive);
    for (const Profile& p : kProfiles)
        if (name.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) return p;
    for (const QLatin1String prefix : {QLatin1String("Xvid "), QLatin1String("MPEG4 ")}) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive)) continue;
        const QString rest = name.mid(prefix.size());
        for (const Profile& p : kProfiles)
            if (rest.compare(QLatin1String(p.name), Qt::CaseInsensitive) == 0) return p;
    }
    return kUnrestricted;
}

struct QualityPreset {
    const char* name;
    int motionSearch, vhqMode, chromaMotion, turbo, maxKeyInterval, trellis;
};
constexpr QualityPreset kQualityPresets[] = {
    {"Real-time", 1, 0, 0, 0, 300, 0},
    {"General purpose", 6, 1, 1, 0, 300, 1},
};

// Typed access with defaults; DWORDs are read as the codec reads them, as signed 32-bit numbers.
class Values {
public:
    explicit Values(const RegistryValueReader& reader) : reader_(reader) {}
    int integer(const QString& name, int fallback) const {
        const auto v = reader_.dword(name);
        return v ? static_cast<int32_t>(*v) : fallback;
    }
    bool truth(const QString& name, bool fallback) const { return integer(name, fallback ? 1 : 0) != 0; }
    QString text(const QString& name, const QString& fallback) const {
        return reader_.string(name).value_or(fallback);
    }
    // A matrix needs 64 entries, none of them 0.
    QByteArray matrix(const QString& name, const QByteArray& fallback) const {
        const auto v = reader_.binary(name);
        return v && v->size() == 64 && !v->contains('\0') ? *v : fallback;
    }

private:
    const RegistryValueReader& reader_;
};

QString fourccFromIndex(int index) {
    switch (index) {
    case 1: return QStringLiteral("DIVX");
    case 2: return QStringLiteral("DX50");
    default: return QStringLiteral("XVID");
    }
}

// A profile removes the tools it does not allow and imposes its own limits.
void applyProfile(XvidEncodeSettings& s, const Profile& p) {
    s.profileName = QLatin1String(p.name);
    s.profileId = p.id;
    s.vbvSize = p.vbvSize;
    s.vbvInitial = p.vbvSize / 4 * 3;
    s.vbvMaxRate = p.vbvMaxRate;
    s.vbvPeakRate = p.vbvPeakRate;
    if (!(p.tools & kAdaptQuant)) s.lumMasking = 0;
    if (!(p.tools & kMpegQuant)) s.quantizerType = QuantizerType::H263;
    if (!(p.tools & kInterlace)) s.interlacing = false;
    if (!(p.tools & kQpel)) s.qpel = false;
    if (!(p.tools & kGmc)) s.gmc = false;
    if (!(p.tools & k4Mv)) s.inter4v = false;
    if (!(p.tools & kBVop)) s.maxBFrames = 0;
    if (p.maxBFrames >= 0) s.maxBFrames = std::min(s.maxBFrames, p.maxBFrames);
    if (p.tools & kForcePacked) s.packed = true;
    if (p.tools & kForceXvid) {
        s.fourcc = QStringLiteral("XVID");
        s.frameDropRatio = 0;
    }
}

// B-frames bring a closed GOP, and packing only matters with B-frames; a B-frame threshold only
// matters with them too.
void settleBFrames(XvidEncodeSettings& s) {
    s.maxBFrames = std::max(0, s.maxBFrames);
    s.closedGop = s.maxBFrames > 0;
    if (s.maxBFrames == 0) {
        s.packed = false;
        for (EncodeZone& z : s.zones) z.bframeThreshold = 0;
    }
}

void sortZones(std::vector<EncodeZone>& zones) {
    std::stable_sort(zones.begin(), zones.end(),
                     [](const EncodeZone& a, const EncodeZone& b) { return a.frame < b.frame; });
}

// ---------------------------------------------------------------------------------------------
// XviD 1.x

std::vector<EncodeZone> readDevApi4Zones(const Values& v) {
    const int count = std::clamp(v.integer(QStringLiteral("num_zones"), 1), 1, 64);
    std::vector<EncodeZone> zones;
    for (int i = 0; i < count; ++i) {
        const QString p = QStringLiteral("zone%1_").arg(i);
        EncodeZone z;
        z.frame = std::max(0, v.integer(p + QStringLiteral("frame"), 0));
        z.quantizerMode = v.integer(p + QStringLiteral("mode"), 0) == 1;
        z.weight = v.integer(p + QStringLiteral("weight"), 100);
        z.quant = v.integer(p + QStringLiteral("quant"), 500);
        z.forcedType = std::clamp(v.integer(p + QStringLiteral("type"), 0), 0, 3);
        z.greyscale = v.truth(p + QStringLiteral("greyscale"), false);
        z.chromaOptimizer = v.truth(p + QStringLiteral("chroma_opt"), false);
        z.bframeThreshold = v.integer(p + QStringLiteral("bvop_threshold"), 0);
        z.cartoon = v.truth(p + QStringLiteral("cartoon_mode"), false);
        zones.push_back(z);
    }
    sortZones(zones);
    return zones;
}

XvidEncodeSettings readDevApi4(const Values& v) {
    XvidEncodeSettings s;
    s.generation = CodecGeneration::DevApi4;
    s.statsFormat = StatsFormat::XvidText;
    s.mode = v.integer(QStringLiteral("mode"), 0);
    const bool useBitrate = v.truth(QStringLiteral("use_2pass_bitrate"), false);
    s.bitrateBitsPerSecond = std::clamp(v.integer(QStringLiteral("bitrate"), 700), 1, 2000000) * 1000;
    s.desiredSizeKb = v.integer(QStringLiteral("desired_size"), 570000);
    s.constantQuant100 = v.integer(QStringLiteral("desired_quant"), 400);
    switch (s.mode) {
    case 0:
        s.rateControl = useBitrate ? RateControl::SinglePassBitrate : RateControl::ConstantQuantizer;
        break;
    case 1: s.rateControl = RateControl::FirstPass; break;
    case 2: s.rateControl = RateControl::SecondPass; break;
    default: s.rateControl = RateControl::Null; break;
    }
    s.secondPassByBitrate = useBitrate;
    s.reactionDelayFactor = v.integer(QStringLiteral("rc_reaction_delay_factor"), 16);
    s.averagingPeriod = v.integer(QStringLiteral("rc_averaging_period"), 100);
    s.buffer = v.integer(QStringLiteral("rc_buffer"), 100);
    s.statsFile = v.text(QStringLiteral("stats"), QStringLiteral(".\\video.pass"));
    s.discardFirstPass = v.truth(QStringLiteral("discard1pass"), true);
    s.fullQualityFirstPass = v.truth(QStringLiteral("full1pass"), false);
    s.keyframeBoost = v.integer(QStringLiteral("keyframe_boost"), 10);
    s.kfReduction = v.integer(QStringLiteral("kfreduction"), 20);
    s.kfThreshold = v.integer(QStringLiteral("kfthreshold"), 1);
    s.curveCompressionHigh = v.integer(QStringLiteral("curve_compression_high"), 0);
    s.curveCompressionLow = v.integer(QStringLiteral("curve_compression_low"), 0);
    s.overflowControlStrength = v.integer(QStringLiteral("overflow_control_strength"), 5);
    s.maxOverflowImprovement = v.integer(QStringLiteral("twopass_max_overflow_improvement"), 5);
    s.maxOverflowDegradation = v.integer(QStringLiteral("twopass_max_overflow_degradation"), 5);

    switch (v.integer(QStringLiteral("quant_type"), 0)) {
    case 1: s.quantizerType = QuantizerType::Mpeg; break;
    case 2: s.quantizerType = QuantizerType::MpegCustom; break;
    default: s.quantizerType = QuantizerType::H263; break;
    }
    s.intraMatrix = v.matrix(QStringLiteral("qmatrix_intra"), defaultIntraMatrix());
    s.interMatrix = v.matrix(QStringLiteral("qmatrix_inter"), defaultInterMatrix());
    s.lumMasking = std::clamp(v.integer(QStringLiteral("lum_masking"), 0), 0, 2);
    s.interlacing = v.truth(QStringLiteral("interlacing"), false);
    s.topFieldFirst = v.truth(QStringLiteral("tff"), false);
    s.qpel = v.truth(QStringLiteral("qpel"), false);
    s.gmc = v.truth(QStringLiteral("gmc"), false);
    const bool useBFrames = v.truth(QStringLiteral("use_bvop"), true);
    s.maxBFrames = useBFrames ? v.integer(QStringLiteral("max_bframes"), 2) : 0;
    s.bquantRatio = v.integer(QStringLiteral("bquant_ratio"), 150);
    s.bquantOffset = v.integer(QStringLiteral("bquant_offset"), 100);
    s.packed = v.truth(QStringLiteral("packed"), true);
    s.numSlices = std::max(1, v.integer(QStringLiteral("num_slices"), 1));
    s.aspectMode = v.integer(QStringLiteral("ar_mode"), 0);
    s.aspectIndex = v.integer(QStringLiteral("aspect_ratio"), 0);
    s.parX = v.integer(QStringLiteral("par_x"), 1);
    s.parY = v.integer(QStringLiteral("par_y"), 1);
    s.arX = v.integer(QStringLiteral("ar_x"), 4);
    s.arY = v.integer(QStringLiteral("ar_y"), 3);
    s.fourcc = fourccFromIndex(v.integer(QStringLiteral("fourcc_used"), 0));
    s.vopDebug = v.truth(QStringLiteral("vop_debug"), false);
    // The thread count is honoured only beside forced CPU flags; otherwise the machine decides.
    if (static_cast<uint32_t>(v.integer(QStringLiteral("cpu_flags"), 0)) & 0x80000000u)
        s.numThreads = std::max(0, v.integer(QStringLiteral("num_threads"), 0));

    // Motion and quantizer limits: a named quality preset replaces the user-defined values.
    const QString quality = v.text(QStringLiteral("quality"), QStringLiteral("General purpose"));
    const QualityPreset* preset = nullptr;
    for (const QualityPreset& q : kQualityPresets)
        if (quality.compare(QLatin1String(q.name), Qt::CaseInsensitive) == 0) preset = &q;
    if (preset) {
        s.motionSearch = preset->motionSearch;
        s.vhqMode = preset->vhqMode;
        s.chromaMotion = preset->chromaMotion != 0;
        s.turbo = preset->turbo != 0;
        s.maxKeyInterval = preset->maxKeyInterval;
        s.trellis = preset->trellis != 0;
        s.frameDropRatio = 0;
        s.minQuant = {1, 1, 1};
        s.maxQuant = {31, 31, 31};
        s.vhqBFrames = false;
    } else {
        s.motionSearch = v.integer(QStringLiteral("motion_search"), 6);
        s.vhqMode = v.integer(QStringLiteral("vhq_mode"), 1);
        s.vhqBFrames = v.truth(QStringLiteral("vhq_bframe"), false);
        s.chromaMotion = v.truth(QStringLiteral("chromame"), true);
        s.turbo = v.truth(QStringLiteral("turbo"), false);
        s.maxKeyInterval = v.integer(QStringLiteral("max_key_interval"), 300);
        s.frameDropRatio = v.integer(QStringLiteral("frame_drop_ratio"), 0);
        s.minQuant = {v.integer(QStringLiteral("min_iquant"), 1), v.integer(QStringLiteral("min_pquant"), 1),
                      v.integer(QStringLiteral("min_bquant"), 1)};
        s.maxQuant = {v.integer(QStringLiteral("max_iquant"), 31),
                      v.integer(QStringLiteral("max_pquant"), 31),
                      v.integer(QStringLiteral("max_bquant"), 31)};
        s.trellis = v.truth(QStringLiteral("trellis_quant"), true);
    }
    s.vhqPsnrHvsm = v.integer(QStringLiteral("vhq_metric"), 0) == 1;
    s.motionSearch = std::clamp(s.motionSearch, 0, 6);
    s.vhqMode = std::clamp(s.vhqMode, 0, 4);
    s.inter4v = s.motionSearch > 4;

    s.zones = readDevApi4Zones(v);

    applyProfile(s, profileByName(v.text(QStringLiteral("profile"), QStringLiteral("Xvid Home"))));
    settleBFrames(s);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Dev-Api-3

// The two credits ranges become zones: the range's own zone, then a normal zone after it.
void addCreditsZones(XvidEncodeSettings& s, const Values& v) {
    const int creditsMode = v.integer(QStringLiteral("credits_mode"), 0);
    const bool grey = v.truth(QStringLiteral("credits_greyscale"), false);
    const auto addRange = [&](const QString& which) {
        if (!v.truth(QStringLiteral("credits_") + which, false)) return;
        constexpr int kLastFrame = INT32_MAX - 1;  // the zone after the range starts one further
        const int begin =
            std::clamp(v.integer(QStringLiteral("credits_%1_begin").arg(which), 0), 0, kLastFrame);
        const int end =
            std::clamp(v.integer(QStringLiteral("credits_%1_end").arg(which), 0), begin, kLastFrame);
        EncodeZone credits;
        credits.frame = begin;
        credits.greyscale = grey;
        if (creditsMode == 1) {
            credits.quantizerMode = true;
            credits.quant = std::clamp(v.integer(QStringLiteral("credits_quant_p"), 20), 1, 31) * 100;
        } else if (creditsMode == 0) {
            credits.weight = v.integer(QStringLiteral("credits_rate"), 20);
        }  // size mode: the sizes need the first pass's figures; the range keeps the normal weight
        EncodeZone after;
        after.frame = end + 1;
        s.zones.push_back(credits);
        s.zones.push_back(after);
    };
    addRange(QStringLiteral("start"));
    addRange(QStringLiteral("end"));
    if (!s.zones.empty() && s.zones.front().frame > 0) s.zones.insert(s.zones.begin(), EncodeZone{});
    sortZones(s.zones);
}

XvidEncodeSettings readDevApi3(const Values& v) {
    XvidEncodeSettings s;
    s.generation = CodecGeneration::DevApi3;
    s.statsFormat = StatsFormat::DevApi3Binary;
    s.mode = v.integer(QStringLiteral("mode"), 0);
    s.bitrateBitsPerSecond = v.integer(QStringLiteral("rc_bitrate"), 900000);
    s.desiredSizeKb = v.integer(QStringLiteral("desired_size"), 570000);
    s.minQuant = {v.integer(QStringLiteral("min_iquant"), 2), v.integer(QStringLiteral("min_pquant"), 2), 1};
    s.maxQuant = {v.integer(QStringLiteral("max_iquant"), 31), v.integer(QStringLiteral("max_pquant"), 31),
                  31};
    switch (s.mode) {
    case 0: s.rateControl = RateControl::SinglePassBitrate; break;
    case 1: {
        const int quality = std::clamp(v.integer(QStringLiteral("quality"), 85), 0, 100);
        const int minQuant = std::clamp(s.minQuant[1], 1, 31);
        const int maxQuant = std::clamp(s.maxQuant[1], minQuant, 31);
        const int quant = minQuant + (maxQuant - minQuant) * (100 - quality) / 100;
        s.rateControl = RateControl::ConstantQuantizer;
        s.constantQuant100 = quant * 100;
        break;
    }
    case 2:
        s.rateControl = RateControl::ConstantQuantizer;
        s.constantQuant100 = std::clamp(v.integer(QStringLiteral("quant"), 5), 1, 31) * 100;
        break;
    case 3: s.rateControl = RateControl::FirstPass; break;
    case 4: s.rateControl = RateControl::SecondPassExternal; break;
    case 5: s.rateControl = RateControl::SecondPass; break;
    default: s.rateControl = RateControl::Null; break;
    }
    s.reactionDelayFactor = v.integer(QStringLiteral("rc_reaction_delay_factor"), 16);
    s.averagingPeriod = v.integer(QStringLiteral("rc_averaging_period"), 100);
    s.buffer = v.integer(QStringLiteral("rc_buffer"), 100);
    s.statsFile = v.text(QStringLiteral("stats1"), QStringLiteral("\\video.stats"));
    s.externalStatsFile = v.text(QStringLiteral("stats2"), QStringLiteral("\\videogk.stats"));
    s.discardFirstPass = v.truth(QStringLiteral("discard1pass"), true);
    s.keyframeBoost = v.integer(QStringLiteral("keyframe_boost"), 0);
    s.kfThreshold = v.integer(QStringLiteral("kftreshold"), 10);
    s.kfReduction = v.integer(QStringLiteral("kfreduction"), 20);
    s.curveCompressionHigh = v.integer(QStringLiteral("curve_compression_high"), 0);
    s.curveCompressionLow = v.integer(QStringLiteral("curve_compression_low"), 0);
    s.overflowControlStrength = 0;  // no such value: xvidcore's own default
    s.maxOverflowImprovement = v.integer(QStringLiteral("twopass_max_overflow_improvement"), 60);
    s.maxOverflowDegradation = v.integer(QStringLiteral("twopass_max_overflow_degradation"), 60);

    s.motionSearch = std::clamp(v.integer(QStringLiteral("motion_search"), 6), 0, 6);
    s.inter4v = s.motionSearch > 4;
    switch (v.integer(QStringLiteral("quant_type"), 0)) {
    case 1: s.quantizerType = QuantizerType::Mpeg; break;
    case 2: s.quantizerType = QuantizerType::MpegCustom; break;
    default: s.quantizerType = QuantizerType::H263; break;  // also the two "modulated" types
    }
    s.intraMatrix = v.matrix(QStringLiteral("qmatrix_intra"), defaultIntraMatrix());
    s.interMatrix = v.matrix(QStringLiteral("qmatrix_inter"), defaultInterMatrix());
    s.fourcc = fourccFromIndex(v.integer(QStringLiteral("fourcc_used"), 0));
    s.vhqMode = std::clamp(v.integer(QStringLiteral("vhq_mode"), 0), 0, 4);
    s.maxKeyInterval = v.integer(QStringLiteral("max_key_interval"), 300);
    s.minKeyInterval = v.integer(QStringLiteral("min_key_interval"), 1);
    s.lumMasking = v.truth(QStringLiteral("lum_masking"), false) ? 1 : 0;
    s.interlacing = v.truth(QStringLiteral("interlacing"), false);
    s.qpel = v.truth(QStringLiteral("qpel"), false);
    s.gmc = v.truth(QStringLiteral("gmc"), false);
    s.chromaMotion = v.truth(QStringLiteral("chromame"), false);
    s.greyscale = v.truth(QStringLiteral("greyscale"), false);
    s.chromaOptimizer = v.truth(QStringLiteral("chroma_opt"), false);
    s.maxBFrames = v.integer(QStringLiteral("max_bframes"), -1);
    s.bquantRatio = v.integer(QStringLiteral("bquant_ratio"), 150);
    s.bquantOffset = v.integer(QStringLiteral("bquant_offset"), 100);
    s.packed = v.truth(QStringLiteral("packed"), false);
    s.frameDropRatio = v.integer(QStringLiteral("frame_drop_ratio"), 0);
    s.trellis = false;
    s.turbo = false;
    addCreditsZones(s, v);

    applyProfile(s, kUnrestricted);
    settleBFrames(s);
    // A B-frame count from these builds keeps the DivX-compatible closed GOP only when asked.
    if (s.maxBFrames > 0) s.closedGop = v.truth(QStringLiteral("dx50bvop"), true);
    return s;
}

// Stored values come from a file the user may edit: every number is brought into the range
// xvidcore works with, so no value can make it divide by zero or overflow.
void keepInRange(XvidEncodeSettings& s) {
    for (int i = 0; i < 3; ++i) {
        s.minQuant[i] = std::clamp(s.minQuant[i], 1, 31);
        s.maxQuant[i] = std::clamp(s.maxQuant[i], s.minQuant[i], 31);
    }
    s.maxKeyInterval = std::max(1, s.maxKeyInterval);
    s.frameDropRatio = std::clamp(s.frameDropRatio, 0, 100);
    s.constantQuant100 = std::clamp(s.constantQuant100, 100, 3100);
    s.desiredSizeKb = std::max(1, s.desiredSizeKb);
    s.bitrateBitsPerSecond = std::max(1, s.bitrateBitsPerSecond);
    s.reactionDelayFactor = std::clamp(s.reactionDelayFactor, 1, 100000);
    s.averagingPeriod = std::clamp(s.averagingPeriod, 1, 100000);
    s.buffer = std::clamp(s.buffer, 1, 100000);
    s.maxBFrames = std::clamp(s.maxBFrames, 0, 20);
    // Percentages of the second pass (0 lets xvidcore use its own default).
    for (int* percent : {&s.keyframeBoost, &s.kfReduction, &s.curveCompressionHigh, &s.curveCompressionLow,
                         &s.overflowControlStrength, &s.maxOverflowImprovement, &s.maxOverflowDegradation})
        *percent = std::clamp(*percent, 0, 100);
    s.kfThreshold = std::clamp(s.kfThreshold, 0, 100000);
    s.bquantRatio = std::clamp(s.bquantRatio, 0, 1000);
    s.bquantOffset = std::clamp(s.bquantOffset, -1000, 1000);
    s.numSlices = std::clamp(s.numSlices, 1, 64);
    s.numThreads = std::clamp(s.numThreads, 0, 64);
    for (int* aspect : {&s.parX, &s.parY, &s.arX, &s.arY}) *aspect = std::clamp(*aspect, 0, 65535);
    for (EncodeZone& z : s.zones) {
        z.frame = std::max(0, z.frame);
        z.weight = std::clamp(z.weight, 1, 100000);
        z.quant = std::clamp(z.quant, 100, 3100);
        z.bframeThreshold = std::clamp(z.bframeThreshold, -255, 255);
    }
}

}  // namespace

QByteArray defaultIntraMatrix() { return QByteArray(reinterpret_cast<const char*>(kIntraMatrix), 64); }
QByteArray defaultInterMatrix() { return QByteArray(reinterpret_cast<const char*>(kInterMatrix), 64); }

XvidEncodeSettings readXvidSettings(const RegistryValueReader& values, CodecGeneration generation) {
    const Values v(values);
    XvidEncodeSettings s = generation == CodecGeneration::DevApi3 ? readDevApi3(v) : readDevApi4(v);
    keepInRange(s);
    return s;
}

QString localStatsPath(const QString& stored) {
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "\name" (root of the current drive) and ".\name" both meant a file beside the work.
    if (path.startsWith(QLatin1String("./")))
        path = path.mid(2);
    else if (path.startsWith(QLatin1Char('/')) && path.count(QLatin1Char('/')) == 1)
        path = path.mid(1);
    return path;
}

std::vector<EncodeZone> quantizerZones(std::vector<EncodeZone> zones, int quant100, bool scaleByWeight) {
    quant100 = std::clamp(quant100, 100, 3100);
    if (zones.empty() || zones.front().frame > 0) zones.insert(zones.begin(), EncodeZone{});
    for (EncodeZone& z : zones) {
        if (z.quantizerMode) continue;
        z.quantizerMode = true;
        const int weight = z.weight > 0 ? z.weight : 100;
        z.quant = std::clamp(scaleByWeight ? quant100 * 100 / weight : quant100, 100, 3100);
    }
    return zones;
}

const EncodeZone* zoneAt(const std::vector<EncodeZone>& zones, int frame) {
    const EncodeZone* active = nullptr;
    for (const EncodeZone& z : zones)
        if (z.frame <= frame) active = &z;
    return active;
}

}  // namespace enc
