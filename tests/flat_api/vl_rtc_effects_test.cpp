// Tests of the sound-effect functions: results, posted messages (id,
// values, payload bytes), the volume conversion, the play payload, the
// getters' values and the traces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "control_base/rtc_api_audio_payloads.h"
#include "flat_api_fixture.h"

namespace {

using flat_api_test::ApiHarness;
using flat_api_test::Bytes;
using flat_api_test::Posted;
using flat_api_test::Recorder;
using flat_api_test::WithTerminator;

// Checks the sound-effect calls from both ends: the code returned to the caller, and the message
// that a call leaves on the bus. Calls with a fixed outcome are rows of one table, run through a
// shared check. The getters have a second table, because they wait for a reply and are run against
// three kinds of answer: a value, an error code without payload, and silence. Traces are read from
// one global recorder, so a test that counts them clears it first.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// The play payload: the fixed fields, the path, its terminator and four
// zero bytes.
std::string EffectPayload(int32_t soundId, int32_t loop, double pitch, double pan, double gain, int32_t publish,
                          int32_t startPos, const std::string &path)
{
    // The length field counts the path without its terminator, so "a.wav" is sent as 5 although 6
    // bytes of text follow.
    const uint32_t len = static_cast<uint32_t>(path.size());
    // The order of the parts is the layout of the message. The fixed part takes 4+4+8+8+8+4+4+4 =
    // 44 bytes, and the terminator and the zero bytes add 5.
    return Bytes(soundId) + Bytes(loop) + Bytes(pitch) + Bytes(pan) + Bytes(gain) + Bytes(publish) +
           Bytes(startPos) + Bytes(len) + path + std::string(1 + 4, '\0');
}

// One message that a call is expected to put on the bus. An integer argument travels in the two
// unsigned values, while texts and larger sets of arguments travel in the payload.
struct Post {
    uint32_t msgId;
    uint32_t v1;
    uint32_t v2;
    std::string payload;
};

// One call with a fixed outcome. An empty list of posts is the expectation for a refused call: the
// argument check has to come before anything is sent.
struct Row {
    const char *name;
    const char *api;
    // The call is stored rather than its result, so it runs inside the test and not while the
    // table is being built.
    std::function<uint32_t()> call;
    uint32_t result;
    std::vector<Post> posts;
    std::string params;  // trace argument text, when not empty
    std::string log;     // a log line the call writes, when not empty
};

// A valid target for the row with a null path, so that the path is the one argument that can cause
// the refusal. It is a global because the lambdas in the table capture nothing.
uint32_t g_out = 0;

// Volumes lose their fraction on the way to the message: 0.99 is posted as 0 and 49.9 as 49.
// Negative, NaN and infinite values and 4294967296.0, the first whole number beyond 32 bits, are
// refused with 90000005 before that conversion. Negative sound ids are accepted and travel as
// their unsigned pattern, so -7 is posted as 4294967289. The expected log lines for playing and
// preloading leave the file path blank, whereas the trace of a preload does carry it; a null path
// is traced as "void".
const std::vector<Row> kRows = {
    {"SetEffectsVolume100", "VL_RTC_SetEffectsVolume", [] { return VL_RTC_SetEffectsVolume(100.0); }, 0,
     {{RTC_SERVICE_MSG_SET_EFFECTS_VOLUME, 100, 0, ""}}, "", "VL_RTC_SetEffectsVolume interface called, volume:100.0"},
    {"SetEffectsVolumeTruncated", "VL_RTC_SetEffectsVolume", [] { return VL_RTC_SetEffectsVolume(0.99); }, 0,
     {{RTC_SERVICE_MSG_SET_EFFECTS_VOLUME, 0, 0, ""}}, "", ""},
    {"SetEffectsVolumeNegative", "VL_RTC_SetEffectsVolume", [] { return VL_RTC_SetEffectsVolume(-1.0); }, 90000005,
     {}, "", "is out of range"},
    {"SetEffectsVolumeNaN", "VL_RTC_SetEffectsVolume",
     [] { return VL_RTC_SetEffectsVolume(std::numeric_limits<double>::quiet_NaN()); }, 90000005, {}, "",
     "is out of range"},
    {"SetEffectsVolumeHuge", "VL_RTC_SetEffectsVolume", [] { return VL_RTC_SetEffectsVolume(4294967296.0); },
     90000005, {}, "", "is out of range"},
    {"SetVolumeOfEffect", "VL_RTC_SetVolumeOfEffect", [] { return VL_RTC_SetVolumeOfEffect(3, 49.9); }, 0,
     {{RTC_SERVICE_MSG_SET_VOLUME_OF_EFFECT, 3, 49, ""}}, "",
     "VL_RTC_SetVolumeOfEffect interface called, soundId:3,volume:49.9"},
    {"SetVolumeOfEffectInfinite", "VL_RTC_SetVolumeOfEffect",
     [] { return VL_RTC_SetVolumeOfEffect(3, std::numeric_limits<double>::infinity()); }, 90000005, {}, "", ""},
    {"PlayEffect", "VL_RTC_PlayEffect", [] { return VL_RTC_PlayEffect(9, "a.wav", -1, 1.5, -0.25, 80.0, 1, 250); },
     0, {{RTC_SERVICE_MSG_PLAY_EFFECT, 0, 0, EffectPayload(9, -1, 1.5, -0.25, 80.0, 1, 250, "a.wav")}}, "",
     "VL_RTC_PlayEffect interface called, soundId:9,filePath:,loop:-1,pitch:1.5"},
    {"PlayEffectNullPath", "VL_RTC_PlayEffect", [] { return VL_RTC_PlayEffect(9, nullptr, 0, 1, 0, 100, 0, 0); },
     90000005, {}, "", "invalid param, filePath is null!"},
    {"StopEffect", "VL_RTC_StopEffect", [] { return VL_RTC_StopEffect(-7); }, 0,
     {{RTC_SERVICE_MSG_STOP_EFFECT, static_cast<uint32_t>(-7), 0, ""}}, R"({"soundId":-7})",
     "VL_RTC_StopEffect interface called, soundId:-7"},
    {"StopAllEffects", "VL_RTC_StopAllEffects", [] { return VL_RTC_StopAllEffects(); }, 0,
     {{RTC_SERVICE_MSG_STOP_ALL_EFFECTS, 0, 0, ""}}, "", "VL_RTC_StopAllEffects interface called"},
    {"PreloadEffect", "VL_RTC_PreloadEffect", [] { return VL_RTC_PreloadEffect(4, "x/y.ogg"); }, 0,
     {{RTC_SERVICE_MSG_PRELOAD_EFFECT, 4, 0, WithTerminator("x/y.ogg")}}, R"({"soundId":4,"filePath":"x/y.ogg"})",
     "VL_RTC_PreloadEffect interface called, soundId:4,filePath:"},
    {"PreloadEffectNullPath", "VL_RTC_PreloadEffect", [] { return VL_RTC_PreloadEffect(4, nullptr); }, 90000005, {},
     R"({"soundId":4,"filePath":"void"})", "invalid param, filePath is null!"},
    {"UnloadEffect", "VL_RTC_UnloadEffect", [] { return VL_RTC_UnloadEffect(4); }, 0,
     {{RTC_SERVICE_MSG_UNLOAD_EFFECT, 4, 0, ""}}, R"({"soundId":4})",
     "VL_RTC_UnloadEffect interface called, soundId:4"},
    {"PauseEffect", "VL_RTC_PauseEffect", [] { return VL_RTC_PauseEffect(5); }, 0,
     {{RTC_SERVICE_MSG_PAUSE_EFFECT, 5, 0, ""}}, "", "VL_RTC_PauseEffect interface called, soundId:5"},
    {"PauseAllEffects", "VL_RTC_PauseAllEffects", [] { return VL_RTC_PauseAllEffects(); }, 0,
     {{RTC_SERVICE_MSG_PAUSE_ALL_EFFECTS, 0, 0, ""}}, "", "VL_RTC_PauseAllEffects interface called"},
    {"ResumeEffect", "VL_RTC_ResumeEffect", [] { return VL_RTC_ResumeEffect(6); }, 0,
     {{RTC_SERVICE_MSG_RESUME_EFFECT, 6, 0, ""}}, "", "VL_RTC_ResumeEffect interface called, soundId:6"},
    {"ResumeAllEffects", "VL_RTC_ResumeAllEffects", [] { return VL_RTC_ResumeAllEffects(); }, 0,
     {{RTC_SERVICE_MSG_RESUME_ALL_EFFECTS, 0, 0, ""}}, "", "VL_RTC_ResumeAllEffects interface called"},
    {"SetEffectPosition", "VL_RTC_SetEffectPosition", [] { return VL_RTC_SetEffectPosition(3, 1500); }, 0,
     {{RTC_SERVICE_MSG_SET_EFFECT_POSITION, 3, 1500, ""}}, R"({"soundId":3,"pos":1500})",
     "VL_RTC_SetEffectPosition interface called, soundId:3,pos:1500"},
    {"GetEffectsVolumeNull", "VL_RTC_GetEffectsVolume", [] { return VL_RTC_GetEffectsVolume(nullptr); }, 90000005,
     {}, "", "invalid param, volume is null!"},
    {"GetVolumeOfEffectNull", "VL_RTC_GetVolumeOfEffect", [] { return VL_RTC_GetVolumeOfEffect(2, nullptr); },
     90000005, {}, R"({"soundId":2})", "invalid param, volume is null!"},
    {"GetEffectCurrentPositionNull", "VL_RTC_GetEffectCurrentPosition",
     [] { return VL_RTC_GetEffectCurrentPosition(2, nullptr); }, 90000005, {}, R"({"soundId":2})",
     "invalid param, position is null!"},
    {"GetEffectDurationNullOut", "VL_RTC_GetEffectDuration",
     [] { return VL_RTC_GetEffectDuration("valid.wav", nullptr); }, 90000005, {}, R"({"filePath":"valid.wav"})",
     "invalid param, duration is null!"},
    {"GetEffectDurationNullPath", "VL_RTC_GetEffectDuration",
     [] { return VL_RTC_GetEffectDuration(nullptr, &g_out); }, 90000005, {}, R"({"filePath":"void"})",
     "invalid param, filePath is null!"},
};

class EffectsTest : public ::testing::Test {
protected:
    // As a fixture member the harness is built anew for each test, so a handler or an answer set
    // in one test belongs to that test's harness.
    ApiHarness harness_;
};

class EffectsRowTest : public EffectsTest, public ::testing::WithParamInterface<Row> {};

// The row's call is handed over separately, which leaves the shared check free of the way a row
// type stores it.
TEST_P(EffectsRowTest, PostsAndTraces)
{
    flat_api_test::CheckRowCall(harness_, GetParam(), GetParam().call);
}

// The row names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, EffectsRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

TEST_F(EffectsTest, PlayPayloadIsPathLengthPlus49Bytes)
{
    // Starts at a value other than the expected 0, so a result that is never written cannot pass
    // as success.
    uint32_t result = 1;
    const std::vector<Posted> posts =
        harness_.PostsOf([] { return VL_RTC_PlayEffect(1, "12345", 0, 1.0, 0.0, 100.0, 0, 0); }, &result);
    EXPECT_EQ(result, 0U);
    ASSERT_EQ(posts.size(), 1U);
    // The five characters of the path plus 49 give 54. This has to be an assertion that stops the
    // test, since the reads below use fixed offsets into the payload.
    ASSERT_EQ(posts[0].payload.size(), 54U);
    uint32_t pathLen = 0;
    // The field is copied out because the payload is a plain character buffer, which promises no
    // alignment for an integer.
    std::memcpy(&pathLen, posts[0].payload.data() + offsetof(RtcPlayEffectParam, filePathLen), sizeof(pathLen));
    EXPECT_EQ(pathLen, 5U);
    // The comparison runs up to the first zero byte, so it also proves that the path begins right
    // after the fixed fields and is terminated.
    EXPECT_STREQ(posts[0].payload.data() + offsetof(RtcPlayEffectParam, filePath), "12345");
}

TEST_F(EffectsTest, VolumesAreTracedAsFloatsUnderTheirKeys)
{
    // The counts below expect exactly one trace per function, so traces recorded earlier must go
    // first.
    Recorder::Get().Clear();
    EXPECT_EQ(VL_RTC_SetVolumeOfEffect(3, 49.5), 0U);
    EXPECT_EQ(VL_RTC_PlayEffect(1, "p", 2, 1.5, -0.25, 80.0, 1, 9), 0U);
    const auto volume = Recorder::Get().TracesOf("VL_RTC_SetVolumeOfEffect");
    ASSERT_EQ(volume.size(), 1U);
    // Floating-point arguments carry a type mark in their key and are written with three decimals.
    // The trace keeps the 49.5 the caller passed, not the whole number that is posted.
    EXPECT_EQ(volume[0].params, R"({"soundId":3,"(GIX_FLOAT)volume":49.500})");
    const auto play = Recorder::Get().TracesOf("VL_RTC_PlayEffect");
    ASSERT_EQ(play.size(), 1U);
    EXPECT_EQ(play[0].params,
              R"({"soundId":1,"filePath":"p","loop":2,"(GIX_FLOAT)pitch":1.500,"(GIX_FLOAT)pan":-0.250,)"
              R"("(GIX_FLOAT)gain":80.000,"publish":1,"startPos":9})");
}

// A getter row holds texts, not strings: GCC 12 at -O3 warns (falsely)
// about the strings of a table of rows with nested string members.
struct GetterCase {
    const char *name;
    const char *api;
    // Takes the output pointer as its argument, so one test body can serve getters with different
    // input arguments.
    std::function<uint32_t(uint32_t *)> call;
    uint32_t msgId;
    // The sound id for getters that ask about one effect, and 0 for the others.
    uint32_t v1;
    const char *path;    // the payload is this path with its terminator, when set
    const char *params;  // trace argument text, when not empty
};

const std::vector<GetterCase> kGetters = {
    {"EffectsVolume", "VL_RTC_GetEffectsVolume", [](uint32_t *v) { return VL_RTC_GetEffectsVolume(v); },
     RTC_SERVICE_MSG_GET_EFFECTS_VOLUME, 0, nullptr, ""},
    {"VolumeOfEffect", "VL_RTC_GetVolumeOfEffect", [](uint32_t *v) { return VL_RTC_GetVolumeOfEffect(12, v); },
     RTC_SERVICE_MSG_GET_VOLUME_OF_EFFECT, 12, nullptr, R"({"soundId":12})"},
    {"EffectCurrentPosition", "VL_RTC_GetEffectCurrentPosition",
     [](uint32_t *v) { return VL_RTC_GetEffectCurrentPosition(12, v); }, RTC_SERVICE_MSG_GET_EFFECT_CURRENT_POSITION,
     12, nullptr, R"({"soundId":12})"},
    {"EffectDuration", "VL_RTC_GetEffectDuration", [](uint32_t *v) { return VL_RTC_GetEffectDuration("s.mp3", v); },
     RTC_SERVICE_MSG_GET_EFFECT_DURATION, 0, "s.mp3", R"({"filePath":"s.mp3"})"},
};

class EffectsGetterTest : public EffectsTest, public ::testing::WithParamInterface<GetterCase> {};

// Follows the full round trip: the request is posted, the harness answers with four bytes, and the
// getter stores them through the caller's pointer before it returns.
TEST_P(EffectsGetterTest, ReplyPayloadIsTheValue)
{
    const GetterCase &c = GetParam();
    // The answer must be in place before the call, because the getter takes its value from the
    // reply.
    harness_.AnswerWith(0, Bytes(uint32_t{4321}));
    Recorder::Get().Clear();
    uint32_t value = 0;
    uint32_t result = 1;
    const std::vector<Posted> posts = harness_.PostsOf([&] { return c.call(&value); }, &result);
    EXPECT_EQ(result, 0U);
    EXPECT_EQ(value, 4321U);
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].head.msgId, c.msgId);
    EXPECT_EQ(posts[0].head.handle, RTC_ROOM_HANDLE_NONE);
    EXPECT_EQ(posts[0].head.param1, c.v1);
    // A getter without a path must send an empty payload, not a lone terminator.
    EXPECT_EQ(posts[0].payload, c.path != nullptr ? WithTerminator(c.path) : std::string());
    // Only the input arguments are traced; the result is the code.
    const auto traces = Recorder::Get().TracesOf(c.api);
    ASSERT_EQ(traces.size(), 1U);
    // A getter without input arguments is traced with no argument object at all, which differs
    // from an empty one.
    EXPECT_EQ(traces[0].hasParams, c.params[0] != '\0');
    EXPECT_EQ(traces[0].params, c.params);
    EXPECT_EQ(traces[0].result, "0");
}

TEST_P(EffectsGetterTest, ReplyWithoutPayloadLeavesTheValue)
{
    // The error code of the reply reaches the caller unchanged. The output starts at 77, a value
    // no reply contains, so any write to it would show.
    const GetterCase &c = GetParam();
    harness_.AnswerWith(90000001, "");
    uint32_t value = 77;
    uint32_t result = 0;
    (void)harness_.PostsOf([&] { return c.call(&value); }, &result);
    EXPECT_EQ(result, 90000001U);
    EXPECT_EQ(value, 77U);
}

TEST_P(EffectsGetterTest, NoReplyIsASendError)
{
    const GetterCase &c = GetParam();
    // Replaces the handler that would answer. The call must then come back by itself with 90000004
    // and leave the output alone.
    harness_.Bus().SetMainHandler([](void *) {});  // never answers
    uint32_t value = 77;
    uint32_t result = 0;
    (void)harness_.PostsOf([&] { return c.call(&value); }, &result);
    EXPECT_EQ(result, 90000004U);
    EXPECT_EQ(value, 77U);
}

INSTANTIATE_TEST_SUITE_P(Getters, EffectsGetterTest, ::testing::ValuesIn(kGetters),
                         [](const ::testing::TestParamInfo<GetterCase> &info) {
                             // The name is held as a plain text and has to become a string here,
                             // the type the name generator must return.
                             return std::string(info.param.name);
                         });

}  // namespace
