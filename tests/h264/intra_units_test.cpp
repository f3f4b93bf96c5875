// Units of the intra road: the frame pipeline's row split, pad copy, frame
// types and output record, the PSNR function, the CAVLC residual writer,
// the predicted intra mode, and the loop filter's boundary strengths on
// hand-built picture arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dodada/vl264_encoder.h"
#include "encoder_host.h"
#include "h264/encoder/bit_writer.h"
#include "h264/encoder/cavlc_writer.h"
#include "h264/encoder/frame_buffers.h"
#include "h264/encoder/frame_encode.h"
#include "h264/encoder/intra_analysis.h"
#include "h264/encoder/loop_filter.h"
#include "h264/encoder/mb_loop.h"

namespace {

using namespace dodada::h264;

TEST(FramePipeline, RowsAreSplitOverTheSliceContexts)
{
    struct Case {
        int rows;
        int contexts;
        std::vector<int> shares;
    };
    const Case cases[] = {{45, 3, {15, 15, 15}}, {45, 4, {11, 11, 11, 12}}, {4, 4, {1, 1, 1, 1}}, {9, 1, {9}}};
    for (const Case &c : cases) {
        int expectedFirst = 0;
        for (int i = 0; i < c.contexts; i++) {
            int first = -1;
            int last = -1;
            VL264E_SliceRows(c.rows, c.contexts, i, &first, &last);
            EXPECT_EQ(first, expectedFirst);
            EXPECT_EQ(last - first, c.shares[static_cast<size_t>(i)]) << c.rows << "/" << c.contexts << " #" << i;
            expectedFirst = last;
        }
        EXPECT_EQ(expectedFirst, c.rows);
    }
}

TEST(FramePipeline, PadCopyFillsZeroColumnsAndRepeatsTheLastRow)
{
    // A 3x2 picture read with stride 5 into a 4x4 working buffer.
    const uint8_t src[] = {1, 2, 3, 9, 9, 4, 5, 6, 9, 9};
    uint8_t dst[16];
    std::memset(dst, 0xEE, sizeof(dst));
    PadCopyPlane(dst, 4, 4, src, 5, 3, 2);
    const uint8_t expected[] = {1, 2, 3, 0, 4, 5, 6, 0, 4, 5, 6, 0, 4, 5, 6, 0};
    EXPECT_EQ(std::memcmp(dst, expected, sizeof(dst)), 0);
}

TEST(Psnr, IdenticalEmptyAndKnownDifference)
{
    const int w = 4;
    const int h = 2;
    const int stride = 6;
    std::vector<uint8_t> a(static_cast<size_t>(stride) * h + 2 * (stride / 2) * (h / 2), 50);
    std::vector<uint8_t> b(static_cast<size_t>(w) * h * 3 / 2, 50);
    double y = 0;
    double u = 0;
    double v = 0;
    double all = 0;
    CalculateMBPSNRFunc(a.data(), b.data(), w, h, stride, &y, &u, &v, &all);
    EXPECT_EQ(y, 100.0);
    EXPECT_EQ(all, 100.0);
    // Every luma sample off by 1: mse 1 -> 10 log10(65025).
    for (int i = 0; i < w * h; i++) {
        b[static_cast<size_t>(i)] = 51;
    }
    CalculateMBPSNRFunc(a.data(), b.data(), w, h, stride, &y, &u, &v, &all);
    EXPECT_NEAR(y, 10.0 * std::log10(65025.0), 1e-9);
    EXPECT_EQ(u, 100.0);
    EXPECT_NEAR(all, -10.0 * std::log10((8.0 / 12.0) / 65025.0), 1e-9);
    CalculateMBPSNRFunc(a.data(), b.data(), 0, 0, stride, &y, &u, &v, &all);
    EXPECT_EQ(y, 100.0);
}

// Random runs of fixed-length, paired and Exp-Golomb writes against the same bits
// built one by one: in a roomy buffer every bit lands, most significant
// first; in a short one the bits that land are the start of the same run,
// those that do not are counted, and nothing is written past end - 4.
TEST(BitWriter, RandomWritesGiveTheBitsInOrderAndCountWhatDoesNotFit)
{
    uint32_t seed = 99;
    auto next = [&seed]() {
        seed = seed * 1664525U + 1013904223U;
        return seed;
    };
    for (const uint32_t size : {4096U, 23U, 9U, 13U}) {
        for (int run = 0; run < 20; run++) {
            std::vector<uint8_t> buffer(size + 8, 0xA5);
            BitWriter bw{};
            BitWriterInit(&bw, buffer.data(), size);
            std::string expected;
            auto add = [&expected](int n, uint64_t v) {
                for (int i = n - 1; i >= 0; i--) {
                    expected += ((v >> i) & 1U) != 0 ? '1' : '0';
                }
            };
            for (int i = 0; i < 300; i++) {
                const uint32_t kind = next() % 4;
                const uint32_t v = next() >> (next() % 32);
                if (kind == 0) {
                    const uint64_t code = static_cast<uint64_t>(v) + 1;
                    int length = 0;
                    while ((code >> (length + 1)) != 0) {
                        length++;
                    }
                    add(length, 0);
                    add(length + 1, code);
                    BitWriterUe(&bw, v);
                } else if (kind == 1) {
                    const int n1 = static_cast<int>(next() % 17);
                    const int n2 = static_cast<int>(next() % 17);
                    const uint32_t v2 = next();
                    add(n1, v);
                    add(n2, v2);
                    BitWriterPut2(&bw, n1, v, n2, v2);
                } else {
                    const int n = static_cast<int>(next() % 33);
                    add(n, v);
                    BitWriterPut(&bw, n, v);
                }
            }
            const uint32_t bits = BitWriterBits(&bw);
            ASSERT_EQ(bits + bw.droppedBits, expected.size());
            if (size == 4096U) {
                ASSERT_EQ(bw.droppedBits, 0U);
            }
            ASSERT_LE(BitWriterBytes(&bw), size - 4);
            std::string got;
            for (uint32_t b = 0; b < BitWriterBytes(&bw) * 8; b++) {
                got += ((buffer[b / 8] >> (7 - b % 8)) & 1) != 0 ? '1' : '0';
            }
            const uint32_t held = bits - BitWriterBytes(&bw) * 8;
            for (int b = static_cast<int>(held) - 1; b >= 0; b--) {
                got += ((bw.accumulator >> b) & 1U) != 0 ? '1' : '0';
            }
            ASSERT_EQ(got, expected.substr(0, bits)) << "size " << size << " run " << run;
            for (uint32_t b = size - 4; b < buffer.size(); b++) {
                if (b >= BitWriterBytes(&bw)) {
                    ASSERT_EQ(buffer[b], 0xA5) << "byte " << b;
                }
            }
        }
    }
}

// The bits written by a residual block, as a '0'/'1' string.
std::string BlockBits(MbCache *cache, int pos, const std::vector<int16_t> &levels, int maxCount)
{
    uint8_t buffer[64] = {};
    BitWriter bw{};
    BitWriterInit(&bw, buffer, sizeof(buffer));
    std::vector<int16_t> padded = levels;
    padded.resize(static_cast<size_t>(maxCount), 0);
    CavlcWriteResidualBlock(cache, &bw, pos, padded.data(), maxCount);
    const uint32_t bits = BitWriterBits(&bw);
    BitWriterAlignZero(&bw);
    std::string out;
    for (uint32_t i = 0; i < bits; i++) {
        out += ((buffer[i / 8] >> (7 - i % 8)) & 1) != 0 ? '1' : '0';
    }
    return out;
}

TEST(CavlcWriter, ResidualBlocks)
{
    MbCache cache{};
    std::memset(cache.nonZero, kNzUnavailable, sizeof(cache.nonZero));
    const int block0 = SCAN[0];
    struct Case {
        const char *name;
        int pos;
        std::vector<int16_t> levels;
        int maxCount;
        const char *bits;
    };
    const Case cases[] = {
        // TotalCoeff 0 with nC 0: only coeff_token "1".
        {"empty", block0, std::vector<int16_t>(16, 0), 16, "1"},
        // Chroma DC with four coefficients (2 first: no trailing ones):
        // coeff_token and levels, no total_zeros and no runs.
        {"chroma dc full", kCavlcChromaDc, {1, 1, 1, 2}, 4, "000010" "1" "10" "10" "10"},
        // A single 16 as the first level: levelCode 30 - 2 = 28 -> level_prefix
        // 14 and suffix 14; total_zeros 15 for TotalCoeff 1.
        {"level 16 first", block0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}, 16,
         "000101" "000000000000001" "1110" "000000001"},
        // 16 after three trailing ones, suffix length 0: levelCode 30 ->
        // level_prefix 15 and a 12-bit suffix.
        {"level 16 after trailing ones", block0, {16, 1, 1, 1}, 16,
         "000011" "000" "0000000000000001" "000000000000" "00011"},
        // 16 after a level 2 that set suffix length 1: levelCode 30 >> 1 =
        // 15 -> level_prefix 15 and a 12-bit suffix of 0.
        {"escape at suffix 1", block0, {16, 2}, 16, "00000111" "1" "0000000000000001" "000000000000" "111"},
        // 0 3 -1 0 0 -1 1 0 1: three trailing ones (signs of 1, 1, -1),
        // levels -1 and 3, total_zeros 4, runs 1, 0, 2, 0.
        {"trailing ones and runs", block0, {0, 3, -1, 0, 0, -1, 1, 0, 1}, 16,
         "0000100" "001" "01" "0010" "110" "10" "11" "01" "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BlockBits(&cache, c.pos, c.levels, c.maxCount), c.bits);
    }
    EXPECT_EQ(cache.nonZero[block0], 5);
}

TEST(IntraDecision, PredictedModeAndModeBits)
{
    int8_t modes[30];
    std::memset(modes, 2, sizeof(modes));
    modes[LUMA_SCAN[0] - 1] = -1;  // left of block 0 unavailable
    EXPECT_EQ(VL264E_GetPredPredModeI4x4(modes, 0), 2);
    modes[LUMA_SCAN[1] - 1] = 8;   // left of block 1: horizontal-up
    modes[LUMA_SCAN[1] - 6] = 11;  // above: DC 128, written as DC
    EXPECT_EQ(VL264E_GetPredPredModeI4x4(modes, 1), 2);
    modes[LUMA_SCAN[1] - 6] = 1;
    EXPECT_EQ(VL264E_GetPredPredModeI4x4(modes, 1), 1);
    const int bits[][2] = {{0, 1}, {1, 3}, {2, 3}, {3, 5}, {6, 5}, {7, 7}};
    for (const auto &b : bits) {
        EXPECT_EQ(UeBits(static_cast<uint32_t>(b[0])), b[1]) << b[0];
    }
}

// Hand-built arrays of a 2x2-macroblock picture.
struct Picture {
    uint8_t type[4] = {kMbPInter, kMbPInter, kMbPInter, kMbPInter};
    uint8_t qp[4] = {26, 26, 26, 26};
    uint8_t t8[4] = {};
    uint8_t nb[4] = {0, kNbLeft, kNbTop, kNbLeft | kNbTop};
    int8_t ref[4] = {};
    int16_t mv[4][4][2] = {};
    uint8_t nz[4][16] = {};
    uint8_t cbp[4] = {};
    MbPictureArrays Arrays()
    {
        return MbPictureArrays{type, qp, t8, nb, ref, mv, nz, cbp};
    }
};

TEST(LoopFilter, BoundaryStrengths)
{
    {
        Picture p;
        p.type[0] = kMbI16x16;
        MbPictureArrays a = p.Arrays();
        MbStrengths s{};
        VL264E_MbStrengths(&a, 1, 0, 2, 0, &s);  // right of an intra macroblock
        EXPECT_TRUE(s.leftEdge);
        EXPECT_FALSE(s.topEdge);
        for (int seg = 0; seg < 4; seg++) {
            EXPECT_EQ(s.vertical[0][seg], 4);
            EXPECT_EQ(s.horizontal[0][seg], 0);
            EXPECT_EQ(s.vertical[1][seg], 0);
        }
        VL264E_MbStrengths(&a, 0, 0, 2, 0, &s);  // the intra macroblock itself
        EXPECT_EQ(s.vertical[0][0], 0);
        EXPECT_EQ(s.vertical[1][0], 3);
        EXPECT_EQ(s.horizontal[2][3], 3);
    }
    {
        // Vectors of the left neighbour's right 8x8 blocks differ by 4 (top
        // half) and 3 (bottom half) quarter-pels.
        Picture p;
        p.mv[1][0][0] = 4;
        p.mv[1][2][0] = 3;
        MbPictureArrays a = p.Arrays();
        MbStrengths s{};
        VL264E_MbStrengths(&a, 1, 0, 2, 0, &s);
        EXPECT_EQ(s.vertical[0][0], 1);
        EXPECT_EQ(s.vertical[0][1], 1);
        EXPECT_EQ(s.vertical[0][2], 0);
        EXPECT_EQ(s.vertical[0][3], 0);
        // Coefficients on either side give 2.
        p.nz[1][4 * 3 + 0] = 1;
        VL264E_MbStrengths(&a, 1, 0, 2, 0, &s);
        EXPECT_EQ(s.vertical[0][3], 2);
        EXPECT_EQ(s.vertical[1][3], 2);
        EXPECT_EQ(s.vertical[2][3], 0);
    }
    {
        // idc 2 reads the availability flags; the 8x8 transform spreads the
        // quadrant's pattern bit over its four blocks.
        Picture p;
        p.nb[3] = kNbTop;
        p.t8[3] = 1;
        p.cbp[3] = 1 << 3;
        MbPictureArrays a = p.Arrays();
        MbStrengths s{};
        VL264E_MbStrengths(&a, 1, 1, 2, 2, &s);
        EXPECT_FALSE(s.leftEdge);
        EXPECT_TRUE(s.topEdge);
        EXPECT_EQ(p.nz[3][15], 1);
        EXPECT_EQ(p.nz[3][10], 1);
        EXPECT_EQ(p.nz[3][0], 0);
        EXPECT_EQ(s.vertical[2][2], 2);
        EXPECT_EQ(s.vertical[2][0], 0);
    }
}

// The strengths of every edge of random 3x3-macroblock pictures against the
// rules read block by block: an intra side gives 4 at a macroblock edge and
// 3 inside; else coefficients on either side (with the 8x8 transform, the
// quadrant's pattern bit) give 2; else another reference or a vector apart by
// 4 quarter-pels or more (each 8x8 quadrant has one) gives 1; an edge at an
// unavailable neighbour is 0.
TEST(LoopFilter, BoundaryStrengthsOfRandomPicturesFollowTheBlockRules)
{
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525U + 1013904223U;
        return (seed >> 8) % n;
    };
    constexpr int kW = 3;
    constexpr int kMbs = 9;
    for (int round = 0; round < 400; round++) {
        uint8_t type[kMbs];
        uint8_t qp[kMbs];
        uint8_t t8[kMbs];
        uint8_t nb[kMbs];
        int8_t ref[kMbs];
        int16_t mv[kMbs][4][2];
        uint8_t nz[kMbs][16];
        uint8_t cbp[kMbs];
        const uint8_t types[] = {kMbI4x4, kMbI16x16, kMbPInter, kMbPInter, kMbPInter, kMbPSkip};
        for (int m = 0; m < kMbs; m++) {
            type[m] = types[next(6)];
            qp[m] = 26;
            t8[m] = next(4) == 0 ? 1 : 0;
            // Slice edges anywhere, but never a neighbour outside the picture.
            const uint8_t inside = static_cast<uint8_t>((m % kW > 0 ? kNbLeft : 0) | (m >= kW ? kNbTop : 0));
            nb[m] = static_cast<uint8_t>(next(16) & inside);
            ref[m] = static_cast<int8_t>(next(5) == 0 ? 1 : 0);
            for (auto &v : mv[m]) {
                v[0] = static_cast<int16_t>(static_cast<int>(next(11)) - 5);
                v[1] = static_cast<int16_t>(static_cast<int>(next(11)) - 5);
            }
            for (uint8_t &n : nz[m]) {
                n = next(6) == 0 ? static_cast<uint8_t>(1 + next(3)) : 0;
            }
            cbp[m] = static_cast<uint8_t>(next(16));
        }
        // The rules read the flags as they are before any spreading.
        uint8_t nzCopy[kMbs][16];
        std::memcpy(nzCopy, nz, sizeof(nz));
        auto quad = [](int b) { return (b >> 3) * 2 + ((b & 3) >> 1); };
        auto coded = [&](int m, int b) {
            return t8[m] != 0 ? ((cbp[m] >> quad(b)) & 1) != 0 : nzCopy[m][b] != 0;
        };
        auto rule = [&](int mp, int pb, int mq, int qb, bool mbEdge) -> int {
            if (type[mp] < 3 || type[mq] < 3) {
                return mbEdge ? 4 : 3;
            }
            if (coded(mp, pb) || coded(mq, qb)) {
                return 2;
            }
            const int16_t *a = mv[mp][quad(pb)];
            const int16_t *b = mv[mq][quad(qb)];
            const bool apart = std::abs(a[0] - b[0]) >= 4 || std::abs(a[1] - b[1]) >= 4;
            return ref[mp] != ref[mq] || apart ? 1 : 0;
        };
        const int idc = round % 2 == 0 ? 0 : 2;
        for (int m = 0; m < kMbs; m++) {
            const int x = m % kW;
            const int y = m / kW;
            MbPictureArrays arrays{type, qp, t8, nb, ref, mv, nz, cbp};
            MbStrengths s{};
            VL264E_MbStrengths(&arrays, x, y, kW, idc, &s);
            const bool left = idc == 0 ? x > 0 : (nb[m] & kNbLeft) != 0;
            const bool top = idc == 0 ? y > 0 : (nb[m] & kNbTop) != 0;
            ASSERT_EQ(s.leftEdge, left);
            ASSERT_EQ(s.topEdge, top);
            for (int e = 0; e < 4; e++) {
                for (int seg = 0; seg < 4; seg++) {
                    int v = 0;
                    int h = 0;
                    if (e == 0) {
                        v = left ? rule(m - 1, 4 * seg + 3, m, 4 * seg, true) : 0;
                        h = top ? rule(m - kW, 12 + seg, m, seg, true) : 0;
                    } else {
                        v = rule(m, 4 * seg + e - 1, m, 4 * seg + e, false);
                        h = rule(m, 4 * (e - 1) + seg, m, 4 * e + seg, false);
                    }
                    ASSERT_EQ(s.vertical[e][seg], v) << "round " << round << " mb " << m << " edge " << e << "/" << seg;
                    ASSERT_EQ(s.horizontal[e][seg], h) << "round " << round << " mb " << m << " edge " << e << "/" << seg;
                }
            }
        }
    }
}

// Frame types through the interface: a key interval of 3 with a forced IDR
// on frame 4 restarts the count there.
TEST(FramePipeline, ForcedIdrRestartsTheInterval)
{
    h264_test::EncoderHost host;
    IVL264E_INIT_PARAM init = host.InitParam(64, 64, 1);
    IVL264E_HANDLE handle = nullptr;
    ASSERT_EQ(IVL264E_Create(&handle, &init), 0U);
    IVL264E_CTRL_PARAM ctrl = h264_test::GoodCtrl(64, 64);
    ctrl.iKeyInterval = 3;
    ctrl.iMinQP = 30;
    ctrl.iMaxQP = 30;
    ASSERT_EQ(IVL264E_Control(handle, IVL264E_CTRL_SET, &ctrl), 0U);
    std::vector<uint8_t> picture(64 * 64 * 3 / 2, 90);
    std::vector<int> types;
    for (int f = 0; f < 9; f++) {
        IVL264E_INARGS in{};
        in.pY = picture.data();
        in.pU = picture.data() + 64 * 64;
        in.pV = picture.data() + 64 * 64 * 5 / 4;
        in.bForceIdr = f == 4 ? 1U : 0U;
        for (int &id : in.iLTRFIdxArray) {
            id = -1;
        }
        IVL264E_OUTARGS out{};
        host.nals.clear();
        ASSERT_EQ(IVL264E_Encode(handle, &in, &out), 0U);
        types.push_back(out.eFrmType);
        // The output record: the frame's bytes are those delivered.
        int bytes = 0;
        for (const auto &nal : host.nals) {
            bytes += static_cast<int>(nal.bytes.size());
        }
        EXPECT_EQ(out.iFrameSize, bytes);
        EXPECT_EQ(out.iLongTermIdx, -1);
        EXPECT_EQ(out.iRecStrideY, 128);
        EXPECT_EQ(out.iRecStrideUV, 128);
    }
    EXPECT_EQ(types, (std::vector<int>{3, 0, 0, 3, 3, 0, 0, 3, 0}));
    EXPECT_EQ(IVL264E_Delete(handle), 0U);
}

// A CABAC record is coded in CABAC: an IDR frame gives its parameter sets
// and slice, the P frame after it its slice.
TEST(FramePipeline, CabacFramesAreCoded)
{
    h264_test::EncoderHost host;
    IVL264E_INIT_PARAM init = host.InitParam(64, 64, 1);
    IVL264E_HANDLE handle = nullptr;
    ASSERT_EQ(IVL264E_Create(&handle, &init), 0U);
    IVL264E_CTRL_PARAM ctrl = h264_test::GoodCtrl(64, 64);
    ctrl.eProfile = 77;
    ctrl.bCabac = 1;
    ASSERT_EQ(IVL264E_Control(handle, IVL264E_CTRL_SET, &ctrl), 0U);
    std::vector<uint8_t> picture(64 * 64 * 3 / 2, 90);
    IVL264E_INARGS in{};
    in.pY = picture.data();
    in.pU = picture.data() + 64 * 64;
    in.pV = picture.data() + 64 * 64 * 5 / 4;
    for (int &id : in.iLTRFIdxArray) {
        id = -1;
    }
    IVL264E_OUTARGS out{};
    ASSERT_EQ(IVL264E_Encode(handle, &in, &out), 0U);
    ASSERT_EQ(host.nals.size(), 3U);
    EXPECT_EQ(host.nals[1].type, 8);
    // entropy_coding_mode_flag: the third payload bit after two ue(0) ids.
    EXPECT_EQ((host.nals[1].bytes[5] >> 5) & 1, 1);
    EXPECT_EQ(host.nals[2].type, 5);
    EXPECT_EQ(IVL264E_Encode(handle, &in, &out), 0U);
    ASSERT_EQ(host.nals.size(), 4U);
    EXPECT_EQ(host.nals[3].type, 1);
    EXPECT_EQ(IVL264E_Delete(handle), 0U);
}

}  // namespace
