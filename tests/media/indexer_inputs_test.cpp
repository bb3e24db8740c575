// The indexer's later inputs must continue the first one's stream.
#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <random>

#include "media/d2v_indexer.h"
#include "media_fixtures.h"
#include "test_support.h"

namespace {

TEST(D2vIndexerInputs, ALaterInputOfRandomBytesIsRefused) {
    QTemporaryDir dir;
    const QString vob = dir.filePath(QStringLiteral("film.vob"));
    ASSERT_TRUE(enc::test::makePalProgramStream(vob, 24, 176, 144));
    ASSERT_TRUE(enc::test::splitFile(vob, 4 * 2048, dir.filePath("a.vob"), dir.filePath("b.vob")));
    QByteArray noise(64 << 10, 0);
    std::mt19937 random(7);
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    noise[100] = 0;  // a start code that is not a pack header
    noise[101] = 0;
    noise[102] = 1;
    noise[103] = char(0xB3);
    ASSERT_TRUE(enc::test::writeBytes(dir.filePath("noise.vob"), noise));

    const auto split = enc::media::buildD2vProject({dir.filePath("a.vob"), dir.filePath("b.vob")});
    EXPECT_TRUE(split.project.has_value()) << split.error.toStdString();
    const auto bad = enc::media::buildD2vProject({dir.filePath("a.vob"), dir.filePath("noise.vob")});
    EXPECT_FALSE(bad.project.has_value());
    EXPECT_TRUE(bad.error.contains(QStringLiteral("noise.vob does not continue the MPEG-2 program stream")))
        << bad.error.toStdString();
}

}  // namespace
