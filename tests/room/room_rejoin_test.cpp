// The rejoin of a joined room against the loopback signalling server: the
// server's heartbeat and breakdown closes, refused logins until the
// deadline, the wait for a renewed signature, and the timers of an earlier
// rejoin that must not end a later one. Long timers run on a clock the
// test moves forward.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "room_clock.h"
#include "room_harness.h"

namespace {

using room_test::JumpClock;
using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr int kWaitMs = 10000;
// The default deadline: 1,200,000 ms less the server's 30 s disconnect
// time-out.
constexpr uint32_t kDeadlineMs = 1170000;

class Rejoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h_.Up());
        room_ = h_.Join("room-r", "user-r");
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
        ASSERT_TRUE(SignalServer::WaitFor([this] { return Count("JOIN_ROOM") >= 1; }, kWaitMs));
    }
    size_t Count(const std::string &type) const
    {
        const auto types = h_.FrameTypes();
        return (size_t)std::count(types.begin(), types.end(), type);
    }
    // The join requests sent on a connection. A join answered late (a
    // loaded machine, a sanitizer's slowdown) is sent again as it stands:
    // its copies carry its request id and count once.
    size_t JoinRequestsOn(int conn)
    {
        std::set<std::string> ids;
        for (const signal_server::FrameRecord &f : h_.Server().Frames()) {
            if (f.conn == conn && f.type == "JOIN_ROOM") {
                ids.insert(f.requestId);
            }
        }
        return ids.size();
    }
    bool WaitHandshakes(size_t n) { return SignalServer::WaitFor([&] { return Handshakes() >= n; }, kWaitMs); }
    size_t Handshakes() { return h_.Server().Handshakes().size(); }
    void Refuse(int status)
    {
        signal_server::Scenario s;
        s.refuseStatus = status;
        h_.Server().SetScenario(s);
    }
    void Accept() { h_.Server().SetScenario(signal_server::Scenario{}); }
    static bool WaitError(uint32_t code)
    {
        return SignalServer::WaitFor([code] { return RoomHarness::HasError(code); }, kWaitMs);
    }
    static void ExpectNoErrors()
    {
        const std::vector<uint32_t> errors = RoomHarness::Errors();
        EXPECT_TRUE(errors.empty()) << "first error " << (errors.empty() ? 0U : errors.front()) << " of "
                                    << errors.size();
    }
    static uint32_t LastLeaveReason()
    {
        const auto leaves = RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM);
        return leaves.empty() ? 0xFFFFFFFFU : leaves.back().BodyAs<RtcNotifyLeaveRoomInfo>().reason;
    }

    JumpClock clock_;
    RoomHarness h_;
    RtcRoomHandle room_ = RTC_ROOM_HANDLE_NONE;
};

TEST_F(Rejoin, HeartbeatCloseLogsInAgainWithTheSessionIdAndReportsRejoinNotJoin)
{
    h_.Server().Close(0, 4004, "heartbeat timeout");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REJOIN_ROOM_SUCCESS, 1, kWaitMs));
    EXPECT_EQ(RoomHarness::CountState("3,2"), 1U);
    EXPECT_EQ(RoomHarness::CountState("0,7"), 1U);
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_SUCCESS).size(), 1U);
    const auto shakes = h_.Server().Handshakes();
    ASSERT_EQ(shakes.size(), 2U);
    // The session id is the trace id of the server's NOTIFY_CONFIG.
    EXPECT_EQ(shakes[1].Get("traceid"), "server-trace");
    EXPECT_NE(shakes[0].Get("traceid"), "server-trace");
    // One login on the new connection.
    const int rejoined = shakes[1].conn;
    EXPECT_TRUE(SignalServer::WaitFor([&] { return JoinRequestsOn(rejoined) == 1; }, kWaitMs));
    // The rejoined room watches the remote users again: nobody here, an
    // empty watch.
    EXPECT_TRUE(SignalServer::WaitFor(
        [&] {
            const auto frames = h_.Server().Frames();
            return std::any_of(frames.begin(), frames.end(),
                               [&](const auto &f) { return f.conn == rejoined && f.type == "SUBS_STREAM"; });
        },
        kWaitMs));
    ExpectNoErrors();
    // The room goes on: its heartbeat still runs after the rejoin.
    const size_t pings = Count("PING");
    JumpClock::Advance(10000);
    EXPECT_TRUE(SignalServer::WaitFor([&] { return Count("PING") > pings; }, kWaitMs));
    // By now the answers to what the rejoin sent have come back (the watch's
    // answer some time after the success was reported): none was refused.
    RoomHarness::Drain();
    ExpectNoErrors();
}

TEST_F(Rejoin, RefusedLoginsAreRetriedUntilTheDeadlineThenTheRoomIsLeft)
{
    Refuse(403);
    h_.Server().Close(0, 4004, "heartbeat timeout");
    ASSERT_TRUE(WaitHandshakes(4));
    // A minute short of the deadline (more than the real time the test
    // takes) the logins go on; past it the next refusal ends the room.
    JumpClock::Advance(kDeadlineMs - 60000);
    const size_t seen = Handshakes();
    ASSERT_TRUE(WaitHandshakes(seen + 2));
    EXPECT_FALSE(RoomHarness::HasError(90000029));
    JumpClock::Advance(62000);
    ASSERT_TRUE(WaitError(90000029));
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM, 1, kWaitMs));
    EXPECT_EQ(LastLeaveReason(), 7U);
    EXPECT_EQ(RoomHarness::States().back(), "4,5");
    EXPECT_EQ(RoomHarness::CountState("3,2"), 1U);
}

TEST_F(Rejoin, BreakdownCloseWithARefusedLoginLeavesAtOnce)
{
    Refuse(403);
    h_.Server().Close(0, 4005, "server breakdown");
    ASSERT_TRUE(WaitError(90000029));
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM, 1, kWaitMs));
    EXPECT_EQ(LastLeaveReason(), 7U);
    EXPECT_EQ(RoomHarness::States().back(), "4,5");
}

TEST_F(Rejoin, DisabledRejoinAfterTheSessionDeadlineOnlyReportsFailure)
{
    ASSERT_EQ(VL_RTC_DisableRejoinRoom(room_, 1), 0U);
    // Past the session-id reconnect deadline (the hold time-out after the
    // last join answer or ping answer); the heartbeat is answered no more.
    signal_server::Scenario quiet;
    quiet.dropTypes = {"PING"};
    h_.Server().SetScenario(quiet);
    const size_t pings = Count("PING");
    JumpClock::Advance(3600000);
    // The deadline expired on the tick that also sent this ping; the close
    // comes once the main thread has handled both.
    ASSERT_TRUE(SignalServer::WaitFor([&] { return Count("PING") > pings; }, kWaitMs));
    RoomHarness::Drain();
    const size_t shakes = Handshakes();
    h_.Server().Close(0, 4004, "heartbeat timeout");
    ASSERT_TRUE(SignalServer::WaitFor([] { return RoomHarness::CountState("4,5") == 1; }, kWaitMs));
    EXPECT_EQ(RoomHarness::CountState("3,2"), 0U);
    EXPECT_EQ(Handshakes(), shakes);
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM).empty());
}

TEST_F(Rejoin, RejectedSignatureIsRenewedOnceThenARejectionEndsTheRoom)
{
    Refuse(401);
    h_.Server().Close(0, 4004, "heartbeat timeout");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SIGNATURE_EXPIRED, 1, kWaitMs));
    const size_t shakes = Handshakes();
    ASSERT_EQ(VL_RTC_RenewSignature(room_, "renewed-token", 1700000000999ULL), 0U);
    ASSERT_TRUE(WaitHandshakes(shakes + 1));
    EXPECT_EQ(h_.Server().Handshakes().back().Get("authorization"), "renewed-token");
    ASSERT_TRUE(WaitError(90000031));
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM, 1, kWaitMs));
    EXPECT_EQ(LastLeaveReason(), 6U);
    EXPECT_EQ(RoomHarness::States().back(), "4,18");
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_SIGNATURE_EXPIRED).size(), 1U);
}

TEST_F(Rejoin, RenewedSignatureGoesIntoTheNextLoginThatIsAccepted)
{
    Refuse(401);
    h_.Server().Close(0, 4004, "heartbeat timeout");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SIGNATURE_EXPIRED, 1, kWaitMs));
    Accept();
    ASSERT_EQ(VL_RTC_RenewSignature(room_, "renewed-token", 1700000000999ULL), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REJOIN_ROOM_SUCCESS, 1, kWaitMs));
    EXPECT_EQ(h_.Server().Handshakes().back().Get("authorization"), "renewed-token");
    EXPECT_TRUE(RoomHarness::Errors().empty());
}

TEST_F(Rejoin, NoRenewalWithinThirtySecondsEndsTheRoom)
{
    Refuse(401);
    h_.Server().Close(0, 4004, "heartbeat timeout");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SIGNATURE_EXPIRED, 1, kWaitMs));
    EXPECT_FALSE(RoomHarness::HasError(90000031));
    JumpClock::Advance(30000);
    ASSERT_TRUE(WaitError(90000031));
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM, 1, kWaitMs));
    EXPECT_EQ(LastLeaveReason(), 6U);
}

// A rejoin started while an earlier one waits for a signature stops the
// earlier wait's timer: once the new rejoin succeeds, the 30 s that the
// old wait had left pass without ending the room.
TEST_F(Rejoin, ARejoinStartedDuringASignatureWaitIsNotEndedByTheOldTimer)
{
    Refuse(401);
    h_.Server().Close(0, 4004, "heartbeat timeout");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SIGNATURE_EXPIRED, 1, kWaitMs));
    Accept();
    // The media connection failed: the service starts a new rejoin.
    ASSERT_EQ(RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_START_REJOIN, room_, 0, 0, 0, nullptr, 0), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REJOIN_ROOM_SUCCESS, 1, kWaitMs));
    const size_t pings = Count("PING");
    JumpClock::Advance(31000);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return Count("PING") > pings; }, kWaitMs));
    // The ping and a timer expiry of the same tick are handled in order.
    JumpClock::Advance(5000);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return Count("PING") > pings + 1; }, kWaitMs));
    EXPECT_FALSE(RoomHarness::HasError(90000031));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM).empty());
}

}  // namespace
