#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>

#include "encode/xvid_encoder.h"
#include "encode/xvid_settings_map.h"
#include "encode/xvid_stats_convert.h"
#include "encode_support.h"
#include "test_support.h"

using namespace enc;
using enc::test::GradientSource;
using enc::test::probeAvi;

namespace {

// Stored settings of a plain XviD 1.x configuration with the given extra values.
XvidEncodeSettings devApi4(const std::function<void(MemoryRegistryValues&)>& set = {}) {
    MemoryRegistryValues values;
    values.setString(QStringLiteral("profile"), QStringLiteral("(unrestricted)"));
    if (set) set(values);
    return readXvidSettings(values, CodecGeneration::DevApi4);
}

QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

int64_t sum(const std::vector<int>& sizes, size_t from = 0, size_t to = SIZE_MAX) {
    int64_t total = 0;
    for (size_t i = from; i < std::min(to, sizes.size()); ++i) total += sizes[i];
    return total;
}

TEST(XvidEncoder, SinglePassWritesAnAviThatLibavformatReads) {
    QTemporaryDir dir;
    GradientSource source(176, 144, 50, 24000, 1001, 16, 11);
    const QString out = dir.filePath(QStringLiteral("single.avi"));
    const EncodeResult result = encodeXvidAvi(source, devApi4(), out);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.framesWritten, 50);

    const auto probe = probeAvi(out);
    ASSERT_TRUE(probe.opened);
    EXPECT_EQ(probe.fourcc, QStringLiteral("XVID"));
    EXPECT_EQ(probe.width, 176);
    EXPECT_EQ(probe.height, 144);
    EXPECT_EQ(probe.rateNum, 24000);
    EXPECT_EQ(probe.rateDen, 1001);
    EXPECT_EQ(probe.sarNum, 16);
    EXPECT_EQ(probe.sarDen, 11);
    EXPECT_EQ(probe.headerFrames, 50);
    EXPECT_EQ(probe.packetSizes.size(), 50u);
    ASSERT_FALSE(probe.keyFrames.empty());
    EXPECT_TRUE(probe.keyFrames.front());
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("single.avi")});  // no temporary left
}

}  // namespace
namespace {
TEST(Scratch, Dump) {
    if (!qEnvironmentVariableIsSet("ENC_DUMP")) GTEST_SKIP();
    GradientSource source(176, 144, 50);
    QFile raw(QStringLiteral("/tmp/encx/src.yuv"));
    raw.open(QIODevice::WriteOnly);
    for (int n = 0; n < 50; ++n) { Yv12Frame f; QString e; source.frame(n, f, e); raw.write(reinterpret_cast<const char*>(f.data.data()), f.data.size()); }
    raw.close();
    auto s = devApi4([](MemoryRegistryValues& v){ v.setDword("packed", qEnvironmentVariableIntValue("ENC_PACKED")); });
    auto r = encodeXvidAvi(source, s, QStringLiteral("/tmp/encx/out.avi"));
    ASSERT_TRUE(r.ok);
    printf("frames %lld\n", (long long)r.framesWritten);
}
}
