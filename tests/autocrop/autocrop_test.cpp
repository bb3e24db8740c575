// Border measurement and rounding of the automatic crop, on synthetic frames.
#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

#include <vector>

#include "source/autocrop.h"
#include "source/frame_source.h"

namespace enc {
namespace {

// A black frame with a grey picture filling the rectangle PICTURE.
QImage frameWithPicture(int width, int height, QRect picture, QImage::Format format = QImage::Format_BGR888) {
    QImage frame(width, height, format);
    frame.fill(Qt::black);
    QPainter painter(&frame);
    painter.fillRect(picture, QColor(120, 90, 60));
    return frame;
}

CropEdges measured(const std::vector<QImage>& frames) {
    PictureBounds bounds = emptyPictureBounds(frames.front().width(), frames.front().height());
    for (const QImage& frame : frames) checkFrameCrop(frame, bounds);
    return evenCrop(cropWithMargin(bounds, frames.front().width(), frames.front().height()));
}

TEST(Autocrop, PictureOrDarkPixel) {
    EXPECT_FALSE(isBrightPixel(0, 0, 0));
    EXPECT_FALSE(isBrightPixel(15, 15, 15));
    EXPECT_TRUE(isBrightPixel(16, 0, 0));
    EXPECT_TRUE(isBrightPixel(0, 16, 0));
    EXPECT_TRUE(isBrightPixel(0, 0, 16));
}

// A row of 720 is dark with up to 720 div 50 = 14 picture pixels; a column of 576 with up to 11.
TEST(Autocrop, DarkLinesTolerateAFiftiethOfPicture) {
    for (const QImage::Format format :
         {QImage::Format_BGR888, QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32,
          QImage::Format_RGB16, QImage::Format_Grayscale8}) {
        QImage frame(720, 576, format);
        frame.fill(Qt::black);
        for (int x = 0; x < 14; ++x) frame.setPixelColor(x * 50, 3, QColor(200, 200, 200));
        for (int y = 0; y < 11; ++y) frame.setPixelColor(5, y * 50, QColor(200, 200, 200));
        frame.setPixelColor(700, 4, QColor(15, 15, 15));  // just too dark to count
        SCOPED_TRACE(format);
        EXPECT_TRUE(rowIsDark(frame, 3));
        EXPECT_TRUE(rowIsDark(frame, 4));
        EXPECT_TRUE(columnIsDark(frame, 5));
        frame.setPixelColor(710, 3, QColor(200, 200, 200));
        frame.setPixelColor(5, 560, QColor(200, 200, 200));
        EXPECT_FALSE(rowIsDark(frame, 3));
        EXPECT_FALSE(columnIsDark(frame, 5));
    }
}

struct CropCase {
    const char* name;
    int width, height;
    QRect picture;
    CropEdges expected;
};

TEST(Autocrop, BordersBecomeEvenCropsWithTheirMargin) {
    const CropCase cases[] = {
        // Rows 72..503: top 72+1 -> 74; bottom 576-503 = 73, +1 -> 74; right 720-719 = 1, +1 -> 2.
        {"letterbox", 720, 576, QRect(0, 72, 720, 432), {74, 74, 0, 2}},
        // No border: bottom and right still count 1 (+1 -> 2); top + bottom = 2 so top grows by 2.
        {"no border", 720, 576, QRect(0, 0, 720, 576), {2, 2, 0, 2}},
        // Rows 71..504: top 72; bottom 72+1 = 73 -> 74; 146 is not a multiple of 4 -> top 74.
        {"odd letterbox", 720, 576, QRect(0, 71, 720, 434), {74, 74, 0, 2}},
        // Columns 8..711: left 8+1 -> 10; right 720-711 = 9, +1 -> 10.
        {"letterbox and pillarbox", 720, 576, QRect(8, 72, 704, 432), {74, 74, 10, 10}},
        // Rows 3..283 and columns 5..347 of 353 x 287: top 4; bottom 4+1 -> 6; sum 10 -> top 6;
        // left 6; right 353-347 = 6, +1 -> 8.
        {"odd frame size", 353, 287, QRect(5, 3, 343, 281), {6, 6, 6, 8}},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(measured({frameWithPicture(c.width, c.height, c.picture)}), c.expected);
    }
}

TEST(Autocrop, AnAllBlackFrameStopsAtTheMiddleLines) {
    const QImage black = frameWithPicture(720, 576, QRect());
    PictureBounds bounds = emptyPictureBounds(720, 576);
    checkFrameCrop(black, bounds);
    EXPECT_EQ(bounds.firstRow, 288);
    EXPECT_EQ(bounds.lastRow, 288);
    EXPECT_EQ(bounds.firstColumn, 360);
    EXPECT_EQ(bounds.lastColumn, 360);
    EXPECT_EQ(measured(std::vector<QImage>(7, black)), (CropEdges{290, 290, 362, 362}));
}

TEST(Autocrop, NoiseInTheBarsDoesNotEndThem) {
    QImage frame = frameWithPicture(720, 576, QRect(0, 72, 720, 432));
    for (int y = 0; y < 72; ++y)
        for (int k = 0; k < 14; ++k) frame.setPixelColor((y * 37 + k * 51) % 720, y, QColor(255, 255, 255));
    EXPECT_EQ(measured({frame}), (CropEdges{74, 74, 0, 2}));
}

TEST(Autocrop, TheSmallestBorderOverTheSamplesWins) {
    const QImage wide = frameWithPicture(720, 576, QRect(0, 80, 720, 416));
    const QImage dark = frameWithPicture(720, 576, QRect(20, 100, 600, 300));
    const QImage tall = frameWithPicture(720, 576, QRect(0, 72, 720, 432));
    // A dark scene keeps no sample from showing the whole picture.
    EXPECT_EQ(measured({wide, dark, tall, dark}), (CropEdges{74, 74, 0, 2}));
}

TEST(Autocrop, TinyAndEmptyFramesDoNotBreakTheScan) {
    for (const QSize size : {QSize(1, 1), QSize(2, 2), QSize(1, 7), QSize(9, 1)}) {
        const QImage frame = frameWithPicture(size.width(), size.height(), QRect());
        PictureBounds bounds = emptyPictureBounds(size.width(), size.height());
        checkFrameCrop(frame, bounds);
        const CropEdges crop = evenCrop(cropWithMargin(bounds, size.width(), size.height()));
        EXPECT_GE(crop.top, 0);
        EXPECT_EQ(crop.top % 2 + crop.bottom % 2 + crop.left % 2 + crop.right % 2, 0);
    }
    PictureBounds bounds = emptyPictureBounds(720, 576);
    checkFrameCrop(QImage(), bounds);
    EXPECT_EQ(bounds.firstRow, 576);
    EXPECT_FALSE(rowIsDark(frameWithPicture(4, 4, QRect(0, 0, 4, 4)), 2));
    EXPECT_TRUE(rowIsDark(QImage(), 0));
}

TEST(Autocrop, EvenRounding) {
    EXPECT_EQ(evenCrop({73, 74, 1, 2}), (CropEdges{74, 74, 2, 2}));
    EXPECT_EQ(evenCrop({72, 74, 0, 0}), (CropEdges{74, 74, 0, 0}));
    EXPECT_EQ(evenCrop({0, 0, 0, 0}), (CropEdges{0, 0, 0, 0}));
    EXPECT_EQ(evenCrop({3, 3, 3, 3}), (CropEdges{4, 4, 4, 4}));
}

TEST(Autocrop, SevenSamplesSpreadOverTheFilm) {
    EXPECT_EQ(autocropSampleFrames(135000),
              (std::vector<int>{19285, 38570, 57855, 77140, 96425, 115710, 134995}));
    EXPECT_EQ(autocropSampleFrames(50), (std::vector<int>{7, 14, 21, 28, 35, 42, 49}));
    EXPECT_EQ(autocropSampleFrames(5), std::vector<int>(7, 0));
    EXPECT_EQ(autocropSampleFrames(1), std::vector<int>(7, 0));
}

// A film whose frames are made on demand; it records which ones were asked for.
class SyntheticSource : public FrameSource {
public:
    SyntheticSource(int frames, QRect picture) : frames_(frames), picture_(picture) {}
    int width() const override { return 720; }
    int height() const override { return 576; }
    int frameCount() const override { return frames_; }
    double fps() const override { return 25; }
    bool frame(int n, QImage& picture, QString& error) override {
        fetched.push_back(n);
        if (n == failAt) {
            error = QStringLiteral("damaged picture");
            return false;
        }
        picture = frameWithPicture(720, 576, picture_, QImage::Format_BGR888);
        return true;
    }
    std::vector<int> fetched;
    int failAt = -1;

private:
    int frames_;
    QRect picture_;
};

TEST(Autocrop, DetectsOnTheSamplesOfASource) {
    SyntheticSource source(50, QRect(8, 72, 704, 432));
    QString error;
    std::vector<int> told;
    const auto crop = detectCrop(source, error, [&](int sample, int samples) {
        EXPECT_EQ(samples, 7);
        told.push_back(sample);
        return true;
    });
    ASSERT_TRUE(crop.has_value()) << qPrintable(error);
    EXPECT_EQ(*crop, (CropEdges{74, 74, 10, 10}));
    EXPECT_EQ(source.fetched, (std::vector<int>{7, 14, 21, 28, 35, 42, 49}));
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(Autocrop, AFetchFailureOrACancelEndsTheRunWithAReason) {
    SyntheticSource broken(50, QRect(0, 72, 720, 432));
    broken.failAt = 21;
    QString error;
    EXPECT_FALSE(detectCrop(broken, error).has_value());
    EXPECT_EQ(error, "damaged picture");
    EXPECT_EQ(broken.fetched.back(), 21);

    SyntheticSource source(50, QRect(0, 72, 720, 432));
    EXPECT_FALSE(detectCrop(source, error, [](int sample, int) { return sample < 3; }).has_value());
    EXPECT_EQ(error, "cancelled");
    EXPECT_EQ(source.fetched.size(), 2u);
}

}  // namespace
}  // namespace enc
