/*
 * Checks an integer speech quality rating built on the G.107 E-model by passing parameter sets to
 * VME_Mos_Rate and comparing R and mos with worked values. The tests initialise a context, start
 * from Unset(), change the fields they are about and rate the block. R is in whole points and mos
 * in thousandths, so 3787 means about 3.79. Bad input falls into two groups: some errors stop the
 * rating and leave the result untouched, while others are reported although a score is still
 * computed from a fallback.
 */
#include <gtest/gtest.h>

#include <string>

#include "audio_engine/signal/mos.h"

namespace {

// Ppl is in hundredths of a percent, so 10000 is total loss. A rating writes into the block it is
// given, so taking a fresh one keeps the values of one rating out of the next.
VME_MOS_PARAMS Unset()
{
    VME_MOS_PARAMS p{};
    p.T = p.Tr = p.Ta = kVmeMosUnset16;
    p.word1 = p.word2 = kVmeMosUnset16;
    p.codecId = 10;
    p.A = kVmeMosUnset8;
    p.qdu = kVmeMosUnset8;
    p.burstR = kVmeMosUnset8;
    p.Ppl = 0;
    return p;
}

class Mos : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so nothing is rated with a context
    // that failed to initialise.
    void SetUp() override { ASSERT_EQ(VME_Mos_Init(&context_, nullptr), VME_MOS_OK); }
    VME_MOS_CONTEXT context_{};
};

TEST_F(Mos, NoLossShortDelayNarrowband)
{
    VME_MOS_PARAMS p = Unset();
    VME_MOS_RESULT r{};
    ASSERT_EQ(VME_Mos_Rate(&context_, &p, &r, nullptr), VME_MOS_OK);
    EXPECT_EQ(context_.lastIeEff, 19);
    EXPECT_EQ(context_.lastIdd, 0);
    // 93.2 - 19 = 74.2, cut to 74. The score is 1 + 0.035 x 74.2 + 74.2 x 14.2 x 25.8 x 0.000007 =
    // 3.787.
    EXPECT_EQ(r.R, 74);
    EXPECT_EQ(r.RNoDelay, 74);
    EXPECT_NEAR(r.mos, 3787, 2);  // about 3.79
    EXPECT_EQ(r.mos, r.mosNoDelay);
    // Unset() assigns neither Ie nor Bpl, so these figures were stored in the caller's block by
    // the call.
    EXPECT_EQ(p.Ie, 19);
    EXPECT_EQ(p.Bpl, 4922);
    EXPECT_EQ(context_.guardStart, kVmeMosGuard);
    EXPECT_EQ(context_.guardEnd, kVmeMosGuard);
}

TEST_F(Mos, WidebandScale)
{
    VME_MOS_PARAMS p = Unset();
    p.codecId = 19;
    VME_MOS_RESULT r{};
    ASSERT_EQ(VME_Mos_Rate(&context_, &p, &r, nullptr), VME_MOS_OK);
    // R is reported on the wideband scale and can pass 100; the score is taken from the scaled
    // value, 94.6.
    EXPECT_EQ(r.R, 123);
    // 1230 tenths x 25206 / 32768 = 946 on the narrowband scale.
    EXPECT_NEAR(r.mos, 4435, 2);
}

TEST_F(Mos, FractionalLossInterpolates)
{
    VME_MOS_RESULT at12{};
    VME_MOS_RESULT at13{};
    VME_MOS_RESULT between{};
    VME_MOS_PARAMS p = Unset();
    p.Ppl = 1200;
    ASSERT_EQ(VME_Mos_Rate(&context_, &p, &at12, nullptr), VME_MOS_OK);
    p = Unset();
    p.Ppl = 1300;
    ASSERT_EQ(VME_Mos_Rate(&context_, &p, &at13, nullptr), VME_MOS_OK);
    p = Unset();
    p.Ppl = 1234;
    ASSERT_EQ(VME_Mos_Rate(&context_, &p, &between, nullptr), VME_MOS_OK);
    // The remainder of 1234 is 34 hundredths, and 328 is about 32768 / 100, so f is 11152, or 0.34
    // in 15-bit fixed point. The score drops by that share of the gap between 12 % and 13 %.
    const int32_t f = 34 * 328;
    EXPECT_EQ(between.mos, at12.mos - (((at12.mos - at13.mos) * f) >> 15));
    EXPECT_LT(at13.mos, at12.mos);
    EXPECT_LT(between.mos, at12.mos);
    EXPECT_GT(between.mos, at13.mos);
}

TEST_F(Mos, DelayLowersOnlyTheDelayedScore)
{
    VME_MOS_PARAMS p = Unset();
    p.Ta = 400;
    VME_MOS_RESULT r{};
    ASSERT_EQ(VME_Mos_Rate(&context_, &p, &r, nullptr), VME_MOS_OK);
    // G.107 at 400 ms: Idd = 25 x ((1 + 2^6)^(1/6) - 3 (1 + (2/3)^6)^(1/6) + 2) = 24.07.
    EXPECT_EQ(context_.lastIdd, 24);
    EXPECT_EQ(r.RNoDelay, 74);
    EXPECT_EQ(r.R, 50);  // 93.2 - 24.07 - 19
    EXPECT_LT(r.mos, r.mosNoDelay);
    p = Unset();
    // Unlike T, where 501 is reported as an error, a large Ta is limited silently and the call
    // returns OK.
    p.Ta = 3000;  // capped at 500
    VME_MOS_RESULT capped{};
    ASSERT_EQ(VME_Mos_Rate(&context_, &p, &capped, nullptr), VME_MOS_OK);
    p = Unset();
    p.Ta = 500;
    VME_MOS_RESULT at500{};
    ASSERT_EQ(VME_Mos_Rate(&context_, &p, &at500, nullptr), VME_MOS_OK);
    EXPECT_EQ(capped.mos, at500.mos);
}

TEST_F(Mos, LossAboveAllAndBadOffsetsComputeNothing)
{
    VME_MOS_PARAMS p = Unset();
    p.Ppl = 10001;
    // The sevens are a marker: they must survive each refused call, which shows that the result
    // was not written.
    VME_MOS_RESULT r{7, 7, 7, 7};
    EXPECT_EQ(VME_Mos_Rate(&context_, &p, &r, nullptr), VME_MOS_ERR_LOSS);
    EXPECT_EQ(r.mos, 7);

    int16_t offsets[5] = {0, 1500, 0, 0, 0};
    p = Unset();
    p.mosOffsets = offsets;
    EXPECT_EQ(VME_Mos_Rate(&context_, &p, &r, nullptr), VME_MOS_ERR_ADVANTAGE);
    // The refused offset is also set to 0 in the caller's own array.
    EXPECT_EQ(offsets[1], 0);
    EXPECT_EQ(r.mos, 7);

    int16_t good[5] = {-200, 0, 0, 0, 0};
    p = Unset();
    p.mosOffsets = good;
    ASSERT_EQ(VME_Mos_Rate(&context_, &p, &r, nullptr), VME_MOS_OK);
    // The first offset is added to the score: 3787 - 200 = 3587.
    EXPECT_NEAR(r.mos, 3587, 2);
}

TEST_F(Mos, FullLossRunsOnce)
{
    VME_MOS_PARAMS p = Unset();
    p.Ppl = 10000;
    VME_MOS_RESULT r{};
    ASSERT_EQ(VME_Mos_Rate(&context_, &p, &r, nullptr), VME_MOS_OK);
    EXPECT_LT(r.R, 20);
    EXPECT_GE(r.mos, 1000);
}

struct FieldCase {
    std::string name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*change)(VME_MOS_PARAMS &);
    uint32_t expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FieldCase.
void PrintTo(const FieldCase &c, std::ostream *os)
{
    *os << c.name;
}

class MosFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(MosFields, OutOfRangeFallsBackAndReports)
{
    VME_MOS_CONTEXT context{};
    ASSERT_EQ(VME_Mos_Init(&context, nullptr), VME_MOS_OK);
    VME_MOS_PARAMS p = Unset();
    GetParam().change(p);
    VME_MOS_RESULT r{};
    EXPECT_EQ(VME_Mos_Rate(&context, &p, &r, nullptr), GetParam().expected);
    EXPECT_GE(r.mos, 1000) << "the rating is still computed";
}

// AdvantageAbove20 yields the same code as a bad mosOffsets entry, but here a score is computed;
// the code alone does not tell the two apart. LastCheckedWins has two bad fields and gets only the
// code for qdu.
INSTANTIATE_TEST_SUITE_P(
    Params, MosFields,
    ::testing::Values(FieldCase{"DelayAbove500", [](auto &p) { p.T = 501; }, VME_MOS_ERR_DELAY},
                      FieldCase{"RoundTripAbove1000", [](auto &p) { p.Tr = 1001; }, VME_MOS_ERR_ROUND_TRIP},
                      FieldCase{"WordAbove50", [](auto &p) { p.word2 = 51; }, VME_MOS_ERR_WORD},
                      FieldCase{"CodecAbove55", [](auto &p) { p.codecId = 56; }, VME_MOS_ERR_CODEC},
                      FieldCase{"AdvantageAbove20", [](auto &p) { p.A = 21; }, VME_MOS_ERR_ADVANTAGE},
                      FieldCase{"QduZero", [](auto &p) { p.qdu = 0; }, VME_MOS_ERR_QDU},
                      FieldCase{"BurstBelowOne", [](auto &p) { p.burstR = 100; }, VME_MOS_ERR_BURST},
                      FieldCase{"LastCheckedWins", [](auto &p) { p.T = 501; p.qdu = 20; }, VME_MOS_ERR_QDU}),
    [](const auto &info) { return info.param.name; });

TEST(MosArguments, NullsAndTrace)
{
    VME_MOS_CONTEXT context{};
    EXPECT_EQ(VME_Mos_Init(nullptr, nullptr), VME_MOS_ERR_NULL_CONTEXT);
    const uint8_t flags[2] = {0, 1};
    ASSERT_EQ(VME_Mos_Init(&context, flags), VME_MOS_OK);
    EXPECT_EQ(context.secondFlag, 1);
    VME_MOS_PARAMS p = Unset();
    VME_MOS_RESULT r{};
    EXPECT_EQ(VME_Mos_Rate(nullptr, &p, &r, nullptr), VME_MOS_ERR_NULL_CONTEXT);
    EXPECT_EQ(VME_Mos_Rate(&context, nullptr, &r, nullptr), VME_MOS_ERR_NULL_PARAMS);
    EXPECT_EQ(VME_Mos_Rate(&context, &p, nullptr, nullptr), VME_MOS_ERR_NULL_RESULT);
    VME_MOS_TRACE pair{100, 0};
    VME_MOS_TRACE *inner = &pair;
    ASSERT_EQ(VME_Mos_Rate(&context, &p, &r, &inner), VME_MOS_OK);
    EXPECT_EQ(pair.step, -1);
    // The trace argument may be null itself or point to a null pointer; both are accepted.
    VME_MOS_TRACE *none = nullptr;
    EXPECT_EQ(VME_Mos_Rate(&context, &p, &r, &none), VME_MOS_OK);
}

TEST(MosBurst, HighBurstinessAtHeavyLossCapsTheImpairment)
{
    // BurstR near 2 at 100 % loss makes the loss term exceed one; it is
    // capped (Ie,eff = 95) instead of dropping to the loss-free value.
    VME_MOS_CONTEXT context{};
    ASSERT_EQ(VME_Mos_Init(&context, nullptr), VME_MOS_OK);
    VME_MOS_PARAMS p = Unset();
    p.Ppl = 10000;
    p.burstR = 255;
    VME_MOS_RESULT r{};
    ASSERT_EQ(VME_Mos_Rate(&context, &p, &r, nullptr), VME_MOS_OK);
    EXPECT_EQ(context.lastIeEff, 94);  // 95 x 32767 / 32768, integer part
    // 93.2 - 95 is negative, so R stops at 0 and the score at its floor of 1000.
    EXPECT_EQ(r.R, 0);
    EXPECT_EQ(r.mos, 1000);
}

}  // namespace
