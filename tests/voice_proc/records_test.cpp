// Frame geometry, frequency-to-bin mapping, the vector helpers and the
// creation values of the shared record.
#include "voice_proc/inter_parameters.h"
#include "voice_proc/vp_types.h"
#include "voice_proc/vp_vector.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dodada::voice_proc {
namespace {

// Pins exact results of small pure helpers and the starting state of a freshly built record. A
// table of rates drives one parameterized test, whose rows carry the expected sizes. The remaining
// tests are independent and build their own inputs, so they can run in any order. Equality is
// exact even for floats, because the inputs are chosen to give results without rounding error.
struct GeometryCase {
    int rate;
    int fftSize;
    int frameLen;
};

class FrameGeometry : public ::testing::TestWithParam<GeometryCase> {};

// The bin count is derived from the row's transform size: a real transform of 512 samples has 257
// distinct bins, counting both 0 Hz and half the rate.
TEST_P(FrameGeometry, FollowsTheRate)
{
    const VPFrameGeometry g = VP_GeometryForRate(GetParam().rate);
    EXPECT_EQ(g.fftSize, GetParam().fftSize);
    EXPECT_EQ(g.frameLen, GetParam().frameLen);
    EXPECT_EQ(g.bins, GetParam().fftSize / 2 + 1);
}

// Frame lengths are 10 ms with the fraction dropped: 11025 Hz gives 110.25, so 110, and 22050 Hz
// gives 220. The rate also makes the test name suffix, so each row needs a different one.
INSTANTIATE_TEST_SUITE_P(Rates, FrameGeometry,
                         ::testing::Values(GeometryCase{8000, 256, 80}, GeometryCase{11025, 512, 110},
                                           GeometryCase{16000, 512, 160}, GeometryCase{22050, 512, 220},
                                           GeometryCase{32000, 1024, 320}, GeometryCase{44100, 1024, 441},
                                           GeometryCase{48000, 1536, 480}, GeometryCase{96000, 2048, 960}),
                         [](const auto &info) { return "Rate" + std::to_string(info.param.rate); });

TEST(FrameGeometry, BinOfAFrequencyRoundsHalfUp)
{
    const struct {
        float hz;
        int bin;
    } cases[] = {{100, 3},   {400, 13},  {500, 16},  {650, 21},  {800, 26},   {1000, 32},  {1200, 38},
                 {1500, 48}, {1800, 58}, {3000, 96}, {3900, 125}, {4000, 128}, {4500, 144}, {6500, 208}};
    // At 512 points and 16000 Hz a bin is 31.25 Hz wide: 400 Hz falls at 12.8 and gives 13, while
    // 100 Hz falls at 3.2 and gives 3. Plain truncation would fail on 400.
    for (const auto &c : cases) {
        EXPECT_EQ(VP_FreqToBin(c.hz, 512, 16000), c.bin) << c.hz;
    }
    EXPECT_EQ(VP_FreqToBin(10000.0f, 1536, 48000), 320);
}

TEST(VectorHelpers, FindMaxTakesTheFirstOfEqualValues)
{
    const float twice[] = {1.0f, 5.0f, 2.0f, 5.0f};
    EXPECT_EQ(VLDSU_FindMax(twice, 4), 1);
    const float one[] = {7.0f};
    EXPECT_EQ(VLDSU_FindMax(one, 1), 0);
    // An empty range also yields 0, so a caller cannot tell it from a maximum at index 0 without
    // checking the count.
    EXPECT_EQ(VLDSU_FindMax(one, 0), 0);
    // With only negative values, a search that started from a maximum of zero would never leave
    // index 0.
    const float rising[] = {-3.0f, -2.0f, -1.0f};
    EXPECT_EQ(VLDSU_FindMax(rising, 3), 2);
}

TEST(VectorHelpers, MinAndMaxOfEqualValuesReturnTheSecond)
{
    const float zero = 0.0f;
    const float negativeZero = -0.0f;
    // +0 and -0 compare equal: the sign shows which one came back.
    EXPECT_TRUE(std::signbit(VLDSU_Min(zero, negativeZero)));
    EXPECT_TRUE(std::signbit(VLDSU_Max(zero, negativeZero)));
    // Swapping the arguments shows that position decides, not the sign.
    EXPECT_FALSE(std::signbit(VLDSU_Min(negativeZero, zero)));
    EXPECT_EQ(VLDSU_Min(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(VLDSU_Max(1.0f, 2.0f), 2.0f);
}

TEST(VectorHelpers, ClearAndPowers)
{
    VLDSU_CPX c[3] = {VLDSU_CPX(3.0f, 4.0f), VLDSU_CPX(1.0f), VLDSU_CPX(-2.0f, 2.0f)};
    float p[3];
    VLDSU_VectorAbs2(p, c, 3);
    EXPECT_EQ(p[0], 25.0f);
    EXPECT_EQ(p[1], 1.0f);
    EXPECT_EQ(p[2], 8.0f);
    // The count is in elements, not bytes, and the third element must survive.
    VLDSU_VectorClear(c, 2);
    EXPECT_EQ(c[1].im(), 0.0f);
    EXPECT_EQ(c[2].re(), -2.0f);
    short s[2] = {5, 6};
    int i[2] = {5, 6};
    VLDSU_VectorClear(s, 1);
    VLDSU_VectorClear(i, 2);
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[1], 6);
    EXPECT_EQ(i[1], 0);
}

TEST(InterParametersRecord, StartsWithItsCreationValues)
{
    InterParameters record(257);
    EXPECT_EQ(record.speechProb, 0.0f);
    EXPECT_EQ(record.voiceActive, 1);
    EXPECT_EQ(record.echoFreeState, 0);
    EXPECT_EQ(record.echoFreeFrame, 0);
    EXPECT_EQ(record.agcGain, 1.0f);
    EXPECT_EQ(record.noisePower, record.errPower);
    // ASSERT stops at the first wrong bin instead of reporting up to 257 of them.
    for (int k = 0; k < 257; ++k) {
        ASSERT_EQ(record.nnGain[k], 1.0f);
        ASSERT_EQ(record.eqGain[k], 0.0f);
        ASSERT_EQ(record.echoGain[k], 0.0f);
        ASSERT_EQ(record.micPower[k], 0.0f);
        ASSERT_EQ(record.errPowerSmooth[k], 0.0f);
        ASSERT_EQ(record.nsGain[k], 0.0f);
        ASSERT_EQ(record.echoResidual[k], 0.0f);
    }
    // The arrays are distinct.
    record.micPower[3] = 1.0f;
    EXPECT_EQ(record.errPower[3], 0.0f);
    EXPECT_EQ(record.eqGain[3], 0.0f);
}

}  // namespace
}  // namespace dodada::voice_proc
