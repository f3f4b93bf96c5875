// Remote users of a joined room as the loopback signalling server reports
// them: arrivals and departures with their media states, the users-state
// report mode, the answer to a watch-stream notification, the local audio
// mute signal, and the publishing state notify.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "control_base/media_ctrl_cb.h"
#include "media_feature/rtc_media_state.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "room_harness.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signal_messages.h"

namespace {

using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr char kRoom[] = "room-users";

std::vector<nlohmann::json> FramesOfType(SignalServer &server, const std::string &type)
{
    std::vector<nlohmann::json> out;
    for (const auto &f : server.Frames()) {
        if (f.type == type) {
            out.push_back(nlohmann::json::parse(f.text));
        }
    }
    return out;
}

// "userId state,reason" of every remote audio (31) or video (32) notify.
std::vector<std::string> RemoteStates(uint32_t id)
{
    std::vector<std::string> out;
    for (const auto &n : RoomHarness::Of(id)) {
        const auto info = n.BodyAs<RtcNotifyRemoteAudioStateChangedInfo>();
        out.push_back(std::string(info.userId) + " " + std::to_string(info.state) + "," +
                      std::to_string(info.reason));
    }
    return out;
}

// The media-status text is refused while the flag is set. The service's
// thread reads the hook table without a lock, so the hook is installed
// before the fixture's service starts and switched by the flag.
std::atomic<bool> g_refuseMediaStatusText{false};
decltype(RtcAdapterHooks::jsonMediaStatus) g_defaultMediaStatusText = nullptr;

char *MaybeNoMediaStatusText(const RtcServiceEventParam *head, const RtcAdaptVideoStreamInfo *video,
                             uint32_t videoCount, const RtcAdaptAudioStreamInfo *audio, uint32_t audioCount)
{
    if (g_refuseMediaStatusText.load()) {
        return nullptr;
    }
    return g_defaultMediaStatusText(head, video, videoCount, audio, audioCount);
}

struct MediaStatusTextHook {
    MediaStatusTextHook()
    {
        RtcAdapterHooks hooks = *RtcAdapterGetHooks();
        g_defaultMediaStatusText = hooks.jsonMediaStatus;
        hooks.jsonMediaStatus = &MaybeNoMediaStatusText;
        RtcAdapterSetHooks(&hooks);
    }
    ~MediaStatusTextHook()
    {
        RtcAdapterSetHooks(nullptr);
        g_refuseMediaStatusText.store(false);
    }
    MediaStatusTextHook(const MediaStatusTextHook &) = delete;
    MediaStatusTextHook &operator=(const MediaStatusTextHook &) = delete;
};

class RemoteUsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h_.Up());
        auto &notes = dodada_test::NotifyRecorder::Get();
        notes.SetBodyLen(RTC_NOTIFY_USER_JOINED, sizeof(RtcNotifyUserJoinedInfo));
        notes.SetBodyLen(RTC_NOTIFY_USER_OFFLINE, sizeof(RtcNotifyUserOfflineInfo));
        notes.SetBodyLen(RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED, sizeof(RtcNotifyRemoteAudioStateChangedInfo));
        notes.SetBodyLen(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED, sizeof(RtcNotifyRemoteVideoStateChangedInfo));
        handle_ = h_.Join(kRoom, "alice", 0, 1, JoinScenario());
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
    }
    // The join's scenario: 0 subscribes remote audio user by user.
    virtual uint32_t JoinScenario() const { return 0; }
    void TearDown() override
    {
        (void)VL_RTC_SetUserNotifyType(0);
        dodada_test::NotifyRecorder::Get().SetHook(nullptr);
    }
    void Push(const std::string &text) { h_.Server().Push(0, text); }
    void Arrive(const std::string &userId, const std::string &name)
    {
        signal_server::UserStatus bob;
        bob.userId = userId;
        bob.userUid = 2002;
        bob.nickname = name;
        Push(signal_server::NotifyStatus("srv-1", {bob}));
    }
    void Leave(const std::string &userId)
    {
        signal_server::UserStatus bob;
        bob.userId = userId;
        bob.userUid = 2002;
        bob.status = "EXIT_ROOM";
        Push(signal_server::NotifyStatus("srv-2", {bob}));
    }

    const MediaStatusTextHook statusText_;  // made before the harness, gone after it
    RoomHarness h_;
    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
};

TEST_F(RemoteUsers, ArrivalStreamsAndDepartureAreReported)
{
    Arrive("bob", "Bob");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_USER_JOINED));
    const auto joined = RoomHarness::Of(RTC_NOTIFY_USER_JOINED)[0].BodyAs<RtcNotifyUserJoinedInfo>();
    EXPECT_STREQ(joined.roomId, kRoom);
    EXPECT_STREQ(joined.userId, "bob");
    EXPECT_STREQ(joined.userName, "Bob");

    // Bob publishes muted audio and one video stream, then the same video
    // state again: each state is reported once.
    signal_server::VideoStream video;
    video.ssrc = 5001;
    signal_server::AudioStream audio;
    audio.ssrc = 4001;
    audio.mute = true;
    Push(signal_server::StreamNotify("PUSH_STREAM_NOTIFY", "srv-3", "bob", {video}, {audio}));
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED));
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED));
    Push(signal_server::StreamNotify("CHANGE_STREAM_STATUS_NOTIFY", "srv-4", "bob", {video}, {}));
    video.mute = true;
    Push(signal_server::StreamNotify("CHANGE_STREAM_STATUS_NOTIFY", "srv-5", "bob", {video}, {}));
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED, 2));
    EXPECT_EQ(RemoteStates(RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED), (std::vector<std::string>{"bob 0,1"}));
    EXPECT_EQ(RemoteStates(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED),
              (std::vector<std::string>{"bob 1,2", "bob 0,1"}));

    Leave("bob");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_USER_OFFLINE));
    const auto offline = RoomHarness::Of(RTC_NOTIFY_USER_OFFLINE)[0].BodyAs<RtcNotifyUserOfflineInfo>();
    EXPECT_STREQ(offline.userId, "bob");
    EXPECT_EQ(offline.reason, 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED, 3));
    EXPECT_EQ(RemoteStates(RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED).back(), "bob 0,0");
    EXPECT_EQ(RemoteStates(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED).back(), "bob 0,0");
}

TEST_F(RemoteUsers, ReportModeGivesOneUsersStateReportPerChange)
{
    std::atomic<uint32_t> counts{0};
    std::atomic<uint32_t> status{99};
    dodada_test::NotifyRecorder::Get().SetHook([&](uint32_t id, void *body) {
        if (id == RTC_NOTIFY_USERS_STATE_REPORT && body != nullptr) {
            const auto *info = static_cast<const RtcNotifyUsersStateReportInfo *>(body);
            counts = info->counts;
            if (info->userInfo != nullptr && std::strcmp(info->userInfo[0].userId, "carol") == 0) {
                status = info->userInfo[0].status;
            }
        }
    });
    ASSERT_EQ(VL_RTC_SetUserNotifyType(1), 0U);
    Arrive("carol", "Carol");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_USERS_STATE_REPORT));
    EXPECT_EQ(counts.load(), 1U);
    EXPECT_EQ(status.load(), 0U);
    Leave("carol");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_USERS_STATE_REPORT, 2));
    EXPECT_EQ(status.load(), 1U);
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_USER_JOINED).empty());
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_USER_OFFLINE).empty());
    EXPECT_TRUE(RoomHarness::Of(RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED).empty());
}

// The client's frame that carries the server's request id (null when none
// came within five seconds).
nlohmann::json AnswerTo(SignalServer &server, const std::string &requestId)
{
    nlohmann::json answer;
    (void)SignalServer::WaitFor(
        [&] {
            for (const auto &f : server.Frames()) {
                if (f.requestId == requestId) {
                    answer = nlohmann::json::parse(f.text);
                    return true;
                }
            }
            return false;
        },
        5000);
    return answer;
}

TEST_F(RemoteUsers, WatchStreamNotifyIsAnsweredWithTheServersRequestId)
{
    // No up stream carries the SSRC: it is answered as not published.
    const uint32_t ssrc = 7007;
    Push(signal_server::WatchStreamNotify("srv-watch-7", {ssrc}, {}));
    const nlohmann::json answer = AnswerTo(h_.Server(), "srv-watch-7");
    ASSERT_FALSE(answer.is_null());
    const std::string text = answer.dump();
    EXPECT_NE(text.find("videoSsrcIds"), std::string::npos) << text;
    ASSERT_TRUE(answer.contains("videoSsrcIds")) << text;
    ASSERT_EQ(answer["videoSsrcIds"].size(), 1U) << text;
    EXPECT_EQ(answer["videoSsrcIds"][0]["ssrcId"], ssrc);
    EXPECT_EQ(answer["videoSsrcIds"][0]["status"], 1);
}

// Gives the joined room a published local video stream and its up stream
// with the SSRC, as an encoder setting and the server's answer would. Written while the service main
// thread waits for messages; the notification pushed afterwards reaches it
// through the link, after this write.
void AddLocalVideoUpStream(uint32_t ssrc)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbGetId(kRoom, &id), 0U);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    ASSERT_NE(block, nullptr);
    MediaCtrlUpStream &up = block->upStreams[0];
    up = MediaCtrlUpStream{};
    up.isvalid = 1;
    up.ssrc = ssrc;
    up.width = 640;
    up.height = 360;
    // The published stream it belongs to, which the media-state signals
    // describe.
    block->upStreamCaps = MediaCtrlUpStreamCaps{};
    block->upStreamCaps.count = 1;
    MediaCtrlUpStreamCap &cap = block->upStreamCaps.entries[0];
    cap.ssrc = ssrc;
    cap.width = up.width;
    cap.height = up.height;
    cap.fps = 15;
    cap.maxMbps = 800;
    cap.minMbps = 100;
}

TEST_F(RemoteUsers, WatchStreamNotifyTellsWatchedUpStreamsFromUnknownOnes)
{
    // The join's own signals first: the main thread is idle after them.
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size() >= 2; }, 5000));
    const uint32_t local = 3333;
    ASSERT_NO_FATAL_FAILURE(AddLocalVideoUpStream(local));
    const uint32_t unknown = 7007;
    Push(signal_server::WatchStreamNotify("srv-watch-8", {local, unknown}, {}));
    const nlohmann::json answer = AnswerTo(h_.Server(), "srv-watch-8");
    ASSERT_TRUE(answer.contains("videoSsrcIds")) << answer.dump();
    std::map<uint32_t, int> status;
    for (const auto &entry : answer["videoSsrcIds"]) {
        status[entry["ssrcId"].get<uint32_t>()] = entry["status"].get<int>();
    }
    EXPECT_EQ(status, (std::map<uint32_t, int>{{local, 0}, {unknown, 1}})) << answer.dump();
}

TEST_F(RemoteUsers, LocalAudioMuteIsSignalledOnce)
{
    // The join announced the audio and the video state first.
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size() >= 2; }, 5000));
    const auto before = FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size();
    ASSERT_EQ(VL_RTC_MuteLocalAudio(1), 0U);
    ASSERT_EQ(VL_RTC_MuteLocalAudio(1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size() > before; }, 5000));
    ASSERT_EQ(VL_RTC_MuteLocalAudio(0), 0U);
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size() > before + 1; }, 5000));
    const auto signals = FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS");
    ASSERT_EQ(signals.size(), before + 2) << "the second mute sends nothing";
    EXPECT_EQ(signals[before]["audioStreams"][0]["mute"], true) << signals[before].dump();
    EXPECT_EQ(signals[before + 1]["audioStreams"][0]["mute"], false);
}

// Video state signals are those without "audioStreams".
size_t VideoSignals(SignalServer &server)
{
    size_t n = 0;
    for (const auto &signal : FramesOfType(server, "CHANGE_STREAM_STATUS")) {
        n += signal.contains("audioStreams") ? 0 : 1;
    }
    return n;
}

TEST_F(RemoteUsers, LocalVideoMuteWithoutImageSwitchesTheUpStreamOncePerChange)
{
    ASSERT_TRUE(SignalServer::WaitFor([&] { return VideoSignals(h_.Server()) >= 1; }, 5000));
    const size_t before = VideoSignals(h_.Server());
    ASSERT_EQ(VL_RTC_MuteLocalVideo(1), 0U);
    ASSERT_EQ(VL_RTC_MuteLocalVideo(1), 0U);
    ASSERT_EQ(VL_RTC_MuteLocalVideo(0), 0U);
    ASSERT_EQ(VL_RTC_MuteLocalVideo(0), 0U);
    // An audio signal sent last arrives after every earlier signal.
    const size_t signals = FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size();
    ASSERT_EQ(VL_RTC_MuteLocalAudio(1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] {
            const auto all = FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS");
            return all.size() > signals && all.back().contains("audioStreams");
        },
        5000));
    EXPECT_EQ(VideoSignals(h_.Server()), before + 2) << "a repeated mute or unmute sends nothing";
}

TEST_F(RemoteUsers, SharedSoundIsAnnouncedOncePerChange)
{
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size() >= 2; }, 5000));
    const auto before = FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size();
    ASSERT_EQ(VL_RTC_SetShareComputerSound(1), 0U);
    ASSERT_EQ(VL_RTC_SetShareComputerSound(1), 0U);
    ASSERT_EQ(VL_RTC_SetShareComputerSound(0), 0U);
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size() >= before + 2; }, 5000));
    // An audio mute signal sent last arrives after every earlier signal.
    ASSERT_EQ(VL_RTC_MuteLocalAudio(1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size() >= before + 3; }, 5000));
    const auto signals = FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS");
    ASSERT_EQ(signals.size(), before + 3) << "a repeated switch sends nothing";
    EXPECT_EQ(signals[before]["audioStreams"][0]["streamData"]["audioType"], "bgMusic");
    EXPECT_EQ(signals[before]["audioStreams"][0]["mute"], false);
    EXPECT_EQ(signals[before + 1]["audioStreams"][0]["mute"], true);
    EXPECT_GT(h_.Media().Count("MEDIA_SetAudioCaps"), 0U) << "the media layer switches the sharing";
}

TEST_F(RemoteUsers, FailedMuteSignalRollsTheMuteBack)
{
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size() >= 2; }, 5000));
    const auto before = FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size();
    g_refuseMediaStatusText.store(true);
    EXPECT_EQ(VL_RTC_MuteLocalAudio(1), (uint32_t)RTC_ERR_CODE_MUTE_LOCAL_AUDIO_FAIL);
    g_refuseMediaStatusText.store(false);
    // Still sending: the next mute is a change again and is announced.
    ASSERT_EQ(VL_RTC_MuteLocalAudio(1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size() > before; }, 5000));
    const auto signals = FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS");
    ASSERT_EQ(signals.size(), before + 1);
    EXPECT_EQ(signals[before]["audioStreams"][0]["mute"], true);
}

// Joined with the loudest three remote audio streams.
class RemoteUsersTopThree : public RemoteUsers {
protected:
    uint32_t JoinScenario() const override { return 1; }
    // The mode is the service thread's: read after it has handled every
    // message posted so far, never while it may be changing it.
    static uint32_t RemoteAudioMode(uint32_t *mode)
    {
        RoomHarness::Drain();
        return MediaCtrlGetRemoteAudioMode(kRoom, mode);
    }
};

TEST_F(RemoteUsersTopThree, MuteAllRemoteAudioUsesTheAudioPolicy)
{
    ASSERT_EQ(VL_RTC_MuteAllRemoteAudio(handle_, 1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return FramesOfType(h_.Server(), "AUDIO_POLICY").size() >= 1; }, 5000));
    EXPECT_EQ(FramesOfType(h_.Server(), "AUDIO_POLICY")[0]["audioPolicy"], 1);
    uint32_t mode = 99;
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return RemoteAudioMode(&mode) == 0 && mode == 1; }, 5000));
    ASSERT_EQ(VL_RTC_MuteAllRemoteAudio(handle_, 0), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return FramesOfType(h_.Server(), "AUDIO_POLICY").size() >= 2; }, 5000));
    EXPECT_EQ(FramesOfType(h_.Server(), "AUDIO_POLICY")[1]["audioPolicy"], 2);
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] { return RemoteAudioMode(&mode) == 0 && mode == 2; }, 5000));
}

TEST_F(RemoteUsers, PublishStatusReachesTheApplicationWhole)
{
    dodada_test::NotifyRecorder::Get().SetBodyLen(76, sizeof(RtcAdaptRtmpStateParam));
    Push(signal_server::PublishStatusNotify("srv-9", "task-1", {{"rtmp://a/1", 2, 0}, {"rtmp://a/2", 3, 17}}));
    ASSERT_TRUE(RoomHarness::Wait(76));
    const auto state = RoomHarness::Of(76)[0].BodyAs<RtcAdaptRtmpStateParam>();
    ASSERT_EQ(state.urlCount, 2);
    EXPECT_STREQ(state.urls[1].url, "rtmp://a/2");
    EXPECT_EQ(state.urls[1].status, 3);
    EXPECT_EQ(state.urls[1].errCode, 17);
}

// Remote video muting, the padding image and the screen share of a leaving
// user, in the joined room.
class RemoteMedia : public RemoteUsers {
protected:
    void SetUp() override
    {
        RemoteUsers::SetUp();
        auto &notes = dodada_test::NotifyRecorder::Get();
        notes.SetBodyLen(RTC_NOTIFY_SUBSTREAM_AVAILABLE, sizeof(RtcNotifySubstreamAvailableInfo));
        // The join's own signals come first.
        ASSERT_TRUE(SignalServer::WaitFor(
            [&] { return FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS").size() >= 2; }, 5000));
    }
    // Every request posted before this call has been handled and what it
    // sent has reached the server once the shared-sound signal posted here
    // arrived: posted requests are handled in order on one main thread, and
    // one link carries the frames in order.
    void Settle()
    {
        const size_t before = SharedSoundSignals();
        sharing_ = sharing_ == 0 ? 1U : 0U;
        ASSERT_EQ(VL_RTC_SetShareComputerSound(sharing_), 0U);
        ASSERT_TRUE(SignalServer::WaitFor([&] { return SharedSoundSignals() > before; }, 5000));
    }
    size_t SharedSoundSignals()
    {
        size_t n = 0;
        for (const auto &signal : FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS")) {
            n += signal.dump().find("bgMusic") != std::string::npos ? 1U : 0U;
        }
        return n;
    }
    // Video watches sent (SUBS_STREAM with video up streams) and those that
    // name the user.
    std::vector<std::string> Watches()
    {
        std::vector<std::string> out;
        for (const auto &f : FramesOfType(h_.Server(), "SUBS_STREAM")) {
            if (!f.contains("audioUpstreams")) {
                out.push_back(f.dump());
            }
        }
        return out;
    }
    static bool Names(const std::string &watch, const std::string &userId)
    {
        return watch.find("\"pUserId\":\"" + userId + "\"") != std::string::npos;
    }
    void Publish(const std::string &requestId, const std::string &userId, signal_server::VideoStream video)
    {
        Push(signal_server::StreamNotify("PUSH_STREAM_NOTIFY", requestId, userId, {video}, {}));
    }
    // Bob online and publishing one video stream, and watched.
    void BobWatched(const std::function<uint32_t()> &unmute)
    {
        Arrive("bob", "Bob");
        signal_server::VideoStream video;
        video.ssrc = 5001;
        Publish("srv-pub", "bob", video);
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED));
        ASSERT_EQ(unmute(), 0U);
        ASSERT_TRUE(SignalServer::WaitFor(
            [&] {
                const auto watches = Watches();
                return !watches.empty() && Names(watches.back(), "bob");
            },
            5000));
    }
    std::string ImageFile()
    {
        const std::string path = ::testing::TempDir() + "room_users_padding.bmp";
        std::ofstream(path, std::ios::binary) << "BM";
        return path;
    }
    // The media layer was handed the image.
    bool ImageGiven(const std::string &image)
    {
        for (const auto &call : h_.Media().Calls("MEDIA_SetVideoCaps")) {
            if (image == call.Record<MediaVideoCaps>().stVideoDevice.defaultImage) {
                return true;
            }
        }
        return false;
    }
    // The "mute" of a video signal's first stream: "true", "false", or
    // "none" without streams.
    static std::string VideoMute(const nlohmann::json &signal)
    {
        if (!signal.contains("videoStreams") || signal["videoStreams"].empty() ||
            !signal["videoStreams"][0].contains("mute")) {
            return "none";
        }
        return signal["videoStreams"][0]["mute"].dump();
    }
    // The video state signals (those without audio streams), in order.
    std::vector<nlohmann::json> VideoSignals()
    {
        std::vector<nlohmann::json> out;
        for (const auto &signal : FramesOfType(h_.Server(), "CHANGE_STREAM_STATUS")) {
            if (!signal.contains("audioStreams")) {
                out.push_back(signal);
            }
        }
        return out;
    }

    uint32_t sharing_ = 0;
};

struct VideoMuteCase {
    const char *name;
    bool all;            // all remote users, else Bob alone
    size_t repeatSends;  // watches a repeated mute sends
};

void PrintTo(const VideoMuteCase &c, std::ostream *os)
{
    *os << c.name;
}

class RemoteVideoMute : public RemoteMedia, public ::testing::WithParamInterface<VideoMuteCase> {
protected:
    uint32_t Mute(uint32_t muted)
    {
        return GetParam().all ? VL_RTC_MuteAllRemoteVideo(handle_, muted)
                              : VL_RTC_MuteRemoteVideo(handle_, "bob", muted);
    }
};

TEST_P(RemoteVideoMute, StopsAndRestartsTheWatchOfThePublisher)
{
    // Remote video is not watched until asked for.
    ASSERT_NO_FATAL_FAILURE(BobWatched([this] { return Mute(0); }));
    const size_t watched = Watches().size();
    ASSERT_EQ(Mute(1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return Watches().size() > watched; }, 5000));
    EXPECT_FALSE(Names(Watches().back(), "bob")) << Watches().back();
    ASSERT_EQ(Mute(1), 0U);
    ASSERT_NO_FATAL_FAILURE(Settle());
    const size_t sent = watched + 1 + GetParam().repeatSends;
    EXPECT_EQ(Watches().size(), sent);
    ASSERT_EQ(Mute(0), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return Watches().size() > sent; }, 5000));
    EXPECT_TRUE(Names(Watches().back(), "bob")) << Watches().back();
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED, 3));
    EXPECT_EQ(RemoteStates(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED),
              (std::vector<std::string>{"bob 1,2", "bob 0,3", "bob 1,4"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteVideoMute,
                         ::testing::Values(VideoMuteCase{"OneUser", false, 0},
                                           // Muting all again sends the (empty) watch again.
                                           VideoMuteCase{"AllUsers", true, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

struct LaterPublisherCase {
    const char *name;
    bool mutedAgain;  // muted again before publishing
    bool watched;
};

void PrintTo(const LaterPublisherCase &c, std::ostream *os)
{
    *os << c.name;
}

class LaterPublisher : public RemoteMedia, public ::testing::WithParamInterface<LaterPublisherCase> {};

TEST_P(LaterPublisher, IsWatchedWhenItPublishesOnlyIfLeftUnmuted)
{
    // With all remote video muted, arriving users are not watched on their
    // own.
    ASSERT_EQ(VL_RTC_MuteAllRemoteVideo(handle_, 1), 0U);
    Arrive("bob", "Bob");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_USER_JOINED));
    ASSERT_NO_FATAL_FAILURE(Settle());
    const size_t before = Watches().size();
    ASSERT_EQ(VL_RTC_MuteRemoteVideo(handle_, "bob", 0), 0U);
    if (GetParam().mutedAgain) {
        ASSERT_EQ(VL_RTC_MuteRemoteVideo(handle_, "bob", 1), 0U);
    }
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(Watches().size(), before) << "nothing to watch before Bob publishes";
    signal_server::VideoStream video;
    video.ssrc = 5002;
    Publish("srv-pub-late", "bob", video);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED));
    ASSERT_NO_FATAL_FAILURE(Settle());
    bool bobWatched = false;
    for (const std::string &watch : Watches()) {
        bobWatched = bobWatched || Names(watch, "bob");
    }
    EXPECT_EQ(bobWatched, GetParam().watched);
}

INSTANTIATE_TEST_SUITE_P(Cases, LaterPublisher,
                         ::testing::Values(LaterPublisherCase{"Unmuted", false, true},
                                           LaterPublisherCase{"MutedAgain", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RemoteMedia, DepartureReleasesTheUsersScreenShare)
{
    Arrive("bob", "Bob");
    signal_server::VideoStream share;
    share.content = "desktop";
    share.ssrc = 5101;
    share.width = 1280;
    share.height = 720;
    Publish("srv-share", "bob", share);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SUBSTREAM_AVAILABLE));
    Leave("bob");
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SUBSTREAM_AVAILABLE, 2));
    const auto gone =
        RoomHarness::Of(RTC_NOTIFY_SUBSTREAM_AVAILABLE)[1].BodyAs<RtcNotifySubstreamAvailableInfo>();
    EXPECT_STREQ(gone.userId, "bob");
    EXPECT_EQ(gone.available, 0U);
    // The entry is free again: Bob's next share is announced anew.
    Arrive("bob", "Bob");
    Publish("srv-share-2", "bob", share);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_SUBSTREAM_AVAILABLE, 3));
    EXPECT_EQ(RoomHarness::Of(RTC_NOTIFY_SUBSTREAM_AVAILABLE)[2].BodyAs<RtcNotifySubstreamAvailableInfo>().available,
              1U);
}

TEST_F(RemoteMedia, PaddingImageKeepsTheMutedVideoSentUntilItIsRemoved)
{
    // A local video up stream, so that the video signals carry its state.
    ASSERT_NO_FATAL_FAILURE(AddLocalVideoUpStream(3333));
    const std::string image = ImageFile();
    const size_t before = VideoSignals().size();
    ASSERT_EQ(VL_RTC_SetVideoPaddingImage(image.c_str(), 10), 0U);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(ImageGiven(image));
    ASSERT_EQ(VL_RTC_MuteLocalVideo(1), 0U);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_EQ(VideoSignals().size(), before) << "the image is sent in the camera's place";
    ASSERT_EQ(VL_RTC_SetVideoPaddingImage(nullptr, 10), 0U);
    ASSERT_NO_FATAL_FAILURE(Settle());
    const auto signals = VideoSignals();
    ASSERT_EQ(signals.size(), before + 1) << "without the image the muted video stops";
    EXPECT_EQ(VideoMute(signals.back()), "true") << signals.back().dump();
}

TEST_F(RemoteMedia, PaddingImageSetWhileVideoIsOffIsSent)
{
    ASSERT_NO_FATAL_FAILURE(AddLocalVideoUpStream(3333));
    const size_t before = VideoSignals().size();
    ASSERT_EQ(VL_RTC_MuteLocalVideo(1), 0U);  // no image yet: the stream stops
    ASSERT_EQ(VL_RTC_SetVideoPaddingImage(ImageFile().c_str(), 10), 0U);
    ASSERT_NO_FATAL_FAILURE(Settle());
    EXPECT_TRUE(ImageGiven(ImageFile()));
    const auto signals = VideoSignals();
    ASSERT_EQ(signals.size(), before + 2);
    EXPECT_EQ(VideoMute(signals[before]), "true") << signals[before].dump();
    EXPECT_EQ(VideoMute(signals[before + 1]), "false") << signals[before + 1].dump();
}

// The state an audio signal announces: an external source keeps the stream
// sending but tells the requested mute state.
struct AudioChoice {
    const char *name;
    uint32_t ext;
    uint32_t localEnabled;
    uint32_t requested;
    uint32_t media;
    uint32_t stream;
};

void PrintTo(const AudioChoice &c, std::ostream *os)
{
    *os << c.name;
}

class AudioSignalState : public ::testing::TestWithParam<AudioChoice> {};

TEST_P(AudioSignalState, IsChosen)
{
    const AudioChoice &c = GetParam();
    uint32_t media = 0;
    uint32_t stream = 0;
    RtcMediaStateChooseAudio(c.ext, c.localEnabled, c.requested, &media, &stream);
    EXPECT_EQ(media, c.media);
    EXPECT_EQ(stream, c.stream);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioSignalState,
                         ::testing::Values(AudioChoice{"MicOn", 0, 1, 1, 1, 1}, AudioChoice{"MicMuted", 0, 1, 2, 2, 1},
                                           AudioChoice{"LocalAudioDisabled", 0, 0, 1, 2, 2},
                                           AudioChoice{"ExternalSourceMuted", 1, 1, 2, 2, 1},
                                           AudioChoice{"ExternalSourceOn", 1, 0, 1, 1, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
