// The stream manager's raw-audio callbacks over the fake engine: which data
// hooks are registered on which channel and point as the streams are
// updated and closed, and what the callbacks get when the engine runs a
// hook (session, frame fields, a changed data length).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_audio_test_util.h"
#include "media_layer/audio_settings/media_audio_settings.h"
#include "media_layer/audio/media_audio_stream_mgr.h"
#include "media_layer_test_env.h"

namespace {

using media_test::AudioOpen;
using media_test::FakeVme;
using media_test::MakeAudioChan;
using media_test::MakeDown;
using media_test::MakeUp;
using media_test::Only;
using media_test::SendCapture;
using Calls = std::vector<std::string>;

// The tests drive one stream manager over the fake engine and look at it from two sides: the
// register and unregister calls the engine logs, and the frames the callbacks get when a
// registered hook is fired. The fixture opens the audio stream first; Up then takes channel 0 and
// OpenDown channel 1, so the expected call strings depend on that order. The callbacks are plain
// functions, so they share g_seen and g_newLength with the test bodies, and the fixture resets
// both before each test.
constexpr uint32_t kSession = 5;
constexpr uint32_t kUp = 0x1000;
constexpr uint32_t kDown = 0x2000;

// What the callbacks were handed, by callback.
struct Seen {
    // One letter per callback: E before encode, A after encode, D before decode, S all streams.
    char which;
    MediaSessionId session;
    // A copy of the frame's fields, but pBuffer still points into the PCM of the test, which has
    // to outlive the checks.
    MediaAudioFrame frame;
};
std::vector<Seen> g_seen;
// Data length a callback writes back into the frame; 0 means it leaves the length as it came.
uint32_t g_newLength = 0;

void Record(char which, MediaSessionId session, MediaRawFrame *frame)
{
    // The frame is copied before the length is changed, so g_seen keeps what the engine side
    // delivered: with g_newLength 100 a 320-byte frame is still recorded as 320.
    g_seen.push_back({which, session, frame->param.stAudioFrame});
    if (g_newLength != 0) {
        frame->param.stAudioFrame.uiDataLen = g_newLength;
    }
}
void BeforeEncode(MediaSessionId s, MediaRawFrame *f) { Record('E', s, f); }
void AfterEncode(MediaSessionId s, MediaRawFrame *f) { Record('A', s, f); }
void BeforeDecode(MediaSessionId s, MediaRawFrame *f) { Record('D', s, f); }
void AllStreams(MediaSessionId s, MediaRawFrame *f) { Record('S', s, f); }

class AudioDataHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_newLength = 0;
        // The recording frame parameters are set through free functions, not through the manager,
        // so a new mgr_ does not reset them. They are cleared here and again in TearDown to keep
        // one test's channel count out of the next.
        RTCAudioClearRecordingFrameParam();
        chan_ = MakeAudioChan(AudioOpen{});
        ASSERT_EQ(mgr_.RTCAudioOpenStream(&chan_), 0);
    }
    void TearDown() override { RTCAudioClearRecordingFrameParam(); }
    // With streamNum 0 the update still goes through, for an up stream that sends nothing. The
    // SSRC stays kUp, so a repeated call addresses the same stream.
    int32_t Up(uint32_t streamNum = 1)
    {
        MediaAudioStreamParam up = MakeUp(kUp, streamNum, 77);
        MediaSrtpParam srtp = chan_.stSrtpParam;
        return mgr_.RTCAudioUpdateStream(kSession, MEDIA_STREAM_DIR_UP, &up, 0, &srtp, &SendCapture::Callback);
    }
    // Uses the same SSRC each time, so a second call meets a stream that is already open instead
    // of asking for another channel.
    int32_t OpenDown()
    {
        MediaAudioDownStreamParam down = MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{kDown, 10}});
        MediaSrtpParam srtp = chan_.stSrtpParam;
        return mgr_.RTCAudioUpdateStream(kSession, MEDIA_STREAM_DIR_DOWN, &down, 0, &srtp, &SendCapture::Callback);
    }
    // The hook calls since the last look.
    Calls HookCalls()
    {
        // seen_ counts entries of this filtered list, not of the whole engine log, so the filter
        // has to stay the same from call to call. If two hook calls were returned before and the
        // list now has three, only the third comes back. Tests also call this and drop the result
        // to skip calls they don't check.
        const Calls all = Only(engine_.Calls(), {"VME_AudioDataHook"});
        Calls fresh(all.begin() + static_cast<long>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }
    // A 10 ms frame of 16 kHz PCM as the engine hands it to a hook.
    int32_t Fire(int32_t channel, int32_t point, std::vector<int16_t> &pcm, int32_t stereo = 0)
    {
        // 320 values of 16 bits make the 640-byte buffer, of which the first 320 bytes are data:
        // 160 samples of 2 bytes, and 160 / 16000 s is 10 ms. The caller owns the vector so that
        // the frame's pointer can still be compared after the return.
        pcm.assign(320, 1000);
        VME_HOOK_DATA_STRU data {0, nullptr, 16000, stereo, 160, pcm.data(), 320, 640};
        const int32_t ret = engine_.FireHook(channel, point, data);
        // The record is local to this call, so the length left in it by the callback is saved for
        // the test.
        lastLength_ = data.iLength;
        return ret;
    }

    // Declared before mgr_, so the fake engine is there when the manager is built and is destroyed
    // after it.
    FakeVme engine_;
    SendCapture capture_;
    MediaChanParam chan_{};
    CRTCAudioStreamMgr mgr_;
    size_t seen_ = 0;
    int32_t lastLength_ = 0;
};

// One choice of callbacks, null meaning not set, with the exact hook calls expected after the up
// update, the down open and the close. The lists are compared as vectors, so the order of calls
// counts too.
struct RegistrationCase {
    const char *name;
    MediaFrameCallback beforeEncode;
    MediaFrameCallback afterEncode;
    MediaFrameCallback beforeDecode;
    Calls onUp;
    Calls onDown;
    Calls onClose;
};

class AudioDataHookRegistration : public AudioDataHookTest,
                                  public ::testing::WithParamInterface<RegistrationCase> {};

// Up channel 0 and down channel 1: the encode points follow their
// callbacks at every up update (registered or unregistered), the decode
// point is registered on each opened down channel, and closing removes
// what the callbacks set.
TEST_P(AudioDataHookRegistration, PointsFollowTheCallbacksSet)
{
    const RegistrationCase &c = GetParam();
    mgr_.RTCAudioSetDataCallBack(c.beforeEncode, c.afterEncode, c.beforeDecode);
    ASSERT_EQ(Up(), 0);
    EXPECT_EQ(HookCalls(), c.onUp);
    ASSERT_EQ(OpenDown(), 0);
    EXPECT_EQ(HookCalls(), c.onDown);
    mgr_.RTCAudioCloseStream();
    EXPECT_EQ(HookCalls(), c.onClose);
}

// The strings read (channel,point): 18 is before encode, 9 after encode and 10 before decode.
// Without callbacks the up update still unregisters both encode points, while the down open and
// the close make no hook call at all.
INSTANTIATE_TEST_SUITE_P(
    Callbacks, AudioDataHookRegistration,
    ::testing::Values(
        RegistrationCase{"None", nullptr, nullptr, nullptr,
                         Calls{"VME_AudioDataHook_UnRegister(0,18)", "VME_AudioDataHook_UnRegister(0,9)"}, Calls{},
                         Calls{}},
        RegistrationCase{"BeforeEncode", &BeforeEncode, nullptr, nullptr,
                         Calls{"VME_AudioDataHook_Register(0,18)", "VME_AudioDataHook_UnRegister(0,9)"}, Calls{},
                         Calls{"VME_AudioDataHook_UnRegister(0,18)"}},
        RegistrationCase{"AfterEncode", nullptr, &AfterEncode, nullptr,
                         Calls{"VME_AudioDataHook_UnRegister(0,18)", "VME_AudioDataHook_Register(0,9)"}, Calls{},
                         Calls{"VME_AudioDataHook_UnRegister(0,9)"}},
        RegistrationCase{"BeforeDecode", nullptr, nullptr, &BeforeDecode,
                         Calls{"VME_AudioDataHook_UnRegister(0,18)", "VME_AudioDataHook_UnRegister(0,9)"},
                         Calls{"VME_AudioDataHook_Register(1,10)"}, Calls{"VME_AudioDataHook_UnRegister(1,10)"}},
        RegistrationCase{"AllThree", &BeforeEncode, &AfterEncode, &BeforeDecode,
                         Calls{"VME_AudioDataHook_Register(0,18)", "VME_AudioDataHook_Register(0,9)"},
                         Calls{"VME_AudioDataHook_Register(1,10)"},
                         Calls{"VME_AudioDataHook_UnRegister(0,18)", "VME_AudioDataHook_UnRegister(0,9)",
                               "VME_AudioDataHook_UnRegister(1,10)"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AudioDataHookTest, CallbacksSetLaterTakeEffectAtTheNextUpdate)
{
    ASSERT_EQ(Up(), 0);
    ASSERT_EQ(OpenDown(), 0);
    (void)HookCalls();
    // The after-encode callback stays null, so the next up update registers 18 but unregisters 9.
    mgr_.RTCAudioSetDataCallBack(&BeforeEncode, nullptr, &BeforeDecode);
    EXPECT_EQ(HookCalls(), Calls{}) << "the setter only stores";
    ASSERT_EQ(Up(0), 0);  // the existing up stream stops sending
    EXPECT_EQ(HookCalls(), (Calls{"VME_AudioDataHook_Register(0,18)", "VME_AudioDataHook_UnRegister(0,9)"}));
    ASSERT_EQ(OpenDown(), 0);  // already open: nothing made, the hook set again
    EXPECT_EQ(HookCalls(), Calls{"VME_AudioDataHook_Register(1,10)"});
    // The repeated updates reused the two channels.
    EXPECT_EQ(engine_.ChannelCount(), 2U);
}

// Unlike RTCAudioSetDataCallBack, this setter calls the engine itself once there is an up stream:
// null unregisters point 18 and a callback registers it, with no stream update in between.
TEST_F(AudioDataHookTest, BeforeEncodeRefreshActsOnTheUpStreamAtOnce)
{
    mgr_.RTCAudioUpdateBeforeEncodeCallBack(&BeforeEncode);
    EXPECT_EQ(HookCalls(), Calls{}) << "no up stream yet";
    ASSERT_EQ(Up(), 0);
    (void)HookCalls();
    mgr_.RTCAudioUpdateBeforeEncodeCallBack(nullptr);
    EXPECT_EQ(HookCalls(), Calls{"VME_AudioDataHook_UnRegister(0,18)"});
    mgr_.RTCAudioUpdateBeforeEncodeCallBack(&BeforeEncode);
    EXPECT_EQ(HookCalls(), Calls{"VME_AudioDataHook_Register(0,18)"});
    std::vector<int16_t> pcm;
    // Firing the hook shows that the registration made by the setter really leads to the callback,
    // not only that the call was logged.
    ASSERT_EQ(Fire(0, AUDIO_HOOK_BEFORE_ENCODE, pcm), 0);
    ASSERT_EQ(g_seen.size(), 1U);
    EXPECT_EQ(g_seen[0].which, 'E');
}

struct FrameCase {
    const char *name;
    int32_t channel;
    int32_t point;
    char which;
    // Before encode the count is 2, from the recording frame parameters; the other two points give
    // 1 for the same non-stereo record.
    int32_t channels;  // the frame's channel count
};

class AudioDataHookFrames : public AudioDataHookTest, public ::testing::WithParamInterface<FrameCase> {};

// The engine's hook record becomes the callback's audio frame; the data
// length the callback leaves goes back to the engine.
TEST_P(AudioDataHookFrames, EachPointFeedsItsCallback)
{
    const FrameCase &c = GetParam();
    // Set along with the others to show that these points don't feed it: exactly one entry is
    // expected in g_seen, and its letter is never S.
    mgr_.RTCAudioSetAllStreamCallBack(&AllStreams);
    mgr_.RTCAudioSetDataCallBack(&BeforeEncode, &AfterEncode, &BeforeDecode);
    // The 2 is the channel count that the before-encode frame is expected to carry, although Fire
    // passes a record with stereo 0.
    RTCAudioSetRecordingFrameParam(16000, 2, 0, 320);
    ASSERT_EQ(Up(), 0);
    ASSERT_EQ(OpenDown(), 0);
    std::vector<int16_t> pcm;
    g_newLength = 100;
    ASSERT_EQ(Fire(c.channel, c.point, pcm), 0);
    ASSERT_EQ(g_seen.size(), 1U);
    const Seen &s = g_seen[0];
    EXPECT_EQ(s.which, c.which);
    EXPECT_EQ(s.session, kSession);
    EXPECT_EQ(s.frame.eFrameType, 0U);
    EXPECT_EQ(s.frame.iSamples, 160);
    EXPECT_EQ(s.frame.iSamplesPerSec, 16000);
    EXPECT_EQ(s.frame.iBytesPerSample, 2);
    EXPECT_EQ(s.frame.iChannels, c.channels);
    // The frame points at the engine's own buffer, not at a copy.
    EXPECT_EQ(s.frame.pBuffer, reinterpret_cast<uint8_t *>(pcm.data()));
    EXPECT_EQ(s.frame.uiDataLen, 320U);
    EXPECT_EQ(s.frame.uiBufferLen, 640U);
    EXPECT_EQ(lastLength_, 100) << "the engine goes on with the length the callback left";
}

INSTANTIATE_TEST_SUITE_P(Points, AudioDataHookFrames,
                         ::testing::Values(FrameCase{"BeforeEncodeWithRecordingChannels", 0, 18, 'E', 2},
                                           FrameCase{"AfterEncode", 0, 9, 'A', 1},
                                           FrameCase{"BeforeDecode", 1, 10, 'D', 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AudioDataHookTest, RecordsWithoutDataOrCallbackAreLeftAlone)
{
    mgr_.RTCAudioSetDataCallBack(&BeforeEncode, &AfterEncode, nullptr);
    ASSERT_EQ(Up(), 0);
    // The point has a registered callback, so the null data pointer alone is what keeps it from
    // running.
    VME_HOOK_DATA_STRU empty {0, nullptr, 16000, 0, 160, nullptr, 320, 640};
    ASSERT_EQ(engine_.FireHook(0, AUDIO_HOOK_BEFORE_ENCODE, empty), 0);
    VME_HOOK_DATA_STRU other = empty;
    int16_t pcm[160] = {};
    other.pData = pcm;
    // The static callback is called directly from here on, so point and manager have to be filled
    // in by hand. Each step spoils one thing: first an unknown point, then a null manager, then
    // the record itself.
    other.iPoint = 7;
    other.pUser = &mgr_;
    EXPECT_EQ(CRTCAudioStreamMgr::RTCAudioDataHookCallBack(&other), 0) << "a point no callback belongs to";
    other.iPoint = AUDIO_HOOK_BEFORE_ENCODE;
    other.pUser = nullptr;
    EXPECT_EQ(CRTCAudioStreamMgr::RTCAudioDataHookCallBack(&other), 0) << "no manager";
    EXPECT_EQ(CRTCAudioStreamMgr::RTCAudioDataHookCallBack(nullptr), 0);
    EXPECT_TRUE(g_seen.empty());
    // No callback ran, so the length is as it was set.
    EXPECT_EQ(other.iLength, 320);
}

// The all-stream callback is null after the close, while the after-encode callback survives and is
// registered again by the next session's up update.
TEST_F(AudioDataHookTest, ClosingDropsOnlyTheAllStreamCallback)
{
    mgr_.RTCAudioSetAllStreamCallBack(&AllStreams);
    mgr_.RTCAudioSetDataCallBack(nullptr, &AfterEncode, nullptr);
    ASSERT_EQ(Up(), 0);
    mgr_.RTCAudioCloseStream();
    EXPECT_EQ(mgr_.AllStreamCallBack(), nullptr);
    (void)HookCalls();
    // The next session's streams are hooked by the kept callbacks.
    ASSERT_EQ(mgr_.RTCAudioOpenStream(&chan_), 0);
    ASSERT_EQ(Up(), 0);
    const Calls calls = HookCalls();
    ASSERT_EQ(calls.size(), 2U);
    // rfind with position 0 is a prefix test. The channel number is left open, so the test doesn't
    // depend on which number the reopened stream gets; only the registration and point 9 are
    // fixed.
    EXPECT_EQ(calls[1].rfind("VME_AudioDataHook_Register(", 0), 0U) << calls[1];
    EXPECT_NE(calls[1].find(",9)"), std::string::npos) << calls[1];
}

}  // namespace
