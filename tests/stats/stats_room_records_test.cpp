// Join and leave records: the join result codes, the leave's video means
// and freeze rates, and a loopback join and leave through the signalling
// server giving a join record with its join-quality array and a leave
// record followed by the quick upload.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "dodada/vl_rtc_api.h"
#include "room/room_harness.h"
#include "stats/rtc_stats_room_records.h"
#include "stats/rtc_stats_track.h"
#include "stats_fixture.h"

namespace {

using Json = nlohmann::json;
using room_test::RoomHarness;
using stats_test::Delivered;
using stats_test::DeliveryRecorder;

std::vector<Json> OfTrack(const std::vector<Delivered> &records, uint32_t trackId)
{
    std::vector<Json> found;
    for (const Delivered &d : records) {
        if (d.trackId == trackId) {
            found.push_back(Json::parse(d.json));
        }
    }
    return found;
}

TEST(StatsRoomRecords, JoinResultCodes)
{
    const struct {
        uint32_t code;
        uint8_t result;
    } table[] = {{90000018, 1}, {90000019, 2}, {90000020, 3}, {90000021, 4}, {90000022, 5}, {90000023, 6},
                 {90000024, 7}, {90000025, 8}, {90000001, 9}, {90000048, 10}, {90000005, 9}, {1, 9}};
    for (const auto &row : table) {
        EXPECT_EQ(RtcServiceTransReason(row.code), row.result) << row.code;
    }
}

TEST(StatsRoomRecords, GoldenMeansAndFreezeRates)
{
    RtcServiceGoldenParams params{};
    RtcStatsLeaveRoomRecord empty{};
    ASSERT_EQ(RtcServiceGetGoldenParams(&params, &empty), 0U);
    EXPECT_EQ(empty.vRecvLostMean, 0.0F);
    EXPECT_EQ(empty.vSndBandWidthMean, 0.0F);
    EXPECT_EQ(empty.freeze600Cnt, 0);
    EXPECT_EQ(empty.stutTimeMean, 0.0F);

    // Two hours of decoding with four freezes of 600 ms: two per hour.
    params.dec[3].ssrc = 1234;
    params.dec[3].startTime = 5000;
    params.dec[3].lastTime = 5000;
    params.dec[3].activeTime = 7200000;
    params.dec[3].count = 4;
    params.dec[3].lossSum = 8;
    params.dec[3].bitRateSum = 4000;
    params.dec[3].freeze600CountSum = 4;
    params.dec[3].freeze200CountSum = 9;
    params.dec[3].freeze600TimeSum = 72000;
    // A slot without samples is left out.
    params.dec[7].ssrc = 99;
    params.dec[7].activeTime = 3600000;
    // Encoders: every slot counts, not only the first encCnt.
    params.encCnt = 1;
    params.enc[0] = {11, 2, 4, 1000, 60};
    params.enc[5] = {12, 1, 0, 3000, 20};
    RtcStatsLeaveRoomRecord rec{};
    ASSERT_EQ(RtcServiceGetGoldenParams(&params, &rec), 0U);
    EXPECT_EQ(rec.freeze600Cnt, 2);
    EXPECT_EQ(rec.freeze200Cnt, 4) << "4.5 per hour truncated";
    EXPECT_EQ(rec.freeze1000Cnt, 0);
    EXPECT_FLOAT_EQ(rec.stutTimeMean, 0.01F);
    EXPECT_FLOAT_EQ(rec.vRecvLostMean, 2.0F);
    EXPECT_FLOAT_EQ(rec.vRecvBandWidthMean, 1000.0F);
    EXPECT_FLOAT_EQ(rec.vSndLostMean, 1.0F);
    EXPECT_FLOAT_EQ(rec.vSndBandWidthMean, 1750.0F);
    EXPECT_FLOAT_EQ(rec.vSndRttMean, 25.0F);
    EXPECT_EQ(rec.aSndLostMean, 0.0F);
    EXPECT_EQ(RtcServiceGetGoldenParams(&params, nullptr), 1U);
}

TEST(StatsRoomRecords, LoopbackJoinAndLeave)
{
    DeliveryRecorder delivered;
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    const RtcRoomHandle handle = h.Join("records-room", "dave");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    ASSERT_EQ(VL_RTC_LeaveRoom(handle), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM));
    std::vector<Delivered> records;
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] {
            records = delivered.Records();
            return !OfTrack(records, RTC_STATS_TRACK_JOIN_ROOM).empty() &&
                   !OfTrack(records, RTC_STATS_TRACK_LEAVE_ROOM).empty() && !delivered.Uploads().empty();
        },
        5000));

    const auto joins = OfTrack(records, RTC_STATS_TRACK_JOIN_ROOM);
    ASSERT_EQ(joins.size(), 1U);
    const Json &join = joins[0];
    EXPECT_EQ(join["event"], 1);
    EXPECT_EQ(join["room_id"], "records-room");
    EXPECT_EQ(join["result"], 0);
    EXPECT_EQ(join["failMessage"], "");
    EXPECT_EQ(join["is_rejoin"], 0);
    EXPECT_EQ(join["nick_name"], "Tester");
    EXPECT_NE(join["access_addr"], "");
    EXPECT_NE(join["request_id"], "");
    const auto joinFrames = h.FramesOfType("JOIN_ROOM");
    ASSERT_FALSE(joinFrames.empty());
    EXPECT_EQ(join["request_id"], joinFrames[0]["requestId"]);
    ASSERT_TRUE(join.contains("join_qos"));
    ASSERT_TRUE(join["join_qos"].is_string());
    const Json qos = Json::parse(join["join_qos"].get<std::string>());
    ASSERT_TRUE(qos.is_array());
    ASSERT_EQ(qos.size(), 1U);
    EXPECT_EQ(qos[0]["id"], 0);
    int64_t sum = 0;
    for (const char *step : {"dns", "tcp", "ssl", "ws_upgrade", "config_notify"}) {
        if (qos[0].contains(step)) {
            EXPECT_EQ(qos[0][step]["errCode"], 0) << step;
            sum += qos[0][step]["delay_ms"].get<int64_t>();
        }
    }
    EXPECT_TRUE(qos[0].contains("config_notify"));
    EXPECT_TRUE(qos[0].contains("ws_upgrade"));
    EXPECT_LE(sum, qos[0]["delay_ms"].get<int64_t>());
    EXPECT_GE(qos[0]["delay_ms"].get<int64_t>(), 0);

    const auto leaves = OfTrack(records, RTC_STATS_TRACK_LEAVE_ROOM);
    ASSERT_EQ(leaves.size(), 1U);
    const Json &leave = leaves[0];
    EXPECT_EQ(leave["event"], 2);
    EXPECT_EQ(leave["reason"], 0);
    EXPECT_GE(leave["elapsed"].get<int>(), 0);
    // The leave is notified once BYE is sent; the server may read it later.
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return !h.FramesOfType("BYE").empty(); }, 5000));
    const auto byes = h.FramesOfType("BYE");
    ASSERT_EQ(byes.size(), 1U);
    EXPECT_EQ(leave["request_id"], byes[0]["requestId"]) << "the request id of the BYE sent";
    for (const char *key : {"a_snd_lost_mean", "a_recv_rtt_mean", "freeze_400ms_cnt", "freeze_200ms_rate",
                            "v_snd_frame_rate", "v_recv_jitter", "v_recv_rtt_mean", "freeze_600ms_cnt"}) {
        ASSERT_TRUE(leave.contains(key)) << key;
        EXPECT_EQ(leave[key].get<double>(), 0.0) << key;
    }
    EXPECT_EQ(delivered.Uploads()[0], 1U) << "the leave handler asks for the quick upload";
}

}  // namespace

namespace {

// The device description the application gave reaches the login's
// handshake; a network report before the join and the NOTIFY_CONFIG's
// public address give one network-changed record; the link coming up gives
// a signal-channel record; a redirected login gives two join attempts.
TEST(StatsRoomRecords, LoopbackLoginDescriptionSessionRecordsAndRedirect)
{
    DeliveryRecorder delivered;
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    signal_server::Scenario redirectOnce;
    redirectOnce.redirects = 1;
    h.Server().SetScenario(redirectOnce);
    RtcBasicTrackInfo info{};
    std::strcpy(info.accessNet, "wifi");
    std::strcpy(info.carrier, "carrier-q");
    std::strcpy(info.useragent, "model-x");
    std::strcpy(info.romVersion, "rom-3");
    ASSERT_EQ(VL_RTC_SetBasicTrackInfo(&info), 0U);
    ASSERT_EQ(VL_RTC_TrackNetworkChanged("4g"), 0U);
    const RtcRoomHandle handle = h.Join("session-room", "erin");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));

    const auto shakes = h.Server().Handshakes();
    ASSERT_EQ(shakes.size(), 2U) << "the redirect and the login that follows it";
    for (const auto &shake : shakes) {
        EXPECT_EQ(shake.Get("devtype"), "model-x");
        EXPECT_EQ(shake.Get("romversion"), "rom-3");
        EXPECT_EQ(shake.Get("nettype"), "4g") << "the type reported before the join";
    }

    std::vector<Delivered> records;
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] {
            records = delivered.Records();
            return !OfTrack(records, RTC_STATS_TRACK_JOIN_ROOM).empty() &&
                   !OfTrack(records, RTC_STATS_TRACK_NETWORK_CHANGED).empty() &&
                   !OfTrack(records, RTC_STATS_TRACK_SIGNAL_CHANNEL).empty();
        },
        5000));
    const auto networks = OfTrack(records, RTC_STATS_TRACK_NETWORK_CHANGED);
    ASSERT_EQ(networks.size(), 1U);
    EXPECT_EQ(networks[0]["access_net"], "4g");
    // The address NOTIFY_CONFIG gave (the configuration parser keeps none yet).
    EXPECT_TRUE(networks[0]["local_addr"].is_string());
    EXPECT_EQ(networks[0]["operator"], "carrier-q");
    const auto channels = OfTrack(records, RTC_STATS_TRACK_SIGNAL_CHANNEL);
    EXPECT_EQ(channels[0]["type"], 0);
    EXPECT_EQ(channels[0]["on"], 1);

    const auto joins = OfTrack(records, RTC_STATS_TRACK_JOIN_ROOM);
    ASSERT_EQ(joins.size(), 1U);
    const Json qos = Json::parse(joins[0]["join_qos"].get<std::string>());
    ASSERT_EQ(qos.size(), 2U);
    EXPECT_EQ(qos[0]["id"], 0);
    EXPECT_EQ(qos[1]["id"], 1);
    ASSERT_TRUE(qos[1].contains("domain"));
    EXPECT_EQ(qos[1]["domain"].get<std::string>().rfind("127.", 0), 0U) << qos[1]["domain"];
    EXPECT_TRUE(qos[0].contains("ws_upgrade"));
    EXPECT_TRUE(qos[1].contains("config_notify"));
    int64_t sum = 0;
    for (const Json &attempt : qos) {
        for (const char *step : {"dns", "tcp", "ssl", "ws_upgrade", "config_notify"}) {
            if (attempt.contains(step)) {
                sum += attempt[step]["delay_ms"].get<int64_t>();
            }
        }
        EXPECT_GE(attempt["delay_ms"].get<int64_t>(), 0);
    }
    EXPECT_LE(sum, qos[0]["delay_ms"].get<int64_t>() + qos[1]["delay_ms"].get<int64_t>());

    ASSERT_EQ(VL_RTC_LeaveRoom(handle), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM));
    // Its record is delivered before the next test's recorder is set.
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] { return !OfTrack(delivered.Records(), RTC_STATS_TRACK_LEAVE_ROOM).empty(); }, 5000));
}

// A server's close frame writes the leave record with the plain upload; the
// rejoin that follows writes a second join record marked as a rejoin, whose
// join quality is that of the new connection.
TEST(StatsRoomRecords, RejoinIsMarkedAndItsLeaveAsksThePlainUpload)
{
    DeliveryRecorder delivered;
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    const RtcRoomHandle handle = h.Join("rejoin-room", "fay");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    h.Server().Close(0, 4004, "heartbeat timeout");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REJOIN_ROOM_SUCCESS));
    std::vector<Delivered> records;
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] {
            records = delivered.Records();
            return OfTrack(records, RTC_STATS_TRACK_JOIN_ROOM).size() >= 2 &&
                   !OfTrack(records, RTC_STATS_TRACK_LEAVE_ROOM).empty() && !delivered.Uploads().empty();
        },
        5000));
    const auto joins = OfTrack(records, RTC_STATS_TRACK_JOIN_ROOM);
    ASSERT_EQ(joins.size(), 2U);
    EXPECT_EQ(joins[0]["is_rejoin"], 0);
    EXPECT_EQ(joins[1]["is_rejoin"], 1);
    EXPECT_EQ(joins[1]["result"], 0);
    ASSERT_TRUE(joins[1].contains("join_qos"));
    EXPECT_EQ(Json::parse(joins[1]["join_qos"].get<std::string>())[0]["id"], 0);
    // The server's close frame is handled as its BYE (4004: reason 1).
    const auto leaves = OfTrack(records, RTC_STATS_TRACK_LEAVE_ROOM);
    ASSERT_FALSE(leaves.empty());
    EXPECT_EQ(leaves[0]["room_id"], "rejoin-room");
    EXPECT_EQ(leaves[0]["reason"], 1);
    EXPECT_GE(leaves[0]["elapsed"].get<int>(), 0);
    for (uint32_t quick : delivered.Uploads()) {
        EXPECT_EQ(quick, 0U) << "a server BYE and a rejoin ask for the plain upload";
    }

    ASSERT_EQ(VL_RTC_LeaveRoom(handle), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM));
}

}  // namespace
