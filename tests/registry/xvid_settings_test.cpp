/*
 * Checks which values the codec settings functions write, change or remove in the XviD registry
 * key. Each test starts with an empty key in a temporary store, seeds it where needed, calls the
 * functions and compares the result, often as the full ordered list of "name=value" texts, so that
 * an extra, missing or misplaced write fails too. DevApi3 and DevApi4 have separate expectations
 * because they differ in value names, mode numbers and defaults. The tests go from the fixed
 * first-pass sets through zones and backups to the settings model and its check for unknown
 * choices.
 */
#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <vector>

#include "plan/credits_zones.h"
#include "platform/registry.h"
#include "script/registry_snapshot.h"
#include "test_support.h"
#include "xvid/xvid_settings.h"

namespace {

using enc::Registry;
using enc::RegRoot;
using enc::XvidGeneration;

constexpr RegRoot kUser = RegRoot::CurrentUser;

// A new fixture is built for each test, so nothing stored carries over. Member order matters: dir
// must exist before reg takes a path inside it, and reg is destroyed before dir removes the
// folder.
class XvidSettings : public ::testing::Test {
protected:
    // The key's values as "name=value" (integers in decimal, the program folder shown as P/).
    QStringList values() const {
        QStringList out;
        for (const QString& name : reg.valueNames(kUser, enc::kXvidKeyPath)) {
            // Dereferenced without a check because the name has just come from valueNames.
            const enc::RegValue v = *reg.value(kUser, enc::kXvidKeyPath, name);
            // The cast shows a dword of 0xffffffff as -1, the way the settings are written in the
            // tests. Any other type is shown through its text, so binary data would not be told
            // apart here.
            QString shown = v.kind() == enc::RegType::Dword
                                ? QString::number(static_cast<std::int32_t>(v.dword))
                                : v.text;
            // The folder differs from run to run; putting P/ in its place lets the expected lists
            // be fixed texts.
            out << name + QLatin1Char('=') + shown.replace(folder.path(), QStringLiteral("P/"));
        }
        return out;
    }
    // Values are written in the given order, and that order shows in values(): a name seeded here
    // keeps its place when the tested function overwrites it.
    void setInts(std::initializer_list<std::pair<const char*, int>> ints) {
        for (const auto& [name, value] : ints)
            reg.writeInt(kUser, enc::kXvidKeyPath, QLatin1String(name), value);
    }
    // The underscore closes the number in the pattern, so asking for zone 1 does not also catch
    // names that begin with zone10.
    QStringList zoneValues(int zone) const {
        return values().filter(QRegularExpression(QStringLiteral("^zone%1_").arg(zone)));
    }

    enc::test::ScratchProgramFolder folder{false};
    QTemporaryDir dir;
    Registry reg{dir.filePath(QStringLiteral("r.reg"))};
};

TEST_F(XvidSettings, OptimizerFirstPassPerGeneration) {
    enc::writeOptimizerFirstPass(reg, XvidGeneration::DevApi3);
    // The list is in writing order, so this also pins the sequence of writes. For DevApi3 the
    // first pass is mode 3 and its statistics file goes into stats1; for DevApi4, further down, it
    // is mode 1 and stats.
    EXPECT_EQ(values(), (QStringList{"mode=3",
                                     "motion_search=6",
                                     "max_key_interval=250",
                                     "min_key_interval=6",
                                     "max_bframes=-1",
                                     "discard1pass=1",
                                     "stats1=P/optimo.stats",
                                     "twopass_max_overflow_degradation=60",
                                     "twopass_max_overflow_improvement=60",
                                     "twopass_max_bitrate=6000000",
                                     "quant_type=0",
                                     "fourcc_used=0",
                                     "vhq_mode=0",
                                     "lum_masking=0",
                                     "greyscale=0",
                                     "interlacing=0",
                                     "qpel=0",
                                     "gmc=0",
                                     "chromame=0",
                                     "credits_start=0",
                                     "credits_end=0"}));
    // The key is removed first, because DevApi3 names left behind would appear in the second list
    // and shared names would keep their old places.
    reg.deleteKey(kUser, enc::kXvidKeyPath);
    enc::writeOptimizerFirstPass(reg, XvidGeneration::DevApi4);
    EXPECT_EQ(values(), (QStringList{"profile=(unrestricted)",
                                     "mode=1",
                                     "stats=P/optimo.stats",
                                     "discard1pass=1",
                                     "motion_search=6",
                                     "max_key_interval=250",
                                     "min_iquant=2",
                                     "max_iquant=3",
                                     "min_pquant=2",
                                     "max_pquant=6",
                                     "min_bquant=2",
                                     "max_bquant=12",
                                     "num_zones=1",
                                     "zone0_weight=100",
                                     "quant_type=0",
                                     "lum_masking=0",
                                     "interlacing=0",
                                     "qpel=0",
                                     "gmc=0",
                                     "reduced_resolution=0",
                                     "use_bvop=0",
                                     "vhq_mode=0",
                                     "chromame=0",
                                     "frame_drop_ratio=0",
                                     "Trellis_quant=0",
                                     "fourcc_used=0",
                                     "display_status=0",
                                     "vop_debug=0",
                                     "zone0_chroma_opt=0",
                                     "zone0_frame=0",
                                     "zone0_greyscale=0",
                                     "zone0_mode=0",
                                     "zone0_type=0"}));
}

TEST_F(XvidSettings, NewOptimizerAndTestDropTheExtraZones) {
    // Seeds a key with three zones. Afterwards num_zones has gone from 3 to 1, zone1_frame and
    // zone2_quant have vanished, and zone0_quant has gone from 500 to 200 in its old place.
    // zone1_cartoon_mode stays, as it is not among the names that are removed.
    setInts({{"num_zones", 3},
             {"zone1_frame", 10},
             {"zone1_cartoon_mode", 1},
             {"zone2_quant", 300},
             {"zone0_quant", 500}});
    enc::writeValueSet(reg, enc::newOptimizerBeforeDialogValues());
    enc::writeNewOptimizerFirstPass(reg);
    EXPECT_EQ(values(), (QStringList{"num_zones=1", "zone1_cartoon_mode=1", "zone0_quant=200", "mode=1",
                                     "stats=P/optimo.stats", "display_status=0", "zone0_mode=1"}))
        << "only the eight zone values are removed";

    reg.deleteKey(kUser, enc::kXvidKeyPath);
    setInts({{"num_zones", 2}, {"zone1_frame", 10}});
    enc::writeTestSettings(reg, XvidGeneration::DevApi4);
    EXPECT_EQ(values(), (QStringList{"num_zones=1", "mode=1", "discard1pass=1", "stats=P/test.stats",
                                     "zone0_mode=1", "zone0_quant=200"}));

    reg.deleteKey(kUser, enc::kXvidKeyPath);
    setInts({{"num_zones", 2}, {"zone1_frame", 10}});
    // With the same seed, DevApi3 leaves the zones alone: num_zones stays 2 and zone1_frame stays
    // 10, although zone0_mode and zone0_quant are written here as well.
    enc::writeTestSettings(reg, XvidGeneration::DevApi3);
    EXPECT_EQ(values(),
              (QStringList{"num_zones=2", "zone1_frame=10", "mode=3", "discard1pass=1", "stats1=P/test.stats",
                           "zone0_mode=1", "zone0_quant=200", "twopass_max_bitrate=10000000"}));
    // The key holds mode 3 from the DevApi3 call above, so reading 1 afterwards shows that this
    // set replaced it.
    enc::writeValueSet(reg, enc::testDialogModeValues(XvidGeneration::DevApi4));
    EXPECT_EQ(reg.readInt(kUser, enc::kXvidKeyPath, QStringLiteral("mode")), 1);
}

TEST_F(XvidSettings, MeterfilesizeWritesOnlyAnInteger) {
    // Empty text, letters, a decimal comma and a number beyond the 32-bit limit of 2147483647 must
    // all be refused.
    for (const char* bad : {"", "abc", "1,5", "99999999999"})
        EXPECT_FALSE(enc::meterfilesize(reg, QLatin1String(bad))) << bad;
    // The text has to be checked before any write, as a refused one must not even create the key.
    EXPECT_FALSE(reg.keyExists(kUser, enc::kXvidKeyPath));
    EXPECT_TRUE(enc::meterfilesize(reg, QStringLiteral("716800")));
    EXPECT_EQ(values(), QStringList{"desired_size=716800"});
}

TEST_F(XvidSettings, CreditsZonesAreWrittenWithTheirOptions) {
    // The function returns a message on failure and an empty text on success, so isEmpty() is the
    // sign of success in the calls below.
    EXPECT_FALSE(enc::writeCreditsZones(reg, {}, {}).isEmpty())
        << "no num_zones: the settings were never saved";
    EXPECT_TRUE(values().isEmpty());

    // num_zones marks the settings as saved, which the function requires. Zone 3 stands for a
    // leftover of an earlier, longer set of zones.
    setInts({{"num_zones", 4}, {"zone3_frame", 9}, {"zone3_weight", 9}});
    // The four frame numbers give three zones, starting at 0, 1500 and 145000. num_zones therefore
    // drops from 4 to 3, and the old zone3 values have to go, or they would linger beyond the
    // count.
    const enc::ZonePlan plan = enc::planCreditsZones({0, 1500, 145000, 150000}, 150001);
    ASSERT_TRUE(enc::writeCreditsZones(reg, plan, {}).isEmpty());
    EXPECT_EQ(reg.readInt(kUser, enc::kXvidKeyPath, QStringLiteral("num_zones")), 3);
    EXPECT_TRUE(zoneValues(3).isEmpty());
    // Quantizers are stored times 100, so 1800 means 18. Mode 1 goes by the quantizer and mode 0
    // by the weight, but both numbers are written in either mode.
    EXPECT_EQ(zoneValues(0),
              (QStringList{"zone0_mode=1", "zone0_bvop_threshold=0", "zone0_chroma_opt=0", "zone0_frame=0",
                           "zone0_greyscale=1", "zone0_quant=1800", "zone0_type=0", "zone0_weight=100"}));
    // The stretch between the two credits goes by weight at 100, keeps its colour and has a
    // quantizer of 5, stored as 500.
    EXPECT_EQ(zoneValues(1),
              (QStringList{"zone1_frame=1500", "zone1_mode=0", "zone1_bvop_threshold=0", "zone1_chroma_opt=1",
                           "zone1_greyscale=0", "zone1_quant=500", "zone1_type=0", "zone1_weight=100"}));
    EXPECT_TRUE(zoneValues(2).contains(QStringLiteral("zone2_frame=145000")));
    EXPECT_TRUE(zoneValues(2).contains(QStringLiteral("zone2_quant=1800")));

    // Out-of-range inputs are clamped; weight zones still carry the quantizer.
    enc::CreditsZoneOptions options;
    // Each input can be followed into zone0 below: useWeight turns mode 1 into 0, weight 0 is
    // raised to 1, quantizer 40 is cut to 31 and stored as 3100, and forceKeyframe sets the type
    // to 1. The threshold of -3 passes unchanged, so negative numbers are within its range.
    options.useWeight = true;
    options.weight = 0;
    options.quantizer = 40;
    options.forceKeyframe = true;
    options.bvopThreshold = -3;
    // The second pair of frames is 0, 0, which means no closing credits: only zones 0 and 1 are
    // written, and zone 2 from the previous call is removed.
    ASSERT_TRUE(enc::writeCreditsZones(reg, enc::planCreditsZones({0, 1500, 0, 0}, 10), options).isEmpty());
    EXPECT_EQ(zoneValues(0),
              (QStringList{"zone0_mode=0", "zone0_bvop_threshold=-3", "zone0_chroma_opt=0", "zone0_frame=0",
                           "zone0_greyscale=1", "zone0_quant=3100", "zone0_type=1", "zone0_weight=1"}));
    EXPECT_TRUE(zoneValues(2).isEmpty());

    // An empty plan goes back to one plain zone instead of leaving things as they were:
    // zone0_quant returns from 3100 to 500.
    ASSERT_TRUE(enc::writeCreditsZones(reg, {}, {}).isEmpty());
    EXPECT_EQ(reg.readInt(kUser, enc::kXvidKeyPath, QStringLiteral("num_zones")), 1);
    EXPECT_TRUE(zoneValues(1).isEmpty());
    EXPECT_EQ(reg.readInt(kUser, enc::kXvidKeyPath, QStringLiteral("zone0_quant")), 500);
}

// A backup covers a list of names, whether or not they exist at the time. A name with no value is
// remembered as absent, and restoring deletes it instead of leaving the test setting behind.
TEST_F(XvidSettings, ADevApi3BackupPutsBackOldValuesAndRemovesNewOnes) {
    reg.writeInt(kUser, enc::kXvidKeyPath, QStringLiteral("mode"), 5);
    reg.writeString(kUser, enc::kXvidKeyPath, QStringLiteral("stats1"), QStringLiteral("mine.stats"));
    // The same number as the values the DevApi3 first pass writes, so a value added there calls
    // for a look at this list too.
    EXPECT_EQ(enc::optimizerBackupNames().size(), 21);
    // Has to be taken before the test settings are written: at this point mode and stats1 hold the
    // user's values, while discard1pass and twopass_max_bitrate do not exist.
    const enc::XvidBackup backup = enc::backupXvidValues(reg, enc::testBackupNames());
    enc::writeTestSettings(reg, XvidGeneration::DevApi3);
    enc::restoreXvidValues(reg, backup);
    EXPECT_EQ(reg.readInt(kUser, enc::kXvidKeyPath, QStringLiteral("mode")), 5);
    EXPECT_EQ(reg.readString(kUser, enc::kXvidKeyPath, QStringLiteral("stats1")),
              QStringLiteral("mine.stats"));
    EXPECT_FALSE(reg.value(kUser, enc::kXvidKeyPath, QStringLiteral("discard1pass")).has_value());
    EXPECT_FALSE(reg.value(kUser, enc::kXvidKeyPath, QStringLiteral("twopass_max_bitrate")).has_value());
}

TEST_F(XvidSettings, TheGenerationAnswerIsRememberedInOurOwnKey) {
    EXPECT_EQ(enc::readXvidGeneration(reg), XvidGeneration::DevApi4);
    enc::writeXvidGeneration(reg, XvidGeneration::DevApi3);
    // Key, name and text are spelled out here instead of using the constants, because they are
    // what lies on disk: changing a constant would make an answer saved earlier unreadable, and
    // this check would fail.
    EXPECT_EQ(
        reg.readString(kUser, QStringLiteral("Software\\Encuadrometro"), QStringLiteral("XviDGeneration")),
        QStringLiteral("Dev-Api-3"));
    // A fresh store on the same path reads the file, which shows that the answer was saved and not
    // just kept in memory.
    EXPECT_EQ(enc::readXvidGeneration(Registry(reg.filePath())), XvidGeneration::DevApi3);
    // A text that names no generation is treated like no answer at all and gives DevApi4.
    reg.writeString(kUser, enc::kOwnKeyPath, enc::kGenerationValueName, QStringLiteral("other"));
    EXPECT_EQ(enc::readXvidGeneration(reg), XvidGeneration::DevApi4);
}

TEST_F(XvidSettings, TheModelReadsDefaultsFromAnEmptyKeyAndRoundTrips) {
    const enc::XvidSettings newer = enc::readXvidSettings(reg, XvidGeneration::DevApi4);
    EXPECT_EQ(newer, enc::xvidDefaults(XvidGeneration::DevApi4));
    EXPECT_EQ(newer.profile, QStringLiteral("(unrestricted)"));
    EXPECT_EQ(newer.bitrate, 700);
    EXPECT_EQ(newer.maxBframes, 2);
    EXPECT_EQ(newer.minIquant, 1);
    EXPECT_EQ(newer.zones.size(), 1u);
    const enc::XvidSettings older = enc::readXvidSettings(reg, XvidGeneration::DevApi3);
    // The defaults depend on the generation: bitrate is 900000 here against 700 above, and
    // maxBframes is -1 against 2. A model should therefore be written with the generation it was
    // read for.
    EXPECT_EQ(older.bitrate, 900000);
    EXPECT_EQ(older.maxBframes, -1);
    EXPECT_EQ(older.kfthreshold, 10);
    EXPECT_TRUE(values().isEmpty()) << "reading writes nothing";

    enc::XvidSettings edited = older;
    edited.bitrate = 1200000;
    edited.stats = QStringLiteral("/x/first.stats");
    // One model serves both generations, and the writer picks the names: for DevApi3 bitrate goes
    // to rc_bitrate and stats to stats1, while use_bvop, a DevApi4 name, must not appear.
    enc::writeXvidSettings(reg, edited, XvidGeneration::DevApi3);
    EXPECT_EQ(enc::readXvidSettings(reg, XvidGeneration::DevApi3), edited);
    EXPECT_EQ(reg.readInt(kUser, enc::kXvidKeyPath, QStringLiteral("rc_bitrate")), 1200000);
    EXPECT_EQ(reg.readString(kUser, enc::kXvidKeyPath, QStringLiteral("stats1")),
              QStringLiteral("/x/first.stats"));
    EXPECT_FALSE(reg.value(kUser, enc::kXvidKeyPath, QStringLiteral("use_bvop")).has_value());

    enc::XvidSettings zoned = newer;
    zoned.mode = 2;
    zoned.desiredSize = 716800;
    // The numbers are assigned by position, so reordering the members of XvidZone would silently
    // change this zone. The last zone gives only its first member, 145000, and leaves the rest at
    // their defaults.
    zoned.zones = {enc::XvidZone{}, enc::XvidZone{1500, 1, 100, 1800, 1, 1, 0, 0, 0}, enc::XvidZone{145000}};
    enc::writeXvidSettings(reg, zoned, XvidGeneration::DevApi4);
    EXPECT_EQ(enc::readXvidSettings(reg, XvidGeneration::DevApi4), zoned);
    // Going from three zones to one must also clear the stored zone1 and zone2 values. Comparing
    // the models might not reveal leftovers beyond num_zones, so the key itself is searched as
    // well.
    zoned.zones.resize(1);
    enc::writeXvidSettings(reg, zoned, XvidGeneration::DevApi4);
    EXPECT_EQ(enc::readXvidSettings(reg, XvidGeneration::DevApi4), zoned);
    EXPECT_TRUE(zoneValues(1).isEmpty());
    EXPECT_TRUE(zoneValues(2).isEmpty());
}

TEST_F(XvidSettings, AChoiceOutsideTheCodecsTableIsNamedWithItsValue) {
    // The cases sit at the edges of the tables: DevApi4 knows mode 3 but not 4, DevApi3 knows 6
    // but not 7. max_bframes=999 passes because it is not treated as a choice. zone1_mode=5 is
    // reported with num_zones=2 but ignored with 1, when that zone is not in use. Negative values
    // appear both as 32-bit hexadecimal and in decimal, so -2 gives fffffffe (-2).
    const struct {
        XvidGeneration generation;
        std::vector<std::pair<const char*, int>> stored;
        const char* named;  // empty: every choice is known
    } cases[] = {
        {XvidGeneration::DevApi4, {{"mode", 3}, {"quant_type", 2}, {"max_bframes", 999}}, ""},
        {XvidGeneration::DevApi4, {{"mode", -1}}, "\"mode\"=dword:ffffffff (-1)"},
        {XvidGeneration::DevApi4, {{"mode", 4}}, "\"mode\"=dword:00000004 (4)"},
        {XvidGeneration::DevApi3, {{"mode", 6}}, ""},
        {XvidGeneration::DevApi3, {{"mode", 7}}, "\"mode\"=dword:00000007 (7)"},
        {XvidGeneration::DevApi4, {{"fourcc_used", 3}}, "\"fourcc_used\"=dword:00000003 (3)"},
        {XvidGeneration::DevApi4, {{"num_zones", 2}, {"zone1_mode", 5}}, "\"zone1_mode\"=dword:00000005 (5)"},
        {XvidGeneration::DevApi4, {{"num_zones", 1}, {"zone1_mode", 5}}, ""},
        {XvidGeneration::DevApi3, {{"credits_mode", -2}}, "\"credits_mode\"=dword:fffffffe (-2)"},
    };
    for (const auto& c : cases) {
        // Without this, the unknown mode 7 of one case would still be stored when the fourcc_used
        // case runs, and could be reported in its place.
        reg.deleteKey(kUser, enc::kXvidKeyPath);
        for (const auto& [name, value] : c.stored)
            reg.writeInt(kUser, enc::kXvidKeyPath, QLatin1String(name), value);
        EXPECT_EQ(enc::unknownXvidChoice(reg, c.generation), QString::fromLatin1(c.named))
            << values().join(' ').toStdString();
    }
}

}  // namespace
