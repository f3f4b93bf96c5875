// Watching and subscribing a remote user through the loopback signalling
// server: the user announced by NOTIFY_STATUS waits in the watch and
// subscribe lists and is watched and subscribed when its PUSH_STREAM_NOTIFY
// arrives. The two server notifications reach the automatic watching
// through small stand-ins of the stream-notification handlers, which only
// apply the records to the room's user list as those handlers do.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media_feature/rtc_audio_subscribe.h"
#include "media_feature/rtc_watch.h"
#include "room/rtc_room_users.h"
#include "room_harness.h"
#include "signal_messages.h"

namespace {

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

room_test::HarnessOptions StandIns()
{
    room_test::HarnessOptions options;
    options.customOps = true;
    options.ops = RtcServiceOps{};
    options.ops.RtcServiceProcessNotifyStatus = &StatusStandIn;
    options.ops.RtcServiceProcessRecvStreamNotify = &StreamStandIn;
    return options;
}

std::vector<std::string> SubscribeFrames(RoomHarness &h)
{
    std::vector<std::string> texts;
    for (const signal_server::FrameRecord &f : h.Server().Frames()) {
        if (f.type == "SUBS_STREAM") {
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
void JoinAndAnnounceBob(RoomHarness &h, const Connection &c, uint32_t defaultMuteVideo)
{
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
