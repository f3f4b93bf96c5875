// The whole client with its real media layer and audio engine (the WAV
// device, output discarded) against the loopback signalling server and its
// media relay, audio only with SRTP: joining and leaving again and again
// starts libsrtp2 once, with the engine, not at each join; a microphone
// file that cannot be read is reported as a failed local audio device, and
// no first local audio frame is announced for audio never captured.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/temp_dir.h"
#include "room/real_media_room.h"
#include "support/rtc_srtp_lib.h"

namespace {

using dodada_test::NotifyRecorder;
using room_test::kLocalStateFailed;
using room_test::kWait;
using room_test::RealMediaRoom;
using room_test::WriteToneWav;

TEST_F(RealMediaRoom, JoinsAndLeavesWithoutStartingSrtpAgain)
{
    Init();
    const uint32_t startsAtInit = RtcSrtpLibStarts();
    EXPECT_GT(RtcSrtpLibUsers(), 0U) << "the initialised engine holds the library";
    constexpr size_t kCycles = 3;
    for (size_t cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        JoinAndWait(cycle);
        LeaveAndWait(cycle);
        EXPECT_GT(RtcSrtpLibUsers(), 0U) << "a leave keeps the library started";
    }
    EXPECT_EQ(RtcSrtpLibStarts(), startsAtInit) << "no join starts libsrtp2 again";
    ASSERT_EQ(VL_RTC_UnInit(), 0U);
    initialised_ = false;
    EXPECT_EQ(RtcSrtpLibUsers(), 0U) << "UnInit shuts the library down";
}

TEST_F(RealMediaRoom, UnreadableMicrophoneFileIsReportedAndNoFirstFrameAnnounced)
{
    // A bare name of a file that is not there, as a user might set it.
    Init("no-such-microphone.wav");
    JoinAndWait(0);
    NotifyRecorder &notes = NotifyRecorder::Get();
    const auto failed = [&notes] {
        for (const auto &n : notes.Notifies(RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED)) {
            if (n.BodyAs<RtcNotifyLocalAudioStateChangedInfo>().state == kLocalStateFailed) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(failed, 5000)) << "the device failure must be reported";
    for (const auto &n : notes.Notifies(RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED)) {
        EXPECT_EQ(n.BodyAs<RtcNotifyLocalAudioStateChangedInfo>().state, kLocalStateFailed)
            << "no state claims a working microphone";
    }
    // The channel goes on sending what the engine makes of no input; its
    // first packet leaves within a second of the start, and would have
    // been announced as the first local frame by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(notes.Notifies(RTC_NOTIFY_FIRST_LOCAL_AUDIO_FRAME).empty());
    LeaveAndWait(0);
}

TEST_F(RealMediaRoom, ReadableMicrophoneFileAnnouncesItsFirstFrame)
{
    dodada_test::TempDir dir("real-media");
    const std::string input = dir.Join("tone.wav");
    ASSERT_TRUE(WriteToneWav(input, 3.0));
    Init(input.c_str());
    JoinAndWait(0);
    NotifyRecorder &notes = NotifyRecorder::Get();
    EXPECT_TRUE(notes.WaitCount(RTC_NOTIFY_FIRST_LOCAL_AUDIO_FRAME, 1, kWait));
    for (const auto &n : notes.Notifies(RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED)) {
        EXPECT_NE(n.BodyAs<RtcNotifyLocalAudioStateChangedInfo>().state, kLocalStateFailed);
    }
    LeaveAndWait(0);
}

}  // namespace
