// Member readers with their fallbacks, the stream-list and user-status
// readers, and the parse entry's handling of raw received texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "common/case_name.h"
#include "common/json_tree.h"
#include "common/log_capture.h"
#include "support/rtc_log.h"
#include "control_base/rtc_room_handle.h"
#include "sig_conn_fixture.h"
#include "sig_test_support.h"

namespace {

using dodada_test::JsonTree;

// Reports a text that does not parse through EXPECT, because gtest's ASSERT macros cannot be used
// in a function that returns a value. The null tree is then still handed back to the caller, with
// the text named in the failure.
JsonTree Parse(const std::string &text)
{
    JsonTree tree(RtcJsonParse(text.c_str()));
    EXPECT_NE(tree, nullptr) << text;
    return tree;
}

// ---- Member readers ----

struct StringReaderCase {
    const char *name;
    const char *json;
    const char *(*reader)(const RtcJson *);
    // Compared with the func of each log record, so a reader that leaves the logging to a helper
    // under another function name would fail its case.
    const char *readerName;  // the function the log line names
    const char *expected;
    const char *log;  // expected log piece, or null
    // The level of that line, or -1 for any: an absent member the message
    // needs is an error, an absent optional one is logged below it.
    int level = -1;
};

// Expands to two initialisers, the function and its spelled name, which fill reader and readerName
// together. The name looked for in the log therefore cannot drift from the function that is
// called.
#define READER(fn) fn, #fn

class StringReader : public ::testing::TestWithParam<StringReaderCase> {};

// EXPECT_STREQ tells a null pointer from an empty text, so the cases expecting "" also prove that
// the fallback is a real string the caller may read without a null check.
TEST_P(StringReader, ReturnsValueOrEmptyFallback)
{
    const StringReaderCase &c = GetParam();
    dodada_test::LogCapture log;
    JsonTree tree = Parse(c.json);
    EXPECT_STREQ(c.reader(tree.get()), c.expected) << c.json;
    if (c.log != nullptr) {
        bool found = false;
        for (const dodada_test::LogRecord &r : log.Records()) {
            // Both the function name and the text have to match, since pieces such as "node is
            // null" are shared by several readers.
            if (r.func == c.readerName && r.text.find(c.log) != std::string::npos) {
                found = true;
                // A level of -1 skips this check. With a level given, each matching record is held
                // to it, not just the first one.
                if (c.level >= 0) {
                    EXPECT_EQ(r.level, static_cast<uint32_t>(c.level)) << c.log << " under " << c.readerName;
                }
            }
        }
        EXPECT_TRUE(found) << c.log << " under " << c.readerName;
    }
}

// The cases cover a present member, a name in other letter case, an absent member and a wrong
// type. The logged item type is 3 for the number 5 and 7 for the array ["s"]. The version reader
// also judges the value: v1 and v3 pass, while v2 is well-formed text and still gives the empty
// fallback.
INSTANTIATE_TEST_SUITE_P(
    Readers, StringReader,
    ::testing::Values(
        StringReaderCase{"UserId", R"({"userId":"u1"})", READER(RtcAdapterJsonParseUserId), "u1", nullptr},
        StringReaderCase{"UserIdAnyCase", R"({"USERID":"u2"})", READER(RtcAdapterJsonParseUserId), "u2", nullptr},
        StringReaderCase{"UserIdMissing", R"({})", READER(RtcAdapterJsonParseUserId), "", "node is null",
                         RTC_LOG_ERROR},
        StringReaderCase{"UserIdNumber", R"({"userId":5})", READER(RtcAdapterJsonParseUserId), "",
                         "itemType is error, itemType = 3"},
        StringReaderCase{"NickName", R"({"nickname":"Nick"})", READER(RtcAdapterParseNickName), "Nick", nullptr},
        StringReaderCase{"NickNameMissing", R"({})", READER(RtcAdapterParseNickName), "", "node is null",
                         RTC_LOG_WARNING},
        StringReaderCase{"RequestId", R"({"requestId":"r"})", READER(RtcAdapterJsonParseRequestId), "r", nullptr},
        StringReaderCase{"TraceIdAnyCase", R"({"TraceId":"t"})", READER(RtcAdapterJsonParseTraceId), "t", nullptr},
        StringReaderCase{"VersionV3", R"({"version":"v3"})", READER(RtcAdapterJsonParseVersion), "v3", nullptr},
        StringReaderCase{"VersionV1", R"({"version":"v1"})", READER(RtcAdapterJsonParseVersion), "v1", nullptr},
        StringReaderCase{"VersionV2Refused", R"({"version":"v2"})", READER(RtcAdapterJsonParseVersion), "",
                         "itemValue is error, itemValue = v2"},
        StringReaderCase{"VersionMissing", R"({})", READER(RtcAdapterJsonParseVersion), "", "node is null"},
        StringReaderCase{"TaskId", R"({"taskId":"task"})", READER(RtcAdapterJsonParseTaskId), "task", nullptr},
        StringReaderCase{"TaviTraceId", R"({"x-tavi-trace-id":"abc"})", READER(RtcAdapterJsonParseTaviTraceId), "abc",
                         nullptr},
        StringReaderCase{"TaviTraceIdMissing", R"({})", READER(RtcAdapterJsonParseTaviTraceId), "", "node is null",
                         RTC_LOG_INFO},
        StringReaderCase{"TaviSpanIdMissing", R"({})", READER(RtcAdapterJsonParseTaviSpanId), "", "node is null",
                         RTC_LOG_INFO},
        StringReaderCase{"TaviSpanIdArray", R"({"x-tavi-span-id":["s"]})", READER(RtcAdapterJsonParseTaviSpanId), "",
                         "itemType is error, itemType = 7"}),
    [](const ::testing::TestParamInfo<StringReaderCase> &info) { return std::string(info.param.name); });

#undef READER

// Two readers of the same member fall back differently: an absent or textual resultCode gives -1
// from one and 1 from the other. Both fallbacks differ from 0, so a missing code cannot pass for
// the 0 that a real zero gives.
TEST(NumberReaders, ResultCodeFallbacksDiffer)
{
    JsonTree none = Parse(R"({})");
    JsonTree text = Parse(R"({"resultCode":"0"})");
    JsonTree zero = Parse(R"({"resultCode":0})");
    // 3000000000 is above the signed 32-bit maximum of 2147483647, so this number takes the
    // fallback of 1 instead of being cut to 32 bits.
    JsonTree big = Parse(R"({"resultCode":3000000000})");
    EXPECT_EQ(RtcAdapterJsonParseResultCode(none.get()), -1);
    EXPECT_EQ(RtcAdapterParseResult(none.get()), 1);
    EXPECT_EQ(RtcAdapterJsonParseResultCode(text.get()), -1);
    EXPECT_EQ(RtcAdapterParseResult(text.get()), 1);
    EXPECT_EQ(RtcAdapterJsonParseResultCode(zero.get()), 0);
    EXPECT_EQ(RtcAdapterParseResult(zero.get()), 0);
    EXPECT_EQ(RtcAdapterParseResult(big.get()), 1);
}

// 12 fits a 32-bit integer and 9000000000 does not, and both come back whole. A quoted "12" is not
// converted: it gives 0, the same as an absent member, so a caller cannot tell these two apart by
// the result.
TEST(NumberReaders, UserNoTakesBothIntegerKinds)
{
    EXPECT_EQ(RtcAdapterJsonParseUserNo(Parse(R"({"userUid":12})").get()), 12);
    EXPECT_EQ(RtcAdapterJsonParseUserNo(Parse(R"({"userUid":9000000000})").get()), 9000000000LL);
    EXPECT_EQ(RtcAdapterJsonParseUserNo(Parse(R"({"userUid":"12"})").get()), 0);
    EXPECT_EQ(RtcAdapterJsonParseUserNo(Parse(R"({})").get()), 0);
}

// The accepted range runs from -2147483648, by the signed 32-bit reading, up to 4294967295. The
// cases sit on its edges: 4294967295 passes and 4294967296 does not, -1 passes as 4294967295 and
// -2147483649 does not. Texts and booleans are refused, not converted.
TEST(NumberReaders, UnsignedReadingOfSsrcMembers)
{
    struct Case {
        const char *json;
        uint32_t ok;
        uint32_t value;
    } cases[] = {
        {R"({"v":0})", 1, 0},
        {R"({"v":2147483647})", 1, 2147483647U},
        {R"({"v":2147483648})", 1, 2147483648U},
        {R"({"v":4294967295})", 1, 4294967295U},
        {R"({"v":4294967296})", 0, 0},
        {R"({"v":-1})", 1, 4294967295U},  // a 32-bit number keeps its two's-complement reading
        {R"({"v":-2147483649})", 0, 0},
        {R"({"v":"5"})", 0, 0},
        {R"({"v":true})", 0, 0},
    };
    for (const Case &c : cases) {
        JsonTree tree = Parse(c.json);
        // 77 is none of the expected values, so a reader that reports success without storing a
        // number fails the comparison below.
        uint32_t value = 77;
        EXPECT_EQ(RtcAdapterJsonGetU32(RtcJsonGetObjectItem(tree.get(), "v"), &value), c.ok) << c.json;
        // After a refusal the output is left unchecked, so callers have to look at the returned
        // flag before using the value.
        if (c.ok != 0) {
            EXPECT_EQ(value, c.value) << c.json;
        }
    }
}

// The code is stored as decimal text, and the message is taken only along with a numeric code:
// with resultCode "5" both fields stay empty although "bad" is a valid message. The reverse does
// not hold, as a numeric message still leaves the code "0" in place.
TEST(RecordFillers, ErrorInfoNeedsANumericResultCode)
{
    RtcAdaptErrorInfo info;
    std::memset(&info, 0, sizeof(info));
    RtcAdapterParseErrorInfo(Parse(R"({"resultCode":-5,"resultMessage":"bad"})").get(), &info);
    EXPECT_STREQ(info.errorCode, "-5");
    EXPECT_STREQ(info.errorMsg, "bad");

    // Clearing the record again matters here, because "-5" and "bad" from the parse above would
    // otherwise still be in the fields that are expected to be empty.
    std::memset(&info, 0, sizeof(info));
    RtcAdapterParseErrorInfo(Parse(R"({"resultCode":"5","resultMessage":"bad"})").get(), &info);
    EXPECT_STREQ(info.errorCode, "");
    EXPECT_STREQ(info.errorMsg, "");

    std::memset(&info, 0, sizeof(info));
    RtcAdapterParseErrorInfo(Parse(R"({"resultCode":0,"resultMessage":1})").get(), &info);
    EXPECT_STREQ(info.errorCode, "0");
    EXPECT_STREQ(info.errorMsg, "");

    // A message longer than its field leaves the field empty.
    std::memset(&info, 0, sizeof(info));
    const std::string longMessage(200, 'm');
    // The raw literal ends right after the opening quote of the message, so the ordinary literal
    // at the end has to supply the closing quote and brace.
    RtcAdapterParseErrorInfo(Parse(R"({"resultCode":1,"resultMessage":")" + longMessage + "\"}").get(), &info);
    EXPECT_STREQ(info.errorCode, "1");
    EXPECT_STREQ(info.errorMsg, "");
}

// The number becomes text with its sign kept, and 123456789012 shows that it is not limited to 32
// bits. A roomUid that is already a string is not copied over; the field stays empty.
TEST(RecordFillers, RoomUidWrittenInDecimal)
{
    RtcAdaptResponseParam rsp;
    std::memset(&rsp, 0, sizeof(rsp));
    RtcAdapterParseRoomUuid(Parse(R"({"roomUid":-3})").get(), &rsp);
    EXPECT_STREQ(rsp.roomUid, "-3");
    // The record is not cleared before this call, so the longer number also has to replace the
    // "-3" already there.
    RtcAdapterParseRoomUuid(Parse(R"({"roomUid":123456789012})").get(), &rsp);
    EXPECT_STREQ(rsp.roomUid, "123456789012");
    // Cleared so that the empty result expected next does not depend on the reader wiping an older
    // value itself.
    std::memset(&rsp, 0, sizeof(rsp));
    RtcAdapterParseRoomUuid(Parse(R"({"roomUid":"12"})").get(), &rsp);
    EXPECT_STREQ(rsp.roomUid, "");
}

// The returned text has two kinds of ownership. A body that is an object is printed into memory
// the caller releases with KAVO_FREE, while an array or an absent body yields a shared static text
// that must not be freed.
TEST(RecordFillers, BodyIsPrintedOrTheStaticEmptyText)
{
    // The parsed tree is a temporary that ends with this statement, so the printed text has to
    // stand on its own to be compared and freed below.
    char *body = RtcAdapterParseBodyStreams(Parse(R"({"body":{"a":1}})").get());
    EXPECT_STREQ(body, "{\n\t\"a\":\t1\n}");
    KAVO_FREE(body);
    char *none = RtcAdapterParseBodyStreams(Parse(R"({"body":[1]})").get());
    EXPECT_STREQ(none, "");
    EXPECT_EQ(none, RtcAdapterParseBodyStreams(Parse(R"({})").get()));  // the same static text
}

// ---- Stream lists ----

TEST(StreamLists, EveryMemberOfVideoAndAudioStreams)
{
    // The same fixture is received as a whole message by StreamNotifyFillsBothListsAndTheUser in
    // sig_recv_test.cpp. A change to its three video or two audio entries has to be carried into
    // both tests.
    const auto text = sig_test::ReadFixture("recv/push_stream_notify.json");
    ASSERT_TRUE(text.has_value());
    JsonTree tree = Parse(*text);
    RtcAdaptStreamNotifyParam param;
    std::memset(&param, 0, sizeof(param));
    // Fatal checks, because the lines below index into the lists, which exist only after a
    // successful parse.
    ASSERT_EQ(RtcAdapterJsonParseVideoStreams(tree.get(), &param), 0U);
    ASSERT_EQ(RtcAdapterJsonParseAudioStreams(tree.get(), &param), 0U);
    ASSERT_EQ(param.videoStreamNum, 3);
    const RtcAdaptVideoStreamInfo &main = param.videoStreams[0];
    EXPECT_EQ(main.content, 4U);
    EXPECT_EQ(main.desktop, 0U);
    EXPECT_EQ(main.mute, 0U);
    EXPECT_EQ(main.width, 1280U);
    EXPECT_EQ(main.height, 720U);
    EXPECT_EQ(main.fps, 30);
    EXPECT_EQ(main.maxMbps, 2000);
    EXPECT_EQ(main.minMbps, 200);
    EXPECT_EQ(main.maxFs, 3600);
    EXPECT_EQ(main.pt, 96U);
    // 9000000000 needs more than 32 bits, while the ssrc 3000000100 fits 32 bits only when read as
    // unsigned. Together they would show a reader that narrows one or signs the other.
    EXPECT_EQ(main.streamUid, 9000000000LL);
    EXPECT_EQ(main.ssrc, 3000000100U);
    EXPECT_EQ(main.createDate, 1700000000000LL);
    EXPECT_STREQ(main.codec, "H264");
    const RtcAdaptVideoStreamInfo &middle = param.videoStreams[1];
    EXPECT_EQ(middle.content, 2U);  // "middle2x" reads as middle2
    EXPECT_EQ(middle.mute, 1U);
    // A value of -1 passes through as it is, so fps and maxFs have to stay signed fields.
    EXPECT_EQ(middle.fps, -1);
    EXPECT_EQ(middle.maxFs, -1);
    EXPECT_EQ(middle.createDate, 0);
    EXPECT_STREQ(middle.codec, "H265");
    const RtcAdaptVideoStreamInfo &desktop = param.videoStreams[2];
    // A desktop stream is told by its own flag. Its content is 0, below the values 1 to 4 that the
    // main and middle names map to.
    EXPECT_EQ(desktop.desktop, 1U);
    EXPECT_EQ(desktop.content, 0U);
    ASSERT_EQ(param.audioStreamNum, 2);
    EXPECT_EQ(param.audioStreams[0].ssrc, 4294967290U);
    EXPECT_EQ(param.audioStreams[0].bgMusic, 1U);
    EXPECT_EQ(param.audioStreams[0].streamUid, 7);
    EXPECT_EQ(param.audioStreams[1].mute, 1U);
    EXPECT_EQ(param.audioStreams[1].bgMusic, 0U);
    // Both arrays were allocated by the readers and belong to the caller after a successful parse,
    // so each one is released here separately from the tree.
    KAVO_FREE(param.videoStreams);
    KAVO_FREE(param.audioStreams);
}

// The content is raw JSON, including its own quotes where it is a string, so that the bare number
// 4 can be tried as a wrong type.
struct VideoContentCase {
    const char *content;
    uint32_t result;
    uint32_t value;
};

class VideoContent : public ::testing::TestWithParam<VideoContentCase> {};

// A refusal must leave a null list and a count of 0 in the record, so that the caller has nothing
// to free and nothing to walk through after a failure.
TEST_P(VideoContent, MapsOrRefuses)
{
    // The other members are valid, which leaves content as the sole reason for a refusal. There is
    // no createDate in the entry, so the accepted cases also show that this member may be absent.
    const std::string json = std::string(R"({"videoStreams":[{"content":)") + GetParam().content +
                             R"(,"mute":true,"width":1,"height":2,"fps":3,"maxMbps":4,"minMbps":5,"maxFs":6,)"
                             R"("pt":7,"streamUid":8,"ssrc":9,"codec":"c"}]})";
    JsonTree tree = Parse(json);
    RtcAdaptStreamNotifyParam param;
    std::memset(&param, 0, sizeof(param));
    EXPECT_EQ(RtcAdapterJsonParseVideoStreams(tree.get(), &param), GetParam().result) << GetParam().content;
    if (GetParam().result == 0) {
        ASSERT_EQ(param.videoStreamNum, 1);
        EXPECT_EQ(param.videoStreams[0].content, GetParam().value);
        // Freed on this branch alone, since the refused cases are expected to leave a null
        // pointer.
        KAVO_FREE(param.videoStreams);
    } else {
        EXPECT_EQ(param.videoStreams, nullptr);
        EXPECT_EQ(param.videoStreamNum, 0);
    }
}

// The middle names count down: middle1 gives 3 and middle3 gives 1, with main above them at 4 and
// slides at 0. A digit outside the range, a missing digit, capital letters and a number instead of
// a string are refused with 7.
INSTANTIATE_TEST_SUITE_P(Contents, VideoContent,
                         ::testing::Values(VideoContentCase{R"("main")", 0, 4}, VideoContentCase{R"("slides")", 0, 0},
                                           VideoContentCase{R"("middle1")", 0, 3},
                                           VideoContentCase{R"("middle3")", 0, 1},
                                           VideoContentCase{R"("middle4")", 7, 0},
                                           VideoContentCase{R"("middle")", 7, 0},
                                           VideoContentCase{R"("MAIN")", 7, 0}, VideoContentCase{R"(4)", 7, 0}),
    [](const ::testing::TestParamInfo<VideoContentCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        // gtest accepts only letters, digits and underscores in a parameter name, so the quoted
        // JSON text cannot serve as the name directly.
        return dodada_test::CaseName(c.content);
    });

// Takes an entry that would be accepted and spoils one member per round, expecting result 7 and a
// log line naming that member. The content member has its own cases in VideoContent, and
// createDate is left out because an entry is accepted without it.
TEST(StreamLists, EachVideoMemberIsChecked)
{
    const char *members[] = {"mute", "width", "height", "fps", "maxMbps", "minMbps", "maxFs", "pt", "streamUid", "ssrc",
                             "codec"};
    for (const char *member : members) {
        dodada_test::LogCapture log;
        // Parsed afresh in each round, because the tree is altered below and a member spoiled
        // earlier would hide the one under test.
        JsonTree tree = Parse(R"({"videoStreams":[{"content":"main","mute":false,"width":1,"height":2,"fps":3,)"
                              R"("maxMbps":4,"minMbps":5,"maxFs":6,"pt":7,"streamUid":8,"ssrc":9,"codec":"c"}]})");
        // Both pointers lead into the tree and own nothing, so changing the node changes what the
        // reader will see.
        RtcJson *stream = RtcJsonGetArrayItem(RtcJsonGetObjectItem(tree.get(), "videoStreams"), 0);
        RtcJson *node = RtcJsonGetObjectItem(stream, member);
        ASSERT_NE(node, nullptr);
        // An empty array where the member wants a number, a boolean or a string.
        RtcJsonFree(node->child);
        // The pointer is cleared after the free, or releasing the tree at the end of the round
        // would free the child a second time. The same holds for the string below, which matters
        // for codec.
        node->child = nullptr;
        KAVO_FREE(node->valueString);
        node->valueString = nullptr;
        // Only the type and the pointers are changed. A number stored in the node stays there, so
        // the reader has to judge by the type and not by what the number field still holds.
        node->type = RTC_JSON_ARRAY;
        RtcAdaptStreamNotifyParam param;
        std::memset(&param, 0, sizeof(param));
        EXPECT_EQ(RtcAdapterJsonParseVideoStreams(tree.get(), &param), 7U) << member;
        EXPECT_TRUE(log.Contains(std::string("invalid ") + member)) << member;
    }
}

// An absent list and an empty one are both successes with a count of 0, not errors, which is what
// lets a stream notification without streams be delivered.
TEST(StreamLists, AbsentOrEmptyListsGiveCountZero)
{
    RtcAdaptStreamNotifyParam param;
    std::memset(&param, 0, sizeof(param));
    // A stale count shows that the reader writes the 0 itself. Left at 9 beside a null list, it
    // would send a caller through entries that do not exist.
    param.videoStreamNum = 9;
    EXPECT_EQ(RtcAdapterJsonParseVideoStreams(Parse(R"({})").get(), &param), 0U);
    EXPECT_EQ(param.videoStreamNum, 0);
    EXPECT_EQ(RtcAdapterJsonParseAudioStreams(Parse(R"({"audioStreams":[]})").get(), &param), 0U);
    EXPECT_EQ(param.audioStreamNum, 0);
    EXPECT_EQ(param.audioStreams, nullptr);
}

// ---- User status ----

struct UserStatusCase {
    const char *json;
    uint32_t result;
    const char *log;
};

class UserStatus : public ::testing::TestWithParam<UserStatusCase> {};

// Each refused case spoils a single member and expects the log line for it. The trigger is 1 after
// refusals too, so a set trigger does not mean that the entry was accepted.
TEST_P(UserStatus, ChecksMembersInOrder)
{
    dodada_test::LogCapture log;
    JsonTree tree = Parse(GetParam().json);
    RtcAdaptUserStatusInfo user;
    std::memset(&user, 0, sizeof(user));
    EXPECT_EQ(RtcAdapterJsonParseUserNotifyStatus(tree.get(), &user), GetParam().result) << GetParam().json;
    EXPECT_EQ(user.trigger, 1U);
    if (GetParam().log != nullptr) {
        EXPECT_TRUE(log.Contains(GetParam().log)) << GetParam().log;
    }
}

// A bad status, role, userId or userUid gives 1, while a bad appData gives UINT32_MAX. Callers
// therefore have to compare with 0 instead of testing for 1.
INSTANTIATE_TEST_SUITE_P(
    Users, UserStatus,
    ::testing::Values(
        UserStatusCase{R"({"status":"JOIN_ROOM_SUC","role":"anchor","userId":"u","userUid":1,"appData":{}})", 0,
                       nullptr},
        UserStatusCase{R"({"role":"anchor","userId":"u","userUid":1,"appData":{}})", 1, "invalid status"},
        UserStatusCase{R"({"status":"LEFT","role":"anchor","userId":"u","userUid":1,"appData":{}})", 1,
                       "invalid status LEFT"},
        UserStatusCase{R"({"status":"EXIT_ROOM","role":1,"userId":"u","userUid":1,"appData":{}})", 1, "invalid role"},
        UserStatusCase{R"({"status":"EXIT_ROOM","role":"audience","userId":7,"userUid":1,"appData":{}})", 1,
                       "invalid userId"},
        UserStatusCase{R"({"status":"EXIT_ROOM","role":"audience","userId":"u","userUid":"1","appData":{}})", 1,
                       "invalid userUid"},
        UserStatusCase{R"({"status":"EXIT_ROOM","role":"audience","userId":"u","userUid":1,"appData":"x"})",
                       UINT32_MAX, "invalid appData"}),
    [](const ::testing::TestParamInfo<UserStatusCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        // The accepted case has no log piece, so it needs a name of its own; passing a null text
        // on to the helper is avoided this way.
        return dodada_test::CaseName(info.index, c.log != nullptr ? c.log : "Accepted");
    });

// ---- Parse entry ----

class ParseEntry : public sig_test::SigConnFixture {};

// The length argument bounds the message, not a terminating zero. The text is 20 bytes long and is
// followed directly by other characters, yet it parses as one message and the byte counter grows
// by 20, not by the size of the buffer.
TEST_F(ParseEntry, UnterminatedTextIsParsedAndCounted)
{
    const std::string text = R"({"type":"KICK_ROOM"})";
    std::string buffer = text + "garbage that is not part of the message";
    const uint64_t before = conn->bytesRecv;
    EXPECT_EQ(RtcAdapterJsonParseData(linkId, buffer.data(), static_cast<uint32_t>(text.size())), 0U);
    EXPECT_EQ(calls.size(), 1U);
    EXPECT_EQ(conn->bytesRecv, before + text.size());
}

// A null body and broken JSON both give 1 and are told apart by their log lines, while a link that
// is not known gives 3. None of the refusals may reach the room service.
TEST_F(ParseEntry, RefusesMissingInvalidAndUnknownLinks)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcAdapterJsonParseData(linkId, nullptr, 4), 1U);
    EXPECT_TRUE(log.Contains("body is null"));
    EXPECT_EQ(Receive("{\"type\":"), 1U);
    EXPECT_TRUE(log.Contains("root is null"));
    const std::string kick = R"({"type":"KICK_ROOM"})";
    // The text is a valid message here, so the link id alone causes the refusal. Id 0 is refused
    // in the same way as one that is merely not in use.
    EXPECT_EQ(RtcAdapterJsonParseData(linkId + 1, kick.data(), static_cast<uint32_t>(kick.size())), 3U);
    EXPECT_EQ(RtcAdapterJsonParseData(0, kick.data(), static_cast<uint32_t>(kick.size())), 3U);
    EXPECT_TRUE(calls.empty());
}

// Kept at file scope because the release callback is a plain function that cannot capture a local.
// The test resets it before use.
int g_parseRoomReleases = 0;

void CountParseRoomRelease(void *)
{
    ++g_parseRoomReleases;
}

// The link's room is held while its message is handled: the application's
// destroy of the connection meanwhile leaves the room's context to the
// handling and releases the room when it ends.
TEST_F(ParseEntry, HoldsTheLinksRoomWhileItsMessageIsHandled)
{
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    g_parseRoomReleases = 0;
    const RtcRoomHandle room = RtcRoomHandleCreate(nullptr, &CountParseRoomRelease);
    ASSERT_EQ(RtcRoomHandleBindRoomId(room, "room-parse"), 0);
    // Ties the room to the fixture's link. The handling has the link id to go by, so without this
    // it could not find the room to hold.
    RtcRoomHandleGetLiveCtx(room)->roomCtrlCB.signalLinkId = linkId;
    // The starting values are ones the checks below reject, so the test also fails if the callback
    // does not run at all.
    uint32_t destroyResult = 99;
    bool contextWhole = false;
    int releasesInside = -1;
    // Runs inside Receive, while the message is being handled. It captures locals by reference, so
    // it has to be replaced before they go out of scope.
    onCall = [&](const sig_test::ServiceCall &) {
        destroyResult = RtcRoomHandleDestroy(room);
        // Looks the room up through the thread-local handle, which the handling is expected to
        // have set. The context has to keep its room id and link although the destroy has already
        // been called.
        const RtcRoomHandleCtx *ctx = RtcRoomHandleGetLiveCtx(RtcRoomGetThreadLocalHandle());
        contextWhole = ctx != nullptr && std::strcmp(ctx->roomId, "room-parse") == 0 &&
                       ctx->roomCtrlCB.signalLinkId == linkId;
        releasesInside = g_parseRoomReleases;
    };
    EXPECT_EQ(Receive(R"({"type":"KICK_ROOM"})"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    // A destroy that finds the room held returns 1 and the release is put off: the count is 0
    // inside the callback and 1 once Receive has returned.
    EXPECT_EQ(destroyResult, 1U);
    EXPECT_TRUE(contextWhole);
    EXPECT_EQ(releasesInside, 0);
    EXPECT_EQ(g_parseRoomReleases, 1);
    EXPECT_EQ(RtcRoomHandleIsValid(room), 0U);

    // Without a destroy the handling leaves no reference behind.
    onCall = nullptr;
    const RtcRoomHandle kept = RtcRoomHandleCreate(nullptr, &CountParseRoomRelease);
    ASSERT_EQ(RtcRoomHandleBindRoomId(kept, "room-parse-2"), 0);
    RtcRoomHandleGetLiveCtx(kept)->roomCtrlCB.signalLinkId = linkId;
    EXPECT_EQ(Receive(R"({"type":"KICK_ROOM"})"), 0U);
    // With no hold left over, the destroy returns 0 and the release has run by the time it
    // returns. A leaked reference would show here as a result of 1 and a count still at 1.
    EXPECT_EQ(RtcRoomHandleDestroy(kept), 0U);
    EXPECT_EQ(g_parseRoomReleases, 2);
    // The thread-local handle is not tied to this test's scope, so it is reset to keep a destroyed
    // room from being seen by whatever runs next on this thread.
    RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
    (void)RtcRoomHandleUnInit();
}

// The whole name has to match, letter case included, so even a trailing space spoils it. Anything
// else, also an empty or null name, gives 32, one past the 31 of ROOM_CAPACITY.
TEST(ParseType, ExactNames)
{
    EXPECT_EQ(RtcAdapterJsonParseType("JOIN_ROOM"), 0U);
    EXPECT_EQ(RtcAdapterJsonParseType("ROOM_CAPACITY"), 31U);
    EXPECT_EQ(RtcAdapterJsonParseType("NOTIFY_STATUS"), 14U);
    EXPECT_EQ(RtcAdapterJsonParseType("notify_status"), 32U);
    EXPECT_EQ(RtcAdapterJsonParseType("NOTIFY_STATUS "), 32U);
    EXPECT_EQ(RtcAdapterJsonParseType(""), 32U);
    EXPECT_EQ(RtcAdapterJsonParseType(nullptr), 32U);
}

}  // namespace
