// Units of intra 8x8 coding: the nine 8x8 prediction modes over the
// low-pass filtered neighbours, as the encoder forms them (edge filter and
// predictor slots of the kernel table) for each neighbour availability,
// against a model written from the standard's formulas; and the CAVLC
// syntax of an I_NxN macroblock with the 8x8 transform.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "h264/encoder/bit_writer.h"
#include "h264/encoder/cavlc_writer.h"
#include "h264/encoder/encoder_context.h"
#include "h264/encoder/kernels/kernel_table.h"
#include "h264/encoder/mb_encode.h"
#include "h264/encoder/mb_state.h"
#include "kernel_test_support.h"

namespace {

using namespace dodada::h264;

constexpr int S = kFdecStride;

// The unfiltered neighbours of an 8x8 block and which of them exist.
struct Neighbours {
    bool left = false;
    bool top = false;
    bool topRight = false;
    bool topLeft = false;
    int corner = 0;  // p[-1, -1]
    int above[16] = {};  // p[x, -1], x = 0..15
    int side[8] = {};    // p[-1, y], y = 0..7
};

// Reference samples p'[x, y] after the standard's filtering of the Intra_8x8
// neighbours (missing above-right samples substituted by p[7, -1] first).
class FilteredNeighbours {
public:
    explicit FilteredNeighbours(const Neighbours &n)
    {
        int t[16];
        for (int x = 0; x < 16; x++) {
            t[x] = (x < 8 || n.topRight) ? n.above[x] : n.above[7];
        }
        const int *l = n.side;
        const int c = n.corner;
        if (n.top) {
            top_[0] = n.topLeft ? (c + 2 * t[0] + t[1] + 2) >> 2 : (3 * t[0] + t[1] + 2) >> 2;
            for (int x = 1; x < 15; x++) {
                top_[x] = (t[x - 1] + 2 * t[x] + t[x + 1] + 2) >> 2;
            }
            top_[15] = (t[14] + 3 * t[15] + 2) >> 2;
        }
        if (n.topLeft) {
            if (n.top && n.left) {
                corner_ = (t[0] + 2 * c + l[0] + 2) >> 2;
            } else if (n.top) {
                corner_ = (3 * c + t[0] + 2) >> 2;
            } else if (n.left) {
                corner_ = (3 * c + l[0] + 2) >> 2;
            } else {
                corner_ = c;
            }
        }
        if (n.left) {
            left_[0] = n.topLeft ? (c + 2 * l[0] + l[1] + 2) >> 2 : (3 * l[0] + l[1] + 2) >> 2;
            for (int y = 1; y < 7; y++) {
                left_[y] = (l[y - 1] + 2 * l[y] + l[y + 1] + 2) >> 2;
            }
            left_[7] = (l[6] + 3 * l[7] + 2) >> 2;
        }
    }
    // p'[x, y] for the row above (y = -1, x = -1..15) or the left column
    // (x = -1, y = -1..7).
    int operator()(int x, int y) const
    {
        if (x < 0 && y < 0) {
            return corner_;
        }
        return y < 0 ? top_[x] : left_[y];
    }

private:
    int corner_ = 0;
    int top_[16] = {};
    int left_[8] = {};
};

// The standard's Intra_8x8 sample prediction of mode m (0..8) at (x, y);
// DC uses whichever of the left and upper neighbours exist.
int ModelPredict(const Neighbours &n, const FilteredNeighbours &p, int m, int x, int y)
{
    switch (m) {
    case 0:
        return p(x, -1);
    case 1:
        return p(-1, y);
    case 2: {
        int sumTop = 0;
        int sumLeft = 0;
        for (int i = 0; i < 8; i++) {
            sumTop += p(i, -1);
            sumLeft += p(-1, i);
        }
        if (n.left && n.top) {
            return (sumTop + sumLeft + 8) >> 4;
        }
        if (n.left) {
            return (sumLeft + 4) >> 3;
        }
        return n.top ? (sumTop + 4) >> 3 : 128;
    }
    case 3:
        if (x == 7 && y == 7) {
            return (p(14, -1) + 3 * p(15, -1) + 2) >> 2;
        }
        return (p(x + y, -1) + 2 * p(x + y + 1, -1) + p(x + y + 2, -1) + 2) >> 2;
    case 4:
        if (x > y) {
            return (p(x - y - 2, -1) + 2 * p(x - y - 1, -1) + p(x - y, -1) + 2) >> 2;
        }
        if (x < y) {
            return (p(-1, y - x - 2) + 2 * p(-1, y - x - 1) + p(-1, y - x) + 2) >> 2;
        }
        return (p(0, -1) + 2 * p(-1, -1) + p(-1, 0) + 2) >> 2;
    case 5: {
        const int z = 2 * x - y;
        if (z >= 0 && z % 2 == 0) {
            return (p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 1) >> 1;
        }
        if (z >= 0) {
            return (p(x - (y >> 1) - 2, -1) + 2 * p(x - (y >> 1) - 1, -1) + p(x - (y >> 1), -1) + 2) >> 2;
        }
        if (z == -1) {
            return (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
        }
        return (p(-1, y - 2 * x - 1) + 2 * p(-1, y - 2 * x - 2) + p(-1, y - 2 * x - 3) + 2) >> 2;
    }
    case 6: {
        const int z = 2 * y - x;
        if (z >= 0 && z % 2 == 0) {
            return (p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 1) >> 1;
        }
        if (z >= 0) {
            return (p(-1, y - (x >> 1) - 2) + 2 * p(-1, y - (x >> 1) - 1) + p(-1, y - (x >> 1)) + 2) >> 2;
        }
        if (z == -1) {
            return (p(-1, 0) + 2 * p(-1, -1) + p(0, -1) + 2) >> 2;
        }
        return (p(x - 2 * y - 1, -1) + 2 * p(x - 2 * y - 2, -1) + p(x - 2 * y - 3, -1) + 2) >> 2;
    }
    case 7:
        if (y % 2 == 0) {
            return (p(x + (y >> 1), -1) + p(x + (y >> 1) + 1, -1) + 1) >> 1;
        }
        return (p(x + (y >> 1), -1) + 2 * p(x + (y >> 1) + 1, -1) + p(x + (y >> 1) + 2, -1) + 2) >> 2;
    default: {
        const int z = x + 2 * y;
        if (z > 13) {
            return p(-1, 7);
        }
        if (z == 13) {
            return (p(-1, 6) + 3 * p(-1, 7) + 2) >> 2;
        }
        if (z % 2 == 0) {
            return (p(-1, y + (x >> 1)) + p(-1, y + (x >> 1) + 1) + 1) >> 1;
        }
        return (p(-1, y + (x >> 1)) + 2 * p(-1, y + (x >> 1) + 1) + p(-1, y + (x >> 1) + 2) + 2) >> 2;
    }
    }
}

// The standard's mode (0..8) of the encoder's predictor slot: the three
// edge-limited DC slots are DC.
int StandardMode(int slot)
{
    return slot >= 9 ? 2 : slot;
}

TEST(Intra8x8Prediction, NineModesOverFilteredNeighboursFollowTheStandard)
{
    KernelArchState arch{};
    VL264E_InitArch(&arch, nullptr);
    const KernelTable &k = arch.kernels;
    struct Case {
        const char *name;
        bool left, top, topRight, topLeft;
        std::vector<int> slots;  // the modes the availability allows
    };
    const Case cases[] = {
        {"all", true, true, true, true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"no top-right", true, true, false, true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"no top-left", true, true, true, false, {0, 1, 2, 3, 7, 8}},
        {"no top-left, no top-right", true, true, false, false, {0, 1, 2, 3, 7, 8}},
        {"no left", false, true, true, true, {0, 3, 7, 10}},
        {"top only", false, true, false, false, {0, 3, 7, 10}},
        {"no top", true, false, false, true, {1, 8, 9}},
        {"left only", true, false, false, false, {1, 8, 9}},
        {"none", false, false, false, false, {11}},
    };
    dodada::h264::test::Rng rng(8);
    for (const Case &c : cases) {
        for (int round = 0; round < 8; round++) {
            Neighbours n;
            n.left = c.left;
            n.top = c.top;
            n.topRight = c.topRight;
            n.topLeft = c.topLeft;
            // Alternate smooth and rough neighbours: round 0 uses the
            // extremes, where an overflowing filter would show.
            const int lo = round == 0 ? 250 : 0;
            n.corner = rng.Int(lo, 255);
            for (int &v : n.above) {
                v = rng.Int(lo, 255);
            }
            for (int &v : n.side) {
                v = rng.Int(lo, 255);
            }
            // The reconstruction area: missing neighbours hold garbage the
            // prediction must not read.
            alignas(16) uint8_t area[10 * S];
            std::memset(area, 0x5A, sizeof(area));
            uint8_t *dst = area + S + 8;
            dst[-S - 1] = static_cast<uint8_t>(n.corner);
            for (int x = 0; x < 16; x++) {
                dst[x - S] = static_cast<uint8_t>(n.above[x]);
            }
            for (int y = 0; y < 8; y++) {
                dst[y * S - 1] = static_cast<uint8_t>(n.side[y]);
            }
            const FilteredNeighbours model(n);
            const int avail = (c.left ? kNbLeft : 0) | (c.top ? kNbTop : 0) | (c.topRight ? kNbTopRight : 0) |
                              (c.topLeft ? kNbTopLeft : 0);
            for (int slot : c.slots) {
                // As in the decision (every part the availability gives) and
                // as in the final block (the parts the mode needs).
                const int analysisFilters = (c.left ? kFilterLeft : 0) | (c.top ? kFilterTop | kFilterTopRight : 0);
                for (int filters : {analysisFilters, static_cast<int>(VL264E_PredI8x8Neighbors[slot])}) {
                    uint8_t edge[33];
                    std::memset(edge, 0xA5, sizeof(edge));
                    k.predict_8x8_filter(dst, edge, avail, filters);
                    alignas(16) uint8_t block[8 * S];
                    k.predict_8x8[slot](block, edge);
                    for (int y = 0; y < 8; y++) {
                        for (int x = 0; x < 8; x++) {
                            ASSERT_EQ(block[y * S + x], ModelPredict(n, model, StandardMode(slot), x, y))
                                << c.name << ", round " << round << ", slot " << slot << ", filters " << filters
                                << " at (" << x << ", " << y << ")";
                        }
                    }
                }
            }
        }
    }
}

// The bits written so far, as a '0'/'1' string.
std::string Bits(const uint8_t *buffer, uint32_t bits)
{
    std::string out;
    for (uint32_t i = 0; i < bits; i++) {
        out += ((buffer[i / 8] >> (7 - i % 8)) & 1) != 0 ? '1' : '0';
    }
    return out;
}

TEST(Intra8x8Cavlc, MacroblockWithTheEightByEightTransform)
{
    // The first macroblock of an I slice (no neighbours), I_NxN with the
    // 8x8 transform; only 8x8 block 0 has a level, at scan position 9.
    auto ctx = std::make_unique<EncoderContext>();
    auto buf = std::make_unique<MbBuffers>();
    ctx->mb.buf = buf.get();
    ctx->pps.transform8x8Mode = 1;
    ctx->frame.sliceType = 2;
    MbState &mb = ctx->mb;
    mb.type = kMbI4x4;
    mb.transform8x8 = 1;
    mb.lumaCbp = 1;
    mb.chromaCbp = 0;
    mb.chromaMode = 6;  // DC 128, written as DC (0)
    mb.qpDelta = 0;
    MbCache &c = buf->cache;
    std::memset(c.nonZero, kNzUnavailable, sizeof(c.nonZero));
    std::memset(c.intraMode, -1, sizeof(c.intraMode));
    // Modes by 8x8 block (slots), each over its four 4x4 positions:
    // 0 DC 128 (written 2, predicted 2: flag); 1 horizontal (predicted 2:
    // rem 1); 2 horizontal-up (predicted 2: rem 7); 3 horizontal (left 8
    // and top 1 predict 1: flag).
    const int modes[4] = {11, 1, 8, 1};
    for (int b = 0; b < 16; b++) {
        c.intraMode[LUMA_SCAN[b]] = static_cast<int8_t>(modes[b / 4]);
        c.nonZero[SCAN[b]] = 0;
    }
    c.nonZero[SCAN[0]] = c.nonZero[SCAN[1]] = c.nonZero[SCAN[2]] = c.nonZero[SCAN[3]] = 1;  // as the encoder marks it
    buf->store.luma8x8[0][9] = 1;

    uint8_t out[64] = {};
    BitWriter bw{};
    BitWriterInit(&bw, out, sizeof(out));
    VL264E_CavlcWriteMb(ctx.get(), &bw);
    const uint32_t bits = BitWriterBits(&bw);
    const std::string expected = std::string("1")  // mb_type I_NxN
                                 + "1"             // transform_size_8x8_flag
                                 + "1" + "0001" + "0111" + "1"  // four 8x8 modes
                                 + "1"                         // intra_chroma_pred_mode 0
                                 + "000011110"                 // coded_block_pattern 1: codeNum 29
                                 + "1"                         // mb_qp_delta 0
                                 // The four interleaved 4x4 blocks of 8x8 block 0: position 9 is
                                 // level 2 of 4x4 block 1 (9 = 4 x 2 + 1).
                                 + "1"                // block 0: nC 0, no coefficient
                                 + "01" + "0" + "010"  // block 1: one trailing one, +, total_zeros 2
                                 + "1"                // block 2: nC 0 (top 0)
                                 + "1";               // block 3: nC (0 + 1 + 1) >> 1 = 1
    EXPECT_EQ(Bits(out, bits), expected);
    EXPECT_EQ(c.nonZero[SCAN[0]], 0);
    EXPECT_EQ(c.nonZero[SCAN[1]], 1);
    EXPECT_EQ(c.nonZero[SCAN[2]], 0);
    EXPECT_EQ(c.nonZero[SCAN[3]], 0);

    // Without the transform flag the same macroblock writes sixteen 4x4
    // modes and the 4x4 levels.
    mb.transform8x8 = 0;
    BitWriterInit(&bw, out, sizeof(out));
    VL264E_CavlcWriteMb(ctx.get(), &bw);
    const std::string plain = Bits(out, BitWriterBits(&bw));
    EXPECT_EQ(plain.substr(0, 2), "10");
    EXPECT_NE(plain, expected);
}

}  // namespace
