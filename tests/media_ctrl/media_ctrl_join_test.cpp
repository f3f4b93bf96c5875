// The media side of joining and leaving: the block and session of a join
// (the preview's reused), the join request's description, the answer of the
// loopback signalling server's room host applied to the block, and the
// leave closing sockets and session (kept while the preview runs).
#include "media_ctrl/session/media_ctrl_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/fake_media_layer.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/device/rtc_ext_media_lock.h"
#include "media_relay.h"
#include "neighbours_fake.h"
#include "room_host.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"

namespace {

using dodada_test::FakeMediaLayer;
using dodada_test::NeighboursFake;

constexpr char kRoom[] = "room";

struct Texts {
    uint32_t result = 99;
    std::string sdp;
    std::string upStreams;
};

class MediaCtrlJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaCtrlConfigReset();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
    }
    void TearDown() override { MediaCtrlCbUnInit(); }

    bool Has(const std::string &call) const
    {
        return std::find(fake.calls.begin(), fake.calls.end(), call) != fake.calls.end();
    }
    bool HasPrefix(const std::string &prefix) const
    {
        return std::any_of(fake.calls.begin(), fake.calls.end(),
                           [&](const std::string &c) { return c.rfind(prefix, 0) == 0; });
    }
    MediaCtrlCbId Id() const
    {
        MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
        EXPECT_EQ(MediaCtrlCbGetId(kRoom, &id), 0U);
        return id;
    }
    Texts Request(uint32_t direction, uint32_t mediaMask = MEDIA_CTRL_MEDIA_MASK_VIDEO)
    {
        char *sdp = nullptr;
        char *up = nullptr;
        Texts t;
        t.result = MediaCtrlJoinRoomReq(kRoom, "alice", mediaMask, 2, direction, 1, 0, 0, 0, &sdp, &up);
        t.sdp = sdp == nullptr ? "" : sdp;
        t.upStreams = up == nullptr ? "" : up;
        KAVO_FREE(sdp);
        KAVO_FREE(up);
        return t;
    }
    // Creates the room, builds the request and applies the room host's
    // answer to it.
    uint32_t JoinThroughHost(uint32_t networkTest, uint32_t rejoin = 0)
    {
        EXPECT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
        EXPECT_EQ(MediaCtrlSetMediaIpAddr(kRoom, "127.0.0.1"), 0U);
        const Texts texts = Request(0);
        EXPECT_EQ(texts.result, 0U);
        nlohmann::json join = {{"negSdp", nlohmann::json::array({{{"type", 0}, {"sdp", texts.sdp}}})}};
        EXPECT_TRUE(relay.Start());
        signal_server::RoomHost host(&relay);
        const auto out = host.OnRequest(1, kRoom, "alice", "JOIN_ROOM", join.dump());
        EXPECT_TRUE(out.answer.has_value());
        EXPECT_EQ(out.answer->resultCode, 0);
        std::unique_ptr<RtcJson, void (*)(RtcJson *)> body(RtcJsonParse(out.answer->body.c_str()), RtcJsonFree);
        return MediaCtrlJoinRoomRsp(kRoom, 55, body.get(), rejoin, 1, networkTest, 0, "", nullptr, nullptr);
    }

    NeighboursFake fake;
    FakeMediaLayer media;
    media_relay::MediaRelay relay;
};

TEST_F(MediaCtrlJoin, CreateGivesTheRoomOneBlockAndOneSession)
{
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    EXPECT_EQ(media.Count("MEDIA_CreateSession"), 1U);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(Id());
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block->mediaSessionId, MEDIA_CTRL_NO_SESSION);
    EXPECT_EQ(block->roomHandle, 7U);
}

TEST_F(MediaCtrlJoin, JoinWithThePreviewRunningReusesItsBlockAndSession)
{
    MediaCtrlCbId preview = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreateForPreview(&preview), 0U);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(preview);
    MediaCtrlCbSetSessionId(block, 44);
    block->previewOn = 1;
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    EXPECT_EQ(media.Count("MEDIA_CreateSession"), 0U);
    EXPECT_EQ(Id(), preview);
    EXPECT_EQ(block->mediaSessionId, 44U);
}

TEST_F(MediaCtrlJoin, RequestCarriesAFreshKeyAndOnlyASenderOffersUpStreams)
{
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    ASSERT_EQ(MediaCtrlSetMediaIpAddr(kRoom, "127.0.0.1"), 0U);
    const Texts player = Request(2, MEDIA_CTRL_MEDIA_MASK_VIDEO);
    ASSERT_EQ(player.result, 0U);
    EXPECT_EQ(nlohmann::json::parse(player.upStreams), nlohmann::json::object());
    const auto offer = nlohmann::json::parse(player.sdp);
    EXPECT_EQ(offer["crypto"]["type"], 1);
    EXPECT_EQ(offer["crypto"]["key"].get<std::string>().size(), 40U) << "30 bytes in base64";
    const MediaCtrlDevice device{};
    MediaCtrlJoinPreDeal(kRoom, 2, MEDIA_CTRL_MEDIA_MASK_VIDEO, &device);
    EXPECT_FALSE(HasPrefix("MediaCtrlOpenCapture"));
    MediaCtrlJoinPreDeal(kRoom, 0, MEDIA_CTRL_MEDIA_MASK_VIDEO, &device);
    EXPECT_TRUE(HasPrefix("MediaCtrlOpenCapture"));
}

TEST_F(MediaCtrlJoin, AnswerOfTheRoomHostIsNegotiatedAndStartsTheStreams)
{
    ASSERT_EQ(JoinThroughHost(0), 0U);
    const MediaCtrlCbId id = Id();
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    const auto ranges = signal_server::ClientRanges::ForClient(0);
    EXPECT_STREQ(block->negotiated.sfuIp, "127.0.0.1");
    EXPECT_EQ(block->negotiated.audio.cap.port, relay.Port());
    EXPECT_EQ(block->negotiated.audio.sendSsrcBegin, ranges.audioSendBegin);
    EXPECT_EQ(block->negotiated.audio.topNSsrcBegin, ranges.topNBegin);
    EXPECT_EQ(block->localUserUid, 55U);
    const std::string ids = std::to_string(id);
    EXPECT_TRUE(Has("MediaCtrlOpenStream:" + ids + ":0"));
    EXPECT_TRUE(Has("MediaCtrlTrackPushStream:" + ids + ":0:0:" + std::to_string(ranges.audioSendBegin)));
    EXPECT_TRUE(Has("MediaCtrlStartInitStream:" + ids + ":1"));
}

TEST_F(MediaCtrlJoin, NetworkTestJoinOpensStreamsAndStartsNothingElse)
{
    ASSERT_EQ(JoinThroughHost(1), 0U);
    EXPECT_TRUE(Has("MediaCtrlOpenStream:" + std::to_string(Id()) + ":1"));
    EXPECT_FALSE(HasPrefix("MediaCtrlTrackPushStream"));
    EXPECT_FALSE(HasPrefix("MediaCtrlStartInitStream"));
}

TEST_F(MediaCtrlJoin, AnswerThatDoesNotMatchTheOfferIsRefused)
{
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    std::unique_ptr<RtcJson, void (*)(RtcJson *)> body(RtcJsonParse("{\"sdp\":{}}"), RtcJsonFree);
    EXPECT_EQ(MediaCtrlJoinRoomRsp(kRoom, 55, body.get(), 0, 1, 0, 0, "", nullptr, nullptr), MEDIA_CTRL_ERR_JSON);
    EXPECT_EQ(MediaCtrlJoinRoomRsp("other", 55, body.get(), 0, 1, 0, 0, "", nullptr, nullptr), MEDIA_CTRL_ERR_NO_ROOM);
    EXPECT_FALSE(HasPrefix("MediaCtrlOpenStream"));
}

TEST_F(MediaCtrlJoin, LinkBackOnANewAddressRemakesTheRoomsSockets)
{
    EXPECT_EQ(MediaCtrlUpdateLocalAddr(kRoom, "127.0.0.1", 2), MEDIA_CTRL_ERR_NO_ROOM);
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    const uint32_t session = MediaCtrlCbGetBlock(Id())->mediaSessionId;
    ASSERT_EQ(MediaCtrlUpdateLocalAddr(kRoom, "127.0.0.1", 2), 0U);
    EXPECT_TRUE(Has("RtcMediaUpdateLocalAddr:" + std::to_string(session) + ":127.0.0.1:2"));
    fake.updateAddrResult = -1;
    EXPECT_EQ(MediaCtrlUpdateLocalAddr(kRoom, "127.0.0.1", 2), MEDIA_CTRL_ERR_PORT);
    EXPECT_EQ(MediaCtrlUpdateLocalAddr(kRoom, nullptr, 2), MEDIA_CTRL_ERR_PARAM);
}

TEST_F(MediaCtrlJoin, MediaAddressIsTheNegotiatedServers)
{
    ASSERT_EQ(JoinThroughHost(0, 1), 0U);
    char addr[MEDIA_CTRL_MEDIA_ADDR_LEN] = {0};
    ASSERT_EQ(MediaCtrlGetMediaAddr(kRoom, addr), 0U);
    EXPECT_STREQ(addr, "127.0.0.1");
    EXPECT_EQ(MediaCtrlGetMediaAddr("other", addr), MEDIA_CTRL_ERR_NO_ROOM);
    EXPECT_EQ(MediaCtrlGetMediaAddr(kRoom, nullptr), MEDIA_CTRL_ERR_PARAM);
}

TEST_F(MediaCtrlJoin, ReferenceFrameCapacityReachesEveryUpStreamEntry)
{
    MediaCtrlUpStreamCaps caps{};
    caps.count = 2;
    caps.entries[1].referenceFrame = 1;
    MediaCtrlSetLtrfCapacity(&caps, 1);
    for (const MediaCtrlUpStreamCap &entry : caps.entries) {
        EXPECT_EQ(entry.referenceFrame, 1U);
    }
    MediaCtrlSetLtrfCapacity(&caps, 0);
    EXPECT_EQ(caps.entries[1].referenceFrame, 0U);
    MediaCtrlSetLtrfCapacity(nullptr, 1);
}

TEST_F(MediaCtrlJoin, AppSetAnswerAppliesItsUpStreamsAndAudioUid)
{
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    MediaCtrlAppSetRsp(kRoom, R"({"videoStreams":[{"width":640,"height":360,"ssrc":77},)"
                              R"({"width":320,"height":180,"ssrc":78}],"audioStreams":[{"streamUid":901}]})");
    EXPECT_EQ(MediaCtrlCbGetBlock(Id())->localAudioStreamUid, 901U);
    MediaCtrlAppSetRsp(kRoom, "{not json");
    MediaCtrlAppSetRsp(kRoom, R"({"audioStreams":[{"streamUid":0}]})");
    EXPECT_EQ(MediaCtrlCbGetBlock(Id())->localAudioStreamUid, 901U) << "kept unless the answer names another";
    MediaCtrlAppSetRsp("other", "{}");
    MediaCtrlAppSetRsp(nullptr, "{}");
}

TEST_F(MediaCtrlJoin, LeaveForRejoinKeepsTheBlockSessionAndCapture)
{
    ASSERT_EQ(JoinThroughHost(0), 0U);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(Id());
    block->captureOn = 1;
    const uint32_t session = block->mediaSessionId;
    ASSERT_EQ(MediaCtrlLeaveRoomForReJoin(kRoom, 0), 0U);
    EXPECT_GE(media.Count("MEDIA_CloseStream"), 1U);
    EXPECT_EQ(MediaCtrlCbGetBlock(Id()), block);
    EXPECT_EQ(block->mediaSessionId, session);
    EXPECT_EQ(block->captureOn, 1U);
    EXPECT_EQ(media.Count("MEDIA_DeleteSession"), 0U);
    EXPECT_EQ(MediaCtrlLeaveRoomForReJoin("other", 0), MEDIA_CTRL_ERR_NO_ROOM);
    EXPECT_EQ(MediaCtrlLeaveRoomForReJoin(nullptr, 0), MEDIA_CTRL_ERR_PARAM);
}

// While the streams close for a rejoin, a push on another thread cannot
// take the audio or the video push lock: it gets in only after the close.
TEST_F(MediaCtrlJoin, StreamsCloseWhileNoPushCanRun)
{
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    for (const bool audio : {true, false}) {
        SCOPED_TRACE(audio ? "audio push" : "video push");
        std::mutex m;
        std::condition_variable cv;
        bool closing = false;
        bool pushIn = false;
        bool pushedDuringClose = false;
        std::thread pusher([&] {
            {
                std::unique_lock<std::mutex> g(m);
                cv.wait(g, [&] { return closing; });
            }
            audio ? RtcExtMediaAudioLock() : RtcExtMediaVideoLock();
            {
                std::lock_guard<std::mutex> g(m);
                pushIn = true;
            }
            cv.notify_all();
            audio ? RtcExtMediaAudioUnLock() : RtcExtMediaVideoUnLock();
        });
        media.SetClosePolls(1);  // the close waits one step, inside the locks
        bool first = true;
        fake.onSleep = [&] {
            if (!first) {
                return;
            }
            first = false;
            std::unique_lock<std::mutex> g(m);
            closing = true;
            cv.notify_all();
            // A push that is not held off gets in well within this bound
            // (measured without the locks: 15 us to 9 ms under the
            // sanitizers, failing every run); held off, the bound passes.
            pushedDuringClose = cv.wait_for(g, std::chrono::milliseconds(300), [&] { return pushIn; });
        };
        EXPECT_EQ(MediaCtrlLeaveRoomForReJoin(kRoom, 0), 0U);
        {
            std::lock_guard<std::mutex> g(m);
            closing = true;  // lets the pusher go even if the close never waited
        }
        cv.notify_all();
        pusher.join();
        EXPECT_FALSE(first) << "the close waited for its streams inside the locks";
        EXPECT_FALSE(pushedDuringClose);
        EXPECT_TRUE(pushIn);
    }
    fake.onSleep = nullptr;
}

TEST_F(MediaCtrlJoin, UserLeaveOfAUserWithoutStreams)
{
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    uint64_t view = 0;
    uint64_t auxView = 0;
    EXPECT_EQ(MediaCtrlUserLeave(kRoom, "bob", &view, &auxView), 0U);
    EXPECT_EQ(MediaCtrlUserLeave("other", "bob", &view, &auxView), MEDIA_CTRL_ERR_NO_ROOM);
    EXPECT_EQ(MediaCtrlUserLeave(kRoom, nullptr, &view, &auxView), MEDIA_CTRL_ERR_PARAM);
}

// Down streams of one user of a connected other room, before and after a
// room-id refresh to "room-b".
struct RefreshCase {
    const char *name;
    const char *user;
    bool auxIsUsers;
    const char *auxRoom;
    uint32_t result;
    std::vector<std::string> videoRoomsAfter;  // rooms of down streams 0..2
    const char *auxRoomAfter;
};

class MediaCtrlRefreshRoomId : public MediaCtrlJoin, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(MediaCtrlRefreshRoomId, MovesAtMostOneVideoStreamAndTheScreenShare)
{
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(Id());
    const char *owners[3] = {"carol", "bob", "bob"};
    for (int i = 0; i < 3; i++) {
        block->downStreams[i].inUse = 1;
        std::strcpy(block->downStreams[i].userId, owners[i]);
        std::strcpy(block->downStreams[i].roomId, "room-a");
    }
    block->auxDownStream.inUse = 1;
    std::strcpy(block->auxDownStream.userId, GetParam().auxIsUsers ? "bob" : "carol");
    std::strcpy(block->auxDownStream.roomId, GetParam().auxRoom);
    EXPECT_EQ(MediaCtrlRefreshRoomIdForConnectUserLeave(kRoom, "room-b", GetParam().user), GetParam().result);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(std::string(block->downStreams[i].roomId), GetParam().videoRoomsAfter[i]) << "stream " << i;
    }
    EXPECT_STREQ(block->auxDownStream.roomId, GetParam().auxRoomAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Users, MediaCtrlRefreshRoomId,
    ::testing::Values(
        RefreshCase{"FirstVideoStreamOfTheUserAndItsShare", "bob", true, "room-a", 1,
                    {"room-a", "room-b", "room-a"}, "room-b"},
        RefreshCase{"ShareOfAnotherUserStays", "bob", false, "room-a", 1, {"room-a", "room-b", "room-a"}, "room-a"},
        RefreshCase{"ShareAlreadyInTheNewRoomStillMovesAVideo", "bob", true, "room-b", 1,
                    {"room-a", "room-b", "room-a"}, "room-b"},
        RefreshCase{"UserWithoutStreams", "dave", true, "room-a", 0, {"room-a", "room-a", "room-a"}, "room-a"},
        RefreshCase{"EmptyUserId", "", true, "room-a", 0, {"room-a", "room-a", "room-a"}, "room-a"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaCtrlJoin, RefreshRoomIdWithoutRoomChangesNothing)
{
    EXPECT_EQ(MediaCtrlRefreshRoomIdForConnectUserLeave("other", "room-b", "bob"), 0U);
    EXPECT_EQ(MediaCtrlRefreshRoomIdForConnectUserLeave(nullptr, "room-b", "bob"), 0U);
}

TEST_F(MediaCtrlJoin, ImageSettingsAreStoredEvenWithoutARoom)
{
    EXPECT_EQ(MediaCtrlSetImage(nullptr, "/images/away.png", 12), MEDIA_CTRL_ERR_PARAM);
    char path[MEDIA_CTRL_PATH_LEN] = {0};
    ASSERT_EQ(MediaCtrlGetConfig(MEDIA_CFG_MUTE_IMAGE_PATH, path), 0U);
    EXPECT_STREQ(path, "/images/away.png");
    uint32_t fps = 0;
    ASSERT_EQ(MediaCtrlGetConfig(MEDIA_CFG_MUTE_IMAGE_FPS, &fps), 0U);
    EXPECT_EQ(fps, 12U);
    EXPECT_EQ(MediaCtrlSetImage("other", nullptr, 0), MEDIA_CTRL_ERR_NO_ROOM);
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 0U);

    // The room gets the stored image; a rate of 0 keeps the stored one.
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    const size_t before = media.Count("MEDIA_SetVideoCaps");
    ASSERT_EQ(MediaCtrlSetImage(kRoom, nullptr, 0), 0U);
    const auto sets = media.Calls("MEDIA_SetVideoCaps");
    ASSERT_EQ(sets.size(), before + 1);
    const auto caps = sets.back().Record<MediaVideoCaps>();
    EXPECT_STREQ(caps.stVideoDevice.defaultImage, "/images/away.png");
    EXPECT_EQ(caps.stVideoDevice.usImageFrameRate, 12U);
    media.SetResult("MEDIA_SetVideoCaps", 1);
    EXPECT_EQ(MediaCtrlSetImage(kRoom, nullptr, 0), MEDIA_CTRL_ERR_DEVICE);
    EXPECT_EQ(MediaCtrlEnableImage(nullptr, 1), MEDIA_CTRL_ERR_PARAM);
}

TEST_F(MediaCtrlJoin, PreJoinAppliesTheDefaultImage)
{
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    ASSERT_EQ(MediaCtrlSetImage(nullptr, "/images/away.png", 0), MEDIA_CTRL_ERR_PARAM);
    const size_t before = media.Count("MEDIA_SetVideoCaps");
    const MediaCtrlDevice device{};
    MediaCtrlJoinPreDeal(kRoom, 2, 0, &device);
    const auto sets = media.Calls("MEDIA_SetVideoCaps");
    ASSERT_GT(sets.size(), before);
    EXPECT_STREQ(sets.back().Record<MediaVideoCaps>().stVideoDevice.defaultImage, "/images/away.png");
    MediaCtrlJoinPreDeal(kRoom, 0, MEDIA_CTRL_MEDIA_MASK_VIDEO, nullptr);
    EXPECT_FALSE(HasPrefix("MediaCtrlOpenCapture")) << "no device record, nothing done";
}

struct ReInitCase {
    const char *name;
    uint32_t captureOn;
    uint32_t closePolls;
    uint32_t reInitResult;
    uint32_t capsResult;
    uint32_t result;
    size_t closes;
    size_t reInits;
};

class MediaCtrlReInit : public MediaCtrlJoin, public ::testing::WithParamInterface<ReInitCase> {};

TEST_P(MediaCtrlReInit, ClosesTheCaptureAndReadsTheDevicesAgain)
{
    ASSERT_EQ(MediaCtrlCreate(kRoom, 7), 0U);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(Id());
    block->captureOn = GetParam().captureOn;
    media.SetClosePolls(GetParam().closePolls);
    media.SetResult("MEDIA_ReInitVideo", GetParam().reInitResult);
    media.SetResult("MEDIA_GetVideoCaps", GetParam().capsResult);
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlReInitVideo(block, 1), GetParam().result);
    EXPECT_EQ(block->captureOn, 0U);
    EXPECT_EQ(media.Count("MEDIA_CloseCapture"), GetParam().closes);
    EXPECT_EQ(media.Count("MEDIA_ReInitVideo"), GetParam().reInits);
    if (GetParam().reInits != 0) {
        EXPECT_EQ(media.Calls("MEDIA_ReInitVideo")[0].args[0], 1U);
    }
    EXPECT_EQ(media.OutstandingLists(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaCtrlReInit,
    ::testing::Values(ReInitCase{"NoCapture", 0, 0, 0, 0, 0, 0, 1},
                      ReInitCase{"CaptureClosesAfterPolls", 1, 3, 0, 0, 0, 1, 1},
                      ReInitCase{"CaptureNeverCloses", 1, 1000, 0, 0, MEDIA_CTRL_ERR_GENERAL, 1, 0},
                      ReInitCase{"MediaLayerRefuses", 0, 0, 9, 0, 9, 0, 1},
                      ReInitCase{"DeviceListUnreadable", 0, 0, 0, 1, MEDIA_CTRL_ERR_DEVICE, 0, 1}),
    [](const auto &info) { return std::string(info.param.name); });


struct LeaveCase {
    const char *name;
    uint32_t previewOn;
    size_t deletes;
    bool blockKept;
};

class MediaCtrlLeave : public MediaCtrlJoin, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(MediaCtrlLeave, ClosesSocketsAndTheSessionUnlessThePreviewRuns)
{
    ASSERT_EQ(JoinThroughHost(0), 0U);
    ASSERT_EQ(fake.sockets.size(), 1U);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(Id());
    block->previewOn = GetParam().previewOn;
    block->captureOn = GetParam().previewOn;
    ASSERT_EQ(MediaCtrlLeaveRoom(kRoom, 0), 0U);
    EXPECT_TRUE(fake.sockets.empty());
    EXPECT_TRUE(HasPrefix("MediaCtrlCloseStream"));
    EXPECT_EQ(media.Count("MEDIA_DeleteSession"), GetParam().deletes);
    MediaCtrlCbId left = MEDIA_CTRL_CB_ID_NONE;
    EXPECT_EQ(MediaCtrlCbGetId(kRoom, &left) == 0, false);
    EXPECT_EQ(MediaCtrlCbGetNonRoomBlock(&left) == 0, GetParam().blockKept);
    EXPECT_EQ(MediaCtrlLeaveRoom(kRoom, 0), MEDIA_CTRL_ERR_NO_ROOM);
}

INSTANTIATE_TEST_SUITE_P(Preview, MediaCtrlLeave,
                         ::testing::Values(LeaveCase{"NoPreview", 0, 1, false}, LeaveCase{"PreviewOpen", 1, 0, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
