// The voice-quality monitor's inspections on a test clock: what each kind
// of missing voice reports, what suppresses the checks, the all-clear, and
// the inspection thread's life with the channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/vqm/vme_vqm.h"
#include "vme_test_env.h"

namespace {

// Drives the voice-quality monitor by hand: tests move g_now, report events and channel states,
// call the inspection themselves and compare the notices collected in g_notes. Both variables are
// at namespace scope because the clock and notify lambdas capture nothing, so SetUp has to reset
// them before each fixture test. Events must be reported before the inspection that is to judge
// them. The thread test at the end does without the fixture and lets the monitor run its own
// thread.
uint32_t g_now = 0;
std::vector<VME_VQM_NOTIFY_STRU> g_notes;

// Keeps inspections deterministic: the monitor's thread is switched off and time stands still
// unless a test moves g_now. TearDown puts the clock and the thread switch back, which
// VqmThreadTest depends on.
class VqmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 100000;
        g_notes.clear();
        VME_VQM_SetClock([] { return g_now; });
        VME_VQM_SetThreadEnabled(0);
        // Other notify ids are dropped, so g_notes holds diagnosis reports alone. Each report is
        // stored by value, so a test can read it after the callback has returned.
        ASSERT_EQ(VME_Notify_SetCallBack([](const VME_NOTIFY_STRU *n) -> int32_t {
                      if (n->iNotifyId == VME_VQM_DIAGNOSES_REPORT_NOTIFY) {
                          g_notes.push_back(*static_cast<const VME_VQM_NOTIFY_STRU *>(n->pData));
                      }
                      return 0;
                  }),
                  0U);
        ASSERT_EQ(VME_VQM_CreateModule(), 0U);
        ASSERT_EQ(VME_VQM_CreateModule(), 0U) << "a second call does nothing";
    }
    void TearDown() override
    {
        // The module goes first, while the callback and test clock it was set up with are still
        // installed.
        VME_VQM_DestroyModule();
        VME_Notify_ClearCallBack();
        VME_VQM_SetClock(nullptr);
        VME_VQM_SetThreadEnabled(1);
    }
    // Five seconds with the given frames counted, then an inspection.
    void Period(int32_t captureFrames, int32_t playoutFrames, int32_t channel = -1, int32_t packets = 0)
    {
        // Capture and playout frames are reported on channel 0 whatever channel is passed; that
        // argument applies to the packets alone. 500 frames of 10 make up the 5000 the clock then
        // advances.
        for (int32_t i = 0; i < captureFrames; ++i) {
            (void)VME_VQM_ReportEvent(0, VME_VQM_EV_CAPTURE, 10);
        }
        for (int32_t i = 0; i < playoutFrames; ++i) {
            (void)VME_VQM_ReportEvent(0, VME_VQM_EV_PLAYOUT, 10);
        }
        // With the default channel of -1 the loop never runs, so a period has no RTP unless the
        // test names a channel. Each packet counts as both received and part of a stream.
        for (int32_t i = 0; channel >= 0 && i < packets; ++i) {
            (void)VME_VQM_ReportEvent(channel, VME_VQM_EV_RECV, 1);
            (void)VME_VQM_ReportEvent(channel, VME_VQM_EV_STREAM, 1);
        }
        // The clock moves after the events and before the inspection, so the inspection sees a
        // full period with those events inside it.
        g_now += 5000;
        VME_VQM_Inspect();
    }
    std::vector<int32_t> Codes() const
    {
        std::vector<int32_t> codes;
        for (const VME_VQM_NOTIFY_STRU &n : g_notes) {
            // An entry with iState 1 is an exception and gives its code; anything else, such as
            // the all-clear, becomes -1, so one vector shows both kinds in order.
            codes.push_back(n.iState == 1 ? n.iCode : -1);
        }
        return codes;
    }
};

TEST_F(VqmTest, StoppedCaptureWhileSendingReportsOncePerInspection)
{
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_CREATED);
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_SEND_START);
    Period(500, 0);
    EXPECT_TRUE(g_notes.empty()) << "capture running: 500 frames in 5 s";
    Period(0, 0);
    Period(0, 0);
    Period(0, 0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{1, 1, 1}));
    EXPECT_EQ(g_notes[0].iChannel, 0);
}

TEST_F(VqmTest, CleanInspectionAfterAnExceptionClearsItOnce)
{
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_CREATED);
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_SEND_START);
    Period(0, 0);
    Period(0, 0);
    Period(0, 0);
    // 400 frames in five seconds, fewer than the full 500, already count as running capture. The
    // first such period gives the all-clear and the second adds nothing, hence a single -1.
    Period(400, 0);
    Period(400, 0);
    ASSERT_EQ(Codes(), (std::vector<int32_t>{1, 1, 1, -1}));
    EXPECT_EQ(g_notes[3].iChannel, 0);
    EXPECT_EQ(g_notes[3].iCode, 0);
}

TEST_F(VqmTest, RouteChangeSuppressesChecksForFiveSeconds)
{
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_CREATED);
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_SEND_START);
    g_now += 5000;
    (void)VME_VQM_ReportEvent(0, VME_VQM_EV_ROUTE, 0);
    // Pins the edge of the quiet time: an inspection 4999 after the route event is still silent.
    // The second event then restarts the wait, and at exactly 5000 after it the checks run.
    g_now += 4999;
    VME_VQM_Inspect();
    EXPECT_TRUE(g_notes.empty());
    (void)VME_VQM_ReportEvent(0, VME_VQM_EV_ROUTE, 0);
    g_now += 5000;
    VME_VQM_Inspect();
    EXPECT_EQ(Codes(), (std::vector<int32_t>{1})) << "five seconds after the change the checks run again";
}

TEST_F(VqmTest, InterruptionSuppressesChecksUntilFiveSecondsAfterItsEnd)
{
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_CREATED);
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_SEND_START);
    (void)VME_VQM_ReportEvent(0, VME_VQM_EV_INTERRUPTED, 0);
    // Inspected while the interruption lasts, so the missing capture is not reported.
    Period(0, 0);
    (void)VME_VQM_ReportEvent(0, VME_VQM_EV_RESUMED, 0);
    // The wait counts from the resume event: 4000 after it is too early, and the next period
    // brings it to 9000, where code 1 appears.
    g_now += 4000;
    VME_VQM_Inspect();
    EXPECT_TRUE(g_notes.empty());
    Period(0, 0);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{1}));
}

TEST_F(VqmTest, PlayingWithoutListeningIsNeverDiagnosed)
{
    (void)VME_VQM_ChannelStatusChangeReport(2, VME_VQM_CH_CREATED);
    (void)VME_VQM_ChannelStatusChangeReport(2, VME_VQM_CH_PLAY_START);
    // 500 playout frames keep the stalled-playout report, code 2, out of the result, leaving
    // missing packets as the one thing to diagnose.
    Period(0, 500);
    Period(0, 500);
    EXPECT_TRUE(g_notes.empty()) << "no packets, but nobody listens";
    (void)VME_VQM_ChannelStatusChangeReport(2, VME_VQM_CH_LISTEN_START);
    Period(0, 500);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{4}));
    EXPECT_EQ(g_notes[0].iChannel, 2);
}

// A sending channel listens only for the reports about what it sends; the
// peer's RTP comes on a channel of its own. Its having no RTP is reported as
// for any channel, but logged at error level only once RTP came on it; a
// receive channel's missing RTP is always an error line.
TEST_F(VqmTest, MissingRtpIsAnErrorLineUnlessASendingChannelNeverGotAny)
{
    struct Case {
        const char *name;
        int32_t channel;
        bool sending;
        bool hadRtp;  // a period with RTP first
        int level;
    };
    const Case cases[] = {
        {"uplink_never_got_rtp", 1, true, false, static_cast<int>(VME_LOG_INFO)},
        {"uplink_after_rtp", 2, true, true, static_cast<int>(VME_LOG_ERROR)},
        {"receive_channel", 3, false, false, static_cast<int>(VME_LOG_ERROR)},
    };
    // The cases share one module, so an exception raised by one is still open when the next
    // starts. Each gets its own log folder, and the log is started afresh to write there.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vme_test::LogFolder log;
        VME_Log_UnInit();
        ASSERT_EQ(VME_Log_Init(), 0U);
        ASSERT_EQ(VME_Log_SetPath(log.Path().c_str()), 0U);
        g_notes.clear();
        (void)VME_VQM_ChannelStatusChangeReport(c.channel, VME_VQM_CH_CREATED);
        if (c.sending) {
            (void)VME_VQM_ChannelStatusChangeReport(c.channel, VME_VQM_CH_SEND_START);
        }
        (void)VME_VQM_ChannelStatusChangeReport(c.channel, VME_VQM_CH_LISTEN_START);
        (void)VME_VQM_ChannelStatusChangeReport(c.channel, VME_VQM_CH_PLAY_START);
        if (c.hadRtp) {
            // Gives the channel RTP once, so the silent period that follows counts as RTP lost
            // rather than never received.
            Period(500, 500, c.channel, 100);
            // (the previous case's exception clears here)
            for (const VME_VQM_NOTIFY_STRU &n : g_notes) {
                // Only all-clears may turn up here; they are then dropped so that Codes() below
                // shows this case's own exception.
                EXPECT_EQ(n.iState, 0);
            }
            g_notes.clear();
        }
        // Capture and playout both run at the full 500 frames, so the missing RTP is the sole
        // cause left and code 4 stands alone.
        Period(500, 500);
        EXPECT_EQ(Codes(), (std::vector<int32_t>{4}));
        // The check before it does not stop the test, so back() needs the guard against an empty
        // vector; -1 matches none of the channels used.
        EXPECT_EQ(g_notes.empty() ? -1 : g_notes.back().iChannel, c.channel);
        VME_Log_CloseAll();
        const std::string engine = log.Slot("VME_MediaEngine");
        EXPECT_EQ(vme_test::LevelOfLine(engine, "(iChannel=" + std::to_string(c.channel) + "),neverRecv NetPacket!"), c.level)
            << engine;
        (void)VME_VQM_ChannelStatusChangeReport(c.channel, VME_VQM_CH_DELETED);
    }
}

// One row of the counter test; a code of 0 means that no notice is expected.
struct ChannelCase {
    const char *name;
    int32_t type;
    int32_t count;  // events of the type among 100 packets
    int32_t code;
};

// VqmTest derives from the plain Test class, so the parameter interface has to be added beside it
// for TEST_P to work.
class VqmChannelTest : public VqmTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(VqmChannelTest, CountersAboveTheirShareReportTheirCode)
{
    const ChannelCase &c = GetParam();
    (void)VME_VQM_ChannelStatusChangeReport(1, VME_VQM_CH_CREATED);
    (void)VME_VQM_ChannelStatusChangeReport(1, VME_VQM_CH_LISTEN_START);
    (void)VME_VQM_ChannelStatusChangeReport(1, VME_VQM_CH_PLAY_START);
    // Reported before Period, because the inspection at its end is the one that must count them.
    // The 100 packets and 500 playout frames given there keep codes 4 and 2 away.
    for (int32_t i = 0; i < c.count; ++i) {
        (void)VME_VQM_ReportEvent(1, c.type, 1);
    }
    Period(0, 500, 1, 100);
    if (c.code == 0) {
        EXPECT_TRUE(g_notes.empty());
    } else {
        EXPECT_EQ(Codes(), (std::vector<int32_t>{c.code}));
    }
}

// Pairs of rows sit on both sides of a limit: with 100 packets, 25 SRTP events pass and 26 give
// code 16, while payload types pass at 50 and report at 51. A single jitter-buffer loss is enough
// for code 8. The row names become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Counters, VqmChannelTest,
                         ::testing::Values(ChannelCase{"clean", VME_VQM_EV_SRTP, 0, 0},
                                           ChannelCase{"srtp_quarter", VME_VQM_EV_SRTP, 25, 0},
                                           ChannelCase{"srtp_above_quarter", VME_VQM_EV_SRTP, 26, 16},
                                           ChannelCase{"ssrc_changes", VME_VQM_EV_SSRC, 26, 32},
                                           ChannelCase{"payload_types", VME_VQM_EV_PT, 51, 64},
                                           ChannelCase{"few_payload_types", VME_VQM_EV_PT, 50, 0},
                                           ChannelCase{"parse_errors", VME_VQM_EV_PARSE, 26, 256},
                                           ChannelCase{"eleven_decode_errors", VME_VQM_EV_DECODE, 11, 128},
                                           ChannelCase{"ten_decode_errors", VME_VQM_EV_DECODE, 10, 0},
                                           ChannelCase{"jitter_buffer_loss", VME_VQM_EV_JB_LOSS, 1, 8}),
                         [](const ::testing::TestParamInfo<ChannelCase> &info) { return info.param.name; });

TEST_F(VqmTest, StalledPlayoutIsReportedAtTheNextInspection)
{
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_CREATED);
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_PLAY_START);
    Period(0, 0);
    EXPECT_TRUE(g_notes.empty()) << "made pending";
    // Playout is running again here, yet code 2 arrives: a stall found by one inspection is
    // reported by the next even if it has ended by then.
    Period(0, 500);
    EXPECT_EQ(Codes(), (std::vector<int32_t>{2}));
}

TEST_F(VqmTest, SendStatisticsFollowTheRedundancyLevel)
{
    (void)VME_VQM_ChannelStatusChangeReport(3, VME_VQM_CH_CREATED);
    // Flags which values of an update count. Index 1 selects iFigureB, so the zero in the first
    // figure is not taken as a sample and its average stays -1.
    const uint8_t onlyLevel[5] = {0, 1, 0, 0, 0};
    for (int32_t level : {2, 5, 1}) {
        VME_VQM_SEND_VALUES_STRU values{};
        values.iFigureB = level;
        VME_VQM_UpdateSendStat(3, &values, onlyLevel);
    }
    VME_VQM_CHANNEL_STATS_STRU stats{};
    // Querying has a side effect: levels 2, 5, 1 give a current level of 1 and a maximum of 5, and
    // reading them restarts the maximum. The next query reports 1, the level still in force, not
    // 0.
    ASSERT_EQ(VME_VQM_GetChannelStats(3, &stats), 0U);
    EXPECT_EQ(stats.iRedLevel, 1);
    EXPECT_EQ(stats.iRedLevelMax, 5);
    EXPECT_EQ(stats.iFigureAAverage, -1) << "no samples of the first figure";
    ASSERT_EQ(VME_VQM_GetChannelStats(3, &stats), 0U);
    EXPECT_EQ(stats.iRedLevelMax, 1) << "maxima restart with each query";
    EXPECT_EQ(VME_VQM_GetChannelStats(4, &stats), VME_VQM_ERR_NO_CHANNEL);
}

// The counts behind the statistics' mean delays, capture faults and source
// changes run on across queries and inspections (which restart the maxima
// and the diagnosis counters) until the channel is deleted, each channel
// its own.
TEST_F(VqmTest, RunningCountsOutliveQueriesAndInspectionsUntilTheChannelGoes)
{
    (void)VME_VQM_ChannelStatusChangeReport(2, VME_VQM_CH_CREATED);
    (void)VME_VQM_ChannelStatusChangeReport(5, VME_VQM_CH_CREATED);
    // Index 3 marks the three delays of a frame as valid and index 4 the send delay of a packet,
    // so each helper below adds to its own counts and leaves the other's alone.
    const uint8_t onlyDelays[5] = {0, 0, 0, 1, 0};
    const uint8_t onlySend[5] = {0, 0, 0, 0, 1};
    auto frame = [&](int32_t channel, int32_t waited, int32_t processing) {
        const VME_VQM_SEND_VALUES_STRU values{0, 0, {waited, processing, 10}, 0};
        VME_VQM_UpdateSendStat(channel, &values, onlyDelays);
    };
    auto packet = [&](int32_t channel, int32_t delay) {
        const VME_VQM_SEND_VALUES_STRU values{0, 0, {0, 0, 0}, delay};
        VME_VQM_UpdateSendStat(channel, &values, onlySend);
    };
    frame(2, 12, 3);
    frame(2, 20, 5);
    packet(2, 4);
    VME_VQM_CountCaptureFault(2);
    (void)VME_VQM_ReportEvent(2, VME_VQM_EV_SSRC, 1);
    frame(5, 7, 1);

    VME_VQM_CHANNEL_STATS_STRU stats{};
    // This query and the inspection in the next period are the two events that must not reset the
    // running counts; the updates after them have to add to those before.
    ASSERT_EQ(VME_VQM_GetChannelStats(2, &stats), 0U);
    Period(0, 0, 2, 10);
    frame(2, 30, 2);
    packet(2, 6);
    packet(2, 2);
    VME_VQM_CountCaptureFault(2);
    (void)VME_VQM_ReportEvent(2, VME_VQM_EV_SSRC, 1);

    struct Row {
        int32_t channel;
        uint32_t frames, preSend, processing, faults, packets, sendDelay, sources;
    };
    // Channel 2 sums both halves: waits 12 + 20 + 30 = 62, processing 3 + 5 + 2 = 10, send delays
    // 4 + 6 + 2 = 12. Channel 5 keeps its single frame, which shows that the counts do not mix.
    for (const Row &r : {Row{2, 3, 62, 10, 2, 3, 12, 2}, Row{5, 1, 7, 1, 0, 0, 0, 0}}) {
        SCOPED_TRACE(r.channel);
        ASSERT_EQ(VME_VQM_GetChannelStats(r.channel, &stats), 0U);
        EXPECT_EQ(stats.uiUpFrames, r.frames);
        EXPECT_EQ(stats.uiUpPreSendTotal, r.preSend);
        EXPECT_EQ(stats.uiUpProcessTotal, r.processing);
        EXPECT_EQ(stats.uiCaptureFaults, r.faults);
        EXPECT_EQ(stats.uiSentPackets, r.packets);
        EXPECT_EQ(stats.uiSentDelayTotal, r.sendDelay);
        EXPECT_EQ(stats.uiSourceChanges, r.sources);
    }

    (void)VME_VQM_ChannelStatusChangeReport(2, VME_VQM_CH_DELETED);
    (void)VME_VQM_ChannelStatusChangeReport(2, VME_VQM_CH_CREATED);
    ASSERT_EQ(VME_VQM_GetChannelStats(2, &stats), 0U);
    // The counters are unsigned and small, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(stats.uiUpFrames + stats.uiCaptureFaults + stats.uiSentPackets + stats.uiSourceChanges, 0U)
        << "a new channel in the slot starts from 0";
}

// Uses no fixture, so the inspection thread stays enabled. It must start with the first channel
// and end with the last: deleting channel 5 while 0 remains leaves it running.
TEST(VqmThreadTest, RunsWhileAChannelExists)
{
    ASSERT_EQ(VME_VQM_CreateModule(), 0U);
    EXPECT_EQ(VME_VQM_IsRunning(), 0);
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_CREATED);
    (void)VME_VQM_ChannelStatusChangeReport(5, VME_VQM_CH_CREATED);
    EXPECT_EQ(VME_VQM_IsRunning(), 1);
    (void)VME_VQM_ChannelStatusChangeReport(5, VME_VQM_CH_DELETED);
    EXPECT_EQ(VME_VQM_IsRunning(), 1);
    (void)VME_VQM_ChannelStatusChangeReport(0, VME_VQM_CH_DELETED);
    EXPECT_EQ(VME_VQM_IsRunning(), 0);
    VME_VQM_DestroyModule();
}

}  // namespace
