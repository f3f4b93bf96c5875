// The whole client with its real media layer joined to a hostile
// signalling server: once the join is answered for real, the server sends
// for a minute the real message shapes with their members mutated
// (oversized strings, long keys, wrong types, missing members, deep nesting,
// huge arrays, unknown ids, other kinds' types, cut texts), in one frame or
// in fragments, some as floods, now and then a message longer than the
// client takes (which closes the link with 1009 and ends the room: the
// client joins again), and mutates its answers to the client's requests.
// The client must neither crash nor corrupt its memory (the sanitizers
// watch), must keep the received texts waiting for its main thread within
// their bound, and must still leave the room and shut down cleanly. The
// feed goes on across the client's rejoins, and gives every message shape
// every kind of its sweep's steps while the client is joined.
//
// DODADA_HOSTILE_SEED picks another feed (the default is fixed, so a run
// reproduces); DODADA_HOSTILE_SECONDS lengthens the feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "hostile_peer.h"
#include "room/real_media_room.h"
#include "signalling/rtc_trans.h"

namespace {

using dodada_test::NotifyRecorder;
using room_test::RealMediaRoom;
using signal_server::SignalServer;

constexpr uint64_t kDefaultSeed = 20240611;
constexpr int kLeastSeconds = 60;

uint64_t EnvNumber(const char *name, uint64_t fallback)
{
    const char *text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return std::strtoull(text, nullptr, 10);
}

// Writes each line at once, so that the feed's last messages are on disk
// when the client takes the process down.
class FeedLog {
public:
    explicit FeedLog(const std::string &path) : file_(std::fopen(path.c_str(), "w")) {}
    ~FeedLog()
    {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    FeedLog(const FeedLog &) = delete;
    FeedLog &operator=(const FeedLog &) = delete;
    void Write(const std::string &line)
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (file_ != nullptr) {
            std::fprintf(file_, "%s\n", line.c_str());
            std::fflush(file_);
        }
    }

private:
    std::mutex lock_;
    std::FILE *file_;
};

bool SawFrameOfType(const SignalServer &server, const std::string &type, size_t from)
{
    const auto frames = server.Frames();
    for (size_t i = from; i < frames.size(); ++i) {
        if (frames[i].type == type) {
            return true;
        }
    }
    return false;
}

TEST_F(RealMediaRoom, HostileServerMessagesLeaveTheClientWholeAndAbleToLeave)
{
    const uint64_t seed = EnvNumber("DODADA_HOSTILE_SEED", kDefaultSeed);
    const auto seconds = static_cast<int>(EnvNumber("DODADA_HOSTILE_SECONDS", kLeastSeconds));
    // Kept when the process dies: the folder goes only with a clean end.
    dodada_test::TempDir dir("hostile-signal");
    const std::string logPath = dir.Join("feed.log");
    std::printf("hostile feed: seed %llu, %d s, messages described in %s\n", static_cast<unsigned long long>(seed),
                seconds, logPath.c_str());
    std::fflush(stdout);

    Init();
    JoinAndWait(0, true);
    size_t joins = 1;
    NotifyRecorder &notes = NotifyRecorder::Get();
    const auto leaves = [&notes] { return notes.Notifies(RTC_NOTIFY_LEAVE_ROOM).size(); };
    size_t leavesSeen = 0;
    // A message longer than the client takes closes its link, and the room
    // ends with it: the client joins again and the feed goes on.
    const auto joinAgainIfEnded = [&] {
        if (leaves() > leavesSeen) {
            leavesSeen = leaves();
            JoinAndWait(joins++, true);
        }
    };

    signal_server::HostileFeed feed(seed);
    FeedLog log(logPath);
    // Only a joined client is fed.
    signal_server::HostilePeer peer(
        &server_, &feed, [this] { return host_.ConnectionOf("real-room", "real-user"); },
        signal_server::HostilePeer::Options{});
    peer.SetLog([&log](const std::string &line) { log.Write(line); });
    peer.Start(signal_server::Scenario{});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    uint64_t mostPending = 0;
    while (std::chrono::steady_clock::now() < end && !HasFatalFailure()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        mostPending = std::max(mostPending, RTC_TRANS_RecvPendingBytes());
        joinAgainIfEnded();
    }
    peer.Stop();
    std::printf("hostile feed: at most %llu bytes of received texts waited for the main thread (%llu dropped)\n",
                static_cast<unsigned long long>(mostPending),
                static_cast<unsigned long long>(RTC_TRANS_RecvDroppedTexts()));
    EXPECT_LE(mostPending, RTC_TRANS_MAX_RECV_PENDING) << "the texts waiting for the main thread stay bounded";
    // The feed went on across the client's rejoins: every shape met every
    // kind of the sweep's steps while the client was joined.
    const std::vector<std::string> unswept = feed.Unswept();
    EXPECT_TRUE(unswept.empty()) << unswept.size() << " shapes not swept, first " << unswept.front();
    std::printf("hostile feed: %llu messages (%llu bytes, %llu over the limit), %llu answers mutated, %zu joins\n",
                static_cast<unsigned long long>(peer.Messages()), static_cast<unsigned long long>(peer.Bytes()),
                static_cast<unsigned long long>(peer.OverLimitMessages()),
                static_cast<unsigned long long>(peer.MutatedAnswers()), joins);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_GT(peer.Messages(), 500U) << "the client was fed for the whole time";
    ASSERT_TRUE(SignalServer::WaitFor([this] { return server_.Backlog(0) == 0; }, 30000))
        << "the client reads what was sent";
    // The last messages may still end the room. Once the server no longer
    // holds the user, the client's leave notify is on its way: after its
    // reconnection attempts, seconds later on a loaded machine (more than
    // 3 s on two busy cores), so it is waited for until the user is back
    // or the room has ended.
    (void)SignalServer::WaitFor([&] { return leaves() > leavesSeen; }, 3000);
    (void)SignalServer::WaitFor(
        [&] { return leaves() > leavesSeen || host_.ConnectionOf("real-room", "real-user") != 0; }, 30000);
    joinAgainIfEnded();
    // The client closes such a link with 1009 from its next writable
    // callback. On a busy machine the flooding server may read nothing more
    // from that link before the library's time-out drops it: then no close
    // frame reaches the server at all (seen once in four runs beside 29
    // other programs). A close frame that does come after such a message
    // carries 1009.
    if (peer.OverLimitMessages() > 0) {
        const auto codes = server_.ClientCloseCodes();
        EXPECT_TRUE(codes.empty() || std::find(codes.begin(), codes.end(), 1009) != codes.end())
            << "a message over the limit closes the link with status 1009";
    }

    // The client still has a room to leave, and its leave reaches the
    // server over a working link.
    // The client has read every frame, but its service thread may still
    // be working through the flood's messages: while its queue is full a
    // post is refused (90000004, a failed post), and an application tries
    // again. On two busy cores that lasted past the feed's end.
    const size_t framesBefore = server_.Frames().size();
    uint32_t leave = VL_RTC_LeaveRoom(handle_);
    const auto leaveDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (leave == RTC_ERR_CODE_SYN_SEND_MSG_ERROR && std::chrono::steady_clock::now() < leaveDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        leave = VL_RTC_LeaveRoom(handle_);
    }
    ASSERT_EQ(leave, 0U) << "the client leaves its room";
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_LEAVE_ROOM, leavesSeen + 1, room_test::kWait));
    EXPECT_TRUE(SignalServer::WaitFor([&] { return SawFrameOfType(server_, "EXIT_ROOM", framesBefore); }, 15000))
        << "the leave is sent to the server";
    VL_RTC_DestroyConnection(handle_);
    handle_ = RTC_ROOM_HANDLE_NONE;
    ASSERT_EQ(VL_RTC_UnInit(), 0U) << "the client shuts down cleanly";
    initialised_ = false;
}

}  // namespace
