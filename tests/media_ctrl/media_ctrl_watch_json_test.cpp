// The watch and subscribe JSON, over recording stand-ins of the room's
// user lookups.
#include "media_ctrl/sdp/media_ctrl_watch_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/json_tree.h"
#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/session/media_ctrl_room_lookup.h"
#include "named_cases.h"

namespace {

// Cases print as their names.
using dodada_test::PrintTo;

using dodada_test::JsonTree;
using dodada_test::PrintJson;
using dodada_test::TakeText;

// The room as the lookups see it.
struct FakeRoom {
    // Keyed by user id. The user lookup hands out a pointer into this map, and std::map keeps its
    // elements in place, so that pointer survives the adding of further users.
    std::map<std::string, RtcRoomUser> users;
    // Keyed by user id and size as one text, such as "bob@1920x1080". The lookup builds its key
    // the same way, so a different spelling here reads as not found.
    std::map<std::string, int32_t> auxSsrcs;
    // Room ids in the order of the reset calls, so a test can check both the names and how often
    // the reset ran.
    std::vector<std::string> resetRooms;

    // One shared instance, because the lookups are plain function pointers made from captureless
    // lambdas and can carry no state of their own.
    static FakeRoom &Get()
    {
        static FakeRoom room;
        return room;
    }
    // Streams are pairs of SSRC and stream uid text. A second call with the same user id replaces
    // the whole record. The ids are copied without a length check, so they must fit the fields of
    // the record.
    void AddUser(const char *userId, uint64_t uid, uint32_t audioSsrc, uint64_t audioUid,
                 std::vector<std::pair<uint32_t, const char *>> streams = {})
    {
        RtcRoomUser user{};
        std::strcpy(user.userId, userId);
        user.userUid = uid;
        user.audioSsrc = audioSsrc;
        user.audioStreamUid = audioUid;
        for (const auto &[ssrc, streamUid] : streams) {
            // The count serves as the next free index and is raised in the same step, so entries
            // and videoStreamCount stay in step. The list must not be longer than the array.
            RtcRoomUserVideoStream &stream = user.videoStreams[user.videoStreamCount++];
            stream.ssrc = ssrc;
            std::strcpy(stream.streamUid, streamUid);
        }
        users[userId] = user;
    }
};

// The lookups answer an unknown user or size with a null pointer or -1, and the encoders have to
// tell these from real values. The initializers go by position and must keep the order of the
// struct's members.
const MediaCtrlRoomLookups kFakeLookups = {
    [](const char *userId) -> RtcRoomUser * {
        auto found = FakeRoom::Get().users.find(userId);
        return found != FakeRoom::Get().users.end() ? &found->second : nullptr;
    },
    [](const char *userId) -> int64_t {
        auto found = FakeRoom::Get().users.find(userId);
        return found != FakeRoom::Get().users.end() ? static_cast<int64_t>(found->second.userUid) : -1;
    },
    [](const char *userId, uint16_t width, uint16_t height) -> int32_t {
        auto found = FakeRoom::Get().auxSsrcs.find(std::string(userId) + "@" + std::to_string(width) + "x" +
                                                   std::to_string(height));
        return found != FakeRoom::Get().auxSsrcs.end() ? found->second : -1;
    },
    [](const char *roomId) { FakeRoom::Get().resetRooms.emplace_back(roomId); },
};

class MediaCtrlWatchJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The room is static and outlives each test, so it is emptied here to keep users and reset
        // records of one test out of the next.
        FakeRoom::Get() = FakeRoom{};
        MediaCtrlSetRoomLookups(&kFakeLookups);
        // The frame rate sits in a global config that other tests share. It is kept here and put
        // back in TearDown.
        savedMaxFps_ = g_mediaCfg.maxDecodeFrameRate;
        // Comes out as "maxFps":30 in the expected texts, whatever the config held before.
        g_mediaCfg.maxDecodeFrameRate = 30;
        std::strcpy(block_.localUserId, "me");
        block_.localUserUid = 42;
        block_.upStreams[0].ssrc = 555;
        // Ten digits that do not fit in 32 bits. The expected text has them as a bare number, so
        // the id must be converted with a 64-bit type.
        std::strcpy(block_.upStreams[0].streamId, "9000000000");
    }
    void TearDown() override
    {
        MediaCtrlSetRoomLookups(nullptr);
        g_mediaCfg.maxDecodeFrameRate = savedMaxFps_;
    }

    // Fills one table entry and returns it so that a test can set further fields. The index is
    // free to choose, which lets tests leave gaps in the table.
    MediaCtrlDownStream &Watch(uint32_t index, const char *userId, uint32_t cSsrc, const char *streamUid,
                               uint32_t streamType = MEDIA_CTRL_STREAM_MAIN)
    {
        MediaCtrlDownStream &entry = down_[index];
        entry.inUse = 1;
        std::strcpy(entry.userId, userId);
        entry.ssrc = cSsrc;
        std::strcpy(entry.streamUid, streamUid);
        entry.streamType = streamType;
        entry.minReceiveContent = MEDIA_CTRL_STREAM_MIDDLE2;
        // Written out as "maxBandwidth":800000, so the encoder multiplies the table's value by
        // 1000.
        entry.assignedBandwidth = 800;
        return entry;
    }

    // Runs the encoder and gives its text after parsing and printing it again, so that it can be
    // compared with the compact literals below. The result is std::nullopt when the encoder
    // produced no text; the optional out parameter receives its return code.
    std::optional<std::string> WatchText(uint32_t *result = nullptr)
    {
        // Must start as null: an encoder that has nothing to say leaves the pointer alone, and the
        // check below depends on that.
        char *text = nullptr;
        const uint32_t ret = MediaCtrlEncodeWatchJson(&block_, down_, &aux_, &text);
        if (result != nullptr) {
            *result = ret;
        }
        if (text == nullptr) {
            return std::nullopt;
        }
        JsonTree tree(RtcJsonParse(TakeText(text).value_or("").c_str()));
        return PrintJson(tree.get());
    }

    MediaCtrlCbBlock block_{};
    MediaCtrlDownStream down_[MEDIA_CTRL_DOWN_STREAMS] = {};
    MediaCtrlDownStream aux_{};

private:
    uint32_t savedMaxFps_ = 0;
};

// One row of the table below: the stream type put into the entry and the publisher SSRC expected
// for it.
struct ZeroUserCase {
    std::string name;
    uint32_t streamType;
    uint32_t pSsrcId;
};

class MediaCtrlZeroUserTest : public MediaCtrlWatchJsonTest, public ::testing::WithParamInterface<ZeroUserCase> {};

// The user "0" is not in the fake room, yet the entry is written. It gets the fixed uid -1000 and
// an SSRC that depends only on the stream type, while cSsrcId and pStreamUid still come from the
// entry.
TEST_P(MediaCtrlZeroUserTest, StandInUserHasFixedSsrcsAndUid)
{
    MediaCtrlDownStream &entry = Watch(0, "0", 3001, "17", GetParam().streamType);
    // The expected text for this entry has no minReceiveContent, although Watch filled that field.
    entry.adjustRes = 1;
    EXPECT_EQ(WatchText(), std::optional<std::string>(
                               R"({"videoUpstreams":[{"pSsrcId":)" + std::to_string(GetParam().pSsrcId) +
                               R"(,"cSsrcId":3001,"pUserId":"0","pStreamUid":17,"pUserUid":-1000,)"
                               R"("mediaData":{"maxFps":30,"maxBandwidth":800000}}]})"));
}

// Types 1 to 4 count down from SSRC 4 to 1, type 0 has 999, and type 5, outside that run, gets the
// same 2 as type 3.
INSTANTIATE_TEST_SUITE_P(StreamTypes, MediaCtrlZeroUserTest,
                         ::testing::Values(ZeroUserCase{"Slides", 0, 999}, ZeroUserCase{"Middle3", 1, 4},
                                           ZeroUserCase{"Middle2", 2, 3}, ZeroUserCase{"Middle1", 3, 2},
                                           ZeroUserCase{"Main", 4, 1}, ZeroUserCase{"None", 5, 2}),
                         [](const ::testing::TestParamInfo<ZeroUserCase> &info) { return info.param.name; });

TEST_F(MediaCtrlWatchJsonTest, RemoteLocalAndScreenShareStreams)
{
    // 3000000000 is above the largest signed 32-bit value, so an SSRC printed as a signed int
    // would show up as negative. The second stream makes the encoder pick by stream uid rather
    // than take any stream it finds.
    FakeRoom::Get().AddUser("alice", 7, 0, 0, {{3000000000U, "21"}, {702, "22"}});
    FakeRoom::Get().auxSsrcs["bob@1920x1080"] = 909;
    FakeRoom::Get().AddUser("bob", 8, 0, 0);
    // Entries 2 and 5 leave gaps on purpose: unused entries are skipped and the output keeps the
    // order of the table.
    MediaCtrlDownStream &remote = Watch(2, "alice", 3002, "21");
    // Together with refFrameSupported on the block this brings out consumer_properties. The entry
    // for "me" leaves the field at 0 and gets none.
    remote.referenceFrame = 1;
    // For the local user the publisher side comes from the block: SSRC 555 and stream id
    // 9000000000 of upStreams[0] and uid 42. The entry's own stream uid does not reach the text.
    Watch(5, "me", 3005, "ignored");
    block_.refFrameSupported = 1;
    aux_.inUse = 1;
    std::strcpy(aux_.userId, "bob");
    aux_.ssrc = 3000;
    // The size is part of the lookup for a screen share: bob at 1920x1080 gives 909. Bob has no
    // video streams, so the SSRC cannot come from his record.
    aux_.width = 1920;
    aux_.height = 1080;
    std::strcpy(aux_.streamUid, "31");
    EXPECT_EQ(WatchText(),
              std::optional<std::string>(
                  R"({"videoUpstreams":[{"pSsrcId":3000000000,"cSsrcId":3002,"pUserId":"alice","pStreamUid":21,)"
                  R"("pUserUid":7,"minReceiveContent":"middle2","mediaData":{"maxFps":30,"maxBandwidth":800000},)"
                  R"("consumer_properties":[{"name":"reference_frame","value":"true"}]},)"
                  R"({"pSsrcId":555,"cSsrcId":3005,"pUserId":"me","pStreamUid":9000000000,"pUserUid":42,)"
                  R"("minReceiveContent":"middle2","mediaData":{"maxFps":30,"maxBandwidth":800000}},)"
                  R"({"pSsrcId":909,"cSsrcId":3000,"pStreamUid":31,"pUserId":"bob","pUserUid":8}]})"));
}

TEST_F(MediaCtrlWatchJsonTest, UnknownPublisherIsLeftOut)
{
    Watch(0, "ghost", 3001, "5");
    // Starts at a value that is not MEDIA_CTRL_OK, so the check below proves that the code was
    // really written.
    uint32_t result = 99;
    // With no entry left the encoder gives no text at all instead of an empty list, and this still
    // counts as success.
    EXPECT_EQ(WatchText(&result), std::nullopt);
    EXPECT_EQ(result, MEDIA_CTRL_OK);

    FakeRoom::Get().AddUser("alice", 7, 0, 0, {{701, "21"}});
    // A known user with an unmatched stream uid is dropped in the same way as an unknown user.
    Watch(1, "alice", 3002, "no-such-stream");
    EXPECT_EQ(WatchText(&result), std::nullopt);
    // One entry that resolves is enough to get a text. The entries that do not resolve neither
    // fail the call nor hold this one back.
    Watch(2, "alice", 3003, "21");
    const std::optional<std::string> text = WatchText(&result);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find(R"("cSsrcId":3003)"), std::string::npos);
    EXPECT_EQ(text->find(R"("cSsrcId":3001)"), std::string::npos);
}

TEST_F(MediaCtrlWatchJsonTest, BatchListIsSortedUserAndSsrc)
{
    FakeRoom::Get().AddUser("b", 2, 0, 0, {{12, "1"}});
    FakeRoom::Get().AddUser("a", 1, 0, 0, {{7, "2"}});
    MediaCtrlDownStream &first = Watch(0, "b", 3001, "1");
    // The entry asks for reference frames, but refFrameSupported is 0 on the block here, so the
    // batch text must hold no consumer_properties.
    first.referenceFrame = 1;
    Watch(1, "a", 3002, "2");
    char *text = nullptr;
    char *streams = nullptr;
    ASSERT_EQ(MediaCtrlEncodeBatchWatchJson(&block_, down_, &aux_, &text, &streams), MEDIA_CTRL_OK);
    // The table has b before a, while the list is sorted by user id. The numbers are the
    // publishers' SSRCs 7 and 12, not the local 3002 and 3001.
    EXPECT_EQ(TakeText(streams), std::optional<std::string>("a:7,b:12"));
    const std::optional<std::string> json = TakeText(text);
    ASSERT_TRUE(json.has_value());
    EXPECT_EQ(json->find("consumer_properties"), std::string::npos);

    MediaCtrlDownStream none[MEDIA_CTRL_DOWN_STREAMS] = {};
    text = nullptr;
    streams = nullptr;
    // An empty table and a null screen share are valid input: the call succeeds and leaves both
    // pointers as null.
    EXPECT_EQ(MediaCtrlEncodeBatchWatchJson(&block_, none, nullptr, &text, &streams), MEDIA_CTRL_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(streams, nullptr);
}

// Builds a server answer in which entry i has user "u<i>", SSRC 3000+i and code i%2. Entry 23, for
// instance, is u23 with 3023 and code 1.
std::string WatchResults(int count)
{
    std::string text = R"({"videoUpstreams":[)";
    for (int i = 0; i < count; ++i) {
        text += std::string(i == 0 ? "" : ",") + R"({"pUserId":"u)" + std::to_string(i) + R"(","cSsrcId":)" +
                std::to_string(3000 + i) + R"(,"code":)" + std::to_string(i % 2) + "}";
    }
    return text + "]}";
}

TEST_F(MediaCtrlWatchJsonTest, WatchResultFillsAtMostTwentyFiveLines)
{
    // One element more than the table holds, so that a write past the end would land in
    // results[25] and be seen there.
    MediaCtrlDownStream results[MEDIA_CTRL_DOWN_STREAMS + 1] = {};
    // The room id is input here: the decoder reads it from the first entry and passes it to the
    // room reset lookup, which the last check of this part confirms.
    std::strcpy(results[0].roomId, "room-w");
    JsonTree body(RtcJsonParse(WatchResults(30).c_str()));
    ASSERT_EQ(MediaCtrlDecodeWatchIndJson(results, body.get()), MEDIA_CTRL_OK);
    EXPECT_EQ(results[24].inUse, 1);
    EXPECT_STREQ(results[24].userId, "u24");
    EXPECT_EQ(results[24].ssrc, 3024u);
    EXPECT_EQ(results[23].code, 1u);
    EXPECT_EQ(results[23].result, 1);
    EXPECT_EQ(results[25].inUse, 0);  // past the table: untouched
    EXPECT_EQ(FakeRoom::Get().resetRooms, std::vector<std::string>{"room-w"});

    // An entry without a code, or a body without the list, fails the whole decode.
    JsonTree noCode(RtcJsonParse(R"({"videoUpstreams":[{"pUserId":"u","cSsrcId":1}]})"));
    EXPECT_EQ(MediaCtrlDecodeWatchIndJson(results, noCode.get()), MEDIA_CTRL_ERR_JSON);
    JsonTree noList(RtcJsonParse(R"({"other":[]})"));
    EXPECT_EQ(MediaCtrlDecodeWatchIndJson(results, noList.get()), MEDIA_CTRL_ERR_JSON);
}

TEST_F(MediaCtrlWatchJsonTest, WatchNotificationAnswer)
{
    MediaCtrlWatchRspStates states{};
    states.count = 3;
    // The second value flips on output: a line with 1 is written as status 0, and a line with 0 as
    // status 1.
    states.lines[0] = {101, 1};
    states.lines[1] = {102, 0};
    states.lines[2] = {0, 1};  // the aux SSRC's line
    char *text = nullptr;
    // With audio SSRC 0 the audio list is empty but present, and with -1 for the share its line is
    // left out.
    ASSERT_EQ(MediaCtrlEncodeWatchRspJson(&states, 0, -1, &text), MEDIA_CTRL_OK);
    JsonTree answer(RtcJsonParse(TakeText(text).value_or("").c_str()));
    EXPECT_EQ(PrintJson(answer.get()),
              std::optional<std::string>(R"({"videoSsrcIds":[{"ssrcId":101,"status":0},{"ssrcId":102,"status":1}],)"
                                         R"("audioSsrcIds":[]})"));

    // Now the line with SSRC 0 appears under 106, and audio SSRC 50 is listed with status 0.
    ASSERT_EQ(MediaCtrlEncodeWatchRspJson(&states, 50, 106, &text), MEDIA_CTRL_OK);
    JsonTree withAux(RtcJsonParse(TakeText(text).value_or("").c_str()));
    EXPECT_EQ(PrintJson(withAux.get()),
              std::optional<std::string>(R"({"videoSsrcIds":[{"ssrcId":101,"status":0},{"ssrcId":102,"status":1},)"
                                         R"({"ssrcId":106,"status":0}],"audioSsrcIds":[{"ssrcId":50,"status":0}]})"));
    EXPECT_EQ(MediaCtrlEncodeWatchRspJson(nullptr, 0, -1, &text), MEDIA_CTRL_ERR_PARAM);
}

TEST_F(MediaCtrlWatchJsonTest, SubscribeRequestNamesKnownPublishers)
{
    // The SSRC needs all 32 bits unsigned and the stream uid needs more than 32 bits, so narrowing
    // either one would change the expected text.
    FakeRoom::Get().AddUser("alice", 7, 4000000000U, 9000000001ULL);
    MediaCtrlAudioDownStream streams[3] = {};
    streams[0].inUse = 1;
    std::strcpy(streams[0].userId, "alice");
    streams[0].ssrc = 1001;
    streams[1].inUse = 1;
    std::strcpy(streams[1].userId, "ghost");
    // A known publisher whose entry is not in use: it must be skipped because of the flag, not
    // because of the lookup.
    streams[2].inUse = 0;
    std::strcpy(streams[2].userId, "alice");
    char *text = nullptr;
    ASSERT_EQ(MediaCtrlEncodeSubscribeJson(streams, 3, &text), MEDIA_CTRL_OK);
    JsonTree request(RtcJsonParse(TakeText(text).value_or("").c_str()));
    EXPECT_EQ(PrintJson(request.get()),
              std::optional<std::string>(R"({"audioUpstreams":[{"pSsrcId":4000000000,"cSsrcId":1001,)"
                                         R"("pStreamUid":9000000001,"pUserId":"alice","pUserUid":7}]})"));
    text = nullptr;
    // Only ghost is left, so there is nothing to ask for: success without a text. A count of 0,
    // checked next, is a parameter error instead.
    EXPECT_EQ(MediaCtrlEncodeSubscribeJson(streams + 1, 1, &text), MEDIA_CTRL_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(MediaCtrlEncodeSubscribeJson(streams, 0, &text), MEDIA_CTRL_ERR_PARAM);
}

TEST_F(MediaCtrlWatchJsonTest, SubscribeResultReadsMembersInAnyCase)
{
    MediaCtrlAudioDownStream results[MEDIA_CTRL_AUDIO_DOWN_STREAMS] = {};
    JsonTree body(RtcJsonParse(
        R"({"audioUpstreams":[{"puserId":"a","cssrcId":1001,"code":0},{"pUserId":"b","cSsrcId":1002,"code":1}]})"));
    ASSERT_EQ(MediaCtrlDecodeSubscribeIndJson(results, body.get()), MEDIA_CTRL_OK);
    EXPECT_STREQ(results[0].userId, "a");
    EXPECT_EQ(results[1].ssrc, 1002u);
    // A refusal is recorded in the entry, which stays in use; the decoder does not remove it.
    EXPECT_EQ(results[1].result, 1);
    EXPECT_EQ(results[1].inUse, 1);
    JsonTree missing(RtcJsonParse(R"({"audioUpstreams":[{"puserId":"a","code":0}]})"));
    EXPECT_EQ(MediaCtrlDecodeSubscribeIndJson(results, missing.get()), MEDIA_CTRL_ERR_JSON);
}

}  // namespace
