// The bit-rate controller over a standing queue: a drain deepened while its
// reduction is held when the queue outgrows the one it was planned for, no
// rise while the delay keeps growing, rises past a ceiling the link has
// outgrown, no ceiling from a sender that sent far below its estimate, and
// no rise for a sender below its estimate over a queue.
#include <gtest/gtest.h>

#include <cstdio>

#include "vrtp/rate/net_state.h"
#include "vrtp/rate/sender_estimator.h"
#include "recv_period.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::RecvNetState;
using vrtp::SenderEstimator;

RecvNetState Period(int32_t netState, int32_t stateType, uint16_t recvBR, uint16_t standingMs = 0,
                    int16_t aveDelay = 0)
{
    return vrtp_test::RecvPeriod(netState, stateType, recvBR, recvBR, standingMs, aveDelay);
}

// Periods of good reports from a start until the estimate reaches a rate,
// the sender filling what it is given and the receiver measuring it with
// the queue standingMs (at most 200 periods).
int PeriodsTo(SenderEstimator &controller, uint32_t rate, uint16_t standingMs)
{
    int periods = 0;
    while (controller.GetCurBitrate() < rate && periods < 200) {
        const auto sent = static_cast<uint16_t>(controller.GetCurBitrate());
        controller.EstimateBandWidth(Period(vrtp::NET_STATE_GOOD, 0, sent, standingMs));
        ++periods;
    }
    return periods;
}

class BitrateControllerQueueTest : public ::testing::Test {
protected:
    void SetUp() override { vrtp_test::TestLog::Install(VRTP_LOG_INFO); }
    void TearDown() override { vrtp_test::TestLog::Install(VRTP_LOG_NONE); }
    SenderEstimator controller{5};
};

// A link that stepped from 1200 down to 300 kbit/s: the first reduction
// drains the 500 ms the receiver saw, but the queue it sees next, as its
// packets leave it, is seconds long. The drain deepens to the fastest one,
// and the measured rate comes back once the queue has gone.
TEST_F(BitrateControllerQueueTest, AQueueThatOutgrowsItsDrainDeepensIt)
{
    controller.SetSendBitrate(1200, 64, 4000);
    controller.EstimateBandWidth(Period(20, vrtp::NET_STATE_TYPE_DELAY, 300, 500, 500));
    // 300 x 90 % = 270, less the queue's share of 2 s: a quarter.
    EXPECT_EQ(controller.GetCurBitrate(), 202U);
    controller.EstimateBandWidth(Period(vrtp::NET_STATE_HOLD, 0, 280, 600, 600));
    EXPECT_EQ(controller.GetCurBitrate(), 202U);  // within the planned queue's margin
    controller.EstimateBandWidth(Period(vrtp::NET_STATE_HOLD, 0, 280, 1500, 1500));
    EXPECT_EQ(controller.GetCurBitrate(), 67U);  // three quarters below 270
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("deepen the drain for a queue of 1500 ms"));
    controller.EstimateBandWidth(Period(vrtp::NET_STATE_HOLD, 0, 280, 2500, 2500));
    // A tenth of 270 is below the minimum; a queue of more than 2 s may
    // drain down to half of it.
    EXPECT_EQ(controller.GetCurBitrate(), 32U);
    // Drained: back to the measured rate.
    controller.EstimateBandWidth(Period(vrtp::NET_STATE_NORMAL, 0, 280, 10, 10));
    EXPECT_EQ(controller.GetCurBitrate(), 270U);
}

// A reduction by delay goes to the newest half second's rate, but no lower
// than 256 kbit/s by it, unless a queue stands: then that rate is what the
// link carries. The table: the half second's rate and the queue; the
// estimate after the reduction from 1200 (the target times its ratio, less
// the queue's share of 2 s). Before, the 50 kbit/s under a queue of 400 ms
// went to 188.
TEST_F(BitrateControllerQueueTest, AReductionOverAStandingQueueGoesToTheRateTheLinkCarries)
{
    struct Case {
        uint16_t recent;
        uint16_t standingMs;
        uint32_t estimate;
    };
    const Case cases[] = {
        {50, 0, 235},     // no queue: 256 by its ratio
        {50, 30, 231},    // a queue within the hold's margin
        {50, 400, 64},    // the minimum
        {180, 400, 132},  // 165, less a fifth
        {600, 400, 441},  // 552, less a fifth: above 256 as before
    };
    for (const Case &c : cases) {
        SenderEstimator fresh{5};
        fresh.SetSendBitrate(1200, 64, 4000);
        RecvNetState s = Period(20, vrtp::NET_STATE_TYPE_DELAY, 1000, c.standingMs, static_cast<int16_t>(c.standingMs));
        s.curRecvBr500ms = c.recent;
        fresh.EstimateBandWidth(s);
        EXPECT_EQ(fresh.GetCurBitrate(), c.estimate) << c.recent << " kbit/s, " << c.standingMs << " ms";
    }
}

// Good periods without a queue, but a delay that rises in every one of them:
// the link is full and the rate holds; once the delay stops rising it rises.
TEST_F(BitrateControllerQueueTest, NoRiseWhileTheDelayKeepsGrowing)
{
    controller.SetSendBitrate(500, 64, 4000);
    int16_t delay = 0;
    for (int i = 0; i < 15; ++i) {
        delay = static_cast<int16_t>(delay + 3);
        // The first three are held periods: the delay has risen in three
        // periods when the good ones begin.
        controller.EstimateBandWidth(Period(i < 3 ? vrtp::NET_STATE_HOLD : vrtp::NET_STATE_GOOD, 0, 1000, 10, delay));
        EXPECT_EQ(controller.GetCurBitrate(), 500U) << "period " << i;
    }
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("hold at 500: the delay grew 9 ms in 3 periods"));
    for (int i = 0; i < 4; ++i) {
        controller.EstimateBandWidth(Period(vrtp::NET_STATE_GOOD, 0, 1000, 10, delay));
    }
    EXPECT_GT(controller.GetCurBitrate(), 500U);
}

// A link that widened after a reduction near 300 kbit/s: the rises near the
// ceiling it taught are careful (10 % every 3 s), but once two of them have
// gone past it without a queue, the climb goes on as below a ceiling. The
// table: periods from the reduction until the estimate is 1000.
TEST_F(BitrateControllerQueueTest, RisesPastAnOutgrownCeilingQuicken)
{
    controller.SetSendBitrate(330, 64, 4000);
    controller.EstimateBandWidth(Period(15, vrtp::NET_STATE_TYPE_DELAY, 300, 0, 0));
    ASSERT_EQ(controller.GetCurBitrate(), 270U);
    const int periods = PeriodsTo(controller, 1000, 0);
    printf("periods to 1000 kbit/s: %d\n", periods);
    // Measured: 27 periods (39 with the waits near the ceiling and the
    // rises past it of a queue standing; 49 with careful rises all the way
    // to 1.5 times the ceiling).
    EXPECT_LE(periods, 42);
}

// The call starts low; until a queue stands the rises come every period, so
// that a wide link is reached about as soon as from a higher start. A queue
// of the start-up's own (the link is full) ends them for good.
TEST_F(BitrateControllerQueueTest, StartUpRisesEveryPeriodUntilAQueueStands)
{
    controller.SetSendBitrate(200, 64, 4000);
    EXPECT_TRUE(controller.StartUp());
    const int quick = PeriodsTo(controller, 1000, 0);
    printf("periods from 200 to 1000 kbit/s at the start: %d\n", quick);
    // Measured: 14 (a rise every second period took 26).
    EXPECT_LE(quick, 16);
    EXPECT_TRUE(controller.StartUp());

    SenderEstimator full(6);
    full.SetSendBitrate(200, 64, 4000);
    full.EstimateBandWidth(Period(vrtp::NET_STATE_NORMAL, 0, 200, 80));
    EXPECT_FALSE(full.StartUp());
    const int slow = PeriodsTo(full, 1000, 0);
    printf("periods from 200 to 1000 kbit/s after a queue stood: %d\n", slow);
    EXPECT_GE(slow, quick + 8);
}

// Near the ceiling a reduction taught, a rise after a quiet wait comes
// every 2 s instead of 3, three of them free the climb, and past the
// ceiling the rises come every period while the queue stays quiet. A wait in which a queue stood (below
// the one that holds the rate: the link is about full) starts the count of
// free rises again, and the climb stays careful. The table: the queue of
// every period after the reduction and the periods until the estimate is
// 1000 kbit/s.
TEST_F(BitrateControllerQueueTest, OnlyQuietRisesFreeTheClimbPastACeiling)
{
    struct Case {
        const char *name;
        uint16_t standingMs;
        int mostPeriods;
        int leastPeriods;
    };
    const Case cases[] = {
        // Measured: 27 periods (39 with free rises counted whatever the
        // queue, a rise every 3 s near the ceiling and every second period
        // past it, with the queue or without); 49 with the queue.
        {"quiet", 0, 30, 0},
        {"a queue of 30 ms", 30, 200, 45},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SenderEstimator s(7);
        s.SetSendBitrate(330, 64, 4000);
        s.EstimateBandWidth(Period(15, vrtp::NET_STATE_TYPE_DELAY, 300, 0, 0));
        ASSERT_EQ(s.GetCurBitrate(), 270U);
        const int periods = PeriodsTo(s, 1000, c.standingMs);
        printf("%s: periods to 1000 kbit/s %d\n", c.name, periods);
        EXPECT_LE(periods, c.mostPeriods);
        EXPECT_GE(periods, c.leastPeriods);
    }
}

// A reduction while the sender sent far below its estimate (an encoder held
// at a smaller picture's maximum, 450 of 1200, and a larger picture's key
// frame bursting above that) measured the sender, not the link: it teaches
// no ceiling, and the climb back is as quick as below one. The same
// reduction of a sender that filled its estimate while the receiver got
// 450 (the link is that narrow) keeps the careful rises near it. The
// table: what the sender sent in the periods before the reduction and the
// periods after it until the estimate is 1000 kbit/s.
TEST_F(BitrateControllerQueueTest, AReductionOfASenderBelowItsEstimateTeachesNoCeiling)
{
    struct Case {
        const char *name;
        uint16_t sent;
        int mostPeriods;
        int leastPeriods;
    };
    const Case cases[] = {
        // Measured: 17 periods below its estimate, 34 for the filled one
        // (34 for both when every reduction taught its ceiling).
        {"sent 450 of 1200", 450, 22, 0},
        {"filled 1200", 1200, 200, 28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SenderEstimator s(8);
        s.SetSendBitrate(1200, 64, 4000);
        for (int i = 0; i < 3; ++i) {
            RecvNetState held = Period(vrtp::NET_STATE_HOLD, 0, 450);
            held.sendBR = c.sent;
            s.EstimateBandWidth(held);
        }
        ASSERT_EQ(s.GetCurBitrate(), 1200U);
        RecvNetState reduce = Period(15, vrtp::NET_STATE_TYPE_DELAY, 480);
        reduce.sendBR = c.sent;
        s.EstimateBandWidth(reduce);
        ASSERT_LT(s.GetCurBitrate(), 500U);
        const int periods = PeriodsTo(s, 1000, 0);
        printf("%s: periods to 1000 kbit/s %d\n", c.name, periods);
        EXPECT_LE(periods, c.mostPeriods);
        EXPECT_GE(periods, c.leastPeriods);
    }
}

// A sender whose encoder sends less than its estimate (its picture size's
// most) over a link about full with it: a queue of 20-40 ms stands, too
// short for the hold of a full link. Its estimate stays; without the queue,
// or filling its estimate, it rises; a queue that has gone for four periods
// frees the rises again. The table: what is sent, the queue of the first
// 20 periods and of the 16 after them, and whether the estimate rose in each
// part.
TEST_F(BitrateControllerQueueTest, ASenderBelowItsEstimateOverAQueueHoldsIt)
{
    struct Case {
        const char *name;
        uint16_t sent;
        uint16_t queueMs;
        uint16_t laterQueueMs;
        bool rises;
        bool risesLater;
    };
    const Case cases[] = {
        {"sends 210 of 300 over 25 ms", 210, 25, 25, false, false},
        {"sends 210 of 300, the queue goes", 210, 25, 5, false, true},
        {"sends 210 of 300 over 10 ms", 210, 10, 10, true, true},
        {"fills its estimate over 25 ms", 0, 25, 25, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SenderEstimator s(9);
        s.SetSendBitrate(300, 64, 4000);
        // A reduction long ago: the careful rises of a link that was full.
        s.EstimateBandWidth(Period(15, vrtp::NET_STATE_TYPE_DELAY, 320));
        const uint32_t start = s.GetCurBitrate();
        auto run = [&](int periods, uint16_t queueMs) {
            const uint32_t before = s.GetCurBitrate();
            for (int i = 0; i < periods; ++i) {
                const uint16_t sent = c.sent != 0 ? c.sent : static_cast<uint16_t>(s.GetCurBitrate());
                RecvNetState p = Period(vrtp::NET_STATE_NORMAL, 0, sent, queueMs, static_cast<int16_t>(queueMs));
                p.maxRecvData = 320;
                s.EstimateBandWidth(p);
            }
            return s.GetCurBitrate() > before;
        };
        EXPECT_EQ(run(20, c.queueMs), c.rises) << "from " << start << " to " << s.GetCurBitrate();
        EXPECT_EQ(run(16, c.laterQueueMs), c.risesLater) << "to " << s.GetCurBitrate();
    }
}

}  // namespace
