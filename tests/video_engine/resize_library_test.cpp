/*
 * Checks the RESIZE_ C interface end to end: result codes, the size query against creation, and
 * the pixels that zooming produces. Each pixel test follows the order the interface needs: query
 * the memory size, create a handle over a buffer of that size, then zoom with 16-byte aligned
 * planes. Expected pictures come from libyuv's box filter or from flat colours whose borders can
 * be computed by hand. The last test looks below the pixels and rebuilds the coefficient tables
 * from the kernel function.
 */
#include "video_engine/common/resize_library.h"

#include <gtest/gtest.h>
#include <libyuv/scale.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "video_engine/common/resize_filter.h"

namespace vme_engine {
namespace {

// Keeps the working buffer beside the handle created over it, so that both last for the same
// scope. A test declares a new one for each handle.
struct Memory {
    std::vector<uint8_t> bytes;
    RESIZE_Handle handle = nullptr;
};

// Queries, allocates and creates with strides equal to the widths. A refused query returns its own
// code before anything is allocated, so m.handle then stays null. Cases with a wider stride must
// make the calls themselves.
int32_t Create(Memory &m, int32_t method, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, int32_t mode)
{
    uint32_t size = 0;
    const int32_t q = RESIZE_QuerryMem(method, sw, sh, sw, dw, dh, dw, &size, mode);
    if (q != 0) {
        return q;
    }
    m.bytes.assign(size, 0);
    return RESIZE_Create(&m.handle, nullptr, method, sw, sh, sw, dw, dh, dw, m.bytes.data(), size, nullptr, mode);
}

// 16-byte aligned I420 planes.
struct Planes {
    // The three planes need w * h * 3 / 2 bytes and the alignment skips at most 15 more, so w * h
    // * 2 + 64 leaves room at the end. The pointers below refer to this vector; a copy of the
    // struct would still point into the original's storage.
    std::vector<uint8_t> storage;
    uint8_t *y, *u, *v;
    Planes(uint32_t w, uint32_t h, uint8_t fill = 0) : storage(w * h * 2 + 64, fill)
    {
        uint8_t *base = storage.data();
        // The outer remainder turns a skip of 16 into 0 when the address is already aligned. An
        // address ending at 5 modulo 16 moves on by 11.
        base += (16 - reinterpret_cast<uintptr_t>(base) % 16) % 16;
        y = base;
        // Only y is aligned explicitly. u and v stay on 16-byte borders as long as w * h is a
        // multiple of 64, as with 104 x 48 = 4992, whose quarter is 1248 = 78 * 16.
        u = y + w * h;
        v = u + w * h / 4;
    }
};

// The refused queries are variations on the accepted 640x480 to 320x240 call, so each code can be
// tied to what was changed. The accepted query then supplies the size for the creation checks.
TEST(ResizeLibraryTest, ResultCodes)
{
    uint32_t size = 0;
    EXPECT_EQ(RESIZE_QuerryMem(2, 640, 480, 640, 320, 240, 320, nullptr, 0), 258);
    EXPECT_EQ(RESIZE_QuerryMem(2, 640, 480, 640, 3856, 240, 3856, &size, 0), 259);
    EXPECT_EQ(RESIZE_QuerryMem(7, 640, 480, 640, 320, 240, 320, &size, 0), 259);
    // Method 6 is a known method, unlike 7 above, but it is refused here for an enlargement from
    // 640x480 to 960x720.
    EXPECT_EQ(RESIZE_QuerryMem(6, 640, 480, 640, 960, 720, 960, &size, 0), 259);
    EXPECT_EQ(RESIZE_QuerryMem(2, 16, 480, 16, 320, 240, 320, &size, 0), 259);
    ASSERT_EQ(RESIZE_QuerryMem(2, 640, 480, 640, 320, 240, 320, &size, 0), 0);
    std::vector<uint8_t> memory(size);
    RESIZE_Handle handle = nullptr;
    EXPECT_EQ(RESIZE_Create(nullptr, nullptr, 2, 640, 480, 640, 320, 240, 320, memory.data(), size, nullptr, 0), 512);
    EXPECT_EQ(RESIZE_Create(&handle, nullptr, 2, 640, 480, 640, 320, 240, 320, nullptr, size, nullptr, 0), 258);
    // One byte less than the queried size is enough for a refusal, so the figure from the query is
    // a strict minimum.
    EXPECT_EQ(RESIZE_Create(&handle, nullptr, 2, 640, 480, 640, 320, 240, 320, memory.data(), size - 1, nullptr, 0),
              1024);
    Planes src(640, 480), dst(320, 240);
    EXPECT_EQ(RESIZE_Zoom(nullptr, src.y, src.u, src.v, dst.y, dst.u, dst.v, 0), 512);
    std::vector<uint8_t> zeroed(4096, 0);
    // A pointer that is not null but was never set up by RESIZE_Create gets 514, apart from the
    // 512 for a null handle.
    EXPECT_EQ(RESIZE_Zoom(reinterpret_cast<RESIZE_Handle>(zeroed.data()), src.y, src.u, src.v, dst.y, dst.u, dst.v,
                          0),
              514);
    ASSERT_EQ(RESIZE_Create(&handle, nullptr, 2, 640, 480, 640, 320, 240, 320, memory.data(), size, nullptr, 0), 0);
    EXPECT_EQ(RESIZE_Zoom(handle, src.y, nullptr, src.v, dst.y, dst.u, dst.v, 0), 1026);
    // Eight bytes off a 16-byte border is already refused for luma, and four bytes off for chroma
    // in the next call. The final call repeats the arguments unshifted to show that nothing else
    // was wrong.
    EXPECT_EQ(RESIZE_Zoom(handle, src.y + 8, src.u, src.v, dst.y, dst.u, dst.v, 0), 1030);
    EXPECT_EQ(RESIZE_Zoom(handle, src.y, src.u + 4, src.v, dst.y, dst.u, dst.v, 0), 1030);
    EXPECT_EQ(RESIZE_Zoom(handle, src.y, src.u, src.v, dst.y, dst.u, dst.v, 0), 0);
}

// Runs 7 methods, 3 modes and 5 size pairs. A combination may be refused, but only with 259; once
// the query accepts it, creation with exactly the queried size must succeed.
TEST(ResizeLibraryTest, EveryQueriedFigureIsAccepted)
{
    // The pairs cover shrinking, enlarging, sizes that are no multiple of 16 (100x50 to 62x34) and
    // a change of aspect (64x48 to 640x640).
    const uint32_t sizes[][4] = {{640, 480, 320, 240}, {176, 144, 640, 480}, {100, 50, 62, 34}, {1920, 1080, 640, 360},
                                 {64, 48, 640, 640}};
    for (int32_t method = 0; method <= 6; ++method) {
        for (int32_t mode = 0; mode <= 2; ++mode) {
            for (const auto &s : sizes) {
                Memory m;
                uint32_t size = 0;
                const int32_t q = RESIZE_QuerryMem(method, s[0], s[1], s[0], s[2], s[3], s[2], &size, mode);
                if (q != 0) {
                    EXPECT_EQ(q, 259);
                    continue;
                }
                EXPECT_EQ(Create(m, method, s[0], s[1], s[2], s[3], mode), 0)
                    << method << " " << mode << " " << s[0] << "x" << s[1];
            }
        }
    }
}

TEST(ResizeLibraryTest, ZoomEqualsBoxScaleAndLeavesSourceAlone)
{
    const uint32_t sw = 104, sh = 48, dw = 64, dh = 32;
    Memory m;
    ASSERT_EQ(Create(m, 2, sw, sh, dw, dh, 0), 0);
    Planes src(sw, sh);
    // Fills the whole storage, including the bytes around the planes, so the later comparison also
    // notices a write just outside them. The i / 100 term breaks the repetition every 256 bytes
    // that i * 7 alone would have.
    for (size_t i = 0; i < src.storage.size(); ++i) {
        src.storage[i] = static_cast<uint8_t>(i * 7 + i / 100);
    }
    const std::vector<uint8_t> before = src.storage;
    Planes dst(dw, dh);
    // The source is 104 wide: the library works on 112 columns, the extra
    // ones repeating the last sample.
    ASSERT_EQ(RESIZE_Zoom(m.handle, src.y, src.u, src.v, dst.y, dst.u, dst.v, 0), 0);
    EXPECT_EQ(src.storage, before);
    const uint32_t ww = 112;
    std::vector<uint8_t> wy(ww * sh), wu(ww / 2 * sh / 2), wv(ww / 2 * sh / 2);
    for (uint32_t y = 0; y < sh; ++y) {
        for (uint32_t x = 0; x < ww; ++x) {
            // Columns 104 to 111 take the value of column 103. In the chroma planes below, columns
            // 52 to 55 take column 51.
            wy[y * ww + x] = src.y[y * sw + (x < sw ? x : sw - 1)];
        }
    }
    for (uint32_t y = 0; y < sh / 2; ++y) {
        for (uint32_t x = 0; x < ww / 2; ++x) {
            wu[y * ww / 2 + x] = src.u[y * sw / 2 + (x < sw / 2 ? x : sw / 2 - 1)];
            wv[y * ww / 2 + x] = src.v[y * sw / 2 + (x < sw / 2 ? x : sw / 2 - 1)];
        }
    }
    std::vector<uint8_t> ry(dw * dh), ru(dw * dh / 4), rv(dw * dh / 4);
    // The reference maps 112 columns, not 104, onto 64. The ratio is therefore 1.75 instead of
    // 1.625, and a library that scaled only the real columns would differ over the whole row.
    libyuv::I420Scale(wy.data(), ww, wu.data(), ww / 2, wv.data(), ww / 2, ww, sh, ry.data(), dw, ru.data(), dw / 2,
                      rv.data(), dw / 2, dw, dh, libyuv::kFilterBox);
    EXPECT_TRUE(std::equal(ry.begin(), ry.end(), dst.y));
    EXPECT_TRUE(std::equal(ru.begin(), ru.end(), dst.u));
    EXPECT_TRUE(std::equal(rv.begin(), rv.end(), dst.v));
}

TEST(ResizeLibraryTest, ShortRowsAreExtendedOutsideTheCallersPlanes)
{
    // 104 samples in rows of stride 112: the working layout, but the rows
    // are short. The extension to 112 happens in the working plane; the
    // caller's padding keeps its bytes and the result equals a source whose
    // padding repeats the last sample.
    const uint32_t sw = 104, stride = 112, sh = 48, dw = 64, dh = 32;
    uint32_t size = 0;
    ASSERT_EQ(RESIZE_QuerryMem(2, sw, sh, stride, dw, dh, dw, &size, 0), 0);
    std::vector<uint8_t> memory(size);
    RESIZE_Handle handle = nullptr;
    ASSERT_EQ(RESIZE_Create(&handle, nullptr, 2, sw, sh, stride, dw, dh, dw, memory.data(), size, nullptr, 0), 0);
    // The fill 0xEE marks the padding of src. If it leaked into the scaling, out would differ from
    // ref, whose source has repeated samples in the same places.
    Planes src(stride, sh, 0xEE), extended(stride, sh), out(dw, dh), ref(dw, dh);
    for (uint32_t y = 0; y < sh; ++y) {
        for (uint32_t x = 0; x < sw; ++x) {
            src.y[y * stride + x] = static_cast<uint8_t>(x * 3 + y);
        }
        // Must follow the loop above, because it reads the finished row of src, sample 103
        // included.
        for (uint32_t x = 0; x < stride; ++x) {
            extended.y[y * stride + x] = src.y[y * stride + (x < sw ? x : sw - 1)];
        }
    }
    for (uint32_t y = 0; y < sh / 2; ++y) {
        for (uint32_t x = 0; x < stride / 2; ++x) {
            src.u[y * stride / 2 + x] = x < sw / 2 ? static_cast<uint8_t>(x) : 0xEE;
            src.v[y * stride / 2 + x] = x < sw / 2 ? static_cast<uint8_t>(200 - x) : 0xEE;
            extended.u[y * stride / 2 + x] = static_cast<uint8_t>(x < sw / 2 ? x : sw / 2 - 1);
            extended.v[y * stride / 2 + x] = static_cast<uint8_t>(200 - (x < sw / 2 ? x : sw / 2 - 1));
        }
    }
    const std::vector<uint8_t> before = src.storage;
    ASSERT_EQ(RESIZE_Zoom(handle, src.y, src.u, src.v, out.y, out.u, out.v, 0), 0);
    EXPECT_EQ(src.storage, before);
    // Uses the same handle again, so the two results can differ only through the source bytes or
    // through state left by the first zoom.
    ASSERT_EQ(RESIZE_Zoom(handle, extended.y, extended.u, extended.v, ref.y, ref.u, ref.v, 0), 0);
    // Planes places y, u and v back to back, so one comparison of 64 * 32 * 3 / 2 = 3072 bytes
    // covers all three.
    EXPECT_TRUE(std::equal(ref.y, ref.y + dw * dh * 3 / 2, out.y));
}

TEST(ResizeLibraryTest, LetterboxAndCrop)
{
    Memory m;
    ASSERT_EQ(Create(m, 2, 640, 480, 640, 640, RESIZE_MODE_LETTERBOX), 0);
    // The destination starts at 1, a value found neither in the picture (200) nor in the bars (16
    // and 128), so bars that were not written would show.
    Planes src(640, 480, 200), dst(640, 640, 1);
    ASSERT_EQ(RESIZE_Zoom(m.handle, src.y, src.u, src.v, dst.y, dst.u, dst.v, 0), 0);
    // The bars are (640 - 480) / 2 = 80 rows each. The rows probed lie on both sides of each
    // border: 79 and 80, 559 and 560. Chroma has half of that, so its picture starts at row 40.
    for (uint32_t y : {0U, 79U, 80U, 559U, 560U, 639U}) {
        EXPECT_EQ(dst.y[y * 640 + 10], (y >= 80 && y < 560) ? 200 : 16) << y;
    }
    EXPECT_EQ(dst.u[0], 128);
    EXPECT_EQ(dst.v[319 * 320 + 5], 128);
    EXPECT_EQ(dst.u[40 * 320], 200);

    // Crop 640x480 into 320x180: the source is cut to 640x360, 60 rows down.
    Memory c;
    ASSERT_EQ(Create(c, 2, 640, 480, 320, 180, RESIZE_MODE_CROP), 0);
    Planes band(640, 480, 0);
    // Only rows 60 to 419 carry 100. A crop that began too early or ended too late would mix in
    // zeros at the first or last output row, which is where the two checks look.
    for (uint32_t y = 60; y < 420; ++y) {
        memset(band.y + y * 640, 100, 640);
    }
    Planes out(320, 180);
    ASSERT_EQ(RESIZE_Zoom(c.handle, band.y, band.u, band.v, out.y, out.u, out.v, 0), 0);
    EXPECT_EQ(out.y[0], 100);
    EXPECT_EQ(out.y[179 * 320 + 319], 100);
    // Width cut: 640x480 into 320x320 takes 480 columns from column 80.
    Memory w;
    ASSERT_EQ(Create(w, 2, 640, 480, 320, 320, RESIZE_MODE_CROP), 0);
    Planes cols(640, 480, 0);
    for (uint32_t y = 0; y < 480; ++y) {
        // A square target keeps 480 of the 640 columns, (640 - 480) / 2 = 80 from the left. The
        // checks below read the two ends of the first output row.
        memset(cols.y + y * 640 + 80, 90, 480);
    }
    Planes sq(320, 320);
    ASSERT_EQ(RESIZE_Zoom(w.handle, cols.y, cols.u, cols.v, sq.y, sq.u, sq.v, 0), 0);
    EXPECT_EQ(sq.y[0], 90);
    EXPECT_EQ(sq.y[319], 90);
}

TEST(ResizeLibraryTest, LetterboxNarrowPictureKeepsBorders)
{
    // 640x480 into 820x470: the picture is 628 wide ((820 - 628) a multiple
    // of 4), 96 columns in. It is scaled on 640 working columns; the 12 extra
    // ones must not land on the right border although the destination
    // stride is a multiple of 16.
    Memory m;
    uint32_t size = 0;
    // The stride 832 differs from the width 820, so the Create helper cannot be used here.
    ASSERT_EQ(RESIZE_QuerryMem(2, 640, 480, 640, 820, 470, 832, &size, RESIZE_MODE_LETTERBOX), 0);
    m.bytes.assign(size, 0);
    ASSERT_EQ(RESIZE_Create(&m.handle, nullptr, 2, 640, 480, 640, 820, 470, 832, m.bytes.data(), size, nullptr,
                            RESIZE_MODE_LETTERBOX),
              0);
    Planes src(640, 480, 200);
    Planes dst(832, 480, 1);
    uint8_t *u = dst.y + 832 * 480;
    uint8_t *v = u + 416 * 240;
    ASSERT_EQ(RESIZE_Zoom(m.handle, src.y, src.u, src.v, dst.y, u, v, 0), 0);
    // The picture covers columns 96 to 723. Column 735 is the last that the 12 extra working
    // columns could reach if they were copied too (724 + 12 = 736), and 819 is the last requested
    // one.
    for (uint32_t x : {0U, 95U, 96U, 723U, 724U, 735U, 819U}) {
        EXPECT_EQ(dst.y[100 * 832 + x], (x >= 96 && x < 724) ? 200 : 16) << x;
    }
    EXPECT_EQ(dst.y[100 * 832 + 825], 1);  // beyond the requested width
    EXPECT_EQ(u[10 * 416 + 47], 128);
    EXPECT_EQ(u[10 * 416 + 48], 200);
    // Chroma borders are at half the luma columns: 96 / 2 = 48 and 724 / 2 = 362.
    EXPECT_EQ(u[10 * 416 + 362], 128);
}

TEST(ResizeLibraryTest, ZoomGrayEqualsBoxScalePlane)
{
    Memory m;
    ASSERT_EQ(Create(m, 4, 320, 240, 176, 144, 0), 0);
    Planes src(320, 240), dst(176, 144), ref(176, 144);
    for (size_t i = 0; i < 320 * 240; ++i) {
        src.y[i] = static_cast<uint8_t>(i * 13 + i / 320);
    }
    ASSERT_EQ(RESIZE_ZoomGray(m.handle, src.y, dst.y, 0), 0);
    // The width 320 is a multiple of 16, so no column is repeated and libyuv can read the source
    // directly.
    libyuv::ScalePlane(src.y, 320, 320, 240, ref.y, 176, 176, 144, libyuv::kFilterBox);
    EXPECT_TRUE(std::equal(ref.y, ref.y + 176 * 144, dst.y));
    EXPECT_EQ(RESIZE_ZoomGray(m.handle, src.y + 8, dst.y, 0), 1030);
    EXPECT_EQ(RESIZE_ZoomGray(m.handle, nullptr, dst.y, 0), 1026);
}

// Direct evaluation of the kernel, the trimming and the edge folding.
std::vector<int> ExpectedRow(int kind, int L, int N, int i, int taps, int size, int &start)
{
    const bool down = L >= N;
    // Shrinking widens the filter with the ratio, rounded up: 64 to 32 with 2 taps gives (128 +
    // 31) / 32 + 1 = 5. Enlarging needs just one tap more than the kernel.
    const int f0 = down ? (L * taps + N - 1) / N + 1 : taps + 1;
    const int f = f0 > L - 2 ? L - 2 : f0;
    // Centre of output i in source coordinates: 0.5 for the first output of 64 to 32, but -0.25
    // for 48 to 96. The next line needs floor because a plain cast would turn -0.25 into 0 instead
    // of -1.
    const double m = (double(L) / N) * (i + 0.5) - 0.5;
    const int o = int(floor(m)) - (f - 1) / 2;
    const double s = down ? double(N) / L : 1.0;
    std::vector<double> w(f);
    double total = 0;
    for (int k = 0; k < f; ++k) {
        w[k] = ResizeKernel(kind, (o + k - m) * s);
        total += w[k];
    }
    int begin = 0, end = f;
    // Drops taps from either end while their summed magnitude stays below 0.2 percent of the
    // total, and keeps at least one. total is not reduced, so the quantisation still divides by
    // the untrimmed sum.
    if (down) {
        double run = 0;
        while (begin < f - 1 && run + fabs(w[begin]) < 0.002 * total) {
            run += fabs(w[begin++]);
        }
        run = 0;
        while (end - 1 > begin && run + fabs(w[end - 1]) < 0.002 * total) {
            run += fabs(w[--end]);
        }
    }
    start = o + begin < 0 ? 0 : o + begin;
    if (start + size > L) {
        start = L - size;
    }
    std::vector<double> folded(size, 0.0);
    for (int k = begin; k < end; ++k) {
        int p = o + k;
        // Taps past the end gather on the last sample. Before the start, shrinking gathers them on
        // sample 0, while enlarging puts tap k on sample k: with o = -3, taps 0, 1 and 2 land on
        // samples 0, 1 and 2.
        p = p < 0 ? (down ? 0 : k) : (p > L - 1 ? L - 1 : p);
        folded[p - start] += w[k];
    }
    std::vector<int> q(size);
    for (int k = 0; k < size; ++k) {
        // 16384 stands for 1.0. Truncation goes towards zero for negative weights too, so a row
        // need not add up to exactly 16384; rounding here would miss the table by one in places.
        q[k] = int(trunc(folded[k] * 16384.0 / total));
    }
    return q;
}

TEST(ResizeLibraryTest, FilterTablesMatchKernel)
{
    struct Case {
        int32_t method;
        uint32_t sw, sh, dw, dh;
        int kind;
        int taps;
    };
    // Bilinear 2x down and cubic up (method 4 uses cubic for both planes).
    for (const Case c : {Case{2, 128, 64, 64, 32, kResizeBilinear, 2}, Case{4, 64, 48, 160, 96, kResizeCubic, 4}}) {
        Memory m;
        ASSERT_EQ(Create(m, c.method, c.sw, c.sh, c.dw, c.dh, 0), 0);
        const ResizeFilter *f = ResizeHandleFilter(m.handle, 1);  // luma vertical: no row shift
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < f->destinationLength; ++i) {
            int start = 0;
            const std::vector<int> q =
                ExpectedRow(c.kind, int(c.sh), int(c.dh), i, c.taps, f->size, start);
            EXPECT_EQ(f->start[i], start) << i;
            for (int k = 0; k < f->size; ++k) {
                EXPECT_EQ(f->coefficients[i * f->alignedSize + k], q[k]) << c.method << " output " << i << " tap " << k;
            }
            // Rows lie alignedSize apart but only size entries are used. The rest must be zero so
            // that they add nothing to a sum taken over the whole row.
            for (int k = f->size; k < f->alignedSize; ++k) {
                EXPECT_EQ(f->coefficients[i * f->alignedSize + k], 0);
            }
        }
        int32_t sizes[4] = {};
        EXPECT_EQ(RESIZE_GetFilterSizes(m.handle, sizes), 0);
        EXPECT_EQ(sizes[1], f->size);
    }
}

}  // namespace
}  // namespace vme_engine
