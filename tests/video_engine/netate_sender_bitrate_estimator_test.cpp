// The send rate from network-state reports: hold, application-limited
// reduce, reduce floors, paced rises, receive and ceiling caps and the
// constrained-network ceiling check, on scripted report sequences with rates
// worked by hand.
#include "video_engine/netate/netate_sender_bitrate_estimator.h"

#include <gtest/gtest.h>

namespace vme_v_netate {
namespace {

SenderNetStateInput Report(int32_t netState, int32_t stateType, int32_t recv, int32_t maxRecv, int32_t sendBR)
{
    SenderNetStateInput r{};
    r.netState = netState;
    r.stateType = stateType;
    r.curRecvBR = recv;
    r.curRecBitrateData = recv;
    r.maxRecvBR = maxRecv;
    r.sendBR = sendBR;
    return r;
}

class NetateSenderEstimator : public ::testing::Test {
protected:
    void TearDown() override { estimator_.Reset(); }
    SenderBitrateEstimator estimator_;
};

TEST_F(NetateSenderEstimator, HoldStateOnlyRestartsTheRiseWait)
{
    estimator_.SetSendBitrate(1000, 100, 2000);
    // A reduce needs three reports of a sender that used its rate.
    estimator_.ReceiveNetState(Report(15, 1, 800, 800, 1000));
    EXPECT_EQ(estimator_.GetBitrate(), 1000);
    estimator_.ReceiveNetState(Report(0, 0, 800, 800, 1000));
    estimator_.ReceiveNetState(Report(15, 1, 800, 800, 1000));
    ASSERT_EQ(estimator_.GetBitrate(), 736);
    ASSERT_EQ(estimator_.RiseCount(), 10);
    int32_t rate = estimator_.GetBitrate();
    int32_t ceiling = estimator_.CeilingMaxBitrate();
    estimator_.ReceiveNetState(Report(2, 0, 100, 100, 1000));
    EXPECT_EQ(estimator_.RiseCount(), 4);
    EXPECT_EQ(estimator_.GetBitrate(), rate);
    EXPECT_EQ(estimator_.CeilingMaxBitrate(), ceiling);
    EXPECT_EQ(estimator_.Ceiling(0), 800);
    EXPECT_TRUE(SenderBitrateEstimator::NetStateReceived());
}

TEST_F(NetateSenderEstimator, ReduceWhileTheSenderUsedUnderAThirdChangesNothing)
{
    estimator_.SetSendBitrate(600, 100, 2000);
    // Send rates 150 < 600 / 3 in the three newest reports.
    estimator_.ReceiveNetState(Report(0, 0, 150, 150, 150));
    estimator_.ReceiveNetState(Report(0, 0, 150, 150, 150));
    estimator_.ReceiveNetState(Report(15, 1, 150, 150, 150));
    EXPECT_EQ(estimator_.GetBitrate(), 600);
    EXPECT_EQ(estimator_.Ceiling(0), 2000);  // not even the ceiling list moved

    // The same report after the sender used its rate reduces.
    estimator_.ReceiveNetState(Report(0, 0, 500, 500, 600));
    estimator_.ReceiveNetState(Report(0, 0, 500, 500, 600));
    estimator_.ReceiveNetState(Report(15, 1, 500, 500, 600));
    // B = 500 (under the 600 rate), F(500) = 92: 460.
    EXPECT_EQ(estimator_.GetBitrate(), 460);
}

TEST_F(NetateSenderEstimator, ReduceStopsAtHalfAndAtTheMinimum)
{
    struct Case {
        int32_t minimum;
        int32_t expected;
    } cases[] = {
        {100, 500},  // F(100) x 100 = 85 is under half of 1000
        {700, 700},  // half is under the minimum
    };
    for (const Case &c : cases) {
        SenderBitrateEstimator e;
        e.SetSendBitrate(1000, c.minimum, 2000);
        e.ReceiveNetState(Report(0, 0, 100, 100, 1000));
        e.ReceiveNetState(Report(0, 0, 100, 100, 1000));
        e.ReceiveNetState(Report(20, 1, 100, 100, 1000));
        EXPECT_EQ(e.GetBitrate(), c.expected) << c.minimum;
        EXPECT_EQ(e.RiseCount(), 10);
        // The ceiling (100, clamped to the minimum) is lifted to the new rate.
        EXPECT_EQ(e.CeilingMaxBitrate(), c.expected);
    }
    estimator_.SetConnectMode(1);
    estimator_.SetSendBitrate(1000, 100, 2000);
    estimator_.ReceiveNetState(Report(0, 0, 900, 900, 1000));
    estimator_.ReceiveNetState(Report(0, 0, 900, 900, 1000));
    estimator_.ReceiveNetState(Report(20, 1, 900, 900, 1000));
    EXPECT_EQ(estimator_.RiseCount(), 11);
    EXPECT_EQ(estimator_.GetBitrate(), 900 * 92 / 100);
}

TEST_F(NetateSenderEstimator, GoodNetworkAwayFromTheCeilingRisesAfterTwoReports)
{
    estimator_.SetSendBitrate(500, 100, 2000);
    // B = 450 < 0.85 x 2000: position 0, so netState 1 counts down by two.
    estimator_.ReceiveNetState(Report(1, 0, 450, 600, 500));
    EXPECT_EQ(estimator_.GetBitrate(), 500);
    EXPECT_EQ(estimator_.RiseCount(), 2);
    estimator_.ReceiveNetState(Report(1, 0, 450, 600, 500));
    // Normal rise (maxRecvBR under the maximum): 500 x 115 % = 575 within
    // [520, 600].
    EXPECT_EQ(estimator_.GetBitrate(), 575);
    EXPECT_EQ(estimator_.RiseCount(), 4);
    // netState 0 counts down by one only.
    for (int i = 0; i < 3; ++i) {
        estimator_.ReceiveNetState(Report(0, 0, 560, 900, 575));
        EXPECT_EQ(estimator_.GetBitrate(), 575);
    }
    estimator_.ReceiveNetState(Report(0, 0, 560, 900, 575));
    EXPECT_EQ(estimator_.GetBitrate(), 575 * 115 / 100);
}

TEST_F(NetateSenderEstimator, RiseStopsAtTheCeilingAndNeverFallsUnderTheOldRate)
{
    estimator_.SetSendBitrate(1000, 100, 2000);
    estimator_.ReceiveNetState(Report(0, 0, 800, 800, 1000));
    estimator_.ReceiveNetState(Report(0, 0, 800, 800, 1000));
    // A congestion at 800 kbit/s: ceiling 800 (type 3: 5 reports), rate
    // F(800) x 800 = 736.
    estimator_.ReceiveNetState(Report(15, 3, 800, 800, 1000));
    ASSERT_EQ(estimator_.GetBitrate(), 736);
    ASSERT_EQ(estimator_.CeilingMaxBitrate(), 800);
    // B = 736 is within 85 % of the ceiling: position 1, slow rise of 10 %
    // (809) after ten reports, cut to the ceiling.
    for (int i = 0; i < 9; ++i) {
        estimator_.ReceiveNetState(Report(0, 0, 800, 800, 736));
        ASSERT_EQ(estimator_.GetBitrate(), 736) << i;
    }
    estimator_.ReceiveNetState(Report(0, 0, 800, 800, 736));
    EXPECT_EQ(estimator_.GetBitrate(), 800);
    EXPECT_EQ(estimator_.RiseCount(), 6);

    // Receive caps: a receiver that saw 100 kbit/s caps the rise to 130,
    // then the old rate wins.
    SenderBitrateEstimator capped;
    capped.SetSendBitrate(500, 100, 2000);
    capped.ReceiveNetState(Report(1, 0, 450, 100, 500));
    capped.ReceiveNetState(Report(1, 0, 450, 100, 500));
    EXPECT_EQ(capped.GetBitrate(), 500);
    EXPECT_EQ(capped.RiseCount(), 4);
}

TEST_F(NetateSenderEstimator, StableCeilingsMarkAConstrainedNetwork)
{
    estimator_.SetSendBitrate(1000, 100, 2000);
    const int32_t ceilings[3] = {800, 780, 790};
    const bool constrained[3] = {false, false, true};
    estimator_.ReceiveNetState(Report(0, 0, 0, 0, 1000));
    estimator_.ReceiveNetState(Report(0, 0, 0, 0, 1000));
    for (int i = 0; i < 3; ++i) {
        estimator_.SetSendBitrate(1000);
        estimator_.ReceiveNetState(Report(15, 1, ceilings[i], ceilings[i], 1000));
        EXPECT_EQ(estimator_.Ceiling(0), ceilings[i]);
        EXPECT_EQ(estimator_.ConstrainedNet(), constrained[i]) << i;
        // Two reports without receive rate keep the next event's B its own.
        estimator_.ReceiveNetState(Report(0, 0, 0, 0, 1000));
        estimator_.ReceiveNetState(Report(0, 0, 0, 0, 1000));
    }
    // A loss event on a constrained network holds the ceiling 60 reports.
    EXPECT_EQ(estimator_.CeilingMaxBitrateCount(), 60);
}

// Rising delay (20 ms per report) is a congestion sign once 7 reports were
// counted: 85 % of the peak data receive rate (1000 -> 850) enters the
// congestion list and F(850) = 92 % of it (782) caps a data-channel sender;
// three equal entries (reports 7, 14, 21) mark the data path constrained.
TEST_F(NetateSenderEstimator, RisingDelayRecordsTheDataRateAtCongestion)
{
    estimator_.SetSendBitrate(500, 100, 2000);
    estimator_.SetDataChannel(true);
    for (int32_t report = 1; report <= 21; ++report) {
        SenderNetStateInput r = Report(0, 0, 500, 500, 500);
        r.curRecBitrateData = 1000;
        r.avgDelay = 20 * report;
        estimator_.ReceiveNetState(r);
        if (report < 7) {
            EXPECT_EQ(estimator_.AvgNetRecvBRMax(), 0) << report;
        } else {
            EXPECT_EQ(estimator_.AvgNetRecvBRMax(), 782) << report;
        }
        EXPECT_EQ(estimator_.DataConstrained(), report >= 21) << report;
    }
}

TEST_F(NetateSenderEstimator, ShortReportsStepByTheRateTable)
{
    estimator_.SetSendBitrate(300, 100, 2000);
    // B = 300 < 1700: position 0; netState 0 waits four reports.
    for (int i = 0; i < 3; ++i) {
        estimator_.ReceiveNetState(0, 0, 300, 300, 300);
        EXPECT_EQ(estimator_.GetBitrate(), 300);
    }
    estimator_.ReceiveNetState(0, 0, 300, 300, 300);
    EXPECT_EQ(estimator_.GetBitrate(), 325);  // 256..511, normally: +25
    EXPECT_EQ(estimator_.RiseCount(), 4);
    // A reduce cuts the receive rate by the percentage.
    estimator_.ReceiveNetState(20, 5, 300, 300, 325);
    EXPECT_EQ(estimator_.GetBitrate(), 240);
    EXPECT_EQ(estimator_.RiseCount(), 10);
}

}  // namespace
}  // namespace vme_v_netate
