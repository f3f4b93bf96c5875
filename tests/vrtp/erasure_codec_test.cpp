// The erasure codes: GF(2^8) tables against a bitwise multiply, the Cauchy
// generator, the codec factory's map rules, the window cycle after a reset,
// and seeded random loss patterns through encoder and decoder rings, with
// canRecover checked against what decode achieves.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "vrtp/fec/cauchy_rs.h"
#include "vrtp/base/int2str.h"
#include "vrtp/fec/matrix_fr_codec.h"
#include "vrtp/fec/tcodec.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::CauchyRS;
using vrtp::CodecParamMap;
using vrtp::MatrixFRCodec;
using vrtp::TCircleVoidBuffer3D;
using vrtp::TCodec;
using vrtp_test::TestLog;

// These match the shape RersMap hands to the factory: 24 media and 24 parity columns per group,
// and parity that reaches back over a window of 5 groups.
constexpr uint32_t kK0 = 24;
constexpr uint32_t kR = 24;
constexpr uint32_t kWindow = 5;
constexpr uint32_t kBackward = 4;
// Nine sections: the current group plus eight older ones, so the 5-group window of a group up to
// four back is still in the ring.
constexpr uint32_t kSections = kWindow + kBackward;

// Shift-and-add product in GF(2^8) that uses no table, so it can judge the tables. Reduction by
// 0x11D follows each doubling, which keeps x below 0x100. For 0x80 * 2 the low bit of y is clear,
// x doubles to 0x100 and folds to 0x1D, then y is 1 and p becomes 0x1D.
uint8_t BitwiseMul(uint8_t a, uint8_t b)
{
    uint32_t x = a;
    uint32_t y = b;
    uint32_t p = 0;
    while (y != 0) {
        if (y & 1) {
            p ^= x;
        }
        x <<= 1;
        if (x & 0x100) {
            x ^= 0x11D;
        }
        y >>= 1;
    }
    return static_cast<uint8_t>(p);
}

// A parameter set the factory accepts. The tests overwrite or erase one key at a time, so a
// refusal can be put down to that key.
CodecParamMap RersMap()
{
    return {{"GaloisFieldExtensionDegree", vrtp::int2str(8)}, {"InfoPacketsPerFrame", vrtp::int2str(kK0)},
            {"ParityPacketsPerFrame", vrtp::int2str(kR)},     {"WindowSize", vrtp::int2str(kWindow)},
            {"BackwardSteps", vrtp::int2str(kBackward)},      {"CodecType", "matrix_fr"}};
}

class ErasureCodecTest : public ::testing::Test {
protected:
    void SetUp() override { TestLog::Install(VRTP_LOG_INFO); }
    void TearDown() override { TestLog::Install(VRTP_LOG_NONE); }
};

TEST_F(ErasureCodecTest, TablesMatchBitwiseArithmetic)
{
    auto rs = std::make_unique<CauchyRS>(8);
    ASSERT_TRUE(rs->valid());
    // Zero has no logarithm, so the 0 here is a placeholder, and mul and div have to treat zero
    // operands apart from the tables.
    EXPECT_EQ(rs->log(0), 0);
    // The non-zero elements form a cycle of 255, so exponent 255 is back at the field's 1.
    EXPECT_EQ(rs->exp(255), 1u);
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t b = 0; b < 256; ++b) {
            const uint8_t x = static_cast<uint8_t>(a);
            const uint8_t y = static_cast<uint8_t>(b);
            ASSERT_EQ(rs->matrix_mul(x, y), BitwiseMul(x, y)) << a << " * " << b;
            ASSERT_EQ(rs->mul(x, y), BitwiseMul(x, y)) << a << " * " << b;
            if (a != 0 && b != 0) {
                // Division is checked by multiplying back: quotient times divisor must give the
                // dividend, which needs no second division routine.
                ASSERT_EQ(BitwiseMul(rs->matrix_div(x, y), y), x) << a << " / " << b;
                ASSERT_EQ(rs->div(x, y), rs->matrix_div(x, y));
            } else {
                // A zero divisor gives 0 rather than an error, the same result as a zero dividend,
                // so a caller cannot tell the two apart from the result.
                ASSERT_EQ(rs->div(x, y), 0);
                ASSERT_EQ(rs->matrix_div(x, y), 0);
            }
        }
    }
    EXPECT_FALSE(CauchyRS(7).valid());
}

TEST_F(ErasureCodecTest, RegionOperationsAtEveryTailLength)
{
    auto rs = std::make_unique<CauchyRS>(8);
    std::mt19937 gen(11);
    // Lengths 0 to 12 cover the empty region and each remainder a word-at-a-time loop could leave.
    // The buffers are three bytes longer than the region, so a write past its end shows up in the
    // comparison.
    for (uint32_t len = 0; len < 13; ++len) {
        // Coefficient 0 must leave dst as it was and 1 must act as a plain XOR; the others need
        // real products.
        for (uint32_t c : {0u, 1u, 2u, 0x53u, 0xFFu}) {
            std::vector<uint8_t> src(len + 3);
            std::vector<uint8_t> dst(len + 3);
            for (auto &v : src) v = static_cast<uint8_t>(gen());
            for (auto &v : dst) v = static_cast<uint8_t>(gen());
            std::vector<uint8_t> expect = dst;
            for (uint32_t t = 0; t < len; ++t) {
                expect[t] ^= BitwiseMul(src[t], static_cast<uint8_t>(c));
            }
            rs->matrix_multiply_add_list(dst.data(), static_cast<uint8_t>(c), src.data(), len);
            ASSERT_EQ(dst, expect) << "len " << len << " c " << c;  // bytes past len untouched too
        }
        // Addition in this field is XOR, so 0x5A and 0x0F give 0x55 in each byte.
        std::vector<uint8_t> a(len, 0x5A);
        std::vector<uint8_t> b(len, 0x0F);
        rs->matrix_add_list(a.data(), b.data(), len);
        ASSERT_EQ(a, std::vector<uint8_t>(len, 0x55));
    }
}

TEST_F(ErasureCodecTest, GeneratorIsTheCauchyMatrix)
{
    MatrixFRCodec codec;
    vrtp::MatrixFRCodecInitParms parms{kK0, kR, kWindow, kBackward, 8, 0};
    // The two calls report success differently: init returns 1 and 0 for a refusal, while
    // initCauchyRs returns 0 when it succeeds.
    ASSERT_EQ(codec.init(parms), 1);
    ASSERT_EQ(codec.initCauchyRs(8), 0);
    // Row 0 and column 0 stand for the field elements 0 and 120, so the entry is the inverse of 0
    // ^ 120 = 120.
    EXPECT_EQ(BitwiseMul(codec.generator(0, 0), 120), 1);
    for (uint32_t row = 0; row < kWindow * kR; ++row) {
        for (uint32_t col = 0; col < kWindow * kK0; ++col) {
            const uint8_t g = codec.generator(row, col);
            ASSERT_NE(g, 0) << row << "," << col;
            // Entry (row, col) is the inverse of row ^ (col + 120). Rows run from 0 to 119 and
            // shifted columns from 120 to 239, so both fit a byte and never meet, and the XOR is
            // never 0. Row 1, column 2 gives 1 ^ 122 = 123, whose inverse is the entry.
            ASSERT_EQ(BitwiseMul(g, static_cast<uint8_t>(row ^ (col + 120))), 1) << row << "," << col;
        }
    }
    // Shapes that leave the Cauchy sets are refused.
    for (auto bad : {vrtp::MatrixFRCodecInitParms{25, 24, 5, 4, 8, 0}, vrtp::MatrixFRCodecInitParms{24, 24, 6, 4, 8, 0},
                     vrtp::MatrixFRCodecInitParms{0, 24, 5, 4, 8, 0}, vrtp::MatrixFRCodecInitParms{24, 24, 5, 4, 7, 0}}) {
        MatrixFRCodec other;
        EXPECT_EQ(other.init(bad), 0);
    }
}

TEST_F(ErasureCodecTest, FactoryMapRules)
{
    EXPECT_EQ(vrtp::int2str(-42), "-42");
    EXPECT_EQ(vrtp::int2str(0), "0");
    CodecParamMap map = RersMap();
    // A missing key reads as 0 or as the empty string, so a caller cannot tell it from a stored
    // "0" or "".
    EXPECT_EQ(vrtp::getIntFromMap(map, "missing"), 0);
    EXPECT_EQ(vrtp::getStrFromMap(map, "missing"), "");
    map["X"] = "12abc";
    // Leading digits are taken and the rest is ignored; text with no leading digits reads as 0.
    // The case table below shows the effect: "24 packets" is accepted for the media count, while
    // "x" for the window is refused just as "0" is.
    EXPECT_EQ(vrtp::getIntFromMap(map, "X"), 12);
    map["X"] = "abc";
    EXPECT_EQ(vrtp::getIntFromMap(map, "X"), 0);

    struct Case {
        const char *key;
        const char *value;
        int ret;
    };
    // Zero is refused for the window but allowed for the backward steps, and the codec name has to
    // match exactly: a trailing space is enough to refuse it.
    const Case cases[] = {
        {"CodecType", "matrix_fr", 0},     {"CodecType", "matrix_fr ", -1},  {"CodecType", "", -1},
        {"WindowSize", "0", -1},           {"WindowSize", "x", -1},          {"InfoPacketsPerFrame", "-3", -1},
        {"BackwardSteps", "0", 0},         {"ParityPacketsPerFrame", "30", -1}, {"GaloisFieldExtensionDegree", "4", -1},
        {"InfoPacketsPerFrame", "24 packets", 0},
    };
    for (const Case &c : cases) {
        CodecParamMap m = RersMap();
        m[c.key] = c.value;
        // Starts at a value no case expects, so a constructor that left ret alone would fail the
        // check.
        int ret = 7;
        TCodec codec(m, ret);
        EXPECT_EQ(ret, c.ret) << c.key << "=\"" << c.value << "\"";
        // The codec pointer is set exactly when ret is 0, so either one can serve as the success
        // test.
        EXPECT_EQ(codec.codec() != nullptr, c.ret == 0) << c.key;
    }
    CodecParamMap noType = RersMap();
    noType.erase("CodecType");
    int ret = 0;
    TCodec codec(noType, ret);
    EXPECT_EQ(ret, -1);
}

// A ring of the RERS shape with small symbols.
struct Ring {
    // Builds 9 sections of 48 columns, media in columns 0 to 23 and parity from 24 on, with
    // cellSize bytes per cell.
    explicit Ring(uint32_t cellSize = 16)
    {
        // Preset to a failure value, so init has to clear it to pass.
        uint32_t error = 1;
        ring.init(kSections, kK0 + kR, cellSize, error);
        // gtest's fatal assertions cannot be used in a constructor, so a failed init is reported
        // here and the test runs on.
        EXPECT_EQ(error, 0u);
    }
    // Index of the section that holds the newest group. It moves with tickCol, so read it again
    // after each tick.
    uint32_t Current() const { return ring.current(); }
    TCircleVoidBuffer3D ring;
};

TEST_F(ErasureCodecTest, ResetWindowCyclesRowAndColumnBlocks)
{
    MatrixFRCodec codec;
    ASSERT_EQ(codec.init({kK0, kR, kWindow, kBackward, 8, 0}), 1);
    ASSERT_EQ(codec.initCauchyRs(8), 0);
    // Shortens the window from the 5 given to init to 3, so the row blocks repeat after three
    // groups and the cycle is seen twice within seven.
    codec.reset(3);
    EXPECT_EQ(codec.windowSize(), 3u);
    Ring r(1);
    auto rs = std::make_unique<CauchyRS>(8);
    // Media symbol of column j in group g: a distinct non-zero byte.
    auto media = [](uint32_t g, uint32_t j) { return static_cast<uint8_t>(1 + g * 24 + j); };
    for (uint32_t g = 0; g < 7; ++g) {
        // Ring and codec keep separate positions and must be ticked together. The first group uses
        // the starting positions, so it has no tick.
        if (g != 0) {
            r.ring.tickCol();
            codec.tickSect();
        }
        EXPECT_EQ(codec.curSect(), g % 3);
        const uint32_t cur = r.Current();
        for (uint32_t j = 0; j < kK0; ++j) {
            *r.ring.cell(cur, j) = media(g, j);
        }
        ASSERT_EQ(codec.encode(r.ring, 1, 2), 0);
        for (uint32_t p = 0; p < 2; ++p) {
            uint8_t expect = 0;
            // The row block follows the group number modulo the window, while the column block is
            // the distance back. Group 4 uses row block 1 and sums groups 4, 3 and 2 through
            // column blocks 0, 1 and 2. The i <= g bound stops the sum at the first group, when
            // the window is not yet full.
            for (uint32_t i = 0; i < 3 && i <= g; ++i) {
                for (uint32_t j = 0; j < kK0; ++j) {
                    expect ^= BitwiseMul(codec.generator((g % 3) * kR + p, i * kK0 + j), media(g - i, j));
                }
            }
            EXPECT_EQ(*r.ring.cell(cur, kK0 + p), expect) << "group " << g << " parity " << p;
        }
        EXPECT_EQ(*r.ring.cell(cur, kK0 + 2), 0);  // only m parities are computed
    }
    // A length of 0 restarts the cycle and keeps the current window instead of emptying it.
    codec.reset(0);
    EXPECT_EQ(codec.curSect(), 0u);
    EXPECT_EQ(codec.windowSize(), 3u);
}

TEST_F(ErasureCodecTest, TwoUnknownsUnderOneParityStayErased)
{
    int ret = -1;
    TCodec codec(RersMap(), ret);
    ASSERT_EQ(ret, 0);
    Ring r;
    const uint32_t cur = r.Current();
    for (uint32_t j = 0; j < kK0; ++j) {
        // Column j is filled with j + 1, so the lost columns 3 and 9 held 4 and 10, the values
        // used further down.
        std::memset(r.ring.cell(cur, j), static_cast<int>(j + 1), 16);
    }
    r.ring.columnWordB(cur) = kR;
    // A flag of 1 marks a column as unknown. Word B counts all 24 parity columns, so the 23 that
    // were not produced must be flagged or decode would take their cells as real parity.
    for (uint32_t p = 1; p < kR; ++p) {
        r.ring.flag(cur, kK0 + p) = 1;
    }
    // Parity 0 present, media 3 and 9 lost.
    ASSERT_EQ(codec.encode(r.ring, 16, 1), 0);
    // The loss comes after encode, because the parity has to cover the real bytes of both columns.
    for (uint32_t j : {3u, 9u}) {
        r.ring.flag(cur, j) = 1;
        std::memset(r.ring.cell(cur, j), 0, 16);
    }
    // Asked before the group enters the ring: 2 unknowns, 1 parity.
    r.ring.columnWordB(cur) = 0;
    // The new group's known media and parity are passed as counts: 22 of 24 leaves two unknowns
    // for one parity, 23 leaves one.
    EXPECT_FALSE(codec.canRecover(r.ring, kK0 - 2, 1));
    EXPECT_TRUE(codec.canRecover(r.ring, kK0 - 1, 1));
    r.ring.columnWordB(cur) = kR;
    // Word A is the number of media columns still unknown, and it has to agree with the flags set
    // above.
    r.ring.columnWordA(cur) = 2;
    // A result of 1 means unknowns remain; flags and count then stay as they were, so a later call
    // can try again.
    EXPECT_EQ(codec.decode(r.ring, 16), 1);
    EXPECT_EQ(r.ring.flag(cur, 3), 1);
    EXPECT_EQ(r.ring.flag(cur, 9), 1);
    EXPECT_EQ(r.ring.columnWordA(cur), 2u);
    // A symbol longer than a cell is refused.
    EXPECT_EQ(codec.decode(r.ring, 17), vrtp::kCodecDecodeBadArgument);
    EXPECT_EQ(codec.encode(r.ring, 17, 1), -1);
    // Next group (no parity); then the late media packet of the group before
    // arrives and the parity kept there solves the one left.
    r.ring.tickCol();
    // From here the group with the losses is one step back, which is why insertPacket is given 1
    // as its distance.
    codec.tickSect();
    std::vector<uint8_t> late(16, 4);
    // The late packet clears one unknown, taking word A from 2 to 1, so one parity is now enough.
    ASSERT_EQ(codec.insertPacket(r.ring, late.data(), 1, 3, 16), 0);
    EXPECT_EQ(r.ring.columnWordA(cur), 1u);
    // A known column is not overwritten through the codec.
    std::vector<uint8_t> bogus(16, 0xEE);
    // The call still returns 0 for a column that is already known, so success does not mean the
    // bytes were stored.
    ASSERT_EQ(codec.insertPacket(r.ring, bogus.data(), 1, 4, 16), 0);
    EXPECT_EQ(r.ring.cell(cur, 4)[0], 5);
    EXPECT_EQ(codec.decode(r.ring, 16), 0);
    EXPECT_EQ(r.ring.flag(cur, 9), 0);
    EXPECT_EQ(r.ring.columnWordA(cur), 0u);
    EXPECT_EQ(std::vector<uint8_t>(r.ring.cell(cur, 9), r.ring.cell(cur, 9) + 16), std::vector<uint8_t>(16, 10));
}

// Sender and receiver rings driven group after group with seeded losses.
TEST_F(ErasureCodecTest, SeededLossesRecoverAndCanRecoverAgrees)
{
    constexpr uint32_t kLen = 24;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        // Sizes, payload and losses are all drawn from this one generator, so a failing seed can
        // be replayed. An added or reordered draw changes every pattern after it.
        std::mt19937 gen(seed);
        const double lossRate = 0.04 * seed;
        int ret = -1;
        TCodec enc(RersMap(), ret);
        ASSERT_EQ(ret, 0);
        TCodec dec(RersMap(), ret);
        ASSERT_EQ(ret, 0);
        Ring sent(kLen);
        Ring got(kLen);
        // Original media of the last kSections groups, newest last.
        std::vector<std::vector<std::vector<uint8_t>>> history;
        uint32_t recovered = 0;
        uint32_t agreed = 0;
        for (uint32_t g = 0; g < 300; ++g) {
            if (g != 0) {
                sent.ring.tickCol();
                enc.tickSect();
                got.ring.tickCol();
                dec.tickSect();
            }
            // Between 1 and 24 media symbols and between 2 and 12 parities, so most groups are
            // shorter than the codec's shape.
            const uint32_t k = 1 + gen() % kK0;
            const uint32_t m = 2 + gen() % 11;
            const uint32_t sc = sent.Current();
            std::vector<std::vector<uint8_t>> group(kK0, std::vector<uint8_t>(kLen, 0));
            for (uint32_t j = 0; j < k; ++j) {
                for (auto &v : group[j]) v = static_cast<uint8_t>(gen());
                // Columns from k to 23 are not written, so encode and the comparison below rely on
                // tickCol handing over a section whose cells are zero.
                std::memcpy(sent.ring.cell(sc, j), group[j].data(), kLen);
            }
            ASSERT_EQ(enc.encode(sent.ring, kLen, m), 0);
            history.push_back(group);
            if (history.size() > kSections) {
                history.erase(history.begin());
            }
            // Receive: columns k..23 are known zeros, parity count 24.
            const uint32_t gc = got.Current();
            std::bernoulli_distribution lost(lossRate);
            uint32_t lostMedia = 0;
            uint32_t parityHere = 0;
            for (uint32_t col = 0; col < kK0 + kR; ++col) {
                const bool sentCol = col < kK0 || col < kK0 + m;
                // Unsent parity is lost for certain, and media past k is not put to the draw
                // because both sides know it is zero. With k = 10 and m = 3, columns 10 to 23 are
                // known, 0 to 9 and 24 to 26 are drawn, and 27 to 47 are erased.
                const bool isLost = !sentCol || ((col < k || col >= kK0) && lost(gen));
                if (isLost) {
                    got.ring.flag(gc, col) = 1;
                    lostMedia += col < kK0 ? 1 : 0;
                } else {
                    // The flag is not written for a column that arrives; it has to be 0 already in
                    // the fresh section.
                    std::memcpy(got.ring.cell(gc, col), sent.ring.cell(sc, col), kLen);
                    parityHere += col >= kK0 ? 1 : 0;
                }
            }
            // The prediction is made before the group enters the ring.
            got.ring.columnWordA(gc) = 0;
            got.ring.columnWordB(gc) = 0;
            // The known zeros count as received media, so the argument is 24 minus the losses, not
            // k minus the losses.
            const bool predicted = dec.canRecover(got.ring, kK0 - lostMedia, parityHere);
            got.ring.columnWordA(gc) = lostMedia;
            // The full 24 even when fewer parities arrived; the flags tell decode which of them
            // exist.
            got.ring.columnWordB(gc) = kR;
            const int32_t result = dec.decode(got.ring, kLen);
            bool allKnown = true;
            for (uint32_t s = 0; s < kSections && s < history.size(); ++s) {
                // Adding kSections first keeps the unsigned subtraction from wrapping: with the
                // current section 2 and s = 4, (2 + 9 - 4) % 9 is 7.
                const uint32_t sect = (got.Current() + kSections - s) % kSections;
                allKnown = allKnown && got.ring.columnWordA(sect) == 0;
            }
            // Tested in both directions: a promise decode cannot keep fails, and so does a refusal
            // of a group it solves.
            ASSERT_EQ(predicted, allKnown) << "seed " << seed << " group " << g << " result " << result;
            ++agreed;
            if (allKnown) {
                EXPECT_EQ(result, 0);
                recovered += lostMedia;
                for (uint32_t s = 0; s < history.size(); ++s) {
                    const uint32_t sect = (got.Current() + kSections - s) % kSections;
                    // The newest group is last in history, so s steps back in the ring is s
                    // entries from the end.
                    const auto &orig = history[history.size() - 1 - s];
                    for (uint32_t j = 0; j < kK0; ++j) {
                        ASSERT_EQ(0, std::memcmp(got.ring.cell(sect, j), orig[j].data(), kLen))
                            << "seed " << seed << " group " << g << " back " << s << " column " << j;
                    }
                }
            } else {
                // Start both sides over, as the stream would with a new key group.
                sent.ring.clear();
                got.ring.clear();
                enc.reset(0);
                dec.reset(0);
                history.clear();

            }
        }
        // Without this a seed that lost no media would pass without having tested recovery.
        EXPECT_GT(recovered, 0u) << "seed " << seed;
        EXPECT_EQ(agreed, 300u);
    }
}

}  // namespace
