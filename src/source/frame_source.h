#pragma once
#include <QImage>
#include <QString>

namespace enc {

// The opened film as the windows see it: its size, length and rate, and any frame by number.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int frameCount() const = 0;
    virtual double fps() const = 0;
    // Frame N as a picture of width() x height(); false with ERROR set when it cannot be had.
    virtual bool frame(int n, QImage& picture, QString& error) = 0;
};

}  // namespace enc
