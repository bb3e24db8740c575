// The PNG writer: what it writes reads back, pixel for pixel, in another PNG reader (Qt's).
#include <gtest/gtest.h>

#include <QImage>
#include <random>
#include <vector>

#include "media/png_writer.h"

using namespace enc::media;

namespace {

struct Case {
    const char* name;
    int width;
    int height;
    int padding;  // bytes past each row's pixels
    PixelOrder order;
};

TEST(PngWriter, ReadsBackPixelForPixel) {
    // Rows of padding, both byte orders, a single pixel, and pictures that fill stored deflate
    // blocks (65535 bytes each) exactly or spill into further ones.
    const Case cases[] = {
        {"one pixel", 1, 1, 0, PixelOrder::Rgb24},
        {"odd size, padded rows, BGR", 7, 5, 3, PixelOrder::Bgr24},
        {"padded rows, RGB", 6, 4, 5, PixelOrder::Rgb24},
        {"several deflate blocks, BGR", 720, 100, 0, PixelOrder::Bgr24},
        {"exactly one full block", 1456, 15, 0, PixelOrder::Rgb24},  // (1456 * 3 + 1) * 15 = 65535
        {"exactly two full blocks", 1456, 30, 1, PixelOrder::Bgr24},
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::ptrdiff_t stride = c.width * 3 + c.padding;
        std::vector<std::uint8_t> pixels(static_cast<size_t>(stride * c.height));
        for (auto& p : pixels) p = static_cast<std::uint8_t>(random());
        const QByteArray png = encodePng({pixels.data(), c.width, c.height, stride, c.order});
        ASSERT_FALSE(png.isEmpty());

        QImage image;
        ASSERT_TRUE(image.loadFromData(png, "PNG"));
        ASSERT_EQ(image.width(), c.width);
        ASSERT_EQ(image.height(), c.height);
        EXPECT_FALSE(image.hasAlphaChannel());
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t* p = pixels.data() + y * stride + x * 3;
                const QRgb expected =
                    c.order == PixelOrder::Rgb24 ? qRgb(p[0], p[1], p[2]) : qRgb(p[2], p[1], p[0]);
                ASSERT_EQ(image.pixel(x, y), expected) << "at " << x << "," << y;
            }
    }
}

TEST(PngWriter, NoPictureNoFile) {
    const std::uint8_t pixel[3] = {};
    EXPECT_TRUE(encodePng({pixel, 0, 1, 3, PixelOrder::Rgb24}).isEmpty());
    EXPECT_TRUE(encodePng({pixel, 1, 0, 3, PixelOrder::Rgb24}).isEmpty());
    EXPECT_TRUE(encodePng({nullptr, 1, 1, 3, PixelOrder::Rgb24}).isEmpty());
    EXPECT_TRUE(encodePng({pixel, 1 << 20, 1 << 12, 3, PixelOrder::Rgb24}).isEmpty());  // past the size limit
}

}  // namespace
