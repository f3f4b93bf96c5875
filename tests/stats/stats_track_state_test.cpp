// Tracking state between records (corporation id, leave totals, decoder
// time refresh, the audio-stream timer, the statistics notify), the login
// fields handed out of the basic tracking information, and the session
// change records (network changed in every order of its two facts, role
// changed, signal channel, other room).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "room/room_clock.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_login_fields.h"
#include "stats/rtc_stats_session_records.h"
#include "stats/rtc_stats_track_state.h"
#include "stats_fixture.h"
#include "support/kavo_timer.h"

namespace {

using Json = nlohmann::ordered_json;
using stats_test::Delivered;
using stats_test::StatsFixture;

// Fixed texts except for the access network, which the tests vary. The struct starts zeroed, so
// the bytes behind each text are known when the whole is compared.
RtcBasicTrackInfo BasicInfo(const char *accessNet)
{
    RtcBasicTrackInfo info{};
    std::strcpy(info.accessNet, accessNet);
    std::strcpy(info.carrier, "carrier-x");
    std::strcpy(info.platform, "os 17.2");
    std::strcpy(info.clientType, "native_test");
    std::strcpy(info.useragent, "phone-model-9");
    std::strcpy(info.romVersion, "build-77");
    return info;
}

// Base for tests that reach into a room's own state. cb_ and stats_ point into the context of the
// room entered last and are null until EnterRoom runs, so a test that uses them calls it first.
class TrackState : public StatsFixture {
protected:
    // A failed ASSERT leaves only this method, not the test, and cb_ and stats_ then stay null.
    void EnterRoom()
    {
        RtcRoomHandleCtx *ctx = EnterNewRoom("room-s", "sam");
        ASSERT_NE(ctx, nullptr);
        handle_ = RtcRoomGetThreadLocalHandle();
        cb_ = &ctx->roomCtrlCB;
        stats_ = &ctx->statsCB;
    }
    void TearDown() override
    {
        // The timer belongs to the room, so it is stopped before the base class takes its state
        // down, even if the test ended early. This works through the thread's current handle; a
        // test that cleared the handle gets a refusal, which is ignored.
        if (cb_ != nullptr) {
            (void)RtcServiceStopAudioStreamStats();
        }
        StatsFixture::TearDown();
    }
    // The records of a track delivered so far, parsed.
    std::vector<Json> Records(uint32_t trackId)
    {
        std::vector<Json> out;
        for (const Delivered &d : delivered_.Records()) {
            if (d.trackId == trackId) {
                // Parsed into ordered JSON, which keeps the keys in the order they were written;
                // the role test relies on that.
                out.push_back(Json::parse(d.json));
            }
        }
        return out;
    }
    // Waits until the statistics thread has handled everything posted so
    // far: a signal-channel record posted last arrives after them.
    void Drain()
    {
        // Counts the records there already, so an older one can't end the wait. Needs the
        // statistics thread and tracking switched on, and leaves one signal-channel record behind,
        // so it is of no use to a test that counts records of that track.
        const size_t before = Records(RTC_STATS_TRACK_SIGNAL_CHANNEL).size();
        ASSERT_EQ(RtcServiceTrackSignalChannel(0, 0), 0U);
        ASSERT_TRUE(WaitUntil([&] { return Records(RTC_STATS_TRACK_SIGNAL_CHANNEL).size() > before; }));
    }
    // Asks up to 500 times with 10 ms between, about 5 s, and asks once before the first sleep, so
    // a condition already met costs no time.
    template <typename F>
    static bool WaitUntil(F done, int rounds = 500)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The timer task reads the clock first when its thread starts: the
    // stopped clock moves a tick at a time until the task counts one.
    static bool SyncTimerTask()
    {
        // Each try moves the clock by 10 ms and then gives the task up to 200 ms of real time to
        // notice. A step taken before the task has read its first time is lost, hence the repeats.
        for (int i = 0; i < 100; ++i) {
            const uint32_t before = TimerRelTickCount();
            // The value before must be read first; a count read after the step might already
            // include it.
            room_test::JumpClock::Advance(10);
            if (WaitUntil([&] { return TimerRelTickCount() != before; }, 20)) {
                return true;
            }
        }
        return false;
    }

    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
    RtcRoomCtrlCB *cb_ = nullptr;
    RtcServiceStatsCB *stats_ = nullptr;
};

TEST_F(TrackState, CorporationIdFromTheJoinOptions)
{
    EnterRoom();
    // 129 characters, too many for the field together with the closing zero. Kept in a named
    // string because the table below stores only a pointer to its text.
    const std::string tooLong = std::string(R"({"corpid":")") + std::string(129, 'c') + "\"}";
    // log is a piece of the expected message, or null where none is checked.
    const struct {
        const char *options;
        const char *corp;
        const char *log;
    } table[] = {
        {R"({"corpId":"acme-1"})", "acme-1", nullptr},
        {R"({"CORPID":"upper"})", "upper", nullptr},
        {R"({"corpid":42})", "", "itemType is error, itemType = "},
        {"not json", "", "root is null"},
        {R"({"other":"x"})", "", "node is null"},
        {tooLong.c_str(), "", "strcpy_s corpId failed"},
    };
    for (const auto &row : table) {
        dodada_test::LogCapture log;
        // Gives each row an old id to get rid of. The rows that expect an empty text thus show
        // that unusable options clear the id rather than keep it.
        std::strcpy(stats_->corpId, "earlier");
        RtcServiceSetCorpId(row.options);
        EXPECT_STREQ(stats_->corpId, row.corp) << row.options;
        if (row.log != nullptr) {
            EXPECT_TRUE(log.Contains(row.log)) << row.options;
        }
    }
    // A null text leaves the id.
    std::strcpy(stats_->corpId, "kept");
    // The exception to the rule above: with no options text at all the old id survives.
    RtcServiceSetCorpId(nullptr);
    EXPECT_STREQ(stats_->corpId, "kept");
}

TEST_F(TrackState, BasicTrackInfoIsCopiedWhole)
{
    const RtcBasicTrackInfo info = BasicInfo("wifi");
    EXPECT_EQ(RtcServiceSetBasicTrackInfo(&info), 0U);
    // Compares the whole struct, so a field that is forgotten in the copy shows even if no test
    // reads it by name.
    EXPECT_EQ(std::memcmp(&RtcServiceGetTrackGlobals()->basicInfo, &info, sizeof(info)), 0);
    EXPECT_EQ(RtcServiceSetBasicTrackInfo(nullptr), 90000005U);
    // An unterminated text fails its own copy; the others are still made.
    RtcBasicTrackInfo bad = BasicInfo("4g");
    // Fills the field to its last byte, leaving no closing zero for the copy to find.
    std::memset(bad.carrier, 'z', sizeof(bad.carrier));
    EXPECT_EQ(RtcServiceSetBasicTrackInfo(&bad), 90000005U);
    // The new value "4g" has replaced "wifi", so the copy goes on past the bad field and returns
    // the error at the end.
    EXPECT_STREQ(RtcServiceGetTrackGlobals()->basicInfo.accessNet, "4g");
    EXPECT_STREQ(RtcServiceGetTrackGlobals()->basicInfo.romVersion, "build-77");
}

TEST_F(TrackState, LeaveTotalsComeFromTheUiSetWhichIsThenZeroed)
{
    EnterRoom();
    RtcServiceGoldenParams &ui = stats_->goldenParams[RTC_GOLDEN_SET_UI];
    // Three decoders, one for each way of counting: an open interval, an empty one and one without
    // samples.
    ui.decCnt = 3;
    ui.dec[0] = {};
    ui.dec[0].ssrc = 10;
    ui.dec[0].count = 5;
    // Still open, so its length is added to the time already closed: 4000 - 1000 + 500 = 3500.
    ui.dec[0].startTime = 1000;
    ui.dec[0].lastTime = 4000;
    ui.dec[0].activeTime = 500;
    ui.dec[0].freeze600CountSum = 2;
    ui.dec[0].freeze1000CountSum = 1;
    ui.dec[0].freeze600TimeSum = 1300;
    ui.dec[0].freeze1000TimeSum = 1100;
    // Start equals last: only the closed intervals count.
    ui.dec[1] = ui.dec[0];
    ui.dec[1].ssrc = 11;
    ui.dec[1].startTime = 7000;
    ui.dec[1].lastTime = 7000;
    // Present but never sampled: left out.
    ui.dec[2] = ui.dec[0];
    ui.dec[2].ssrc = 12;
    // The freeze sums copied from the first decoder are not zero, so counting this one by mistake
    // would raise the totals.
    ui.dec[2].count = 0;
    // The dot-data set is not read.
    stats_->goldenParams[RTC_GOLDEN_SET_DOTDATA] = ui;

    RtcNotifyLeaveRoomInfo info{};
    ASSERT_EQ(RtcServiceGetLeaveRoomStat(&info), 0U);
    // 2 + 2 from the first two decoders. The other three freeze totals double in the same way, and
    // the active time is 3500 + 500.
    EXPECT_EQ(info.statsInfo.mildlyFrozenCounts, 4U);
    EXPECT_EQ(info.statsInfo.severelyFrozenCounts, 2U);
    EXPECT_EQ(info.statsInfo.totalMildlyFrozenTime, 2600U);
    EXPECT_EQ(info.statsInfo.totalSeverelyFrozenTime, 2200U);
    EXPECT_EQ(info.statsInfo.totalActiveTime, 3500U + 500U);
    RtcNotifyLeaveRoomInfo again{};
    // Shows that the second call writes 0 over an old figure and doesn't just leave the field
    // alone.
    again.statsInfo.totalActiveTime = 99;
    ASSERT_EQ(RtcServiceGetLeaveRoomStat(&again), 0U);
    EXPECT_EQ(again.statsInfo.mildlyFrozenCounts, 0U);
    EXPECT_EQ(again.statsInfo.totalActiveTime, 0U);
    // The dot-data set holds the same numbers as the UI set did, so it shows that it was neither
    // added in nor zeroed.
    EXPECT_EQ(stats_->goldenParams[RTC_GOLDEN_SET_DOTDATA].dec[0].freeze600CountSum, 2U);
    EXPECT_EQ(RtcServiceGetLeaveRoomStat(nullptr), 1U);
}

// Closing an interval moves its length into activeTime and sets both ends to 0, so the same time
// can't be counted again later.
TEST_F(TrackState, DecoderTimeRefreshClosesOpenIntervals)
{
    EnterRoom();
    // Both sets get the same figures, as the refresh works on all sets, unlike the leave totals,
    // which read only one.
    for (RtcServiceGoldenParams &set : stats_->goldenParams) {
        set.decCnt = 2;
        set.dec[0].ssrc = 20;
        set.dec[0].startTime = 1000;
        set.dec[0].lastTime = 1600;
        set.dec[0].activeTime = 50;
        set.dec[0].freeze600CountSum = 3;
        set.dec[1].ssrc = 21;
        set.dec[1].startTime = 900;
        set.dec[1].lastTime = 900;
        // Beyond decCnt: untouched.
        set.dec[2].ssrc = 22;
        set.dec[2].startTime = 10;
        set.dec[2].lastTime = 20;
    }
    ASSERT_EQ(RtcServiceRefreshGoldenParamsDecoderTime(), 0U);
    for (const RtcServiceGoldenParams &set : stats_->goldenParams) {
        // 50 + (1600 - 1000).
        EXPECT_EQ(set.dec[0].activeTime, 650U);
        EXPECT_EQ(set.dec[0].startTime, 0U);
        EXPECT_EQ(set.dec[0].lastTime, 0U);
        // Only times are folded in; the freeze counts stay for the leave totals.
        EXPECT_EQ(set.dec[0].freeze600CountSum, 3U);
        EXPECT_EQ(set.dec[1].startTime, 900U) << "an empty interval stays";
        // This slot has an open interval too, but decCnt is 2, so it has to be left as it is.
        EXPECT_EQ(set.dec[2].lastTime, 20U);
    }
}

// Drives the timer with a clock that the test moves by hand, so 5 s pass without waiting and the
// edge of the period can be checked closely.
TEST_F(TrackState, AudioStreamTimerPostsMessage227Every5000Ms)
{
    // The timer task counts the stopped clock's steps only when it started
    // under that clock.
    (void)KAVO_StopTimerTask();
    room_test::JumpClock clock(room_test::JumpClock::Mode::kStopped);
    ASSERT_EQ(KAVO_StartTimerTask(nullptr, nullptr), 0);
    // Without this the first step might fall before the task has read the clock, and the period
    // would seem too long.
    ASSERT_TRUE(SyncTimerTask());
    EnterRoom();
    // Stopping without a timer is a success, while stopping without a room, at the end of the
    // test, is refused.
    EXPECT_EQ(RtcServiceStopAudioStreamStats(), 0U) << "no timer: nothing to stop";
    ASSERT_EQ(RtcServiceStartAudioStreamStats(), 0U);
    KAVO_RelTimer running = cb_->audioStatsInfo.audioStatsTimer;
    ASSERT_NE(running, nullptr);
    // A second start is refused and must keep the running timer: replacing the pointer would leave
    // the first timer with nobody to stop it.
    EXPECT_EQ(RtcServiceStartAudioStreamStats(), 1U);
    EXPECT_EQ(cb_->audioStatsInfo.audioStatsTimer, running);

    // Counts the timer messages in the main queue's log. Each body begins with a message head,
    // whose handle must be this room's.
    auto count227 = [&] {
        size_t n = 0;
        for (const auto &m : bus_.Messages("RtcMain")) {
            const auto *head = reinterpret_cast<const RtcServiceMsgHead *>(m.body.data());
            if (head->msgId == RTC_SERVICE_MSG_AUDIO_STATS_TIMER_NOTIFY) {
                EXPECT_EQ(head->handle, handle_);
                ++n;
            }
        }
        return n;
    };
    // 4990 ms is just short of the period, and 20 more carry the clock over it. A further 5020
    // reach 10030, past the second period but not the third.
    ASSERT_TRUE(room_test::JumpClock::Step(4990));
    EXPECT_EQ(count227(), 0U);
    ASSERT_TRUE(room_test::JumpClock::Step(20));
    // The message is posted by the timer task's own thread, so it may come a little after the
    // step.
    ASSERT_TRUE(WaitUntil([&] { return count227() == 1; }));
    ASSERT_TRUE(room_test::JumpClock::Step(5020));
    ASSERT_TRUE(WaitUntil([&] { return count227() == 2; }));

    EXPECT_EQ(RtcServiceStopAudioStreamStats(), 0U);
    EXPECT_EQ(cb_->audioStatsInfo.audioStatsTimer, nullptr);
    // Two more periods' worth of time after the stop, which must add nothing.
    ASSERT_TRUE(room_test::JumpClock::Step(10000));
    EXPECT_EQ(count227(), 2U);
    // A later start works again.
    EXPECT_EQ(RtcServiceStartAudioStreamStats(), 0U);
    EXPECT_EQ(RtcServiceStopAudioStreamStats(), 0U);
    room_test::JumpClock::Run();
    (void)KAVO_StopTimerTask();

    // Without a room.
    RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
    EXPECT_EQ(RtcServiceStartAudioStreamStats(), 1U);
    EXPECT_EQ(RtcServiceStopAudioStreamStats(), 1U);
    // TearDown stops the timer through the current handle, so the room's handle has to be back by
    // then.
    RtcRoomSetThreadLocalHandleNoLog(handle_);
}

TEST_F(TrackState, StatisticsBodyGoesToTheApplicationAsNotify15)
{
    // sizeof counts the closing zero, 8 bytes here. It is sent along, which is why the payload can
    // be compared as a C string below.
    const char body[] = "{\"k\":1}";
    ASSERT_EQ(RtcServiceStatsMsgProc(7, 8, body, (int32_t)sizeof(body)), 0U);
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 1));
    const auto messages = bus_.Messages("RtcNty");
    // The message starts with the head, and the payload is found from it.
    const auto *head = reinterpret_cast<const RtcServiceMsgHead *>(messages.back().body.data());
    EXPECT_EQ(head->msgId, (uint32_t)RTC_NOTIFY_DOTDATA_AUTO_TEST_NOTIFY);
    ASSERT_EQ(head->payloadLen, sizeof(body));
    EXPECT_STREQ(reinterpret_cast<const char *>(RtcServiceMsgPayload(head)), body);
}

TEST_F(TrackState, LoginFieldsAreCopiedAtTheirFullWidth)
{
    const RtcBasicTrackInfo info = BasicInfo("wifi");
    ASSERT_EQ(RtcServiceSetBasicTrackInfo(&info), 0U);
    // width is the full size of the source field, closing zero included. The call copies that many
    // bytes whatever the length of the text.
    const struct {
        uint32_t (*copy)(char *, uint32_t);
        const char *value;
        uint32_t width;
    } table[] = {
        {RtcServiceSetPlatform, "os 17.2", 33},
        {RtcServiceSetRomVersion, "build-77", 33},
        {RtcServiceSetUserAgent, "phone-model-9", 65},
    };
    for (const auto &row : table) {
        std::vector<char> exact(row.width, 'x');
        EXPECT_EQ(row.copy(exact.data(), row.width), 0U) << row.value;
        EXPECT_STREQ(exact.data(), row.value);
        dodada_test::LogCapture log;
        // One byte less is refused although "os 17.2" needs only 8, because the size of the buffer
        // is judged and not the text.
        std::vector<char> shorter(row.width - 1, 'x');
        EXPECT_EQ(row.copy(shorter.data(), row.width - 1), 1U) << row.value;
        EXPECT_TRUE(log.Contains("memcpy_s failed"));
        EXPECT_EQ(row.copy(nullptr, row.width), 1U);
    }
    // The access network needs the current room.
    char net[17];
    {
        dodada_test::LogCapture log;
        EXPECT_EQ(RtcServiceSetAccessNet(net, sizeof(net)), 1U);
        EXPECT_TRUE(log.Contains("rtcRoomCtrlCb is null"));
    }
    EnterRoom();
    // Filled with a letter so that a missing closing zero would show in the comparison.
    std::memset(net, 'x', sizeof(net));
    EXPECT_EQ(RtcServiceSetAccessNet(net, sizeof(net)), 0U);
    EXPECT_STREQ(net, "wifi");
    // 16 bytes would hold "wifi" easily; here too the full width of 17 is asked for.
    EXPECT_EQ(RtcServiceSetAccessNet(net, sizeof(net) - 1), 1U);
}

// Each row: a sequence of facts, and the access networks of the records
// that must have been written after each step.
TEST_F(TrackState, NetworkChangedOnceBothFactsAreKnownInEitherOrder)
{
    StartStats();
    EnterRoom();
    const RtcBasicTrackInfo info = BasicInfo("wifi");
    ASSERT_EQ(RtcServiceSetBasicTrackInfo(&info), 0U);
    // The facts as they come in. A report brings the network type, kConfig brings a public
    // address, and a reconnection counts as the type fact without naming a type.
    enum Fact { kReport4g, kReport5g, kReportWifi, kConfig, kReconnect };
    // A record needs one fact of each kind and uses both up. After a complete pair the pending
    // bits are 0, and a fact left over keeps its own bit for the next pair.
    const struct {
        const char *name;
        std::vector<Fact> facts;
        std::vector<std::string> records;  // access_net of each record written
        uint8_t pending;                   // readiness bits left afterwards
    } table[] = {
        {"report then NOTIFY_CONFIG", {kReport4g, kConfig}, {"4g"}, 0},
        // The second report changes the type and waits for the next address.
        {"NOTIFY_CONFIG then two reports", {kConfig, kReport5g, kReportWifi}, {"5g"}, RTC_STATS_NET_READY_TYPE},
        {"the same type again still counts", {kReportWifi, kConfig}, {"wifi"}, 0},
        {"a reconnection counts and keeps the type", {kConfig, kReconnect}, {"wifi"}, 0},
        {"an address alone waits", {kConfig, kConfig}, {}, RTC_STATS_NET_READY_ADDR},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // Each row starts with nothing pending.
        RtcServiceGetTrackGlobals()->networkReady = 0;
        (void)RtcServiceFetchNewNetworkType(1, "wifi");
        // Setting up a row may itself cause records. They are waited for first and then cleared,
        // so they can't be taken for the row's own.
        Drain();
        delivered_.Clear();
        // Starts again for each row, so the first address of a row has the same text everywhere
        // and the check of local_addr can be one constant.
        uint32_t addr = 0;
        for (Fact fact : row.facts) {
            switch (fact) {
                case kReport4g: RtcServiceSetNewNetworkReady(1, "4g"); break;
                case kReport5g: RtcServiceSetNewNetworkReady(1, "5g"); break;
                case kReportWifi: RtcServiceSetNewNetworkReady(1, "wifi"); break;
                // No type comes with it, so the record must show the one already known, "wifi"
                // from the set-up of the row.
                case kReconnect: RtcServiceSetNewNetworkReady(0, nullptr); break;
                case kConfig: {
                    const std::string a = "198.51.100." + std::to_string(++addr);
                    // The address is stored before it is reported as ready: the second call may
                    // complete the pair and write the record at once, which would otherwise carry
                    // the old address.
                    RtcServiceSetClientPublicAddr(a.c_str());
                    RtcServiceSetLocalPublicAddrReady();
                    break;
                }
            }
        }
        // Without this a row that expects no record would pass simply because the thread had not
        // got to it yet.
        Drain();
        const std::vector<Json> records = Records(RTC_STATS_TRACK_NETWORK_CHANGED);
        ASSERT_EQ(records.size(), row.records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i]["event"], 6);
            EXPECT_EQ(records[i]["access_net"], row.records[i]);
            EXPECT_EQ(records[i]["local_addr"], "198.51.100.1");
            EXPECT_EQ(records[i]["net_type"], row.records[i]) << "the head reads the same type";
        }
        EXPECT_EQ(RtcServiceGetTrackGlobals()->networkReady, row.pending);
    }
    EXPECT_STREQ(RtcServiceGetTrackGlobals()->basicInfo.accessNet, "wifi");
}

// Records that need no waiting state, each posted once or twice with values that show how the
// arguments are mapped.
TEST_F(TrackState, RoleSignalChannelAndOtherRoomRecords)
{
    StartStats();
    EnterRoom();
    // Role records read the role that was asked for from here, so a refused change still shows
    // which role was wanted.
    cb_->renego.newRole = 2;
    ASSERT_EQ(RtcServiceTrackRoleChanged("req-refused", 1), 0U);
    // The second argument is a state, not the on flag: state 2 is written as on 0, and state 1 in
    // the next call as on 1.
    ASSERT_EQ(RtcServiceTrackSignalChannel(1, 2), 0U);
    ASSERT_EQ(RtcServiceTrackSignalChannel(0, 1), 0U);
    // The text lives only until the end of this statement, so the call must have copied it by
    // then.
    ASSERT_EQ(RtcServiceTrackConnectOtherRoom(1, "req-other", 3, std::string(80, 'r').c_str()), 0U);
    // Action 5 is outside the range and is written as 0, as the check below shows.
    ASSERT_EQ(RtcServiceTrackConnectOtherRoom(5, "", 1, "room-b"), 0U);
    ASSERT_TRUE(delivered_.WaitRecords(5));

    const auto roles = Records(RTC_STATS_TRACK_ROLE_CHANGED);
    ASSERT_EQ(roles.size(), 1U);
    EXPECT_EQ(roles[0]["event"], 11);
    EXPECT_EQ(roles[0]["role"], 2) << "the role asked for";
    EXPECT_EQ(roles[0]["result"], 1);
    EXPECT_EQ(roles[0]["request_id"], "req-refused");
    std::vector<std::string> keys;
    for (auto it = roles[0].begin(); it != roles[0].end(); ++it) {
        keys.push_back(it.key());
    }
    // Guards the subtraction from end() below, which would be undefined with fewer than three
    // keys.
    ASSERT_GE(keys.size(), 3U);
    // Only the last three are compared, because the fields shared by the records come before them.
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
              (std::vector<std::string>{"role", "result", "request_id"}));

    const auto channels = Records(RTC_STATS_TRACK_SIGNAL_CHANNEL);
    ASSERT_EQ(channels.size(), 2U);
    EXPECT_EQ(channels[0]["event"], 18);
    EXPECT_EQ(channels[0]["type"], 1) << "media connection in state 2";
    EXPECT_EQ(channels[0]["on"], 0);
    EXPECT_EQ(channels[1]["type"], 0);
    EXPECT_EQ(channels[1]["on"], 1);

    const auto others = Records(RTC_STATS_TRACK_CONNECT_OTHER_ROOM);
    ASSERT_EQ(others.size(), 2U);
    EXPECT_EQ(others[0]["event"], 17);
    EXPECT_EQ(others[0]["action"], 1);
    EXPECT_EQ(others[0]["role"], 3);
    EXPECT_EQ(others[0]["request_id"], "req-other");
    // 63 characters are kept of 80: too long a name is shortened, and the record is still written.
    EXPECT_EQ(others[0]["room_id"], std::string(63, 'r')) << "cut to its field";
    EXPECT_EQ(others[1]["action"], 0);
    EXPECT_EQ(others[1]["request_id"], "");
    EXPECT_EQ(others[1]["room_id"], "room-b");

    // Without a room no role record; with tracking off nothing at all.
    RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
    // The role is read from the room, so without one there is nothing to write and the call is
    // refused. With tracking off the calls below return 0 instead.
    EXPECT_EQ(RtcServiceTrackRoleChanged("r", 0), 1U);
    (void)rtcStatsSetEnable(0);
    EXPECT_EQ(RtcServiceTrackSignalChannel(1, 1), 0U);
    EXPECT_EQ(RtcServiceTrackNetworkChanged(), 0U);
}

}  // namespace
