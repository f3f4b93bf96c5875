// The audio object with its statistics, notifications and SEI queue wired
// to the engine: what the engine set-up registers, the statistics timer of
// an open stream with its passes on "RTCA-Process", the first-decoded set
// emptied by a close, and a file-play start that reserves its index before
// the work is posted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_audio_test_util.h"
#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_fake_audio_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/audio/media_audio.h"
#include "media_layer/audio/media_audio_sei.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/session/media_session.h"
#include "media_layer_test_env.h"

namespace {

using media_test::EventSink;
using media_test::FakeAudioEngine;
using media_test::FakeVme;
using media_test::MakeAudioChan;
using media_test::MakeDown;
using media_test::MakeUp;
using media_test::RtpPacket;
using media_test::SendCapture;
using namespace std::chrono_literals;

// The tests go through the public MEDIA_ calls with two fakes below them, one for the engine's
// calls and one for its callbacks and statistics. Stream work is posted to the audio thread, so a
// test drains that thread before it looks at the result. Events from the engine are injected with
// Notify and read back from the event sink. The fakes have to exist before MEDIA_Init and stay
// until MEDIA_Uninit.
constexpr MediaInitParam kAudioOnly{1, 0, "wav-device", 0};

TEST(AudioEngineSetUpTest, SetUpRegistersTheCallbacksAndEmptiesTheSeiQueue)
{
    FakeVme vme;
    FakeAudioEngine engine;
    const std::string text = "left over";
    // Queued before the set-up, so that the count of 0 pending messages further down proves the
    // set-up emptied the queue.
    ASSERT_EQ(AddAudioSeiMsg(reinterpret_cast<const uint8_t *>(text.data()), text.size(), 1), 0);
    ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    EXPECT_TRUE(engine.KeyLogRegistered());
    EXPECT_TRUE(engine.NotifyRegistered());
    EXPECT_NE(engine.SeiBuild(), nullptr);
    EXPECT_NE(engine.SeiRecv(), nullptr);
    EXPECT_EQ(AudioSeiPending(), 0U);
    // The key-log callback goes in before the engine starts, so its start-up
    // lines are kept.
    const auto calls = vme.Calls();
    EXPECT_FALSE(calls.empty());
    EXPECT_EQ(engine.CallsOf("VME_RegKeyLogCallback").size(), 1U);
    ASSERT_EQ(MEDIA_Uninit(), 0U);
}

class AudioEngineEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
        ASSERT_EQ(MEDIA_CreateSession(&session_), 0U);
    }
    void TearDown() override
    {
        StopMaxSpokesmanTimer();
        (void)MEDIA_DeleteSession(session_);
        (void)MEDIA_Uninit();
    }
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, 5000), 0); }
    // param is untyped and has to match the direction: MediaAudioStreamParam for up,
    // MediaAudioDownStreamParam for down.
    void Update(uint32_t dir, void *param)
    {
        MediaStreamUpdateParam update{dir, MEDIA_STREAM_AUDIO, param};
        ASSERT_EQ(MEDIA_UpdateStream(session_, &update), 0U);
    }
    // The pointer is not owned by the caller and is returned after the local MediaRef has gone, so
    // it is good only while the session exists, which is until TearDown.
    CRTCAudio *Audio()
    {
        MediaRef media(MediaManager().GetMedia(session_));
        return media ? static_cast<CRTCAudio *>(media->Audio()) : nullptr;
    }

    // The fakes are members, so they are built before SetUp calls MEDIA_Init and destroyed after
    // TearDown has called MEDIA_Uninit.
    FakeVme vme_;
    FakeAudioEngine engine_;
    SendCapture capture_;
    EventSink events_;
    MediaSessionId session_ = 0;
};

TEST_F(AudioEngineEventsTest, OpenStreamRunsTheStatisticsOnTheAudioThread)
{
    MediaChanParam chan = MakeAudioChan({});
    ASSERT_EQ(MEDIA_OpenStream(session_, &chan), 0U);
    // The up stream is updated before the down stream, which makes them channels 0 and 1; the
    // statistics below are set by those numbers.
    MediaAudioStreamParam up = MakeUp(0x1000, 1, 9);
    Update(MEDIA_STREAM_DIR_UP, &up);
    MediaAudioDownStreamParam down = MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x2000, 10}});
    Update(MEDIA_STREAM_DIR_DOWN, &down);
    Drain();
    CRTCAudio *audio = Audio();
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(audio->Statistics(), nullptr);
    EXPECT_TRUE(audio->Statistics()->TimerRunning());

    const auto rtp = RtpPacket(0x2000);
    MediaVmeChannelStats stats{};
    // Both channels get the same record, and the result shows which field each direction reads.
    // The up stream uses the bytes sent: 10000 * 8 = 80000 bits, over 5 seconds 16 kbit/s. The
    // down stream uses the bytes received: 160000 bits, 32 kbit/s.
    stats.ByteSnt = 10000;
    stats.ByteRecv = 20000;
    engine_.SetStats(0, stats);
    engine_.SetStats(1, stats);
    // The five passes are posted by hand instead of waiting for the timer. A packet from the down
    // stream's SSRC comes before each one, and the drain finishes a pass before the next is
    // posted.
    for (int tick = 0; tick < 5; ++tick) {
        ASSERT_EQ(MEDIA_RecvPacket(session_, MEDIA_PACKET_AUDIO_RTP, rtp.data(), static_cast<uint32_t>(rtp.size())), 0U);
        ASSERT_EQ(audio->StatsPostInspect(), 0);
        Drain();
    }
    ASSERT_TRUE(events_.WaitFor(RTC_MEDIA_NTF_A_DOTDATA, 1, 5s));
    const auto dot = events_.Of(RTC_MEDIA_NTF_A_DOTDATA).back();
    EXPECT_EQ(dot.sessionId, session_);
    const auto record = dot.As<AudioDotdataStatistics>();
    EXPECT_EQ(record.uiCount, 1U);
    EXPECT_EQ(record.stEncDotDataStatistics.uiSsrc, 0x1000U);
    EXPECT_EQ(record.stEncDotDataStatistics.uiSrcAudioBitRate, 16U);
    ASSERT_EQ(record.uiDecCount, 1U);
    EXPECT_EQ(record.stDecDotdataStatistics[0].uiSsrc, 0x2000U);
    EXPECT_EQ(record.stDecDotdataStatistics[0].uiDstAudioBitRate, 32U);

    ASSERT_EQ(MEDIA_CloseStream(session_, MEDIA_STREAM_AUDIO), 0U);
    // The close is posted too, so the timer is checked only after the drain. The audio object is
    // still there because the session has not been deleted.
    Drain();
    EXPECT_FALSE(audio->Statistics()->TimerRunning());
    EXPECT_EQ(MEDIA_IsStreamClosed(session_, MEDIA_STREAM_AUDIO), 1U);
    // A closed object takes no further inspection.
    EXPECT_EQ(audio->StatsPostInspect(), -1);
}

TEST_F(AudioEngineEventsTest, CloseForgetsTheStreamsWhoseFirstPacketWasReported)
{
    MediaChanParam chan = MakeAudioChan({});
    ASSERT_EQ(MEDIA_OpenStream(session_, &chan), 0U);
    Drain();
    // The value identifies the stream. Its second notification adds no event, so the count stays
    // at 1; after the close the same value counts as new and makes it 2, since the sink keeps the
    // earlier event.
    uint64_t stream = 0xABCDEF;
    engine_.Notify(VME_AUDIO_DECODE_FIRST_PKT_NOTIFY, &stream);
    engine_.Notify(VME_AUDIO_DECODE_FIRST_PKT_NOTIFY, &stream);
    EXPECT_EQ(events_.Of(MEDIA_EVENT_A_FIRST_DECODED_PACKET).size(), 1U);
    ASSERT_EQ(MEDIA_CloseStream(session_, MEDIA_STREAM_AUDIO), 0U);
    Drain();
    engine_.Notify(VME_AUDIO_DECODE_FIRST_PKT_NOTIFY, &stream);
    EXPECT_EQ(events_.Of(MEDIA_EVENT_A_FIRST_DECODED_PACKET).size(), 2U);
}

TEST_F(AudioEngineEventsTest, FilePlayStartReservesItsIndexBeforePosting)
{
    MediaChanParam chan = MakeAudioChan({});
    ASSERT_EQ(MEDIA_OpenStream(session_, &chan), 0U);
    Drain();
    MediaAudioFilePlayParam play{};
    play.operType = MEDIA_FILE_PLAY_START;
    // The index is filled in by the call: -1 goes in and 3, the fake engine's index, comes out.
    play.iPlayIndex = -1;
    // One play in all, which reaches the engine as loops=0, that is, no repeats.
    play.iLoop = 1;
    play.fVolumeScaling = 1.0F;
    std::snprintf(play.fileName, sizeof(play.fileName), "%s", "/tmp/clip.wav");
    ASSERT_EQ(MEDIA_AudioFilePlay(&play), 0U);
    // Checked before the drain on purpose: the index has to be there when the call returns, not
    // once the audio thread has run.
    EXPECT_EQ(play.iPlayIndex, 3) << "the caller's record holds the engine's index at once";
    Drain();
    // The posted start uses the reserved index 3, so the caller and the engine mean the same
    // playback.
    EXPECT_EQ(engine_.CallsOf("VME_PlayPCM_StartDevice"),
              (std::vector<std::string>{"VME_PlayPCM_StartDevice(3,kind=2,/tmp/clip.wav,loops=0,format=1,1.0)"}));
    // The end notification carries the play index, and the event passes it on. There is no drain
    // in between, so the event has to be delivered within Notify.
    int32_t ended = 3;
    engine_.Notify(VME_PLAY_PCM_END_NOTIFY, &ended);
    ASSERT_EQ(events_.Of(RTC_MEDIA_NTF_A_FILE_LOCAL_PLAY_NOTIFY).size(), 1U);
    EXPECT_EQ(events_.Of(RTC_MEDIA_NTF_A_FILE_LOCAL_PLAY_NOTIFY)[0].As<int32_t>(), 3);
}

}  // namespace
