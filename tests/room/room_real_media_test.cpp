// The whole client with its real media layer and audio engine (the WAV
// device, output discarded) against the loopback signalling server and its
// media relay, audio only with SRTP: joining and leaving again and again
// starts libsrtp2 once, with the engine, not at each join; a microphone
// file that cannot be read is reported as a failed local audio device, and
// no first local audio frame is announced for audio never captured; a new
// connection bound to the room of one just left and destroyed joins it at
// once, cycle after cycle, and VL_RTC_UnInit leaves the descriptors open
// that were open before VL_RTC_InitWithConfig.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// The process's open descriptors, each as "number -> what it names", sorted
// (the listing's own descriptor among them).
std::vector<std::string> OpenDescriptors()
{
    std::vector<std::string> open;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unread;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), unread);
        open.push_back(entry.path().filename().string() + " -> " + (unread ? std::string("?") : target.string()));
    }
    std::sort(open.begin(), open.end());
    return open;
}

struct RejoinCase {
    const char *name;
    bool leaveFinished;  // the leave's notify came before the connection was destroyed
};

class RealMediaRejoin : public RealMediaRoom, public ::testing::WithParamInterface<RejoinCase> {};

// An application leaves the room, destroys its connection and at once binds
// a new one to the same room and joins, cycle after cycle: each bind and
// join succeeds, whether the leave had ended or was still on its way. Work
// in flight holds the destroyed connection a while after its leave notify
// too; while the destroyed connection kept the room against a new one, the
// first bind after a destroy was refused in either case. After
// VL_RTC_UnInit the process has the descriptors it had before
// VL_RTC_InitWithConfig (the analytics log file stayed open before the
// analytics shutdown closed it).
TEST_P(RealMediaRejoin, ANewConnectionJoinsTheRoomOfTheDestroyedOneAtOnce)
{
    const std::vector<std::string> before = OpenDescriptors();
    Init();
    constexpr size_t kCycles = 8;
    for (size_t cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_NO_FATAL_FAILURE(JoinAndWait(cycle));
        if (GetParam().leaveFinished) {
            ASSERT_NO_FATAL_FAILURE(LeaveAndWait(cycle));
        } else {
            ASSERT_EQ(VL_RTC_LeaveRoom(handle_), 0U);
        }
        VL_RTC_DestroyConnection(handle_);
        handle_ = RTC_ROOM_HANDLE_NONE;
    }
    ASSERT_EQ(VL_RTC_UnInit(), 0U);
    initialised_ = false;
    // The loopback server's side of each signalling link closes once the
    // client's has.
    EXPECT_TRUE(signal_server::SignalServer::WaitFor(
        [this] { return server_.Disconnected() >= server_.Established(); }, 5000));
    std::vector<std::string> after = OpenDescriptors();
    for (int wait = 0; wait < 100 && after.size() != before.size(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = OpenDescriptors();
    }
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::string list;
    for (const std::string &d : added) {
        list += "\n  " + d;
    }
    EXPECT_EQ(after.size(), before.size()) << "open after VL_RTC_UnInit and not before:" << list;
}

INSTANTIATE_TEST_SUITE_P(Leaves, RealMediaRejoin,
                         ::testing::Values(RejoinCase{"LeaveEnded", true}, RejoinCase{"LeaveOnItsWay", false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
