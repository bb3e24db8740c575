// Built-in filters on generated clips: sizes, counts, rates, errors and pixels.
#include <gtest/gtest.h>
#include <zimg.h>

#include <cmath>

#include "avs/avs.h"
#include "avs/planar.h"
#include "avs_test_support.h"

namespace {
using enc::test::samePixels;

// A PAL DVD-like source: 720x576 YV12, 1000 frames, 25 fps, top field first.
const std::string kPal = "TestPattern(720, 576, 1000, \"YV12\", 25, 1, true)\n";

// Hands back the OpenResult as it is, so a case that has to fail can read error and errorLine.
// Tests that need a working script go through mustOpen.
avs::OpenResult open(const std::string& script) { return avs::openScriptText(script, ".", "f.avs", {false}); }

// A failed open is recorded with the script and its error, but the test goes on, because a fatal
// gtest check can't stand in a function that returns a value. The caller therefore has to test the
// returned pointer before using it.
std::shared_ptr<avs::Script> mustOpen(const std::string& script) {
    avs::OpenResult r = open(script);
    EXPECT_TRUE(r.ok()) << script << "\n" << r.error;
    return r.script;
}

// The index counts bytes in the row, which are samples only in planar formats such as YV12. Chroma
// planes take their own coordinates, half the luma ones in both directions. It adds no range
// check, so callers must stay inside the plane.
int px(const avs::FramePtr& f, int plane, int x, int y) { return f->row(plane, y)[x]; }

TEST(AvsFilters, MetadataFollowsAviSynthRules) {
    // Crop(8,72,-8,-72) leaves 720-8-8 = 704 by 576-72-72 = 432. A negative second number in Trim
    // is a frame count, so Trim(100,-50) gives 50. SelectRangeEvery(140,14) finds 7 full ranges in
    // 1000 frames and 14 more frames in the remaining 20, so 8 * 14 = 112.
    const struct {
        const char* line;
        int width, height, frames;
        // Numerator and denominator are compared one by one, so the rate must come out in exactly
        // this form: 50/2 would fail where 25/1 is expected.
        unsigned num, den;
        // Stays true when SelectEven or SelectOdd follows SeparateFields, although the rate is
        // back at 25 by then. Bob doubles count and rate too, but its result is not field-based.
        bool fieldBased;
    } cases[] = {
        {"Crop(8,72,-8,-72)", 704, 432, 1000, 25, 1, false},
        {"Crop(8,72,-8,-74,align=true)", 704, 430, 1000, 25, 1, false},
        {"Crop(0,0,0,0)", 720, 576, 1000, 25, 1, false},
        {"Trim(100,0)", 720, 576, 900, 25, 1, false},
        {"Trim(100,-50)", 720, 576, 50, 25, 1, false},
        {"Trim(990,1200)", 720, 576, 10, 25, 1, false},
        {"Trim(1200,0)", 720, 576, 1, 25, 1, false},
        {"Trim(5,3)", 720, 576, 1, 25, 1, false},
        {"SelectRangeEvery(300,25)", 720, 576, 100, 25, 1, false},
        {"SelectRangeEvery(140,14)", 720, 576, 112, 25, 1, false},
        {"SeparateFields()", 720, 288, 2000, 50, 1, true},
        {"SeparateFields\nSelectOdd", 720, 288, 1000, 25, 1, true},
        {"SeparateFields.SelectEven()", 720, 288, 1000, 25, 1, true},
        {"Bob()", 720, 576, 2000, 50, 1, false},
        {"Bob()\nSelectOdd()", 720, 576, 1000, 25, 1, false},
        {"Bob(height=288)", 720, 288, 2000, 50, 1, false},
        {"Bob(640,272)\nSelectOdd()", 720, 576, 1000, 25, 1, false},  // b and c, as AviSynth reads it
        {"ReduceBy2()", 360, 288, 1000, 25, 1, false},
        {"LanczosResize(640,352)", 640, 352, 1000, 25, 1, false},
        {"BicubicResize(640,272,0.333,0.333)", 640, 272, 1000, 25, 1, false},
        {"BilinearResize(512,384)", 512, 384, 1000, 25, 1, false},
        {"SimpleResize(640,272)", 640, 272, 1000, 25, 1, false},
        {"TomsMoComp "
         "(1,15,1)\nFluxSmooth(7,7)\nConvolution3D(preset=\"movieHQ\")\nUndot()\nBlur(1.0)\nLumaFilter()",
         720, 576, 1000, 25, 1, false},
        {"UnFilter(-5,-5)\nMipSmooth(preset=\"MovieHQ\")\nTemporalCleaner()\nmonitorfilter()", 720, 576, 1000,
         25, 1, false},
        {"ConvertToYUY2()", 720, 576, 1000, 25, 1, false},
        {"converttorgb32", 720, 576, 1000, 25, 1, false},
        {"ConvertToYUY2\nConvertToYV12()", 720, 576, 1000, 25, 1, false},
        {"a = Trim(0,9)\nb = Trim(20,29)\na + b ++ a", 720, 576, 30, 25, 1, false},
    };
    for (const auto& c : cases) {
        auto s = mustOpen(kPal + c.line);
        // mustOpen has already recorded the failure, so the remaining cases can still run.
        if (!s) continue;
        const avs::VideoInfo& vi = s->info();
        // Fetching the last frame shows that the announced length can really be delivered. A Trim
        // past the end, such as Trim(1200,0), still has one frame, so the index here is 0 and not
        // negative.
        EXPECT_NE(s->frame(vi.frames - 1), nullptr);
        EXPECT_EQ(vi.width, c.width) << c.line;
        EXPECT_EQ(vi.height, c.height) << c.line;
        EXPECT_EQ(vi.frames, c.frames) << c.line;
        EXPECT_EQ(vi.fpsNum, c.num) << c.line;
        EXPECT_EQ(vi.fpsDen, c.den) << c.line;
        EXPECT_EQ(vi.fieldBased, c.fieldBased) << c.line;
    }
}

TEST(AvsFilters, AviSynthErrors) {
    // The cases sit just beyond a limit: Crop(0,0,-2,0) leaves a width of 718, which is no
    // multiple of 4, and Crop(0,0,0,-2) leaves a height of 574, which fails the same way for
    // SeparateFields. SelectOdd halves 25 fps to 12.5, so the clip can't be joined to its source.
    const struct {
        const char* line;
        const char* text;
    } cases[] = {
        {"Crop(7,0,-8,0)", "even numbers (left side)"},
        {"Crop(8,0,-7,0)", "even numbers (right side)"},
        {"Crop(-2,0,0,0)", "Top and Left"},
        {"Crop(0,0,800,0)", "enlarge"},
        {"Crop(0,0,-720,0)", "width is 0 or less"},
        {"BicubicResize(641,352)", "multiple of 2"},
        {"LanczosResize(0,352)", "Width must be greater than 0"},
        {"last + LanczosResize(640,352)", "Frame sizes don't match"},
        {"last + ConvertToYUY2()", "Video formats don't match"},
        {"last + SelectOdd()", "framerate doesn't match"},
        {"SeparateFields().SeparateFields()", "frame-based material"},
        {"Crop(0,0,0,-2).SeparateFields()", "multiple of 4"},
        {"Blur(2.0)", "between -1.0 and 1.58"},
        {"Crop(0,0,-2,0).ReduceBy2()", "multiples of 4"},
        {"TomsMoComp(1,15)", "Invalid arguments"},
    };
    for (const auto& c : cases) {
        avs::OpenResult r = open(kPal + c.line);
        ASSERT_FALSE(r.ok()) << c.line;
        EXPECT_NE(r.error.find(c.text), std::string::npos) << c.line << " -> " << r.error;
        EXPECT_EQ(r.errorLine, 2) << c.line;
    }
}

// The scripts build their patterns separately, so comparing them needs a generator that gives the
// same picture for the same frame number.
TEST(AvsFilters, CropTrimSpliceAndFieldsPickTheRightPixels) {
    auto src = mustOpen(kPal);
    auto crop = mustOpen(kPal + "Crop(8,72,-8,-72)");
    auto trim = mustOpen(kPal + "Trim(10,20)");
    auto splice = mustOpen(kPal + "Trim(0,4) + Trim(500,509)");
    auto fields = mustOpen(kPal + "SeparateFields()");
    auto odd = mustOpen(kPal + "SeparateFields\nSelectOdd");
    auto bff = mustOpen(kPal + "AssumeBFF().SeparateFields()");
    auto sre = mustOpen(kPal + "SelectRangeEvery(300,25)");
    ASSERT_TRUE(src && crop && trim && splice && fields && odd && bff && sre);

    avs::FramePtr s7 = src->frame(7), c7 = crop->frame(7);
    // The points are the first pixel, one inside and the last pixel of the 704x432 result, so a
    // wrong offset or a short row shows at either end.
    for (auto [x, y] : {std::pair{0, 0}, {100, 33}, {703, 431}}) {
        EXPECT_EQ(px(c7, 0, x, y), px(s7, 0, x + 8, y + 72));
        // YV12 chroma has half the luma resolution both ways, so the crop offset 8,72 becomes 4,36
        // here. Luma point (703,431) turns into chroma (351,215), taken from (355,251) of the
        // source.
        EXPECT_EQ(px(c7, 1, x / 2, y / 2), px(s7, 1, x / 2 + 4, y / 2 + 36));
    }
    EXPECT_TRUE(samePixels(trim->frame(0), src->frame(10)));
    // Trim includes both ends: 10 to 20 makes 11 frames, and index 10 is the last of them.
    EXPECT_TRUE(samePixels(trim->frame(10), src->frame(20)));
    EXPECT_TRUE(samePixels(trim->frame(50), src->frame(20)));  // beyond the end: last frame
    EXPECT_TRUE(samePixels(splice->frame(4), src->frame(4)));
    // Trim(0,4) supplies frames 0 to 4, so index 5 is the first frame of the second part.
    EXPECT_TRUE(samePixels(splice->frame(5), src->frame(500)));
    // With 25 frames kept from each 300, frame 26 is 1 * 25 + 1, the second frame of the second
    // range: 300 + 1 = 301.
    EXPECT_TRUE(samePixels(sre->frame(26), src->frame(301)));

    // top field first: field 0 = lines 0,2,4..., field 1 = lines 1,3,5...
    avs::FramePtr f6 = fields->frame(6), f7 = fields->frame(7), s3 = src->frame(3);
    EXPECT_TRUE(fields->parity(6));
    EXPECT_FALSE(fields->parity(7));
    for (int y : {0, 1, 143, 287}) {
        EXPECT_EQ(px(f6, 0, 5, y), px(s3, 0, 5, 2 * y));
        EXPECT_EQ(px(f7, 0, 5, y), px(s3, 0, 5, 2 * y + 1));
    }
    EXPECT_EQ(px(f7, 1, 9, 10), px(s3, 1, 9, 21));
    // SelectOdd maps frame 3 to 2 * 3 + 1 = 7, the second field of source frame 3.
    EXPECT_TRUE(samePixels(odd->frame(3), f7));
    // bottom field first: the first field holds the odd lines
    EXPECT_EQ(px(bff->frame(6), 0, 5, 10), px(s3, 0, 5, 21));
}

TEST(AvsFilters, SmallFiltersMatchTheirDefinitions) {
    auto src = mustOpen(kPal);
    auto luma = mustOpen(kPal + "LumaFilter(-20, 1.5)");
    auto lumaDefault = mustOpen(kPal + "LumaFilter()");
    auto undot = mustOpen(kPal + "Undot()");
    auto reduce = mustOpen(kPal + "ReduceBy2()");
    ASSERT_TRUE(src && luma && lumaDefault && undot && reduce);
    avs::FramePtr s = src->frame(3), l = luma->frame(3), d = lumaDefault->frame(3), u = undot->frame(3);
    // The odd row step of 7 visits even and odd lines alike while keeping the number of checks
    // small.
    for (int y = 0; y < 576; y += 7)
        for (int x = 0; x < 720; x += 3) {
            int v = px(s, 0, x, y);
            // Gain 1.5 is 192/128 in fixed point, 64 rounds, and the offset comes after the gain.
            // For v = 100, 19264 >> 7 is 150, less 20 gives 130. For v = 200 the sum is 280 and is
            // held at 255; for v = 10 it is -5 and is held at 0.
            ASSERT_EQ(px(l, 0, x, y), std::clamp(((v * 192 + 64) >> 7) - 20, 0, 255));
            // Without arguments the gain is 1 and the offset -2, so v = 1 ends at 0 instead of
            // wrapping round.
            ASSERT_EQ(px(d, 0, x, y), std::max(v - 2, 0));
        }
    EXPECT_EQ(px(l, 1, 10, 10), px(s, 1, 10, 10));  // chroma untouched
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < s->planeHeight(p); y += 5)
            for (int x = 0; x < s->rowBytes(p); x += 3) {
                int v = px(s, p, x, y);
                // Border pixels lack the full ring of eight neighbours and have to pass unchanged.
                // The early exit also keeps the loops below from reading outside the plane.
                if (x == 0 || y == 0 || x + 1 == s->rowBytes(p) || y + 1 == s->planeHeight(p)) {
                    ASSERT_EQ(px(u, p, x, y), v);
                    continue;
                }
                // The limits start the wrong way round, so the first neighbour replaces both.
                int lo = 255, hi = 0;
                // The centre is left out of the range. If it were counted, the clamp would return
                // v whatever the filter should do. With neighbours from 90 to 110, a dot of 200
                // becomes 110, and a value of 100 stays.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dx || dy) {
                            lo = std::min(lo, px(s, p, x + dx, y + dy));
                            hi = std::max(hi, px(s, p, x + dx, y + dy));
                        }
                ASSERT_EQ(px(u, p, x, y), std::clamp(v, lo, hi)) << p << " " << x << " " << y;
            }
    // ReduceBy2: (1,2,1)/4 vertically, then horizontally
    avs::FramePtr r = reduce->frame(3);
    // Here x is a source column and y an output row. The vertical result is rounded before the
    // horizontal pass uses it, so merging both passes into one sum could give other values.
    // Samples 10, 20 and 31 give (10 + 40 + 31 + 2) >> 2 = 20.
    auto vert = [&](int x, int y) {
        return (px(s, 0, x, 2 * y) + 2 * px(s, 0, x, 2 * y + 1) + px(s, 0, x, 2 * y + 2) + 2) >> 2;
    };
    // Point (358,286) reads up to column 718 and row 574. One output row further down, the formula
    // would need source row 576, which is outside the picture.
    for (auto [x, y] : {std::pair{10, 10}, {100, 200}, {358, 286}})
        EXPECT_EQ(px(r, 0, x, y), (vert(2 * x, y) + 2 * vert(2 * x + 1, y) + vert(2 * x + 2, y) + 2) >> 2);
}

TEST(AvsFilters, IsolatedDotsAreRemovedAndFlatAreasKept) {
    // The planes all hold 128, so a filter whose weights don't add up to one, or whose rounding
    // drifts, moves the result off that value. Chaining the filters lets one frame check them
    // together.
    auto flat = mustOpen(
        "BlankClip(length=5, width=64, height=48, pixel_type=\"YV12\", color_yuv=$808080)\n"
        "FluxSmooth(7,7).Undot().Convolution3D(preset=\"movieLQ\").UnFilter(-5,-5).Blur(0.5,0.5).MipSmooth("
        ")");
    ASSERT_TRUE(flat);
    // Frame 2 of 5 has two real neighbours on both sides in time, so the temporal filters don't
    // meet the clip's ends.
    avs::FramePtr f = flat->frame(2);
    // Borders are read too, because a missing neighbour counted as zero would darken them first.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < f->planeHeight(p); ++y)
            for (int x = 0; x < f->rowBytes(p); ++x) ASSERT_EQ(px(f, p, x, y), 128);
}

// The resizers are zimg with AviSynth's kernels; luma must equal zimg run directly.
TEST(AvsFilters, ResizersUseTheRequestedKernels) {
    auto src = mustOpen(kPal);
    ASSERT_TRUE(src);
    avs::FramePtr s = src->frame(5);
    // The value 0.333 goes through float before it becomes a double, as the widened float differs
    // slightly from 0.333 and the rows must match byte for byte. NAN leaves a kernel parameter at
    // zimg's default; the 3 for Lanczos is its number of taps.
    const struct {
        const char* line;
        zimg_resample_filter_e filter;
        double a, b;
        int w, h;
    } cases[] = {
        {"BicubicResize(640,272,0,0.75)", ZIMG_RESIZE_BICUBIC, 0, 0.75, 640, 272},
        {"BicubicResize(800,600,0.333,0.333)", ZIMG_RESIZE_BICUBIC, double(0.333f), double(0.333f), 800, 600},
        {"LanczosResize(640,352)", ZIMG_RESIZE_LANCZOS, 3, NAN, 640, 352},
        {"BilinearResize(352,288)", ZIMG_RESIZE_BILINEAR, NAN, NAN, 352, 288}};
    for (const auto& c : cases) {
        auto r = mustOpen(kPal + c.line);
        ASSERT_TRUE(r);
        avs::FramePtr out = r->frame(5);
        zimg_image_format in, dst;
        // The defaults fill the whole structure, so they have to come before the fields set below,
        // which they would otherwise overwrite.
        zimg_image_format_default(&in, ZIMG_API_VERSION);
        zimg_image_format_default(&dst, ZIMG_API_VERSION);
        // One grey plane with the same range and depth on both sides leaves zimg only the resizing
        // to do, with no colour or range conversion mixed in.
        for (auto* f : {&in, &dst}) {
            f->pixel_type = ZIMG_PIXEL_BYTE;
            f->color_family = ZIMG_COLOR_GREY;
            f->pixel_range = ZIMG_RANGE_LIMITED;
            f->depth = 8;
        }
        in.width = 720;
        in.height = 576;
        dst.width = unsigned(c.w);
        dst.height = unsigned(c.h);
        zimg_graph_builder_params params;
        zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
        params.resample_filter = c.filter;
        params.filter_param_a = c.a;
        params.filter_param_b = c.b;
        zimg_filter_graph* g = zimg_filter_graph_build(&in, &dst, &params);
        ASSERT_NE(g, nullptr);
        size_t tmpSize = 0;
        zimg_filter_graph_get_tmp_size(g, &tmpSize);
        std::shared_ptr<std::uint8_t[]> owner;
        // Plane 0 takes the source, plane 1 the result, and plane 2 is a single row of tmpSize
        // bytes that zimg uses as scratch space. The owner has to live until the last comparison,
        // as it holds their memory.
        auto planes = avs::allocatePlanes({{720, 576}, {c.w, c.h}, {int(tmpSize), 1}}, owner);
        avs::copyPlane({s->data[0], s->stride[0], 720, 576}, planes[0]);
        zimg_image_buffer_const sb{};
        zimg_image_buffer db{};
        sb.version = db.version = ZIMG_API_VERSION;
        // ZIMG_BUFFER_MAX says that the buffer holds the whole image and not a ring of a few
        // lines, which is why the process call needs no callbacks.
        sb.plane[0] = {planes[0].data, planes[0].stride, ZIMG_BUFFER_MAX};
        db.plane[0] = {planes[1].data, planes[1].stride, ZIMG_BUFFER_MAX};
        ASSERT_EQ(zimg_filter_graph_process(g, &sb, &db, planes[2].data, nullptr, nullptr, nullptr, nullptr),
                  0);
        zimg_filter_graph_free(g);
        // Only the c.w picture bytes of a row are compared, since the contents of the padding up
        // to the stride are not defined.
        for (int y = 0; y < c.h; ++y)
            ASSERT_EQ(std::memcmp(planes[1].row(y), out->row(0, y), std::size_t(c.w)), 0)
                << c.line << " row " << y;
    }
}

TEST(AvsFilters, BobKeepsEachFieldsLinesInPlace) {
    // With b=0 (interpolating kernel) the original lines of each field come through unchanged.
    auto src = mustOpen("TestPattern(64, 48, 4, \"YV12\", 25, 1, true)");
    auto bob = mustOpen("TestPattern(64, 48, 4, \"YV12\", 25, 1, true)\nBob(0.0, 0.5)");
    ASSERT_TRUE(src && bob);
    // Bob makes two frames from one, so source frame 1 becomes frame 2 for the top field and frame
    // 3 for the bottom field.
    avs::FramePtr s = src->frame(1), top = bob->frame(2), bottom = bob->frame(3);
    int maxDiff = 0;
    // The outermost four lines at top and bottom are left out, where the kernel would reach past
    // the picture's edge. Even lines are checked in the top frame and odd lines in the bottom one.
    for (int y = 4; y < 44; y += 2)
        for (int x = 0; x < 64; ++x) {
            maxDiff = std::max(maxDiff, std::abs(px(top, 0, x, y) - px(s, 0, x, y)));
            maxDiff = std::max(maxDiff, std::abs(px(bottom, 0, x, y + 1) - px(s, 0, x, y + 1)));
        }
    // One level is allowed for rounding in the resampler.
    EXPECT_LE(maxDiff, 1);
}

TEST(AvsFilters, RandomAccessGivesTheSamePicturesAsStepping) {
    const std::string chain = kPal +
                              "Crop(8,72,-8,-74,align=true)\nUnFilter(-5,-5)\nUndot()\nFluxsmooth(7,7)\n"
                              "Convolution3d(preset=\"movieHQ\")\nb=trim(0,5).LanczosResize(640,272)\n"
                              "c=trim(6,11).blur(0.5,0.5).BilinearResize(640,272)\nb+c\n";
    auto stepped = mustOpen(chain);
    auto jumped = mustOpen(chain);
    ASSERT_TRUE(stepped && jumped);
    EXPECT_EQ(stepped->info().frames, 12);
    std::vector<avs::FramePtr> seq;
    // The twelve frames are held together, so one that was changed while a later frame was made
    // would show up in the comparison below.
    for (int n = 0; n < 12; ++n) seq.push_back(stepped->frame(n));
    // The order jumps both ways and crosses the join between frames 5 and 6. A temporal filter
    // that relied on the frame requested before would give another picture here.
    for (int n : {11, 3, 6, 5, 0, 9, 1, 10})
        EXPECT_TRUE(samePixels(jumped->frame(n), seq[std::size_t(n)])) << n;
}

TEST(AvsFilters, PreviewAndEncoderConversions) {
    auto s = mustOpen("BlankClip(width=16, height=8, pixel_type=\"YV12\", color=$FF0000)");
    ASSERT_TRUE(s);
    avs::PackedImage rgb = avs::toRGB32(s->frame(0));
    ASSERT_EQ(rgb.width, 16);
    // Bytes are stored blue, green, red, alpha, so index 2 is red. The tolerance covers rounding
    // on the way to YV12 and back.
    EXPECT_NEAR(rgb.pixels[2], 255, 2);  // red
    EXPECT_NEAR(rgb.pixels[1], 0, 2);
    EXPECT_NEAR(rgb.pixels[0], 0, 2);
    EXPECT_EQ(rgb.pixels[3], 255);
    avs::PackedImage bgr = avs::toBGR24(s->frame(0));
    EXPECT_EQ(bgr.stride, 48);
    // Both indexes are the red of the second pixel: 3 + 2 in the three-byte layout and 4 + 2 in
    // the four-byte one. The stride of 48 is 16 * 3, without padding.
    EXPECT_EQ(bgr.pixels[5], rgb.pixels[6]);
    auto r = mustOpen("BlankClip(width=16, height=8, color=$00FF00)");
    // Full green has a luma of 16 + 219 * 0.587, about 144.6, which explains the 145 expected
    // below.
    avs::FramePtr y = avs::toYV12(r->frame(0));
    EXPECT_EQ(y->format, avs::PixelFormat::YV12);
    EXPECT_NEAR(px(y, 0, 3, 3), 145, 1);  // Rec.601 green
}

}  // namespace
