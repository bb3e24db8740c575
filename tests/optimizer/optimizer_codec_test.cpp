// The user's codec settings around an optimizer run: the first-pass values are written, and the
// store file is byte for byte what it was once they are given back.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "optimizer/optimizer_run.h"
#include "platform/paths.h"
#include "script/registry_snapshot.h"
#include "test_support.h"

namespace enc::test {
namespace {

constexpr RegRoot kUser = RegRoot::CurrentUser;

class OptimizerCodec : public ::testing::Test {
protected:
    OptimizerCodec() { setProgramFolder(folder.path()); }
    ~OptimizerCodec() override { setProgramFolder(QString()); }

    // A user's key with three zones, another program's key beside it, our generation answer.
    void fillStore(bool withXvidKey, bool withGeneration) {
        const Registry::Batch batch(registry);
        registry.writeString(kUser, QStringLiteral("Software\\Other"), QStringLiteral("x"),
                             QStringLiteral("y"));
        if (withXvidKey) {
            registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("mode"), 2);
            registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("desired_size"), 700000);
            registry.writeString(kUser, kXvidKeyPath, QStringLiteral("stats"),
                                 QStringLiteral("/home/u/my.stats"));
            registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("num_zones"), 3);
            registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("zone1_frame"), 100);
            registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("zone2_frame"), 900);
            registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("qpel"), 1);
        }
        if (withGeneration) writeXvidGeneration(registry, XvidGeneration::DevApi4);
    }
    QByteArray store() const { return fileBytes(registry.filePath()); }
    std::optional<std::int32_t> value(const char* name) const {
        return registry.readInt(kUser, kXvidKeyPath, QLatin1String(name));
    }

    ScratchProgramFolder folder{false};
    QTemporaryDir dir;
    Registry registry{dir.filePath(QStringLiteral("registry.reg"))};
};

TEST_F(OptimizerCodec, EveryModeAndGenerationGivesTheStoreBackByteForByte) {
    const struct {
        OptimizerMode mode;
        XvidGeneration generation;
        bool key, generationStored;
        int mode_;
    } cases[] = {
        {OptimizerMode::Classic, XvidGeneration::DevApi3, true, true, 3},
        {OptimizerMode::Classic, XvidGeneration::DevApi3, true, false, 3},
        {OptimizerMode::Classic, XvidGeneration::DevApi4, true, true, 1},
        {OptimizerMode::New, XvidGeneration::DevApi4, true, false, 1},
        {OptimizerMode::Classic, XvidGeneration::DevApi3, false, false, 3},  // the codec never configured
        {OptimizerMode::Classic, XvidGeneration::DevApi4, false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " api " << int(c.generation) << " key " << c.key);
        QFile::remove(registry.filePath());
        registry.reload();
        fillStore(c.key, c.generationStored);
        const QByteArray before = store();
        QString notice;
        OptimizerCodecBackup backup =
            setOptimizerCodec(registry, c.mode, c.generation, [&](const QString& text) { notice = text; });
        EXPECT_EQ(notice.isEmpty(), c.key || c.generation == XvidGeneration::DevApi3);
        EXPECT_EQ(value("mode"), c.mode_);
        EXPECT_EQ(readXvidGeneration(registry), c.generation) << "our avs2avi reads this generation";
        const QString stats =
            registry
                .readString(kUser, kXvidKeyPath,
                            c.generation == XvidGeneration::DevApi3 ? QStringLiteral("stats1")
                                                                    : QStringLiteral("stats"))
                .value_or(QString());
        EXPECT_EQ(stats, folder.file(QStringLiteral("optimo.stats")));
        if (c.mode == OptimizerMode::New) {
            EXPECT_EQ(value("num_zones"), 1);
            EXPECT_EQ(value("zone0_quant"), 200);
            EXPECT_FALSE(value("zone1_frame")) << "extra zones removed";
        }
        EXPECT_NE(store(), before);
        EXPECT_TRUE(restoreOptimizerCodec(registry, backup));
        EXPECT_EQ(store(), before);
        EXPECT_FALSE(QFile::exists(snapshotPath()));
        EXPECT_TRUE(restoreOptimizerCodec(registry, backup)) << "a second restore does nothing";
        EXPECT_EQ(store(), before);
    }
}

TEST_F(OptimizerCodec, NewModesDialogChangesServeTheFirstPassOnly) {
    fillStore(true, true);
    const QByteArray before = store();
    bool configured = false;
    OptimizerCodecBackup backup =
        setOptimizerCodec(registry, OptimizerMode::New, XvidGeneration::DevApi4, {}, [&] {
            configured = true;
            EXPECT_EQ(value("mode"), 1) << "the dialog opens on mode 1";
            registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("motion_search"), 4);
            registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("num_zones"), 2);
            registry.writeInt(kUser, kXvidKeyPath, QStringLiteral("zone1_frame"), 5);
        });
    EXPECT_TRUE(configured);
    EXPECT_EQ(value("motion_search"), 4);
    EXPECT_EQ(value("num_zones"), 1);
    EXPECT_FALSE(value("zone1_frame"));
    EXPECT_EQ(value("zone0_mode"), 1);
    EXPECT_TRUE(restoreOptimizerCodec(registry, backup));
    EXPECT_EQ(store(), before);
}

TEST_F(OptimizerCodec, AnUnreadableExportIsReportedAndKept) {
    fillStore(true, true);
    OptimizerCodecBackup backup =
        setOptimizerCodec(registry, OptimizerMode::Classic, XvidGeneration::DevApi4);
    ASSERT_TRUE(writeBytes(snapshotPath(), "not an export"));
    EXPECT_FALSE(restoreOptimizerCodec(registry, backup));
    EXPECT_TRUE(QFile::exists(snapshotPath()));
}

TEST_F(OptimizerCodec, AnExportThatCannotBeWrittenChangesNothing) {
    fillStore(true, false);
    const QByteArray before = store();
    ASSERT_TRUE(QDir().mkpath(snapshotPath()));  // a folder where the export should go
    OptimizerCodecBackup backup =
        setOptimizerCodec(registry, OptimizerMode::Classic, XvidGeneration::DevApi4);
    EXPECT_FALSE(backup.taken);
    EXPECT_TRUE(backup.error.contains(snapshotPath())) << backup.error.toStdString();
    EXPECT_EQ(store(), before);
    EXPECT_TRUE(restoreOptimizerCodec(registry, backup));
    EXPECT_EQ(store(), before);
}

}  // namespace
}  // namespace enc::test
