// Critical-time records of a loopback join: the TCP/TLS set-up of the
// signalling link and the service domain's name resolution are recorded
// once per join, the first decoded frame once per join call; the DNS pair is
// stored and read whole.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "room/room_harness.h"
#include "stats/rtc_stats_critical_time.h"
#include "stats/rtc_stats_track.h"
#include "service/rtc_room_handle.h"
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

    std::vector<Json> critical;
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] {
            critical = Critical(delivered.Records());
            return critical.size() >= 2;
        },
        5000));
    // The first decoded remote frame, as the media events report it on the
    // room's thread: only the first one after the join call is recorded,
    // and one decoded before the call is refused without losing the call.
    RtcRoomSetThreadLocalHandleNoLog(handle);
    EXPECT_EQ(RtcServiceTrackFirstFrameDecoded(1), 1U);
    const uint64_t decoded = KAVO_GetTimeMs();
    EXPECT_EQ(RtcServiceTrackFirstFrameDecoded(decoded), 0U);
    EXPECT_EQ(RtcServiceTrackFirstFrameDecoded(decoded + 5), 1U);
    RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] { return Critical(delivered.Records()).size() >= 3; }, 5000));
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
