// The bit-rate controller: rises in steps, reductions by loss and by delay
// with their floors, ceilings learnt from congestion and lifted after their
// count, holds; and the line fit and rate ratio it is built on.
#include <gtest/gtest.h>

#include <vector>

#include "vrtp/rate/net_state.h"
#include "vrtp/rate/sender_estimator.h"
#include "recv_period.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::RecvNetState;
using vrtp::SenderEstimator;

// The default maxRecvData of 50000 puts the cap of 1.3 times the receive data at 65000, far above
// the limits these tests set, so it comes into play only where a smaller value is passed.
RecvNetState State(int32_t netState, int32_t stateType, uint16_t recvBR, uint16_t maxRecvData = 50000)
{
    return vrtp_test::RecvPeriod(netState, stateType, recvBR, maxRecvData);
}

// GoogleTest builds a new fixture for each test, so the controller starts without any rate,
// ceiling or rise count from another test. The log is reached through static calls instead, which
// is why TearDown sets its level back.
class BitrateControllerTest : public ::testing::Test {
protected:
    void SetUp() override { vrtp_test::TestLog::Install(VRTP_LOG_DEBUG); }
    void TearDown() override { vrtp_test::TestLog::Install(VRTP_LOG_NONE); }
    SenderEstimator controller{5};
};

TEST_F(BitrateControllerTest, GoodPeriodsRiseRapidlyAfterTwoPeriods)
{
    controller.SetSendBitrate(300, 100, 2000);
    controller.EstimateBandWidth(State(vrtp::NET_STATE_GOOD, 0, 1000));
    EXPECT_EQ(controller.GetCurBitrate(), 300U);
    controller.EstimateBandWidth(State(vrtp::NET_STATE_GOOD, 0, 1000));
    // 120 % of 300 is a step of 60, which lies between the two step limits, so neither changes it.
    EXPECT_EQ(controller.GetCurBitrate(), 360U);  // 120 %, at least +30, at most +125
    // At the start, without a queue, the next rise comes a period later.
    EXPECT_EQ(controller.RiseCount(), 2);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("Rise rapidly! curBitrate 360"));
}

TEST_F(BitrateControllerTest, RisesFollowTheStepTable)
{
    struct Case {
        const char *name;
        int32_t netState;
        uint16_t recvBR;
        uint16_t maxRecvData;
        uint8_t delayRising;
        uint32_t expected;
    };
    // From 1000 (limits 100..5000) after enough periods for a rise.
    const std::vector<Case> cases = {
        {"rapid step capped at +125", vrtp::NET_STATE_GOOD, 3000, 50000, 0, 1125},
        {"normal: not a good period", vrtp::NET_STATE_NORMAL, 3000, 50000, 0, 1100},
        {"slow: delay rising", vrtp::NET_STATE_GOOD, 3000, 50000, 1, 1075},
        {"capped at 1.3 x the receive data", vrtp::NET_STATE_GOOD, 3000, 800, 0, 1040},
        {"never below the last rate", vrtp::NET_STATE_GOOD, 3000, 500, 0, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SenderEstimator s(1);
        s.SetSendBitrate(1000, 100, 5000);
        uint32_t rate = 1000;
        // The loop ends at the first change, so the expected value is that of a single step and
        // not a sum of several. Four periods are enough for the wait before a first rise; the case
        // that expects 1000 runs through all four.
        for (int i = 0; i < 4 && rate == 1000; ++i) {
            RecvNetState state = State(c.netState, 0, c.recvBR, c.maxRecvData);
            state.delayRising = c.delayRising;
            s.EstimateBandWidth(state);
            rate = s.GetCurBitrate();
        }
        EXPECT_EQ(rate, c.expected);
    }
}

TEST_F(BitrateControllerTest, ReductionFloors)
{
    struct Case {
        const char *name;
        int32_t netState;
        int32_t stateType;
        uint16_t recvBR;
        uint16_t sendBR;
        uint32_t expected;
    };
    // From 1000 with limits 150..2000.
    const std::vector<Case> cases = {
        {"loss: the measured rate times its ratio", 15, vrtp::NET_STATE_TYPE_LOSS, 800, 800, 736},
        {"loss: never below half the last", 15, vrtp::NET_STATE_TYPE_LOSS, 100, 1000, 500},
        {"abnormal: never below half the last", 10, vrtp::NET_STATE_TYPE_ABNORMAL, 200, 1000, 500},
        {"delay: may go below half", 20, vrtp::NET_STATE_TYPE_DELAY, 300, 300, 270},
        {"delay: never below the minimum", 20, vrtp::NET_STATE_TYPE_DELAY, 100, 1000, 150},
        // The sender itself sent little: a step down by the state instead.
        {"sender below a tenth: by the state", 15, vrtp::NET_STATE_TYPE_LOSS, 100, 100, 850},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SenderEstimator s(1);
        s.SetSendBitrate(1000, 150, 2000);
        RecvNetState state = State(c.netState, c.stateType, c.recvBR);
        state.sendBR = c.sendBR;
        s.EstimateBandWidth(state);
        EXPECT_EQ(s.GetCurBitrate(), c.expected);
        // Whatever the kind of reduction or the floor it met, the wait before the next rise is set
        // to 10.
        EXPECT_EQ(s.RiseCount(), 10);
    }
}

TEST_F(BitrateControllerTest, TheCeilingIsLiftedOnlyAfterItsCount)
{
    controller.SetSendBitrate(1000, 100, 2000);
    controller.EstimateBandWidth(State(15, vrtp::NET_STATE_TYPE_LOSS, 800));
    EXPECT_EQ(controller.GetCurBitrate(), 736U);
    // The ceiling is the measured rate itself, not the reduced estimate of 736, so there is room
    // to climb from 736 to 800 before the count matters.
    EXPECT_EQ(controller.CeilingMaxBitrate(), 800);
    EXPECT_EQ(controller.CeilingMaxBitrateCount(), 20);

    int periodsAtCeiling = 0;
    int liftedAfter = -1;
    for (int period = 0; period < 80 && liftedAfter < 0; ++period) {
        // Read before the call, because the call may move both the estimate and the ceiling; a
        // period counts only if it began with the estimate at the ceiling. The climb up to 800 is
        // therefore not part of the 20.
        const bool atCeiling = static_cast<int32_t>(controller.GetCurBitrate()) == controller.CeilingMaxBitrate();
        controller.EstimateBandWidth(State(vrtp::NET_STATE_GOOD, 0, 3000));
        if (atCeiling) {
            ++periodsAtCeiling;
        }
        // Lifting sets the ceiling to the maximum given to SetSendBitrate. If that does not happen
        // within 80 periods, liftedAfter stays -1 and the check after the loop fails.
        if (controller.CeilingMaxBitrate() == 2000) {
            liftedAfter = periodsAtCeiling;
        } else {
            EXPECT_LE(controller.GetCurBitrate(), 800U) << "period " << period;
        }
    }
    EXPECT_EQ(liftedAfter, 20);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("Rising, update m_ceilingMaxBitrate:800 to m_maxBitrate 2000"));
    // Free to rise again.
    for (int i = 0; i < 6; ++i) {
        controller.EstimateBandWidth(State(vrtp::NET_STATE_GOOD, 0, 3000));
    }
    EXPECT_GT(controller.GetCurBitrate(), 800U);
}

TEST_F(BitrateControllerTest, APeriodWithoutPacketsHolds)
{
    controller.SetSendBitrate(1000, 100, 2000);
    controller.EstimateBandWidth(State(15, vrtp::NET_STATE_TYPE_LOSS, 800));
    EXPECT_EQ(controller.RiseCount(), 10);
    const uint32_t rate = controller.GetCurBitrate();
    const int32_t ceiling = controller.CeilingMaxBitrate();
    // A measured rate of 0 in this period means that nothing arrived, and it must not be taken for
    // a rate to reduce to or for a new ceiling. The wait left by the reduction is shortened from
    // 10 to 4.
    controller.EstimateBandWidth(State(vrtp::NET_STATE_HOLD, vrtp::NET_STATE_TYPE_NO_PACKETS, 0));
    EXPECT_EQ(controller.RiseCount(), 4);
    EXPECT_EQ(controller.GetCurBitrate(), rate);
    EXPECT_EQ(controller.CeilingMaxBitrate(), ceiling);
    // Good periods far below the ceiling count down twice: a rise on the
    // second period after the hold.
    controller.EstimateBandWidth(State(vrtp::NET_STATE_GOOD, 0, 300));
    EXPECT_EQ(controller.GetCurBitrate(), rate);
    controller.EstimateBandWidth(State(vrtp::NET_STATE_GOOD, 0, 300));
    EXPECT_GT(controller.GetCurBitrate(), rate);
}

TEST(LinearFittingTest, Table)
{
    struct Case {
        const char *name;
        std::vector<int32_t> list;  // index 0 newest
        int32_t n;
        bool normalise;
        int32_t result;
        float slope;
    };
    const std::vector<Case> cases = {
        {"one point has no slope", {5, 4, 3}, 1, false, -1, 0},
        {"more points than the list", {5, 4, 3}, 4, false, -1, 0},
        {"rising toward the newest", {3, 2, 1}, 3, false, 0, 1.0F},
        {"falling", {1, 2, 3, 4}, 4, false, 0, -1.0F},
        {"flat", {7, 7, 7, 7, 7, 7}, 6, false, 0, 0.0F},
        {"only the n newest count", {4, 2, 100, -100}, 2, false, 0, 2.0F},
        {"per mille of a mean below 1200", {110, 100, 90}, 3, true, 0, 100.0F},
        {"a mean of 1200 stays in kbit/s", {1300, 1200, 1100}, 3, true, 0, 100.0F},
        {"a mean of 1199 is normalised", {1299, 1199, 1099}, 3, true, 0, 83.0F},  // whole per mille
        {"not normalised without the flag", {110, 100, 90}, 3, false, 0, 10.0F},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A value that no case expects as a slope: on a result of -1 it must still be there, which
        // shows that a failed fit leaves the output untouched.
        float out = -12345.0F;
        EXPECT_EQ(vrtp::BaseEstimator::LinearFitting(c.list.data(), static_cast<int32_t>(c.list.size()), c.n,
                                                     c.normalise, out),
                  c.result);
        if (c.result == 0) {
            EXPECT_NEAR(out, c.slope, 0.01F);
        } else {
            EXPECT_EQ(out, -12345.0F);
        }
    }
}

TEST(BitrateRatioTest, Table)
{
    // The pairs sit on both sides of each step: 100, 300 and 1000 still belong to the lower ratio.
    // The reductions tested above rest on these values, such as 800 at 92 % giving 736, so a
    // changed step moves their expected rates too.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{0, 85},   {100, 85},  {101, 90},  {300, 90},
                                                            {301, 92}, {1000, 92}, {1001, 95}, {50000, 95}};
    for (const auto &c : cases) {
        EXPECT_EQ(vrtp::GetBitrateRatio(c.first), c.second) << c.first;
    }
}

}  // namespace
