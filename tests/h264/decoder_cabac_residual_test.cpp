// The decoder's CABAC residual blocks against the encoder's residual
// writer: random blocks of every category, with their coded_block_flag (sparse and dense, levels of 1,
// around the 14-bin prefix and far into the Exp-Golomb suffix, with the
// last coefficient of the block set or not) decode to the positions and
// levels that were written, in the compact form, with the context states
// left as the writer left them; and a block cut short stops its level loop
// on the overrun, leaving the levels it did not read 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "h264/common/cabac_context_init.h"
#include "h264/decoder/dec_cabac_syntax.h"
#include "h264/encoder/cabac_coder.h"
#include "h264/encoder/cabac_writer.h"

namespace {

using namespace dodada::h264dec;
namespace enc = dodada::h264;

constexpr int32_t kBlockSize[6] = {16, 15, 16, 4, 15, 64};

struct Block {
    int32_t cat = 0;
    std::vector<int16_t> levels;  // by scan position
};

// A level whose magnitude falls in one of the binarisation's regions.
int16_t RandomLevel(std::mt19937 &rng)
{
    const uint32_t kind = rng() % 10;
    int32_t magnitude = 1;
    if (kind >= 5 && kind < 8) {
        magnitude = 2 + static_cast<int32_t>(rng() % 14);  // prefix only, up to 15
    } else if (kind == 8) {
        magnitude = 15 + static_cast<int32_t>(rng() % 40);  // a short suffix
    } else if (kind == 9) {
        magnitude = 100 + static_cast<int32_t>(rng() % 30000);  // a long suffix
    }
    return static_cast<int16_t>(rng() % 2 == 0 ? magnitude : -magnitude);
}

Block RandomBlock(std::mt19937 &rng, int32_t cat)
{
    Block b;
    b.cat = cat;
    b.levels.assign(static_cast<size_t>(kBlockSize[cat]), 0);
    const uint32_t density = 1 + rng() % 16;  // of 16
    for (int16_t &level : b.levels) {
        if (rng() % 16 < density) {
            level = RandomLevel(rng);
        }
    }
    if (rng() % 4 == 0) {
        b.levels.back() = RandomLevel(rng);  // the implied last coefficient
    }
    if (rng() % 8 == 0) {
        std::fill(b.levels.begin(), b.levels.end(), int16_t{0});
        b.levels[rng() % b.levels.size()] = RandomLevel(rng);  // a single one anywhere
    }
    return b;
}

bool Coded(const Block &b)
{
    for (int16_t level : b.levels) {
        if (level != 0) {
            return true;
        }
    }
    return false;
}

// Both sides start from the I-slice initialisation at one QP.
struct Coder {
    enc::CabacCoder coder{};
    CabacEngine engine{};
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 20);

    explicit Coder(int32_t qp)
    {
        for (int i = 0; i < enc::kCabacContexts; ++i) {
            const int m = enc::CABAC_CONTEXT_INIT_I[i][0];
            const int n = enc::CABAC_CONTEXT_INIT_I[i][1];
            coder.state[i] = enc::VL264E_CabacInitState(m, n, qp);
            engine.ctx[i] = CabacInitContext(m, n, qp);
        }
        enc::VL264E_CabacEncodeInit(&coder, bytes.data(), bytes.data() + bytes.size());
    }
    void Write(const Block &b, int32_t cbfInc)
    {
        (void)enc::VL264E_CabacWriteResidualBlock(&coder, b.cat, b.levels.data(), kBlockSize[b.cat], cbfInc);
    }
    size_t Finish()
    {
        enc::VL264E_CabacEncodeTerminal(&coder, 1);
        enc::VL264E_CabacEncodeFlush(&coder);
        return static_cast<size_t>(coder.ptr - bytes.data());
    }
};

// The packed state of the encoder's 7-bit state (its top bit the MPS).
uint8_t Packed(uint8_t coderState)
{
    return static_cast<uint8_t>(coderState >= 64 ? 2 * (coderState - 64) + 1 : 2 * (63 - coderState));
}

TEST(DecoderCabacResidual, RandomBlocksOfEveryCategoryRoundTrip)
{
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int32_t qp = static_cast<int32_t>(12 + seed * 9);
        Coder c(qp);
        std::vector<Block> blocks;
        std::vector<int32_t> incs;
        for (int i = 0; i < 3000; ++i) {
            const auto cat = static_cast<int32_t>(rng() % 6);
            blocks.push_back(RandomBlock(rng, cat));
            incs.push_back(static_cast<int32_t>(rng() % 4));
            if (cat != kCatLuma8x8 && rng() % 6 == 0) {
                std::fill(blocks.back().levels.begin(), blocks.back().levels.end(), int16_t{0});  // not coded
            }
            if (cat == kCatLuma8x8 && !Coded(blocks.back())) {
                blocks.back().levels[0] = 1;  // an 8x8 block is only written when coded
            }
            c.Write(blocks.back(), incs.back());
        }
        const size_t size = c.Finish();
        CabacStartEngine(&c.engine, c.bytes.data(), c.bytes.data() + size);
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Block &b = blocks[i];
            int32_t levels[64];
            uint8_t positions[64];
            const int32_t count = b.cat == kCatLuma8x8
                                      ? cabac_residual_block(&c.engine, b.cat, levels, positions)
                                      : CabacDecodeCodedBlock(&c.engine, b.cat, incs[i], levels, positions);
            std::vector<int32_t> wantPositions;
            std::vector<int32_t> wantLevels;
            for (size_t p = 0; p < b.levels.size(); ++p) {
                if (b.levels[p] != 0) {
                    wantPositions.push_back(static_cast<int32_t>(p));
                    wantLevels.push_back(b.levels[p]);
                }
            }
            ASSERT_EQ(std::vector<int32_t>(positions, positions + count), wantPositions)
                << "block " << i << " cat " << b.cat;
            ASSERT_EQ(std::vector<int32_t>(levels, levels + count), wantLevels) << "block " << i << " cat " << b.cat;
        }
        EXPECT_EQ(CabacDecodeTerminate(&c.engine), 1);
        EXPECT_EQ(c.engine.overrun, 0);
        for (int i = 0; i < enc::kCabacContexts; ++i) {
            ASSERT_EQ(c.engine.ctx[i], Packed(c.coder.state[i])) << "context " << i;
        }
    }
}

TEST(DecoderCabacResidual, BlockCutShortLeavesUnreadLevelsZero)
{
    // An 8x8 block of large levels (about 40 bins each) of which the data
    // holds only the first bytes: the significance map reads zeros past the
    // end, and the level loop (last coefficient first) stops on the overrun.
    Block b;
    b.cat = kCatLuma8x8;
    b.levels.assign(64, 0);
    for (size_t p = 0; p < b.levels.size(); ++p) {
        b.levels[p] = static_cast<int16_t>(p % 2 == 0 ? 20000 : -20000);
    }
    for (const size_t kept : {size_t{4}, size_t{24}, size_t{64}}) {
        SCOPED_TRACE(kept);
        Coder c(30);
        c.Write(b, 0);
        ASSERT_GT(c.Finish(), kept + 8);
        CabacStartEngine(&c.engine, c.bytes.data(), c.bytes.data() + kept);
        int32_t levels[64];
        uint8_t positions[64];
        const int32_t count = cabac_residual_block(&c.engine, kCatLuma8x8, levels, positions);
        ASSERT_GE(count, 1);
        ASSERT_LE(count, 64);
        EXPECT_EQ(c.engine.overrun, 1);
        EXPECT_LE(c.engine.next, c.bytes.data() + kept + 4);
        for (int32_t k = 1; k < count; ++k) {
            ASSERT_LT(positions[k - 1], positions[k]);
        }
        // Read levels are never 0: the unread ones form a prefix of zeros.
        int32_t unread = 0;
        while (unread < count && levels[unread] == 0) {
            ++unread;
        }
        EXPECT_GE(unread, 1);
        for (int32_t k = unread; k < count; ++k) {
            EXPECT_NE(levels[k], 0) << k;
        }
    }
}

}  // namespace
