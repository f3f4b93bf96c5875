// Send-failure statistics and their TMMBR steps, with injected send
// results, a test clock, scripted unsent-buffer figures and a recording
// stand-in for the media layer's step.
#include <vector>

#include "media_ctrl/trace/media_trace_ops.h"
#include "media_transport/rtc_media_send_error.h"
#include "transport_fixture.h"
#include "media_ctrl/named_cases.h"

namespace transport_test {
namespace {

using dodada_test::PrintTo;

using rtc_media::ElapsedMs;
using rtc_media::SendErrorHooks;

// Feeds send results into the video failure statistics at chosen times and checks the rate steps
// that come out. Send sets the clock and calls ProcessSendResult; the statistics read time and
// unsent bytes through Now and Unsent and ask for steps through Adjust, which records them in
// g_steps, while Track records the steps made in g_tracked. A failure-rate step is decided when a
// slot closes, at the first send 996 ms or more after the slot opened, so a test has to send once
// more to see the outcome. The hooks share globals that SetUp resets.
struct Step {
    uint32_t mediaType;
    uint32_t adjustType;
    uint32_t direction;
    uint32_t statusIn;
};

uint64_t g_now = 0;
int32_t g_unsent = 0;
std::vector<Step> g_steps;
std::vector<Step> g_tracked;
std::vector<uint32_t> g_statusOut;  // status returned by the next steps (else unchanged)

uint64_t Now()
{
    return g_now;
}
int32_t Unsent(int)
{
    return g_unsent;
}
// Records the step before answering it, so statusIn is the status handed in and not the scripted
// reply. Once g_statusOut is empty the status stays as it was.
uint32_t Adjust(uint32_t, const MediaTmmbrAdjustParam *adjust, uint32_t *status)
{
    g_steps.push_back({adjust->MediaType, adjust->AdjustType, adjust->AdjustDir, *status});
    if (!g_statusOut.empty()) {
        *status = g_statusOut.front();
        g_statusOut.erase(g_statusOut.begin());
    }
    return 0;
}
// The arguments arrive as direction, type, media, the reverse of the order in Step, so they are
// rearranged here. No status is passed, hence the 0.
uint32_t Track(uint32_t direction, uint32_t adjustType, uint32_t mediaType)
{
    g_tracked.push_back({mediaType, adjustType, direction, 0});
    return 0;
}

class SendErrorTest : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        g_now = 0;
        g_unsent = 0;
        g_steps.clear();
        g_tracked.clear();
        g_statusOut.clear();
        const SendErrorHooks hooks{&Now, &Unsent, &Adjust, &Track};
        rtc_media::SetSendErrorHooks(&hooks);
        // The statistics object is kept while this flag is set; a video send with the flag cleared
        // discards it.
        block_->isVideoSending = 1;
        // The session's slot; its video pair stays unbound, so the watched
        // socket is -1 as on a session that sends through the mixed pair.
        CreatePair(RTC_MEDIA_SOCKET_AUDIO);
    }
    void TearDown() override
    {
        // The statistics are held per session outside the fixture, so they are dropped here to
        // keep one test's slots out of the next. The nullptr below then takes the test hooks out.
        rtc_media::DropRtpErrorObject(kSession, rtc_media::kRtpErrorVideo);
        rtc_media::SetSendErrorHooks(nullptr);
        TransportTest::TearDown();
    }
    static void Send(uint64_t atMs, uint32_t length, bool ok)
    {
        // The clock must move first, because ProcessSendResult reads it through Now. A failed send
        // carries error code 11, which ErrorCount can look up.
        g_now = atMs;
        ProcessSendResult(kSession, RTC_MEDIA_VIDEO_RTP, RTC_MEDIA_VIDEO_RTP, ok ? 0 : 11, length, ok ? 1U : 0U);
    }
    static size_t Steps(uint32_t adjustType, uint32_t direction)
    {
        size_t n = 0;
        for (const Step &s : g_steps) {
            n += (s.adjustType == adjustType && s.direction == direction) ? 1 : 0;
        }
        return n;
    }
};

// Rates are whole per mille with the fraction cut off, and a step needs more than 30: 301 * 1000 /
// 10000 gives 30 and no step, 310 gives 31 and one step down.
struct RatioCase {
    const char *name;
    uint32_t failedBytes;  // of 10000 in the slot
    bool stepsDown;
};

const RatioCase kRatios[] = {
    {"ThreeHundredOneOfTenThousandIsRate30", 301, false},
    {"ThreeHundredTenOfTenThousandIsRate31", 310, true},
    {"NoFailure", 0, false},
};

class FailureRatioTest : public SendErrorTest, public ::testing::WithParamInterface<RatioCase> {};

TEST_P(FailureRatioTest, StepsDownAboveThirtyPerMille)
{
    const RatioCase &c = GetParam();
    Send(10000, 10000 - c.failedBytes, true);
    if (c.failedBytes != 0) {
        Send(10100, c.failedBytes, false);
    }
    EXPECT_TRUE(g_steps.empty()) << "the slot is still open";
    // This send comes 996 ms after the first and closes the slot. Its own 100 bytes fall into the
    // next slot: counted here, 310 of 10100 would give 30 and no step.
    Send(10996, 100, true);
    EXPECT_EQ(Steps(MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_DOWN), c.stepsDown ? 1U : 0U);
    if (c.stepsDown) {
        ASSERT_EQ(g_tracked.size(), 1U);
        EXPECT_EQ(g_tracked[0].mediaType, 1U);
        EXPECT_EQ(g_tracked[0].direction, MEDIA_TMMBR_ADJUST_DOWN);
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, FailureRatioTest, ::testing::ValuesIn(kRatios),
                         dodada_test::CaseName());

// At 995 ms the failure joins the open slot, which closes with 1000 failed of 2000 bytes, rate
// 500. At 996 ms that slot has already closed with rate 0, and the failure sits alone in the next
// one with rate 1000. Either way one slot exceeds 30, so one step down follows.
struct BoundaryCase {
    const char *name;
    uint64_t failAfterMs;  // after the slot's first send
    bool failureInFirstSlot;
};

const BoundaryCase kBoundaries[] = {
    {"At995MsTheFailureCountsIntoTheSlot", 995, true},
    {"At996MsTheFailureOpensANewSlot", 996, false},
};

class SlotBoundaryTest : public SendErrorTest, public ::testing::WithParamInterface<BoundaryCase> {};

TEST_P(SlotBoundaryTest, ClosesTheSlotAtTheFirstSendFrom996Ms)
{
    const BoundaryCase &c = GetParam();
    Send(50000, 1000, true);
    Send(50000 + c.failAfterMs, 1000, false);
    // Close whatever slot is open now.
    Send(50000 + c.failAfterMs + 996, 10, true);
    EXPECT_EQ(Steps(MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_DOWN), 1U)
        << "the slot holding the failure closed with a rate of 500 or 1000";
    rtc_media::MediaRtpVideoError *object =
        rtc_media::GetRtpErrorObject(kSession, rtc_media::kRtpErrorVideo, g_now, -1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Slot(0).rate, c.failureInFirstSlot ? 500U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Slots, SlotBoundaryTest, ::testing::ValuesIn(kBoundaries),
                         dodada_test::CaseName());

// A slot closes when a later send opens the next, so seven sends close six slots and six sends
// close five. The paused run also closes six clean slots, but by its last send they reach back 23
// seconds, too far for a step up.
struct CleanRunCase {
    const char *name;
    std::vector<uint64_t> sendSeconds;  // one clean send opening each slot
    size_t upSteps;                     // after the last send
};

const CleanRunCase kCleanRuns[] = {
    {"SixCleanSlotsStepUpWhenTheSixthCloses", {100, 101, 102, 103, 104, 105, 106}, 1},
    {"FiveClosedSlotsDoNot", {100, 101, 102, 103, 104, 105}, 0},
    {"APauseLeavesASlotTooOld", {100, 101, 102, 120, 121, 122, 123}, 0},
};

class CleanRunTest : public SendErrorTest, public ::testing::WithParamInterface<CleanRunCase> {};

TEST_P(CleanRunTest, StepsUpAfterSixCleanSeconds)
{
    for (uint64_t second : GetParam().sendSeconds) {
        Send(second * 1000, 1200, true);
    }
    EXPECT_EQ(Steps(MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_UP), GetParam().upSteps);
}

INSTANTIATE_TEST_SUITE_P(Windows, CleanRunTest, ::testing::ValuesIn(kCleanRuns),
                         dodada_test::CaseName());

// 5 of 1005 bytes is 4 per mille. The send at 106 s closes the sixth slot, but the one from 100 s
// with the failure is among the six. At 107 s the last six are those of 101 to 106 s, and the step
// up comes.
TEST_F(SendErrorTest, AFailedSlotInTheWindowPreventsTheStepUp)
{
    Send(100000, 1000, true);
    Send(100100, 5, false);  // rate 4: no step down, but not clean
    for (uint64_t second = 101; second <= 106; ++second) {
        Send(second * 1000, 1000, true);
    }
    EXPECT_EQ(Steps(MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_DOWN), 0U);
    EXPECT_EQ(Steps(MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_UP), 0U);
    Send(107000, 1000, true);
    EXPECT_EQ(Steps(MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_UP), 1U) << "six clean slots later";
}

// Going back from 5000 to 4000 counts as 9950 ms, far over the 996 ms limit. The second send
// therefore closes the first slot, which holds nothing but failed bytes and so has rate 1000.
TEST_F(SendErrorTest, ABackwardClockStepCountsAs9950MsAndClosesTheSlot)
{
    EXPECT_EQ(ElapsedMs(5000, 4000), 9950);
    EXPECT_EQ(ElapsedMs(5000, 5995), 995);
    Send(5000, 1000, false);
    Send(4000, 1000, true);
    EXPECT_EQ(Steps(MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_DOWN), 1U);
}

// Without a step of its own the statistics ask the media layer, through
// media control's caller, which media control installs as the media
// sockets' TMMBR hook when the library is loaded.
TEST_F(SendErrorTest, ByDefaultAStepReachesTheMediaLayerThroughMediaControl)
{
    // Static, because the capture-less lambda below could not reach ordinary locals; cleared
    // because statics outlive a single run of the test.
    static std::vector<Step> mediaSteps;
    static std::vector<uint32_t> mediaSessions;
    mediaSteps.clear();
    mediaSessions.clear();
    // The null third entry leaves the step to the default path, while clock and tracking stay with
    // the test.
    const SendErrorHooks hooks{&Now, &Unsent, nullptr, &Track};
    rtc_media::SetSendErrorHooks(&hooks);
    MediaCtrlMediaOps ops{};
    ops.MEDIA_AdjustTmmbr = [](MediaSessionId sessionId, const MediaTmmbrAdjustParam *adjust, uint32_t *status) {
        mediaSessions.push_back(sessionId);
        mediaSteps.push_back({adjust->MediaType, adjust->AdjustType, adjust->AdjustDir, *status});
        return 0U;
    };
    MediaCtrlSetMediaOps(&ops);
    Send(10000, 9690, true);
    Send(10100, 310, false);
    Send(10996, 100, true);  // the slot closes with rate 31
    MediaCtrlSetMediaOps(nullptr);
    ASSERT_EQ(mediaSteps.size(), 1U);
    EXPECT_EQ(mediaSessions[0], kSession);
    EXPECT_EQ(mediaSteps[0].mediaType, static_cast<uint32_t>(rtc_media::kRtpErrorVideo));
    EXPECT_EQ(mediaSteps[0].adjustType, MEDIA_TMMBR_ADJUST_SEND_FAILURE);
    EXPECT_EQ(mediaSteps[0].direction, MEDIA_TMMBR_ADJUST_DOWN);
    EXPECT_EQ(g_tracked.size(), 1U) << "the step made is tracked";
}

// Unsent returns the same figure throughout, so the average equals it: 400000 is 80 percent of
// 500000 and steps down, 390000 is 78 percent and does not.
struct UnsentCase {
    const char *name;
    int32_t unsentBytes;
    bool stepsDown;
};

const UnsentCase kUnsent[] = {
    {"EightyPercentOfTheSendBuffer", 400000, true},
    {"SeventyEightPercent", 390000, false},
};

class UnsentBufferTest : public SendErrorTest, public ::testing::WithParamInterface<UnsentCase> {};

TEST_P(UnsentBufferTest, StepsDownWhenTheSecondsAverageReaches80Percent)
{
    g_unsent = GetParam().unsentBytes;
    Send(20000, 100, false);  // opens the evaluation second
    // The sends up to 21000 stay within the second, since exactly 1000 ms is not yet enough; the
    // one at 21001 evaluates it. These failed sends also cause failure-rate steps, which Steps
    // leaves out by adjust type.
    for (uint64_t t = 20100; t <= 21000; t += 100) {
        Send(t, 100, false);
    }
    EXPECT_EQ(Steps(MEDIA_TMMBR_ADJUST_UNSENT_BUFFER, MEDIA_TMMBR_ADJUST_DOWN), 0U);
    Send(21001, 100, false);
    EXPECT_EQ(Steps(MEDIA_TMMBR_ADJUST_UNSENT_BUFFER, MEDIA_TMMBR_ADJUST_DOWN), GetParam().stepsDown ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Buffers, UnsentBufferTest, ::testing::ValuesIn(kUnsent),
                         dodada_test::CaseName());

TEST_F(SendErrorTest, AStepBackFromTheRaisedStatusDoublesTheCleanRunSpan)
{
    g_statusOut = {2, 1};  // the first step answers status 2, the next status 1
    Send(1000, 100, false);
    Send(2000, 100, false);  // slot 1 closes: rate 1000, down to status 2
    Send(3000, 100, false);  // slot 2 closes: down again, status 1
    rtc_media::MediaRtpVideoError *object =
        rtc_media::GetRtpErrorObject(kSession, rtc_media::kRtpErrorVideo, g_now, -1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Status(), 1U);
    EXPECT_EQ(object->Multiplier(), 2U);
    // The send at 4 s closes the failed slot of 3 s, and by 10 s the slots of 4 to 9 s have closed
    // clean. Six would do with a multiplier of 1, but not with 2.
    for (uint64_t second = 4; second <= 10; ++second) {
        Send(second * 1000, 100, true);
    }
    EXPECT_EQ(Steps(MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_UP), 0U) << "12 clean slots needed now";
}

TEST_F(SendErrorTest, TheObjectLivesWhileVideoIsSentAndGoesWithTheVideoPair)
{
    Send(1000, 100, false);
    EXPECT_NE(rtc_media::GetRtpErrorObject(kSession, rtc_media::kRtpErrorVideo, g_now, -1), nullptr);
    block_->isVideoSending = 0;
    // Sent while the flag is 0, this failure is not counted and drops the object. It also causes
    // no step, although the slot opened at 1000 held a failure and was due to close.
    Send(3000, 100, false);
    block_->isVideoSending = 1;
    // GetRtpErrorObject makes an object when the session has none, so the zero total, not the
    // non-null pointer, shows that the old one is gone.
    rtc_media::MediaRtpVideoError *fresh =
        rtc_media::GetRtpErrorObject(kSession, rtc_media::kRtpErrorVideo, g_now, -1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->TotalErrors(), 0U) << "a new object after the pause";
    Send(4000, 100, false);
    EXPECT_EQ(fresh->TotalErrors(), 1U);
    EXPECT_EQ(fresh->ErrorCount(11), 1U);
    // Closing the video type drops the object even though the fixture created an audio pair alone.
    // It is fetched again below because fresh points at the dropped one.
    RtcMediaCloseSocket(kSession, RTC_MEDIA_SOCKET_VIDEO);
    EXPECT_EQ(rtc_media::GetRtpErrorObject(kSession, rtc_media::kRtpErrorVideo, g_now, -1)->TotalErrors(), 0U)
        << "closing the video pair dropped the object";
    ProcessSendResult(kSession, RTC_MEDIA_AUDIO_RTP, RTC_MEDIA_AUDIO_RTP, 11, 100, 0);
    EXPECT_TRUE(g_steps.empty()) << "audio sends are not watched";
}

// Two rooms sending video at once: each session keeps its own statistics,
// one room's sends never replace (and so reset) the other's object, and
// closing one room's video pair drops only its object.
TEST_F(SendErrorTest, TwoVideoSessionsKeepTheirOwnStatistics)
{
    constexpr uint32_t kOther = kSession + 7;
    MediaCtrlCbId otherId = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreate("room-2", &otherId), 0U);
    MediaCtrlCbBlock *other = MediaCtrlCbGetBlock(otherId);
    MediaCtrlCbSetSessionId(other, kOther);
    other->isVideoSending = 1;
    CreatePair(RTC_MEDIA_SOCKET_AUDIO, kOther);
    for (int round = 0; round < 3; ++round) {
        // The sends alternate and carry different codes, 11 here and 12 for the other room, so
        // shared or swapped statistics would show in the totals or in ErrorCount. The second call
        // runs at the time Send has just set.
        Send(1000 + round, 100, false);
        ProcessSendResult(kOther, RTC_MEDIA_VIDEO_RTP, RTC_MEDIA_VIDEO_RTP, 12, 100, 0);
    }
    rtc_media::MediaRtpVideoError *mine =
        rtc_media::GetRtpErrorObject(kSession, rtc_media::kRtpErrorVideo, g_now, -1);
    rtc_media::MediaRtpVideoError *theirs =
        rtc_media::GetRtpErrorObject(kOther, rtc_media::kRtpErrorVideo, g_now, -1);
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(mine->TotalErrors(), 3U);
    EXPECT_EQ(mine->ErrorCount(11), 3U);
    EXPECT_EQ(theirs->TotalErrors(), 3U);
    EXPECT_EQ(theirs->ErrorCount(12), 3U);

    RtcMediaCloseSocket(kOther, RTC_MEDIA_SOCKET_VIDEO);
    EXPECT_EQ(rtc_media::GetRtpErrorObject(kSession, rtc_media::kRtpErrorVideo, g_now, -1)->TotalErrors(), 3U)
        << "closing another room's video pair left this room's statistics";
    rtc_media::DropRtpErrorObject(kOther, rtc_media::kRtpErrorVideo);
}

}  // namespace
}  // namespace transport_test
