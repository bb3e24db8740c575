// The film source the preview and autocrop read: its 32-bit pictures are the decoder's, for a plain
// project, one whose crop and squeeze scale the picture, and one in TV range.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "media/d2v_decoder.h"
#include "media/d2v_indexer.h"
#include "media_fixtures.h"
#include "source/d2v_frame_source.h"
#include "test_support.h"

namespace {

TEST(D2vFrameSource, PicturesMatchTheDecodersWhateverTheProjectsScaleAndRange) {
    QTemporaryDir dir;
    const QString film = dir.filePath(QStringLiteral("pal.vob"));
    ASSERT_TRUE(enc::test::makePalProgramStream(film, 30)) << "ffmpeg could not make the film";
    const QString plain = dir.filePath(QStringLiteral("pal.d2v"));
    ASSERT_TRUE(enc::media::writeD2vProject(plain, {film}).project);
    const QByteArray text = enc::test::fileBytes(plain);
    struct Case {
        const char* name;
        QByteArray pictureSize, scale;
    };
    for (const Case& c : {Case{"plain", "0,0,0,0,0,0", "1"}, Case{"crop and squeeze", "10,6,16,8,32,16", "1"},
                          Case{"TV range", "0,0,0,0,0,0", "0"}}) {
        SCOPED_TRACE(c.name);
        QByteArray variant = text;
        variant.replace("Picture_Size=0,0,0,0,0,0", "Picture_Size=" + c.pictureSize);
        variant.replace("YUVRGB_Scale=1", "YUVRGB_Scale=" + c.scale);
        const QString path = dir.filePath(QStringLiteral("variant.d2v"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(variant);
        out.close();

        QString error;
        auto source = enc::D2vFrameSource::open(path, error);
        ASSERT_TRUE(source) << error.toStdString();
        enc::media::D2vDecoder decoder;
        ASSERT_TRUE(decoder.open(path, &error));
        const int w = decoder.info().width, h = decoder.info().height;
        QImage picture;
        for (const int n : {3, 17, 18, 26}) {
            ASSERT_TRUE(source->frame(n, picture, error)) << error.toStdString();
            ASSERT_EQ(picture.size(), QSize(w, h));
            const std::uint8_t* bgr = decoder.frame(n, &error);
            ASSERT_TRUE(bgr);
            double sum = 0;
            for (int y = 0; y < h; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    const std::uint8_t* p = bgr + (static_cast<size_t>(y) * w + x) * 3;
                    sum += std::abs(qBlue(line[x]) - p[0]) + std::abs(qGreen(line[x]) - p[1]) +
                           std::abs(qRed(line[x]) - p[2]);
                }
            }
            EXPECT_LT(sum / (3.0 * w * h), 2.0) << "frame " << n;
        }
    }
}

}  // namespace
