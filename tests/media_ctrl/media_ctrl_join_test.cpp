// The media side of joining and leaving: the block and session of a join
// (the preview's reused), the join request's description, the answer of the
// loopback signalling server's room host applied to the block, and the
// leave closing sockets and session (kept while the preview runs).
#include "media_ctrl/media_ctrl_join.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/fake_media_layer.h"
#include "media_ctrl/media_ctrl_cb.h"
#include "media_ctrl/media_ctrl_config.h"
#include "media_ctrl/media_ctrl_local_cap.h"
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
    uint32_t JoinThroughHost(uint32_t networkTest)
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
        return MediaCtrlJoinRoomRsp(kRoom, 55, body.get(), 0, 1, networkTest, 0, "", nullptr);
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
    MediaCtrlJoinPreDeal(kRoom, 2, MEDIA_CTRL_MEDIA_MASK_VIDEO);
    EXPECT_FALSE(HasPrefix("MediaCtrlOpenCapture"));
    MediaCtrlJoinPreDeal(kRoom, 0, MEDIA_CTRL_MEDIA_MASK_VIDEO);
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
    EXPECT_EQ(MediaCtrlJoinRoomRsp(kRoom, 55, body.get(), 0, 1, 0, 0, "", nullptr), MEDIA_CTRL_ERR_JSON);
    EXPECT_EQ(MediaCtrlJoinRoomRsp("other", 55, body.get(), 0, 1, 0, 0, "", nullptr), MEDIA_CTRL_ERR_NO_ROOM);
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
