// The loopback signalling server's rooms announce every user's audio stream
// (in the join answer for those already there, by PUSH_STREAM_NOTIFY after
// the arrival's NOTIFY_STATUS for the others) and serve audio subscription:
// SUBS_STREAM maps the named user's stream in the relay to the SSRC the
// subscriber chose, CANCEL_SUBS_STREAM unmaps it, and a request naming a
// stream that is not there is answered with code 1 for it. A video watch
// that names no stream (what a client sends again after a rejoin when it
// watches nobody) is accepted; one naming a video a member does not
// publish is answered with code 1 for it.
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

constexpr const char *kRoom = "room-a";

// A join without SRTP (the relay needs no keys for it).
std::string JoinText(int scenario)
{
    const Json sdp = {{"crypto", {{"type", 2}}}};
    return Json{{"negSdp", Json::array({{{"type", 0}, {"sdp", sdp.dump()}}})}, {"scenario", scenario}}.dump();
}

std::string SubscribeText(const std::string &userId, uint32_t source, uint32_t target)
{
    return Json{{"audioUpstreams", Json::array({{{"pSsrcId", source},
                                                 {"cSsrcId", target},
                                                 {"pStreamUid", 1},
                                                 {"pUserId", userId},
                                                 {"pUserUid", 1}}})}}
        .dump();
}

class RoomHostAudio : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(relay_.Start()); }
    void TearDown() override { relay_.Stop(); }

    RoomHost::Output Join(int conn, const std::string &user, int scenario = 0)
    {
        RoomHost::Output out = host_.OnRequest(conn, kRoom, user, "JOIN_ROOM", JoinText(scenario));
        EXPECT_TRUE(out.answer.has_value() && out.answer->resultCode == 0);
        return out;
    }
    // The one entry of a subscription answer.
    Json Answer(int conn, const std::string &type, const std::string &text)
    {
        const RoomHost::Output out = host_.OnRequest(conn, kRoom, "", type, text);
        EXPECT_TRUE(out.answer.has_value());
        if (!out.answer.has_value() || out.answer->resultCode != 0) {
            return Json();
        }
        const Json body = Json::parse(out.answer->body);
        EXPECT_EQ(body["audioUpstreams"].size(), 1U);
        return body["audioUpstreams"][0];
    }

    media_relay::MediaRelay relay_;
    RoomHost host_{&relay_};
    // Client n's audio send SSRC and its first audio receive SSRC.
    const ClientRanges first_ = ClientRanges::ForClient(0);
    const ClientRanges second_ = ClientRanges::ForClient(1);
};

TEST_F(RoomHostAudio, EveryUserLearnsTheOthersAudioStream)
{
    Join(1, "alice");
    const RoomHost::Output bob = Join(2, "bob");
    const Json users = Json::parse(bob.answer->body)["userInfos"];
    ASSERT_EQ(users.size(), 1U);
    EXPECT_EQ(users[0]["userId"], "alice");
    ASSERT_EQ(users[0]["audioStreams"].size(), 1U);
    EXPECT_EQ(users[0]["audioStreams"][0]["ssrc"], first_.audioSendBegin);
    EXPECT_EQ(users[0]["audioStreams"][0]["mute"], false);

    // Bob's own stream uid comes with his answer, the one Alice learns.
    const Json own = Json::parse(bob.answer->body)["autoPushStream"]["audioStreams"];
    ASSERT_EQ(own.size(), 1U);

    // Alice hears of Bob, then of his stream, in that order.
    ASSERT_EQ(bob.pushes.size(), 2U);
    EXPECT_EQ(bob.pushes[0].first, 1);
    EXPECT_EQ(Json::parse(bob.pushes[0].second)["type"], "NOTIFY_STATUS");
    const Json pushed = Json::parse(bob.pushes[1].second);
    EXPECT_EQ(bob.pushes[1].first, 1);
    EXPECT_EQ(pushed["type"], "PUSH_STREAM_NOTIFY");
    EXPECT_EQ(pushed["userId"], "bob");
    ASSERT_EQ(pushed["audioStreams"].size(), 1U);
    EXPECT_EQ(pushed["audioStreams"][0]["ssrc"], second_.audioSendBegin);
    EXPECT_EQ(pushed["audioStreams"][0]["streamUid"], own[0]["streamUid"]);
    EXPECT_EQ(pushed["audioStreams"][0]["streamUid"], users[0]["audioStreams"][0]["streamUid"].get<int64_t>() + 100)
        << "each user's own stream uid";
}

TEST_F(RoomHostAudio, SubscriptionMapsTheStreamAndItsCancellationUnmapsIt)
{
    Join(1, "alice");
    Join(2, "bob");
    const uint32_t target = second_.audioReceiveBegin + 4;
    const Json done = Answer(2, "SUBS_STREAM", SubscribeText("alice", first_.audioSendBegin, target));
    EXPECT_EQ(done["puserId"], "alice");
    EXPECT_EQ(done["cssrcId"], target);
    EXPECT_EQ(done["code"], 0);
    // The relay now carries Alice's stream to Bob on the target: another
    // source cannot have it, and the mapping can be taken away once.
    EXPECT_FALSE(relay_.MapAudio(2, 4242, target));

    const Json cancelled = Answer(2, "CANCEL_SUBS_STREAM", SubscribeText("alice", first_.audioSendBegin, target));
    EXPECT_EQ(cancelled["code"], 0);
    EXPECT_FALSE(relay_.UnmapAudio(2, first_.audioSendBegin)) << "already unmapped";
    EXPECT_EQ(Answer(2, "CANCEL_SUBS_STREAM", SubscribeText("alice", first_.audioSendBegin, target))["code"], 1);
}

struct RefusedCase {
    const char *name;
    const char *user;
    int sourceOffset;  // from Alice's audio send SSRC
    int targetOffset;  // from Bob's first audio receive SSRC
};

class RoomHostAudioRefused : public RoomHostAudio, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RoomHostAudioRefused, AnswersCodeOneAndMapsNothing)
{
    const RefusedCase &c = GetParam();
    Join(1, "alice");
    Join(2, "bob");
    const uint32_t source = first_.audioSendBegin + static_cast<uint32_t>(c.sourceOffset);
    const uint32_t target = second_.audioReceiveBegin + static_cast<uint32_t>(c.targetOffset);
    EXPECT_EQ(Answer(2, "SUBS_STREAM", SubscribeText(c.user, source, target))["code"], 1);
    EXPECT_FALSE(relay_.UnmapAudio(2, source)) << "nothing was mapped";
}

INSTANTIATE_TEST_SUITE_P(Requests, RoomHostAudioRefused,
                         ::testing::Values(RefusedCase{"UnknownUser", "carol", 0, 0},
                                           RefusedCase{"NotTheUsersStream", "alice", 1, 0},
                                           RefusedCase{"OwnStream", "bob", 1000, 0},
                                           RefusedCase{"TargetOutsideTheReceiveRange", "alice", 0,
                                                       static_cast<int>(ClientRanges::kAudioReceive)}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RoomHostAudio, ASubscriptionFromOutsideARoomIsRefused)
{
    Join(1, "alice");
    const RoomHost::Output out =
        host_.OnRequest(9, kRoom, "mallory", "SUBS_STREAM", SubscribeText("alice", first_.audioSendBegin, 1));
    ASSERT_TRUE(out.answer.has_value());
    EXPECT_NE(out.answer->resultCode, 0);
}

TEST_F(RoomHostAudio, AnEmptyVideoWatchOfAMemberIsAcceptedAndAWatchOfNoVideoIsNotDone)
{
    Join(1, "alice");
    Join(2, "bob");
    const std::string empty = Json{{"videoUpstreams", Json::array()}, {"videoSubType", 1}, {"audioSubType", 0}}.dump();
    const RoomHost::Output accepted = host_.OnRequest(2, kRoom, "bob", "SUBS_STREAM", empty);
    ASSERT_TRUE(accepted.answer.has_value());
    ASSERT_EQ(accepted.answer->resultCode, 0) << accepted.answer->resultMessage;
    EXPECT_EQ(Json::parse(accepted.answer->body), Json({{"videoUpstreams", Json::array()}}));
    EXPECT_TRUE(accepted.pushes.empty());

    // Alice joined without video: a watch naming her video send SSRC maps
    // nothing and tells her nothing; any request from outside a room is
    // refused.
    const std::string named = Json{{"videoUpstreams", Json::array({{{"pSsrcId", first_.videoSendBegin},
                                                                    {"cSsrcId", second_.videoReceiveBegin},
                                                                    {"pUserId", "alice"}}})},
                                   {"videoSubType", 1},
                                   {"audioSubType", 0}}
                                  .dump();
    const RoomHost::Output notDone = host_.OnRequest(2, kRoom, "bob", "SUBS_STREAM", named);
    ASSERT_TRUE(notDone.answer.has_value());
    ASSERT_EQ(notDone.answer->resultCode, 0);
    EXPECT_EQ(Json::parse(notDone.answer->body)["videoUpstreams"][0]["code"], 1);
    EXPECT_TRUE(notDone.pushes.empty());
    EXPECT_FALSE(relay_.UnmapVideo(2, first_.videoSendBegin)) << "nothing was mapped";
    const RoomHost::Output outside = host_.OnRequest(9, kRoom, "mallory", "SUBS_STREAM", empty);
    ASSERT_TRUE(outside.answer.has_value());
    EXPECT_NE(outside.answer->resultCode, 0);
}

}  // namespace
