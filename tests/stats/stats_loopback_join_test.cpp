// A join and a leave through the flat functions against the loopback
// signalling server: the statistics thread receives the call records of
// the flat calls, the request, response and trace records of the
// signalling exchange, with the room's trace id and room id in their heads.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "room/room_harness.h"
#include "stats_fixture.h"

namespace {

using Json = nlohmann::json;
using room_test::RoomHarness;
using stats_test::Delivered;
using stats_test::DeliveryRecorder;

constexpr char kRoom[] = "stats-room";

// The records of one track id whose JSON member key has the value.
std::vector<Json> Find(const std::vector<Delivered> &records, uint32_t trackId, const std::string &key,
                       const std::string &value)
{
    std::vector<Json> found;
    for (const Delivered &d : records) {
        if (d.trackId != trackId) {
            continue;
        }
        Json json = Json::parse(d.json);
        if (key.empty() || (json.contains(key) && json[key].is_string() &&
                            json[key].get<std::string>().find(value) != std::string::npos)) {
            found.push_back(json);
        }
    }
    return found;
}

TEST(StatsLoopbackJoin, JoinAndLeaveYieldCallAndTraceRecords)
{
    DeliveryRecorder delivered;
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    const RtcRoomHandle handle = h.Join(kRoom, "bob");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    ASSERT_EQ(VL_RTC_LeaveRoom(handle), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM));

    std::vector<Delivered> records;
    const auto complete = [&] {
        records = delivered.Records();
        return !Find(records, 101, "api_name", "API^C#VL_RTC_LeaveRoom^APP^SDK").empty() &&
               !Find(records, 103, "event_name", "SIGNAL^EXIT_ROOM^SDK^ACS").empty();
    };
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(complete, 5000));

    const auto joins = Find(records, 101, "api_name", "API^C#VL_RTC_JoinRoom^APP^SDK");
    ASSERT_EQ(joins.size(), 1U);
    EXPECT_EQ(joins[0]["params"].get<std::string>().find("test-token"), std::string::npos)
        << "the join's authorization is not recorded";
    EXPECT_NE(joins[0]["params"].get<std::string>().find("\"joinRoomInfo\""), std::string::npos) << joins[0]["params"];
    const auto leaves = Find(records, 101, "api_name", "API^C#VL_RTC_LeaveRoom^APP^SDK");
    ASSERT_EQ(leaves.size(), 1U);
    EXPECT_EQ(leaves[0]["event"], 501);

    // A join answered late on a loaded machine is sent again (the same
    // request): every sending is recorded.
    const auto joinFrames = h.FramesOfType("JOIN_ROOM");
    ASSERT_GE(joinFrames.size(), 1U);
    const std::string roomTrace = joinFrames[0]["traceId"];
    const std::string joinRequestId = joinFrames[0]["requestId"];
    for (const auto &frame : joinFrames) {
        EXPECT_EQ(frame["requestId"], joinRequestId) << "a join sent again is the same request";
    }

    const auto joinRequests = Find(records, 103, "event_name", "SIGNAL^JOIN_ROOM^SDK^ACS");
    ASSERT_EQ(joinRequests.size(), joinFrames.size());
    const Json &joinRequest = joinRequests[0];
    EXPECT_EQ(joinRequest["event"], 401);
    EXPECT_EQ(joinRequest["request_id"], joinRequestId);
    EXPECT_EQ(joinRequest["source"], "sdk");
    EXPECT_EQ(joinRequest["result"], 0);
    EXPECT_EQ(joinRequest["trace_id"], roomTrace);
    EXPECT_EQ(joinRequest["room_id"], kRoom);
    EXPECT_NE(joinRequest["user_id"], "");
    EXPECT_EQ(joinRequest["req_body"].get<std::string>().find("test-token"), std::string::npos)
        << "the join text is recorded masked";

    // The server answers every sending of the join.
    const auto responses = Find(records, 104, "request_id", joinRequestId);
    ASSERT_GE(responses.size(), 1U);
    ASSERT_LE(responses.size(), joinFrames.size());
    EXPECT_EQ(responses[0]["event_name"], "SIGNAL^RESPONSE^ACS^SDK");
    EXPECT_EQ(responses[0]["rsp_code"], 0);
    EXPECT_EQ(responses[0]["result"], 0);
    EXPECT_EQ(responses[0]["source"], "access");
    EXPECT_EQ(responses[0]["room_id"], kRoom);

    const auto configs = Find(records, 103, "event_name", "SIGNAL^NOTIFY_CONFIG^ACS^SDK");
    ASSERT_EQ(configs.size(), 1U);
    EXPECT_EQ(configs[0]["source"], "access");
    EXPECT_EQ(configs[0]["room_id"], kRoom);

    // Trace lines: the sent JOIN_ROOM with the ids the request carried, the
    // received NOTIFY_CONFIG.
    const auto joinLines = Find(records, 113, "trace_info", "|JOIN_ROOM|");
    ASSERT_GE(joinLines.size(), 1U);
    ASSERT_LE(joinLines.size(), joinFrames.size());
    const std::string line = joinLines[0]["trace_info"];
    EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 18);
    if (joinFrames[0].contains("x-tavi-trace-id")) {
        EXPECT_NE(line.find(joinFrames[0]["x-tavi-trace-id"].get<std::string>()), std::string::npos);
    }
    EXPECT_EQ(joinLines[0]["event"], 2998);
    EXPECT_EQ(joinLines[0]["room_id"], kRoom);
    EXPECT_EQ(Find(records, 113, "trace_info", "|NOTIFY_CONFIG|").size(), 1U);
    EXPECT_TRUE(Find(records, 113, "trace_info", "|PING|").empty());
}

}  // namespace
