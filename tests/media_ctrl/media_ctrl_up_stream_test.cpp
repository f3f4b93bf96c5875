// Up streams and restarts: the audio encoder switch of the user list and of
// a renegotiation, the delayed long-term reference frames (on a test
// timer), the answer's capabilities into the up-stream table, the mirror,
// the start after join and the render settings of a remote view.
#include "media_ctrl/stream/media_ctrl_up_stream.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "media_ctrl/session/media_ctrl_restart.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "media_ctrl/session/media_ctrl_session.h"
#include "media_ctrl/stream/media_ctrl_stream_timer.h"
#include "support/kavo_mem.h"
#include "named_cases.h"
#include "stream_block_test.h"

namespace {

using dodada_test::MediaCall;
using dodada_test::StreamBlockTest;

// A test timer: created timers are slots; starting records the period and
// parameter; Fire calls the callback as the timer task would.
struct TestTimers {
    struct Timer {
        KAVO_TimerCallback callback = nullptr;
        uint32_t periodMs = 0;
        uint64_t param = 0;
        bool running = false;
        bool freed = false;
    };
    // The 64 does not convert to a Timer, so the braces pick the size constructor and give 64
    // default slots. Creation takes the next slot without a bound check and a released slot is not
    // reused, so one test may create at most 64 timers.
    std::vector<Timer> timers{64};
    size_t made = 0;

    // The timer operations are lambdas without captures and cannot hold the object, so they reach
    // the slots through this one shared pointer. It is set only while a TestTimers exists, and a
    // second instance would take it over from the first.
    static TestTimers *&Current()
    {
        static TestTimers *current = nullptr;
        return current;
    }
    // A handle is the slot index plus one, so slot 0 has handle 1 and a created timer is never
    // null. Passing a null handle would index far outside the vector, which is why the tests
    // assert that a handle is set before they use it here.
    static Timer &Of(KAVO_RelTimer t) { return Current()->timers[reinterpret_cast<uintptr_t>(t) - 1]; }

    TestTimers()
    {
        Current() = this;
        MediaCtrlTimerOps ops{};
        ops.create = [](KAVO_TimerCallback callback, uint32_t) {
            TestTimers *self = Current();
            self->timers[self->made].callback = callback;
            // The callback is stored at the old value of made and the raised value is returned:
            // the first call fills slot 0 and returns 1, matching the minus one in Of.
            return reinterpret_cast<KAVO_RelTimer>(++self->made);
        };
        ops.start = [](KAVO_RelTimer t, uint32_t ms, uint64_t param) {
            Of(t).periodMs = ms;
            Of(t).param = param;
            Of(t).running = true;
            return 0;
        };
        ops.stop = [](KAVO_RelTimer t) {
            Of(t).running = false;
            return 0;
        };
        // Release only marks the slot, so a test can still look at a timer after the code has
        // given it up.
        ops.release = [](KAVO_RelTimer t) {
            Of(t).freed = true;
            return 0;
        };
        MediaCtrlSetTimerOps(&ops);
    }
    ~TestTimers()
    {
        MediaCtrlSetTimerOps(nullptr);
        Current() = nullptr;
    }
    // Runs on the caller's thread with no real waiting. The running flag is cleared first, so a
    // callback that starts the same timer again leaves it marked as running. Neither running nor
    // freed is checked, so the test must pass a timer that is still live.
    void Fire(KAVO_RelTimer t)
    {
        Of(t).running = false;
        Of(t).callback(Of(t).param);
    }
};

// Filled by Forward, a plain function that has no access to the fixture. It outlives a single
// test, so SetUp empties it.
std::vector<std::pair<uint32_t, uint32_t>> g_posted;

uint32_t Forward(uint32_t eventType, uint32_t value, void *, uint32_t)
{
    g_posted.emplace_back(eventType, value);
    return 0;
}

class UpStreams : public StreamBlockTest {
protected:
    void SetUp() override
    {
        StreamBlockTest::SetUp();
        g_posted.clear();
        MediaCtrlSetMediaNotifyForwardFunc(&Forward);
    }
    void TearDown() override
    {
        MediaCtrlSetMediaNotifyForwardFunc(nullptr);
        StreamBlockTest::TearDown();
    }
    // Takes the second argument of each encoder call, in call order. An empty result means that
    // the encoder was left alone, which differs from {0}, where it was switched off.
    std::vector<uint64_t> EncodingSwitches() const
    {
        std::vector<uint64_t> out;
        for (const MediaCall &call : media.Calls("MEDIA_AudioEnableEncoding")) {
            out.push_back(call.args[1]);
        }
        return out;
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the test timer
    // operations are in place during both.
    TestTimers timers;
};

TEST_F(UpStreams, LtrSwitchedOnTwiceWaitsTenSecondsFromTheSecondRequest)
{
    // The first request creates a timer and the second replaces it with a new one. Comparing the
    // handles is meaningful because slots are not reused: a restart of the old timer would return
    // the same handle.
    ASSERT_EQ(MediaCtrlReferenceFrameChange(id, 1), 0U);
    const KAVO_RelTimer first = block->refFrameTimer;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(MediaCtrlReferenceFrameChange(id, 1), 0U);
    const KAVO_RelTimer second = block->refFrameTimer;
    EXPECT_NE(second, first);
    EXPECT_TRUE(TestTimers::Of(first).freed);
    EXPECT_FALSE(TestTimers::Of(first).running);
    EXPECT_TRUE(TestTimers::Of(second).running);
    EXPECT_EQ(TestTimers::Of(second).periodMs, 10000U);
    // The wish is recorded at once, while the effective value stays 0 as long as the timer is
    // pending.
    EXPECT_EQ(block->stream.ltrRequested, 1U);
    EXPECT_EQ(block->stream.ltrEffective, 0U);
    EXPECT_TRUE(g_posted.empty());
    // When the time is up the callback only posts an event with the block's id as its value; the
    // list holds exactly this one entry, so the replaced timer has posted nothing.
    timers.Fire(second);
    EXPECT_EQ(g_posted, (std::vector<std::pair<uint32_t, uint32_t>>{{MEDIA_CTRL_EVT_REF_FRAME_TIMER, id}}));
}

TEST_F(UpStreams, LtrSwitchedOffAppliesAtOnce)
{
    g_mediaCfg.localVideoEnabled = 1;
    // Set to 1 beforehand so that the drop to 0 can be seen; a request to switch on does not raise
    // it before its timer has run.
    block->stream.ltrEffective = 1;
    block->upStreams[0] = MediaCtrlUpStream{1, 401, 640, 360, 0, "5", 0, 1, 1};
    ASSERT_EQ(MediaCtrlReferenceFrameChange(id, 1), 0U);
    ASSERT_EQ(MediaCtrlReferenceFrameChange(id, 0), 0U);
    EXPECT_EQ(block->refFrameTimer, nullptr);
    EXPECT_EQ(block->stream.ltrEffective, 0U);
    EXPECT_EQ(block->upStreams[0].referenceFrame, 0U);
    // The count covers both requests, so switching on and then off costs a single media update.
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
}

TEST_F(UpStreams, RenegotiationToSendRecvAloneTurnsEncodingOffUntilSomeoneCanListen)
{
    // Starting from the sending state makes the switch to off visible both as an encoder call and
    // in the flag.
    block->stream.isAudioSending = 1;
    block->negotiated.audio.cap.direction = MEDIA_CTRL_DIR_SENDRECV;
    ASSERT_EQ(MediaCtrlUpdateAudioStream(id, MEDIA_CTRL_DIR_RECVONLY, MEDIA_CTRL_DIR_SENDRECV, 1), 0U);
    EXPECT_EQ(EncodingSwitches(), (std::vector<uint64_t>{0}));
    EXPECT_EQ(block->stream.isAudioSending, 0U);
    // The user list operation is what turns the encoder on again. The history grows from {0} to
    // {0, 1}, so the renegotiation alone never produced the 1.
    ASSERT_EQ(MediaCtrlOperateAudioUpStream(id, 1, 1, 1), 0U);
    EXPECT_EQ(EncodingSwitches(), (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(block->stream.isAudioSending, 1U);
    EXPECT_EQ(block->stream.audioUpStreamNeedSend, 1U);
}

TEST_F(UpStreams, UserListStopKeepsTheEncoderWhileAnUpStreamIsSet)
{
    block->stream.isAudioSending = 1;
    // Slot 2 is used rather than slot 0, so the check has to look through the table and not just
    // at its first entry. While this entry is valid the stop succeeds but makes no encoder call.
    block->upStreams[2].isvalid = 1;
    EXPECT_EQ(MediaCtrlOperateAudioUpStream(id, 1, 0, 1), 0U);
    EXPECT_TRUE(EncodingSwitches().empty());
    block->upStreams[2].isvalid = 0;
    EXPECT_EQ(MediaCtrlOperateAudioUpStream(id, 1, 0, 1), 0U);
    EXPECT_EQ(EncodingSwitches(), (std::vector<uint64_t>{0}));
    // With a receive-only direction the start request also returns 0 and sends nothing: the one
    // recorded switch is still the stop above.
    block->negotiated.audio.cap.direction = MEDIA_CTRL_DIR_RECVONLY;
    EXPECT_EQ(MediaCtrlOperateAudioUpStream(id, 1, 1, 0), 0U);
    EXPECT_EQ(EncodingSwitches().size(), 1U);
}

TEST_F(UpStreams, RenegotiationToSendOnlyStopsRemoteAudioAndLeavesEncoding)
{
    ASSERT_EQ(MediaCtrlRenegoUpdateStream(id, MEDIA_CTRL_DIR_SENDRECV, MEDIA_CTRL_DIR_SENDONLY,
                                          MEDIA_CTRL_DIR_SENDONLY, 1, 1),
              0U);
    EXPECT_TRUE(EncodingSwitches().empty());
    ASSERT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
    EXPECT_EQ(media.Calls("MEDIA_UpdateStream")[0].args[0], kSession);
    // The stop of the remote side travels in the audio down-stream branch of the update, not
    // through the encoder switch, so local encoding goes on while the remote audio is closed.
    const auto branch = media.Calls("MEDIA_UpdateStream")[0].Branch<MediaAudioDownStreamParam>();
    EXPECT_EQ(branch.streamMode, MEDIA_AUDIO_STREAM_CLOSE);
}

TEST_F(UpStreams, AnswerCapabilitiesFillTheTableAndKeepWatchedFlags)
{
    block->upStreamCaps.count = 2;
    block->upStreamCaps.entries[0] = MediaCtrlUpStreamCap{1280, 720, 30, 0, 4, 0, 2000, "", 0, 1};
    block->upStreamCaps.entries[1] = MediaCtrlUpStreamCap{640, 360, 30, 0, 3, 0, 800, "", 0, 0};
    // This row has the size, ssrc 401 and id "7" of the first answer entry, so its watched and
    // reference-frame flags must survive the update. Slot 1 has no earlier row and therefore
    // starts with watched at 0.
    block->upStreams[0] = MediaCtrlUpStream{1, 401, 1280, 720, 0, "7", 0, 1, 1};
    MediaCtrlUpStreamCaps answer{};
    answer.count = 3;
    answer.entries[0] = MediaCtrlUpStreamCap{1280, 720, 30, 0, 4, 0, 0, "7", 401, 0};
    answer.entries[1] = MediaCtrlUpStreamCap{640, 360, 30, 0, 3, 0, 0, "8", 402, 0};
    answer.entries[2] = MediaCtrlUpStreamCap{320, 180, 15, 0, 2, 0, 0, "9", 403, 0};  // not offered
    block->isVideoSending = 0;
    MediaCtrlSetUpStreamCaps(id, &answer, 0);
    EXPECT_EQ(block->upStreams[0].ssrc, 401U);
    EXPECT_EQ(block->upStreams[0].watched, 1U);
    EXPECT_EQ(block->upStreams[0].referenceFrame, 1U);
    EXPECT_EQ(block->upStreams[1].ssrc, 402U);
    EXPECT_EQ(block->upStreams[1].watched, 0U);
    EXPECT_STREQ(block->upStreams[1].streamId, "8");
    // Only 1280x720 and 640x360 were offered, so the 320x180 entry of the answer must not make a
    // third row valid.
    EXPECT_EQ(block->upStreams[2].isvalid, 0U);
}

struct MirrorCase {
    const char *name;
    uint32_t mode;
    uint32_t mirrorY;
};
// The mirror is expected for modes 1 and 3 and not for 0 and 2, so testing the mode for non-zero
// would be wrong: mode 2 would then mirror.
const MirrorCase kMirrorCases[] = {{"ModeZeroNoMirror", 0, 0}, {"ModeOneMirror", 1, 1}, {"ModeTwoNoMirror", 2, 0},
                                   {"ModeThreeMirror", 3, 1}};
class EncoderMirror : public UpStreams, public ::testing::WithParamInterface<MirrorCase> {};
TEST_P(EncoderMirror, FollowsTheConfiguredModeNotTheArgument)
{
    g_mediaCfg.encoderMirrorMode = GetParam().mode;
    // The argument is the opposite of the expected result, for example 0 for ModeOneMirror, so the
    // case fails if the argument reaches the media layer instead of the configured mode.
    ASSERT_EQ(MediaCtrlSetVideoEncoderMirrorProc(id, 1 - GetParam().mirrorY), 0U);
    const auto branch = media.Calls("MEDIA_UpdateStream")[0].Branch<MediaVideoUpStreamParam>();
    EXPECT_EQ(branch.uiParamMask, MEDIA_VIDEO_UP_MIRROR_MASK);
    EXPECT_EQ(branch.bMirrorY, GetParam().mirrorY);
}
INSTANTIATE_TEST_SUITE_P(Cases, EncoderMirror, ::testing::ValuesIn(kMirrorCases), dodada_test::CaseName());

TEST_F(UpStreams, InitStreamLeavesEncodingOnWhenAnotherBlockSends)
{
    MediaCtrlCbId other = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreate("second", &other), 0U);
    // Another block that is already sending is enough to keep the start from touching the encoder
    // switch. The start still sends this block's own stream update and records its audio start
    // time.
    MediaCtrlCbGetBlock(other)->stream.isAudioSending = 1;
    block->videoOpen = 0;
    ASSERT_EQ(MediaCtrlStartInitStream(id, 0), 0U);
    EXPECT_TRUE(EncodingSwitches().empty());
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
    EXPECT_NE(block->localAudioStartTime, 0U);
}

TEST_F(UpStreams, DefaultStreamWithoutSsrcSendsAnEmptyList)
{
    block->defaultStreamSet = 1;
    // An ssrc of 0 means that there is no stream to ask for yet. The update is sent all the same,
    // with zero streams in it, and the status notification still goes out once.
    block->defaultDownStream.ssrc = 0;
    ASSERT_EQ(MediaCtrlStartDefaultDownStream(id), 0U);
    EXPECT_EQ(media.Calls("MEDIA_UpdateStream")[0].Branch<MediaVideoDownStreamParam>().uiStreamNum, 0U);
    EXPECT_EQ(media.Count("MEDIA_RemoteStreamStatusNotify"), 1U);
}

TEST_F(UpStreams, DefaultDownStreamArmsItsTimer)
{
    MediaCtrlDefaultDownStream stream{};
    snprintf(stream.userId, sizeof(stream.userId), "carol");
    stream.width = 640;
    stream.height = 360;
    // With no type given, the entry returned in the list gets the level that belongs to the width
    // of 640.
    stream.streamType = MEDIA_CTRL_STREAM_NONE;
    MediaCtrlDefaultStreamList list{};
    MediaCtrlSetDefaultDownStream(id, &stream, &list);
    ASSERT_EQ(list.count, 1U);
    EXPECT_STREQ(list.entries[0].userId, "carol");
    EXPECT_EQ(list.entries[0].streamType, MediaCtrlGetResolutionLevel(640));
    // The entries array is handed over to the caller, who has to free it, so the checks that read
    // it come first.
    KAVO_FREE(list.entries);
    EXPECT_EQ(block->defaultStreamSet, 1U);
    ASSERT_NE(block->defaultStreamTimer, nullptr);
    EXPECT_EQ(TestTimers::Of(block->defaultStreamTimer).periodMs, 10000U);
    timers.Fire(block->defaultStreamTimer);
    EXPECT_EQ(g_posted, (std::vector<std::pair<uint32_t, uint32_t>>{{MEDIA_CTRL_EVT_DEFAULT_STREAM_TIMER, id}}));
}

TEST_F(UpStreams, RenderSettingCallsTheMediaLayerOnlyWhenItChanges)
{
    MediaCtrlWatchViewInfo request{};
    snprintf(request.userId, sizeof(request.userId), "a");
    request.view = 9;
    ASSERT_EQ(MediaCtrlAddViewInfo(block, &request, 0), 0U);
    // The index into the block's views is looked up by user id; it is not the view value 9 from
    // the request.
    const uint32_t view = MediaCtrlGetViewIndexByUserId(block, "a");
    // The new view already has rotation 0, so this call succeeds without a media update. The
    // change to 90 is stored and sent once, which brings the count to 1.
    EXPECT_EQ(MediaCtrlUpdateStreamRenderMode(id, view, MEDIA_CTRL_RENDER_ROTATION, 0), 0U);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 0U);
    EXPECT_EQ(MediaCtrlUpdateStreamRenderMode(id, view, MEDIA_CTRL_RENDER_ROTATION, 90), 0U);
    EXPECT_EQ(block->views[view].rotation, 90U);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
    EXPECT_EQ(MediaCtrlUpdateStreamRenderMode(id, view, 4, 1), 1U);
}

TEST_F(UpStreams, PushedStreamTrackingReportsStartsThenStops)
{
    MediaCtrlUpStream before[MEDIA_CTRL_UP_STREAMS] = {};
    MediaCtrlUpStream after[MEDIA_CTRL_UP_STREAMS] = {};
    before[0] = MediaCtrlUpStream{1, 401, 640, 360, 0, "17", 0, 0, 1};
    before[1] = MediaCtrlUpStream{1, 402, 320, 180, 0, "18", 0, 0, 1};
    // Stream 402 moves from slot 1 to slot 0 and must not be reported, so the two tables cannot be
    // compared slot by slot. What remains is 403, which is new, and 401, which is gone.
    after[0] = before[1];
    after[1] = MediaCtrlUpStream{1, 403, 1280, 720, 0, "19", 0, 0, 1};
    after[2] = MediaCtrlUpStream{1, 404, 1280, 720, 0, "20", 0, 0, 0};  // not watched
    // The whole call list is compared below, so anything recorded earlier has to go.
    fake.calls.clear();
    MediaCtrlTrackVideoPushStream(id, before, after);
    const std::string ids = std::to_string(id);
    // The number before the ssrc is 0 for a start and 2 for a stop. The start comes first,
    // although 401 stands at the front of the old table.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"MediaCtrlTrackPushStream:" + ids + ":1:0:403",
                                                    "MediaCtrlTrackPushStream:" + ids + ":1:2:401"}));
}

TEST_F(UpStreams, StopsSendEmptyBranchesAndForgetTheAudioStart)
{
    block->stream.isAudioSending = 1;
    // Any non-zero value will do; it lets the reset to 0 be seen after the audio stop.
    block->localAudioStartTime = 99;
    ASSERT_EQ(MediaCtrlStopUpStream(id, MEDIA_CTRL_MEDIA_AUDIO), 0U);
    ASSERT_EQ(MediaCtrlStopUpStream(id, MEDIA_CTRL_MEDIA_VIDEO), 0U);
    const std::vector<MediaCall> updates = media.Calls("MEDIA_UpdateStream");
    ASSERT_EQ(updates.size(), 2U);
    const auto audio = updates[0].Branch<MediaAudioStreamParam>();
    EXPECT_EQ(audio.uiStreamNum, 0U);
    // The stopped audio branch still carries ssrc 100 although its stream count is 0, so the count
    // is what expresses the stop. For video the same is done with an empty stream table.
    EXPECT_EQ(audio.stAudioStream.uiSsrc, 100U);
    const auto video = updates[1].Branch<MediaVideoUpStreamParam>();
    EXPECT_EQ(video.uiParamMask, MEDIA_VIDEO_UP_STREAM_INFO_MASK);
    EXPECT_EQ(video.stUpStreamInfo.stUpStreamTbl.uiTableNum, 0U);
    EXPECT_EQ(block->stream.isAudioSending, 0U);
    EXPECT_EQ(block->localAudioStartTime, 0U);
    EXPECT_EQ(MediaCtrlStartUpStream(id, nullptr, 2), 1U);
}

TEST_F(UpStreams, WatchedEntryWithoutIdTakesTheIdOfItsSize)
{
    block->upStreamCaps.count = 2;
    block->upStreamCaps.entries[0] = MediaCtrlUpStreamCap{640, 360, 30, 0, 3, 0, 800, "31", 0, 0};
    block->upStreamCaps.entries[1] = MediaCtrlUpStreamCap{320, 180, 15, 0, 2, 0, 300, "32", 0, 0};
    MediaCtrlUpStream table[MEDIA_CTRL_UP_STREAMS] = {};
    // Sizes are matched, not positions: 320x180 stands at index 0 here but at index 1 in the
    // capabilities, so the entry gets "32". The second entry would match "31" but is not watched
    // and keeps its empty id.
    table[0] = MediaCtrlUpStream{1, 401, 320, 180, 0, "", 0, 0, 1};
    table[1] = MediaCtrlUpStream{1, 402, 640, 360, 0, "", 0, 0, 0};
    ASSERT_EQ(MediaCtrlSetUpStream(id, table, 0), 0U);
    MediaCtrlUpStream out[MEDIA_CTRL_UP_STREAMS] = {};
    ASSERT_EQ(MediaCtrlGetUpStream(id, out), 0U);
    EXPECT_STREQ(out[0].streamId, "32");
    EXPECT_STREQ(out[1].streamId, "");
    EXPECT_EQ(MediaCtrlGetUpStream(id, nullptr), 3U);
}

}  // namespace
