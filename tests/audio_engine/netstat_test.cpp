// Per-channel network statistics, the call summary, and the delay monitor.
#include <gtest/gtest.h>

#include <vector>

#include "audio_engine/netstat/vme_delay_monitor.h"
#include "audio_engine/netstat/vme_netstat.h"

namespace {

constexpr int32_t kCh = 3;

// The module keeps its counters per channel in state of its own, so each test creates it afresh
// and frees it; the totals asserted below hold because nothing is left over from an earlier test.
class NetStatTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(VME_NetStat_Create(), 0U); }
    void TearDown() override { VME_NetStat_Free(); }
    void Receive(const std::vector<uint16_t> &seqs)
    {
        for (uint16_t seq : seqs) {
            // The timestamp steps 320 per sequence number, 20 ms at 16 kHz, so each packet stands
            // for one 20 ms frame. The multiplication is unsigned and 32 bits wide, so it does not
            // wrap at 65536 the way the sequence number does.
            VME_NetStat_Update_Statistics(kCh, seq, seq * 320u, 0xCAFE, 52, 16000, 1000);
        }
    }
    // With the default update of 1 a read also closes the report interval, so two calls in a row
    // need not agree: the second measures a new interval with no packets in it.
    VME_NETSTAT_RECV_STRU Stats(int32_t update = 1)
    {
        VME_NETSTAT_RECV_STRU r{};
        EXPECT_EQ(VME_NetStat_GetStatistics(kCh, &r, update), 0U);
        return r;
    }
};

TEST_F(NetStatTest, GapsGoToTheBinOfTheirLossRun)
{
    // 3 and 4 are missing between 2 and 5, a run of two. Bins are indexed by run length minus one,
    // hence bin 1; the other bins must stay 0.
    Receive({1, 2, 5});
    const VME_NETSTAT_RECV_STRU r = Stats();
    EXPECT_EQ(r.auiRuns[1], 1U) << "two lost in a row";
    for (int i = 0; i < VME_NETSTAT_BINS; ++i) {
        if (i != 1) {
            EXPECT_EQ(r.auiRuns[i], 0U) << i;
        }
    }
    EXPECT_EQ(r.uiReceived, 3U);
    EXPECT_EQ(r.uiLost, 2U);
    EXPECT_EQ(r.uiLongestRun, 2U);
}

TEST_F(NetStatTest, LongGapsAndStepsBackShareTheLastBin)
{
    // The jump from 10 to 30 skips 19 numbers, more than the bins can tell apart, and 30 to 29 is
    // a step back. Both land in bin 10, which therefore does not mean loss alone.
    Receive({10, 30, 29});
    const VME_NETSTAT_RECV_STRU r = Stats();
    EXPECT_EQ(r.auiRuns[10], 2U);
}

TEST_F(NetStatTest, AReorderedPacketCountsAsReceivedNotLost)
{
    // Loss is the span of numbers less the packets received: 1 to 6 is six expected and six
    // arrived, so the late 2 and 5 cancel the gaps they first seemed to leave.
    Receive({1, 3, 2, 4, 6, 5});
    const VME_NETSTAT_RECV_STRU r = Stats();
    EXPECT_EQ(r.uiReceived, 6U);
    EXPECT_EQ(r.uiLost, 0U);
    EXPECT_EQ(r.uiHighestSeq, 6U) << "a late packet does not move the highest number back";
    EXPECT_EQ(r.uiFraction, 0U);
    EXPECT_EQ(r.uiCumFraction, 0U);
    // The span is now 1 to 9, nine expected against eight received, which leaves one lost.
    Receive({9, 7});
    EXPECT_EQ(Stats().uiLost, 1U) << "8 is still missing";
}

TEST_F(NetStatTest, IntervalFractionFollowsTheReports)
{
    EXPECT_EQ(Stats().uiFraction, 0U) << "nothing ever arrived and no report yet";
    // 104 and 105 are missing, so 12 were expected and 10 arrived. The fraction is in 256ths and
    // truncates: 2 * 256 / 12 = 42.
    Receive({100, 101, 102, 103, 106, 107, 108, 109, 110, 111});
    VME_NETSTAT_RECV_STRU r = Stats();
    EXPECT_EQ(r.uiFraction, 2U * 256 / 12);
    EXPECT_EQ(r.uiCumFraction, 2U * 256 / 12);
    // An interval without packets reads as full loss once the channel has received something,
    // unlike the 0 asserted before the first packet.
    r = Stats();
    EXPECT_EQ(r.uiFraction, 256U) << "no packet since the last report";
    EXPECT_EQ(r.uiMaxFraction, 256U);
    Receive({112, 113});
    EXPECT_EQ(Stats().uiFraction, 0U);
}

TEST_F(NetStatTest, SequenceWrapCountsACycle)
{
    // The step from 65535 to 0 must be taken as going forward by one. The span is then four
    // numbers with four received; read as a step back, it would spoil both the loss and the cycle
    // count.
    Receive({65534, 65535, 0, 1});
    const VME_NETSTAT_RECV_STRU r = Stats();
    EXPECT_EQ(r.uiCycles, 1U);
    EXPECT_EQ(r.uiLost, 0U);
    EXPECT_EQ(r.uiReceived, 4U);
}

struct BurstCase {
    const char *name;
    // A run of 0 adds no lost frames, just 16 good ones, which is how a case lets time pass.
    std::vector<int> lostRuns;  // lost frames, each run followed by 16 good
    int bursts;
    int lost;
    int density;
};

class BurstTest : public NetStatTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(BurstTest, FrameBurstsOverTheWindow)
{
    const BurstCase &c = GetParam();
    // Sixteen good frames are enough to separate two runs. With {3, 1, 4} the lone lost frame in
    // the middle forms no burst and its loss is left out: 2 bursts and 3 + 4 = 7 lost. The bursts
    // here are solid runs of lost frames, for which the density is 255.
    for (int run : c.lostRuns) {
        for (int i = 0; i < run; ++i) {
            VME_NetStat_UpdateFrameBurst(kCh, 1);
        }
        for (int i = 0; i < 16; ++i) {
            VME_NetStat_UpdateFrameBurst(kCh, 0);
        }
    }
    VME_NETSTAT_BURST_RESULT_STRU frame{};
    ASSERT_EQ(VME_Netstat_GetBurstResult(kCh, &frame, nullptr), 0U);
    EXPECT_EQ(frame.iBurstCount, c.bursts);
    EXPECT_EQ(frame.iLostCount, c.lost);
    EXPECT_EQ(frame.iDensity, c.density);
}

// The last case puts well over 200 good frames between its two bursts, so the first has left the
// window and just the final run of 2 is reported. The case names become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Bursts, BurstTest,
                         ::testing::Values(BurstCase{"single_lost_frame", {1}, 0, 0, 0},
                                           BurstCase{"two_in_a_row", {2}, 1, 2, 255},
                                           BurstCase{"two_bursts", {3, 1, 4}, 2, 7, 255},
                                           BurstCase{"old_bursts_leave_the_window",
                                                     {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
                                                     1,
                                                     2,
                                                     255}),
                         [](const ::testing::TestParamInfo<BurstCase> &info) { return info.param.name; });

TEST_F(NetStatTest, NetworkBurstsCountTheFramesOfMissingPackets)
{
    // 40 ms packets: one missing packet is two lost frames.
    for (uint16_t seq = 0; seq < 40; ++seq) {
        if (seq == 10) {
            continue;
        }
        // A timestamp step of 640 is what tells the module that a packet holds two 20 ms frames.
        // That makes the single gap at 10 two frames long, enough to count as a burst.
        VME_NetStat_Update_Statistics(kCh, seq, seq * 640u, 1, 100, 16000, 1000);
    }
    VME_NETSTAT_BURST_RESULT_STRU net{};
    ASSERT_EQ(VME_Netstat_GetBurstResult(kCh, nullptr, &net), 0U);
    EXPECT_EQ(net.iBurstCount, 1);
    EXPECT_EQ(net.iLostCount, 2);
}

TEST_F(NetStatTest, SendCountsRestartOnANewSsrcOrASendStart)
{
    // Sizes are counted without 12 bytes of header per packet: 2 * (112 - 12) = 200 here, and 52 -
    // 12 = 40 after the SSRC changes to 8.
    VME_NetStat_UpdateSendStatistics(kCh, 7, 112, 50);
    VME_NetStat_UpdateSendStatistics(kCh, 7, 112, 70);
    VME_NETSTAT_SEND_STRU s{};
    ASSERT_EQ(VME_NetStat_GetSend(kCh, &s), 0U);
    EXPECT_EQ(s.uiPackets, 2U);
    EXPECT_EQ(s.uiBytes, 200U);
    VME_NetStat_UpdateSendStatistics(kCh, 8, 52, 90);
    ASSERT_EQ(VME_NetStat_GetSend(kCh, &s), 0U);
    EXPECT_EQ(s.uiPackets, 1U);
    EXPECT_EQ(s.uiBytes, 40U);
    // This restarts the count although the SSRC stays 8: the next packet is number one again and
    // its time, 99, replaces 90 as the first time.
    VME_NetStat_CountSend(kCh);
    VME_NetStat_UpdateSendStatistics(kCh, 8, 52, 99);
    ASSERT_EQ(VME_NetStat_GetSend(kCh, &s), 0U);
    EXPECT_EQ(s.uiPackets, 1U);
    EXPECT_EQ(s.uiFirstTime, 99U);
}

// Reading byte by byte matters because the record has 4-byte fields at offsets such as 6 and 10,
// which are not aligned. The casts come before the shifts so that a high first byte is not shifted
// into the sign bit of an int.
uint32_t Be32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint32_t Be16(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}

TEST_F(NetStatTest, CallSummaryLaysOutItsFieldsBigEndian)
{
    const uint8_t *record = nullptr;
    int32_t length = 0;
    EXPECT_EQ(VME_NetStat_GetSessionInfo(kCh, &record, &length), 1U) << "no summary before the call ended";
    // The SSRC has four different bytes, so a swapped byte order would show up in the record.
    VME_NetStat_UpdateSendStatistics(kCh, 0x01020304, 100, 5000);
    Receive({1, 2, 5});
    (void)Stats();
    VME_NETSTAT_SESSION_INPUT_STRU in{};
    in.ucMaxRedDepth = 3;
    in.ucPeerLossMax = 12;
    in.usMaxPercent = 25;
    in.uiMinRate = 7000;
    in.uiMaxRate = 30000;
    in.uiPeerTotalLost = 77;
    in.usJitter = 21;
    in.usMaxRtt = 180;
    in.usMaxPacketInterval = 60;
    ASSERT_EQ(VME_Netstat_DataWrite(kCh, &in), 0U);
    ASSERT_EQ(VME_NetStat_GetSessionInfo(kCh, &record, &length), 0U);
    ASSERT_EQ(length, 72);
    struct Field {
        const char *name;
        int offset;
        int size;
        uint32_t value;
    };
    // NetLossMax is a percentage made from the 256ths in two truncating steps: 2 * 256 / 5 = 102,
    // then 102 * 100 / 256 = 39. The receive block length of 40 counts from offset 32 and ends at
    // the record's 72 bytes.
    const Field fields[] = {
        {"send block tag", 0, 2, 0x201C},    {"MaxRedDep", 2, 1, 3},           {"LossFraMax", 3, 1, 12},
        {"MaxPer", 4, 2, 25},                {"MinRate", 6, 4, 7000},          {"MaxRate", 10, 4, 30000},
        {"TotalLost sent", 14, 4, 77},       {"Pkts sent", 18, 4, 1},          {"FirstPkttime", 22, 4, 5000},
        {"own SSRC", 26, 4, 0x01020304},     {"receive block length", 30, 2, 40},
        {"NetLossMax", 32, 1, (2 * 256 / 5) * 100 / 256},                       {"Jitter", 36, 2, 21},
        {"MaxRTT", 42, 2, 180},              {"MaxPktInterval", 52, 2, 60},    {"Pkts received", 60, 4, 3},
        {"TotalLost received", 64, 4, 2},    {"peer SSRC", 68, 4, 0xCAFE},
    };
    for (const Field &f : fields) {
        const uint32_t got = f.size == 1 ? record[f.offset] : (f.size == 2 ? Be16(record + f.offset) : Be32(record + f.offset));
        EXPECT_EQ(got, f.value) << f.name;
    }
}

uint32_t g_now = 0;

class DelayMonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock lambda reads this global, so a test moves time by changing g_now; resetting it
        // here keeps the tests independent of their order.
        g_now = 50000;
        VME_DelayMonitor_SetClock([] { return g_now; });
        VME_DelayMonitor_Init(44100, 16000);
    }
    void TearDown() override { VME_DelayMonitor_SetClock(nullptr); }
};

TEST_F(DelayMonitorTest, SwitchedOffChangesNothing)
{
    // 200 frames are more than the 101 after which a reference is chosen when the monitor is on,
    // so the zeros below come from the switch and not from too few frames.
    for (uint32_t i = 0; i < 200; ++i) {
        VME_DelayMonitor_Process(0, i * 441);
    }
    VME_DELAY_MONITOR_STRU m{};
    VME_DelayMonitor_Get(&m);
    EXPECT_EQ(m.uiCalls, 0U);
    EXPECT_EQ(m.uiReference, 0U);
}

TEST_F(DelayMonitorTest, FollowsTheMarkedFrameThroughTwelveStages)
{
    VME_DelayMonitor_SetStatus(1);
    VME_DelayMonitor_SetOffset(1000);
    VME_DelayMonitor_SetNetDelay(40);
    // The 101st captured frame becomes the reference: position 44400 at
    // 44.1 kHz is 16108 at 16 kHz.
    for (uint32_t i = 0; i <= 100; ++i) {
        VME_DelayMonitor_Process(0, i * 441 + 300);
    }
    VME_DELAY_MONITOR_STRU m{};
    VME_DelayMonitor_Get(&m);
    ASSERT_EQ(m.uiReference, 16108U);
    const uint32_t steps[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (uint32_t stage = 1; stage <= 12; ++stage) {
        g_now += steps[stage - 1];
        VME_DelayMonitor_Process(stage, 999);  // another frame: no match
        // Stages 1 and 2 still carry the capture position, 16108. From stage 3 on the frame is
        // known by its stamp with the offset added, 16108 + 1000 = 17108.
        VME_DelayMonitor_Process(stage, stage <= 2 ? 16108 : 17108);
    }
    VME_DelayMonitor_Get(&m);
    for (uint32_t stage = 1; stage <= 11; ++stage) {
        EXPECT_EQ(m.auiStage[stage - 1], steps[stage - 1]) << stage;
    }
    EXPECT_EQ(m.auiStage[11], 12U + 40U) << "the last stage adds the network delay";
}

TEST_F(DelayMonitorTest, AStageMatchesOnlyAfterTheOneBeforeIt)
{
    VME_DelayMonitor_SetStatus(1);
    VME_DelayMonitor_SetOffset(1000);
    for (uint32_t i = 0; i <= 100; ++i) {
        VME_DelayMonitor_Process(0, i * 441 + 300);
    }
    // The marked frame never started a packet: stages 3..9 never see it,
    // so the decoded side does not take it either.
    VME_DelayMonitor_Process(1, 16108);
    EXPECT_EQ(VME_DelayMonitor_ProcessStage(2, 16108), 1);
    EXPECT_EQ(VME_DelayMonitor_ProcessStage(2, 16108), 0) << "another channel's copy of the frame";
    // The stamp is right for these stages, but stage 9 has not matched, so the chain is broken and
    // none of them may count.
    for (uint32_t stage = 10; stage <= 12; ++stage) {
        g_now += 5;
        VME_DelayMonitor_Process(stage, 17108);
    }
    // The array is indexed by stage number from 0 to VME_DELAY_STAGES, hence the extra element.
    uint32_t matches[VME_DELAY_STAGES + 1] = {};
    VME_DelayMonitor_GetMatches(matches);
    EXPECT_EQ(matches[2], 1U);
    for (uint32_t stage = 3; stage <= 12; ++stage) {
        EXPECT_EQ(matches[stage], 0U) << stage;
    }
}

TEST_F(DelayMonitorTest, ADecodedFrameHoldingTheMarkedSampleCarriesItsStamp)
{
    VME_DelayMonitor_SetStatus(1);
    VME_DelayMonitor_SetOffset(1000);
    for (uint32_t i = 0; i <= 100; ++i) {
        VME_DelayMonitor_Process(0, i * 441 + 300);
    }
    // The frame covers 17028 to 17187, so it holds sample 17108. The range is half open: a frame
    // starting at 16948 ends at 17107 and keeps its own stamp.
    EXPECT_EQ(VME_DelayMonitor_StampOf(17108 - 80, 160), 17108U) << "the marked sample inside the frame";
    EXPECT_EQ(VME_DelayMonitor_StampOf(17108, 160), 17108U);
    EXPECT_EQ(VME_DelayMonitor_StampOf(17108 + 1, 160), 17108U + 1) << "the frame after it";
    EXPECT_EQ(VME_DelayMonitor_StampOf(17108 - 160, 160), 17108U - 160) << "the frame before it";
    VME_DelayMonitor_SetStatus(0);
    EXPECT_EQ(VME_DelayMonitor_StampOf(17108 - 80, 160), 17108U - 80) << "switched off";
}

}  // namespace
