// AviSynth's colour and level filters: Tweak, Levels, Greyscale, Limiter, MergeLuma / MergeChroma
// and the fades (FadeIn / FadeOut / FadeIO, with their 0 and 2 variants), with AviSynth 2.5's
// integer arithmetic.
#include <array>
#include <cmath>

#include "avs/environment.h"
#include "avs/filters.h"
#include "avs/function_clip.h"
#include "avs/pixels.h"
#include "avs/planar.h"
#include "avs/splice.h"

namespace avs {

namespace {

using Lut = std::array<std::uint8_t, 256>;

void requireYuv(const ClipPtr& c, const std::string& function) {
    if (c->info().format == PixelFormat::RGB32) throw Error(function + ": YUV data only (no RGB)");
}

void applyLut(const PlaneView& s, const PlaneRef& d, const Lut& lut) {
    for (int y = 0; y < s.height; ++y) {
        const std::uint8_t* in = s.row(y);
        std::uint8_t* out = d.row(y);
        for (int x = 0; x < s.width; ++x) out[x] = lut[in[x]];
    }
}

// Every plane of CLIP through a table: LUMA for Y (and for all of RGB), CHROMA for U and V.
ClipPtr lutClip(const ClipPtr& c, const Lut& luma, const Lut& chroma) {
    const VideoInfo& vi = c->info();
    return functionClip(vi, {c}, [c, luma, chroma, vi](int n) {
        PlanarInput in(c->frame(n));
        PlanarOutput out(vi.format, vi.width, vi.height);
        for (int p = 0; p < out.count(); ++p)
            applyLut(in.plane(p), out.plane(p), isChromaPlane(vi.format, p) ? chroma : luma);
        return out.finish();
    });
}

// Tweak(hue, sat, bright, cont, coring): luma ((y-16)*cont >> 9) + bright + 16, chroma rotated by
// hue and scaled by sat around 128 in 12- and 9-bit fixed point; coring keeps 16-235 / 16-240.
Value tweak(CallArgs& a) {
    const ClipPtr& c = a.clip(0);
    requireYuv(c, "Tweak");
    const double hue = a.getFloat(1, 0), sat = a.getFloat(2, 1), bright = a.getFloat(3, 0),
                 cont = a.getFloat(4, 1);
    const bool coring = a.getBool(5, true);
    if (hue < -180 || hue > 180) throw Error("Tweak: Hue must be between -180 and 180.");
    if (sat < 0 || sat > 10) throw Error("Tweak: Saturation must be between 0 and 10.");
    if (bright < -255 || bright > 255) throw Error("Tweak: Brightness must be between -255 and 255.");
    if (cont < 0 || cont > 10) throw Error("Tweak: Contrast must be between 0 and 10.");
    for (std::size_t i = 7; i <= 11; ++i)
        if (a.has(i))
            throw Error(
                "Tweak: startHue, endHue, maxSat, minSat and interp are not supported (the whole picture "
                "is tweaked)");
    const double radians = hue * M_PI / 180.0;
    const int sin = int(std::sin(radians) * 4096 + 0.5), cos = int(std::cos(radians) * 4096 + 0.5);
    const int satFix = int(sat * 512 + 0.5), contFix = int(cont * 512 + 0.5), brightInt = int(bright);
    const int minY = coring ? 16 : 0, maxY = coring ? 235 : 255, minC = coring ? 16 : 0,
              maxC = coring ? 240 : 255;
    const VideoInfo vi = c->info();
    return Value(functionClip(vi, {c}, [=](int n) {
        PlanarInput in(c->frame(n));
        PlanarOutput out(vi.format, vi.width, vi.height);
        const PlaneView &y = in.plane(0), &u = in.plane(1), &v = in.plane(2);
        for (int r = 0; r < y.height; ++r)
            for (int x = 0; x < y.width; ++x)
                out.plane(0).row(r)[x] = std::uint8_t(
                    std::clamp((((y.row(r)[x] - 16) * contFix) >> 9) + brightInt + 16, minY, maxY));
        for (int r = 0; r < u.height; ++r)
            for (int x = 0; x < u.width; ++x) {
                const int du = u.row(r)[x] - 128, dv = v.row(r)[x] - 128;
                const int ux = (du * cos + dv * sin) >> 12, vx = (dv * cos - du * sin) >> 12;
                out.plane(1).row(r)[x] = std::uint8_t(std::clamp(((ux * satFix) >> 9) + 128, minC, maxC));
                out.plane(2).row(r)[x] = std::uint8_t(std::clamp(((vx * satFix) >> 9) + 128, minC, maxC));
            }
        return out.finish();
    }));
}

// Levels(input_low, gamma, input_high, output_low, output_high, coring).
Value levels(CallArgs& a) {
    const ClipPtr& c = a.clip(0);
    const int inLo = a[1].asInt(), inHi = a[3].asInt(), outLo = a[4].asInt(), outHi = a[5].asInt();
    const double gamma = a[2].asFloat();
    if (!(gamma > 0)) throw Error("Levels: gamma must be positive");
    const bool rgb = c->info().format == PixelFormat::RGB32;
    const bool coring = a.getBool(6, true) && !rgb;
    const int divisor = inHi - inLo + (inHi == inLo);
    Lut luma{}, chroma{};
    for (int i = 0; i < 256; ++i) {
        double p = coring ? ((i - 16) * (255.0 / 219.0) - inLo) / divisor : double(i - inLo) / divisor;
        p = std::pow(std::clamp(p, 0.0, 1.0), 1.0 / gamma) * (outHi - outLo) + outLo;
        const int pp = coring ? int(p * (219.0 / 255.0) + 16.5) : int(std::floor(p + 0.5));
        luma[std::size_t(i)] = std::uint8_t(std::clamp(pp, coring ? 16 : 0, coring ? 235 : 255));
        const int q = ((divisor >> 1) + (i - 128) * (outHi - outLo)) / divisor + 128;
        chroma[std::size_t(i)] = std::uint8_t(std::clamp(q, coring ? 16 : 0, coring ? 240 : 255));
    }
    return Value(lutClip(c, luma, rgb ? luma : chroma));
}

// Greyscale: YUV chroma set to 128; RGB channels set to their Rec.601 luma.
Value greyscale(CallArgs& a) {
    const ClipPtr& c = a.clip(0);
    const VideoInfo vi = c->info();
    if (a.has(1) && lowerAscii(a.getString(1, "")) != "rec601")
        throw Error("Greyscale: only matrix \"rec601\" is supported");
    if (vi.format != PixelFormat::RGB32) {
        Lut identity{}, grey{};
        for (int i = 0; i < 256; ++i) identity[std::size_t(i)] = std::uint8_t(i), grey[std::size_t(i)] = 128;
        return Value(lutClip(c, identity, grey));
    }
    return Value(rgb32PixelClip(c, [](const std::uint8_t* s, std::uint8_t* d) {
        const int g = (19595 * s[2] + 38470 * s[1] + 7471 * s[0] + 32768) >> 16;
        d[0] = d[1] = d[2] = std::uint8_t(g);
        d[3] = s[3];
    }));
}

// MergeLuma / MergeChroma: the planes of OTHER mixed into CLIP's with WEIGHT (15-bit fixed point).
ClipPtr mergePlanes(const ClipPtr& c, const ClipPtr& other, float weight, bool luma,
                    const std::string& function) {
    requireYuv(c, function);
    const VideoInfo vi = c->info();
    const VideoInfo& o = other->info();
    if (o.width != vi.width || o.height != vi.height || o.format != vi.format)
        throw Error(function + ": Images must have same width, height and colorspace");
    if (weight < 0 || weight > 1) throw Error(function + ": weight must be between 0.0 and 1.0");
    const int w = int(weight * 32768.0f + 0.5f);
    return functionClip(vi, {c, other}, [=](int n) {
        PlanarInput base(c->frame(n)), with(other->frame(n));
        PlanarOutput out(vi.format, vi.width, vi.height);
        for (int p = 0; p < out.count(); ++p) {
            if ((p == 0) != luma) {
                copyPlane(base.plane(p), out.plane(p));
                continue;
            }
            const PlaneView &s = base.plane(p), &t = with.plane(p);
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x)
                    out.plane(p).row(y)[x] =
                        std::uint8_t((s.row(y)[x] * (32768 - w) + t.row(y)[x] * w + 16384) >> 15);
        }
        return out.finish();
    });
}

// Dissolve of A into B over OVERLAP frames: in the overlap's frame k, B weighs (k+1)/(overlap+1).
ClipPtr dissolve(const ClipPtr& a, const ClipPtr& b, int overlap) {
    VideoInfo vi = a->info();
    const int fadeStart = vi.frames - overlap;
    vi.frames = vi.frames + b->info().frames - overlap;
    return functionClip(vi, {a, b}, [=](int n) -> FramePtr {
        if (n < fadeStart) return a->frame(n);
        if (n >= a->info().frames) return b->frame(n - fadeStart);
        const int weight = ((n - fadeStart + 1) * 32767) / (overlap + 1);
        FramePtr x = a->frame(n), y = b->frame(n - fadeStart);
        MutableFramePtr out = newFrameLike(vi);
        for (int p = 0; p < out->planeCount(); ++p)
            for (int r = 0; r < out->planeHeight(p); ++r) {
                const std::uint8_t *s = x->row(p, r), *t = y->row(p, r);
                std::uint8_t* d = out->row(p, r);
                for (int i = 0; i < out->rowBytes(p); ++i)
                    d[i] = std::uint8_t((s[i] * (32767 - weight) + t[i] * weight + 16384) >> 15);
            }
        return out;
    });
}

// A clip of LENGTH frames of COLOR (RGB) shaped like C.
ClipPtr colourClip(const ClipPtr& c, int length, int color) {
    VideoInfo vi = c->info();
    vi.frames = length;
    MutableFramePtr f = newFrameLike(vi);
    const int r = (color >> 16) & 255, g = (color >> 8) & 255, b = color & 255;
    if (vi.format == PixelFormat::RGB32) {
        for (int y = 0; y < vi.height; ++y)
            for (int x = 0; x < vi.width; ++x) {
                std::uint8_t* p = f->row(0, y) + 4 * x;
                p[0] = std::uint8_t(b), p[1] = std::uint8_t(g), p[2] = std::uint8_t(r), p[3] = 255;
            }
    } else {
        const Yuv yuv = rgbToYuv601(r, g, b);
        PlanarOutput out(vi.format, vi.width, vi.height);
        const int values[3] = {yuv.y, yuv.u, yuv.v};
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < out.plane(p).height; ++y)
                std::memset(out.plane(p).row(y), values[p], std::size_t(out.plane(p).width));
        FramePtr done = out.finish();
        return functionClip(vi, {c}, [done](int) { return done; });
    }
    FramePtr done = f;
    return functionClip(vi, {c}, [done](int) { return done; });
}

// FadeOut: the last NUM frames dissolve into COLOR, then EXTRA frames of it (FadeOut0: none,
// FadeOut: 1, FadeOut2: 2); FadeIn mirrors it at the start; FadeIO does both.
ClipPtr fade(const ClipPtr& c, int frames, int color, int extra, bool in, bool out,
             const std::string& function) {
    if (frames < 0) throw Error(function + ": the number of frames must not be negative");
    if (frames > c->info().frames) throw Error(function + ": the fade is longer than the clip");
    ClipPtr r = c;
    if (out) r = dissolve(r, colourClip(r, frames + extra, color), frames);
    if (in) r = dissolve(colourClip(r, frames + extra, color), r, frames);
    return r;
}

}  // namespace

ClipPtr limiter(const ClipPtr& c, int minY, int maxY, int minC, int maxC) {
    requireYuv(c, "Limiter");
    Lut luma{}, chroma{};
    for (int i = 0; i < 256; ++i) {
        luma[std::size_t(i)] = std::uint8_t(std::clamp(i, minY, maxY));
        chroma[std::size_t(i)] = std::uint8_t(std::clamp(i, minC, maxC));
    }
    return lutClip(c, luma, chroma);
}

void registerColorFilters(Environment& env) {
    env.addFunction(
        "Tweak",
        "c[hue]f[sat]f[bright]f[cont]f[coring]b[sse]b[startHue]f[endHue]f[maxSat]f[minSat]f[interp]f", tweak);
    env.addFunction("Levels", "cifiii[coring]b[dither]b", levels);
    env.addFunction("Greyscale", "c[matrix]s", greyscale);
    env.addFunction("Grayscale", "c[matrix]s", greyscale);
    env.addFunction("Limiter", "c[min_luma]i[max_luma]i[min_chroma]i[max_chroma]i[show]s", [](CallArgs& a) {
        if (a.has(5)) throw Error("Limiter: show is not supported");
        return Value(
            limiter(a.clip(0), a.getInt(1, 16), a.getInt(2, 235), a.getInt(3, 16), a.getInt(4, 240)));
    });
    env.addFunction("MergeLuma", "cc[weight]f", [](CallArgs& a) {
        return Value(mergePlanes(a.clip(0), a.clip(1), a.getFloat(2, 1.0f), true, "MergeLuma"));
    });
    env.addFunction("MergeChroma", "cc[weight]f", [](CallArgs& a) {
        return Value(mergePlanes(a.clip(0), a.clip(1), a.getFloat(2, 1.0f), false, "MergeChroma"));
    });
    static const struct {
        const char* name;
        int extra;
        bool in, out;
    } fades[] = {{"FadeIn", 1, true, false},  {"FadeIn0", 0, true, false},  {"FadeIn2", 2, true, false},
                 {"FadeOut", 1, false, true}, {"FadeOut0", 0, false, true}, {"FadeOut2", 2, false, true},
                 {"FadeIO", 1, true, true},   {"FadeIO0", 0, true, true},   {"FadeIO2", 2, true, true}};
    for (const auto& f : fades) {
        const std::string name = f.name;
        const int extra = f.extra;
        const bool in = f.in, out = f.out;
        env.addFunction(name, "ci[color]i[fps]f", [=](CallArgs& a) {
            return Value(fade(a.clip(0), a[1].asInt(), a.getInt(2, 0), extra, in, out, name));
        });
    }
}

}  // namespace avs
