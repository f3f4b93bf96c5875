// CAVLC residual blocks read by the decoder from hand-built bit strings:
// empty blocks, trailing ones, the level escape, coefficients that the runs
// would place past the block's end, and code words no table holds.
#include <gtest/gtest.h>

#include <vector>

#include "h264/decoder/dec_bitstream.h"
#include "h264/decoder/dec_cavlc.h"
#include "h264/encoder/cavlc_tables.h"
#include "h264_header_writer.h"

namespace {

using dodada::h264::COEFF_TOKEN_TABLE;
using dodada::h264::TOTAL_ZEROS_TABLE;
using dodada::h264::VlcCode;
using dodada::h264dec::DecBitstream;

void Put(dodada_fixture::BitWriter &w, const VlcCode &code)
{
    w.U(code.code, code.length);
}

struct Result {
    int32_t total;
    std::vector<int32_t> levels;
};

Result Read(dodada_fixture::BitWriter &w, int32_t nC, int32_t maxCoeff)
{
    w.U(0xFFFF, 16);  // bits behind the block
    std::vector<uint8_t> bytes = w.Bytes();
    DecBitstream bs{};
    dodada::h264dec::bs_init(&bs, bytes.data(), static_cast<int32_t>(bytes.size()));
    Result r{0, std::vector<int32_t>(16, 99)};
    r.total = dodada::h264dec::ReadResidualBlockCavlc(&bs, nC, maxCoeff, r.levels.data());
    return r;
}

TEST(DecoderCavlc, BlocksFromHandBuiltBits)
{
    {
        dodada_fixture::BitWriter w;  // TotalCoeff 0
        Put(w, COEFF_TOKEN_TABLE[0][0][0]);
        const Result r = Read(w, 0, 16);
        EXPECT_EQ(r.total, 0);
        EXPECT_EQ(r.levels, std::vector<int32_t>(16, 0));
    }
    {
        dodada_fixture::BitWriter w;  // one trailing one, negative, at scan position 0
        Put(w, COEFF_TOKEN_TABLE[0][1][1]);
        w.U(1, 1);
        Put(w, TOTAL_ZEROS_TABLE[0][0]);
        const Result r = Read(w, 1, 16);
        EXPECT_EQ(r.total, 1);
        EXPECT_EQ(r.levels[0], -1);
        EXPECT_EQ(r.levels[1], 0);
    }
    {
        dodada_fixture::BitWriter w;  // level 20 through the prefix-15 escape
        Put(w, COEFF_TOKEN_TABLE[0][1][0]);
        w.U(1, 16);   // level_prefix 15
        w.U(6, 12);   // level_suffix: levelCode 15 + 6 + 15, then + 2 -> 38 -> +20
        Put(w, TOTAL_ZEROS_TABLE[0][3]);
        const Result r = Read(w, 0, 16);
        EXPECT_EQ(r.total, 1);
        EXPECT_EQ(r.levels[3], 20);
    }
}

TEST(DecoderCavlc, CoefficientPastTheBlockEndIsRefused)
{
    for (int32_t maxCoeff : {16, 15}) {
        SCOPED_TRACE(maxCoeff);
        dodada_fixture::BitWriter w;  // one coefficient after 15 zeros
        Put(w, COEFF_TOKEN_TABLE[0][1][1]);
        w.U(0, 1);
        Put(w, TOTAL_ZEROS_TABLE[0][15]);
        const Result r = Read(w, 0, maxCoeff);
        if (maxCoeff == 16) {
            EXPECT_EQ(r.total, 1);
            EXPECT_EQ(r.levels[15], 1);
        } else {
            EXPECT_EQ(r.total, -1);
        }
    }
    dodada_fixture::BitWriter w;  // 16 zero bits match no coeff_token of table 0
    w.U(0, 16);
    EXPECT_EQ(Read(w, 0, 16).total, -1);
    dodada_fixture::BitWriter big;  // 16 coefficients do not fit a 15-coefficient block
    Put(big, COEFF_TOKEN_TABLE[0][16][0]);
    EXPECT_EQ(Read(big, 0, 15).total, -1);
}

}  // namespace
