// The rejoin's timers measured to the tick on a stopped clock. The server
// rejects the session's signature, and a renewed token longer than the
// signalling link can keep reaches the link (posted past the flat
// interface, which refuses it): from then on every login
// fails at once, before a socket is opened, so nothing but the rejoin's own
// timers runs on the clock. A failed login is tried again 1000 ms later,
// and the deadline (1,200,000 ms less the server's 30 s disconnect time-out
// after the rejoin began) ends the retries on the tick it is due. A timer
// of the runtime fires on the first 10 ms tick after its period has passed
// (never early): a 1000 ms timer armed at clock C fires when the clock
// reaches C + 1010.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/vl_rtc_api.h"
#include "room_clock.h"
#include "control_base/rtc_service_msg.h"
#include "room_harness.h"

namespace {

using room_test::JumpClock;
using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr int kWaitMs = 10000;
constexpr uint32_t kDeadlineMs = 1170000;
constexpr uint32_t kRetryMs = 1000;
constexpr uint32_t kTickMs = 10;
constexpr size_t kLinesShown = 300;
const char *const kLoginFailed = "RtcAdapterLogin fail";
const char *const kRetriesEnded = "RtcServiceStopRejoinRetry never reconnect";

class RejoinClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h_.Up());
        room_ = h_.Join("room-c", "user-c");
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
    }
    // Leaving at the end needs the service's own timers. A failed case
    // prints the last service lines it captured: the order of the login's
    // events under load is what such a failure turns on.
    void TearDown() override
    {
        if (HasFailure()) {
            const std::vector<dodada_test::LogRecord> records = log_.Records();
            const size_t first = records.size() > kLinesShown ? records.size() - kLinesShown : 0;
            for (size_t i = first; i < records.size(); ++i) {
                std::fprintf(stderr, "log: %s %s\n", records[i].func.c_str(), records[i].text.c_str());
            }
        }
        JumpClock::Run();
    }

    // Brings the room to a rejoin whose logins fail at once; the first such
    // failure happens 120 ms after the rejoin's timers were armed (the
    // deadline's start): two 50 ms waits for a login.
    void FailLoginsAtOnce()
    {
        signal_server::Scenario refuse;
        refuse.refuseStatus = 401;
        h_.Server().SetScenario(refuse);
        h_.Server().Close(0, 4004, "heartbeat timeout");
        // The state is reported after the rejoin's timers were started.
        ASSERT_TRUE(SignalServer::WaitFor([] { return RoomHarness::CountState("3,2") == 1; }, kWaitMs));
        ASSERT_TRUE(JumpClock::Step(50 + kTickMs));
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SIGNATURE_EXPIRED, 1, kWaitMs));
        // The flat interface refuses such a token itself; posted behind its
        // back, it reaches the link, which cannot keep it.
        const std::string tooLong(1000, 't');
        ASSERT_EQ(VL_RTC_RenewSignature(room_, tooLong.c_str(), 1700000000999ULL), 90000005U);
        RtcUserInfo renewed{};
        std::memcpy(renewed.authorization, tooLong.c_str(), tooLong.size() + 1);
        renewed.ctime = 1700000000999ULL;
        ASSERT_EQ(RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_RENEW_SIGNATURE, room_, 0, 0, 0, &renewed,
                                                  sizeof(renewed)),
                  0U);
        // The renewal arms the next attempt, so it must be handled before
        // the clock moves: a synchronous Drain could overtake it.
        ASSERT_TRUE(RoomHarness::DrainQueued(log_));
        ASSERT_TRUE(JumpClock::Step(50 + kTickMs));
        ASSERT_TRUE(WaitFailedLogins(1));
        // The next attempt is set before the clock moves again.
        RoomHarness::Drain();
    }
    size_t Logged(const char *piece) const
    {
        return log_.Count(piece);
    }
    bool WaitFailedLogins(size_t n) const
    {
        return SignalServer::WaitFor([this, n] { return Logged(kLoginFailed) >= n; }, kWaitMs) &&
               Logged(kLoginFailed) == n;
    }
    // Moves the clock, then lets the main thread handle what its timers
    // posted.
    void StepAndDrain(uint32_t ms) const
    {
        ASSERT_TRUE(JumpClock::Step(ms));
        ASSERT_TRUE(RoomHarness::DrainQueued(log_));
    }
    JumpClock clock_{JumpClock::Mode::kStopped};
    RoomHarness h_;
    dodada_test::LogCapture log_;
    RtcRoomHandle room_ = RTC_ROOM_HANDLE_NONE;
};

TEST_F(RejoinClock, ALoginThatFailsAtOnceIsTriedAgainOneSecondLater)
{
    ASSERT_NO_FATAL_FAILURE(FailLoginsAtOnce());
    for (int attempt = 2; attempt <= 3; ++attempt) {
        StepAndDrain(kRetryMs);
        EXPECT_EQ(Logged(kLoginFailed), (size_t)attempt - 1) << "a retry came early, attempt " << attempt;
        ASSERT_TRUE(JumpClock::Step(kTickMs));
        ASSERT_TRUE(WaitFailedLogins((size_t)attempt));
        RoomHarness::Drain();
    }
    // No socket was opened for them: the server saw the first rejected
    // login only.
    EXPECT_EQ(h_.Server().Handshakes().size(), 2U);
    EXPECT_FALSE(RoomHarness::HasError(90000029));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM).empty());
}

TEST_F(RejoinClock, TheDeadlineEndsTheRetriesOnTheTickItIsDue)
{
    ASSERT_NO_FATAL_FAILURE(FailLoginsAtOnce());
    // 120 ms into the rejoin. A long step: the attempt due during it fails
    // and sets the next one, which the following step arms; it comes
    // 1010 ms later, at the deadline itself.
    const uint32_t deadlineLessAttempt = kDeadlineMs - kRetryMs - kTickMs;
    StepAndDrain(deadlineLessAttempt - 120);
    ASSERT_TRUE(WaitFailedLogins(2));
    RoomHarness::Drain();
    StepAndDrain(kRetryMs + kTickMs);
    ASSERT_TRUE(WaitFailedLogins(3));
    RoomHarness::Drain();
    // That attempt still retried: the deadline had not fired.
    EXPECT_EQ(Logged(kRetriesEnded), 0U);
    EXPECT_FALSE(RoomHarness::HasError(90000029));
    // It fires on the next tick; the room stays until the next login
    // fails, 1010 ms after the last one.
    ASSERT_TRUE(JumpClock::Step(kTickMs));
    ASSERT_TRUE(SignalServer::WaitFor([this] { return Logged(kRetriesEnded) == 1; }, kWaitMs));
    StepAndDrain(kRetryMs - kTickMs);
    EXPECT_FALSE(RoomHarness::HasError(90000029));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM).empty());
    ASSERT_TRUE(JumpClock::Step(kTickMs));
    ASSERT_TRUE(SignalServer::WaitFor([] { return RoomHarness::HasError(90000029); }, kWaitMs));
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM, 1, kWaitMs));
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM).back().BodyAs<RtcNotifyLeaveRoomInfo>().reason, 7U);
    EXPECT_EQ(RoomHarness::States().back(), "4,5");
    EXPECT_EQ(Logged(kLoginFailed), 4U);
    EXPECT_EQ(RoomHarness::CountState("3,2"), 1U);
}

}  // namespace
