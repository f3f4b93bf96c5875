// A room through an HTTP proxy, tinyproxy on 127.0.0.1 (Basic
// authorisation, CONNECT to the signalling server's port only, its outgoing
// connections from 127.0.0.2), with the whole service driven through the
// flat functions: a proxy set after the service started is taken by the
// next join, whose link the server sees come from the proxy; switched off,
// the next join connects directly. A wrong password or a proxy that is
// down fails the join with "room trans connection closed!" after a bounded
// number of attempts; a proxy that dies under a joined room interrupts it,
// and the room rejoins through the proxy once the proxy is back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/tinyproxy_peer.h"
#include "dodada/vl_rtc_api.h"
#include "room_harness.h"

namespace {

using dodada_test::TinyproxyOptions;
using dodada_test::TinyproxyPeer;
using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr int kWaitMs = 15000;
constexpr char kUser[] = "room-proxy-user";
constexpr char kPassword[] = "rm-4Tq7-secret";
// A failed link is tried again at most three times during a join (the
// signalling connection's fast reconnections): four attempts in all.
constexpr size_t kMostJoinAttempts = 4;

class RoomProxy : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h_.Up()); }
    void TearDown() override
    {
        RtcNetProxyConfig off{};
        EXPECT_EQ(VL_RTC_SetNetProxy(0, &off), 0U);
    }
    TinyproxyPeer &StartProxy(int port = 0)
    {
        TinyproxyOptions options;
        options.user = kUser;
        options.password = kPassword;
        options.connectPorts = {h_.Server().Port()};
        options.port = port;
        proxy_ = std::make_unique<TinyproxyPeer>(options);
        EXPECT_TRUE(proxy_->Ready()) << "tinyproxy did not start";
        return *proxy_;
    }
    // The proxy for the signalling links (type 1) and the media (enable 1).
    static void UseProxy(int port, const char *password)
    {
        RtcNetProxyConfig proxy{};
        proxy.type = 1;
        std::snprintf(proxy.addr, sizeof(proxy.addr), "127.0.0.1");
        proxy.port = static_cast<uint32_t>(port);
        std::snprintf(proxy.name, sizeof(proxy.name), "%s", kUser);
        std::snprintf(proxy.pwd, sizeof(proxy.pwd), "%s", password);
        ASSERT_EQ(VL_RTC_SetNetProxy(1, &proxy), 0U);
    }
    std::string Target() { return "127.0.0.1:" + std::to_string(h_.Server().Port()); }
    static uint32_t FailureCode()
    {
        const auto failures = RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_FAILURE);
        return failures.empty() ? 0U : failures.back().BodyAs<RtcErrorCodeInfo>().code;
    }
    // The join fails with the link's error, no link reaches the server, and
    // the proxy saw at most the join's attempts.
    void ExpectJoinFailedThroughTheProxy()
    {
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_FAILURE, 1, kWaitMs));
        EXPECT_EQ(FailureCode(), 90000018U);
        EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_SUCCESS).empty());
        EXPECT_TRUE(h_.Server().Handshakes().empty()) << "no link goes around the proxy";
    }

    RoomHarness h_;
    std::unique_ptr<TinyproxyPeer> proxy_;
};

TEST_F(RoomProxy, JoinTakesTheProxySetAfterTheStartAndLeavesItOnceSwitchedOff)
{
    TinyproxyPeer &proxy = StartProxy();
    UseProxy(proxy.Port(), kPassword);
    const RtcRoomHandle room = h_.Join("proxy-room", "proxy-user-1");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs)) << proxy.Log();
    auto shakes = h_.Server().Handshakes();
    ASSERT_EQ(shakes.size(), 1U);
    EXPECT_EQ(shakes[0].peer, TinyproxyPeer::kOutgoing) << "the server sees the proxy";
    EXPECT_EQ(proxy.ConnectTargets(), std::vector<std::string>{Target()});
    ASSERT_EQ(VL_RTC_LeaveRoom(room), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM, 1, kWaitMs));

    // Switched off (type 0): the next join connects directly.
    RtcNetProxyConfig off{};
    ASSERT_EQ(VL_RTC_SetNetProxy(0, &off), 0U);
    h_.Join("proxy-room-2", "proxy-user-1");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 2, kWaitMs));
    shakes = h_.Server().Handshakes();
    ASSERT_EQ(shakes.size(), 2U);
    EXPECT_EQ(shakes[1].peer, "127.0.0.1") << "direct once switched off";
    EXPECT_EQ(proxy.ConnectTargets().size(), 1U);
}

TEST_F(RoomProxy, WrongPasswordFailsTheJoin)
{
    TinyproxyPeer &proxy = StartProxy();
    UseProxy(proxy.Port(), "wrong-password");
    h_.Join("proxy-room", "proxy-user-2");
    ExpectJoinFailedThroughTheProxy();
    const size_t attempts = proxy.ConnectTargets().size();
    EXPECT_GE(attempts, 1U);
    EXPECT_LE(attempts, kMostJoinAttempts) << proxy.Log();
    EXPECT_EQ(proxy.TunnelsOpened(), 0U);
}

TEST_F(RoomProxy, ProxyDownFailsTheJoin)
{
    const int port = StartProxy().Port();
    proxy_->Kill();
    UseProxy(port, kPassword);
    h_.Join("proxy-room", "proxy-user-3");
    ExpectJoinFailedThroughTheProxy();
}

// The proxy dies under a joined room: the room is interrupted and tries to
// rejoin; once the proxy listens again (same port) the rejoin goes through
// it.
TEST_F(RoomProxy, ProxyDyingUnderTheRoomInterruptsItAndTheRoomRejoinsThroughItsReturn)
{
    const int port = StartProxy().Port();
    UseProxy(port, kPassword);
    h_.Join("proxy-room", "proxy-user-4");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
    proxy_->Kill();
    ASSERT_TRUE(SignalServer::WaitFor([] { return RoomHarness::CountState("3,2") >= 1; }, kWaitMs))
        << "the room reports itself reconnecting";
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_REJOIN_ROOM_SUCCESS).empty());
    StartProxy(port);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REJOIN_ROOM_SUCCESS, 1, kWaitMs)) << proxy_->Log();
    const auto shakes = h_.Server().Handshakes();
    ASSERT_GE(shakes.size(), 2U);
    EXPECT_EQ(shakes.back().peer, TinyproxyPeer::kOutgoing) << "the rejoin went through the proxy";
    EXPECT_EQ(proxy_->TunnelsOpened(), 1U);
}

}  // namespace
