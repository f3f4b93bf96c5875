// Tests of the room functions: the join's checks, its remote-audio-mode
// call, the join message and the handle reference it holds, leave, roles,
// signature renewal and the transport switches.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "control_base/rtc_room_handle.h"
#include "flat_api/rtc_api_payloads.h"
#include "flat_api_fixture.h"
#include "support/kavo_time.h"

namespace {

using flat_api_test::ApiHarness;
using flat_api_test::Masked;
using flat_api_test::Posted;
using flat_api_test::Recorder;
using flat_api_test::ValidJoin;
using flat_api_test::WithHandle;

// Nothing reads this constant: it exists so that its initialiser runs before main enters. The
// comma operator drops the call's result and yields true, which gives the constant a value.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// The fixture binds its connection to this id, and a join is accepted only for the id its
// connection is bound to. Cases that need a mismatch change the record, not this constant.
const char kRoom[] = "room-1";

// Gives the raw memory of the record, with its explicit length, so zero bytes inside it do not end
// the string. A comparison with a message payload therefore covers the bytes behind each text's
// terminator too: the join has to pass on the whole record, not only its texts.
std::string RecordBytes(const RtcJoinRoomInfo &info)
{
    return std::string(reinterpret_cast<const char *>(&info), sizeof(info));
}

// Each test gets a new fixture object, and with it its own harness and a connection already bound
// to kRoom but not yet joined. Tests that need another binding, or a release callback, make a
// second connection themselves.
class JoinTest : public ::testing::Test {
protected:
    void SetUp() override { handle_ = harness_.Connection(kRoom); }

    // Joins and returns the result, the posts and the join trace.
    std::vector<Posted> Join(const RtcJoinRoomInfo *info, uint32_t *result)
    {
        // The recorder is shared, so traces of earlier calls, such as a connection destroyed by
        // the test itself, have to go first. The tests below index the traces and count them,
        // which works only from an empty recorder.
        Recorder::Get().Clear();
        return harness_.PostsOf([&] { return VL_RTC_JoinRoom(handle_, info); }, result);
    }

    ApiHarness harness_;
    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
};

// Follows one accepted join from end to end. The call asks for the remote audio mode first and
// posts the join second, and both the posts and the traces have to show that order.
TEST_F(JoinTest, AcceptedJoinPostsModeThenJoinWithTimeAndRecord)
{
    RtcJoinRoomInfo info = ValidJoin(kRoom);
    dodada_test::LogCapture log;
    uint32_t result = 1;
    // The join stamps its message with the current time, which a test cannot know in advance.
    // Reading the same clock before and after the call gives the two bounds that the stamp must
    // lie between, ends included.
    const uint64_t before = KAVO_GetTimeMs();
    const std::vector<Posted> posts = Join(&info, &result);
    const uint64_t after = KAVO_GetTimeMs();

    EXPECT_EQ(result, 0U);
    ASSERT_EQ(posts.size(), 2U);
    EXPECT_EQ(posts[0].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_SET_REMOTE_AUDIO_MODE));
    EXPECT_EQ(posts[0].head.param1, 1U) << "scenario 0 asks for remote audio mode 1";
    EXPECT_EQ(posts[1].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_JOIN_ROOM));
    EXPECT_EQ(posts[1].head.handle, handle_);
    // The join time is a 64-bit count of milliseconds, split over two 32-bit parameters with the
    // high half first. For example, 1700000000123 travels as 395 and 3487918203, since 395 *
    // 4294967296 + 3487918203 gives it back. The cast must come before the shift, because shifting
    // a 32-bit value by 32 is undefined.
    const uint64_t joinTime = (static_cast<uint64_t>(posts[1].head.param1) << 32) | posts[1].head.param2;
    EXPECT_GE(joinTime, before);
    EXPECT_LE(joinTime, after);
    EXPECT_EQ(posts[1].head.param3, 0U);
    // The message carries the record unchanged, authorization included, because the main thread
    // joins from it. Masking applies to the trace alone.
    EXPECT_EQ(posts[1].payload, RecordBytes(info));
    EXPECT_TRUE(log.Contains("VL_RTC_JoinRoom interface called"));

    // The mode's trace comes first, then the join's.
    const auto traces = Recorder::Get().ApiTraces();
    // An ASSERT, since the lines below index both entries and must not run on a shorter list.
    ASSERT_EQ(traces.size(), 2U);
    EXPECT_EQ(traces[0].name, "API^C#VL_RTC_SetRemoteAudioMode^APP^SDK");
    EXPECT_EQ(traces[0].params, "{\"handle\":" + std::to_string(handle_) + ",\"mode\":1}");
    EXPECT_EQ(traces[1].name, "API^C#VL_RTC_JoinRoom^APP^SDK");
    EXPECT_EQ(traces[1].result, "0");
    // The whole argument text is compared, so a new, renamed or reordered field shows up here.
    // User id, user name and room id appear in masked form, and the authorization as a fixed row
    // of stars that does not give away its length. The sfuType is checked by the join but is not
    // part of the trace.
    EXPECT_EQ(traces[1].params,
              "{\"handle\":" + std::to_string(handle_) + ",\"joinRoomInfo\":{\"userInfo\":{\"userId\":\"" +
                  Masked("user-1") + "\",\"userName\":\"" + Masked("Alice") +
                  "\",\"ctime\":1700000000123,\"optionInfo\":\"corp\",\"role\":0,\"authorization\":\"******\","
                  "\"scenario\":0},\"mediaType\":2,\"roomId\":\"" + Masked(kRoom) + "\"}}");
    // The comparison above already fixes the text. This check states the rule on its own, so that
    // it still holds when somebody edits the expected text: the signature must not reach the
    // trace.
    EXPECT_EQ(traces[1].params.find("secret-token"), std::string::npos);
}

// Besides the mode, this covers the upper ends of the accepted ranges: scenario 3, sfuType 3 and
// role 1. The refusal cases below take the next value of each, 4, 4 and 2.
TEST_F(JoinTest, OtherScenariosAskForMode2)
{
    // The same connection joins three times without a leave in between, and each join is accepted.
    // The record is built anew in each round, so no value carries over from the one before.
    for (int32_t scenario : {1, 2, 3}) {
        RtcJoinRoomInfo info = ValidJoin(kRoom);
        info.userInfo.scenario = scenario;
        info.userInfo.sfuType = 3;
        info.userInfo.role = 1;
        uint32_t result = 1;
        const auto posts = Join(&info, &result);
        EXPECT_EQ(result, 0U);
        ASSERT_EQ(posts.size(), 2U);
        EXPECT_EQ(posts[0].head.param1, 2U) << scenario;
    }
}

// Each text has exactly its longest accepted length: 64 characters for the user id, 256 for the
// name, 2048 for the authorization and 1024 for the option text. The fills write no terminator of
// their own; they rely on the zero that ValidJoin's record has right behind them.
TEST_F(JoinTest, LongestTextsAreAccepted)
{
    RtcJoinRoomInfo info = ValidJoin(kRoom, std::string(64, 'u'));
    std::memset(info.userInfo.userName, 'n', 256);
    std::memset(info.userInfo.authorization, 'a', 2048);
    std::memset(info.userInfo.optionInfo, 'o', 1024);
    uint32_t result = 1;
    const auto posts = Join(&info, &result);
    EXPECT_EQ(result, 0U);
    ASSERT_EQ(posts.size(), 2U);
    EXPECT_EQ(posts[1].payload, RecordBytes(info));
}

// One way to spoil a valid join record. Each case changes a single field, so the refusal can be
// put down to that field and to the log text expected for it.
struct Refusal {
    // Becomes the last part of the test's name, so it must be unique in the list and consist of
    // letters, digits and underscores.
    const char *name;
    std::function<void(RtcJoinRoomInfo &)> mutate;
    // The complete log line, compared for equality and not searched for as a part.
    std::string log;
};

// Deriving from JoinTest gives the cases its bound connection and its Join helper; the second base
// adds the parameter.
class JoinRefusalTest : public JoinTest, public ::testing::WithParamInterface<Refusal> {};

// A refused join still leaves two messages. The mode call comes before the record's checks, so its
// message is out by the time a check fails; the refusal then posts a stop of the preview where the
// join would have been.
TEST_P(JoinRefusalTest, RefusedJoinStopsThePreview)
{
    RtcJoinRoomInfo info = ValidJoin(kRoom);
    GetParam().mutate(info);
    dodada_test::LogCapture log;
    uint32_t result = 0;
    const auto posts = Join(&info, &result);
    EXPECT_EQ(result, 90000005U);
    ASSERT_EQ(posts.size(), 2U);
    EXPECT_EQ(posts[0].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_SET_REMOTE_AUDIO_MODE));
    EXPECT_EQ(posts[1].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_STOP_PREVIEW));
    // The stop names no connection and has no payload: it concerns the local preview, not the room
    // that was refused.
    EXPECT_EQ(posts[1].head.handle, RTC_ROOM_HANDLE_NONE);
    EXPECT_EQ(posts[1].head.payloadLen, 0U);
    bool logged = false;
    // Text, level and function have to match within one and the same log record. The lines come
    // from the inner function, whose name ends in _Real, while the trace carries the plain API
    // name.
    for (const auto &r : log.Records()) {
        logged |= r.text == GetParam().log && r.level == 0 && r.func == "VL_RTC_JoinRoom_Real";
    }
    EXPECT_TRUE(logged) << GetParam().log;
    // This line is written for an accepted join, so its absence shows that the call returned at
    // the check. The trace below is written for a refusal as well, with the error as its result.
    EXPECT_FALSE(log.Contains("VL_RTC_JoinRoom interface called"));
    const auto traces = Recorder::Get().TracesOf("VL_RTC_JoinRoom");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].result, "90000005");
}

// Most values lie just outside a limit: 3 for the media type, 2 for the role, 4 and -1 for
// scenario and sfuType. IllegalRoomId also differs from the bound room-1, yet it expects the
// answer of the format check, not that of the match check. OtherRoom therefore needs a well-formed
// id, room-2, to reach the comparison with the bound id.
INSTANTIATE_TEST_SUITE_P(
    Checks, JoinRefusalTest,
    ::testing::Values(
        Refusal{"IllegalRoomId", [](RtcJoinRoomInfo &i) { std::strcpy(i.roomId, "room.1"); }, "roomId is error"},
        Refusal{"EmptyRoomId", [](RtcJoinRoomInfo &i) { i.roomId[0] = '\0'; }, "roomId is error"},
        Refusal{"UnterminatedRoomId", [](RtcJoinRoomInfo &i) { std::memset(i.roomId, 'r', sizeof(i.roomId)); },
                "roomId is error"},
        Refusal{"EmptyUserId", [](RtcJoinRoomInfo &i) { i.userInfo.userId[0] = '\0'; }, "userInfo.userId is error"},
        Refusal{"IllegalUserId", [](RtcJoinRoomInfo &i) { std::strcpy(i.userInfo.userId, "a b"); },
                "userInfo.userId is error"},
        Refusal{"UserName257",
                [](RtcJoinRoomInfo &i) { std::memset(i.userInfo.userName, 'n', sizeof(i.userInfo.userName)); },
                "userName is error"},
        Refusal{"MediaType3", [](RtcJoinRoomInfo &i) { i.mediaType = 3; }, "mediaType is error"},
        Refusal{"Role2", [](RtcJoinRoomInfo &i) { i.userInfo.role = 2; }, "role is error"},
        Refusal{"Authorization2049",
                [](RtcJoinRoomInfo &i) {
                    // Filling the field to its last byte leaves no terminator in it. The length
                    // has to be measured within the field's size, because a plain string length
                    // would run on into the memory behind it. The same goes for the room id, user
                    // name and option text cases.
                    std::memset(i.userInfo.authorization, 'a', sizeof(i.userInfo.authorization));
                },
                "signature length is error"},
        Refusal{"OptionInfo1025",
                [](RtcJoinRoomInfo &i) { std::memset(i.userInfo.optionInfo, 'o', sizeof(i.userInfo.optionInfo)); },
                "optionInfo length is error"},
        Refusal{"OtherRoom", [](RtcJoinRoomInfo &i) { std::strcpy(i.roomId, "room-2"); },
                "handle roomId[room-1], join roomId[room-2], not match"},
        Refusal{"Scenario4", [](RtcJoinRoomInfo &i) { i.userInfo.scenario = 4; },
                "joinRoomInfo userInfo scenario param[4] error"},
        Refusal{"ScenarioNegative", [](RtcJoinRoomInfo &i) { i.userInfo.scenario = -1; },
                "joinRoomInfo userInfo scenario param[-1] error"},
        Refusal{"SfuType4", [](RtcJoinRoomInfo &i) { i.userInfo.sfuType = 4; },
                "joinRoomInfo userInfo sfuType param[4] error"},
        Refusal{"SfuTypeNegative", [](RtcJoinRoomInfo &i) { i.userInfo.sfuType = -1; },
                "joinRoomInfo userInfo sfuType param[-1] error"}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

// A connection without a room id is not bound by the join itself. Its empty id is compared like
// any other and does not match, which the empty brackets in the log show. Two posts mean that the
// mode was still asked for before the comparison.
TEST_F(JoinTest, UnboundConnectionCannotJoin)
{
    const RtcRoomHandle unbound = harness_.Connection("");
    RtcJoinRoomInfo info = ValidJoin(kRoom);
    dodada_test::LogCapture log;
    uint32_t result = 0;
    const auto posts = harness_.PostsOf([&] { return VL_RTC_JoinRoom(unbound, &info); }, &result);
    EXPECT_EQ(result, 90000005U);
    ASSERT_EQ(posts.size(), 2U);
    EXPECT_EQ(posts[1].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_STOP_PREVIEW));
    EXPECT_TRUE(log.Contains("handle roomId[], join roomId[room-1], not match"));
}

// The mode is derived from the record's scenario, so without a record there is nothing to derive
// it from and that call is left out. One message remains, the stop of the preview, which this
// refusal posts too.
TEST_F(JoinTest, NullRecordMakesNoModeCall)
{
    dodada_test::LogCapture log;
    uint32_t result = 0;
    const auto posts = Join(nullptr, &result);
    EXPECT_EQ(result, 90000005U);
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_STOP_PREVIEW));
    EXPECT_TRUE(log.Contains("Invalid param, joinRoomInfo NULL"));
    EXPECT_TRUE(Recorder::Get().TracesOf("VL_RTC_SetRemoteAudioMode").empty());
    const auto traces = Recorder::Get().TracesOf("VL_RTC_JoinRoom");
    ASSERT_EQ(traces.size(), 1U);
    // A missing record is traced as the quoted text "null", not as a bare JSON null.
    EXPECT_EQ(traces[0].params, "{\"handle\":" + std::to_string(handle_) + ",\"joinRoomInfo\":\"null\"}");
}

// Here the record is valid and the handle is not. The mode call is refused for the same handle and
// posts nothing, so one message is left, where a bad record on a live connection gives two.
TEST_F(JoinTest, ReleasedConnectionCannotJoin)
{
    VL_RTC_DestroyConnection(handle_);
    RtcJoinRoomInfo info = ValidJoin(kRoom);
    dodada_test::LogCapture log;
    uint32_t result = 0;
    const auto posts = Join(&info, &result);
    EXPECT_EQ(result, 90000005U);
    ASSERT_EQ(posts.size(), 1U) << "neither the mode nor the join is posted for a released connection";
    EXPECT_EQ(posts[0].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_STOP_PREVIEW));
    EXPECT_TRUE(log.Contains("Invalid param, handle invalid"));
}

// Counts calls of the release callback. The callback is a plain function pointer and cannot
// capture a local counter, hence the namespace scope; each test that reads the count sets it to 0
// first.
std::atomic<int> g_released{0};
void CountRelease(void *)
{
    ++g_released;
}

// Follows the reference count through a join: creation makes it 1, the accepted join 2, the
// destruction 1 again, and the leave 0. The release callback has to run at the last step and not
// at the destruction.
TEST_F(JoinTest, JoinedRoomKeepsItsReferenceUntilLeft)
{
    g_released = 0;
    // A connection of its own, in place of the fixture's, because the release callback is handed
    // over at creation.
    const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, &CountRelease);
    ASSERT_EQ(VL_RTC_ConnectionBindRoomId(handle, "room-9"), 0U);
    RtcJoinRoomInfo info = ValidJoin("room-9");
    uint32_t result = 1;
    harness_.PostsOf([&] { return VL_RTC_JoinRoom(handle, &info); }, &result);
    ASSERT_EQ(result, 0U);

    // Destroying the connection asks the main thread to leave; the room's
    // reference keeps the connection until the leave drops it.
    const auto posts = harness_.PostsOf(
        [&] {
            // PostsOf takes a call that returns a result, so the lambda returns 0 after the
            // destruction.
            VL_RTC_DestroyConnection(handle);
            return 0U;
        },
        &result);
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_LEAVE_ROOM));
    EXPECT_EQ(posts[0].head.handle, handle);
    EXPECT_EQ(g_released.load(), 0);
    // Does by hand what the main thread's leave does: it drops the room's reference. The return
    // value is the number of references left, and at 0 the callback has run.
    EXPECT_EQ(RtcRoomHandleUnref(handle), 0U);
    EXPECT_EQ(g_released.load(), 1);
}

// Runs without an ApiHarness, so there is no service to take the message and the post fails. The
// join has taken its reference by then and must give it back, because no leave will follow to do
// so.
TEST(JoinWithoutServiceTest, FailedPostDropsTheJoinsReference)
{
    // The handle table is set up by hand here, as no harness does it, and the matching
    // RtcRoomHandleUnInit ends the test.
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    flat_api_test::Neighbours neighbours;
    g_released = 0;
    const RtcRoomHandle handle = VL_RTC_CreateConnection(nullptr, &CountRelease);
    ASSERT_EQ(VL_RTC_ConnectionBindRoomId(handle, kRoom), 0U);
    RtcJoinRoomInfo info = ValidJoin(kRoom);
    // The record and the binding are valid, so 90000004 is the failed post and not a refused
    // parameter, which would be 90000005.
    EXPECT_EQ(VL_RTC_JoinRoom(handle, &info), 90000004U);
    VL_RTC_DestroyConnection(handle);
    // The count goes 1 at creation, 2 in the join, 1 after the failed post and 0 here. Had the
    // join kept its reference, the count would stop at 1 and the callback would not have run.
    EXPECT_EQ(g_released.load(), 1) << "only the creator's reference was left";
    RtcRoomHandleUnInit();
}

// ---- The other room functions ----

struct Row {
    // Doubles as the suffix of the test's name, so it has to be unique among the rows.
    const char *name;
    const char *api;
    // Receives the handle as an argument because the rows are built before any connection exists.
    std::function<uint32_t(RtcRoomHandle)> call;
    uint32_t result;
    // Signed, so that -1 can stand beside the message ids; the test casts it back before
    // comparing.
    int32_t msgId;  // -1: nothing posted
    uint32_t v1;
    // Compared for each posted message, so an empty text means that the message must have no
    // payload.
    std::string payload;
    std::string params;  // "{H}" stands for the handle
    // Searched for as part of a line and may contain "{H}" as well. An empty params or log
    // switches that check off.
    std::string log;
};

// Builds the payload expected for a role change with a signature. The record starts out as zeros
// and the copy includes the terminator, so the comparison also demands zeros behind the text.
std::string RoleSignature(const std::string &authorization, uint64_t ctime)
{
    RtcRoleSignatureInfo info{};
    std::memcpy(info.authorization, authorization.c_str(), authorization.size() + 1);
    info.ctime = ctime;
    return std::string(reinterpret_cast<const char *>(&info), sizeof(info));
}

// A renewal travels as a whole user record with two fields set. The expected bytes are zero
// elsewhere, so the call must not fill in other user data, such as an id or a name.
std::string RenewedUserPart(const std::string &signature, uint64_t ctime)
{
    RtcUserInfo user{};
    std::memcpy(user.authorization, signature.c_str(), signature.size() + 1);
    user.ctime = ctime;
    return std::string(reinterpret_cast<const char *>(&user), sizeof(user));
}

// The longest signature a role change accepts, and one character more. These strings must stand
// above kRows: objects in one source file are initialised from top to bottom, and the rows already
// read them while being built.
const std::string kSig1024(1024, 's');
const std::string kSig1025(1025, 's');
// The signalling link keeps a renewed signature encrypted for its
// reconnections, and that copy holds at most 513 characters.
const std::string kSig513(513, 's');
// One character past the limit, to show that a renewal that cannot be kept is refused and not cut
// short.
const std::string kSig514(514, 's');
const RtcRoomRoleInfo kOtherRoom = {"other", 1};

// Some rows differ from their neighbours on purpose. SetUserRole passes -1 on as 0xFFFFFFFF,
// whereas a join refuses role 2. The renewal's ctime of 5000000000 is above 4294967295, so a cut
// to 32 bits would show. A signature of 514 or 1024 characters fails on the link's limit, one of
// 1025 on the general length check, with another log text. Functions that answer 90000001 post
// nothing but are traced all the same.
const std::vector<Row> kRows = {
    {"LeaveRoom", "VL_RTC_LeaveRoom", [](RtcRoomHandle h) { return VL_RTC_LeaveRoom(h); }, 0,
     RTC_SERVICE_MSG_LEAVE_ROOM, 0, "", R"({"handle":{H}})", "VL_RTC_LeaveRoom interface called"},
    {"ConnectOtherRoom", "VL_RTC_ConnectOtherRoom", [](RtcRoomHandle) { return VL_RTC_ConnectOtherRoom(&kOtherRoom); },
     90000001, -1, 0, "", "{\"connectInfo\":{\"roomId\":\"" + Masked("other") + "\",\"role\":1}}",
     "VL_RTC_ConnectOtherRoom interface called"},
    {"ConnectOtherRoomNull", "VL_RTC_ConnectOtherRoom",
     [](RtcRoomHandle) { return VL_RTC_ConnectOtherRoom(nullptr); }, 90000001, -1, 0, "",
     R"({"connectInfo":"null"})", ""},
    {"DisconnectOtherRoom", "VL_RTC_DisconnectOtherRoom",
     [](RtcRoomHandle) { return VL_RTC_DisconnectOtherRoom(&kOtherRoom); }, 90000001, -1, 0, "", "",
     "VL_RTC_DisconnectOtherRoom interface called"},
    {"SetUserRoleWithRoomId", "VL_RTC_SetUserRoleWithRoomId",
     [](RtcRoomHandle) { return VL_RTC_SetUserRoleWithRoomId(kRoom, 1); }, 90000001, -1, 0, "",
     "{\"roomId\":\"" + Masked(kRoom) + "\",\"role\":1}", "VL_RTC_SetUserRoleWithRoomId interface called"},
    {"SetUserRole", "VL_RTC_SetUserRole", [](RtcRoomHandle h) { return VL_RTC_SetUserRole(h, 1); }, 0,
     RTC_SERVICE_MSG_SET_USER_ROLE, 1, "", R"({"handle":{H},"role":1})", "VL_RTC_SetUserRole interface called"},
    {"SetUserRoleAnyValue", "VL_RTC_SetUserRole", [](RtcRoomHandle h) { return VL_RTC_SetUserRole(h, -1); }, 0,
     RTC_SERVICE_MSG_SET_USER_ROLE, 0xFFFFFFFFU, "", R"({"handle":{H},"role":-1})", ""},
    {"SetUserRoleWithSignature", "VL_RTC_SetUserRoleWithSignature",
     [](RtcRoomHandle h) { return VL_RTC_SetUserRoleWithSignature(h, 1, kSig1024.c_str(), 99); }, 0,
     RTC_SERVICE_MSG_SET_USER_ROLE_WITH_SIGNATURE, 1, RoleSignature(kSig1024, 99), R"({"handle":{H},"role":1})",
     "VL_RTC_SetUserRoleWithSignature interface called"},
    {"SetUserRoleWithEmptySignature", "VL_RTC_SetUserRoleWithSignature",
     [](RtcRoomHandle h) { return VL_RTC_SetUserRoleWithSignature(h, 1, "", 99); }, 90000005, -1, 0, "",
     R"({"handle":{H},"role":1})", "authorization is invalid"},
    {"SetUserRoleWithLongSignature", "VL_RTC_SetUserRoleWithSignature",
     [](RtcRoomHandle h) { return VL_RTC_SetUserRoleWithSignature(h, 1, kSig1025.c_str(), 99); }, 90000005, -1, 0,
     "", "", "authorization is invalid"},
    {"SetUserRoleWithNullSignature", "VL_RTC_SetUserRoleWithSignature",
     [](RtcRoomHandle h) { return VL_RTC_SetUserRoleWithSignature(h, 1, nullptr, 99); }, 90000005, -1, 0, "", "",
     "authorization is invalid"},
    {"RenewSignature", "VL_RTC_RenewSignature",
     [](RtcRoomHandle h) { return VL_RTC_RenewSignature(h, kSig513.c_str(), 5000000000ULL); }, 0,
     RTC_SERVICE_MSG_RENEW_SIGNATURE, 0, RenewedUserPart(kSig513, 5000000000ULL),
     R"({"handle":{H},"ctime":5000000000})", "VL_RTC_RenewSignature interface called"},
    {"RenewSignatureLongerThanTheLinkKeeps", "VL_RTC_RenewSignature",
     [](RtcRoomHandle h) { return VL_RTC_RenewSignature(h, kSig514.c_str(), 1); }, 90000005, -1, 0, "", "",
     "signature of 514 characters is longer than the 513 the signalling link keeps"},
    {"RenewSignatureOf1024", "VL_RTC_RenewSignature",
     [](RtcRoomHandle h) { return VL_RTC_RenewSignature(h, kSig1024.c_str(), 1); }, 90000005, -1, 0, "", "",
     "signature of 1024 characters is longer than the 513 the signalling link keeps"},
    {"RenewLongSignature", "VL_RTC_RenewSignature",
     [](RtcRoomHandle h) { return VL_RTC_RenewSignature(h, kSig1025.c_str(), 1); }, 90000005, -1, 0, "", "",
     "signature length is error"},
    {"RenewEmptySignature", "VL_RTC_RenewSignature", [](RtcRoomHandle h) { return VL_RTC_RenewSignature(h, "", 1); },
     90000005, -1, 0, "", "", "signature length is error"},
    {"RenewNullSignature", "VL_RTC_RenewSignature",
     [](RtcRoomHandle h) { return VL_RTC_RenewSignature(h, nullptr, 1); }, 90000005, -1, 0, "", "",
     "Invalid param, signature NULL"},
    {"EnableTlsIsNotOffered", "VL_RTC_EnableTls", [](RtcRoomHandle h) { return VL_RTC_EnableTls(h, 1); }, 90000001,
     -1, 0, "", R"({"handle":{H},"enable":1})", "VL_RTC_EnableTls interface called, handle[{H}], enable[1]"},
};

class RoomRowTest : public ::testing::TestWithParam<Row> {
protected:
    ApiHarness harness_;
};

// One body for all rows: make a bound connection, call, then compare result, message, trace and
// log. The connection is bound but not joined, so these functions do not need a running join to
// post.
TEST_P(RoomRowTest, ChecksPostsAndTraces)
{
    const Row &row = GetParam();
    const RtcRoomHandle handle = harness_.Connection(kRoom);
    // Comes after the connection is made and before the call, so that what the setup recorded does
    // not count.
    Recorder::Get().Clear();
    dodada_test::LogCapture log;
    uint32_t result = 0;
    const auto posts = harness_.PostsOf([&] { return row.call(handle); }, &result);
    EXPECT_EQ(result, row.result);
    if (row.msgId < 0) {
        EXPECT_TRUE(posts.empty());
    } else {
        ASSERT_EQ(posts.size(), 1U);
        EXPECT_EQ(posts[0].head.msgId, static_cast<uint32_t>(row.msgId));
        EXPECT_EQ(posts[0].head.handle, handle);
        EXPECT_EQ(posts[0].head.param1, row.v1);
        // None of the rows has a second value, so it is fixed here and not in the table.
        EXPECT_EQ(posts[0].head.param2, 0U);
        EXPECT_EQ(posts[0].payload, row.payload);
    }
    const auto traces = Recorder::Get().TracesOf(row.api);
    ASSERT_EQ(traces.size(), 1U);
    // The trace prints the result as a signed number, hence the cast.
    EXPECT_EQ(traces[0].result, std::to_string(static_cast<int32_t>(row.result)));
    if (!row.params.empty()) {
        EXPECT_EQ(traces[0].params, WithHandle(row.params, handle));
    }
    if (!row.log.empty()) {
        EXPECT_TRUE(log.Contains(WithHandle(row.log, handle))) << row.log;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RoomRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// The connection was not joined, so the destruction drops its last reference and the handle is
// dead at once. Unlike a refused join, these refusals post nothing, not even a stop of the
// preview.
TEST(RoomHandleTest, HandleFunctionsRefuseReleasedConnections)
{
    ApiHarness harness;
    const RtcRoomHandle handle = harness.Connection(kRoom);
    VL_RTC_DestroyConnection(handle);
    // The lambdas refer to the local handle, so the list must not outlive this test. Each name is
    // kept beside its call because the expected log function is made from it.
    const std::vector<std::pair<std::string, std::function<uint32_t()>>> calls = {
        {"VL_RTC_LeaveRoom", [&] { return VL_RTC_LeaveRoom(handle); }},
        {"VL_RTC_SetUserRole", [&] { return VL_RTC_SetUserRole(handle, 1); }},
        {"VL_RTC_SetUserRoleWithSignature", [&] { return VL_RTC_SetUserRoleWithSignature(handle, 1, "sig", 1); }},
        {"VL_RTC_RenewSignature", [&] { return VL_RTC_RenewSignature(handle, "sig", 1); }},
        {"VL_RTC_EnableSrtp", [&] { return VL_RTC_EnableSrtp(handle, 0); }},
    };
    for (const auto &[api, call] : calls) {
        // A new capture in each round, so that a line from an earlier call cannot satisfy a later
        // one.
        dodada_test::LogCapture log;
        uint32_t result = 0;
        EXPECT_TRUE(harness.PostsOf(call, &result).empty()) << api;
        EXPECT_EQ(result, 90000005U) << api;
        bool logged = false;
        for (const auto &r : log.Records()) {
            logged |= r.text == "handle invalid" && r.func == api + "_Real";
        }
        EXPECT_TRUE(logged) << api;
    }
}

// The switch is written straight into the connection's context on the calling thread, with no
// message involved. That is why the test reads the context and expects the list of posts to be
// empty.
TEST(RoomHandleTest, EnableSrtpWritesTheRoomsSwitch)
{
    ApiHarness harness;
    const RtcRoomHandle handle = harness.Connection(kRoom);
    RtcRoomHandleLock();
    // The context is reached under the handle lock, and the value is copied out so that the
    // comparison can wait until the lock is released. The switch starts at 1, so writing 0 is a
    // change the test can see.
    const uint32_t initial = RtcRoomHandleGetCtx(handle)->roomCfg.encryption;
    RtcRoomHandleUnlock();
    EXPECT_EQ(initial, 1U);
    uint32_t result = 1;
    EXPECT_TRUE(harness.PostsOf([&] { return VL_RTC_EnableSrtp(handle, 0); }, &result).empty());
    EXPECT_EQ(result, 0U);
    RtcRoomHandleLock();
    EXPECT_EQ(RtcRoomHandleGetCtx(handle)->roomCfg.encryption, 0U);
    RtcRoomHandleUnlock();
    const auto traces = Recorder::Get().TracesOf("VL_RTC_EnableSrtp");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].params, "{\"handle\":" + std::to_string(handle) + ",\"enable\":0}");
}

}  // namespace
