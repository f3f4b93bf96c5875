// Watching and subscribing a remote user through the loopback signalling
// server: the user announced by NOTIFY_STATUS waits in the watch and
// subscribe lists and is watched and subscribed when its PUSH_STREAM_NOTIFY
// arrives. The two server notifications reach the automatic watching
// through small stand-ins of the stream-notification handlers, which only
// apply the records to the room's user list as those handlers do.
#include <gtest/gtest.h>

#include <atomic>
#include <cinttypes>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media_ctrl/stream/media_ctrl_audio_subscribe.h"
#include "media_ctrl/stream/media_ctrl_down_audio.h"
#include "media_feature/rtc_audio_subscribe.h"
#include "media_feature/rtc_watch.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_users.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_watch.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_pull_stats.h"
#include "media_feature/rtc_screen_share.h"
#include "room_harness.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "support/kavo_mem.h"
#include "service/rtc_service_ops.h"
#include "signal_messages.h"
#include "stats/rtc_stats_device_track.h"
#include "stats/rtc_stats_track.h"
#include "stats/stats_fixture.h"

namespace {

// "u3" and the like, built by appending (the optimised build warns falsely
// about a literal added to a number's text).
std::string Numbered(const char *prefix, uint32_t i)
{
    std::string text = prefix;
    text += std::to_string(i);
    return text;
}

using room_test::RoomHarness;

const char *const kRoom = "watch-room";

uint32_t StatusStandIn(RtcAdaptNotifyStatusParam *status)
{
    uint32_t needWatch = 0;
    (void)RtcServiceReportUserStatusByNotifyUsers(status, &needWatch);
    (void)RtcServiceAutoWatchRemoteUsers(status);
    (void)RtcServiceAutoSubscribeRemoteUsers(status);
    return 0;
}

uint32_t StreamStandIn(RtcAdaptStreamNotifyParam *notify, uint32_t count)
{
    for (uint32_t n = 0; n < count; ++n) {
        RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(notify[n].head.userId);
        if (user == nullptr) {
            continue;
        }
        user->videoStreamCount = 0;
        for (int32_t i = 0; i < notify[n].videoStreamNum && i < 5; ++i) {
            const RtcAdaptVideoStreamInfo &from = notify[n].videoStreams[i];
            RtcRoomUserVideoStream &to = user->videoStreams[user->videoStreamCount++];
            to.ssrc = from.ssrc;
            to.width = static_cast<uint16_t>(from.width);
            to.height = static_cast<uint16_t>(from.height);
            to.fps = static_cast<uint8_t>(from.fps);
            to.maxMbps = static_cast<uint16_t>(from.maxMbps);
            to.minMbps = static_cast<uint16_t>(from.minMbps);
            snprintf(to.streamUid, sizeof(to.streamUid), "%" PRId64, from.streamUid);
        }
        if (notify[n].audioStreamNum > 0) {
            user->audioSsrc = notify[n].audioStreams[0].ssrc;
            user->audioStreamUid = static_cast<uint64_t>(notify[n].audioStreams[0].streamUid);
        }
    }
    (void)RtcServiceWatchNewPushUsers(notify, count);
    (void)RtcServiceSubscribeNewPushUsers(notify, count);
    return 0;
}

// Work handed to the service main thread: the test posts the remote-video
// adjust-resolution setting, whose handler is replaced by this runner.
std::mutex g_mainLock;
std::function<void()> g_mainWork;
std::atomic<int> g_mainRuns{0};

uint32_t RunMainWork(uint32_t)
{
    std::function<void()> work;
    {
        std::lock_guard<std::mutex> g(g_mainLock);
        work.swap(g_mainWork);
    }
    if (work) {
        work();
    }
    g_mainRuns++;
    return 0;
}

// Runs work on the service main thread with the connection's room current
// and waits for it.
bool OnMain(RtcRoomHandle handle, std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> g(g_mainLock);
        g_mainWork = std::move(work);
    }
    const int before = g_mainRuns.load();
    if (VL_RTC_SetRemoteVideoAdjustResolution(handle, 1) != 0) {
        return false;
    }
    return signal_server::SignalServer::WaitFor([before] { return g_mainRuns.load() > before; }, 5000);
}

// The test clock of the room timers: a created timer is started only in
// the record, and the test fires it by calling its callback as the timer
// task would.
struct TimerRecord {
    KAVO_TimerCallback callback = nullptr;
    uint64_t param = 0;
    uint32_t periodMs = 0;
    bool running = false;
};
std::mutex g_timerLock;
std::map<uintptr_t, TimerRecord> g_timers;
uintptr_t g_nextTimer = 1;

KAVO_RelTimer FakeCreate(KAVO_TimerCallback callback, uint32_t, uint32_t, const char *)
{
    std::lock_guard<std::mutex> g(g_timerLock);
    const uintptr_t id = g_nextTimer++;
    g_timers[id].callback = callback;
    return reinterpret_cast<KAVO_RelTimer>(id);
}
int32_t FakeStart(KAVO_RelTimer timer, uint32_t periodMs, uint64_t param)
{
    std::lock_guard<std::mutex> g(g_timerLock);
    TimerRecord &record = g_timers[reinterpret_cast<uintptr_t>(timer)];
    record.periodMs = periodMs;
    record.param = param;
    record.running = true;
    return 0;
}
int32_t FakeStop(KAVO_RelTimer timer, KAVO_TimerDoneFn, void *)
{
    std::lock_guard<std::mutex> g(g_timerLock);
    g_timers[reinterpret_cast<uintptr_t>(timer)].running = false;
    return 0;
}
int32_t FakeFree(KAVO_RelTimer timer)
{
    std::lock_guard<std::mutex> g(g_timerLock);
    g_timers.erase(reinterpret_cast<uintptr_t>(timer));
    return 0;
}
// The running timers of that period.
std::vector<TimerRecord> RunningTimers(uint32_t periodMs)
{
    std::lock_guard<std::mutex> g(g_timerLock);
    std::vector<TimerRecord> found;
    for (const auto &[id, record] : g_timers) {
        if (record.running && record.periodMs == periodMs) {
            found.push_back(record);
        }
    }
    return found;
}

// The pull-stream records handed to the statistics area, as "kind action
// user:ssrc" ("video 0 bob:301"; audio with its remote audio mode first).
std::mutex g_pullLock;
std::vector<std::string> g_pulls;

void AddPull(const std::string &kind, uint32_t action, const char *userId, uint32_t ssrc)
{
    std::string text = kind;
    text += " ";
    text += std::to_string(action);
    text += " ";
    text += userId;
    text += ":";
    text += std::to_string(ssrc);
    std::lock_guard<std::mutex> g(g_pullLock);
    g_pulls.push_back(text);
}

// Action 1 (first data) comes from media events with records of their own:
// only the start and stop records of the watches are kept.
uint32_t RecordPullVideo(uint32_t action, void *data)
{
    if (action != 1) {
        const auto *stream = static_cast<const MediaCtrlDownStream *>(data);
        AddPull("video", action, stream->userId, stream->ssrc);
    }
    return 0;
}
uint32_t RecordPullAux(uint32_t action, void *data)
{
    const auto *stream = static_cast<const MediaCtrlDownStream *>(data);
    AddPull("aux", action, stream->userId, stream->ssrc);
    return 0;
}
uint32_t RecordPullAudio(uint32_t mode, uint32_t action, const void *data)
{
    const auto *stream = static_cast<const MediaCtrlAudioDownStream *>(data);
    AddPull("audio" + std::to_string(mode), action, stream->userId, stream->ssrc);
    return 0;
}
std::vector<std::string> Pulls()
{
    std::lock_guard<std::mutex> g(g_pullLock);
    return g_pulls;
}

room_test::HarnessOptions StandIns(bool testClock = false)
{
    room_test::HarnessOptions options;
    options.customOps = true;
    options.ops = RtcServiceOps{};
    {
        std::lock_guard<std::mutex> g(g_pullLock);
        g_pulls.clear();
    }
    options.ops.RtcServiceTrackPullStreamVideoStats = &RecordPullVideo;
    options.ops.RtcServiceTrackPullStreamAuxStats = &RecordPullAux;
    options.ops.RtcServiceTrackPullStreamAudioStats = &RecordPullAudio;
    options.ops.RtcServiceProcessNotifyStatus = &StatusStandIn;
    options.ops.RtcServiceProcessRecvStreamNotify = &StreamStandIn;
    options.ops.RtcRoomConfigSetRemoteVideoAdjustResolution = &RunMainWork;
    if (testClock) {
        {
            std::lock_guard<std::mutex> g(g_timerLock);
            g_timers.clear();
        }
        options.ops.KAVO_CreateRelTimer = &FakeCreate;
        options.ops.KAVO_StartRelTimer = &FakeStart;
        options.ops.KAVO_StopRelTimer = &FakeStop;
        options.ops.KAVO_FreeRelTimer = &FakeFree;
    }
    return options;
}

std::vector<std::string> SubscribeFrames(RoomHarness &h, const char *type = "SUBS_STREAM")
{
    std::vector<std::string> texts;
    for (const signal_server::FrameRecord &f : h.Server().Frames()) {
        if (f.type == type) {
            std::string compact;
            for (char ch : f.text) {
                if (ch != ' ' && ch != '\t' && ch != '\n') {
                    compact += ch;
                }
            }
            texts.push_back(compact);
        }
    }
    return texts;
}

bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A connection of its own, destroyed before the harness.
struct Connection {
    RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, nullptr);
    ~Connection() { VL_RTC_DestroyConnection(handle); }
};

// Joins alice with the given default mute of remote video, then announces
// bob (NOTIFY_STATUS) and his streams (PUSH_STREAM_NOTIFY).
void JoinAndAnnounceBob(RoomHarness &h, const Connection &c, uint32_t defaultMuteVideo,
                        const signal_server::Answer &subscribeAnswer = signal_server::Answer{})
{
    // Bob is announced by hand, so the server's rooms do not know him and
    // would refuse a subscription to his streams: every subscription is
    // answered with a plain success (or the answer given) instead.
    signal_server::Scenario accepting;
    accepting.answers["SUBS_STREAM"] = subscribeAnswer;
    h.Server().SetScenario(accepting);
    ASSERT_EQ(VL_RTC_ConnectionBindRoomId(c.handle, kRoom), 0U);
    RtcJoinRoomInfo join{};
    std::strncpy(join.roomId, kRoom, sizeof(join.roomId) - 1);
    std::strncpy(join.userInfo.userId, "alice", sizeof(join.userInfo.userId) - 1);
    std::strncpy(join.userInfo.userName, "Tester", sizeof(join.userInfo.userName) - 1);
    std::strncpy(join.userInfo.authorization, "test-token", sizeof(join.userInfo.authorization) - 1);
    join.userInfo.ctime = 1700000000123ULL;
    join.mediaType = 1;
    join.autoSubscribeAudio = 1;
    join.autoSubscribeVideo = defaultMuteVideo == 0 ? 1U : 0U;
    ASSERT_EQ(VL_RTC_JoinRoom(c.handle, &join), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    signal_server::UserStatus bob;
    bob.userId = "bob";
    bob.userUid = 42;
    h.Server().Push(1, signal_server::NotifyStatus("n-1", {bob}));
    signal_server::VideoStream video;
    video.ssrc = 5001;
    video.streamUid = 77;
    video.width = 1280;
    video.height = 720;
    signal_server::AudioStream audio;
    audio.ssrc = 6001;
    audio.streamUid = 78;
    h.Server().Push(1, signal_server::StreamNotify("PUSH_STREAM_NOTIFY", "n-2", "bob", {video}, {audio}));
}

TEST(RoomWatching, PublisherIsWatchedAndSubscribedAutomatically)
{
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(JoinAndAnnounceBob(h, c, 0));
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() >= 2; }, 5000))
        << testing::PrintToString(h.FrameTypes());
    const std::vector<std::string> frames = SubscribeFrames(h);
    std::string watch;
    std::string subscribe;
    for (const std::string &text : frames) {
        (Has(text, "videoUpstreams") ? watch : subscribe) = text;
    }
    EXPECT_TRUE(Has(watch, "\"videoSubType\":1")) << watch;
    EXPECT_TRUE(Has(watch, "\"pSsrcId\":5001")) << watch;
    EXPECT_TRUE(Has(watch, "\"pUserId\":\"bob\"")) << watch;
    EXPECT_TRUE(Has(watch, "\"pStreamUid\":77")) << watch;
    EXPECT_TRUE(Has(subscribe, "audioUpstreams")) << subscribe;
    EXPECT_TRUE(Has(subscribe, "\"pSsrcId\":6001")) << subscribe;
}

TEST(RoomWatching, DefaultMuteOfRemoteVideoWatchesNobody)
{
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(JoinAndAnnounceBob(h, c, 1));
    // The audio subscription still goes out; it is the last of the two.
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return !SubscribeFrames(h).empty(); }, 5000));
    for (const std::string &text : SubscribeFrames(h)) {
        EXPECT_FALSE(Has(text, "videoUpstreams")) << text;
    }
}

}  // namespace

namespace {

RtcRemoteViewInfo ViewOf(const char *userId, void *view)
{
    RtcRemoteViewInfo info{};
    info.view = view;
    info.streamType = 4;
    std::strncpy(info.userId, userId, sizeof(info.userId) - 1);
    return info;
}

size_t Count(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Bob announced with auto watching off: only his audio subscription went
// out.
void ReadyWithoutAutoWatch(RoomHarness &h, const Connection &c)
{
    ASSERT_NO_FATAL_FAILURE(JoinAndAnnounceBob(h, c, 1));
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 1; }, 5000));
}

TEST(RoomWatching, StartViewWatchesThePublishedStream)
{
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(ReadyWithoutAutoWatch(h, c));
    int surface = 0;
    const RtcRemoteViewInfo bob = ViewOf("bob", &surface);
    EXPECT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &bob), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 2; }, 5000));
    const std::vector<std::string> frames = SubscribeFrames(h);
    EXPECT_TRUE(Has(frames[1], "\"pSsrcId\":5001")) << frames[1];
    EXPECT_TRUE(Has(frames[1], "\"pStreamUid\":77")) << frames[1];
    EXPECT_TRUE(Has(frames[1], "\"cSsrcId\":")) << frames[1];
    // The same view again needs no signal; an unknown user is refused.
    EXPECT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &bob), 0U);
    const RtcRemoteViewInfo ghost = ViewOf("ghost", &surface);
    EXPECT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &ghost), 90000008U);
    EXPECT_EQ(SubscribeFrames(h).size(), 2U);
}

TEST(RoomWatching, BatchSetUpCarriesTheDigestOfTheWatchedStreams)
{
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(ReadyWithoutAutoWatch(h, c));
    int surface = 0;
    const RtcRemoteViewInfo views[2] = {ViewOf("bob", &surface), ViewOf("carol", &surface)};
    // carol is not in the room yet: bob is watched, the request waits.
    EXPECT_EQ(VL_RTC_SetupAllRemoteViewForBatch(c.handle, 2, views), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 2; }, 5000));
    const std::vector<std::string> frames = SubscribeFrames(h);
    EXPECT_TRUE(Has(frames[1], "\"videoSubType\":2")) << frames[1];
    // SHA-256 of "bob:5001".
    EXPECT_TRUE(Has(frames[1], "\"mediaDigest\":\"017a4d34f44662d0cbf4fcff8a82254f752d68a92e323e349e6402f1a7ac6be4\""))
        << frames[1];
    uint32_t pending = 0;
    uint32_t offline = 0;
    ASSERT_TRUE(OnMain(c.handle, [&] {
        pending = RtcServiceGetRoomCtrlCB()->watch.pendingViewCount;
        offline = RtcServiceGetRoomCtrlCB()->watch.offlineViewCount;
    }));
    EXPECT_EQ(pending, 2U);
    EXPECT_EQ(offline, 1U);
    // Nothing watched: the server is told with an empty list.
    EXPECT_EQ(VL_RTC_SetupAllRemoteView(c.handle, 0, nullptr), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 3; }, 5000));
    const std::vector<std::string> after = SubscribeFrames(h);
    EXPECT_TRUE(Has(after[2], "\"videoUpstreams\":[]")) << after[2];
}

TEST(RoomWatching, RetryAfterRefusalSendsOneFullWatchWhenTheTimerFires)
{
    RoomHarness h(StandIns(true));
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(ReadyWithoutAutoWatch(h, c));
    signal_server::Scenario refusing;
    refusing.answers["SUBS_STREAM"] = signal_server::Answer{200015, "busy", "{}", "\"retry_after\":700"};
    h.Server().SetScenario(refusing);
    int surface = 0;
    const RtcRemoteViewInfo bob = ViewOf("bob", &surface);
    EXPECT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &bob), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([] { return !RunningTimers(700).empty(); }, 5000));
    h.Server().SetScenario(signal_server::Scenario{});
    // While the retry waits, changes are kept but not sent.
    int other = 0;
    const RtcRemoteViewInfo rebound = ViewOf("bob", &other);
    EXPECT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &rebound), 0U);
    ASSERT_TRUE(OnMain(c.handle, [] {
        static const char kText[] = "{\"videoUpstreams\":[]}";
        auto *json = static_cast<char *>(KAVO_MALLOC_ZERO(sizeof(kText)));
        std::memcpy(json, kText, sizeof(kText));
        (void)RtcServiceSendWatchMsg(json);
    }));
    EXPECT_EQ(SubscribeFrames(h).size(), 2U);
    const TimerRecord retry = RunningTimers(700).front();
    retry.callback(retry.param);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 3; }, 5000));
    EXPECT_TRUE(Has(SubscribeFrames(h)[2], "\"pSsrcId\":5001")) << SubscribeFrames(h)[2];
    EXPECT_TRUE(RunningTimers(700).empty());
    bool errorSeen = false;
    for (const auto &n : RoomHarness::Of(RTC_NOTIFY_ERROR)) {
        errorSeen = errorSeen || n.BodyAs<RtcErrorCodeInfo>().code == 200015;
    }
    EXPECT_TRUE(errorSeen);
}

TEST(RoomWatching, RefusalWithoutRetryAfterOnlyNotifies)
{
    RoomHarness h(StandIns(true));
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(ReadyWithoutAutoWatch(h, c));
    signal_server::Scenario refusing;
    refusing.answers["SUBS_STREAM"] = signal_server::Answer{200015, "busy", "{}", ""};
    h.Server().SetScenario(refusing);
    int surface = 0;
    const RtcRemoteViewInfo bob = ViewOf("bob", &surface);
    EXPECT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &bob), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_ERROR));
    // The next change goes out at once.
    int other = 0;
    const RtcRemoteViewInfo rebound = ViewOf("bob", &other);
    EXPECT_EQ(VL_RTC_StopRemoteStreamView(c.handle, "bob"), 0U);
    EXPECT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &rebound), 0U);
    EXPECT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 4; }, 5000));
}

TEST(RoomWatching, AudioSubscriptionOfManyUsersAndItsCancel)
{
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(ReadyWithoutAutoWatch(h, c));
    uint32_t subscribed = 99;
    uint32_t refused = 99;
    uint32_t modeWhileJoined = 99;
    ASSERT_TRUE(OnMain(c.handle, [&] {
        std::vector<RtcRoomUser> records(20);
        const size_t size = sizeof(RtcAdaptNotifyStatusParam) + sizeof(RtcRoomUser) * records.size();
        auto *status = static_cast<RtcAdaptNotifyStatusParam *>(KAVO_MALLOC_ZERO(size));
        status->userCount = 20;
        for (uint32_t i = 0; i < 20; ++i) {
            snprintf(status->users[i].userId, sizeof(status->users[i].userId), "u%u", i);
            status->users[i].trigger = 1;
        }
        uint32_t needWatch = 0;
        (void)RtcServiceReportUserStatusByNotifyUsers(status, &needWatch);
        KAVO_FREE(status);
        std::vector<RtcRoomUser *> users;
        for (uint32_t i = 0; i < 20; ++i) {
            RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(Numbered("u", i).c_str());
            if (user != nullptr) {
                user->audioSsrc = 7000 + i;
                users.push_back(user);
            }
        }
        RtcRoomUser *bob = RtcServiceFindOnLineLocalUserByUserId("bob");
        (void)RtcServiceSubscribeRemoteAudio(&bob, 1, 1, 0, 0);
        subscribed = RtcServiceSubscribeRemoteAudio(users.data(), static_cast<uint32_t>(users.size()), 0, 0, 0);
        modeWhileJoined = RtcServiceSetRemoteAudioMode(1);
        (void)MediaCtrlSetRemoteAudioMode(RtcServiceGetRoomId(), 2);
        refused = RtcServiceSubscribeRemoteAudio(&bob, 1, 0, 0, 0);
    }));
    EXPECT_EQ(subscribed, 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 2; }, 5000));
    const std::vector<std::string> frames = SubscribeFrames(h);
    // The first 17 of the 20 are subscribed.
    EXPECT_EQ(Count(frames[1], "\"pUserId\":"), 17U) << frames[1];
    EXPECT_TRUE(Has(frames[1], "\"pUserId\":\"u16\"")) << frames[1];
    EXPECT_FALSE(Has(frames[1], "\"pUserId\":\"u17\"")) << frames[1];
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] { return SubscribeFrames(h, "CANCEL_SUBS_STREAM").size() == 1; }, 5000));
    const std::vector<std::string> cancels = SubscribeFrames(h, "CANCEL_SUBS_STREAM");
    EXPECT_TRUE(Has(cancels[0], "\"pUserId\":\"bob\"")) << cancels[0];
    EXPECT_EQ(modeWhileJoined, 90000006U);
    EXPECT_EQ(refused, 1U);
    // The refusal's error reaches the application through the notify
    // thread, which may come after the cancel reached the server.
    EXPECT_TRUE(signal_server::SignalServer::WaitFor([] { return RoomHarness::HasError(90000033); }, 5000));
}


TEST(RoomWatching, ViewLimitsOfTheRoom)
{
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(ReadyWithoutAutoWatch(h, c));
    // 26 more publishers with one video stream each.
    ASSERT_TRUE(OnMain(c.handle, [] {
        const uint32_t n = 26;
        const size_t size = sizeof(RtcAdaptNotifyStatusParam) + sizeof(RtcRoomUser) * n;
        auto *status = static_cast<RtcAdaptNotifyStatusParam *>(KAVO_MALLOC_ZERO(size));
        status->userCount = n;
        for (uint32_t i = 0; i < n; ++i) {
            snprintf(status->users[i].userId, sizeof(status->users[i].userId), "p%u", i);
            status->users[i].trigger = 1;
        }
        uint32_t needWatch = 0;
        (void)RtcServiceReportUserStatusByNotifyUsers(status, &needWatch);
        KAVO_FREE(status);
        for (uint32_t i = 0; i < n; ++i) {
            RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(Numbered("p", i).c_str());
            if (user != nullptr) {
                user->videoStreamCount = 1;
                user->videoStreams[0].ssrc = 8000 + i;
                user->videoStreams[0].width = 640;
                user->videoStreams[0].height = 360;
                snprintf(user->videoStreams[0].streamUid, sizeof(user->videoStreams[0].streamUid), "%u", 900 + i);
            }
        }
    }));
    int surfaces[26] = {};
    // 17 watched: a batch watch adds nobody and sends nothing.
    for (int i = 0; i < 17; ++i) {
        const RtcRemoteViewInfo view = ViewOf(Numbered("p", i).c_str(), &surfaces[i]);
        ASSERT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &view), 0U) << i;
    }
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 18; }, 5000));
    uint32_t batch = 99;
    uint32_t watched = 0;
    ASSERT_TRUE(OnMain(c.handle, [&] {
        MediaCtrlWatchViewInfo info{};
        (void)RtcServiceSetMediaRemoteView(&info, RtcServiceFindOnLineLocalUserByUserId("p20"));
        batch = RtcServiceBatchWatch(&info, 1);
        watched = MediaCtrlGetWatchedUserCount(RtcServiceGetRoomId());
    }));
    EXPECT_EQ(batch, 0U);
    EXPECT_EQ(watched, 17U);
    // The down-stream table holds 25: the 26th view is refused.
    for (int i = 17; i < 25; ++i) {
        const RtcRemoteViewInfo view = ViewOf(Numbered("p", i).c_str(), &surfaces[i]);
        ASSERT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &view), 0U) << i;
    }
    const RtcRemoteViewInfo late = ViewOf("bob", &surfaces[25]);
    EXPECT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &late), 90000014U);
}


TEST(RoomWatching, RejoinResubscribesAtTheNewRange)
{
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(ReadyWithoutAutoWatch(h, c));
    uint32_t ret = 99;
    ASSERT_TRUE(OnMain(c.handle, [&] {
        MediaCtrlCbBlock *block = nullptr;
        MediaCtrlCbId id = 0;
        if (MediaCtrlRoomBlock(RtcServiceGetRoomId(), &id, &block) == 0 && block != nullptr) {
            block->negotiated.audio.receiveSsrcBegin = 90000;
            block->negotiated.audio.receiveSsrcEnd = 90016;
        }
        ret = RtcServiceSetRemoteAudioForRejoin();
    }));
    EXPECT_EQ(ret, 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 2; }, 5000));
    const std::string frame = SubscribeFrames(h)[1];
    EXPECT_TRUE(Has(frame, "\"cSsrcId\":90000")) << frame;
    EXPECT_TRUE(Has(frame, "\"pUserId\":\"bob\"")) << frame;
}

}  // namespace

namespace {

// A joined connection with bob announced and automatic watching off (only
// his audio subscription went out); TestClock runs the room timers on the
// test clock.
template <bool TestClock>
class ReadyRoom : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.Up());
        c.emplace();
        ASSERT_NO_FATAL_FAILURE(ReadyWithoutAutoWatch(h, *c));
    }
    void TearDown() override { c.reset(); }

    RoomHarness h{StandIns(TestClock)};
    std::optional<Connection> c;
};
using WatchingRoom = ReadyRoom<false>;
using WatchingRoomOnTestClock = ReadyRoom<true>;

bool HasPull(const std::string &prefix)
{
    for (const std::string &pull : Pulls()) {
        if (pull.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// A remote user's screen share as the stream notifications report it to the
// room's table (main thread).
void ReportShare(const char *userId, uint32_t ssrc, uint32_t width, uint32_t height, const char *streamUid)
{
    RtcAuxStreamReport report{};
    std::strncpy(report.userId, userId, sizeof(report.userId) - 1);
    report.ssrc = ssrc;
    report.width = width;
    report.height = height;
    report.maxMbps = 2000;
    std::strncpy(report.streamUid, streamUid, sizeof(report.streamUid) - 1);
    (void)RtcServiceReportAuxInfo(RtcServiceGetRoomId(), &report);
}

TEST_F(WatchingRoom, ScreenShareIsWatchedThroughItsDownStream)
{
    int surface = 0;
    const RtcRemoteViewInfo share = ViewOf("bob", &surface);
    // Bob shares nothing yet.
    EXPECT_EQ(VL_RTC_StartRemoteAuxiliaryStreamView(c->handle, &share), 90000008U);
    uint32_t hasAux = 0;
    ASSERT_TRUE(OnMain(c->handle, [&] {
        // Another user's share comes first in the table.
        ReportShare("zed", 5400, 1280, 720, "66");
        ReportShare("bob", 5500, 1920, 1080, "88");
        hasAux = RtcServiceUserHasAux("bob");
    }));
    ASSERT_EQ(hasAux, 1U);
    EXPECT_EQ(VL_RTC_StartRemoteAuxiliaryStreamView(c->handle, &share), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 2; }, 5000));
    const std::string watch = SubscribeFrames(h)[1];
    EXPECT_TRUE(Has(watch, "\"pSsrcId\":5500")) << watch;
    EXPECT_TRUE(Has(watch, "\"pStreamUid\":88")) << watch;
    EXPECT_TRUE(Has(watch, "\"pUserId\":\"bob\"")) << watch;
    EXPECT_TRUE(HasPull("aux 0 bob:")) << testing::PrintToString(Pulls());
    // The same share again needs no signal; stopping it tells the server.
    EXPECT_EQ(VL_RTC_StartRemoteAuxiliaryStreamView(c->handle, &share), 0U);
    EXPECT_EQ(VL_RTC_StopRemoteAuxiliaryStreamView(c->handle, "bob"), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 3; }, 5000));
    EXPECT_FALSE(Has(SubscribeFrames(h)[2], "\"pSsrcId\":5500")) << SubscribeFrames(h)[2];
    EXPECT_TRUE(HasPull("aux 2 bob:")) << testing::PrintToString(Pulls());
}

TEST_F(WatchingRoom, PullStreamRecordsFollowWatchesSubscriptionsAndDepartures)
{
    // Bob's audio was subscribed automatically (subscribed mode 1); the
    // record follows the server's answer, which may still be on its way.
    EXPECT_TRUE(signal_server::SignalServer::WaitFor([] { return HasPull("audio1 0 bob:"); }, 5000))
        << testing::PrintToString(Pulls());
    int surface = 0;
    const RtcRemoteViewInfo bob = ViewOf("bob", &surface);
    ASSERT_EQ(VL_RTC_StartRemoteStreamView(c->handle, &bob), 0U);
    ASSERT_TRUE(HasPull("video 0 bob:")) << testing::PrintToString(Pulls());
    const std::string started = Pulls().back();
    const std::string ssrc = started.substr(started.find(':'));
    ASSERT_EQ(VL_RTC_StopRemoteStreamView(c->handle, "bob"), 0U);
    EXPECT_TRUE(HasPull("video 2 bob" + ssrc)) << testing::PrintToString(Pulls());
    ASSERT_EQ(VL_RTC_StartRemoteStreamView(c->handle, &bob), 0U);
    // Watching again after a reconnection stops and restarts each record.
    size_t before = Pulls().size();
    ASSERT_TRUE(OnMain(c->handle, [] { (void)RtcServiceWatchAgain(); }));
    std::vector<std::string> again = Pulls();
    ASSERT_EQ(again.size(), before + 2) << testing::PrintToString(again);
    EXPECT_EQ(again[before], "video 2 bob" + ssrc);
    EXPECT_EQ(again[before + 1], "video 0 bob" + ssrc);
    // Bob leaves: his video and audio records stop.
    before = Pulls().size();
    uint32_t ret = 99;
    ASSERT_TRUE(OnMain(c->handle, [&] { ret = RtcServiceUserOfflineStopPullStreamstats(RtcServiceGetRoomId(), "bob"); }));
    EXPECT_EQ(ret, 0U);
    const std::vector<std::string> pulls = Pulls();
    ASSERT_EQ(pulls.size(), before + 2) << testing::PrintToString(pulls);
    EXPECT_EQ(pulls[before].rfind("video 2 bob:", 0), 0U) << pulls[before];
    EXPECT_EQ(pulls[before + 1].rfind("audio1 2 bob:", 0), 0U) << pulls[before + 1];
}

// Bob publishes again: a watched stream whose size now differs from what
// its stream type selects has its pull record stopped; the same sizes stop
// nothing.
TEST_F(WatchingRoom, RepublishedSizeChangeStopsTheWatchedStreamsRecord)
{
    int surface = 0;
    const RtcRemoteViewInfo bob = ViewOf("bob", &surface);
    ASSERT_EQ(VL_RTC_StartRemoteStreamView(c->handle, &bob), 0U);
    ASSERT_TRUE(HasPull("video 0 bob:")) << testing::PrintToString(Pulls());
    const std::string started = Pulls().back();
    const std::string ssrc = started.substr(started.find(':'));
    size_t unchanged = 0;
    size_t resized = 0;
    uint32_t sameRet = 99;
    uint32_t resizedRet = 99;
    ASSERT_TRUE(OnMain(c->handle, [&] {
        RtcRoomUser copy = *RtcServiceFindOnLineLocalUserByUserId("bob");
        sameRet = RtcServiceAppsetPullStreamStopstats(&copy, copy.videoStreams);
        unchanged = Pulls().size();
        copy.videoStreams[0].width = 640;
        copy.videoStreams[0].height = 360;
        resizedRet = RtcServiceAppsetPullStreamStopstats(&copy, copy.videoStreams);
        resized = Pulls().size();
    }));
    EXPECT_EQ(sameRet, 0U);
    EXPECT_EQ(resizedRet, 0U);
    const std::vector<std::string> pulls = Pulls();
    ASSERT_EQ(resized, unchanged + 1) << testing::PrintToString(pulls);
    EXPECT_EQ(pulls[unchanged], "video 2 bob" + ssrc);
}

// Bob publishes a large and a small stream; asking for his low stream while
// he is watched sends a watch of the small one.
TEST_F(WatchingRoom, LowStreamTypeOfAWatchedUserWatchesHisSmallStream)
{
    signal_server::VideoStream large;
    large.ssrc = 5001;
    large.streamUid = 77;
    large.width = 1280;
    large.height = 720;
    signal_server::VideoStream small = large;
    small.ssrc = 5002;
    small.streamUid = 79;
    small.width = 320;
    small.height = 180;
    h.Server().Push(1, signal_server::StreamNotify("PUSH_STREAM_NOTIFY", "n-3", "bob", {large, small}, {}));
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] {
            uint32_t count = 0;
            (void)OnMain(c->handle, [&] {
                const RtcRoomUser *bob = RtcServiceFindOnLineLocalUserByUserId("bob");
                count = bob != nullptr ? bob->videoStreamCount : 0;
            });
            return count == 2;
        },
        5000));
    int surface = 0;
    const RtcRemoteViewInfo bob = ViewOf("bob", &surface);
    ASSERT_EQ(VL_RTC_StartRemoteStreamView(c->handle, &bob), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 2; }, 5000));
    EXPECT_TRUE(Has(SubscribeFrames(h)[1], "\"pSsrcId\":5001")) << SubscribeFrames(h)[1];
    EXPECT_EQ(VL_RTC_SetRemoteVideoStreamType(c->handle, "bob", 1), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 3; }, 5000));
    EXPECT_TRUE(Has(SubscribeFrames(h)[2], "\"pSsrcId\":5002")) << SubscribeFrames(h)[2];
}

TEST_F(WatchingRoom, LeavingStopsTheAudioRecordOnlyInTheTopThreeMode)
{
    size_t subscribed = 0;
    size_t topThree = 0;
    ASSERT_TRUE(OnMain(c->handle, [&] {
        (void)RtcServiceStopAudioThreePullStreamstats();
        subscribed = Pulls().size();
        (void)MediaCtrlSetRemoteAudioMode(RtcServiceGetRoomId(), MEDIA_CTRL_AUDIO_MODE_TOP_THREE);
        (void)RtcServiceStopAudioThreePullStreamstats();
        topThree = Pulls().size();
    }));
    EXPECT_EQ(topThree, subscribed + 1);
    EXPECT_EQ(Pulls().back(), "audio2 2 :0");
}

// Carol is not in the room when the application sets up bob's and her
// views: bob is watched at once and the request waits on the retry timer.
void SetUpBobAndAbsentCarol(RoomHarness &h, const Connection &c)
{
    static int surfaces[2] = {};
    const RtcRemoteViewInfo views[2] = {ViewOf("bob", &surfaces[0]), ViewOf("carol", &surfaces[1])};
    ASSERT_EQ(VL_RTC_SetupAllRemoteView(c.handle, 2, views), 0U);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 2; }, 5000));
    EXPECT_TRUE(Has(SubscribeFrames(h)[1], "\"pUserId\":\"bob\"")) << SubscribeFrames(h)[1];
    EXPECT_FALSE(Has(SubscribeFrames(h)[1], "\"pUserId\":\"carol\"")) << SubscribeFrames(h)[1];
    EXPECT_TRUE(HasPull("video 0 bob:")) << testing::PrintToString(Pulls());
    ASSERT_EQ(RunningTimers(RTC_WATCH_SETUP_ALL_RETRY_MS).size(), 1U);
}

// Whether the user has a video down stream in the connection's room.
bool Watched(const Connection &c, const char *userId)
{
    uint32_t watched = 0;
    const bool ran = OnMain(c.handle, [&] { watched = MediaCtrlUserInWatchStream(RtcServiceGetRoomId(), userId); });
    return ran && watched == 1;
}

// Carol arrives without streams yet: she is watched (her down stream made)
// though the watch can name only the streams already published.
void CarolArrives(RoomHarness &h)
{
    signal_server::UserStatus carol;
    carol.userId = "carol";
    carol.userUid = 43;
    h.Server().Push(1, signal_server::NotifyStatus("n-3", {carol}));
}

TEST_F(WatchingRoom, SetUpAllRefusedByTheDirectionLeavesTheTablesAndRecordsAlone)
{
    // The room may only send video: the set-up-all is refused, and the
    // statistics' rebuild of the tables (which checks no direction) must
    // not run after the refusal.
    ASSERT_TRUE(OnMain(c->handle, [] {
        MediaCtrlCbBlock *block = nullptr;
        MediaCtrlCbId id = 0;
        if (MediaCtrlRoomBlock(RtcServiceGetRoomId(), &id, &block) == 0) {
            block->negotiated.video.cap.direction = MEDIA_CTRL_DIR_SENDONLY;
        }
    }));
    int surface = 0;
    const RtcRemoteViewInfo views[1] = {ViewOf("bob", &surface)};
    EXPECT_EQ(VL_RTC_SetupAllRemoteView(c->handle, 1, views), 90000008U);
    EXPECT_FALSE(Watched(*c, "bob"));
    EXPECT_FALSE(HasPull("video 0 bob:")) << testing::PrintToString(Pulls());
}

TEST_F(WatchingRoomOnTestClock, SetUpAllWatchesAnAbsentUserWhenItArrives)
{
    ASSERT_NO_FATAL_FAILURE(SetUpBobAndAbsentCarol(h, *c));
    CarolArrives(h);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 3; }, 5000));
    const std::string watch = SubscribeFrames(h)[2];
    EXPECT_TRUE(Has(watch, "\"pUserId\":\"bob\"")) << watch;
    EXPECT_TRUE(Watched(*c, "carol"));
    EXPECT_TRUE(Watched(*c, "bob"));
    EXPECT_TRUE(RunningTimers(RTC_WATCH_SETUP_ALL_RETRY_MS).empty());
}

TEST_F(WatchingRoomOnTestClock, SetUpAllRetryTimerWatchesThePresentUsersAndLateArrivalsStillFollow)
{
    ASSERT_NO_FATAL_FAILURE(SetUpBobAndAbsentCarol(h, *c));
    // Nobody arrived: when the timer fires the present users are watched
    // once more and the timer is gone.
    const TimerRecord retry = RunningTimers(RTC_WATCH_SETUP_ALL_RETRY_MS).front();
    retry.callback(retry.param);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 3; }, 5000));
    EXPECT_TRUE(Has(SubscribeFrames(h)[2], "\"pUserId\":\"bob\"")) << SubscribeFrames(h)[2];
    EXPECT_FALSE(Watched(*c, "carol"));
    EXPECT_TRUE(RunningTimers(RTC_WATCH_SETUP_ALL_RETRY_MS).empty());
    // Carol's request is still recorded: her arrival watches her.
    CarolArrives(h);
    ASSERT_TRUE(signal_server::SignalServer::WaitFor([&] { return SubscribeFrames(h).size() == 4; }, 5000));
    EXPECT_TRUE(Watched(*c, "carol"));
}

}  // namespace

namespace {

// The audio record of a subscription follows the user's audio states: a
// user whose audio or audio stream is off is left out, one whose states
// are both unknown is marked as having running statistics.
struct SubscribeStatsCase {
    const char *name;
    uint32_t audioStatus;
    uint32_t audioStreamStatus;
    uint32_t muted;
    const char *record; /* "" for none */
    uint32_t active;
};

class SubscribeStats : public WatchingRoom, public ::testing::WithParamInterface<SubscribeStatsCase> {};

TEST_P(SubscribeStats, RecordFollowsTheUsersAudioStates)
{
    const SubscribeStatsCase &k = GetParam();
    std::vector<std::string> added;
    uint32_t active = 99;
    ASSERT_TRUE(OnMain(c->handle, [&] {
        RtcRoomUser *bob = RtcServiceFindOnLineLocalUserByUserId("bob");
        if (bob == nullptr) {
            return;
        }
        bob->audioStatus = k.audioStatus;
        bob->audioStreamStatus = k.audioStreamStatus;
        bob->audioPullStatsActive = 0;
        MediaCtrlAudioDownStream changed[MEDIA_CTRL_AUDIO_DOWN_STREAMS] = {};
        changed[0].inUse = 1;
        changed[0].ssrc = 7000;
        std::strncpy(changed[0].userId, "bob", sizeof(changed[0].userId) - 1);
        const size_t before = Pulls().size();
        RtcServiceSetSubscribestats(MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE, k.muted, changed);
        const std::vector<std::string> pulls = Pulls();
        added.assign(pulls.begin() + static_cast<std::ptrdiff_t>(before), pulls.end());
        active = bob->audioPullStatsActive;
    }));
    const std::vector<std::string> expected =
        k.record[0] != '\0' ? std::vector<std::string>{k.record} : std::vector<std::string>{};
    EXPECT_EQ(added, expected);
    EXPECT_EQ(active, k.active);
}

INSTANTIATE_TEST_SUITE_P(
    States, SubscribeStats,
    ::testing::Values(SubscribeStatsCase{"BothUnknownStartsAndMarks", 0, 0, 0, "audio1 0 bob:7000", 1},
                      SubscribeStatsCase{"BothOnStartsWithoutMark", 1, 1, 0, "audio1 0 bob:7000", 0},
                      SubscribeStatsCase{"AudioOffIsLeftOut", 2, 0, 0, "", 0},
                      SubscribeStatsCase{"StreamOffIsLeftOut", 1, 2, 0, "", 0},
                      SubscribeStatsCase{"CancelStops", 1, 1, 1, "audio1 2 bob:7000", 0}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Tracking records of the watches and audio subscriptions.
// The bodies (members after the head's sixteen) of the records of one
// track id delivered so far.
std::vector<nlohmann::ordered_json> RecordBodies(stats_test::DeliveryRecorder &delivered, uint32_t trackId)
{
    std::vector<nlohmann::ordered_json> bodies;
    for (const stats_test::Delivered &d : delivered.Records()) {
        if (d.trackId != trackId) {
            continue;
        }
        const nlohmann::ordered_json all = nlohmann::ordered_json::parse(d.json);
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        size_t i = 0;
        for (auto it = all.begin(); it != all.end(); ++it, ++i) {
            if (i >= 16) {
                body[it.key()] = it.value();
            }
        }
        bodies.push_back(body);
    }
    return bodies;
}

bool WaitBodies(stats_test::DeliveryRecorder &delivered, uint32_t trackId, size_t count)
{
    return signal_server::SignalServer::WaitFor([&] { return RecordBodies(delivered, trackId).size() >= count; },
                                                5000);
}

signal_server::Answer MakeAnswer(int resultCode, const std::string &message, const std::string &body)
{
    signal_server::Answer answer;
    answer.resultCode = resultCode;
    answer.resultMessage = message;
    answer.body = body;
    return answer;
}

// Answers every SUBS_STREAM from now on with this answer.
void AnswerSubscriptions(RoomHarness &h, const signal_server::Answer &answer)
{
    signal_server::Scenario scenario;
    scenario.answers["SUBS_STREAM"] = answer;
    h.Server().SetScenario(scenario);
}

// The local receive SSRCs of bob's watched video stream and of his audio
// down stream (0 when none).
struct BobsStreams {
    uint32_t video = 0;
    uint32_t audio = 0;
};
BobsStreams BobsDownStreams(RtcRoomHandle handle)
{
    BobsStreams found;
    (void)OnMain(handle, [&] {
        MediaCtrlCbBlock *block = nullptr;
        MediaCtrlCbId id = 0;
        if (MediaCtrlRoomBlock(RtcServiceGetRoomId(), &id, &block) != 0 || block == nullptr) {
            return;
        }
        for (const MediaCtrlDownStream &s : block->downStreams) {
            if (s.inUse == 1 && std::strcmp(s.userId, "bob") == 0) {
                found.video = s.ssrc;
            }
        }
        for (const MediaCtrlAudioDownStream &s : block->audioDownStreams) {
            if (s.inUse == 1 && std::strcmp(s.userId, "bob") == 0) {
                found.audio = s.ssrc;
            }
        }
    });
    return found;
}

// The "streams" member naming bob with that SSRC.
nlohmann::ordered_json BobWith(uint32_t ssrc)
{
    return nlohmann::ordered_json::array({nlohmann::ordered_json{{"uid", "bob"}, {"ssrc", ssrc}}});
}

// Bob announced without being watched; his audio subscription and then a
// watch of his video are answered by the server one at a time.
TEST(RoomWatching, AnsweredWatchAndSubscriptionRecordBobsStreams)
{
    stats_test::DeliveryRecorder delivered;
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(
        JoinAndAnnounceBob(h, c, 1, MakeAnswer(0, "success", R"({"audioUpstreams":[{"puserId":"bob","code":0}]})")));
    ASSERT_TRUE(WaitBodies(delivered, RTC_STATS_TRACK_AUDIO_SUBSCRIBE, 1));
    const auto subscribes = RecordBodies(delivered, RTC_STATS_TRACK_AUDIO_SUBSCRIBE);
    ASSERT_EQ(subscribes.size(), 1U);
    EXPECT_EQ(subscribes[0]["policy"], 2);
    EXPECT_EQ(subscribes[0]["action"], 0);
    EXPECT_EQ(subscribes[0]["result"], 0);
    const uint32_t audioSsrc = BobsDownStreams(c.handle).audio;
    ASSERT_NE(audioSsrc, 0U);
    EXPECT_EQ(subscribes[0]["streams"], BobWith(audioSsrc));

    AnswerSubscriptions(h, MakeAnswer(0, "success", R"({"videoUpstreams":[{"pUserId":"bob","code":0}]})"));
    int surface = 0;
    const RtcRemoteViewInfo bob = ViewOf("bob", &surface);
    ASSERT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &bob), 0U);
    ASSERT_TRUE(WaitBodies(delivered, RTC_STATS_TRACK_WATCH, 1));
    const uint32_t ssrc = BobsDownStreams(c.handle).video;
    ASSERT_NE(ssrc, 0U);
    const auto watches = RecordBodies(delivered, RTC_STATS_TRACK_WATCH);
    ASSERT_EQ(watches.size(), 1U);
    EXPECT_EQ(watches[0]["action"], "watch");
    EXPECT_EQ(watches[0]["ssrc_list"], std::to_string(ssrc));
    EXPECT_EQ(watches[0]["uid_list"], "bob");
    EXPECT_EQ(watches[0]["img_list"], "720p");
    EXPECT_EQ(watches[0]["stream_uid_list"], "77");
    EXPECT_EQ(watches[0]["result"], 0);
    EXPECT_EQ(watches[0]["failMessage"], "");

    // The join's records: three device lists, the route twice and the
    // camera, which names the front camera as nothing was switched.
    EXPECT_EQ(RecordBodies(delivered, RTC_STATS_TRACK_DEVICE_LIST).size(), 3U);
    bool frontCamera = false;
    for (const auto &body : RecordBodies(delivered, RTC_STATS_TRACK_SET_DEVICE)) {
        frontCamera = frontCamera || (body["type"] == 2 && body["name"] == "front camera" && body["opt"] == 6);
    }
    EXPECT_TRUE(frontCamera);
}

TEST(RoomWatching, RefusedWatchAndSubscriptionAreRecordedWithTheServersAnswer)
{
    stats_test::DeliveryRecorder delivered;
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(JoinAndAnnounceBob(h, c, 1, MakeAnswer(400013, "no such stream", "{}")));
    ASSERT_TRUE(WaitBodies(delivered, RTC_STATS_TRACK_AUDIO_SUBSCRIBE, 1));
    int surface = 0;
    const RtcRemoteViewInfo bob = ViewOf("bob", &surface);
    ASSERT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &bob), 0U);
    ASSERT_TRUE(WaitBodies(delivered, RTC_STATS_TRACK_WATCH, 1));
    const auto watches = RecordBodies(delivered, RTC_STATS_TRACK_WATCH);
    ASSERT_EQ(watches.size(), 1U);
    EXPECT_EQ(watches[0]["result"], 2);
    EXPECT_EQ(watches[0]["failMessage"], "400013 no such stream");
    const auto subscribes = RecordBodies(delivered, RTC_STATS_TRACK_AUDIO_SUBSCRIBE);
    ASSERT_EQ(subscribes.size(), 1U);
    EXPECT_EQ(subscribes[0]["result"], 2);
    const uint32_t audioSsrc = BobsDownStreams(c.handle).audio;
    ASSERT_NE(audioSsrc, 0U);
    EXPECT_EQ(subscribes[0]["streams"], BobWith(audioSsrc));
}

}  // namespace

namespace {

// Muting and unmuting all remote audio in the top-three mode: each change
// is recorded with media control's mode after it and its top-N count, and
// muting stops the top-three pull-stream record.
TEST(RoomWatching, MutingAllRemoteAudioRecordsTheApplicationsSetting)
{
    stats_test::DeliveryRecorder delivered;
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(JoinAndAnnounceBob(h, c, 1));
    // The room and media control in the top-three mode.
    ASSERT_TRUE(OnMain(c.handle, [] {
        RtcServiceGetRoomCfg()->remoteAudioMode = MEDIA_CTRL_AUDIO_MODE_TOP_THREE;
        (void)MediaCtrlSetRemoteAudioMode(RtcServiceGetRoomId(), MEDIA_CTRL_AUDIO_MODE_TOP_THREE);
    }));
    ASSERT_EQ(VL_RTC_MuteAllRemoteAudio(c.handle, 1), 0U);
    ASSERT_TRUE(WaitBodies(delivered, RTC_STATS_TRACK_APPSET_AUDIO_DOWN_STREAM, 1));
    ASSERT_EQ(VL_RTC_MuteAllRemoteAudio(c.handle, 0), 0U);
    ASSERT_TRUE(WaitBodies(delivered, RTC_STATS_TRACK_APPSET_AUDIO_DOWN_STREAM, 2));
    uint32_t topN = 99;
    ASSERT_TRUE(OnMain(c.handle, [&] { (void)MediaCtrlGetTopNVoice(RtcServiceGetRoomId(), &topN); }));
    const auto bodies = RecordBodies(delivered, RTC_STATS_TRACK_APPSET_AUDIO_DOWN_STREAM);
    ASSERT_EQ(bodies.size(), 2U);
    const uint32_t policies[] = {2, 3};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(bodies[i]["request_id"].get<std::string>().empty());
        EXPECT_EQ(bodies[i]["policy"], policies[i]) << i;
        EXPECT_EQ(bodies[i]["topn"], topN) << i;
        EXPECT_EQ(bodies[i]["result"], 0) << i;
    }
    EXPECT_NE(bodies[0]["request_id"], bodies[1]["request_id"]);
    EXPECT_TRUE(HasPull("audio2 2 :0")) << testing::PrintToString(Pulls());
}

}  // namespace

namespace {

// A refusal asking to retry later starts the retry timer and writes no
// watch record.
TEST(RoomWatching, RefusalThatIsRetriedLaterWritesNoWatchRecord)
{
    stats_test::DeliveryRecorder delivered;
    RoomHarness h(StandIns());
    ASSERT_TRUE(h.Up());
    Connection c;
    ASSERT_NO_FATAL_FAILURE(ReadyWithoutAutoWatch(h, c));
    AnswerSubscriptions(h, MakeAnswer(200015, "busy", R"({"retry_after":60000})"));
    int surface = 0;
    const RtcRemoteViewInfo bob = ViewOf("bob", &surface);
    ASSERT_EQ(VL_RTC_StartRemoteStreamView(c.handle, &bob), 0U);
    // The answer was handled once the retry timer runs; a marker posted
    // from the service main thread after that comes behind any record the
    // handler wrote.
    bool retrying = false;
    ASSERT_TRUE(signal_server::SignalServer::WaitFor(
        [&] {
            (void)OnMain(c.handle, [&] {
                const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
                retrying = cb != nullptr && cb->watch.watchRetryTimer != nullptr;
            });
            return retrying;
        },
        5000));
    ASSERT_TRUE(OnMain(c.handle, [] { (void)RtcServiceTrackScreenShare(1, "marker"); }));
    ASSERT_TRUE(WaitBodies(delivered, RTC_STATS_TRACK_SCREEN_SHARE, 1));
    EXPECT_TRUE(RecordBodies(delivered, RTC_STATS_TRACK_WATCH).empty());
}

}  // namespace
