// The audio object through the media interface: engine set-up and unload,
// work posted to "RTCA-Process", the heartbeat thread with real libsrtp2
// sessions and an in-process echo, heartbeats kept from the streams, the
// local-state event, the loudest-speaker report and the close.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media_audio_test_util.h"
#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_layer/common/media_api.h"
#include "media_layer/audio/media_audio.h"
#include "media_layer/packet/media_heartbeat.h"
#include "media_layer/common/media_msg.h"
#include "media_layer_test_env.h"

namespace {

using media_test::AudioOpen;
using media_test::EventSink;
using media_test::FakeVme;
using media_test::MakeAudioChan;
using media_test::MakeDown;
using media_test::MakeUp;
using media_test::Only;
using media_test::RtpPacket;
using media_test::SendCapture;
using media_test::SrtpPeer;
using namespace std::chrono_literals;

// The device name in here is expected again in the VME_Init call that the set-up test checks.
constexpr MediaInitParam kAudioOnly{1, 0, "wav-device", 0};

// Each test runs between a full MEDIA_Init and MEDIA_Uninit with one session. Stream calls are
// posted to the audio thread, so a test calls Drain before it looks at what they did. Heartbeats
// come from a thread of their own, which Drain does not wait for; WaitSent is there for those.
class AudioObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
        ASSERT_EQ(MEDIA_CreateSession(&session_), 0U);
    }
    void TearDown() override
    {
        (void)MEDIA_DeleteSession(session_);
        (void)MEDIA_Uninit();
    }
    // Returns once the audio thread has handled what was queued, or fails the test when that takes
    // too long.
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, 5000), 0); }
    void Update(uint32_t dir, void *param)
    {
        // The caller's parameter struct is passed by pointer and must be valid at least for the
        // duration of the call.
        MediaStreamUpdateParam update{dir, MEDIA_STREAM_AUDIO, param};
        ASSERT_EQ(MEDIA_UpdateStream(session_, &update), 0U);
    }
    // Waits until the capture holds count packets of type.
    bool WaitSent(MediaPacketType type, size_t count)
    {
        // The steady clock keeps the deadline right when the system time is changed during a run.
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < end) {
            // At least count, not exactly: the sending thread goes on between two looks, so an
            // exact number could be missed.
            if (capture_.Of(type).size() >= count) {
                return true;
            }
            std::this_thread::yield();
        }
        // Running out of time is only reported here; the caller turns it into a failure with
        // ASSERT_TRUE.
        return false;
    }

    // The fakes are members, so they are still there when TearDown deletes the session and shuts
    // the engine down.
    FakeVme engine_;
    SendCapture capture_;
    EventSink events_;
    MediaSessionId session_ = 0;
};

TEST(AudioSetUpTest, EngineSetUpOrderAndAFailedInitFailsMediaInit)
{
    FakeVme engine;
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    EXPECT_EQ(RTCAudioInitFlags() & 1U, 1U);
    // Only picks the named calls out of the log, so other engine calls do not disturb the
    // comparison while the order among these is still checked.
    EXPECT_EQ(Only(engine.Calls(), {"VME_Init", "VME_SetCategoryByVME", "VME_SetDealInterruptByVME",
                                    "VME_GetNofCodecs", "VME_EnableHowlingCheck", "VME_EnableVQM"}),
              (std::vector<std::string>{"VME_Init(n=6,opus,device=wav-device)", "VME_SetCategoryByVME(0)",
                                        "VME_SetDealInterruptByVME(1)", "VME_GetNofCodecs",
                                        "VME_EnableHowlingCheck(0,0)", "VME_EnableHowlingCheck(1,0)",
                                        "VME_EnableVQM(0,1)", "VME_EnableVQM(1,1)"}));
    ASSERT_EQ(MEDIA_Uninit(), 0U);
    EXPECT_EQ(engine.Count("VME_Terminate"), 1U);
    EXPECT_EQ(RTCAudioInitFlags(), 0U);

    // The first step fails, so there is no engine to shut down, and the flags must stay at 0.
    engine.Fail("VME_Init", 9);
    EXPECT_EQ(MEDIA_Init(&kAudioOnly), MEDIA_ERR_FAIL);
    EXPECT_EQ(RTCAudioInitFlags(), 0U);
    // VME_Init has to work again, or the set-up would stop there and never reach the codec query
    // that is to fail next.
    engine.Succeed("VME_Init");
    engine.Fail("VME_GetNofCodecs", 9);
    EXPECT_EQ(MEDIA_Init(&kAudioOnly), MEDIA_ERR_FAIL);
    // One call came from the MEDIA_Uninit above and one from the failed codec query. The failed
    // VME_Init added none; otherwise this would be 3.
    EXPECT_EQ(engine.Count("VME_Terminate"), 2U) << "the half set-up engine is shut down again";
    // The engine is not set up at this point, so the request to start must leave the timer
    // stopped.
    StartMaxSpokesmanTimer();
    EXPECT_FALSE(RTCAudioSpokesmanTimerRunning()) << "no report without the engine";
}

// The loudest-speaker report runs on the timer task and reads the engine.
// MEDIA_Uninit returns only once no report runs or will run, with a report
// held inside the engine at that moment and with the timer still running
// (no session was deleted to stop it).
TEST(AudioSetUpTest, UninitWaitsForTheReportInProgressAndStopsItsTimer)
{
    FakeVme engine;
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    // The shortest period brings the first report soon and keeps the wait at the end of the test
    // short.
    RTCAudioSetNotifyPeriod(AUDIO_SPOKESMAN_PERIOD_MIN);
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
    engine.OnSpokesman([&] {
        // The exchange lets just the first report through to the sleep; later ones return at once
        // and do not hold up the shutdown again.
        if (!entered.exchange(true)) {
            // The report stays inside the engine for 300 ms, long enough for MEDIA_Uninit to be
            // called while it is there.
            std::this_thread::sleep_for(300ms);
            left.store(true);
        }
    });
    StartMaxSpokesmanTimer();
    ASSERT_TRUE(RTCAudioSpokesmanTimerRunning());
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!entered.load() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
    }
    // MEDIA_Uninit may be called only when a report is known to be in the engine; without that the
    // test would prove nothing about waiting.
    ASSERT_TRUE(entered.load()) << "no report ran";
    ASSERT_EQ(MEDIA_Uninit(), 0U);
    // left is set after the sleep, so it can be true here only if MEDIA_Uninit waited for the
    // report to end.
    EXPECT_TRUE(left.load()) << "the engine was unloaded while a report was inside it";
    EXPECT_FALSE(RTCAudioSpokesmanTimerRunning());
    const size_t reports = engine.Count("VME_GetMaxSpokesman");
    // Three periods give a timer that was still armed several chances to fire and raise the count.
    std::this_thread::sleep_for(3 * std::chrono::milliseconds(AUDIO_SPOKESMAN_PERIOD_MIN));
    EXPECT_EQ(engine.Count("VME_GetMaxSpokesman"), reports) << "a report ran after MEDIA_Uninit";
    // The hook refers to entered and left, which are destroyed before engine because they were
    // declared after it, so it is removed while they exist.
    engine.OnSpokesman(nullptr);
    // The period is not tied to this test's objects, so the usual value is put back for the tests
    // that follow.
    RTCAudioSetNotifyPeriod(AUDIO_SPOKESMAN_PERIOD_MS);
}

TEST_F(AudioObjectTest, OpenPostsAndTheHeartbeatThreadSendsItsBurst)
{
    MediaChanParam chan = MakeAudioChan({.encrypted = 1});
    ASSERT_EQ(MEDIA_OpenStream(session_, &chan), 0U);
    Drain();
    ASSERT_TRUE(WaitSent(MEDIA_PACKET_AUDIO_RTP, 10));
    const auto sent = capture_.Of(MEDIA_PACKET_AUDIO_RTP);
    // The peer holds the key the stream sends with, and it opens the packets in the order they
    // were sent.
    SrtpPeer peer(chan.stSrtpParam.stSendKey, true);
    for (uint16_t i = 0; i < 10; ++i) {
        EXPECT_EQ(sent[i].sessionId, session_);
        // The sealed packet is 53 bytes; once opened it must shrink to HEARTBEAT_RTP_LEN.
        ASSERT_EQ(sent[i].bytes.size(), 53U);
        const auto clear = peer.Unprotect(sent[i].bytes);
        ASSERT_EQ(clear.size(), HEARTBEAT_RTP_LEN);
        // Bytes 2 and 3 of an RTP header are the sequence number, high byte first. The burst
        // therefore has to run from 0 to 9 without a gap.
        EXPECT_EQ(clear[3], i);
    }
    EXPECT_TRUE(RTCAudioSpokesmanTimerRunning());
    ASSERT_EQ(MEDIA_CloseStream(session_, MEDIA_STREAM_AUDIO), 0U);
    Drain();
    // With the stream closed, this count is also the index of the first packet the next open
    // sends.
    const size_t afterClose = capture_.Of(MEDIA_PACKET_AUDIO_RTP).size();
    EXPECT_EQ(MEDIA_IsStreamClosed(session_, MEDIA_STREAM_AUDIO), 1U);
    // The heartbeat thread was joined: nothing more is sent however long
    // the next open takes; the next open starts a full burst from 0.
    ASSERT_EQ(MEDIA_OpenStream(session_, &chan), 0U);
    Drain();
    ASSERT_TRUE(WaitSent(MEDIA_PACKET_AUDIO_RTP, afterClose + 10));
    // The second burst starts at sequence number 0 again under the same key. An SRTP session
    // refuses numbers it has already seen, so a new peer is needed to open it.
    SrtpPeer again(chan.stSrtpParam.stSendKey, true);
    const auto clear = again.Unprotect(capture_.Of(MEDIA_PACKET_AUDIO_RTP)[afterClose].bytes);
    ASSERT_EQ(clear.size(), HEARTBEAT_RTP_LEN);
    // Both bytes of the sequence number are checked, so a number such as 256, whose low byte is 0
    // as well, would not pass.
    EXPECT_EQ(clear[2], 0);
    EXPECT_EQ(clear[3], 0);
    StopMaxSpokesmanTimer();
}

TEST_F(AudioObjectTest, HeartbeatsAreKeptFromTheStreamsAndEchoesAreReported)
{
    MediaChanParam chan = MakeAudioChan({.encrypted = 1});
    ASSERT_EQ(MEDIA_OpenStream(session_, &chan), 0U);
    // An up and a down stream are both open, so a heartbeat wrongly taken for media would have a
    // channel to land in. Further down, channel 0 is the up stream and channel 1 the down stream.
    MediaAudioStreamParam up = MakeUp(0x1000, 1, 9);
    Update(MEDIA_STREAM_DIR_UP, &up);
    MediaAudioDownStreamParam down = MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x2000, 10}});
    Update(MEDIA_STREAM_DIR_DOWN, &down);
    Drain();
    ASSERT_TRUE(WaitSent(MEDIA_PACKET_AUDIO_RTP, 1));

    // The echo: opened with our send key, sealed with our receive key.
    SrtpPeer open(chan.stSrtpParam.stSendKey, true);
    SrtpPeer seal(chan.stSrtpParam.stRecvKey, false);
    // The packet is opened and sealed again because the two directions use different keys; the
    // captured bytes sent straight back would not open with the receive key.
    const auto echo = seal.Protect(open.Unprotect(capture_.Of(MEDIA_PACKET_AUDIO_RTP)[0].bytes));
    ASSERT_FALSE(echo.empty());
    ASSERT_EQ(MEDIA_RecvPacket(session_, MEDIA_PACKET_AUDIO_RTP, echo.data(), static_cast<uint32_t>(echo.size())),
              0U);
    // There is no Drain before this check, so the event has to be raised before MEDIA_RecvPacket
    // returns.
    const auto seen = events_.Of(MEDIA_EVENT_HEARTBEAT);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].sessionId, session_);
    EXPECT_EQ(seen[0].As<MediaHeartbeatEventInfo>().reason, MEDIA_HEARTBEAT_RECEIVED);

    // An 11-byte 0x60 packet and a 0xE0 packet are media, not heartbeats.
    auto shortOne = RtpPacket(0x2000, 0x60, 1, 0);
    // The SSRC takes bytes 8 to 11 of an RTP header, so a packet of 11 bytes ends one byte short
    // of it.
    shortOne.resize(11);
    ASSERT_EQ(MEDIA_RecvPacket(session_, MEDIA_PACKET_AUDIO_RTP, shortOne.data(), 11), 0U);
    // 0xE0 is 0x60 with the top bit set, which is the marker bit in the second byte of an RTP
    // header. That one bit makes the packet media here.
    const auto marked = RtpPacket(0x2000, 0xE0);
    ASSERT_EQ(MEDIA_RecvPacket(session_, MEDIA_PACKET_AUDIO_RTP, marked.data(), static_cast<uint32_t>(marked.size())),
              0U);
    const auto channel = engine_.Channel(1);
    ASSERT_TRUE(channel.has_value());
    ASSERT_EQ(channel->received.size(), 1U) << "the 11-byte packet has no SSRC to route by";
    EXPECT_EQ(channel->received[0].second, marked);
    // Still the one event from the echo: neither of the two later packets was counted as a
    // heartbeat.
    EXPECT_EQ(events_.Of(MEDIA_EVENT_HEARTBEAT).size(), 1U);
    EXPECT_EQ(engine_.Channel(0)->received.size(), 0U) << "the echo never reached a stream";
    ASSERT_EQ(MEDIA_CloseStream(session_, MEDIA_STREAM_AUDIO), 0U);
    Drain();
    EXPECT_EQ(engine_.ChannelCount(), 0U);
    StopMaxSpokesmanTimer();
}

TEST_F(AudioObjectTest, LocalStateEventFollowsTheUpUpdate)
{
    MediaChanParam chan = MakeAudioChan({});
    chan.stHeartBeatInfo.heartInterval = 30;
    ASSERT_EQ(MEDIA_OpenStream(session_, &chan), 0U);
    MediaAudioStreamParam up = MakeUp(0x1000, 1, 9, 1);
    Update(MEDIA_STREAM_DIR_UP, &up);
    engine_.Fail("VME_SetChannelDataType", 2);
    MediaAudioStreamParam stop = MakeUp(0x1000, 0, 9, 1);
    Update(MEDIA_STREAM_DIR_UP, &stop);
    Drain();
    const auto states = events_.Of(RTC_MEDIA_NTF_A_LOCAL_STATE_CHANGE);
    ASSERT_EQ(states.size(), 2U);
    // The start reports state 1 without an error. The stop, during which the engine call fails,
    // reports state 3 with error 4.
    EXPECT_EQ(states[0].As<MediaAudioLocalStateInfo>().state, 1U);
    EXPECT_EQ(states[0].As<MediaAudioLocalStateInfo>().error, 0U);
    EXPECT_EQ(states[1].As<MediaAudioLocalStateInfo>().state, 3U);
    EXPECT_EQ(states[1].As<MediaAudioLocalStateInfo>().error, 4U);
    ASSERT_EQ(MEDIA_CloseStream(session_, MEDIA_STREAM_AUDIO), 0U);
    Drain();
    StopMaxSpokesmanTimer();
}

// The body is empty because the test needs only a non-null address to register.
void NoteFrame(MediaSessionId, MediaRawFrame *) {}

// Both mask bits are set even for a null callback, so passing null removes the stored one and does
// not leave it unchanged.
MediaAudioCaps BeforeEncodeCaps(MediaFrameCallback callback)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_CALLBACKS_MASK;
    caps.stAudioCallbacks.uiParamMask = MEDIA_AUDIO_CBK_BEFORE_ENCODE_MASK;
    caps.stAudioCallbacks.pfnBeforeEncode = callback;
    return caps;
}

// The application's raw-audio callback reaches the stream manager with the
// next update, or at once with the before-encode refresh.
TEST_F(AudioObjectTest, BeforeEncodeCallbackHooksTheUpChannel)
{
    const MediaAudioCaps on = BeforeEncodeCaps(&NoteFrame);
    ASSERT_EQ(MEDIA_SetAudioCaps(&on), 0U);
    MediaChanParam chan = MakeAudioChan({});
    ASSERT_EQ(MEDIA_OpenStream(session_, &chan), 0U);
    MediaAudioStreamParam up = MakeUp(0x1000, 1, 9);
    Update(MEDIA_STREAM_DIR_UP, &up);
    Drain();
    // The log is filtered anew on each call, so the same lambda shows the state before and after
    // the callback is removed.
    const auto hooks = [&] { return Only(engine_.Calls(), {"VME_AudioDataHook"}); };
    EXPECT_EQ(hooks(), (std::vector<std::string>{"VME_AudioDataHook_Register(0,18)",
                                                 "VME_AudioDataHook_UnRegister(0,9)"}));
    const MediaAudioCaps off = BeforeEncodeCaps(nullptr);
    ASSERT_EQ(MEDIA_SetAudioCaps(&off), 0U);
    // No stream update follows the new caps, so the unhook seen below can come only from this
    // refresh.
    ASSERT_EQ(MEDIA_UpdataAudioBeforeEncodeCallBack(session_), 0U);
    Drain();
    // Only the last entry matters now, as the log still holds the two from the first update.
    EXPECT_EQ(hooks().back(), "VME_AudioDataHook_UnRegister(0,18)") << "removed at once";
    ASSERT_EQ(MEDIA_CloseStream(session_, MEDIA_STREAM_AUDIO), 0U);
    Drain();
    StopMaxSpokesmanTimer();
}

TEST_F(AudioObjectTest, NineteenSpeakersReportEighteen)
{
    MediaVmeSpokesman speakers{};
    speakers.ucDownTtlVol = 40;
    speakers.ucTtlUserCnt = 19;
    for (uint8_t i = 0; i < 19; ++i) {
        // Users 1000 to 1018 get the volumes 1 to 19, so each entry can be told from the others.
        speakers.astUser[i] = {1000U + i, static_cast<uint8_t>(i + 1)};
    }
    engine_.SetSpokesman(speakers);
    // The report is called directly, not by its timer, so exactly one event is due when it
    // returns.
    RTCAudioReportMaxSpokesman(0);
    const auto seen = events_.Of(RTC_MEDIA_NTF_A_USERID_VOLUME);
    ASSERT_EQ(seen.size(), 1U);
    const auto info = seen[0].As<MediaUserVolumeInfo>();
    EXPECT_EQ(info.ucDownTtlVol, 40);
    EXPECT_EQ(info.ucTtlUserCnt, 18) << "the count says what the record carries";
    // Index 17 is the eighteenth entry and holds user 1017. The record keeps the engine's order
    // and drops the last user, 1018.
    EXPECT_EQ(info.stUserIdEnergy[17].ulUserNo, 1017U);

    speakers.ucTtlUserCnt = 0;
    engine_.SetSpokesman(speakers);
    RTCAudioReportMaxSpokesman(0);
    engine_.Fail("VME_GetMaxSpokesman", 3);
    RTCAudioReportMaxSpokesman(0);
    EXPECT_EQ(events_.Of(RTC_MEDIA_NTF_A_USERID_VOLUME).size(), 1U) << "no speakers or an engine error: nothing";
}

TEST_F(AudioObjectTest, InspectionAfterACloseIsRefusedUntilTheNextOpen)
{
    // The object is made directly, outside any media session, so the test holds a reference of its
    // own and has to release it.
    auto *audio = static_cast<CRTCAudio *>(RTCAudioCreate(77));
    ASSERT_NE(audio, nullptr);
    // Accepted before any stream was opened; it is the close that makes the same request fail two
    // lines on.
    EXPECT_EQ(audio->AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_INSPECT, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(audio->CloseStream(), 0U);
    EXPECT_EQ(audio->AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_INSPECT, 0, 0, nullptr, 0), -1);
    std::vector<uint8_t> big(AUDIO_MSG_RECORD_MAX, 0);
    EXPECT_EQ(audio->AudioSendAsynMsg(MEDIA_MSG_ASYN_AUDIO_UPDATESTREAM, 0, 0, big.data(),
                                      static_cast<uint32_t>(big.size())),
              -1);
    audio->Release();  // queued messages keep it alive until handled
    Drain();
}

// Stands for a statistics tick that comes while the audio object is being
// destroyed: the heartbeat thread, held in its send callback, waits until
// the destructor has stopped the statistics timer and then asks for the
// inspection the tick would post. The destructor joins that thread, so the
// object is still in memory, but its last reference is gone.
struct DyingObjectPost {
    // Filled by the test when the callback is to act, and emptied by the first send that sees it.
    std::atomic<CRTCAudio *> audio{nullptr};
    std::atomic<bool> entered{false};
    std::atomic<bool> sawTimerStop{false};
    std::atomic<int32_t> result{1};  // 1: not asked yet
    std::atomic<bool> done{false};
};
// The send callback has no parameter for user data, so the test and the heartbeat thread meet in
// this global.
DyingObjectPost g_dyingPost;

int32_t PostWhileDying(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t)
{
    // The exchange takes the pointer out, so only one send plays the tick. Sends before the test
    // stores it, and those after, return 0 at once.
    CRTCAudio *audio = g_dyingPost.audio.exchange(nullptr);
    if (audio == nullptr) {
        return 0;
    }
    g_dyingPost.entered.store(true);
    // The wait has a limit because the destructor joins this thread: if the timer were never
    // stopped, an endless loop would block both for good.
    const auto end = std::chrono::steady_clock::now() + 5s;
    bool stopped = false;
    while (!stopped && std::chrono::steady_clock::now() < end) {
        stopped = !audio->Statistics()->TimerRunning();
        if (!stopped) {
            std::this_thread::sleep_for(1ms);
        }
    }
    g_dyingPost.sawTimerStop.store(stopped);
    // Asked while the destructor still waits for this thread, so the object's memory is valid
    // although no reference is left.
    g_dyingPost.result.store(audio->StatsPostInspect());
    // Set last, so that a test which sees done also finds the other two results in place.
    g_dyingPost.done.store(true);
    return 0;
}

TEST_F(AudioObjectTest, AnObjectWhoseLastReferenceIsGoneTakesNoMessage)
{
    auto *audio = static_cast<CRTCAudio *>(RTCAudioCreate(78));
    ASSERT_NE(audio, nullptr);
    MediaChanParam chan = MakeAudioChan({});
    // The test's own send function replaces the one MakeAudioChan set, which puts PostWhileDying
    // on the heartbeat thread.
    chan.pfnSendPktCb = &PostWhileDying;
    ASSERT_EQ(audio->OpenStream(78, &chan), 0U);
    Drain();
    // If the timer were not running, the callback would take it for stopped at once and ask before
    // the destruction had begun.
    ASSERT_TRUE(audio->Statistics()->TimerRunning());
    // Handed over only after the open is complete and the timer is known to run; from here on the
    // next heartbeat is held in the callback.
    g_dyingPost.audio.store(audio);
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!g_dyingPost.entered.load() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(1ms);
    }
    // The release must come after the callback has the object, as that is what keeps the heartbeat
    // thread inside it during the destructor.
    ASSERT_TRUE(g_dyingPost.entered.load()) << "the heartbeat thread never sent";
    // The last reference: the destructor runs here, or on "RTCA-Process"
    // when an inspection message still holds one (a tick may post one
    // after the drain below, so the test waits for the callback itself).
    audio->Release();
    Drain();
    // The callback itself may wait up to 5 s for the timer to stop, so this limit is set longer.
    // The test no longer touches audio here and reads only the global.
    const auto finish = std::chrono::steady_clock::now() + 10s;
    while (!g_dyingPost.done.load() && std::chrono::steady_clock::now() < finish) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(g_dyingPost.done.load()) << "the object was never destroyed";
    // False means the callback ran into its own limit while the timer was still running.
    EXPECT_TRUE(g_dyingPost.sawTimerStop.load()) << "the statistics timer outlived the heartbeat thread";
    // The starting value was 1, so -1 shows that the request was made and refused.
    EXPECT_EQ(g_dyingPost.result.load(), -1) << "a message took a reference on an object being destroyed";
    StopMaxSpokesmanTimer();
}

}  // namespace
