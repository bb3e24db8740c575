// AviSynth's filters that place, repeat or frame pictures: Letterbox, AddBorders,
// StackHorizontal / StackVertical, Interleave, Loop, ShowAlpha, ShowFrameNumber, ConvertBits, and
// the audio functions (accepted: there is no audio to change).
#include <cstring>

#include "avs/environment.h"
#include "avs/filters.h"
#include "avs/function_clip.h"
#include "avs/pixels.h"

namespace avs {

namespace {

// The values of COLOR (RGB) in each plane of FORMAT's frames (RGB32: the packed pixel's bytes).
std::array<int, 4> colourValues(PixelFormat format, int color) {
    const int r = (color >> 16) & 255, g = (color >> 8) & 255, b = color & 255;
    if (format == PixelFormat::RGB32) return {b, g, r, 255};
    const Yuv yuv = rgbToYuv601(r, g, b);
    return {yuv.y, yuv.u, yuv.v, 0};
}

// Fills the rectangle X0..X1 x Y0..Y1 of F (in pixels) with COLOR; edges even for 4:2:x formats.
void fillRect(Frame& f, int x0, int x1, int y0, int y1, const std::array<int, 4>& c) {
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = f.row(0, y);
        switch (f.format) {
        case PixelFormat::YV12:
            std::memset(row + x0, c[0], std::size_t(x1 - x0));
            if (y % 2 == 0) {
                std::memset(f.row(1, y / 2) + x0 / 2, c[1], std::size_t((x1 - x0) / 2));
                std::memset(f.row(2, y / 2) + x0 / 2, c[2], std::size_t((x1 - x0) / 2));
            }
            break;
        case PixelFormat::YUY2:
            for (int x = x0; x < x1; x += 2) {
                row[2 * x] = row[2 * x + 2] = std::uint8_t(c[0]);
                row[2 * x + 1] = std::uint8_t(c[1]);
                row[2 * x + 3] = std::uint8_t(c[2]);
            }
            break;
        case PixelFormat::RGB32:
            for (int x = x0; x < x1; ++x)
                for (int k = 0; k < 4; ++k) row[4 * x + k] = std::uint8_t(c[std::size_t(k)]);
            break;
        }
    }
}

// Copies SRC into DST at X, Y (pixels).
void blit(const Frame& src, Frame& dst, int x, int y) {
    for (int p = 0; p < src.planeCount(); ++p) {
        const int sx = p && src.format == PixelFormat::YV12 ? 1 : 0;
        const int bytesPerPixel = src.format == PixelFormat::RGB32  ? 4
                                  : src.format == PixelFormat::YUY2 ? 2
                                                                    : 1;
        for (int r = 0; r < src.planeHeight(p); ++r)
            std::memcpy(dst.row(p, (y >> sx) + r) + ((x >> sx) * bytesPerPixel), src.row(p, r),
                        std::size_t(src.rowBytes(p)));
    }
}

void checkEven(PixelFormat f, int horizontal, int vertical, const std::string& function) {
    if (f != PixelFormat::RGB32 && horizontal % 2) throw Error(function + ": YUV widths must be even");
    if (f == PixelFormat::YV12 && vertical % 2) throw Error(function + ": YV12 heights must be even");
}

Value letterbox(CallArgs& a) {
    const ClipPtr& c = a.clip(0);
    const VideoInfo vi = c->info();
    const int top = a[1].asInt(), bottom = a[2].asInt(), left = a.getInt(3, 0), right = a.getInt(4, 0);
    if (top < 0 || bottom < 0 || left < 0 || right < 0 || top + bottom > vi.height || left + right > vi.width)
        throw Error("LetterBox: You cannot specify letterboxing that is bigger than the picture.");
    checkEven(vi.format, left | right, top | bottom, "LetterBox");
    const auto colour = colourValues(vi.format, a.getInt(5, 0));
    return Value(functionClip(vi, {c}, [=](int n) {
        FramePtr src = c->frame(n);
        MutableFramePtr out = newFrameLike(vi);
        copyFrame(*src, *out);
        fillRect(*out, 0, vi.width, 0, top, colour);
        fillRect(*out, 0, vi.width, vi.height - bottom, vi.height, colour);
        fillRect(*out, 0, left, top, vi.height - bottom, colour);
        fillRect(*out, vi.width - right, vi.width, top, vi.height - bottom, colour);
        return FramePtr(out);
    }));
}

Value addBorders(CallArgs& a) {
    const ClipPtr& c = a.clip(0);
    const int left = a[1].asInt(), top = a[2].asInt(), right = a[3].asInt(), bottom = a[4].asInt();
    if (left < 0 || top < 0 || right < 0 || bottom < 0)
        throw Error("AddBorders: borders must not be negative");
    VideoInfo vi = c->info();
    checkEven(vi.format, left | right, top | bottom, "AddBorders");
    vi.width += left + right;
    vi.height += top + bottom;
    if (vi.width > 16384 || vi.height > 16384) throw Error("AddBorders: the picture would be too large");
    const auto colour = colourValues(vi.format, a.getInt(5, 0));
    return Value(functionClip(vi, {c}, [=](int n) {
        FramePtr src = c->frame(n);
        MutableFramePtr out = newFrameLike(vi);
        fillRect(*out, 0, vi.width, 0, vi.height, colour);
        blit(*src, *out, left, top);
        return FramePtr(out);
    }));
}

Value stack(CallArgs& a, bool horizontal) {
    const std::string function = horizontal ? "StackHorizontal" : "StackVertical";
    std::vector<ClipPtr> clips{a.clip(0)};
    for (const Value& v : a[1].asArray()) clips.push_back(v.asClip());
    VideoInfo vi = clips[0]->info();
    for (std::size_t i = 1; i < clips.size(); ++i) {
        const VideoInfo& o = clips[i]->info();
        if (o.format != vi.format) throw Error(function + ": image formats don't match");
        if ((horizontal ? o.height : o.width) != (horizontal ? vi.height : vi.width))
            throw Error(function +
                        (horizontal ? ": image heights don't match" : ": image widths don't match"));
        (horizontal ? vi.width : vi.height) += horizontal ? o.width : o.height;
        vi.frames = std::max(vi.frames, o.frames);
    }
    if (vi.width > 16384 || vi.height > 16384) throw Error(function + ": the picture would be too large");
    return Value(functionClip(vi, clips, [=](int n) {
        MutableFramePtr out = newFrameLike(vi);
        int at = 0;
        for (const ClipPtr& c : clips) {
            FramePtr f = c->frame(n);
            blit(*f, *out, horizontal ? at : 0, horizontal ? 0 : at);
            at += horizontal ? f->width : f->height;
        }
        return FramePtr(out);
    }));
}

Value interleave(CallArgs& a) {
    std::vector<ClipPtr> clips;
    for (const Value& v : a[0].asArray()) clips.push_back(v.asClip());
    VideoInfo vi = clips[0]->info();
    const int count = int(clips.size());
    int longest = 0;
    for (const ClipPtr& c : clips) {
        const VideoInfo& o = c->info();
        if (o.width != vi.width || o.height != vi.height || o.format != vi.format)
            throw Error("Interleave: video formats don't match");
        longest = std::max(longest, o.frames);
    }
    if (std::int64_t(longest) * count > 10000000) throw Error("Interleave: the clip would be too long");
    vi.frames = longest * count;
    setRate(vi, std::uint64_t(vi.fpsNum) * std::uint64_t(count), vi.fpsDen);
    return Value(functionClip(
        vi, clips, [clips, count](int n) { return clips[std::size_t(n % count)]->frame(n / count); },
        [clips, count](int n) { return clips[std::size_t(n % count)]->parity(n / count); }));
}

// Loop(times, start, end): frames START..END repeated TIMES times (-1: about ten million frames).
Value loop(CallArgs& a) {
    const ClipPtr& c = a.clip(0);
    VideoInfo vi = c->info();
    const int frames = vi.frames;
    const int start = std::clamp(a.getInt(2, 0), 0, std::max(frames - 1, 0));
    const int end = std::clamp(a.getInt(3, frames - 1), start, std::max(frames - 1, 0));
    const int length = end - start + 1;
    int times = a.getInt(1, -1);
    if (times < 0) times = std::max(1, 10000000 / std::max(length, 1));
    if (frames == 0 || times == 1) return Value(c);
    const std::int64_t total = std::int64_t(frames) + std::int64_t(times - 1) * length;
    if (total > 10000000) throw Error("Loop: the clip would be too long");
    vi.frames = int(total);
    auto map = [=](int n) {
        if (n < start) return n;
        if (n < start + std::int64_t(times) * length) return start + (n - start) % length;
        return int(n - std::int64_t(times - 1) * length);
    };
    return Value(functionClip(
        vi, {c}, [c, map](int n) { return c->frame(map(n)); },
        [c, map](int n) { return c->parity(map(n)); }));
}

Value showAlpha(CallArgs& a) {
    const ClipPtr& c = a.clip(0);
    const VideoInfo vi = c->info();
    if (vi.format != PixelFormat::RGB32) throw Error("ShowAlpha: RGB32 data only");
    if (a.has(1) && lowerAscii(a.getString(1, "")) != "rgb32")
        throw Error("ShowAlpha: only pixel_type \"RGB32\" is supported");
    return Value(
        rgb32PixelClip(c, [](const std::uint8_t* s, std::uint8_t* d) { d[0] = d[1] = d[2] = d[3] = s[3]; }));
}

// ShowFrameNumber(scroll, offset, x, y, font, size, text_color, halo_color): the number at the top
// left, or at X, Y.
Value showFrameNumber(CallArgs& a) {
    const ClipPtr& c = a.clip(0);
    const VideoInfo& vi = c->info();
    if (a.getBool(1, false)) throw Error("ShowFrameNumber: scroll is not supported");
    const float size = a.getFloat(6, 24);
    if (!(size > 0) || size > 1000) throw Error("ShowFrameNumber: invalid size");
    char text[96];
    std::snprintf(text, sizeof text, "%%{eif:round(t*%u/%u)+%d:d}", vi.fpsNum, vi.fpsDen, a.getInt(2, 0));
    char colour[16], halo[16];
    std::snprintf(colour, sizeof colour, "0x%06X", a.getInt(7, 0xFFFF00) & 0xFFFFFF);
    std::snprintf(halo, sizeof halo, "0x%06X", a.getInt(8, 0) & 0xFFFFFF);
    std::vector<std::pair<std::string, std::string>> options = {
        {"text", text},
        {"x", a.has(3) ? std::to_string(int(a.getFloat(3, 0))) : "4"},
        {"y", a.has(4) ? std::to_string(int(a.getFloat(4, 0))) : "4"},
        {"fontsize", std::to_string(int(size))},
        {"fontcolor", colour},
        {"borderw", "2"},
        {"bordercolor", halo},
    };
    if (a.has(5)) options.emplace_back("font", a.getString(5, "Arial"));
    return Value(drawTextClip(c, std::move(options), "ShowFrameNumber"));
}

}  // namespace

void registerLayoutFilters(Environment& env) {
    env.addFunction("Letterbox", "cii[]i[]i[color]i", letterbox);
    env.addFunction("AddBorders", "ciiii[color]i", addBorders);
    env.addFunction("StackHorizontal", "cc+", [](CallArgs& a) { return stack(a, true); });
    env.addFunction("StackVertical", "cc+", [](CallArgs& a) { return stack(a, false); });
    env.addFunction("Interleave", "c+", interleave);
    env.addFunction("Loop", "c[times]i[start]i[end]i", loop);
    env.addFunction("ShowAlpha", "c[pixel_type]s", showAlpha);
    env.addFunction(
        "ShowFrameNumber",
        "c[scroll]b[offset]i[x]f[y]f[font]s[size]f[text_color]i[halo_color]i[font_width]f[font_angle]f",
        showFrameNumber);
    env.addFunction("ConvertBits", "c[bits]i[truerange]b[dither]i[dither_bits]i[fulls]b[fulld]b",
                    [](CallArgs& a) {
                        if (a.getInt(1, 8) != 8)
                            throw Error("ConvertBits: only 8 bits per sample are supported");
                        return a[0];
                    });
    // There is no audio: what scripts do to it changes nothing here.
    for (const char* audio : {"Normalize", "KillAudio", "EnsureVBRMP3Sync", "ConvertToMono",
                              "ConvertAudioTo16bit", "ConvertAudioToFloat"})
        env.addFunction(audio, "c[volume]f[show]b", [](CallArgs& a) { return a[0]; });
    for (const char* audio : {"DelayAudio", "Amplify", "AmplifydB", "ResampleAudio", "SSRC", "GetChannel"})
        env.addFunction(audio, "cf*[fast]b", [](CallArgs& a) { return a[0]; });
}

}  // namespace avs
