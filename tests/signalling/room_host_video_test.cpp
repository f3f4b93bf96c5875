// The loopback signalling server's rooms carry video: a member whose offer
// has a main video publishes one 640x360 layer on the first SSRC of its
// video send range (its join answer says so), the others learn of it with
// its audio, and a watch (SUBS_STREAM naming "videoUpstreams") maps it in
// the relay to the SSRC the watcher chose and tells the publisher, by
// WATCH_STREAM_NOTIFY, which of its videos are watched; a cancellation or
// the watcher's departure tells it again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "media_relay.h"
#include "room_host.h"

namespace {

using Json = nlohmann::json;
using signal_server::ClientRanges;
using signal_server::RoomHost;

constexpr const char *kRoom = "room-v";

// A join without SRTP, with or without a main video in the offer.
std::string JoinText(bool video)
{
    Json sdp = {{"crypto", {{"type", 2}}}};
    if (video) {
        sdp["videos"] = Json::array({{{"content", "main"}, {"codecs", Json::array({{{"codec", "H264"}, {"pt", 122}}})}},
                                     {{"content", "slides"}, {"codecs", Json::array({{{"codec", "H264"}}})}}});
    }
    return Json{{"negSdp", Json::array({{{"type", 0}, {"sdp", sdp.dump()}}})}, {"scenario", 0}}.dump();
}

std::string WatchText(const std::string &userId, uint32_t source, uint32_t target)
{
    return Json{{"videoUpstreams", Json::array({{{"pSsrcId", source},
                                                 {"cSsrcId", target},
                                                 {"pStreamUid", 1},
                                                 {"pUserId", userId},
                                                 {"pUserUid", 1}}})},
                {"videoSubType", 0},
                {"audioSubType", 0}}
        .dump();
}

class RoomHostVideo : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(relay_.Start()); }
    void TearDown() override { relay_.Stop(); }

    RoomHost::Output Join(int conn, const std::string &user, bool video)
    {
        RoomHost::Output out = host_.OnRequest(conn, kRoom, user, "JOIN_ROOM", JoinText(video));
        EXPECT_TRUE(out.answer.has_value() && out.answer->resultCode == 0);
        return out;
    }
    // The answer's one video entry and the pushes of a watch request.
    std::pair<Json, RoomHost::Output> Watch(int conn, const std::string &type, const std::string &text)
    {
        const RoomHost::Output out = host_.OnRequest(conn, kRoom, "", type, text);
        EXPECT_TRUE(out.answer.has_value() && out.answer->resultCode == 0);
        if (!out.answer.has_value() || out.answer->resultCode != 0) {
            return {Json(), out};
        }
        const Json body = Json::parse(out.answer->body);
        EXPECT_EQ(body["videoUpstreams"].size(), 1U);
        return {body["videoUpstreams"][0], out};
    }
    // The video SSRCs a WATCH_STREAM_NOTIFY push to conn names.
    static std::vector<uint32_t> Watched(const RoomHost::Output &out, int conn)
    {
        std::vector<uint32_t> ssrcs;
        int found = 0;
        for (const auto &[to, text] : out.pushes) {
            const Json push = Json::parse(text);
            if (to == conn && push["type"] == "WATCH_STREAM_NOTIFY") {
                ++found;
                ssrcs = push["videoSsrcIds"].get<std::vector<uint32_t>>();
            }
        }
        EXPECT_EQ(found, 1) << "one watch notify to the publisher";
        return ssrcs;
    }

    media_relay::MediaRelay relay_;
    RoomHost host_{&relay_};
    const ClientRanges first_ = ClientRanges::ForClient(0);
    const ClientRanges second_ = ClientRanges::ForClient(1);
};

TEST_F(RoomHostVideo, APublisherIsAskedForItsMainVideoAndTheOthersLearnOfIt)
{
    const RoomHost::Output alice = Join(1, "alice", true);
    const Json own = Json::parse(alice.answer->body)["autoPushStream"]["videoStreams"];
    ASSERT_EQ(own.size(), 1U) << "the main video only";
    EXPECT_EQ(own[0]["content"], "main");
    EXPECT_EQ(own[0]["ssrc"], first_.videoSendBegin);
    EXPECT_EQ(own[0]["width"], RoomHost::kVideoWidth);
    EXPECT_EQ(own[0]["height"], RoomHost::kVideoHeight);
    EXPECT_EQ(own[0]["fps"], RoomHost::kVideoFps);
    EXPECT_EQ(own[0]["codec"], "H264");

    const RoomHost::Output bob = Join(2, "bob", false);
    EXPECT_TRUE(Json::parse(bob.answer->body)["autoPushStream"]["videoStreams"].empty()) << "no video offered";
    const Json users = Json::parse(bob.answer->body)["userInfos"];
    ASSERT_EQ(users.size(), 1U);
    ASSERT_EQ(users[0]["videoStreams"].size(), 1U);
    EXPECT_EQ(users[0]["videoStreams"][0]["ssrc"], first_.videoSendBegin);
    EXPECT_EQ(users[0]["videoStreams"][0]["streamUid"], own[0]["streamUid"]);
    // Alice learns that Bob publishes no video.
    ASSERT_EQ(bob.pushes.size(), 2U);
    EXPECT_TRUE(Json::parse(bob.pushes[1].second)["videoStreams"].empty());

    // A third user who publishes is announced to both with its video.
    const RoomHost::Output carol = Join(3, "carol", true);
    ASSERT_EQ(carol.pushes.size(), 4U);
    const Json pushed = Json::parse(carol.pushes[1].second);
    EXPECT_EQ(pushed["type"], "PUSH_STREAM_NOTIFY");
    ASSERT_EQ(pushed["videoStreams"].size(), 1U);
    EXPECT_EQ(pushed["videoStreams"][0]["ssrc"], ClientRanges::ForClient(2).videoSendBegin);
}

TEST_F(RoomHostVideo, AWatchMapsTheVideoAndThePublisherHearsWhoWatchesUntilTheWatcherGoes)
{
    Join(1, "alice", true);
    Join(2, "bob", false);
    const uint32_t target = second_.videoReceiveBegin + 2;
    auto [done, watch] = Watch(2, "SUBS_STREAM", WatchText("alice", first_.videoSendBegin, target));
    EXPECT_EQ(done["pUserId"], "alice");
    EXPECT_EQ(done["cSsrcId"], target);
    EXPECT_EQ(done["code"], 0);
    EXPECT_EQ(Watched(watch, 1), std::vector<uint32_t>{first_.videoSendBegin});
    EXPECT_FALSE(relay_.MapVideo(2, 4242, target)) << "the target now carries Alice's video";

    auto [cancelled, stop] = Watch(2, "CANCEL_SUBS_STREAM", WatchText("alice", first_.videoSendBegin, target));
    EXPECT_EQ(cancelled["code"], 0);
    EXPECT_TRUE(Watched(stop, 1).empty()) << "nobody watches any more";
    EXPECT_FALSE(relay_.UnmapVideo(2, first_.videoSendBegin)) << "already unmapped";

    // Watching again, then leaving: Alice is told nobody watches.
    EXPECT_EQ(Watch(2, "SUBS_STREAM", WatchText("alice", first_.videoSendBegin, target)).first["code"], 0);
    const RoomHost::Output left = host_.OnRequest(2, kRoom, "bob", "EXIT_ROOM", "{}");
    EXPECT_TRUE(Watched(left, 1).empty());
}

struct RefusedWatch {
    const char *name;
    const char *user;
    int sourceOffset;  // from Alice's video send SSRC
    int targetOffset;  // from Bob's first video receive SSRC
};

class RoomHostVideoRefused : public RoomHostVideo, public ::testing::WithParamInterface<RefusedWatch> {};

TEST_P(RoomHostVideoRefused, AnswersCodeOneMapsNothingAndTellsNobody)
{
    const RefusedWatch &c = GetParam();
    Join(1, "alice", true);
    Join(2, "bob", true);
    const uint32_t source = first_.videoSendBegin + static_cast<uint32_t>(c.sourceOffset);
    const uint32_t target = second_.videoReceiveBegin + static_cast<uint32_t>(c.targetOffset);
    auto [answer, out] = Watch(2, "SUBS_STREAM", WatchText(c.user, source, target));
    EXPECT_EQ(answer["code"], 1);
    EXPECT_TRUE(out.pushes.empty());
    EXPECT_FALSE(relay_.UnmapVideo(2, source)) << "nothing was mapped";
}

INSTANTIATE_TEST_SUITE_P(Requests, RoomHostVideoRefused,
                         ::testing::Values(RefusedWatch{"UnknownUser", "carol", 0, 0},
                                           RefusedWatch{"NotTheUsersVideo", "alice", 1, 0},
                                           RefusedWatch{"OwnVideo", "bob", 1000, 0},
                                           RefusedWatch{"TargetOutsideTheReceiveRange", "alice", 0,
                                                        static_cast<int>(ClientRanges::kVideoReceive)}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
