// Critical-time records of a loopback join: the TCP/TLS set-up of the
// signalling link is recorded once per join; the service domain's name
// resolution only when the domain is a host name (the loopback server's
// address is a literal, so the join itself records none); the first decoded
// frame once per join call; the DNS pair is stored and read whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "room/room_harness.h"
#include "service/rtc_config.h"
#include "stats/rtc_stats_critical_time.h"
#include "stats/rtc_stats_track.h"
#include "control_base/rtc_room_handle.h"
#include "support/kavo_time.h"
#include "stats_fixture.h"

namespace {

using Json = nlohmann::json;
using room_test::RoomHarness;
using stats_test::Delivered;
using stats_test::DeliveryRecorder;

std::vector<Json> Critical(const std::vector<Delivered> &records)
{
    std::vector<Json> found;
    for (const Delivered &d : records) {
        if (d.trackId == RTC_STATS_TRACK_CRITICAL_TIME) {
            found.push_back(Json::parse(d.json));
        }
    }
    return found;
}

TEST(StatsCriticalTime, LoopbackJoinRecordsTheSignallingSetUp)
{
    DeliveryRecorder delivered;
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    // As the domain query leaves it after resolving the service domain.
    RtcServiceSetDnsQueryTime(1000, 1040);
    const RtcRoomHandle handle = h.Join("critical-room", "carol");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));

    // The join's records arrive in the order they were posted: the name
    // resolution's (if any) before the TCP/TLS set-up's. The service address
    // is the loopback server's literal IP, which nothing resolved: the pair
    // set above is not reported. The wait leaves room for a loaded machine.
    std::vector<Json> critical;
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] {
            critical = Critical(delivered.Records());
            return !critical.empty();
        },
        10000));
    ASSERT_EQ(critical.size(), 1U);
    EXPECT_EQ(critical[0]["type"], 1) << critical[0].dump();

    // The same step with a host name as the service domain, as a route
    // lookup stores it: the resolution's pair is recorded whole.
    RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    ASSERT_NE(cfg, nullptr);
    const std::string literal = cfg->domain;
    EXPECT_EQ(literal, "127.0.0.1");
    RtcRoomSetThreadLocalHandleNoLog(handle);
    (void)snprintf(cfg->domain, sizeof(cfg->domain), "%s", "signal.example.test");
    EXPECT_EQ(RtcServiceTrackDnsQuery(), 0U);
    (void)snprintf(cfg->domain, sizeof(cfg->domain), "%s", literal.c_str());
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] { return Critical(delivered.Records()).size() >= 2; }, 10000));

    // The first decoded remote frame, as the media events report it on the
    // room's thread: only the first one after the join call is recorded,
    // and one decoded before the call is refused without losing the call.
    EXPECT_EQ(RtcServiceTrackFirstFrameDecoded(1), 1U);
    const uint64_t decoded = KAVO_GetTimeMs();
    EXPECT_EQ(RtcServiceTrackFirstFrameDecoded(decoded), 0U);
    EXPECT_EQ(RtcServiceTrackFirstFrameDecoded(decoded + 5), 1U);
    RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] { return Critical(delivered.Records()).size() >= 3; }, 10000));
    ASSERT_EQ(VL_RTC_LeaveRoom(handle), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM));
    critical = Critical(delivered.Records());

    size_t tcpTls = 0;
    size_t dns = 0;
    size_t firstFrame = 0;
    for (const Json &record : critical) {
        EXPECT_EQ(record["event"], 10);
        ASSERT_TRUE(record["time_range"].is_string());
        const std::string range = record["time_range"];
        const size_t dash = range.find('-');
        ASSERT_NE(dash, std::string::npos) << range;
        const unsigned long long begin = std::stoull(range.substr(0, dash));
        const unsigned long long end = std::stoull(range.substr(dash + 1));
        EXPECT_LE(begin, end) << range;
        EXPECT_NE(record["service_addr"].get<std::string>(), "");
        if (record["type"] == 2) {
            ++firstFrame;
            EXPECT_EQ(end, decoded) << range;
            EXPECT_GT(begin, 0U) << "the join call's time";
        }
        if (record["type"] == 0) {
            ++dns;
            EXPECT_EQ(range, "1000-1040");
        }
        if (record["type"] == 1) {
            ++tcpTls;
            EXPECT_GT(begin, 0U) << range;
        }
    }
    EXPECT_EQ(tcpTls, 1U);
    EXPECT_EQ(dns, 1U);
    EXPECT_EQ(firstFrame, 1U);
    EXPECT_EQ(critical.size(), 3U);
}

TEST(StatsCriticalTime, DnsPairIsStoredAndReadWhole)
{
    RtcServiceSetDnsQueryTime(100, 250);
    uint64_t begin = 0;
    uint64_t end = 0;
    RtcServiceGetDnsQueryTime(&begin, &end);
    EXPECT_EQ(begin, 100U);
    EXPECT_EQ(end, 250U);
    RtcServiceStatsClearDnsQueryTime();
    RtcServiceGetDnsQueryTime(&begin, &end);
    EXPECT_EQ(begin, 0U);
    EXPECT_EQ(end, 0U);
}

}  // namespace
