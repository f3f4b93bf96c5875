// The room session end to end: joins, keep-alive, leaves and server BYEs
// through the flat functions against the loopback signalling server and its
// media relay on 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_service_msg.h"
#include "room_clock.h"
#include "room_harness.h"
#include "room_neighbours_fake.h"
#include "signalling/rtc_adapter_hooks.h"

namespace {

using dodada_test::NotifyRecorder;
using room_test::JumpClock;
using room_test::RoomHarness;
using signal_server::Scenario;

constexpr char kRoom[] = "room-a";
constexpr uint32_t kTickMs = 10;
constexpr int kWaitMs = 10000;

// Leaving needs the service's own timers: a stopped clock runs on before
// the harness (declared ahead of this) stops the service, also when a
// check ended the test early.
struct ClockRunsAtTheEnd {
    ClockRunsAtTheEnd() = default;
    ~ClockRunsAtTheEnd() { JumpClock::Run(); }
    ClockRunsAtTheEnd(const ClockRunsAtTheEnd &) = delete;
    ClockRunsAtTheEnd &operator=(const ClockRunsAtTheEnd &) = delete;
};

// Waits until everything a step of the stopped clock set off has come
// through: the service main thread has handled what the fired timers posted
// (they post before the step returns), and the notify thread has delivered
// every notify posted so far, which a marker notify posted behind them shows.
// Notifies read the clock while it stands where the step left it.
bool Settle()
{
    static std::atomic<int32_t> nextMarker{0x5e771e00};
    RoomHarness::Drain();
    const int32_t marker = nextMarker++;
    if (RtcServiceMsgNotify(RTC_NOTIFY_DOTDATA_AUTO_TEST_NOTIFY, (uint32_t)marker, nullptr, 0) != 0) {
        return false;
    }
    return signal_server::SignalServer::WaitFor(
        [marker] {
            for (const auto &n : RoomHarness::Of(RTC_NOTIFY_DOTDATA_AUTO_TEST_NOTIFY)) {
                if (n.infoCode == marker) {
                    return true;
                }
            }
            return false;
        },
        kWaitMs);
}

bool StepAndSettle(uint32_t ms)
{
    return JumpClock::Step(ms) && Settle();
}

std::string Config(int pingSeconds, int disconnectSeconds)
{
    return "\"appConfigs\":{\"mediaFirstPkgCnt\":\"10\",\"mediaHeartInterval\":\"5\",\"controlPingPeriod\":\"" +
           std::to_string(pingSeconds) + "\",\"controlDisconnectTimeout\":\"" + std::to_string(disconnectSeconds) +
           "\",\"controlHoldTimeout\":\"35\"},\"globalConfigs\":{\"mediaAudioPktCnt\":\"150\"}";
}

uint32_t LeaveReason(size_t index = 0)
{
    const auto leaves = RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM);
    return leaves.size() > index ? leaves[index].BodyAs<RtcNotifyLeaveRoomInfo>().reason : 0xFFFFFFFFU;
}

TEST(RoomSession, JoinNegotiatesWithTheRelayAndLeaveClosesEverything)
{
    dodada_test::LogCapture log;
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    const RtcRoomHandle handle = h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    EXPECT_EQ(RoomHarness::States(), (std::vector<std::string>{"1,0", "2,1"}));
    const auto success = RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_SUCCESS)[0].BodyAs<RtcNotifyJoinRoomSuccessInfo>();
    EXPECT_STREQ(success.roomId, kRoom);
    EXPECT_STREQ(success.userId, "alice");
    EXPECT_TRUE(log.Contains("plain ws signalling URL"));

    // The request carried the local description with a key, and the relay
    // has the client with the key of that offer.
    const auto joins = h.DistinctFramesOfType("JOIN_ROOM");
    ASSERT_EQ(joins.size(), 1U);
    const nlohmann::json &join = joins[0];
    for (const char *key : {"type", "requestId", "traceId", "version", "appData", "sdp", "negSdp", "mediaData",
                            "autoPushStream"}) {
        EXPECT_TRUE(join.contains(key)) << key;
    }
    EXPECT_EQ(join["version"], "v3");
    EXPECT_EQ(join["traceId"], "server-trace");
    EXPECT_EQ(join["appData"]["nickname"], "Tester");
    EXPECT_TRUE(join["sdp"].contains("sfuType"));
    EXPECT_EQ(join["negSdp"][0]["type"], 0);
    EXPECT_EQ(join["mediaData"]["portType"], 2);
    const auto offer = nlohmann::json::parse(join["negSdp"][0]["sdp"].get<std::string>());
    EXPECT_EQ(offer["crypto"]["type"], 1);
    EXPECT_EQ(h.Host().Members(kRoom), (std::vector<std::string>{"alice"}));

    // The negotiated description names the relay; one mixed socket is open.
    MediaCtrlCbBlock *block = nullptr;
    ASSERT_EQ(MediaCtrlCbBlockFromRoomId(kRoom, &block), 0U);
    EXPECT_STREQ(block->negotiated.sfuIp, "127.0.0.1");
    EXPECT_EQ(block->negotiated.audio.cap.port, h.Relay().Port());
    EXPECT_EQ(block->negotiated.audio.sendSsrcBegin, signal_server::ClientRanges::ForClient(0).audioSendBegin);
    EXPECT_EQ(room_test::Sockets::Get().Open(), 1U);

    ASSERT_EQ(VL_RTC_LeaveRoom(handle), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM));
    EXPECT_EQ(LeaveReason(), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return h.Host().Members(kRoom).empty(); }, 5000));
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [] { return RoomHarness::States().size() >= 3; }, 5000));
    EXPECT_EQ(RoomHarness::States().back(), "0,8");
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return h.Server().Disconnected() >= 1; }, 5000));
    const auto types = h.FrameTypes();
    const auto exitAt = std::find(types.begin(), types.end(), "EXIT_ROOM");
    ASSERT_NE(exitAt, types.end());
    EXPECT_NE(std::find(exitAt, types.end(), "BYE"), types.end()) << "BYE follows EXIT_ROOM";
    EXPECT_EQ(room_test::Sockets::Get().Open(), 0U);
    EXPECT_EQ(h.Media().Count("MEDIA_CreateSession"), 1U);
    EXPECT_EQ(h.Media().Count("MEDIA_DeleteSession"), 1U);
    EXPECT_EQ(MediaCtrlCbBlockFromRoomId(kRoom, &block), MEDIA_CTRL_ERR_NO_ROOM);
}

// What a join and a leave ask of the subsystems around the room: the log
// upload's join status, the join and leave tracking, the path-measurement
// manager, the periodic statistics and the anchor's media-state signals,
// and at the leave every timer stopped.
TEST(RoomSession, JoinAndLeaveReachTheRoomsNeighbours)
{
    room_test::RoomNeighboursFake fake;
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    const RtcRoomHandle handle = h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return fake.Has("RtcServiceStartStatsTimer"); }, 5000));
    EXPECT_EQ(fake.Calls("RtcLogUploadCurrentSetJoinRoomStatus"),
              (std::vector<std::string>{"RtcLogUploadCurrentSetJoinRoomStatus:1",
                                        "RtcLogUploadCurrentSetJoinRoomStatus:2"}));
    EXPECT_EQ(fake.Calls("RtcServiceTrackSignalChannel"),
              (std::vector<std::string>{"RtcServiceTrackSignalChannel:0:1"}));
    const auto joinTracks = fake.Calls("RtcServiceTrackJoinRoom");
    ASSERT_EQ(joinTracks.size(), 1U);
    EXPECT_EQ(joinTracks[0].rfind("RtcServiceTrackJoinRoom:0:", 0), 0U) << joinTracks[0];
    EXPECT_GT(joinTracks[0].size(), std::strlen("RtcServiceTrackJoinRoom:0::")) << "with the request id";
    EXPECT_TRUE(fake.Has("MediaCtrlSetTextureSupport:" + std::string(kRoom)));
    EXPECT_TRUE(fake.Has("RtcEntruckProtInit"));
    EXPECT_TRUE(fake.Has("RtcServiceStartAudioStreamStats"));
    EXPECT_EQ(fake.Calls("RtcServiceSendMediaStateSignal").size(), 2U);

    ASSERT_EQ(VL_RTC_LeaveRoom(handle), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM));
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return fake.Has("RtcEntruckProtDestroy:(null)"); }, 5000));
    const auto leaveTracks = fake.Calls("RtcServiceTrackLeaveRoom");
    ASSERT_EQ(leaveTracks.size(), 1U);
    EXPECT_EQ(leaveTracks[0].rfind("RtcServiceTrackLeaveRoom:1:", 0), 0U) << leaveTracks[0];
    EXPECT_GT(leaveTracks[0].size(), std::strlen("RtcServiceTrackLeaveRoom:1:")) << "with the BYE's request id";
    for (const char *call : {"MediaCtrlTrackPushStreamOnLeaveRoom:room-a", "RtcServiceStopAudioThreePullStreamstats",
                             "RtcServiceStopOnStatsTimer", "RtcServiceStopWatchRetryTimer",
                             "RtcServiceGetLeaveRoomStat:ptr"}) {
        EXPECT_TRUE(fake.Has(call)) << call;
    }
}

// An audio-only join: the offer carries no video, the server's answer
// repeats it without video, and the join completes with audio alone.
TEST(RoomSession, AudioOnlyJoinCompletesWithoutVideo)
{
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    const RtcRoomHandle handle = h.Join(kRoom, "alice", 0, 2);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_FAILURE).empty());
    const auto joins = h.DistinctFramesOfType("JOIN_ROOM");
    ASSERT_EQ(joins.size(), 1U);
    const auto offer = nlohmann::json::parse(joins[0]["negSdp"][0]["sdp"].get<std::string>());
    EXPECT_FALSE(offer.contains("videos"));
    EXPECT_EQ(h.Host().Members(kRoom), (std::vector<std::string>{"alice"}));
    MediaCtrlCbBlock *block = nullptr;
    ASSERT_EQ(MediaCtrlCbBlockFromRoomId(kRoom, &block), 0U);
    EXPECT_EQ(block->negotiated.audio.cap.port, h.Relay().Port());
    EXPECT_EQ(block->negotiated.audio.cap.codecs[0].isValid, 1U);
    EXPECT_EQ(block->negotiated.video.cap.codecs[0].isValid, 0U);
    EXPECT_EQ(block->videoOpen, 0U);
    ASSERT_EQ(VL_RTC_LeaveRoom(handle), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM));
    EXPECT_EQ(LeaveReason(), 0U);
}

// Pings measured to the tick on a stopped clock: the heartbeat is a
// periodic timer of the ping period, and a periodic timer of the runtime is
// armed again on the tick after it fires, so one ping follows the other
// 1010 ms later on the clock (never sooner, never later), whatever the
// load of the machine.
TEST(RoomSession, PingsGoOutEveryPingPeriod)
{
    JumpClock clock(JumpClock::Mode::kStopped);
    dodada_test::LogCapture log;
    RoomHarness h;
    ClockRunsAtTheEnd running;
    ASSERT_TRUE(h.Up());
    Scenario scenario;
    scenario.notifyConfigMembers = Config(1, 30);
    h.Server().SetScenario(scenario);
    h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
    ASSERT_TRUE(Settle());
    // The pings go out on the service main thread, which logs each one.
    const auto pingsSent = [&log] { return log.Count("RtcServiceSendPing, retry time"); };
    ASSERT_EQ(pingsSent(), 0U);
    std::vector<uint32_t> at;
    for (int i = 0; i < 400 && at.size() < 3; i++) {
        const size_t before = pingsSent();
        ASSERT_TRUE(StepAndSettle(kTickMs));
        ASSERT_TRUE(RoomHarness::DrainQueued(log));
        const size_t after = pingsSent();
        ASSERT_LE(after - before, 1U) << "two pings on one tick";
        if (after > before) {
            at.push_back(KAVO_GetUpTimeMs());
        }
    }
    ASSERT_EQ(at.size(), 3U);
    for (size_t i = 1; i < at.size(); i++) {
        EXPECT_EQ(at[i] - at[i - 1], 1000U + kTickMs) << "gap " << i;
    }
    // They reached the server, and the room saw no interruption.
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return h.FramesOfType("PING").size() >= 3; }, kWaitMs));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_CONNECTION_INTERRUPTED).empty());
}

// A server that stops answering: after the disconnect time-out the
// connection is reported interrupted and then lost, 4 s and 10 s later,
// measured to the tick on a stopped clock (a one-shot timer of the runtime
// fires on the first tick after its period has passed), while the link
// cannot come back.
TEST(RoomSession, SilentServerInterruptsAndLosesTheConnection)
{
    // The hook's readings outlive the harness, whose leave may still notify.
    constexpr int64_t kNotYet = -1;
    std::atomic<int64_t> timeoutAt{kNotYet};
    std::atomic<int64_t> interruptedAt{kNotYet};
    std::atomic<int64_t> lostAt{kNotYet};
    JumpClock clock(JumpClock::Mode::kStopped);
    RoomHarness h;
    ClockRunsAtTheEnd running;
    ASSERT_TRUE(h.Up());
    Scenario scenario;
    scenario.notifyConfigMembers = Config(1, 1);
    scenario.dropTypes = {"PING"};
    h.Server().SetScenario(scenario);
    NotifyRecorder::Get().SetHook([&](uint32_t id, void *body) {
        if (id == RTC_NOTIFY_CONN_STATE_CHANGE && static_cast<RtcNotifyConnStateChangeInfo *>(body)->reason == 7) {
            timeoutAt = KAVO_GetUpTimeMs();
        } else if (id == RTC_NOTIFY_CONNECTION_INTERRUPTED) {
            interruptedAt = KAVO_GetUpTimeMs();
        } else if (id == RTC_NOTIFY_CONNECTION_LOST) {
            lostAt = KAVO_GetUpTimeMs();
        }
    });
    h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
    // The link may not come back.
    Scenario refusing = scenario;
    refusing.refuseStatus = 404;
    h.Server().SetScenario(refusing);
    ASSERT_TRUE(Settle());
    // Pings go unanswered until the disconnect time-out.
    for (int i = 0; i < 600 && timeoutAt.load() == kNotYet; i++) {
        ASSERT_TRUE(StepAndSettle(kTickMs));
    }
    ASSERT_NE(timeoutAt.load(), kNotYet);

    // Interrupted on the tick after the 4 s have passed, not one tick sooner.
    ASSERT_TRUE(StepAndSettle(4000));
    EXPECT_EQ(interruptedAt.load(), kNotYet) << "interrupted early";
    ASSERT_TRUE(StepAndSettle(kTickMs));
    ASSERT_NE(interruptedAt.load(), kNotYet);
    EXPECT_EQ(interruptedAt.load() - timeoutAt.load(), 4000 + (int64_t)kTickMs);
    // Lost likewise 10 s after the time-out.
    ASSERT_TRUE(StepAndSettle(10000 - 4000 - kTickMs));
    EXPECT_EQ(lostAt.load(), kNotYet) << "lost early";
    ASSERT_TRUE(StepAndSettle(kTickMs));
    ASSERT_NE(lostAt.load(), kNotYet);
    EXPECT_EQ(lostAt.load() - timeoutAt.load(), 10000 + (int64_t)kTickMs);
    const auto states = RoomHarness::States();
    const auto timeout = std::find(states.begin(), states.end(), "0,7");
    ASSERT_NE(timeout, states.end());
    ASSERT_NE(timeout + 1, states.end());
    EXPECT_EQ(*(timeout + 1), "3,2");
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_CONNECTION_INTERRUPTED).size(), 1U);
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_CONNECTION_LOST).size(), 1U);
    NotifyRecorder::Get().SetHook(nullptr);
}

// The link the keep-alive dropped comes back with the same session: one
// PING at once, the room reported reconnected, and no connection loss.
TEST(RoomSession, LinkBackAfterTheKeepAliveTimeoutRecoversTheRoom)
{
    RoomHarness h(room_test::HarnessOptions{true, "", {}, false});
    ASSERT_TRUE(h.Up());
    Scenario scenario;
    scenario.notifyConfigMembers = Config(1, 1);
    scenario.dropTypes = {"PING"};
    h.Server().SetScenario(scenario);
    NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_REJOIN_ROOM_SUCCESS, sizeof(RtcNotifyJoinRoomSuccessInfo));
    h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    h.SpeedUpClock();
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REJOIN_ROOM_SUCCESS, 1, 8000));
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return h.Server().Established() >= 2; }, 3000));
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [] {
            const auto all = RoomHarness::States();
            return std::find(all.begin(), all.end(), "2,3") != all.end();
        },
        3000));
    const auto states = RoomHarness::States();
    const auto timeout = std::find(states.begin(), states.end(), "0,7");
    ASSERT_NE(timeout, states.end());
    ASSERT_GE(states.end() - timeout, 3);
    EXPECT_EQ(*(timeout + 1), "3,2");
    EXPECT_EQ(*(timeout + 2), "2,3");
    const auto back = RoomHarness::Of(RTC_NOTIFY_REJOIN_ROOM_SUCCESS)[0].BodyAs<RtcNotifyJoinRoomSuccessInfo>();
    EXPECT_STREQ(back.userId, "alice");
    // A PING went out on the new link at once.
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] {
            for (const auto &f : h.Server().Frames()) {
                if (f.conn == h.Server().LastConnection() && f.type == "PING") {
                    return true;
                }
            }
            return false;
        },
        3000));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_CONNECTION_LOST).empty());
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM).empty());
}

TEST(RoomSession, ErrorResponseFailsTheJoinWithoutLeaveNotify)
{
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    Scenario scenario;
    signal_server::Answer refusal;
    refusal.resultCode = 40401;
    refusal.resultMessage = "room closed";
    refusal.body.clear();
    scenario.answers["JOIN_ROOM"] = refusal;
    h.Server().SetScenario(scenario);
    h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_FAILURE));
    const auto errors = RoomHarness::Of(RTC_NOTIFY_ERROR);
    ASSERT_EQ(errors.size(), 1U);
    const auto error = errors[0].BodyAs<RtcErrorCodeInfo>();
    EXPECT_EQ(error.code, 40401U);
    EXPECT_STREQ(error.msg, "room closed");
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_FAILURE)[0].BodyAs<RtcErrorCodeInfo>().code, 90000020U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return h.Server().Disconnected() >= 1; }, 5000));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM).empty());
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_SUCCESS).empty());
}

TEST(RoomSession, SecondAnchorJoinIsRefusedAndAnAudienceJoinIsNot)
{
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    h.Join("room-b", "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_FAILURE));
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_FAILURE)[0].BodyAs<RtcErrorCodeInfo>().code, 90000001U);
    h.Join("room-c", "alice", 1);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 2));
    EXPECT_EQ(h.Host().Members("room-c"), (std::vector<std::string>{"alice"}));
}

struct ByeCase {
    const char *name;
    int code;
    uint32_t leaveReason;
    uint32_t errorCode;  // 0: no error notify
};

class ServerBye : public ::testing::TestWithParam<ByeCase> {};

TEST_P(ServerBye, EndsTheRoomWithItsReason)
{
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    h.Server().Close(0, GetParam().code, "bye");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_LEAVE_ROOM));
    EXPECT_EQ(LeaveReason(), GetParam().leaveReason);
    const auto errors = RoomHarness::Of(RTC_NOTIFY_ERROR);
    if (GetParam().errorCode == 0) {
        EXPECT_TRUE(errors.empty());
    } else {
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_EQ(errors[0].BodyAs<RtcErrorCodeInfo>().code, GetParam().errorCode);
    }
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return h.Host().Members(kRoom).empty(); }, 5000));
    EXPECT_TRUE(h.FramesOfType("EXIT_ROOM").empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, ServerBye,
                         ::testing::Values(ByeCase{"KickedOff", 4000, 5, 90000026},
                                           ByeCase{"Removed", 4002, 9, 90000043},
                                           ByeCase{"RoomDismissed", 4003, 10, 90000044},
                                           ByeCase{"Unlisted", 4001, 1, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

std::atomic<int> g_rejoins{0};
std::atomic<uint32_t> g_rejoinFlag{99};
uint32_t RecordRejoin(uint32_t flag)
{
    g_rejoinFlag = flag;
    g_rejoins++;
    return 0;
}

TEST(RoomSession, HeartbeatByeAsksForARejoin)
{
    room_test::HarnessOptions options;
    options.customOps = true;
    options.ops = RtcServiceOps{};
    options.ops.RtcServiceStartRejoin = &RecordRejoin;
    g_rejoins = 0;
    RoomHarness h(options);
    ASSERT_TRUE(h.Up());
    h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    h.Server().Close(0, 4004, "heartbeat");
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([] { return g_rejoins.load() == 1; }, 5000));
    EXPECT_EQ(g_rejoinFlag.load(), 0U);
    // The state notify travels through the notify thread; the rejoin request
    // may be seen first.
    EXPECT_TRUE(signal_server::SignalServer::WaitFor(
        [] {
            const auto states = RoomHarness::States();
            return !states.empty() && states.back() == "0,7";
        },
        5000));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM).empty());
}

// A join request that cannot be built or sent ends the join with one
// failure notify; the room is idle again and can be joined.
struct JoinSendCase {
    const char *name;
    bool noSocket;
    bool noText;
    uint32_t failure;
};

class JoinRequestFailure : public ::testing::TestWithParam<JoinSendCase> {};

// The join's text is refused while the flag is set. The service's thread
// reads the hook table without a lock, so the hook is installed while no
// service runs and switched by the flag.
std::atomic<bool> g_refuseJoinText{false};
decltype(RtcAdapterHooks::jsonJoin) g_defaultJsonJoin = nullptr;

char *NoJoinText(const RtcAdaptJoinParam *param)
{
    return g_refuseJoinText.load() ? nullptr : g_defaultJsonJoin(param);
}

struct JoinTextHook {
    JoinTextHook()
    {
        RtcAdapterHooks hooks = *RtcAdapterGetHooks();
        g_defaultJsonJoin = hooks.jsonJoin;
        hooks.jsonJoin = &NoJoinText;
        RtcAdapterSetHooks(&hooks);
    }
    ~JoinTextHook()
    {
        RtcAdapterSetHooks(nullptr);
        g_refuseJoinText.store(false);
    }
    JoinTextHook(const JoinTextHook &) = delete;
    JoinTextHook &operator=(const JoinTextHook &) = delete;
};

TEST_P(JoinRequestFailure, IsReportedAndTheRoomLeft)
{
    const JoinTextHook joinText;  // made before the harness, gone after it
    RoomHarness h;
    ASSERT_TRUE(h.Up());
    room_test::Sockets::Get().SetFail(GetParam().noSocket);
    g_refuseJoinText.store(GetParam().noText);
    const RtcRoomHandle handle = h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_FAILURE));
    g_refuseJoinText.store(false);
    room_test::Sockets::Get().SetFail(false);
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_FAILURE)[0].BodyAs<RtcErrorCodeInfo>().code, GetParam().failure);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return h.Server().Disconnected() >= 1; }, 5000));
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_LEAVE_ROOM).empty());
    RtcJoinRoomInfo join{};
    std::strncpy(join.roomId, kRoom, sizeof(join.roomId) - 1);
    std::strncpy(join.userInfo.userId, "alice", sizeof(join.userInfo.userId) - 1);
    join.userInfo.ctime = 1700000000123ULL;
    join.mediaType = 1;
    ASSERT_EQ(VL_RTC_JoinRoom(handle, &join), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
}

INSTANTIATE_TEST_SUITE_P(Causes, JoinRequestFailure,
                         ::testing::Values(JoinSendCase{"NoMediaSocket", true, false, 90000013},
                                           JoinSendCase{"RequestNotSent", false, true, 90000018}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RoomSession, UnknownSignallingProtocolIsRefused)
{
    RoomHarness h(room_test::HarnessOptions{false, "ftp://127.0.0.1:9", {}, false});
    ASSERT_TRUE(h.Up());
    RtcSetWebsocketGlobalCfg("127.0.0.1", "", "ftp", 9);
    h.Join(kRoom, "alice");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_FAILURE));
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_JOIN_ROOM_FAILURE)[0].BodyAs<RtcErrorCodeInfo>().code, 90000025U);
    EXPECT_EQ(h.Server().Established(), 0);
}

}  // namespace
