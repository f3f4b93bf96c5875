// The notify dispatch: each notify of a connection's room becomes the
// handler calls of its row, engine-level notifies reach the engine handler,
// the default connection relays to the engine handler (the volume report
// among them), and raw frames reach the frame operations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api/vrtc_connection_impl.h"
#include "api/vrtc_notify_lists.h"
#include "api_fixture.h"
#include "dodada/rtc_notify_bodies.h"
#include "signalling/rtc_sig_parse.h"

namespace {

using namespace api_test;
using flat_api_test::Recorder;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

using Body = std::vector<uint8_t>;

template <typename T>
Body BytesOf(const T &record)
{
    const auto *p = reinterpret_cast<const uint8_t *>(&record);
    return Body(p, p + sizeof(record));
}

template <size_t N>
void Text(char (&dest)[N], const std::string &text)
{
    ASSERT_LT(text.size(), N);
    std::memcpy(dest, text.c_str(), text.size() + 1);
}

// One stream packet entry of the media transport: user id first, the
// received count after it.
struct PktEntry {
    VRTCStreamPktEntryHead head;
    uint8_t rest[152 - sizeof(VRTCStreamPktEntryHead)];
};
static_assert(sizeof(PktEntry) == 152);

PktEntry Pkt(const char *userId, uint64_t count)
{
    PktEntry e{};
    std::strncpy(e.head.userId, userId, sizeof(e.head.userId) - 1);
    e.head.recvPacketCount = count;
    return e;
}

Body VideoStats(uint32_t local, uint32_t remote)
{
    RtcNotifyVideoStatsInfo s{};
    s.localStats.counts = local;
    for (uint32_t i = 0; i < RTC_MAX_LOCAL_VIDEO_STATS; ++i) {
        s.localStats.statsInfo[i].width = 640;
    }
    s.remoteStats.counts = remote;
    for (uint32_t i = 0; i < RTC_MAX_REMOTE_VIDEO_STATS; ++i) {
        std::snprintf(s.remoteStats.statsInfo[i].userId, sizeof(s.remoteStats.statsInfo[i].userId), "u-r%u", i);
        s.remoteStats.statsInfo[i].bitRate = 100 + i;
    }
    return BytesOf(s);
}

Body PublishStates(int32_t count)
{
    RtcAdaptRtmpStateParam s{};
    s.urlCount = count;
    for (uint32_t i = 0; i < RTC_ADAPT_RTMP_MAX_URLS; ++i) {
        std::snprintf(s.urls[i].url, sizeof(s.urls[i].url), "rtmp://host/%u", i);
        s.urls[i].status = 1;
    }
    std::strcpy(s.taskId, "task-1");
    return BytesOf(s);
}

// A volume report naming count users u0, u1, ... at volumes 10, 20, ...
// (every entry of the body filled, whatever the count says).
Body VolumeReport(uint32_t count, uint32_t total)
{
    RtcNotifyUsersVolumeReportInfo v{};
    for (uint32_t i = 0; i < RTC_MAX_VOLUME_USERS; ++i) {
        std::snprintf(v.userVolumeInfo[i].userId, sizeof(v.userVolumeInfo[i].userId), "u%u", i);
        v.userVolumeInfo[i].volume = 10 * (i + 1);
    }
    v.userNumber = count;
    v.totalVolume = total;
    return BytesOf(v);
}

// The handler call a volume report of the first count users becomes.
std::string VolumeCall(uint32_t count, int total)
{
    std::string list = std::to_string(count) + ":";
    for (uint32_t i = 0; i < count; ++i) {
        list += "u" + std::to_string(i) + "=" + std::to_string(10 * (i + 1)) + ";";
    }
    return dodada_test::Call("onUserVolumeStatsNotify", list.c_str(), total);
}

struct NotifyRow {
    const char *name;
    uint32_t id;
    int32_t infoCode;
    std::function<Body()> body;  // none: the notify carries no body
    std::vector<std::string> calls;
    std::vector<std::string> glue;
};

void PrintTo(const NotifyRow &row, std::ostream *os)
{
    *os << row.name;
}

const NotifyRow kConnectionRows[] = {
    {"interrupted has fixed state and text", 62, 0, nullptr,
     {"onConnectionChangedNotify(6,6,The connection  is interrupted, please check the network.)"}, {}},
    {"lost has fixed state and reason", 63, 0, nullptr, {"onConnectionChangedNotify(5,22,The connection is lost)"}, {}},
    {"first remote audio is audio state 2 reason 3", 53, 0,
     [] {
         RtcNotifyFirstRemoteAudioDecodedInfo b{};
         Text(b.userId, "u7");
         b.elapsed = 99;
         return BytesOf(b);
     },
     {"onRemoteAudioStateChange(u7,2,3)"}, {}},
    {"publish states always report state 111", 76, 0, [] { return PublishStates(2); },
     {"onStreamPublishStateChangedNotify(111,task-1,2,rtmp://host/1)"}, {}},
    {"publish states keep the five entries the list holds", 76, 0, [] { return PublishStates(9); },
     {"onStreamPublishStateChangedNotify(111,task-1,5,rtmp://host/4)"}, {}},
    {"publish start result", 73, 0,
     [] {
         RtcAdaptRtmpResultParam r{};
         r.resultCode = 4;
         std::strcpy(r.taskId, "task-9");
         return BytesOf(r);
     },
     {"onStartPublishStream(4,task-9)"}, {}},
    {"watch result without entries is dropped", 59, 0,
     [] {
         RtcNotifyWatchResultInfo w{};
         w.code = 7;
         return BytesOf(w);
     },
     {}, {}},
    {"watch result with entries", 59, 0,
     [] {
         RtcNotifyWatchResultInfo w{};
         w.counts = 2;
         w.code = 7;
         std::strcpy(w.errMsg, "partly");
         w.results[0].code = 404;
         return BytesOf(w);
     },
     {"onWatchResult(7,partly,2,404)"}, {}},
    {"volume report: each user's volume and the total", 30, 0, [] { return VolumeReport(2, 80); },
     {VolumeCall(2, 80)}, {}},
    {"volume report counting more users than its list holds keeps the list", 30, 0,
     [] { return VolumeReport(40, 90); }, {VolumeCall(RTC_MAX_VOLUME_USERS, 90)}, {}},
    {"video statistics: both lists, then the remote list alone", 17, 0, [] { return VideoStats(2, 3); },
     {"onVideoStatsNotify(ptr,2,ptr,3,u-r2)", "onRemoteVideoStatsNotify(ptr,3,100)"}, {}},
    {"video statistics without remote entries pass null", 17, 0, [] { return VideoStats(2, 0); },
     {"onVideoStatsNotify(ptr,2,null,0,-)", "onRemoteVideoStatsNotify(null,0,-1)"}, {}},
    {"video statistics counts are bounded by the lists' room", 17, 0, [] { return VideoStats(9, 300); },
     {"onVideoStatsNotify(ptr,5,ptr,25,u-r24)", "onRemoteVideoStatsNotify(ptr,25,100)"}, {}},
    {"a statistics user id without terminator is cut to 64 characters", 17, 0,
     [] {
         Body body = VideoStats(0, 1);
         auto *s = reinterpret_cast<RtcNotifyVideoStatsInfo *>(body.data());
         std::memset(s->remoteStats.statsInfo[0].userId, 'x', sizeof(s->remoteStats.statsInfo[0].userId));
         return body;
     },
     {"onVideoStatsNotify(null,0,ptr,1," + std::string(64, 'x') + ")", "onRemoteVideoStatsNotify(ptr,1,100)"}, {}},
    {"audio statistics with no local entry", 19, 0,
     [] {
         RtcNotifyAudioStatsInfo a{};
         a.remoteStats.counts = 2;
         return BytesOf(a);
     },
     {"onAudioStatsNotify(null,0,ptr,2)"}, {}},
    {"voice activation without a body still reports", 39, 0, nullptr, {"onVoiceActivatedUserIdChanged(null)"}, {}},
    {"voice activation carries the user id text", 39, 0, [] { return Body{'u', '9', 0}; },
     {"onVoiceActivatedUserIdChanged(u9)"}, {}},
    {"sub-stream gone releases its view", 22, 0,
     [] {
         RtcNotifySubstreamAvailableInfo a{};
         Text(a.userId, "u1");
         return BytesOf(a);
     },
     {"onUserAuxiliaryStreamAvailable(u1,false)"}, {"setSurfaceNullFromIndex(null)"}},
    {"sub-stream available is any non-zero value", 22, 0,
     [] {
         RtcNotifySubstreamAvailableInfo a{};
         Text(a.userId, "u1");
         a.available = 5;
         return BytesOf(a);
     },
     {"onUserAuxiliaryStreamAvailable(u1,true)"}, {}},
    {"join success turns the call audio route on", 3, 0,
     [] {
         RtcNotifyJoinRoomSuccessInfo j{};
         Text(j.roomId, "room-n");
         Text(j.userId, "u1");
         return BytesOf(j);
     },
     {"onJoinSuccess(u1)"}, {"enableAudioRouteInCall(true)"}},
    {"leave carries its statistics and turns the route off", 4, 0,
     [] {
         RtcNotifyLeaveRoomInfo l{};
         l.reason = 3;
         l.statsInfo.mildlyFrozenCounts = 1;
         l.statsInfo.totalActiveTime = 5;
         return BytesOf(l);
     },
     {"onLeaveRoom(3,1,5)"}, {"enableAudioRouteInCall(false)"}},
    {"join failure", 18, 0,
     [] {
         RtcNotifyJoinRoomFailureInfo e{};
         e.code = 90000001;
         Text(e.msg, "refused");
         return BytesOf(e);
     },
     {"onJoinRoomFailure(90000001,refused)"}, {}},
    {"first remote video: both overloads", 7, 0,
     [] {
         RtcNotifyFirstRemoteVideoDecodedInfo f{};
         Text(f.userId, "u2");
         f.width = 320;
         f.height = 180;
         f.elapsed = 40;
         return BytesOf(f);
     },
     {"onFirstRemoteVideoDecoded(u2,320,180)", "onFirstRemoteVideoDecoded(u2,320,180,40)"}, {}},
    {"remote user offline releases both views first", 6, 0,
     [] {
         RtcNotifyUserOfflineInfo u{};
         Text(u.userId, "u3");
         u.reason = 2;
         return BytesOf(u);
     },
     {"onRemoteUserOffline(u3,2)"}, {"setSurfaceNullFromIndex(null)", "setSurfaceNullFromIndex(null)"}},
    {"a body row without a body is dropped", 18, 0, nullptr, {}, {}},
    {"an engine-level id is not a connection event", 9, 0,
     [] { return BytesOf(RtcNotifyDeviceChangeInfo{}); }, {}, {}},
    {"stream packet counts: video entries, then the sub-stream", 46, 0, nullptr,
     {"onMediaStreamRecvPktNotify(3,(v1,10,false)(v2,20,false)(a1,30,true))"}, {}},
};

class ConnectionNotify : public EngineTest, public ::testing::WithParamInterface<NotifyRow> {};

TEST_P(ConnectionNotify, BecomesItsHandlerCalls)
{
    const NotifyRow &row = GetParam();
    ConnectionHandler handler;
    IVRTCEngine *engine = Engine();
    auto *connection = static_cast<IVRTCConnectionImpl *>(engine->createConnection("room-n", &handler));
    ASSERT_NE(connection, nullptr);
    Glue().Clear();

    Body body = row.body ? row.body() : Body{};
    // The stream packet body points at entry arrays of its own.
    PktEntry video[2] = {Pkt("v1", 10), Pkt("v2", 20)};
    PktEntry aux[1] = {Pkt("a1", 30)};
    RtcNotifyStreamPacketCountInfo packets{};
    void *bodyPtr = row.body ? static_cast<void *>(body.data()) : nullptr;
    if (row.id == RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT) {
        packets.videoCount = 2;
        packets.auxCount = 1;
        packets.videoEntries = reinterpret_cast<RtcStreamPktEntry *>(video);
        packets.auxEntries = reinterpret_cast<RtcStreamPktEntry *>(aux);
        bodyPtr = &packets;
    }
    (void)RtcNotifyEntry(row.id, row.infoCode, connection->getHandle(), bodyPtr);

    EXPECT_EQ(handler.log.Calls(), row.calls);
    EXPECT_EQ(Glue().Calls(), row.glue);
    EXPECT_TRUE(handler_.log.Calls().empty()) << "nothing reaches the engine handler";
    engine->release();
    EXPECT_EQ(handler.released, 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, ConnectionNotify, ::testing::ValuesIn(kConnectionRows), RowNamer());

const NotifyRow kEngineRows[] = {
    {"device change", 9, 0,
     [] {
         RtcNotifyDeviceChangeInfo d{};
         Text(d.deviceId, "mic-1");
         d.deviceType = 1;
         d.deviceState = 2;
         return BytesOf(d);
     },
     {"onDeviceStateChangedNotify(mic-1,1,2)"}, {}},
    {"screen share stopped passes its info code", 21, 17, nullptr, {"onScreenShareStopped(17)"}, {}},
    {"screen share started passes nothing", 20, 17, nullptr, {"onScreenShareStarted()"}, {}},
    {"audio route is the body's first word", 16, 0, [] { return BytesOf(int32_t{3}); }, {"onAudioRouteChange(3)"}, {}},
    {"network test result in body order", 40, 0,
     [] {
         RtcNotifyNetworkTestResultInfo r{};
         r.testState = 1;
         r.uplinkResult.bitRate = 500;
         r.downlinkResult.jitter = 9;
         return BytesOf(r);
     },
     {"onNetworkTestResult(1,500,9)"}, {}},
    {"local video statistics without entries pass null", 64, 0, [] { return BytesOf(RtcLocalVideoStatsList{}); },
     {"onLocalVideoStatsNotify(null,0,-1)"}, {}},
    {"received SEI text is terminated for the handler", 70, 0,
     [] {
         RtcNotifySeiRecvMsgInfo m{};
         Text(m.userId, "u1");
         std::memset(m.data, 'x', sizeof(m.data));
         return BytesOf(m);
     },
     {std::string("onSeiRecvMsg(u1,") + std::string(501, 'x') + ")"}, {}},
    {"reserved value", 71, 0, [] { return BytesOf(int32_t{42}); }, {"onReservedNotifyValue(42)"}, {}},
    {"audio clip finished", 58, 0,
     [] {
         RtcNotifyAudioPlayerStateInfo p{};
         p.soundId = 7;
         return BytesOf(p);
     },
     {"onAudioClipFinished(7)"}, {}},
    {"a room event without a room is dropped", 3, 0, [] { return BytesOf(RtcNotifyJoinRoomSuccessInfo{}); }, {}, {}},
    {"a warning is dropped", 1, 0, nullptr, {}, {}},
};

class EngineNotify : public EngineTest, public ::testing::WithParamInterface<NotifyRow> {};

TEST_P(EngineNotify, ReachesTheEngineHandler)
{
    const NotifyRow &row = GetParam();
    (void)Engine();
    Body body = row.body ? row.body() : Body{};
    (void)RtcNotifyEntry(row.id, row.infoCode, RTC_ROOM_HANDLE_NONE, row.body ? body.data() : nullptr);
    EXPECT_EQ(handler_.log.Calls(), row.calls);
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineNotify, ::testing::ValuesIn(kEngineRows), RowNamer());

// Records, at the engine's leave event, whether the room was already left
// inactive.
class LeaveOrderHandler : public EngineHandler {
public:
    size_t deactivationsAtLeave = 0;
    void onLeaveRoom(int reason, const VRTCLeaveStatsInfo *stats) override
    {
        deactivationsAtLeave = Recorder::Get().TracesOf("VL_RTC_DeactivateConnection").size();
        EngineHandler::onLeaveRoom(reason, stats);
    }
};

TEST_F(EngineTest, DefaultConnectionRelaysToTheEngineHandler)
{
    LeaveOrderHandler handler;
    IVRTCEngine *engine = createVRtcEngine();
    VRTCEngineConfig config;
    config.appId = "api-test-app";
    config.eventHandler = &handler;
    ASSERT_EQ(engine->initialize(&config), 0U);
    const VRTCJoinParam join{"token", "user-1", "Alice", "room-d"};
    ASSERT_EQ(engine->joinRoom(&join), 0U);

    RtcNotifyJoinRoomSuccessInfo success{};
    Text(success.userId, "user-1");
    (void)RtcNotifyEntry(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 0, DefaultHandle(), &success);
    Body volumes = VolumeReport(1, 60);
    (void)RtcNotifyEntry(RTC_NOTIFY_USERS_VOLUME_REPORT, 0, DefaultHandle(), volumes.data());
    RtcNotifyLeaveRoomInfo leave{};
    leave.reason = 1;
    (void)RtcNotifyEntry(RTC_NOTIFY_LEAVE_ROOM, 0, DefaultHandle(), &leave);

    EXPECT_EQ(handler.log.Calls(), (std::vector<std::string>{"onJoinSuccess(room-d,user-1)", VolumeCall(1, 60),
                                                             "onLeaveRoom(1,0)"}));
    EXPECT_EQ(handler.deactivationsAtLeave, 1U) << "the room is left inactive before the handler hears it";
    engine->release();
}

TEST_F(EngineTest, ConnectionWithoutHandlerIgnoresNotifies)
{
    IVRTCEngine *engine = Engine();
    auto *connection = static_cast<IVRTCConnectionImpl *>(engine->createConnection("room-q", nullptr));
    ASSERT_NE(connection, nullptr);
    (void)RtcNotifyEntry(RTC_NOTIFY_CONNECTION_LOST, 0, connection->getHandle(), nullptr);
    EXPECT_TRUE(handler_.log.Calls().empty());
    connection->destroyConnection();
}

TEST_F(EngineTest, NotifiesAfterReleaseAreDropped)
{
    IVRTCEngine *engine = Engine();
    engine->release();
    (void)RtcNotifyEntry(RTC_NOTIFY_SCREENSHARE_STARTED, 0, RTC_ROOM_HANDLE_NONE, nullptr);
    EXPECT_TRUE(handler_.log.Calls().empty());
}

// Raw frames as the service hands them over.
RtcExtMediaFrame AudioFrame(uint32_t samples, uint32_t bytesPerSample, uint32_t channels)
{
    RtcExtMediaFrame f{};
    f.mediaType = 0;
    f.param.audioFrame = {0, samples, 48000, bytesPerSample, channels, nullptr};
    return f;
}

RtcExtMediaFrame VideoFrame(uint32_t type)
{
    RtcExtMediaFrame f{};
    f.mediaType = type;
    f.param.videoFrame.width = 640;
    f.param.videoFrame.height = 360;
    f.param.videoFrame.dataLen = 345600;
    return f;
}

TEST_F(EngineTest, RawFramesReachTheFrameOperations)
{
    (void)Engine();
    const RtcExtMediaFrame audio = AudioFrame(480, 2, 2);
    const RtcExtMediaFrame video = VideoFrame(1);
    const RtcExtMediaFrame aux = VideoFrame(2);
    const RtcExtMediaFrame unknown = VideoFrame(3);
    EXPECT_EQ(VRTCExtMediaFrameOutput("", "", 1, &audio), 0);
    EXPECT_EQ(VRTCExtMediaFrameOutput("room-v", "u5", 1, &video), 0);
    EXPECT_EQ(VRTCExtMediaFrameOutput("room-v", "u5", 0, &aux), 0);
    EXPECT_EQ(VRTCExtMediaFrameOutput("room-v", "u5", 1, &unknown), 0);
    EXPECT_EQ(handler_.log.Calls(),
              (std::vector<std::string>{"onPlaybackExternalAudioFrame(,1,480,1920)",
                                        "onRenderExternalVideoFrame(room-v,1,u5,640,360,345600)",
                                        "onRenderExternalAuxiliaryVideoFrame(room-v,0,u5,345600)"}));
    getVRtcEngine()->release();
    EXPECT_EQ(VRTCExtMediaFrameOutput("room-v", "u5", 1, &video), 0);
    EXPECT_EQ(handler_.log.Calls().size(), 3U) << "no engine, no call";
}

}  // namespace
