// Pixel cost kernels: numeric cases of the portable forms and seeded
// equivalence of the SSE2 forms with them.
#include "h264/encoder/kernels/pixel.h"
#include "h264/common/predict.h"
#include "h264/encoder/kernels/x86/pixel_avx2.h"
#include "h264/encoder/kernels/x86/pixel_sse2.h"
#include "support/rtc_codec_cpu.h"
#include "kernel_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace dodada::h264 {
namespace {

using test::Rng;

// Width and height in samples of one partition; SsdOverAnyArea also builds its own values of it
// for odd areas such as 33 x 23.
struct Size {
    int w;
    int h;
};
// The order here is the index shared by the seven-entry kernel tables below: entry i of each must
// be the kernel for kSizes[i]. The expected values computed from w * h and the x3/x4 comparisons
// against single costs depend on it, so reorder them all together.
const Size kSizes[7] = {{16, 16}, {16, 8}, {8, 16}, {8, 8}, {8, 4}, {4, 8}, {4, 4}};

const PixelCmpFxn kSad[7] = {VL264E_SAD_16x16, VL264E_SAD_16x8, VL264E_SAD_8x16, VL264E_SAD_8x8,
                             VL264E_SAD_8x4,   VL264E_SAD_4x8,  VL264E_SAD_4x4};
const PixelCmpFxn kSsd[7] = {VL264E_SSD_16x16, VL264E_SSD_16x8, VL264E_SSD_8x16, VL264E_SSD_8x8,
                             VL264E_SSD_8x4,   VL264E_SSD_4x8,  VL264E_SSD_4x4};
const PixelCmpFxn kSatd[7] = {VL264E_SATD4_16x16, VL264E_SATD4_16x8, VL264E_SATD4_8x16, VL264E_SATD4_8x8,
                              VL264E_SATD4_8x4,   VL264E_SATD4_4x8,  VL264E_SATD4_4x4};
// These kernels take the source, three candidates, one stride for the candidates and an output
// array. No stride is passed for the source, so it has to be laid out at kFencStride.
const PixelCmpX3Fxn kSadX3[7] = {VL264E_SAD_16x16_M3, VL264E_SAD_16x8_M3, VL264E_SAD_8x16_M3, VL264E_SAD_8x8_M3,
                                 VL264E_SAD_8x4_M3,   VL264E_SAD_4x8_M3,  VL264E_SAD_4x4_M3};
const PixelCmpX4Fxn kSadX4[7] = {VL264E_SAD_16x16_M4, VL264E_SAD_16x8_M4, VL264E_SAD_8x16_M4, VL264E_SAD_8x8_M4,
                                 VL264E_SAD_8x4_M4,   VL264E_SAD_4x8_M4,  VL264E_SAD_4x4_M4};
// Used with kSatd as the reference: each score must equal the single-candidate SATD of the same
// size, halving included.
const PixelCmpX3Fxn kSatdX3[7] = {VL264E_SATD_16x16_M3, VL264E_SATD_16x8_M3, VL264E_SATD_8x16_M3, VL264E_SATD_8x8_M3,
                                  VL264E_SATD_8x4_M3,   VL264E_SATD_4x8_M3,  VL264E_SATD_4x4_M3};
const PixelCmpX4Fxn kSatdX4[7] = {VL264E_SATD_16x16_M4, VL264E_SATD_16x8_M4, VL264E_SATD_8x16_M4, VL264E_SATD_8x8_M4,
                                  VL264E_SATD_8x4_M4,   VL264E_SATD_4x8_M4,  VL264E_SATD_4x4_M4};
// Only the first four sizes appear, because an 8x8 transform needs both dimensions to be multiples
// of 8. The index still agrees with kSizes, so loops over this table stop at 4.
const PixelCmpFxn kSa8d[4] = {VL264E_SATD8_16x16, VL264E_SATD8_16x8, VL264E_SATD8_8x16, VL264E_SATD8_8x8};

// A 16x16 block at stride 16 (fenc) and a picture area with room for
// candidates at a wider stride.
struct Blocks {
    // With 40 samples per row and 24 rows, a 16x16 block can be moved around inside pic. The
    // farthest start in MultiCandidateScoresFollowCandidateOrder, row 5 and column 7, ends at row
    // 20 and column 22. A larger offset or stride has to be checked against the 960 bytes.
    static constexpr int kStride = 40;
    // A stride of 16 keeps each row start on a 16-byte boundary, like the array itself. Rows of
    // pic at stride 40 start alternately 0 and 8 bytes past such a boundary.
    alignas(16) uint8_t fenc[16 * kFencStride];
    alignas(16) uint8_t pic[24 * kStride];
};

TEST(PixelKernels, IdenticalBlocksCostNothing)
{
    // Rng is seeded with a constant, so a failing run can be repeated with the same samples.
    Rng rng(1);
    Blocks b{};
    test::FillRandom(b.fenc, sizeof(b.fenc), rng);
    // The copy goes row by row because the two layouts differ: row y starts at 16 * y in fenc but
    // at 40 * y in pic. A kernel that mixed up the two stride arguments would compare different
    // samples and return a non-zero cost.
    for (int y = 0; y < 16; y++) {
        std::memcpy(b.pic + y * Blocks::kStride, b.fenc + y * kFencStride, 16);
    }
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(kSad[i](b.fenc, kFencStride, b.pic, Blocks::kStride), 0U) << i;
        EXPECT_EQ(kSsd[i](b.fenc, kFencStride, b.pic, Blocks::kStride), 0U) << i;
        EXPECT_EQ(kSatd[i](b.fenc, kFencStride, b.pic, Blocks::kStride), 0U) << i;
    }
    // The 8x8-transform costs cover just the four sizes in kSa8d, hence the shorter loop.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(kSa8d[i](b.fenc, kFencStride, b.pic, Blocks::kStride), 0U) << i;
    }
}

// A difference of +1 everywhere: only the DC coefficient of each 4x4 (16)
// or 8x8 (64) Hadamard is non-zero.
TEST(PixelKernels, UnitDifferenceCosts)
{
    // Both buffers are flat, so the cost depends on the number of samples alone and can be worked
    // out by hand for each size.
    Blocks b{};
    std::memset(b.fenc, 101, sizeof(b.fenc));
    std::memset(b.pic, 100, sizeof(b.pic));
    for (int i = 0; i < 7; i++) {
        const uint32_t n = static_cast<uint32_t>(kSizes[i].w * kSizes[i].h);
        // SAD and SSD agree here because |1| and 1 * 1 are both 1: each gives the sample count,
        // for example 32 for 8x4.
        EXPECT_EQ(kSad[i](b.fenc, kFencStride, b.pic, Blocks::kStride), n) << i;
        EXPECT_EQ(kSsd[i](b.fenc, kFencStride, b.pic, Blocks::kStride), n) << i;
        // 8 per 4x4 unit (16 halved).
        EXPECT_EQ(kSatd[i](b.fenc, kFencStride, b.pic, Blocks::kStride), n / 2) << i;
    }
    // The same rule written as plain numbers: one 4x4 unit costs 8, and the sixteen units of a
    // 16x16 block cost 16 * 8 = 128. These do not depend on the kSizes table.
    EXPECT_EQ(VL264E_SATD4_4x4(b.fenc, kFencStride, b.pic, Blocks::kStride), 8U);
    EXPECT_EQ(VL264E_SATD4_16x16(b.fenc, kFencStride, b.pic, Blocks::kStride), 128U);
    // (64 + 2) >> 2 = 16; the 16x16 rounds once: (256 + 2) >> 2 = 64.
    EXPECT_EQ(VL264E_SATD8_8x8(b.fenc, kFencStride, b.pic, Blocks::kStride), 16U);
    EXPECT_EQ(VL264E_SATD8_16x16(b.fenc, kFencStride, b.pic, Blocks::kStride), 64U);
    // Two 8x8 transforms total 128, and (128 + 2) >> 2 = 32.
    EXPECT_EQ(VL264E_SATD8_16x8(b.fenc, kFencStride, b.pic, Blocks::kStride), 32U);
    // A single +1 at one position of an 8x8: every coefficient is +-1, so
    // the total is 64 and the rounding of the whole partition shows: the
    // 16x16 sum is (64 + 2) >> 2 = 16, not four rounded 8x8 results.
    std::memset(b.fenc, 100, sizeof(b.fenc));
    // Index 0 lies in the top left 8x8 block; the other three blocks stay equal to pic and add
    // nothing.
    b.fenc[0] = 101;
    EXPECT_EQ(VL264E_SATD8_16x16(b.fenc, kFencStride, b.pic, Blocks::kStride), 16U);
    // Index 8 opens the top right 8x8 block and row 8 the bottom left one. The change at index 0
    // is still in place, so three blocks now hold one differing sample each.
    b.fenc[8] = 101;
    b.fenc[8 * kFencStride] = 101;
    // Three 8x8 blocks with a total of 64 each: (192 + 2) >> 2 = 48.
    EXPECT_EQ(VL264E_SATD8_16x16(b.fenc, kFencStride, b.pic, Blocks::kStride), 48U);
}

// Checks that score k belongs to candidate k, by comparing each slot of the x3 and x4 results with
// the single-candidate kernel run on that candidate alone.
TEST(PixelKernels, MultiCandidateScoresFollowCandidateOrder)
{
    Rng rng(2);
    Blocks b{};
    test::FillRandom(b.fenc, sizeof(b.fenc), rng);
    test::FillRandom(b.pic, sizeof(b.pic), rng);
    // The four starts are at offsets 0, 1, 43 and 207, so the candidates overlap but hold
    // different samples of a random picture. Scores written to the wrong slot would then normally
    // differ from the single costs.
    const uint8_t *c[4] = {b.pic, b.pic + 1, b.pic + Blocks::kStride + 3, b.pic + 5 * Blocks::kStride + 7};
    for (int i = 0; i < 7; i++) {
        int32_t s3[3];
        int32_t s4[4];
        kSadX3[i](b.fenc, c[0], c[1], c[2], Blocks::kStride, s3);
        kSadX4[i](b.fenc, c[0], c[1], c[2], c[3], Blocks::kStride, s4);
        for (int k = 0; k < 4; k++) {
            // Single kernels return an unsigned cost while the multi-candidate ones store int32_t.
            // The largest 16x16 SAD, 256 * 255 = 65280, fits both, so the cast loses nothing.
            const auto single = static_cast<int32_t>(kSad[i](b.fenc, kFencStride, c[k], Blocks::kStride));
            if (k < 3) {
                EXPECT_EQ(s3[k], single) << "sad x3 size " << i << " candidate " << k;
            }
            EXPECT_EQ(s4[k], single) << "sad x4 size " << i << " candidate " << k;
        }
        // s3 and s4 are reused: the SAD scores have been checked by now and are overwritten with
        // the SATD ones.
        kSatdX3[i](b.fenc, c[0], c[1], c[2], Blocks::kStride, s3);
        kSatdX4[i](b.fenc, c[0], c[1], c[2], c[3], Blocks::kStride, s4);
        for (int k = 0; k < 4; k++) {
            const auto single = static_cast<int32_t>(kSatd[i](b.fenc, kFencStride, c[k], Blocks::kStride));
            if (k < 3) {
                EXPECT_EQ(s3[k], single) << "satd x3 size " << i << " candidate " << k;
            }
            EXPECT_EQ(s4[k], single) << "satd x4 size " << i << " candidate " << k;
        }
    }
}

// The fdec area of a macroblock with neighbours: the block at (8, 1).
struct Fdec {
    // Row 0 and the columns left of the block supply the neighbours that prediction reads. A 16x16
    // block fills rows 1 to 16 and columns 8 to 23, which leaves row 17 and the columns on either
    // side to show a stray write when whole areas are compared.
    alignas(16) uint8_t area[18 * kFdecStride];
    // Column 8 of a 32-sample row makes the block start 8 bytes past a 16-byte boundary, although
    // area itself is aligned.
    uint8_t *block() { return area + kFdecStride + 8; }
};

// Each combined kernel predicts three modes and scores them in one call. The test rebuilds every
// mode with its own predictor and single cost function, then checks the scores and, for the mode
// at index left, the samples that remain.
TEST(PixelKernels, IntraCostsAndWhatTheyLeaveInFdec)
{
    Rng rng(3);
    alignas(16) uint8_t fenc[16 * kFencStride];
    test::FillRandom(fenc, sizeof(fenc), rng);
    Fdec start{};
    test::FillRandom(start.area, sizeof(start.area), rng);
    struct Case {
        const char *name;
        IntraCmpX3Fxn fn;
        // The order differs by block kind: V, H, DC for luma, but DC, H, V for chroma. A score is
        // only matched correctly if this list follows the order in which the kernel writes its
        // results.
        PredictFxn modes[3];  // in score order
        PixelCmpFxn cost;
        // It is 2 in each row below, the last mode in score order: DC for luma and V for chroma.
        int left;  // index of the mode whose prediction stays in fdec
        int w;
        int h;
    };
    const Case cases[] = {
        {"16x16 sad", IPredict_V_H_DC_SAD_16x16_M3, {PredI16x16V, PredI16x16H, PredI16x16DC}, VL264E_SAD_16x16, 2, 16, 16},
        {"16x16 satd", IPredict_V_H_DC_SATD_16x16_M3, {PredI16x16V, PredI16x16H, PredI16x16DC}, VL264E_SATD4_16x16, 2, 16, 16},
        {"4x4 sad", IPredict_V_H_DC_SAD_4x4_M3, {PredI4x4V, PredI4x4H, PredI4x4DC}, VL264E_SAD_4x4, 2, 4, 4},
        {"4x4 satd", IPredict_V_H_DC_SATD_4x4_M3, {PredI4x4V, PredI4x4H, PredI4x4DC}, VL264E_SATD4_4x4, 2, 4, 4},
        {"chroma sad", IPredict_V_H_DC_SAD_Chroma_M3, {PredChromaDC, PredChromaH, PredChromaV}, VL264E_SAD_8x8, 2, 8, 8},
        {"chroma satd", IPredict_V_H_DC_SATD_Chroma_M3, {PredChromaDC, PredChromaH, PredChromaV}, VL264E_SATD4_8x8, 2, 8, 8},
    };
    for (const Case &c : cases) {
        // Each case gets a fresh copy, because the kernel overwrites the block and a later case
        // would otherwise start from altered samples.
        Fdec fdec = start;
        int32_t scores[3];
        c.fn(fenc, fdec.block(), scores);
        for (int m = 0; m < 3; m++) {
            // Every mode also starts from an untouched copy: it must see the same neighbours as
            // the combined kernel, and the comparison of the whole area needs the surroundings to
            // be identical.
            Fdec ref = start;
            c.modes[m](ref.block());
            EXPECT_EQ(scores[m], static_cast<int32_t>(c.cost(fenc, kFencStride, ref.block(), kFdecStride)))
                << c.name << " mode " << m;
            if (m == c.left) {
                // The comparison spans the whole area and not just the block, so the neighbours
                // must come through unchanged too.
                EXPECT_EQ(0, std::memcmp(fdec.area, ref.area, sizeof(ref.area))) << c.name << " leaves mode " << m;
            }
        }
    }
    // 8x8: from the edge array into a private buffer; fdec untouched.
    uint8_t edge[33];
    for (int i = 0; i < 33; i++) {
        edge[i] = static_cast<uint8_t>(rng.Int(0, 255));
    }
    const Predict8x8Fxn modes8[3] = {VL264E_predict_8x8_v_c, VL264E_predict_8x8_h_c, VL264E_predict_8x8_dc_c};
    // These share the IntraCmpX3Fxn type with the forms above, but their second argument is the
    // 33-byte edge array instead of a block in fdec.
    const IntraCmpX3Fxn fns8[2] = {IPredict_V_H_DC_SAD_8x8_M3, IPredict_V_H_DC_SATD_8x8_M3};
    // The SATD form for 8x8 is measured with the 8x8 transform, VL264E_SATD8_8x8, and not with the
    // sum of 4x4 transforms used by the 16x16, 4x4 and chroma cases.
    const PixelCmpFxn costs8[2] = {VL264E_SAD_8x8, VL264E_SATD8_8x8};
    for (int k = 0; k < 2; k++) {
        // The function type takes a writable pointer, so the kernel works on a copy and the memcmp
        // below proves that it left the edge as it was.
        uint8_t edgeCopy[33];
        std::memcpy(edgeCopy, edge, sizeof(edge));
        int32_t scores[3];
        fns8[k](fenc, edgeCopy, scores);
        EXPECT_EQ(0, std::memcmp(edge, edgeCopy, sizeof(edge)));
        for (int m = 0; m < 3; m++) {
            // Only the left 8 columns of each 32-sample row are compared, so the rest of pred may
            // stay uninitialised.
            alignas(16) uint8_t pred[8 * kFdecStride];
            modes8[m](pred, edge);
            EXPECT_EQ(scores[m], static_cast<int32_t>(costs8[k](fenc, kFencStride, pred, kFdecStride)))
                << "8x8 form " << k << " mode " << m;
        }
    }
}

// The SSD over an area given by its width and height: the fixed-size SSD of
// each partition size, areas of odd sizes with their own strides, nothing
// for an empty area, and a sum past 32 bits (a 512 x 256 area of 255
// against 0) kept whole.
TEST(PixelKernels, SsdOverAnyArea)
{
    Rng rng(17);
    // The two areas have different strides, 40 and 36, so swapping them would change the result.
    // The largest odd size, 33 x 23, still fits both the 36-sample rows and the 24 rows.
    std::vector<uint8_t> a(40 * 24);
    std::vector<uint8_t> b(36 * 24);
    test::FillRandom(a.data(), static_cast<int>(a.size()), rng);
    test::FillRandom(b.data(), static_cast<int>(b.size()), rng);
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(PixelSSD(a.data(), 40, b.data(), 36, kSizes[i].w, kSizes[i].h),
                  kSsd[i](a.data(), 40, b.data(), 36))
            << kSizes[i].w << "x" << kSizes[i].h;
    }
    for (const Size size : {Size{1, 1}, Size{3, 5}, Size{17, 2}, Size{33, 23}}) {
        uint64_t expected = 0;
        for (int y = 0; y < size.h; y++) {
            for (int x = 0; x < size.w; x++) {
                // The samples are promoted to int before the subtraction, so d can be negative;
                // its square is at most 255 * 255 = 65025.
                const int d = a[static_cast<size_t>(y * 40 + x)] - b[static_cast<size_t>(y * 36 + x)];
                expected += static_cast<uint64_t>(d * d);
            }
        }
        EXPECT_EQ(PixelSSD(a.data(), 40, b.data(), 36, size.w, size.h), expected) << size.w << "x" << size.h;
    }
    // Width and height are zeroed in turn, since either one alone makes the area empty.
    EXPECT_EQ(PixelSSD(a.data(), 40, b.data(), 36, 0, 5), 0U);
    EXPECT_EQ(PixelSSD(a.data(), 40, b.data(), 36, 5, 0), 0U);
    std::vector<uint8_t> white(512 * 256, 255);
    std::vector<uint8_t> black(512 * 256, 0);
    // The sum is 131072 * 65025 = 8522956800, about twice what 32 bits can hold. The ULL suffixes
    // keep the expected value itself from overflowing int.
    EXPECT_EQ(PixelSSD(white.data(), 512, black.data(), 512, 512, 256), 512ULL * 256ULL * 255ULL * 255ULL);
}

TEST(PixelKernels, VarianceHistogramAndChromaVariance)
{
    alignas(16) uint8_t block[16 * 16];
    std::memset(block, 255, sizeof(block));
    // Two results are packed in one 64-bit value: the low half holds the sum of the samples, 256 *
    // 255 = 65280, and the high half the sum of their squares, 256 * 65025 = 16646400. Both are
    // the largest possible for this size.
    const uint64_t v = PixelVar16x16(block, 16);
    EXPECT_EQ(v & 0xFFFFFFFFU, 65280U);
    EXPECT_EQ(v >> 32, 256U * 255U * 255U);
    const uint64_t v8 = PixelVar8x8(block, 16);
    EXPECT_EQ(v8 & 0xFFFFFFFFU, 64U * 255U);
    EXPECT_EQ(v8 >> 32, 64U * 255U * 255U);

    struct HistCase {
        int count16;  // pixels of value 16, the rest 200
        int count143;
        int expected;
    };
    // The samples of 16 and 143 are counted together and the cases pin both limits: 119 gives 0
    // and 60 + 60 = 120 gives 1, while 200 + 53 = 253 still gives 1 and 254 gives 0. A block
    // wholly of 16 is over the upper limit.
    const HistCase hist[] = {{256, 0, 0}, {128, 0, 1}, {119, 0, 0}, {60, 60, 1}, {200, 53, 1}, {200, 54, 0}};
    for (const HistCase &h : hist) {
        for (int i = 0; i < 256; i++) {
            block[i] = static_cast<uint8_t>(i < h.count16 ? 16 : (i < h.count16 + h.count143 ? 143 : 200));
        }
        EXPECT_EQ(PixelHistCheck16x16(block, 16), h.expected) << h.count16 << " + " << h.count143;
    }
    // Band edges: 15 and 18, 142 and 145 count; 14, 19, 141 and 146 do not.
    for (int value : {14, 15, 18, 19, 141, 142, 145, 146}) {
        for (int i = 0; i < 256; i++) {
            // Half the block takes the tested value. If it is counted, 128 lies within the
            // accepted 120 to 253 and the result is 1; if not, the count is 0, because the filler
            // 200 is in neither band.
            block[i] = static_cast<uint8_t>(i < 128 ? value : 200);
        }
        const bool counted = (value >= 15 && value <= 18) || (value >= 142 && value <= 145);
        EXPECT_EQ(PixelHistCheck16x16(block, 16), counted ? 1 : 0) << value;
    }

    // Chroma: Cb differences +2 everywhere (sum 128, ssd 256: variance 0);
    // Cr differences +3 in the left half and -1 in the right (sum 64,
    // ssd 320: 320 - 64 * 64 / 64 = 256).
    alignas(16) uint8_t fenc[8 * kFencStride];
    alignas(16) uint8_t fdec[8 * kFdecStride];
    std::memset(fdec, 100, sizeof(fdec));
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            // Cb and Cr sit side by side in the 16-sample rows of fenc, Cb in columns 0 to 7 and
            // Cr in columns 8 to 15.
            fenc[y * kFencStride + x] = 102;
            fenc[y * kFencStride + 8 + x] = static_cast<uint8_t>(x < 4 ? 103 : 99);
        }
    }
    int ssd[2];
    // The return value is the sum of both planes' variances, while ssd receives the plain squared
    // differences, Cb first: 64 * 4 = 256, then 32 * 9 + 32 * 1 = 320.
    EXPECT_EQ(VL264E_pixel_var2_8x8(fenc, fdec, ssd), 0 + 256);
    EXPECT_EQ(ssd[0], 256);
    EXPECT_EQ(ssd[1], 320);
    // The division truncates: Cb +1 in one sample only gives 1 - 1 / 64 = 1.
    std::memset(fenc, 100, sizeof(fenc));
    fenc[0] = 101;
    EXPECT_EQ(VL264E_pixel_var2_8x8(fenc, fdec, ssd), 1);
}

#if DODADA_H264_HAVE_SSE2

// The SSE2 tables follow the kSizes order as well, so entry i can be compared directly with entry
// i of the portable tables.
const PixelCmpFxn kSadSse2[7] = {vlenc_pixel_sad_16x16_sse2, vlenc_pixel_sad_16x8_sse2, vlenc_pixel_sad_8x16_sse2,
                                 vlenc_pixel_sad_8x8_sse2,   vlenc_pixel_sad_8x4_sse2,  vlenc_pixel_sad_4x8_sse2,
                                 vlenc_pixel_sad_4x4_sse2};
const PixelCmpFxn kSsdSse2[7] = {vlenc_pixel_ssd_16x16_sse2, vlenc_pixel_ssd_16x8_sse2, vlenc_pixel_ssd_8x16_sse2,
                                 vlenc_pixel_ssd_8x8_sse2,   vlenc_pixel_ssd_8x4_sse2,  vlenc_pixel_ssd_4x8_sse2,
                                 vlenc_pixel_ssd_4x4_sse2};
const PixelCmpFxn kSatdSse2[7] = {vlenc_pixel_satd_16x16_sse2, vlenc_pixel_satd_16x8_sse2, vlenc_pixel_satd_8x16_sse2,
                                  vlenc_pixel_satd_8x8_sse2,   vlenc_pixel_satd_8x4_sse2,  vlenc_pixel_satd_4x8_sse2,
                                  vlenc_pixel_satd_4x4_sse2};
const PixelCmpX3Fxn kSadX3Sse2[7] = {vlenc_pixel_sad_x3_16x16_sse2, vlenc_pixel_sad_x3_16x8_sse2,
                                     vlenc_pixel_sad_x3_8x16_sse2,  vlenc_pixel_sad_x3_8x8_sse2,
                                     vlenc_pixel_sad_x3_8x4_sse2,   vlenc_pixel_sad_x3_4x8_sse2,
                                     vlenc_pixel_sad_x3_4x4_sse2};
const PixelCmpX4Fxn kSadX4Sse2[7] = {vlenc_pixel_sad_x4_16x16_sse2, vlenc_pixel_sad_x4_16x8_sse2,
                                     vlenc_pixel_sad_x4_8x16_sse2,  vlenc_pixel_sad_x4_8x8_sse2,
                                     vlenc_pixel_sad_x4_8x4_sse2,   vlenc_pixel_sad_x4_4x8_sse2,
                                     vlenc_pixel_sad_x4_4x4_sse2};

// Rounds 1, 4, 7 and so on get extreme samples, the others uniform random ones. Extremes produce
// differences of 255 in either direction, which random samples seldom bring together in one block.
void FillCase(Blocks &b, Rng &rng, int round)
{
    if (round % 3 == 1) {
        // The extremes: 0 against 255 in random places.
        for (uint8_t &p : b.fenc) {
            p = rng.Chance(50) ? 255 : 0;
        }
        for (uint8_t &p : b.pic) {
            p = rng.Chance(50) ? 255 : 0;
        }
        return;
    }
    test::FillRandom(b.fenc, sizeof(b.fenc), rng);
    test::FillRandom(b.pic, sizeof(b.pic), rng);
}

// The SAD forms of each instruction set, by size (null: the size keeps the
// narrower set's form).
struct SadForms {
    // Printed when a comparison fails, to tell which instruction set was running.
    const char *name;
    uint32_t needs;  // RtcCodecCpuFlags bits
    // The loop tests only this table for null before it calls the x3 and x4 entries too. A size
    // therefore has to be filled in, or left null, in all three tables at once.
    PixelCmpFxn sad[7];
    PixelCmpX3Fxn x3[7];
    PixelCmpX4Fxn x4[7];
};

// The AVX2 row leaves indices 5 and 6, the 4x8 and 4x4 sizes, null. A new instruction set needs
// only another row here.
const SadForms kSadForms[] = {
    {"sse2", kRtcCpuSse2, {kSadSse2[0], kSadSse2[1], kSadSse2[2], kSadSse2[3], kSadSse2[4], kSadSse2[5], kSadSse2[6]},
     {kSadX3Sse2[0], kSadX3Sse2[1], kSadX3Sse2[2], kSadX3Sse2[3], kSadX3Sse2[4], kSadX3Sse2[5], kSadX3Sse2[6]},
     {kSadX4Sse2[0], kSadX4Sse2[1], kSadX4Sse2[2], kSadX4Sse2[3], kSadX4Sse2[4], kSadX4Sse2[5], kSadX4Sse2[6]}},
    {"avx2",
     kRtcCpuAvx2,
     {vlenc_pixel_sad_16x16_avx2, vlenc_pixel_sad_16x8_avx2, vlenc_pixel_sad_8x16_avx2, vlenc_pixel_sad_8x8_avx2,
      vlenc_pixel_sad_8x4_avx2, nullptr, nullptr},
     {vlenc_pixel_sad_x3_16x16_avx2, vlenc_pixel_sad_x3_16x8_avx2, vlenc_pixel_sad_x3_8x16_avx2,
      vlenc_pixel_sad_x3_8x8_avx2, vlenc_pixel_sad_x3_8x4_avx2, nullptr, nullptr},
     {vlenc_pixel_sad_x4_16x16_avx2, vlenc_pixel_sad_x4_16x8_avx2, vlenc_pixel_sad_x4_8x16_avx2,
      vlenc_pixel_sad_x4_8x8_avx2, vlenc_pixel_sad_x4_8x4_avx2, nullptr, nullptr}},
};

// Every SAD form the machine runs against the portable one, on every size:
// random blocks, 0 against 255 in random places, and the largest sum (every
// sample 255 apart), at candidate offsets and strides that leave no
// alignment.
TEST(PixelKernelsSad, EveryFormMatchesThePortableOne)
{
    const uint32_t cpu = RtcCodecCpuDetected();
    for (const SadForms &form : kSadForms) {
        // Skipping by detected CPU flags keeps the test from executing instructions that the
        // machine lacks.
        if ((cpu & form.needs) == 0) {
            continue;
        }
        // Seeding inside the loop gives each form the same 900 rounds of blocks, strides and
        // offsets.
        Rng rng(91);
        for (int round = 0; round < 900; round++) {
            Blocks b{};
            if (round % 3 == 2) {
                std::memset(b.fenc, rng.Chance(50) ? 255 : 0, sizeof(b.fenc));
                // The XOR turns 255 into 0 and 0 into 255, so each sample differs by 255. A 16x16
                // SAD then reaches 65280, just below the 65536 at which a 16-bit sum would wrap.
                std::memset(b.pic, b.fenc[0] ^ 0xFF, sizeof(b.pic));
            } else {
                FillCase(b, rng, round);
            }
            // Strides other than 40 start at 17 and include odd values, so successive rows fall on
            // different alignments. Blocks may run into the next row at these strides but stay
            // well inside pic.
            const int stride = rng.Chance(50) ? Blocks::kStride : 17 + rng.Int(0, 6);
            const uint8_t *c[4] = {b.pic + rng.Int(0, 7), b.pic + rng.Int(0, 8), b.pic + 1 + stride,
                                   b.pic + 2 * stride + 5};
            for (int i = 0; i < 7; i++) {
                if (form.sad[i] == nullptr) {
                    continue;
                }
                ASSERT_EQ(form.sad[i](b.fenc, kFencStride, c[0], stride), kSad[i](b.fenc, kFencStride, c[0], stride))
                    << form.name << " size " << i << " round " << round;
                // As the analysis uses it too: two blocks of a picture.
                ASSERT_EQ(form.sad[i](c[1], stride, c[2], stride), kSad[i](c[1], stride, c[2], stride))
                    << form.name << " size " << i << " round " << round;
                int32_t want3[3], got3[3], want4[4], got4[4];
                // Portable and vector scores go to separate arrays, which are then compared as
                // bytes: values and candidate order must both agree.
                kSadX3[i](b.fenc, c[0], c[1], c[2], stride, want3);
                form.x3[i](b.fenc, c[0], c[1], c[2], stride, got3);
                ASSERT_EQ(0, std::memcmp(want3, got3, sizeof(got3))) << form.name << " size " << i;
                kSadX4[i](b.fenc, c[0], c[1], c[2], c[3], stride, want4);
                form.x4[i](b.fenc, c[0], c[1], c[2], c[3], stride, got4);
                ASSERT_EQ(0, std::memcmp(want4, got4, sizeof(got4))) << form.name << " size " << i;
            }
        }
    }
}

// Runs the SSE2 costs beside the portable ones on 3000 seeded rounds, a third of them with extreme
// samples. ASSERT stops at the first mismatch, so one defect does not print thousands of failures.
TEST(PixelKernelsSse2, CostsMatchThePortableOnes)
{
    Rng rng(77);
    for (int round = 0; round < 3000; round++) {
        Blocks b{};
        FillCase(b, rng, round);
        const int stride = rng.Chance(50) ? Blocks::kStride : 17;
        const uint8_t *c[4] = {b.pic + rng.Int(0, 3), b.pic + rng.Int(0, 8), b.pic + 1 + stride, b.pic + 2 * stride + 5};
        for (int i = 0; i < 7; i++) {
            ASSERT_EQ(kSad[i](b.fenc, kFencStride, c[0], stride), kSadSse2[i](b.fenc, kFencStride, c[0], stride)) << i;
            ASSERT_EQ(kSsd[i](b.fenc, kFencStride, c[1], stride), kSsdSse2[i](b.fenc, kFencStride, c[1], stride)) << i;
            // The picture block comes first here and fenc second, with their strides exchanged to
            // match, so the first argument is the one without alignment.
            ASSERT_EQ(kSatd[i](c[2], stride, b.fenc, kFencStride), kSatdSse2[i](c[2], stride, b.fenc, kFencStride)) << i;
            int32_t a3[3], v3[3], a4[4], v4[4];
            kSadX3[i](b.fenc, c[0], c[1], c[2], stride, a3);
            kSadX3Sse2[i](b.fenc, c[0], c[1], c[2], stride, v3);
            ASSERT_EQ(0, std::memcmp(a3, v3, sizeof(a3))) << i;
            kSadX4[i](b.fenc, c[0], c[1], c[2], c[3], stride, a4);
            kSadX4Sse2[i](b.fenc, c[0], c[1], c[2], c[3], stride, v4);
            ASSERT_EQ(0, std::memcmp(a4, v4, sizeof(a4))) << i;
        }
        // Compared over the whole partition, so the vector form must round once on the 16x16
        // total, as the portable one does.
        ASSERT_EQ(VL264E_SATD8_16x16(b.fenc, kFencStride, c[3], stride),
                  vlenc_pixel_sa8d_16x16_sse2(b.fenc, kFencStride, c[3], stride));
        ASSERT_EQ(VL264E_SATD8_8x8(b.fenc, kFencStride, c[0], stride),
                  vlenc_pixel_sa8d_8x8_sse2(b.fenc, kFencStride, c[0], stride));
        // Equality of the packed 64-bit value checks the sum and the sum of squares together.
        ASSERT_EQ(PixelVar16x16(c[1], stride), vlenc_pixel_var_16x16_sse2(c[1], stride));
        ASSERT_EQ(PixelVar8x8(c[2], stride), vlenc_pixel_var_8x8_sse2(c[2], stride));
    }
}

// Every SSE2 intra predict-and-cost form, and the AVX2 16x16 SAD one,
// against the portable one, on the scores and on what each leaves in fdec
// (the whole area around the block, so a write outside the block shows):
// random pictures, the extremes (a source of 0 against edges of 255 and
// the reverse, every sample 0 or 255 at random) and every block place the
// encoder uses (fenc at any 4x4 or 8x8 offset of its 16-stride block, fdec
// at any column of its 32-stride rows, which leaves the loads no
// alignment).
TEST(PixelKernelsSse2, IntraCostsMatchThePortableOnes)
{
    struct Form {
        const char *name;
        IntraCmpX3Fxn plain;
        IntraCmpX3Fxn vec;
        int size;  // block width and height
    };
    // A vector instead of a fixed array, because the AVX2 row is appended only when the CPU
    // reports support for it.
    std::vector<Form> forms = {
        {"16x16 sad", IPredict_V_H_DC_SAD_16x16_M3, IPredict_V_H_DC_SAD_16x16_M3_sse2, 16},
        {"16x16 satd", IPredict_V_H_DC_SATD_16x16_M3, IPredict_V_H_DC_SATD_16x16_M3_sse2, 16},
        {"4x4 sad", IPredict_V_H_DC_SAD_4x4_M3, IPredict_V_H_DC_SAD_4x4_M3_sse2, 4},
        {"4x4 satd", IPredict_V_H_DC_SATD_4x4_M3, IPredict_V_H_DC_SATD_4x4_M3_sse2, 4},
        {"chroma sad", IPredict_V_H_DC_SAD_Chroma_M3, IPredict_V_H_DC_SAD_Chroma_M3_sse2, 8},
        {"chroma satd", IPredict_V_H_DC_SATD_Chroma_M3, IPredict_V_H_DC_SATD_Chroma_M3_sse2, 8},
    };
    if ((RtcCodecCpuDetected() & kRtcCpuAvx2) != 0) {
        forms.push_back({"16x16 sad avx2", IPredict_V_H_DC_SAD_16x16_M3, IPredict_V_H_DC_SAD_16x16_M3_avx2, 16});
    }
    Rng rng(78);
    for (int round = 0; round < 1500; round++) {
        alignas(16) uint8_t fenc[16 * kFencStride];
        Fdec start{};
        // Of every five rounds two are random, two are flat opposites and one mixes extremes. Each
        // branch has to fill both fenc, which is declared without an initialiser, and start.area.
        switch (round % 5) {
        case 1:  // flat source against the other extreme on every edge
        case 2:
            std::memset(fenc, round % 5 == 1 ? 0 : 255, sizeof(fenc));
            std::memset(start.area, round % 5 == 1 ? 255 : 0, sizeof(start.area));
            break;
        case 3:  // every sample an extreme
            for (uint8_t &p : fenc) {
                p = rng.Chance(50) ? 255 : 0;
            }
            for (uint8_t &p : start.area) {
                p = rng.Chance(50) ? 255 : 0;
            }
            break;
        default:
            test::FillRandom(fenc, sizeof(fenc), rng);
            test::FillRandom(start.area, sizeof(start.area), rng);
            break;
        }
        for (const Form &form : forms) {
            // Source and destination places the block can take.
            const int places = 16 / form.size;
            // With size 4 there are four places per axis, giving offsets 0, 4, 8 or 12; with size
            // 16 only offset 0 is left.
            const int fx = rng.Int(0, places - 1) * form.size;
            const int fy = rng.Int(0, places - 1) * form.size;
            // The lower bound of 1 keeps a column for the left neighbours, and the upper bound
            // keeps the block within its row: a 16-wide block starts at column 16 at the latest
            // and ends at column 31.
            const int column = rng.Int(1, kFdecStride - form.size);
            const uint8_t *src = fenc + fy * kFencStride + fx;
            // Both kernels write predictions into the area, so each gets its own copy with the
            // same neighbours.
            Fdec a = start;
            Fdec b = start;
            int32_t sa[3], sb[3];
            form.plain(src, a.area + kFdecStride + column, sa);
            form.vec(src, b.area + kFdecStride + column, sb);
            ASSERT_EQ(0, std::memcmp(sa, sb, sizeof(sa)))
                << form.name << " round " << round << ": " << sa[0] << " " << sa[1] << " " << sa[2] << " against "
                << sb[0] << " " << sb[1] << " " << sb[2];
            ASSERT_EQ(0, std::memcmp(a.area, b.area, sizeof(a.area))) << form.name << " round " << round;
        }
        uint8_t edge[33];
        test::FillRandom(edge, sizeof(edge), rng);
        int32_t sa[3], sb[3];
        // Both calls read the same edge array, so the second depends on the portable form leaving
        // it unchanged, which IntraCostsAndWhatTheyLeaveInFdec verifies.
        IPredict_V_H_DC_SATD_8x8_M3(fenc, edge, sa);
        IPredict_V_H_DC_SATD_8x8_M3_sse2(fenc, edge, sb);
        ASSERT_EQ(0, std::memcmp(sa, sb, sizeof(sa)));
    }
}

#endif

}  // namespace
}  // namespace dodada::h264
