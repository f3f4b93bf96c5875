// Tests of the audio file (audio mixing) functions: checks, results,
// posted messages (id, values, payload bytes) and traces, the start's
// joined-room rule, and the getters' values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/log_capture.h"
#include "flat_api/rtc_api_mixing_proxy_hooks.h"
#include "flat_api_fixture.h"

namespace {

using flat_api_test::ApiHarness;
using flat_api_test::Bytes;
using flat_api_test::Posted;
using flat_api_test::Recorder;

// Runs during static initialisation, before main. The comma operator discards the call's result
// and yields true, and the attribute is needed because nothing reads the variable.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// The start payload: five words, the path, its terminator, four zero bytes.
std::string MixingPayload(int32_t publish, int32_t replace, uint32_t cycle, int32_t startPos, const std::string &path)
{
    // The length word counts the path without its terminator. For the path "a" the payload has 20
    // bytes of words, 1 of path, 1 terminator and 4 zero bytes, 26 in total; for a ten-character
    // path it has 35.
    const uint32_t len = static_cast<uint32_t>(path.size());
    return Bytes(publish) + Bytes(replace) + Bytes(cycle) + Bytes(startPos) + Bytes(len) + path +
           std::string(1 + 4, '\0');
}

// Zeroes the record before filling it, so the path is terminated. The path must fit its field, as
// strcpy does not check.
RtcStartAudioFileParam FileParam(const char *path, uint32_t playMode, uint32_t cycle, uint32_t replace)
{
    RtcStartAudioFileParam p{};
    std::strcpy(p.fullFilePath, path);
    p.playMode = playMode;
    p.cycle = cycle;
    p.replace = replace;
    return p;
}

// In the posted message playMode becomes the publish word, so this record gives publish 1, replace
// 0, cycle 3 and start position 0.
const RtcStartAudioFileParam kFile = FileParam("/music/a.mp3", 1, 3, 0);
// Differs from kFile in the play mode alone, so a refusal can only come from the value 2.
const RtcStartAudioFileParam kFileBadMode = FileParam("/music/a.mp3", 2, 3, 0);
// A path that fills its whole field, without a terminator.
RtcStartAudioFileParam FullPathParam()
{
    RtcStartAudioFileParam p = FileParam("", 0, 0, 0);
    // Overwrites the terminator too. The matching row expects a payload with exactly 256 letters
    // followed by a terminator, so the reader must stop at the field's end and add the terminator
    // itself.
    std::memset(p.fullFilePath, 'p', sizeof(p.fullFilePath));
    return p;
}
const RtcStartAudioFileParam kFullPath = FullPathParam();

// Only its address matters here: the rows expect it in the payload and in the trace.
void StateHandler(void) {}

// One message that a call is expected to post.
struct Post {
    uint32_t msgId;
    // Holds the call's single value, such as a volume of 100. For a 64-bit position it holds the
    // low word.
    uint32_t v1;
    // The high word of a position, otherwise zero. Position 4294967296 is 2^32 and splits into 0
    // and 1; 0x200000007 splits into 7 and 2.
    uint32_t v2;
    // Raw bytes, compared with their zeros, so it may not be built from a C string that ends at
    // the first zero.
    std::string payload;
};

// The room state before the call. Starting a file needs a joined room with the joiner role; the
// player role and no room at all both end in 90000057.
enum class Room { kJoinedAsJoiner, kJoinedAsPlayer, kNone };

// One call with its expected effects. The fields from params on may be left empty, which means
// that the row makes no statement about them.
struct Row {
    const char *name;
    const char *api;
    // Wraps the call so that it runs inside the test, after the room has been prepared, and not
    // while the table is built.
    std::function<uint32_t()> call;
    // 0 for an accepted call, 90000005 for a bad argument, 90000057 for a start without the right
    // room or role.
    uint32_t result;
    // Empty for each row with a non-zero result: a refused call must not reach the main thread.
    std::vector<Post> posts;
    // A null argument has different forms here: "void" for a path, "null" for a record, and 0 for
    // an output pointer or handler.
    std::string params;  // trace argument text, when not empty
    // The start's log line has nothing after filePath although the trace holds the path, so the
    // path stays out of the log. The file functions log under the mixing names because they share
    // that code path.
    std::string log;     // a log line the call writes, when not empty
    // Last and with a default, so that rows which need the usual joined room can omit it.
    Room room = Room::kJoinedAsJoiner;
};

// Must stay above kRows. The table's initialiser builds a payload from this string, and objects in
// one source file are initialised in the order of their definitions.
const std::string kPath10 = "0123456789";

// Covers each function with an accepted call and its refusals. Limits are tested on both sides
// where they exist: volume 100 passes and 101 fails, a switch accepts 0 and 1 but not 2, and a
// cycle of 0 passes while -1 fails.
const std::vector<Row> kRows = {
    {"StartAudioMixing", "VL_RTC_StartAudioMixing",
     [] { return VL_RTC_StartAudioMixing(kPath10.c_str(), 1, 0, 2, 700); }, 0,
     {{RTC_SERVICE_MSG_START_AUDIO_MIXING, 0, 0, MixingPayload(1, 0, 2, 700, kPath10)}},
     R"({"filePath":"0123456789","publish":1,"replace":0,"cycle":2,"startPos":700})",
     "VL_RTC_StartAudioMixing interface called,filePath:,publish:1,replace:0,cycle:2,startPos:700"},
    {"StartAudioMixingCycle0", "VL_RTC_StartAudioMixing",
     [] { return VL_RTC_StartAudioMixing("a", 0, 1, 0, 0); }, 0,
     {{RTC_SERVICE_MSG_START_AUDIO_MIXING, 0, 0, MixingPayload(0, 1, 0, 0, "a")}}, "", ""},
    {"StartAudioMixingPublish2", "VL_RTC_StartAudioMixing", [] { return VL_RTC_StartAudioMixing("a", 2, 0, 0, 0); },
     90000005, {}, "", ""},
    {"StartAudioMixingReplaceNegative", "VL_RTC_StartAudioMixing",
     [] { return VL_RTC_StartAudioMixing("a", 0, -1, 0, 0); }, 90000005, {}, "", ""},
    {"StartAudioMixingCycleNegative", "VL_RTC_StartAudioMixing",
     [] { return VL_RTC_StartAudioMixing("a", 0, 0, -1, 0); }, 90000005, {}, "", ""},
    {"StartAudioMixingNullPath", "VL_RTC_StartAudioMixing",
     [] { return VL_RTC_StartAudioMixing(nullptr, 0, 0, 0, 0); }, 90000005, {},
     R"({"filePath":"void","publish":0,"replace":0,"cycle":0,"startPos":0})", "filePath is null"},
    {"StartAudioMixingNoRoom", "VL_RTC_StartAudioMixing", [] { return VL_RTC_StartAudioMixing("a", 0, 0, 0, 0); },
     90000057, {}, "", "VL_RTC_StartAudioMixing role not support", Room::kNone},
    {"StartAudioMixingPlayerRole", "VL_RTC_StartAudioMixing",
     [] { return VL_RTC_StartAudioMixing("a", 0, 0, 0, 0); }, 90000057, {}, "",
     "VL_RTC_StartAudioMixing role not support", Room::kJoinedAsPlayer},
    {"StartAudioFile", "VL_RTC_StartAudioFile", [] { return VL_RTC_StartAudioFile(&kFile); }, 0,
     {{RTC_SERVICE_MSG_START_AUDIO_MIXING, 0, 0, MixingPayload(1, 0, 3, 0, "/music/a.mp3")}},
     R"({"startAudioFileParam":{"fullFilePath":"/music/a.mp3","playMode":1,"cycle":3,"replace":0}})",
     "VL_RTC_StartAudioMixing interface called,filePath:,publish:1,replace:0,cycle:3,startPos:0"},
    {"StartAudioFileFullPath", "VL_RTC_StartAudioFile", [] { return VL_RTC_StartAudioFile(&kFullPath); }, 0,
     {{RTC_SERVICE_MSG_START_AUDIO_MIXING, 0, 0, MixingPayload(0, 0, 0, 0, std::string(256, 'p'))}}, "", ""},
    {"StartAudioFileBadMode", "VL_RTC_StartAudioFile", [] { return VL_RTC_StartAudioFile(&kFileBadMode); },
     90000005, {}, "", ""},
    {"StartAudioFileNull", "VL_RTC_StartAudioFile", [] { return VL_RTC_StartAudioFile(nullptr); }, 90000005, {},
     R"({"startAudioFileParam":"null"})", "startAudioFileParam is null"},
    {"StartAudioFileNoRoom", "VL_RTC_StartAudioFile", [] { return VL_RTC_StartAudioFile(&kFile); }, 90000057, {},
     "", "", Room::kNone},
    {"StopAudioMixing", "VL_RTC_StopAudioMixing", [] { return VL_RTC_StopAudioMixing(); }, 0,
     {{RTC_SERVICE_MSG_STOP_AUDIO_MIXING, 0, 0, ""}}, "", "VL_RTC_StopAudioMixing interface called"},
    {"StopAudioFile", "VL_RTC_StopAudioFile", [] { return VL_RTC_StopAudioFile(); }, 0,
     {{RTC_SERVICE_MSG_STOP_AUDIO_MIXING, 0, 0, ""}}, "", "VL_RTC_StopAudioMixing interface called"},
    {"PauseAudioMixing", "VL_RTC_PauseAudioMixing", [] { return VL_RTC_PauseAudioMixing(); }, 0,
     {{RTC_SERVICE_MSG_PAUSE_AUDIO_MIXING, 0, 0, ""}}, "", "VL_RTC_PauseAudioMixing interface called"},
    {"PauseAudioFile", "VL_RTC_PauseAudioFile", [] { return VL_RTC_PauseAudioFile(); }, 0,
     {{RTC_SERVICE_MSG_PAUSE_AUDIO_MIXING, 0, 0, ""}}, "", "VL_RTC_PauseAudioMixing interface called"},
    {"ResumeAudioMixing", "VL_RTC_ResumeAudioMixing", [] { return VL_RTC_ResumeAudioMixing(); }, 0,
     {{RTC_SERVICE_MSG_RESUME_AUDIO_MIXING, 0, 0, ""}}, "", "VL_RTC_ResumeAudioMixing interface called"},
    {"ResumeAudioFile", "VL_RTC_ResumeAudioFile", [] { return VL_RTC_ResumeAudioFile(); }, 0,
     {{RTC_SERVICE_MSG_RESUME_AUDIO_MIXING, 0, 0, ""}}, "", "VL_RTC_ResumeAudioMixing interface called"},
    {"PlayMixMyself", "VL_RTC_IsPlayMixMyself", [] { return VL_RTC_IsPlayMixMyself(1); }, 0,
     {{RTC_SERVICE_MSG_PLAY_MIXING_MYSELF, 1, 0, ""}}, R"({"myself":1})",
     "VL_RTC_IsPlayMixMyself_Real interface called,myself:1"},
    {"PlayMixMyself2", "VL_RTC_IsPlayMixMyself", [] { return VL_RTC_IsPlayMixMyself(2); }, 90000005, {}, "", ""},
    {"MixWithMicrophone", "VL_RTC_IsMixWithMicrophone", [] { return VL_RTC_IsMixWithMicrophone(0); }, 0,
     {{RTC_SERVICE_MSG_MIXING_WITH_MICROPHONE, 0, 0, ""}}, R"({"withMic":0})",
     "VL_RTC_IsMixWithMicrophone_Real interface called,withMic:0"},
    {"MixWithMicrophone2", "VL_RTC_IsMixWithMicrophone", [] { return VL_RTC_IsMixWithMicrophone(2); }, 90000005,
     {}, "", ""},
    {"AdjustVolume100", "VL_RTC_AdjustAudioMixingVolume", [] { return VL_RTC_AdjustAudioMixingVolume(100); }, 0,
     {{RTC_SERVICE_MSG_ADJUST_AUDIO_MIXING_VOLUME, 100, 0, ""}}, R"({"volume":100})",
     "VL_RTC_AdjustAudioMixingVolume_Real interface called,volume:100"},
    {"AdjustVolume101", "VL_RTC_AdjustAudioMixingVolume", [] { return VL_RTC_AdjustAudioMixingVolume(101); },
     90000005, {}, "", ""},
    {"AdjustPlayoutVolume0", "VL_RTC_AdjustAudioMixingPlayoutVolume",
     [] { return VL_RTC_AdjustAudioMixingPlayoutVolume(0); }, 0,
     {{RTC_SERVICE_MSG_ADJUST_AUDIO_MIXING_PLAYOUT_VOLUME, 0, 0, ""}}, R"({"volume":0})",
     "VL_RTC_AdjustAudioMixingPlayoutVolume_Real interface called,volume:0"},
    {"AdjustPlayoutVolume101", "VL_RTC_AdjustAudioMixingPlayoutVolume",
     [] { return VL_RTC_AdjustAudioMixingPlayoutVolume(101); }, 90000005, {}, "", ""},
    {"AdjustPublishVolume100", "VL_RTC_AdjustAudioMixingPublishVolume",
     [] { return VL_RTC_AdjustAudioMixingPublishVolume(100); }, 0,
     {{RTC_SERVICE_MSG_ADJUST_AUDIO_MIXING_PUBLISH_VOLUME, 100, 0, ""}}, "",
     "VL_RTC_AdjustAudioMixingPublishVolume_Real interface called,volume:100"},
    {"AdjustPublishVolume101", "VL_RTC_AdjustAudioMixingPublishVolume",
     [] { return VL_RTC_AdjustAudioMixingPublishVolume(101); }, 90000005, {}, "", ""},
    {"GetVolumeNull", "VL_RTC_GetAudioMixingVolume", [] { return VL_RTC_GetAudioMixingVolume(nullptr); }, 90000005,
     {}, R"({"volume":0})", "invalid param, volume is null!"},
    {"GetPlayoutVolumeNull", "VL_RTC_GetAudioMixingPlayoutVolume",
     [] { return VL_RTC_GetAudioMixingPlayoutVolume(nullptr); }, 90000005, {}, "", "invalid param, volume is null!"},
    {"GetPublishVolumeNull", "VL_RTC_GetAudioMixingPublishVolume",
     [] { return VL_RTC_GetAudioMixingPublishVolume(nullptr); }, 90000005, {}, "", "invalid param, volume is null!"},
    {"GetDurationNull", "VL_RTC_GetAudioMixingDuration", [] { return VL_RTC_GetAudioMixingDuration(nullptr); },
     90000005, {}, R"({"duration":0})", "invalid param, duration is null!"},
    {"GetPositionNull", "VL_RTC_GetAudioMixingCurrentPosition",
     [] { return VL_RTC_GetAudioMixingCurrentPosition(nullptr); }, 90000005, {}, "",
     "invalid param, position is null!"},
    {"SetPosition", "VL_RTC_SetAudioMixingPosition", [] { return VL_RTC_SetAudioMixingPosition(4294967296ULL); }, 0,
     {{RTC_SERVICE_MSG_SET_AUDIO_MIXING_POSITION, 0, 1, ""}}, R"({"position":4294967296})",
     "VL_RTC_SetAudioMixingPosition interface called,position:0"},
    {"SetPositionLowWord", "VL_RTC_SetAudioMixingPosition",
     [] { return VL_RTC_SetAudioMixingPosition(0x200000007ULL); }, 0,
     {{RTC_SERVICE_MSG_SET_AUDIO_MIXING_POSITION, 7, 2, ""}}, "", ""},
    {"RegisterStateHandler", "VL_RTC_RegisterAudioMixingStateHandler",
     [] { return VL_RTC_RegisterAudioMixingStateHandler(reinterpret_cast<void *>(&StateHandler)); }, 0,
     {{RTC_SERVICE_MSG_REGISTER_AUDIO_MIXING_STATE_HANDLER, 0, 0,
       Bytes(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&StateHandler)))}},
     "{\"handler\":" + std::to_string(reinterpret_cast<uintptr_t>(&StateHandler)) + "}",
     "VL_RTC_RegisterAudioMixingStateHandler interface called,handler:"},
    {"RegisterStateHandlerNull", "VL_RTC_RegisterAudioMixingStateHandler",
     [] { return VL_RTC_RegisterAudioMixingStateHandler(nullptr); }, 90000005, {}, R"({"handler":0})",
     "handler is null"},
};

class AudioMixingTest : public ::testing::Test {
protected:
    // A connection whose room is joined with the given role, as the room
    // session leaves it.
    void JoinRoom(uint32_t role)
    {
        // Creates the connection but does not join; the joined state is written into its context
        // by hand below.
        const RtcRoomHandle handle = harness_.Connection("mix-room");
        RtcRoomHandleCtx *ctx = RtcRoomHandleGetLiveCtx(handle);
        // In a helper, a fatal assertion returns from the helper alone. The calling test goes on,
        // though it is marked as failed.
        ASSERT_NE(ctx, nullptr);
        // Status and role are the two things set here, and they are enough for the start to be
        // accepted. A start rule that looks at further room state would need it set here as well.
        ctx->roomCtrlCB.status = RTC_ROOM_STATUS_JOINED;
        ctx->roomCtrlCB.joinInfo.userInfo.role = role;
    }

    ApiHarness harness_;
};

// Uses WithParamInterface because the base already derives from ::testing::Test; TestWithParam
// would bring in a second copy of that base.
class AudioMixingRowTest : public AudioMixingTest, public ::testing::WithParamInterface<Row> {};

TEST_P(AudioMixingRowTest, ChecksPostsAndTraces)
{
    const Row &row = GetParam();
    // With kNone no connection is created at all, so the call finds no room instead of one that is
    // not joined.
    if (row.room != Room::kNone) {
        JoinRoom(row.room == Room::kJoinedAsJoiner ? RTC_ROOM_ROLE_JOINER : RTC_ROOM_ROLE_PLAYER);
    }
    // The row holds the expectations and the call is passed on its own, so the shared check does
    // not depend on how a row stores it.
    flat_api_test::CheckRowCall(harness_, row, row.call);
}

// The row name becomes the test name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Rows, AudioMixingRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// ---- Getters ----

struct PlayerVolumes {
    static uint32_t Answer(int32_t *volume, int32_t value)
    {
        *volume = value;
        return 0;
    }
    // Three different answers, so a getter wired to the wrong hook fails. The -2 also shows that a
    // negative value passes through unchanged.
    static uint32_t Mixing(int32_t *volume) { return Answer(volume, 37); }
    static uint32_t Playout(int32_t *volume) { return Answer(volume, -2); }
    static uint32_t Publish(int32_t *volume) { return Answer(volume, 100); }
};

TEST_F(AudioMixingTest, VolumeGettersReadThePlayerOnTheCallersThread)
{
    // The three volume hooks are set in the order mixing, playout, publish; the fourth stays null
    // because no call in this test needs it.
    const RtcApiMixingProxyHooks hooks = {&PlayerVolumes::Mixing, &PlayerVolumes::Playout, &PlayerVolumes::Publish,
                                          nullptr};
    RtcApiSetMixingProxyHooks(&hooks);
    // The test counts trace records at the end, so older ones must be gone.
    Recorder::Get().Clear();
    int32_t mixing = 0;
    int32_t playout = 0;
    int32_t publish = 0;
    // Starts as a failure value, so the later check for 0 can't pass by accident.
    uint32_t result = 1;
    const std::vector<Posted> posts = harness_.PostsOf(
        [&] {
            // The codes are combined with a bitwise or, which is zero only if each of the three
            // calls returned zero. Their order of evaluation is not fixed and does not matter.
            return VL_RTC_GetAudioMixingVolume(&mixing) | VL_RTC_GetAudioMixingPlayoutVolume(&playout) |
                   VL_RTC_GetAudioMixingPublishVolume(&publish);
        },
        &result);
    // The hooks are process-wide and would otherwise leak into later tests. The reset comes before
    // the checks, while the local hook table is still in scope.
    RtcApiSetMixingProxyHooks(nullptr);
    EXPECT_EQ(result, 0U);
    EXPECT_TRUE(posts.empty()) << "no message to the main thread";
    EXPECT_EQ(mixing, 37);
    EXPECT_EQ(playout, -2);
    EXPECT_EQ(publish, 100);
    // The trace holds the output's address and the code, not the value.
    const auto traces = Recorder::Get().TracesOf("VL_RTC_GetAudioMixingVolume");
    ASSERT_EQ(traces.size(), 1U);
    // The trace prints the address of the caller's variable, so the expected text is built from
    // the same address at run time.
    EXPECT_EQ(traces[0].params, "{\"volume\":" + std::to_string(reinterpret_cast<uintptr_t>(&mixing)) + "}");
    EXPECT_EQ(traces[0].result, "0");
}

// Without an audio-file player the getters report not offered and write
// nothing: no made-up volume reaches the application.
TEST_F(AudioMixingTest, VolumeGettersWithoutAPlayerAreNotOffered)
{
    // Set explicitly, so the test does not rely on what ran before it.
    RtcApiSetMixingProxyHooks(nullptr);
    Recorder::Get().Clear();
    const std::vector<std::pair<const char *, uint32_t (*)(int32_t *)>> getters = {
        {"VL_RTC_GetAudioMixingVolume", &VL_RTC_GetAudioMixingVolume},
        {"VL_RTC_GetAudioMixingPlayoutVolume", &VL_RTC_GetAudioMixingPlayoutVolume},
        {"VL_RTC_GetAudioMixingPublishVolume", &VL_RTC_GetAudioMixingPublishVolume}};
    for (const auto &[name, getter] : getters) {
        // A marker value: 55 afterwards proves that the getter left the output alone when it
        // returned 90000001.
        int32_t volume = 55;
        EXPECT_EQ(getter(&volume), 90000001U) << name;
        EXPECT_EQ(volume, 55) << name;
        // Filtered by function name, so the one Clear before the loop is enough for an exact count
        // per getter.
        const auto traces = Recorder::Get().TracesOf(name);
        ASSERT_EQ(traces.size(), 1U) << name;
        EXPECT_EQ(traces[0].result, "90000001") << name;
    }
}

// One getter that asks the main thread and waits for the reply, with the message id it must use.
// Both getters share the same reply rules, so the three tests below run for each of them.
struct SyncGetterCase {
    const char *name;
    uint32_t msgId;
    std::function<uint32_t(uint64_t *)> call;
};

class AudioMixingSyncGetterTest : public AudioMixingTest, public ::testing::WithParamInterface<SyncGetterCase> {};

TEST_P(AudioMixingSyncGetterTest, ReplyPayloadIsTheValue)
{
    const SyncGetterCase &c = GetParam();
    // The reply is prepared before the call. Its value needs more than 32 bits, so a getter that
    // copied four bytes would not return 123456789012; the low word alone is 3197704724.
    harness_.AnswerWith(0, Bytes(uint64_t{123456789012ULL}));
    uint64_t value = 0;
    uint32_t result = 1;
    const std::vector<Posted> posts = harness_.PostsOf([&] { return c.call(&value); }, &result);
    EXPECT_EQ(result, 0U);
    EXPECT_EQ(value, 123456789012ULL);
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].head.msgId, c.msgId);
    // The request belongs to no room, and no room is joined in this test, so these getters don't
    // follow the start's joined-room rule.
    EXPECT_EQ(posts[0].head.handle, RTC_ROOM_HANDLE_NONE);
    // The request carries no bytes; the value travels in the reply alone.
    EXPECT_TRUE(posts[0].payload.empty());
}

TEST_P(AudioMixingSyncGetterTest, ReplyWithoutPayloadLeavesTheValue)
{
    const SyncGetterCase &c = GetParam();
    // An error reply without payload: its code must reach the caller and the output must stay as
    // it was.
    harness_.AnswerWith(90000001, "");
    uint64_t value = 55;
    // Starts as success here, so the error code can only come from the reply.
    uint32_t result = 0;
    (void)harness_.PostsOf([&] { return c.call(&value); }, &result);
    EXPECT_EQ(result, 90000001U) << "the reply's result";
    EXPECT_EQ(value, 55U);
}

TEST_P(AudioMixingSyncGetterTest, OversizedReplyIsNotCopied)
{
    const SyncGetterCase &c = GetParam();
    // Twelve bytes do not fit the eight of the output. Copying them all would write four bytes
    // past the caller's variable, and a partial copy would replace 55 with 0x7f bytes, so the
    // length has to be checked before the copy.
    harness_.AnswerWith(0, std::string(12, '\x7f'));
    uint64_t value = 55;
    uint32_t result = 1;
    (void)harness_.PostsOf([&] { return c.call(&value); }, &result);
    EXPECT_EQ(value, 55U);
}

// Two getters and three tests make six cases. The lambdas also fix the parameter type, so both
// getters must take a pointer to a 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    Getters, AudioMixingSyncGetterTest,
    ::testing::Values(SyncGetterCase{"Duration", RTC_SERVICE_MSG_GET_AUDIO_MIXING_DURATION,
                                     [](uint64_t *v) { return VL_RTC_GetAudioMixingDuration(v); }},
                      SyncGetterCase{"Position", RTC_SERVICE_MSG_GET_AUDIO_MIXING_POSITION,
                                     [](uint64_t *v) { return VL_RTC_GetAudioMixingCurrentPosition(v); }}),
    [](const ::testing::TestParamInfo<SyncGetterCase> &info) { return std::string(info.param.name); });

}  // namespace
