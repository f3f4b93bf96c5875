// Join, leave and critical-time records of one room made current on the
// test's thread: join results and the join quality of the room's
// connection (a refused post frees it), the leave's elapsed time, freeze
// rates and constant members, and the critical-time checks that write
// nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <cstring>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "service/rtc_config.h"
#include "signalling/rtc_signal_conn.h"
#include "stats/rtc_join_qos.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_critical_time.h"
#include "stats/rtc_stats_room_records.h"
#include "stats/rtc_stats_session_records.h"
#include "stats_fixture.h"
#include "support/kavo_time.h"

namespace {

using Json = nlohmann::json;
using stats_test::Delivered;
using stats_test::StatsFixture;

// Tests start the statistics thread themselves, which lets the first one post before the thread
// takes anything. The pointers below stay null until EnterRoom has run.
class LifecycleRecords : public StatsFixture {
protected:
    void EnterRoom()
    {
        RtcRoomHandleCtx *ctx = EnterNewRoom("room-l", "lee");
        ASSERT_NE(ctx, nullptr);
        handle_ = RtcRoomGetThreadLocalHandle();
        cb_ = &ctx->roomCtrlCB;
        stats_ = &ctx->statsCB;
        // A join recorded in this status gets is_rejoin 0; RTC_ROOM_STATUS_REJOINING gives 1.
        cb_->status = RTC_ROOM_STATUS_JOINING;
    }
    std::vector<Json> Records(uint32_t trackId, size_t atLeast)
    {
        // The wait counts records of every track id, while the result keeps those of trackId. A
        // timeout is a non-fatal failure, so callers assert the size before they index.
        EXPECT_TRUE(delivered_.WaitRecords(atLeast));
        std::vector<Json> out;
        for (const Delivered &d : delivered_.Records()) {
            if (d.trackId == trackId) {
                out.push_back(Json::parse(d.json));
            }
        }
        return out;
    }

    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
    RtcRoomCtrlCB *cb_ = nullptr;
    RtcServiceStatsCB *stats_ = nullptr;
};

// The room's connection with one join attempt through every step.
struct Connection {
    Connection()
    {
        // EXPECT is used since gtest's fatal assertions return from the function and do not
        // compile in a constructor.
        EXPECT_EQ(RtcConnectInit(), 0U);
        conn = RtcConnectAlloc();
        EXPECT_NE(conn, nullptr);
        id = RtcConnectGetSignalLinkId(conn);
        EXPECT_EQ(RtcJoinQosInit(&conn->joinQos, 0), 0U);
        // Pairs of state and milliseconds after 1000. A step's delay is the gap between
        // neighbouring rows: dns is 30 - 10 = 20, tcp is 80 - 30 = 50, ws_upgrade is 150 - 120 =
        // 30 across the unused state 5.
        const std::pair<uint32_t, uint64_t> steps[] = {{0, 0}, {1, 10}, {2, 30}, {3, 80}, {4, 120}, {6, 150}, {7, 160}};
        for (const auto &[state, ms] : steps) {
            RtcJoinQosSetState(&conn->joinQos, state, 1000 + ms);
        }
    }
    // Also runs when an ASSERT leaves the test early. The instance is freed by its id before the
    // connection module shuts down.
    ~Connection()
    {
        RtcConnectFree(id);
        RtcConnectUnInit();
    }
    RtcConnectInst *conn = nullptr;
    uint32_t id = 0;
};

TEST_F(LifecycleRecords, JoinResultsAndTheConnectionsJoinQuality)
{
    EnterRoom();
    Connection link;
    // The join record finds its join quality through this link id; setting it to 0 later yields a
    // record without join_qos.
    cb_->signalLinkId = link.id;
    // The statistics thread takes nothing yet: the refused post frees the
    // join-quality tree (LSan reports it otherwise) and the join is decided.
    EXPECT_NE(RtcServiceTrackJoinRoom(0, "req-0", ""), 0U);
    // The attempt counts as finished even though its record was refused.
    EXPECT_EQ(link.conn->joinQos.finished, 1U);

    StartStats();
    cb_->status = RTC_ROOM_STATUS_REJOINING;
    // Code 90000021 is recorded as result 4, and the message is copied to failMessage.
    ASSERT_EQ(RtcServiceTrackJoinRoom(90000021, "req-1", "denied"), 0U);
    cb_->status = RTC_ROOM_STATUS_JOINING;
    {
        dodada_test::LogCapture log;
        // A code without a mapping is logged and recorded as result 9; the null message becomes an
        // empty string.
        ASSERT_EQ(RtcServiceTrackJoinRoom(90000005, "req-2", nullptr), 0U);
        EXPECT_TRUE(log.Contains("unmatched join room fail reason:90000005"));
    }
    cb_->signalLinkId = 0;
    ASSERT_EQ(RtcServiceTrackJoinRoom(0, "req-3", ""), 0U);

    const auto joins = Records(RTC_STATS_TRACK_JOIN_ROOM, 3);
    ASSERT_EQ(joins.size(), 3U);
    EXPECT_EQ(joins[0]["request_id"], "req-1");
    EXPECT_EQ(joins[0]["result"], 4);
    EXPECT_EQ(joins[0]["failMessage"], "denied");
    EXPECT_EQ(joins[0]["is_rejoin"], 1);
    ASSERT_TRUE(joins[0].contains("join_qos"));
    // The member holds JSON as text inside the record's JSON, so it is parsed a second time.
    const Json qos = Json::parse(joins[0]["join_qos"].get<std::string>());
    ASSERT_EQ(qos.size(), 1U);
    const struct {
        const char *step;
        int64_t delay;
    } delays[] = {{"dns", 20}, {"tcp", 50}, {"ssl", 40}, {"ws_upgrade", 30}, {"config_notify", 10}};
    for (const auto &row : delays) {
        EXPECT_EQ(qos[0][row.step]["delay_ms"], row.delay) << row.step;
    }
    // The whole attempt runs from the first step at 0 to the last at 160, which includes the 10 ms
    // before dns.
    EXPECT_EQ(qos[0]["delay_ms"], 160);

    EXPECT_EQ(joins[1]["result"], 9);
    EXPECT_EQ(joins[1]["failMessage"], "");
    EXPECT_EQ(joins[1]["is_rejoin"], 0);
    EXPECT_EQ(joins[2]["result"], 0);
    EXPECT_EQ(joins[2]["failMessage"], "");
    EXPECT_FALSE(joins[2].contains("join_qos")) << "no connection, no join quality";
}

TEST_F(LifecycleRecords, LeaveElapsedFreezeRatesAndConstantMembers)
{
    StartStats();
    EnterRoom();
    // One decoder with 4 long freezes in 7200000 ms, which is two hours, so the record must show 4
    // / 2 = 2 per hour.
    RtcServiceGoldenParams &dot = stats_->goldenParams[RTC_GOLDEN_SET_DOTDATA];
    dot.decCnt = 1;
    dot.dec[0].ssrc = 77;
    dot.dec[0].count = 4;
    dot.dec[0].activeTime = 7200000;
    dot.dec[0].freeze600CountSum = 4;
    // Set by hand so that the leave has something to clear.
    RtcServiceGetTrackGlobals()->inRoom = 1;
    // Never joined: elapsed -1; the leave handler asks for the quick upload.
    ASSERT_EQ(RtcServiceTrackLeaveRoom(1, "bye-1"), 0U);
    // The first record still reports 2 freezes per hour, so the rate is worked out before the set
    // is cleared.
    EXPECT_EQ(dot.dec[0].ssrc, 0U) << "the dot-data set is zeroed";
    EXPECT_EQ(dot.decCnt, 0U);
    EXPECT_EQ(RtcServiceGetTrackGlobals()->inRoom, 0U);
    // Joined five seconds ago, no decoders.
    cb_->joinTime = KAVO_GetTimeMs() - 5000;
    cb_->leaveReason = 5;
    ASSERT_EQ(RtcServiceTrackLeaveRoom(0, ""), 0U);

    const auto leaves = Records(RTC_STATS_TRACK_LEAVE_ROOM, 2);
    ASSERT_EQ(leaves.size(), 2U);
    ASSERT_TRUE(delivered_.WaitUploads(2));
    // The values match the first argument of the two leave calls, in call order.
    EXPECT_EQ(delivered_.Uploads(), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(leaves[0]["elapsed"], -1);
    EXPECT_EQ(leaves[0]["request_id"], "bye-1");
    EXPECT_EQ(leaves[0]["freeze_600ms_cnt"], 2) << "four freezes in two hours";
    // The range around 5 allows for whole-second rounding and for the time that passes before the
    // leave.
    EXPECT_GE(leaves[1]["elapsed"].get<int>(), 4);
    EXPECT_LE(leaves[1]["elapsed"].get<int>(), 6);
    EXPECT_EQ(leaves[1]["reason"], 5);
    // The first leave emptied the set, so no freezes remain to be counted here.
    EXPECT_EQ(leaves[1]["freeze_600ms_cnt"], 0);
    for (const Json &leave : leaves) {
        for (const char *key :
             {"result", "a_snd_lost_mean", "a_snd_band_width_mean", "a_snd_rtt_mean", "a_recv_rtt_mean",
              "v_recv_rtt_mean", "a_recv_lost_mean", "a_recv_band_width_mean", "freeze_400ms_cnt",
              "freeze_200ms_rate", "freeze_400ms_rate", "freeze_600ms_rate", "freeze_1000ms_rate",
              "v_snd_frame_rate", "v_snd_pkt_rate", "a_snd_pkt_rate", "v_recv_frame_rate", "v_recv_pkt_rate",
              "a_recv_pkt_rate", "v_snd_jitter", "v_recv_jitter"}) {
            // Looking up a missing key in a const Json is undefined, so presence is asserted
            // first.
            ASSERT_TRUE(leave.contains(key)) << key;
            EXPECT_EQ(leave[key].get<double>(), 0.0) << key;
        }
    }
}

TEST_F(LifecycleRecords, CriticalTimesThatWriteNothing)
{
    StartStats();
    EnterRoom();
    RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    ASSERT_NE(cfg, nullptr);
    // The times are in order here, so the literal address alone decides that nothing is written.
    RtcServiceSetDnsQueryTime(100, 140);
    for (const char *literal : {"127.0.0.1", "::1"}) {
        std::strcpy(cfg->domain, literal);
        dodada_test::LogCapture log;
        // A literal address needs no query and is skipped with result 0, unlike the reversed times
        // below, which return 1.
        EXPECT_EQ(RtcServiceTrackDnsQuery(), 0U) << literal;
        EXPECT_TRUE(log.Contains("server addr is not domain")) << literal;
    }
    std::strcpy(cfg->domain, "signal.example.test");
    // With a real domain name in place, the end before the begin is what makes the call fail.
    RtcServiceSetDnsQueryTime(140, 100);
    EXPECT_EQ(RtcServiceTrackDnsQuery(), 1U);
    RtcServiceGetTrackGlobals()->tcpTlsBeginMs = 50;
    RtcServiceGetTrackGlobals()->tcpTlsEndMs = 40;
    EXPECT_EQ(RtcServiceTrackTCPTLSEstablished(), 1U);
    // A decoded frame without a waiting join call.
    stats_->criticalBeginMs = 0;
    EXPECT_EQ(RtcServiceTrackFirstFrameDecoded(500), 1U);
    // A signal-channel record posted last arrives after anything posted
    // before it: none of the above wrote a record.
    ASSERT_EQ(RtcServiceTrackSignalChannel(0, 1), 0U);
    ASSERT_TRUE(delivered_.WaitRecords(1));
    for (const Delivered &d : delivered_.Records()) {
        EXPECT_NE(d.trackId, (uint32_t)RTC_STATS_TRACK_CRITICAL_TIME);
    }
    // The query time and the domain are not part of the room, so they are cleared before the test
    // ends.
    RtcServiceSetDnsQueryTime(0, 0);
    cfg->domain[0] = '\0';
}

}  // namespace
