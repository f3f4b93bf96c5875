// Watching and remote audio by room id: view bindings across blocks, batch
// additions, mute, render settings, the up-stream texts and renegotiation,
// the audio subscriptions with their media-layer increments, and the
// streams of one remote user (stream type, changed up streams, screen
// share, look-ups, the set-all forms of the statistics).
#include "media_ctrl/stream/media_ctrl_watch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "media_ctrl/stream/media_ctrl_audio_subscribe.h"
#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "media_ctrl/session/media_ctrl_restart.h"
#include "media_ctrl/session/media_ctrl_room_lookup.h"
#include "media_ctrl/stream/media_ctrl_up_oper.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "stream_block_test.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"

namespace {

using dodada_test::StreamBlockTest;

std::string Numbered(const char *prefix, int number)
{
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

// Builds a request for the fixture's room with a single 16:9 layer of type main. A different uid
// stands for a newly published stream of the same user.
MediaCtrlWatchViewInfo Watch(const std::string &user, uint64_t view, uint16_t width = 640, const char *uid = "11")
{
    MediaCtrlWatchViewInfo request{};
    snprintf(request.userId, sizeof(request.userId), "%s", user.c_str());
    snprintf(request.roomId, sizeof(request.roomId), "room");
    request.view = view;
    request.streamType = MEDIA_CTRL_STREAM_MAIN;
    request.caps.count = 1;
    // The values go by position, so their order must follow the struct. The height is worked out
    // as an int, 640 * 9 / 16 = 360, and needs the cast because braces refuse a narrowing
    // conversion.
    request.caps.entries[0] =
        MediaCtrlUpStreamCap{width, static_cast<uint16_t>(width * 9 / 16), 30, 0, MEDIA_CTRL_STREAM_MAIN, 100, 800,
                             "", 0, 0};
    snprintf(request.caps.entries[0].streamUid, sizeof(request.caps.entries[0].streamUid), "%s", uid);
    return request;
}

// Takes ownership: the text is copied and then released with KAVO_FREE, so the caller's pointer
// must not be used again. Null becomes an empty string; a test that cares about the difference has
// to check the pointer first.
std::string TakeText(char *text)
{
    std::string copy = text != nullptr ? text : "";
    KAVO_FREE(text);
    return copy;
}


struct FakeUsers {
    std::map<std::string, RtcRoomUser> users;
    // Shared through a static because the lookup table below holds plain function pointers. The
    // fixtures empty it in SetUp.
    static FakeUsers &Get()
    {
        static FakeUsers room;
        return room;
    }
};

// Every user in the map has uid 7. The last two lookups, the share's SSRC by size and the room
// reset, are null, so the code reached from these tests has to do without them.
const MediaCtrlRoomLookups kLookups = {
    [](const char *userId) -> RtcRoomUser * {
        auto found = FakeUsers::Get().users.find(userId);
        return found != FakeUsers::Get().users.end() ? &found->second : nullptr;
    },
    [](const char *userId) -> int64_t { return FakeUsers::Get().users.count(userId) != 0 ? 7 : -1; },
    nullptr,
    nullptr,
};

// A publisher known to the room with one video stream.
void AddPublisher(const char *name, uint32_t ssrc, const char *streamUid)
{
    RtcRoomUser record{};
    snprintf(record.userId, sizeof(record.userId), "%s", name);
    record.videoStreamCount = 1;
    record.videoStreams[0].ssrc = ssrc;
    snprintf(record.videoStreams[0].streamUid, sizeof(record.videoStreams[0].streamUid), "%s", streamUid);
    // Replaces an earlier record of the same name, including its audio fields.
    FakeUsers::Get().users[name] = record;
}

// Text without white space, for looking up members.
std::string Compact(const std::string &text)
{
    // Drops blanks inside string values as well, which does no harm as the ids used here contain
    // none.
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') {
            out += c;
        }
    }
    return out;
}

// Fixture for video watching. The base fixture comes up first and goes down last, and the lookups
// are in place for the whole body of a test.
class Watching : public StreamBlockTest {
protected:
    void SetUp() override
    {
        StreamBlockTest::SetUp();
        FakeUsers::Get() = FakeUsers{};
        MediaCtrlSetRoomLookups(&kLookups);
    }
    void TearDown() override
    {
        MediaCtrlSetRoomLookups(nullptr);
        StreamBlockTest::TearDown();
    }
};

TEST_F(Watching, ViewBoundToASecondUserLeavesTheFirstInEveryRoom)
{
    MediaCtrlCbId other = MEDIA_CTRL_CB_ID_NONE;
    // A second block beside the fixture's own "room", needed to show that a view belongs to one
    // user over all blocks.
    ASSERT_EQ(MediaCtrlCbCreate("other", &other), 0U);
    MediaCtrlCbBlock *second = MediaCtrlCbGetBlock(other);
    const MediaCtrlWatchViewInfo first = Watch("alice", 77);
    ASSERT_EQ(MediaCtrlSetRemoteView("other", &first), 0U);
    ASSERT_EQ(MediaCtrlGetViewIndexByUserId(second, "alice"), 0U);

    char *json = nullptr;
    // The publisher must be known, and its stream uid must match the "11" of the request, for the
    // entry to appear in the JSON.
    AddPublisher("bob", 9001, "11");
    const MediaCtrlWatchViewInfo bob = Watch("bob", 77);
    // Binding view 77 to bob in "room" must also take it away from alice in "other", which the
    // check on the second block confirms.
    ASSERT_EQ(MediaCtrlSetAndGetWatchJson("room", 0, &bob, &json), 0U);
    const std::string text = Compact(TakeText(json));
    EXPECT_NE(text.find("\"pSsrcId\":9001"), std::string::npos) << text;
    // 9001 is the SSRC bob publishes with; 301 is the local SSRC given to this watch. The server
    // needs both to join the two ends.
    EXPECT_NE(text.find("\"cSsrcId\":301"), std::string::npos) << text;
    EXPECT_EQ(MediaCtrlGetViewIndexByUserId(second, "alice"), MEDIA_CTRL_VIEW_NONE);
    uint64_t view = 0;
    EXPECT_EQ(MediaCtrlGetRemoteViewFromUserId("room", 0, "bob", &view), 0U);
    EXPECT_EQ(view, 77U);
    // The same request again changes nothing and needs no signal.
    json = nullptr;
    EXPECT_EQ(MediaCtrlSetAndGetWatchJson("room", 0, &bob, &json), MEDIA_CTRL_NOTHING_TO_DO);
    EXPECT_EQ(json, nullptr);
}

TEST_F(Watching, BatchOfUnchangedUsersSendsNothing)
{
    const MediaCtrlWatchViewInfo users[2] = {Watch("a", 1), Watch("b", 2)};
    ASSERT_EQ(MediaCtrlBatchAddRemoteDownStream("room", users, nullptr, 2), 0U);
    // Forgets the update made by the first batch, so the count below covers the repeated one
    // alone.
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlBatchAddRemoteDownStream("room", users, nullptr, 2), MEDIA_CTRL_NOTHING_TO_DO);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 0U);
    // A new published stream of one user is a change.
    const MediaCtrlWatchViewInfo changed[1] = {Watch("b", 2, 640, "12")};
    EXPECT_EQ(MediaCtrlBatchAddRemoteDownStream("room", changed, nullptr, 1), 0U);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
}

TEST_F(Watching, BatchPacksScatteredEntriesAndAppendsNewUsers)
{
    // The users take entries 0 to 3 in this order. Stopping a and c then leaves holes at 0 and 2,
    // with b at 1 and d at 3.
    const MediaCtrlWatchViewInfo initial[4] = {Watch("a", 1), Watch("b", 2), Watch("c", 3), Watch("d", 4)};
    ASSERT_EQ(MediaCtrlBatchAddRemoteDownStream("room", initial, nullptr, 4), 0U);
    char *json = nullptr;
    ASSERT_EQ(MediaCtrlStopRemoteStreamView("room", "a", 0, &json), 0U);
    // Each stop hands over a text of its own, which has to be released before the pointer is used
    // for the next call.
    KAVO_FREE(json);
    ASSERT_EQ(MediaCtrlStopRemoteStreamView("room", "c", 0, &json), 0U);
    KAVO_FREE(json);
    // Read before the batch because b moves from entry 1 to entry 0. Its SSRC must move with it,
    // since the stream is already being received under that number.
    const uint32_t ssrcB = block->downStreams[1].ssrc;
    // b is listed last yet ends up first: entries that exist keep their order in the table, and
    // new users are appended behind them.
    const MediaCtrlWatchViewInfo more[2] = {Watch("e", 5), Watch("b", 2)};
    ASSERT_EQ(MediaCtrlBatchAddRemoteDownStream("room", more, nullptr, 2), 0U);
    EXPECT_STREQ(block->downStreams[0].userId, "b");
    EXPECT_EQ(block->downStreams[0].ssrc, ssrcB);
    EXPECT_STREQ(block->downStreams[1].userId, "d");
    EXPECT_STREQ(block->downStreams[2].userId, "e");
    EXPECT_EQ(block->downStreams[3].inUse, 0U);
    // e takes the lowest SSRC that neither b nor d holds (a's freed 301).
    EXPECT_EQ(block->downStreams[2].ssrc, 301U);
    EXPECT_EQ(MediaCtrlGetWatchedUserCount("room"), 3U);
}

TEST_F(Watching, BatchBeyondTwentyFiveUsersDropsTheLateOnes)
{
    MediaCtrlWatchViewInfo users[25];
    // All 25 requests are filled, but the first call passes only 20 of them, which leaves five
    // entries free.
    for (int i = 0; i < 25; ++i) {
        users[i] = Watch(Numbered("u", i), 0);
    }
    ASSERT_EQ(MediaCtrlBatchAddRemoteDownStream("room", users, nullptr, 20), 0U);
    for (int i = 0; i < 10; ++i) {
        users[i] = Watch(Numbered("n", i), 0);
    }
    // n0 to n4 take entries 20 to 24. The other five find no room and are dropped, and the call
    // still returns 0, so a caller cannot learn this from the return value.
    ASSERT_EQ(MediaCtrlBatchAddRemoteDownStream("room", users, nullptr, 10), 0U);
    EXPECT_EQ(MediaCtrlGetWatchedUserCount("room"), 25U);
    EXPECT_STREQ(block->downStreams[24].userId, "n4");
    EXPECT_EQ(MediaCtrlUserInWatchStream("room", "n5"), 0U);
}

TEST_F(Watching, MuteAndUnmuteOfSingleUsers)
{
    const MediaCtrlWatchViewInfo nobody = Watch("nobody", 0);
    // Muting someone who is not watched has nothing to do, while unmuting the same user starts the
    // watch. The order of these two calls therefore matters.
    EXPECT_EQ(MediaCtrlMuteRemoteDownStream("room", &nobody, 1), MEDIA_CTRL_NOTHING_TO_DO);
    EXPECT_EQ(MediaCtrlMuteRemoteDownStream("room", &nobody, 0), 0U);
    // Starts at 1 so that the 0 checked below must have been written by the call.
    uint32_t muted = 1;
    EXPECT_EQ(MediaCtrlGetDownStreamStatusByUserId("room", "nobody", &muted), 0U);
    EXPECT_EQ(muted, 0U);
    EXPECT_EQ(MediaCtrlMuteRemoteDownStream("room", &nobody, 1), 0U);
    EXPECT_EQ(MediaCtrlGetDownStreamStatusByUserId("room", "nobody", &muted), 0U);
    EXPECT_EQ(muted, 1U);
    // With video closed an unmute is no error, only nothing to do.
    block->videoOpen = 0;
    EXPECT_EQ(MediaCtrlMuteRemoteDownStream("room", &nobody, 0), MEDIA_CTRL_NOTHING_TO_DO);
    // Video is opened again first; otherwise the closed state could answer before the direction is
    // looked at.
    block->videoOpen = 1;
    // A block that only sends cannot receive a remote stream, so here the unmute is refused with
    // an error.
    block->negotiated.video.cap.direction = MEDIA_CTRL_DIR_SENDONLY;
    EXPECT_EQ(MediaCtrlMuteRemoteDownStream("room", &nobody, 0), MEDIA_CTRL_ERR_DIRECTION);
    EXPECT_EQ(MediaCtrlMuteRemoteDownStream("nowhere", &nobody, 0), MEDIA_CTRL_ERR_NO_ROOM);
}

TEST_F(Watching, UnmuteAllPrefersBoundThenWatchedUsers)
{
    // Bound before the call and placed last in the request list, so a plain first-come order would
    // leave this user out.
    MediaCtrlWatchViewInfo bound = Watch("bound", 9);
    ASSERT_EQ(MediaCtrlSetRemoteView("room", &bound), 0U);
    MediaCtrlWatchViewInfo requests[27];
    uint32_t skip[27] = {};
    for (int i = 0; i < 26; ++i) {
        requests[i] = Watch(Numbered("u", i), 0);
    }
    requests[26] = bound;
    // 27 requests compete for 25 entries. The bound user keeps one, u0 to u23 take the other 24,
    // and u24 is the first to miss out.
    ASSERT_EQ(MediaCtrlUnmuteAllDownStream("room", requests, skip, 27), 0U);
    EXPECT_EQ(MediaCtrlGetWatchedUserCount("room"), 25U);
    EXPECT_EQ(MediaCtrlUserInWatchStream("room", "bound"), 1U);
    // The call writes into the array by request index: 26 is the place of the bound user.
    EXPECT_EQ(skip[26], 1U);
    EXPECT_EQ(MediaCtrlUserInWatchStream("room", "u24"), 0U);
}

TEST_F(Watching, RenderSettingsFollowTheDisplayMode)
{
    const MediaCtrlWatchViewInfo user = Watch("r", 5);
    ASSERT_EQ(MediaCtrlSetRemoteView("room", &user), 0U);
    // Orientation is refused with 1 at first and accepted further down with the same value. What
    // changes in between is the display mode, set to 3, so the order of these calls is the point
    // of the test.
    EXPECT_EQ(MediaCtrlSetRemoteRenderMode("room", "r", MEDIA_CTRL_RENDER_ORIENTATION, 2), 1U);
    EXPECT_EQ(MediaCtrlSetRemoteRenderMode("room", "r", MEDIA_CTRL_RENDER_DISPLAY_MODE, 3), 0U);
    EXPECT_EQ(MediaCtrlSetRemoteRenderMode("room", "r", MEDIA_CTRL_RENDER_ROTATION, 90), 1U);
    EXPECT_EQ(MediaCtrlSetRemoteRenderMode("room", "r", MEDIA_CTRL_RENDER_ORIENTATION, 2), 0U);
    // An unknown user gets the same 1 as a refused setting. The form for the screen share has its
    // own error when no share is watched.
    EXPECT_EQ(MediaCtrlSetRemoteRenderMode("room", "ghost", MEDIA_CTRL_RENDER_ROTATION, 90), 1U);
    EXPECT_EQ(MediaCtrlSetRemoteSubRenderMode("room", "r", MEDIA_CTRL_RENDER_ROTATION, 90), MEDIA_CTRL_ERR_NO_AUX);
}

TEST_F(Watching, SetAllForBatchGivesTheSortedDigestText)
{
    AddPublisher("a", 7, "11");
    AddPublisher("b", 12, "11");
    // Requested in the order b, a to show that the digest is sorted by user and does not follow
    // the request.
    const MediaCtrlWatchViewInfo users[2] = {Watch("b", 2), Watch("a", 1)};
    char *json = nullptr;
    char *digest = nullptr;
    ASSERT_EQ(MediaCtrlSetAllRemoteViewForBatch("room", 2, users, &json, &digest), 0U);
    KAVO_FREE(json);
    // Each part is a user id with the publisher's SSRC, as registered above, and not the local
    // receive SSRC.
    EXPECT_EQ(TakeText(digest), "a:7,b:12");
    block->negotiated.video.cap.direction = MEDIA_CTRL_DIR_SENDONLY;
    EXPECT_EQ(MediaCtrlSetAllRemoteView("room", 2, users, &json), MEDIA_CTRL_ERR_DIRECTION);
}

TEST_F(Watching, RenegotiatedSendSsrcsFillFreeSlotsInOrder)
{
    MediaCtrlSdpInfo sdp{};
    // The range includes both ends: 1000 to 1004 gives exactly the five slots checked below.
    sdp.video.sendSsrcBegin = 1000;
    sdp.video.sendSsrcEnd = 1004;
    MediaCtrlUpStreamCaps caps{};
    caps.count = 2;
    caps.entries[0].streamType = 0;
    caps.entries[0].ssrc = 1000;
    caps.entries[1].streamType = 2;
    caps.entries[1].ssrc = 1002;
    // The two SSRCs named in the caps keep slots 0 and 2, which are also their stream types. The
    // unused 1001, 1003 and 1004 then fill slots 1, 3 and 4 in rising order.
    EXPECT_EQ(MediaCtrlRenegoDecodeSendSsrcJson(&sdp, &caps), 0U);
    const uint32_t expected[5] = {1000, 1001, 1002, 1003, 1004};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sdp.video.sendSsrcs[i], expected[i]) << i;
    }
}

TEST_F(Watching, CapsInfoListsTypesAndSizesWithoutTrailingComma)
{
    block->upStreamCaps.count = 2;
    // Type 4 reads as "main" and type 0 as "slides". The texts follow the order of the entries,
    // not the type numbers, and both lists use the same order so that names and sizes can be
    // paired.
    block->upStreamCaps.entries[0].streamType = 4;
    block->upStreamCaps.entries[0].width = 1280;
    block->upStreamCaps.entries[0].height = 720;
    block->upStreamCaps.entries[1].streamType = 0;
    block->upStreamCaps.entries[1].width = 320;
    block->upStreamCaps.entries[1].height = 180;
    char types[MEDIA_CTRL_CAPS_INFO_LEN] = {0};
    char sizes[MEDIA_CTRL_CAPS_INFO_LEN] = {0};
    MediaCtrlGetUpstreamCapsInfo(id, types, sizes);
    EXPECT_STREQ(types, "main,slides");
    EXPECT_STREQ(sizes, "1280x720,320x180");
}

TEST_F(Watching, CapsReportOnlyOnChange)
{
    // Makes the reported copy equal to the current caps, so that there is no change to begin with.
    block->upStreamCapsReported = block->upStreamCaps;
    EXPECT_EQ(MediaCtrlGetUpstreamCapsJson("room"), 0U);
    block->upStreamCaps.count = 1;
    block->upStreamCaps.entries[0].width = 640;
    EXPECT_EQ(MediaCtrlGetUpstreamCapsJson("room"), 1U);
    // Asking does not mark the caps as reported: the second call still sees the change. Whoever
    // sends the report has to update the reported copy.
    EXPECT_EQ(MediaCtrlGetUpstreamCapsJson("room"), 1U);
    // An unknown room gives 0, the same answer as no change.
    EXPECT_EQ(MediaCtrlGetUpstreamCapsJson("nowhere"), 0U);
}

TEST_F(Watching, RenegotiationToReceiveOnlyAndAFailedAnswer)
{
    // A marker that is neither null nor a real text. It shows that the receive-only request leaves
    // the pointer alone, and it must not be read or freed.
    char *json = reinterpret_cast<char *>(0x1);
    EXPECT_EQ(MediaCtrlRenegoReq("room", MEDIA_CTRL_DIR_RECVONLY, &json), 0U);
    EXPECT_EQ(json, reinterpret_cast<char *>(0x1));
    block->negotiated.audio.cap.direction = MEDIA_CTRL_DIR_RECVONLY;
    block->negotiated.video.cap.direction = MEDIA_CTRL_DIR_RECVONLY;
    // The answer names send-receive, but with 0 as the fifth argument it must not take effect:
    // both directions stay receive-only, and the call itself returns 0.
    EXPECT_EQ(MediaCtrlRenegoRsp("room", MEDIA_CTRL_DIR_SENDRECV, 1, nullptr, 0, 1, 1), 0U);
    EXPECT_EQ(block->negotiated.audio.cap.direction, MEDIA_CTRL_DIR_RECVONLY);
    EXPECT_EQ(block->negotiated.video.cap.direction, MEDIA_CTRL_DIR_RECVONLY);
    EXPECT_EQ(MediaCtrlRenegoRsp("nowhere", MEDIA_CTRL_DIR_SENDRECV, 1, nullptr, 1, 1, 1), MEDIA_CTRL_ERR_NO_ROOM);
}

TEST_F(Watching, UpStreamsWatchedBySsrc)
{
    block->upStreams[0].ssrc = 400;
    block->upStreams[1].ssrc = 401;
    MediaCtrlUpStream out[MEDIA_CTRL_UP_STREAMS];
    const uint32_t none[1] = {999};
    // The list holds an SSRC, but the count of 0 must keep it from being read. The result is 1, as
    // it is for a list in which no SSRC matches.
    EXPECT_EQ(MediaCtrlGetUpstreamBySsrc("room", out, none, 0), 1U);
    EXPECT_EQ(MediaCtrlGetUpstreamBySsrc("room", out, none, 1), 1U);
    const uint32_t one[1] = {401};
    // One match is enough for 0. Both up streams are still copied out, and the watched flag tells
    // them apart.
    EXPECT_EQ(MediaCtrlGetUpstreamBySsrc("room", out, one, 1), 0U);
    EXPECT_EQ(out[0].watched, 0U);
    EXPECT_EQ(out[1].watched, 1U);
}

// Fixture for audio by subscription. The mode is set on the block after the base SetUp, since the
// requests below depend on it.
class AudioSubscribe : public StreamBlockTest {
protected:
    void SetUp() override
    {
        StreamBlockTest::SetUp();
        FakeUsers::Get() = FakeUsers{};
        MediaCtrlSetRoomLookups(&kLookups);
        block->remoteAudioMode = MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE;
    }
    void TearDown() override
    {
        MediaCtrlSetRoomLookups(nullptr);
        StreamBlockTest::TearDown();
    }
    // Has a side effect: it also registers the user as a publisher, so that the request can name
    // them. All users share audio SSRC 5000, and tests tell them apart by user id or local SSRC.
    static MediaCtrlSubscribeUser User(const std::string &name)
    {
        MediaCtrlSubscribeUser user{};
        snprintf(user.userId, sizeof(user.userId), "%s", name.c_str());
        snprintf(user.roomId, sizeof(user.roomId), "room");
        RtcRoomUser record{};
        snprintf(record.userId, sizeof(record.userId), "%s", name.c_str());
        record.audioSsrc = 5000;
        FakeUsers::Get().users[name] = record;
        return user;
    }
    // Wraps the call and releases its text each time, so a test can look at the return code alone.
    // The list of changed streams is not handed on.
    uint32_t Subscribe(const MediaCtrlSubscribeUser *users, uint32_t count, uint32_t muted, uint32_t resubscribe,
                       std::string *json = nullptr)
    {
        char *text = nullptr;
        MediaCtrlAudioDownStream changed[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
        const uint32_t ret =
            MediaCtrlSetAndGetSubscribeAudioJson("room", users, count, muted, resubscribe, &text, changed);
        const std::string copy = TakeText(text);
        if (json != nullptr) {
            *json = copy;
        }
        return ret;
    }
    // Number of streams in the latest update, or 0 if none was recorded. Without clearing the
    // calls first, it may still describe an earlier request.
    uint32_t LastUpdateCount() const
    {
        const auto calls = media.Calls("MEDIA_UpdateStream");
        return calls.empty() ? 0U : calls.back().Branch<MediaAudioDownStreamParam>().uiStreamNum;
    }
};

TEST_F(AudioSubscribe, SubscribedUsersGetStreamsAndTheMediaLayerTheIncrement)
{
    const MediaCtrlSubscribeUser users[2] = {User("a"), User("b")};
    std::string json;
    ASSERT_EQ(Subscribe(users, 2, 0, 0, &json), 0U);
    // a and b get the local SSRCs 200 and 201 in the order of the request; finding 201 shows that
    // the second user was numbered too.
    EXPECT_NE(Compact(json).find("\"cSsrcId\":201"), std::string::npos) << json;
    EXPECT_EQ(LastUpdateCount(), 2U);
    media.ClearCalls();
    // A user who is already subscribed causes neither a signal nor an update.
    EXPECT_EQ(Subscribe(users, 1, 0, 0), MEDIA_CTRL_NOTHING_TO_DO);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 0U);
    // The resubscribe flag forces the request out again, and the media layer gets this one user
    // rather than the whole table.
    EXPECT_EQ(Subscribe(users, 1, 0, 1), 0U);
    EXPECT_EQ(LastUpdateCount(), 1U);
    // Passing 1 for muted ends b's subscription. The index lookup then answers 1, which here means
    // not found.
    EXPECT_EQ(Subscribe(users + 1, 1, 1, 0), 0U);
    uint32_t index = 0;
    EXPECT_EQ(MediaCtrlGetAudioStreamIndex("room", "b", &index), 1U);
}

TEST_F(AudioSubscribe, ModesRefuseOrKeepABlockList)
{
    const MediaCtrlSubscribeUser user = User("a");
    block->remoteAudioMode = MEDIA_CTRL_AUDIO_MODE_TOP_THREE;
    EXPECT_EQ(Subscribe(&user, 1, 0, 0), MEDIA_CTRL_ERR_SUBSCRIBE_MODE);
    char *json = nullptr;
    MediaCtrlAudioDownStream streams[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    // In this mode there are no subscriptions to restore, so the rejoin form returns 1.
    EXPECT_EQ(MediaCtrlSetAndGetSubscribeAudioJsonForRejoin("room", &json, streams), 1U);
    block->remoteAudioMode = MEDIA_CTRL_AUDIO_MODE_TOP_N;
    media.ClearCalls();
    // In this mode the table works as a block list: muting adds an entry with SSRC 0, since no
    // stream is received through it, and unmuting removes the entry again.
    EXPECT_EQ(Subscribe(&user, 1, 1, 0), 0U);
    EXPECT_EQ(block->audioDownStreams[0].inUse, 1U);
    EXPECT_EQ(block->audioDownStreams[0].ssrc, 0U);
    EXPECT_EQ(Subscribe(&user, 1, 0, 0), 0U);
    EXPECT_EQ(block->audioDownStreams[0].inUse, 0U);
    // Changes to the block list do not touch the media layer at all.
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 0U);
}

TEST_F(AudioSubscribe, TableAndRangeLimits)
{
    // The range starts at 200, so 200 to 203 has at most four numbers and the fifth user finds
    // none.
    block->negotiated.audio.receiveSsrcEnd = 203;
    MediaCtrlSubscribeUser users[5];
    for (int i = 0; i < 5; ++i) {
        users[i] = User(Numbered("u", i));
    }
    EXPECT_EQ(Subscribe(users, 5, 0, 0), MEDIA_CTRL_ERR_NO_AUDIO_SSRC);
    // Now the range has numbers enough for 17 users, so it is the entry table that runs out. The
    // two limits have separate error codes.
    block->negotiated.audio.receiveSsrcEnd = 240;
    MediaCtrlSubscribeUser more[17];
    for (int i = 0; i < 17; ++i) {
        more[i] = User(Numbered("m", i));
    }
    EXPECT_EQ(Subscribe(more, 17, 0, 0), MEDIA_CTRL_ERR_NO_AUDIO_ENTRY);
}

TEST_F(AudioSubscribe, RejoinRenumbersToTheNewRange)
{
    const MediaCtrlSubscribeUser users[3] = {User("a"), User("b"), User("c")};
    ASSERT_EQ(Subscribe(users, 3, 0, 0), 0U);
    // Removes a, the first entry, so that the rejoin starts from a table with a hole.
    ASSERT_EQ(Subscribe(users, 1, 1, 0), 0U);
    // A rejoined session can be given another receive range, and SSRCs from the old one would then
    // be invalid. All streams that remain must be renumbered.
    block->negotiated.audio.receiveSsrcBegin = 700;
    block->negotiated.audio.receiveSsrcEnd = 716;
    media.ClearCalls();
    char *json = nullptr;
    MediaCtrlAudioDownStream streams[MEDIA_CTRL_AUDIO_DOWN_STREAMS];
    ASSERT_EQ(MediaCtrlSetAndGetSubscribeAudioJsonForRejoin("room", &json, streams), 0U);
    const std::string text = Compact(TakeText(json));
    // The two remaining users come out packed in entries 0 and 1 with 701 and 702, although the
    // range begins at 700.
    EXPECT_EQ(streams[0].ssrc, 701U);
    EXPECT_EQ(streams[1].ssrc, 702U);
    EXPECT_EQ(streams[2].inUse, 0U);
    EXPECT_NE(text.find("\"cSsrcId\":702"), std::string::npos) << text;
    EXPECT_EQ(LastUpdateCount(), 2U);
}

TEST_F(AudioSubscribe, AnswerWithCodeOneRemovesTheStream)
{
    const MediaCtrlSubscribeUser users[2] = {User("a"), User("b")};
    ASSERT_EQ(Subscribe(users, 2, 0, 0), 0U);
    media.ClearCalls();
    // Code 1 refuses a, whose SSRC is 200, and code 0 accepts b. The member names use the
    // lower-case spelling, which the decoder takes as well.
    RtcJson *body = RtcJsonParse(
        "{\"audioUpstreams\":[{\"puserId\":\"a\",\"cssrcId\":200,\"code\":1},"
        "{\"puserId\":\"b\",\"cssrcId\":201,\"code\":0}]}");
    ASSERT_NE(body, nullptr);
    MediaCtrlWatchResultList results{};
    EXPECT_EQ(MediaCtrlProcessSubscribeAudioStreamResult("room", body, &results), 0U);
    // The call does not take over the parsed body, so it is released here. The result list is the
    // other way round: the call allocates it and the caller frees it.
    RtcJsonFree(body);
    EXPECT_EQ(results.count, 2U);
    KAVO_FREE(results.results);
    uint32_t index = 0;
    EXPECT_EQ(MediaCtrlGetAudioStreamIndex("room", "a", &index), 1U);
    EXPECT_EQ(MediaCtrlGetAudioStreamIndex("room", "b", &index), 0U);
    const auto calls = media.Calls("MEDIA_UpdateStream");
    // Only the refused stream needs the media layer. The single update closes SSRC 200, and b goes
    // on undisturbed.
    ASSERT_EQ(calls.size(), 1U);
    const auto branch = calls[0].Branch<MediaAudioDownStreamParam>();
    EXPECT_EQ(branch.streamMode, MEDIA_AUDIO_STREAM_CLOSE);
    EXPECT_EQ(branch.stAudioStream[0].uiSsrc, 200U);
}

}  // namespace

namespace {

// One remote user's streams: a watched user whose wanted stream type or
// published streams change, the screen share watched next to video, and
// the look-ups of a user's down streams.
using RemoteUserStreams = Watching;

// Watches the user's video at once (the watch JSON is not needed).
void WatchNow(const MediaCtrlWatchViewInfo &request)
{
    // The assertion below leaves only this helper when it fails, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    char *json = nullptr;
    ASSERT_EQ(MediaCtrlSetAndGetWatchJson("room", 0, &request, &json), 0U);
    KAVO_FREE(json);
}

TEST_F(RemoteUserStreams, StreamTypeOfAWatchedUserRestartsVideoAndGivesTheWatch)
{
    AddPublisher("bob", 9001, "21");
    // A reference into the map, used to add a second stream to the record that AddPublisher made.
    // The new stream has uid "22" and SSRC 9002.
    RtcRoomUser &published = FakeUsers::Get().users["bob"];
    published.videoStreamCount = 2;
    published.videoStreams[1].ssrc = 9002;
    snprintf(published.videoStreams[1].streamUid, sizeof(published.videoStreams[1].streamUid), "22");
    MediaCtrlWatchViewInfo bob = Watch("bob", 5, 1280, "21");
    bob.caps.count = 2;
    // The small layer has the uid of the second published stream, which is how the choice of a
    // layer leads to the right publisher SSRC.
    bob.caps.entries[1] = MediaCtrlUpStreamCap{320, 180, 15, 0, MEDIA_CTRL_STREAM_MIDDLE3, 50, 200, "22", 0, 0};
    char *json = nullptr;
    // Not watched: nothing to change and no watch.
    EXPECT_EQ(MediaCtrlSetUserRemoteStreamType("room", "bob", 1, &bob.caps, &json), MEDIA_CTRL_NOTHING_TO_DO);
    EXPECT_EQ(json, nullptr);
    ASSERT_NO_FATAL_FAILURE(WatchNow(bob));
    // The watch starts on the large layer, so the 320 seen later can only come from the changed
    // stream type.
    ASSERT_EQ(block->downStreams[0].width, 1280U);
    media.ClearCalls();
    // The low stream: the smaller layer is received and the server told.
    ASSERT_EQ(MediaCtrlSetUserRemoteStreamType("room", "bob", 1, &bob.caps, &json), 0U);
    const std::string text = Compact(TakeText(json));
    json = nullptr;
    EXPECT_EQ(block->downStreams[0].width, 320U);
    EXPECT_NE(text.find("\"pStreamUid\":22"), std::string::npos) << text;
    // The text must name the stream that belongs to the small layer: uid 22 goes with 9002, not
    // with the 9001 of the large one.
    EXPECT_NE(text.find("\"pSsrcId\":9002"), std::string::npos) << text;
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
    // The same choice again changes nothing.
    EXPECT_EQ(MediaCtrlSetUserRemoteStreamType("room", "bob", 1, &bob.caps, &json), MEDIA_CTRL_NOTHING_TO_DO);
    EXPECT_EQ(json, nullptr);
}

TEST_F(RemoteUserStreams, ChangedPublishedStreamsReachTheWatchedUsersDownStream)
{
    // Bob is not registered as a publisher here. The watch still returns 0 and fills the table
    // entry, which is all this test needs.
    const MediaCtrlWatchViewInfo bob = Watch("bob", 5, 640, "21");
    ASSERT_NO_FATAL_FAILURE(WatchNow(bob));
    media.ClearCalls();
    MediaCtrlUserStreams published{};
    published.count = 1;
    published.streams[0].ssrc = 9100;
    published.streams[0].width = 1920;
    published.streams[0].height = 1080;
    published.streams[0].maxMbps = 3000;
    // The new stream has another uid than the "21" being watched, so the entry has to follow the
    // user's new stream.
    snprintf(published.streams[0].streamUid, sizeof(published.streams[0].streamUid), "31");
    EXPECT_EQ(MediaCtrlUpdateUserUpStreamCaps("room", "bob", &published, 0), 0U);
    EXPECT_EQ(block->downStreams[0].width, 1920U);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
    // Flag 1: the table follows without a restart.
    published.streams[0].width = 1280;
    published.streams[0].height = 720;
    EXPECT_EQ(MediaCtrlUpdateUserUpStreamCaps("room", "bob", &published, 1), 0U);
    EXPECT_EQ(block->downStreams[0].width, 1280U);
    // The calls were not cleared in between, so the 1 is the update made with flag 0 and the call
    // with flag 1 added none.
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
    EXPECT_EQ(MediaCtrlUpdateUserUpStreamCaps("nowhere", "bob", &published, 0), MEDIA_CTRL_ERR_NO_ROOM);
}

TEST_F(RemoteUserStreams, ScreenShareWatchTakesTheViewOfAVideoBinding)
{
    // Both publishers must be known, since the text checked below has to name bob's video as well
    // as carol's share.
    AddPublisher("bob", 9001, "11");
    AddPublisher("carol", 9002, "41");
    const MediaCtrlWatchViewInfo bob = Watch("bob", 5);
    ASSERT_NO_FATAL_FAILURE(WatchNow(bob));
    char *json = nullptr;
    // Set by hand to show that a new share clears it, so that its first decoded frame can be
    // reported again.
    block->firstDecodeReported = 1;
    media.ClearCalls();
    // Carol's share is drawn on the view bob's video used.
    MediaCtrlWatchViewInfo share = Watch("carol", 5, 1920, "41");
    ASSERT_EQ(MediaCtrlSetAndGetWatchJson("room", 1, &share, &json), 0U);
    const std::string text = Compact(TakeText(json));
    json = nullptr;
    EXPECT_EQ(block->auxDownStream.inUse, 1U);
    EXPECT_STREQ(block->auxDownStream.userId, "carol");
    // The share has an SSRC of its own, 300, just below the 301 at which the video streams start.
    EXPECT_EQ(block->auxDownStream.ssrc, 300U);
    EXPECT_EQ(block->auxView, 5U);
    EXPECT_EQ(block->firstDecodeReported, 0U);
    // Bob loses the view but not the watch: his stream is still named in the text.
    EXPECT_EQ(MediaCtrlGetViewIndexByUserId(block, "bob"), MEDIA_CTRL_VIEW_NONE);
    EXPECT_NE(text.find("\"pUserId\":\"carol\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"pUserId\":\"bob\""), std::string::npos) << text;
    // Both media were sent again: video for the lost binding, then the share.
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 2U);
    // The same share on the same view needs nothing; another view only a
    // restart of the share.
    EXPECT_EQ(MediaCtrlSetAndGetWatchJson("room", 1, &share, &json), MEDIA_CTRL_NOTHING_TO_DO);
    share.view = 6;
    // Here the return code speaks only of signalling: no JSON is needed, yet the view did change,
    // as the next line shows.
    EXPECT_EQ(MediaCtrlSetAndGetWatchJson("room", 1, &share, &json), MEDIA_CTRL_NOTHING_TO_DO);
    EXPECT_EQ(block->auxView, 6U);
    EXPECT_EQ(json, nullptr);
    uint64_t view = 0;
    // The second argument chooses the share instead of the video, as it does in the watch call.
    EXPECT_EQ(MediaCtrlGetRemoteViewFromUserId("room", 1, "carol", &view), 0U);
    EXPECT_EQ(view, 6U);
}

TEST_F(RemoteUserStreams, LookUpsOfAUsersDownStreams)
{
    const MediaCtrlWatchViewInfo bob = Watch("bob", 5);
    ASSERT_NO_FATAL_FAILURE(WatchNow(bob));
    MediaCtrlDownStream first{};
    MediaCtrlGetFirstFrameDownStreamInfo("room", "bob", &first);
    EXPECT_STREQ(first.userId, "bob");
    EXPECT_EQ(first.ssrc, block->downStreams[0].ssrc);
    MediaCtrlDownStream untouched{};
    // A marker value. The look-up returns nothing, so an unchanged 77 is the only sign that
    // neither the unknown user nor the closed video wrote to the output.
    untouched.ssrc = 77;
    MediaCtrlGetFirstFrameDownStreamInfo("room", "ghost", &untouched);
    block->videoOpen = 0;
    MediaCtrlGetFirstFrameDownStreamInfo("room", "bob", &untouched);
    EXPECT_EQ(untouched.ssrc, 77U);

    // Entry 3 is filled directly while 0 to 2 stay empty, so the look-up must pass over unused
    // entries and not stop at the first one.
    block->audioDownStreams[3].inUse = 1;
    block->audioDownStreams[3].ssrc = 205;
    snprintf(block->audioDownStreams[3].userId, sizeof(block->audioDownStreams[3].userId), "bob");
    MediaCtrlAudioDownStream audio{};
    EXPECT_EQ(MediaCtrlSetAndGetSubscribeAudioInfo("room", "bob", &audio), 0U);
    EXPECT_EQ(audio.ssrc, 205U);
    EXPECT_EQ(MediaCtrlSetAndGetSubscribeAudioInfo("room", "ghost", &audio), MEDIA_CTRL_ERR_GENERAL);
    EXPECT_EQ(MediaCtrlReferenceFrameNotify(nullptr, 1), MEDIA_CTRL_ERR_PARAM);
    // A missing room id and an unknown room are told apart by their error codes.
    EXPECT_EQ(MediaCtrlReferenceFrameNotify("nowhere", 1), MEDIA_CTRL_ERR_NO_ROOM);
}

TEST_F(RemoteUserStreams, AudioStatisticsComeFromTheRoomsSession)
{
    MediaAudioStreamStatList stats{};
    EXPECT_EQ(MediaCtrlGetAudioStreamStats("room", nullptr), MEDIA_CTRL_ERR_PARAM);
    EXPECT_EQ(MediaCtrlGetAudioStreamStats("room", &stats), 0U);
    // An error of the media layer is handed on unchanged, not turned into a code of this module.
    media.SetResult("MEDIA_GetSessionStat", MEDIA_ERR_INVALID);
    EXPECT_EQ(MediaCtrlGetAudioStreamStats("room", &stats), MEDIA_ERR_INVALID);
    const std::vector<dodada_test::MediaCall> calls = media.Calls("MEDIA_GetSessionStat");
    // Two calls from the two requests with a list: the one with a null list was turned away before
    // it reached the media layer.
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[1].args, (std::vector<uint64_t>{kSession, 0, 0}));
    EXPECT_EQ(MediaCtrlGetAudioStreamStats("nowhere", &stats), MEDIA_CTRL_ERR_NO_ROOM);
}

TEST_F(RemoteUserStreams, SetAllAdaptFormsKeepTheSsrcsTheWatchAnnounced)
{
    const MediaCtrlWatchViewInfo users[3] = {Watch("a", 1), Watch("b", 2), Watch("c", 3)};
    char *json = nullptr;
    ASSERT_EQ(MediaCtrlSetAllRemoteView("room", 3, users, &json), 0U);
    KAVO_FREE(json);
    MediaCtrlDownStream announced[MEDIA_CTRL_DOWN_STREAMS];
    // A copy of the table as it was announced to the server, taken so that the comparison does not
    // depend on what later calls do to the block.
    memcpy(announced, block->downStreams, sizeof(announced));
    media.ClearCalls();
    // Left uninitialized, so the call has to write the unused entries too; videos[3].inUse is
    // checked for that reason.
    MediaCtrlDownStream videos[MEDIA_CTRL_DOWN_STREAMS];
    MediaCtrlDownStream aux{};
    ASSERT_EQ(MediaCtrlSetAllRemoteViewAdapt("room", 3, users, videos, &aux), 0U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(videos[i].userId, announced[i].userId) << i;
        EXPECT_EQ(videos[i].ssrc, announced[i].ssrc) << i;
    }
    EXPECT_EQ(videos[3].inUse, 0U);
    EXPECT_EQ(aux.inUse, 0U);
    // The adapt form only reads back what the set-all call arranged. New SSRCs or a restart at
    // this point would no longer match the announced watch.
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 0U);
    char *digest = nullptr;
    ASSERT_EQ(MediaCtrlSetAllRemoteViewForBatch("room", 3, users, &json, &digest), 0U);
    KAVO_FREE(json);
    KAVO_FREE(digest);
    // Copied again because the batch form has set the table anew since the first copy.
    memcpy(announced, block->downStreams, sizeof(announced));
    ASSERT_EQ(MediaCtrlSetAllRemoteViewForBatchAdapt("room", 3, users, videos), 0U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(videos[i].ssrc, announced[i].ssrc) << i;
    }
    EXPECT_EQ(MediaCtrlSetAllRemoteViewAdapt("nowhere", 3, users, videos, &aux), MEDIA_CTRL_ERR_NO_ROOM);
}

}  // namespace
