// Deblocking kernels: numeric cases of every form and seeded equivalence
// of the SSE2 and AVX2 forms with the portable ones.
#include "h264/common/deblock.h"
#include "h264/common/x86/deblock_avx2.h"
#include "h264/common/x86/deblock_sse2.h"
#include "kernel_test_support.h"
#include "support/rtc_codec_cpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace dodada::h264 {
namespace {

using test::Rng;

// A picture of 48 x 48 bytes; edges are placed at (16, 16).
constexpr int kPitch = 48;
// Kernels filter in place and may read and write on both sides of the edge. With the edge at (16,
// 16), a 16 sample edge has 16 bytes of margin on all four sides, so a stray write nearby lands
// inside the array, where a memcmp of the whole picture finds it.
struct Picture {
    uint8_t bytes[48 * kPitch];
    uint8_t *at(int x, int y) { return bytes + y * kPitch + x; }
    const uint8_t *at(int x, int y) const { return bytes + y * kPitch + x; }
};

// The two arrays share one index, so normal[i] and strong[i] treat the same plane and direction. H
// filters along a row across a vertical edge, V down a column across a horizontal one. The tests
// pick kernels by these numbers.
struct Kernels {
    DeblockFxn normal[4];         // luma H, luma V, chroma H, chroma V
    DeblockIntraFxn strong[4];
};

// Builds the list of forms that can run on this machine. The portable form must stay first,
// because the equivalence test takes entry 0 as its reference and compares the later entries with
// it.
std::vector<std::pair<std::string, Kernels>> Forms()
{
    std::vector<std::pair<std::string, Kernels>> forms = {
        {"portable",
         {{FilterNormalLumaH, FilterNormalLumaV, FilterNormalChromaH, FilterNormalChromaV},
          {FilterStrongLumaH, FilterStrongLumaV, FilterStrongChromaH, FilterStrongChromaV}}}};
#if DODADA_H264_HAVE_SSE2
    forms.push_back({"sse2",
                     {{vlenc_deblock_h_luma_sse2, vlenc_deblock_v_luma_sse2, vlenc_deblock_h_chroma_sse2,
                       vlenc_deblock_v_chroma_sse2},
                      {vlenc_deblock_h_luma_intra_sse2, vlenc_deblock_v_luma_intra_sse2,
                       vlenc_deblock_h_chroma_intra_sse2, vlenc_deblock_v_chroma_intra_sse2}}});
    // AVX2 is also checked at run time: being compiled in does not mean the processor has it, and
    // calling such a kernel without it would stop the test with an illegal instruction.
    if ((RtcCodecCpuDetected() & kRtcCpuAvx2) != 0) {
        forms.push_back({"avx2",
                         {{vlenc_deblock_h_luma_avx2, vlenc_deblock_v_luma_avx2, vlenc_deblock_h_chroma_avx2,
                           vlenc_deblock_v_chroma_avx2},
                          {vlenc_deblock_h_luma_intra_avx2, vlenc_deblock_v_luma_intra_avx2,
                           vlenc_deblock_h_chroma_intra_avx2, vlenc_deblock_v_chroma_intra_avx2}}});
    }
#endif
    return forms;
}

// Sets the samples of one luma line across a vertical edge at (16, row):
// p3..p0 then q0..q3.
void SetLumaLineH(Picture &pic, int row, const int (&s)[8])
{
    // Index 3 is p0 at x 15 and index 4 is q0 at x 16, so the edge lies between them.
    for (int i = 0; i < 8; i++) {
        *pic.at(12 + i, row) = static_cast<uint8_t>(s[i]);
    }
}

// Writes the same line into the 16 rows of a luma edge. A tc entry governs four rows, so group g
// starts at row 16 + 4 * g, which is where the tests read their results.
void FillLumaH(Picture &pic, const int (&s)[8])
{
    for (int row = 16; row < 32; row++) {
        SetLumaLineH(pic, row, s);
    }
}

int LumaH(Picture &pic, int row, int index)  // index 0..7 = p3..q3
{
    return *pic.at(12 + index, row);
}

TEST(DeblockKernels, NormalLumaGroupsByTc)
{
    for (auto &[name, k] : Forms()) {
        // A soft step that every test passes: p2..p0 = 60, q0..q2 = 66.
        Picture pic{};
        std::memset(pic.bytes, 100, sizeof(pic.bytes));
        const int line[8] = {60, 60, 60, 60, 66, 66, 66, 66};
        FillLumaH(pic, line);
        const int8_t tc[4] = {-1, 0, 2, 5};
        // Alpha 20 and beta 4 let the line through: the step is 6 and neighbours on one side
        // differ by 0. What differs between the groups is therefore tc alone.
        k.normal[0](pic.at(16, 16), kPitch, 20, 4, tc);
        // Group 0 (tC0 -1) untouched.
        for (int row = 16; row < 20; row++) {
            for (int i = 0; i < 8; i++) {
                ASSERT_EQ(LumaH(pic, row, i), line[i]) << name << " row " << row;
            }
        }
        // Group 1 (tC0 0): ap = aq = 1, so tc = 2; delta = (24 - 6 + 4) >> 3
        // = 2; p1 and q1 move by at most tC0 = 0.
        EXPECT_EQ(LumaH(pic, 20, 3), 62) << name;
        EXPECT_EQ(LumaH(pic, 20, 4), 64) << name;
        EXPECT_EQ(LumaH(pic, 20, 2), 60) << name;
        EXPECT_EQ(LumaH(pic, 20, 5), 66) << name;
        // Group 2 (tC0 2): the same delta; p1' = 60 + clip3(-2, 2,
        // ((60 + 63) >> 1) - 60) = 61, q1' = 66 + clip3(-2, 2, 64 - 66) = 64.
        EXPECT_EQ(LumaH(pic, 24, 3), 62) << name;
        EXPECT_EQ(LumaH(pic, 24, 4), 64) << name;
        EXPECT_EQ(LumaH(pic, 24, 2), 61) << name;
        EXPECT_EQ(LumaH(pic, 24, 5), 64) << name;
        // Group 3 (tC0 5): tc 7, delta still 2.
        EXPECT_EQ(LumaH(pic, 28, 3), 62) << name;
        // Row 24 belongs to group 2, where p1 did move, so the filter was active next to this p2.
        EXPECT_EQ(LumaH(pic, 24, 1), 60) << "p2 never changes in the normal filter";
    }
}

TEST(DeblockKernels, TcZeroMovesByApAndAqOnly)
{
    for (auto &[name, k] : Forms()) {
        // p2 and q2 far from p0 and q0 (ap = aq = 0): tc = 0, nothing moves.
        Picture pic{};
        // p2 is 60 away from p0 and q2 134 away from q0, both beyond beta 10. The edge itself
        // still passes alpha and beta, so it is the zero tc that holds the samples.
        const int far[8] = {0, 0, 60, 60, 66, 66, 200, 200};
        FillLumaH(pic, far);
        const int8_t tc[4] = {0, 0, 0, 0};
        k.normal[0](pic.at(16, 16), kPitch, 20, 10, tc);
        for (int i = 0; i < 8; i++) {
            EXPECT_EQ(LumaH(pic, 16, i), far[i]) << name;
        }
        // Only ap set: tc = 1, p0 and q0 move by one.
        const int oneSide[8] = {60, 60, 60, 60, 66, 66, 200, 200};
        FillLumaH(pic, oneSide);
        // With tC0 0 and ap alone adding 1, the delta of 2 is clipped to 1: 60 becomes 61 and 66
        // becomes 65. p1 stays, since its own limit is tC0 without the addition.
        k.normal[0](pic.at(16, 16), kPitch, 20, 10, tc);
        EXPECT_EQ(LumaH(pic, 16, 3), 61) << name;
        EXPECT_EQ(LumaH(pic, 16, 4), 65) << name;
        EXPECT_EQ(LumaH(pic, 16, 2), 60) << name;
    }
}

TEST(DeblockKernels, ZeroThresholdsLeaveEveryEdge)
{
    Rng rng(3);
    for (auto &[name, k] : Forms()) {
        for (int zero = 0; zero < 2; zero++) {
            // One threshold is zero while the other is 255, so the zero one alone must stop the
            // filter. The comparisons are strict: even equal samples fail against 0.
            const int alpha = zero == 0 ? 0 : 255;
            const int beta = zero == 0 ? 255 : 0;
            Picture pic{};
            test::FillRandom(pic.bytes, sizeof(pic.bytes), rng, 100, 104);
            const Picture before = pic;
            const int8_t tc[4] = {3, 3, 3, 3};
            // All eight kernels run on the same picture without a refill, because none may change
            // it. One comparison afterwards covers them all, margins included.
            for (int i = 0; i < 4; i++) {
                k.normal[i](pic.at(16, 16), kPitch, alpha, beta, tc);
                k.strong[i](pic.at(16, 16), kPitch, alpha, beta);
            }
            EXPECT_EQ(0, std::memcmp(pic.bytes, before.bytes, sizeof(pic.bytes))) << name << " alpha " << alpha;
        }
    }
}

TEST(DeblockKernels, StrongLumaBoundary)
{
    // alpha 40: (alpha >> 2) + 2 = 12. |p0 - q0| 12 takes the weak branch,
    // 11 the strong one.
    for (auto &[name, k] : Forms()) {
        Picture pic{};
        const int weak[8] = {80, 80, 80, 80, 92, 92, 92, 92};
        FillLumaH(pic, weak);
        // 12 is below alpha 40, so the edge is filtered, but not below 12, so the strong branch is
        // refused. The weak one changes p0 and q0 only.
        k.strong[0](pic.at(16, 16), kPitch, 40, 5);
        // p0' = (2 p1 + p0 + q1 + 2) >> 2 = (160 + 80 + 92 + 2) >> 2 = 83.
        EXPECT_EQ(LumaH(pic, 16, 3), 83) << name;
        EXPECT_EQ(LumaH(pic, 16, 2), 80) << name;
        EXPECT_EQ(LumaH(pic, 16, 1), 80) << name;
        EXPECT_EQ(LumaH(pic, 16, 4), (184 + 92 + 80 + 2) >> 2) << name;
        const int strong[8] = {80, 80, 80, 80, 91, 91, 91, 91};
        // The refill is needed because the call before has already changed p0 and q0 in place.
        FillLumaH(pic, strong);
        k.strong[0](pic.at(16, 16), kPitch, 40, 5);
        // p0' = (80 + 160 + 160 + 182 + 91 + 4) >> 3 = 84;
        // p1' = (80 + 80 + 80 + 91 + 2) >> 2 = 83;
        // p2' = (160 + 240 + 80 + 80 + 91 + 4) >> 3 = 81.
        EXPECT_EQ(LumaH(pic, 16, 3), 84) << name;
        EXPECT_EQ(LumaH(pic, 16, 2), 83) << name;
        EXPECT_EQ(LumaH(pic, 16, 1), 81) << name;
        EXPECT_EQ(LumaH(pic, 16, 0), 80) << "p3 never changes";
        // q0' = (91 + 182 + 182 + 160 + 80 + 4) >> 3 = 87.
        EXPECT_EQ(LumaH(pic, 16, 4), 87) << name;
    }
}

TEST(DeblockKernels, NormalFiltersClipTheSampleRange)
{
    // p0 254, q0 255, p1 255, q1 238: (4 + 17 + 4) >> 3 = 3; 254 + 3 -> 255.
    for (auto &[name, k] : Forms()) {
        Picture pic{};
        // p2 and q2 are far from the edge samples, so neither side adds to tc and it stays 3, just
        // enough for the delta of 3. An unsaturated 254 + 3 = 257 would wrap to 1 in a byte.
        const int line[8] = {0, 0, 255, 254, 255, 238, 0, 0};
        FillLumaH(pic, line);
        const int8_t tc[4] = {3, 3, 3, 3};
        k.normal[0](pic.at(16, 16), kPitch, 10, 20, tc);
        EXPECT_EQ(LumaH(pic, 16, 3), 255) << name;
        EXPECT_EQ(LumaH(pic, 16, 4), 252) << name;
        // The same line on an interleaved chroma edge (Cb bytes; Cr flat).
        Picture c{};
        // Cr sits in the odd bytes and stays flat at 128, so its delta is (0 + 0 + 4) >> 3 = 0.
        // Any change there would mean that Cb samples leaked into the Cr calculation.
        std::memset(c.bytes, 128, sizeof(c.bytes));
        for (int row = 16; row < 24; row++) {
            *c.at(12, row) = 255;  // p1 Cb
            *c.at(14, row) = 254;  // p0 Cb
            *c.at(16, row) = 255;  // q0 Cb
            *c.at(18, row) = 238;  // q1 Cb
        }
        k.normal[2](c.at(16, 16), kPitch, 10, 20, tc);
        EXPECT_EQ(*c.at(14, 16), 255) << name;
        EXPECT_EQ(*c.at(16, 16), 252) << name;
        EXPECT_EQ(*c.at(15, 16), 128) << name;
    }
}

TEST(DeblockKernels, ChromaComponentsAreDecidedApart)
{
    // Both parts mix a component that passes alpha with one that fails it in neighbouring bytes. A
    // kernel that took one decision per CbCr pair would fail here.
    for (auto &[name, k] : Forms()) {
        // Horizontal chroma edge: Cb steps by 6 (filtered with alpha 10),
        // Cr by 30 (|p0 - q0| >= alpha: left alone).
        Picture pic{};
        for (int x = 0; x < 48; x++) {
            const bool cb = x % 2 == 0;
            for (int y = 0; y < 48; y++) {
                *pic.at(x, y) = static_cast<uint8_t>(y < 16 ? 100 : (cb ? 106 : 130));
            }
        }
        const Picture before = pic;
        // A tc entry covers four bytes along this edge, which is two CbCr pairs. For chroma 0
        // already means no filtering, unlike luma, where ap and aq can still raise it.
        const int8_t tc[4] = {0, 2, 2, 2};  // bytes 0..3 untouched by tc
        k.normal[3](pic.at(16, 16), kPitch, 10, 4, tc);
        for (int x = 16; x < 32; x++) {
            const bool cb = x % 2 == 0;
            const bool filtered = cb && x >= 20;
            // delta = (24 + 4) >> 3 = 3 clamped to 2.
            EXPECT_EQ(*pic.at(x, 15), filtered ? 102 : 100) << name << " x " << x;
            // Unfiltered bytes are compared with the copy taken before the call, since q0 is 106
            // for Cb but 130 for Cr.
            EXPECT_EQ(*pic.at(x, 16), filtered ? 104 : *before.at(x, 16)) << name << " x " << x;
            EXPECT_EQ(*pic.at(x, 14), 100) << "p1 never changes";
        }
        // Strong chroma on a vertical edge: Cb filtered, Cr not.
        Picture v{};
        // The same levels turned by 90 degrees, now with the step between x 15 and 16. The Cb
        // samples next to the edge are at x 14 and 16, those of Cr at 15 and 17.
        for (int y = 0; y < 48; y++) {
            for (int x = 0; x < 48; x++) {
                const bool cb = x % 2 == 0;
                *v.at(x, y) = static_cast<uint8_t>(x < 16 ? 100 : (cb ? 106 : 130));
            }
        }
        k.strong[2](v.at(16, 16), kPitch, 10, 4);
        for (int row = 16; row < 24; row++) {
            // p0' = (200 + 100 + 106 + 2) >> 2 = 102; q0' = (212 + 106 + 100 + 2) >> 2 = 105.
            EXPECT_EQ(*v.at(14, row), 102) << name;
            EXPECT_EQ(*v.at(16, row), 105) << name;
            EXPECT_EQ(*v.at(15, row), 100) << name;
            EXPECT_EQ(*v.at(17, row), 130) << name;
        }
        // Row 24 has the same step as the rows above, so a kernel running over 16 rows as for luma
        // would change it.
        EXPECT_EQ(*v.at(14, 24), 100) << "8 rows only";
    }
}

#if DODADA_H264_HAVE_SSE2

// Random edges near the thresholds: a base level per side plus small
// noise, so that every decision goes both ways.
void FillEdgeCase(Picture &pic, Rng &rng, int round)
{
    // Every fifth round is pure noise over the picture, which reaches sample combinations that the
    // two level pictures below do not.
    if (round % 5 == 0) {
        test::FillRandom(pic.bytes, sizeof(pic.bytes), rng);
        return;
    }
    const int noise = rng.Int(0, 12);
    const int a = rng.Int(0, 255);
    // The second level is either unrelated to the first or within 30 of it. Since alpha is mostly
    // drawn from 0 to 60, near levels often put the step close to the threshold.
    const int b = rng.Chance(20) ? rng.Int(0, 255) : std::clamp(a + rng.Int(-30, 30), 0, 255);
    // The step lies along one direction only, while the caller runs H and V kernels on the same
    // picture. The kernels of the other direction then see noise without a step.
    const bool vertical = rng.Chance(50);
    for (int y = 0; y < 48; y++) {
        for (int x = 0; x < 48; x++) {
            const bool pSide = vertical ? x < 16 : y < 16;
            const int base = pSide ? a : b;
            *pic.at(x, y) = static_cast<uint8_t>(std::clamp(base + rng.Int(-noise, noise), 0, 255));
        }
    }
}

// Runs the portable kernel and a vector kernel on copies of one picture and demands identical
// bytes. The fixed seed makes a failing round repeat, and the message names form, kernel and
// round.
TEST(DeblockKernelsSse2, EveryKernelMatchesThePortableOne)
{
    const auto forms = Forms();
    const Kernels &plain = forms[0].second;
    const char *names[4] = {"luma h", "luma v", "chroma h", "chroma v"};
    Rng rng(99);
    for (int round = 0; round < 6000; round++) {
        Picture pic{};
        FillEdgeCase(pic, rng, round);
        const int alpha = rng.Chance(10) ? rng.Int(0, 255) : rng.Int(0, 60);
        const int beta = rng.Chance(10) ? rng.Int(0, 255) : rng.Int(0, 18);
        int8_t tcLuma[4];
        int8_t tcChroma[4];
        for (int i = 0; i < 4; i++) {
            // Luma takes tC0 itself: -1 switches a group of four rows or columns off, 0 to 25 are
            // the limits the standard's table can give.
            tcLuma[i] = static_cast<int8_t>(rng.Chance(20) ? -1 : rng.Int(0, 25));
            // Chroma kernels take the limit with the 1 already added, hence 1 to 26 here. Both -1
            // and 0 stand for a group that is left alone.
            tcChroma[i] = static_cast<int8_t>(rng.Chance(20) ? rng.Int(-1, 0) : rng.Int(1, 26));
        }
        for (size_t f = 1; f < forms.size(); f++) {
            const Kernels &vec = forms[f].second;
            const std::string &form = forms[f].first;
            for (int i = 0; i < 4; i++) {
                const int8_t *tc = i < 2 ? tcLuma : tcChroma;
                Picture x = pic;
                Picture y = pic;
                plain.normal[i](x.at(16, 16), kPitch, alpha, beta, tc);
                vec.normal[i](y.at(16, 16), kPitch, alpha, beta, tc);
                // Comparing the whole picture, not just the samples at the edge, also finds a
                // vector store that writes beyond the edge's length or depth.
                ASSERT_EQ(0, std::memcmp(x.bytes, y.bytes, sizeof(x.bytes)))
                    << form << " " << names[i] << " round " << round;
                // Both copies start again from the unfiltered picture. Otherwise the strong filter
                // would run on an edge the normal one has already smoothed, and large steps would
                // be tested less.
                x = pic;
                y = pic;
                plain.strong[i](x.at(16, 16), kPitch, alpha, beta);
                vec.strong[i](y.at(16, 16), kPitch, alpha, beta);
                ASSERT_EQ(0, std::memcmp(x.bytes, y.bytes, sizeof(x.bytes)))
                    << form << " " << names[i] << " intra round " << round;
            }
        }
    }
}

#endif

}  // namespace
}  // namespace dodada::h264
