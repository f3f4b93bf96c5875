// Tests of the parameters function: the text reaches the main thread as
// given, while its log line and its trace show every secret masked and a
// text that is not JSON not at all.
#include "flat_api/rtc_api_secret_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "common/log_capture.h"
#include "flat_api_fixture.h"

namespace {

using flat_api_test::ApiHarness;
using flat_api_test::Recorder;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

std::string Mask(const char *text)
{
    char *masked = RtcApiMaskSecretsInJson(text);
    std::string out = masked == nullptr ? "<none>" : masked;
    KAVO_FREE(masked);
    return out;
}

TEST(SecretMaskTest, MasksSecretMembersAtAnyDepth)
{
    // A dotted name counts as secret when it contains a secret word, so "proxy.password" is masked
    // while the number beside it stays.
    EXPECT_EQ(Mask(R"({"video.decode.max_frame":2,"proxy.password":"hunter2","appKey":"k-123"})"),
              R"({"video.decode.max_frame":2,"proxy.password":"******","appKey":"******"})");
    // A secret member is replaced whole, whatever its type: the object under "Token" and the
    // number 7 both become the same masked string, so nothing inside them is shown.
    EXPECT_EQ(Mask(R"({"experimental":{"Token":{"a":1},"level":3},"list":[{"pwd":7}]})"),
              R"({"experimental":{"Token":"******","level":3},"list":[{"pwd":"******"}]})");
    EXPECT_EQ(Mask(R"({"experimental.audio.publish.vqe.enable":true})"),
              R"({"experimental.audio.publish.vqe.enable":true})");
    // A text that cannot be parsed has no members to mask, so no text comes back instead of the
    // raw one.
    EXPECT_EQ(Mask("not json at all, password=hunter2"), "<none>");
    EXPECT_EQ(Mask(nullptr), "<none>");
}

TEST(SecretMaskTest, SecretNames)
{
    // The match ignores case and also finds the word inside a longer name, as in "AccessKey" and
    // "clientSecret".
    for (const char *name : {"key", "AccessKey", "token", "clientSecret", "Password", "passwd", "pwd", "signature",
                             "Authorization"}) {
        EXPECT_EQ(RtcApiIsSecretName(name), 1U) << name;
    }
    for (const char *name : {"level", "video.decode.max_frame", "proxy.type", "experimental", ""}) {
        EXPECT_EQ(RtcApiIsSecretName(name), 0U) << name;
    }
}

TEST(SetParametersTest, PostsTheTextAsGivenAndShowsItMasked)
{
    ApiHarness harness;
    const std::string text = R"({"proxy.type":1,"proxy.password":"hunter2"})";
    dodada_test::LogCapture log;
    // Starts at 1 so that the 0 checked below must come from the call.
    uint32_t result = 1;
    const auto posts = harness.PostsOf([&] { return VL_RTC_SetParameters(text.c_str()); }, &result);
    EXPECT_EQ(result, 0U);
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_SET_PARAMETERS));
    EXPECT_EQ(posts[0].head.handle, RTC_ROOM_HANDLE_NONE);
    EXPECT_EQ(posts[0].payload, text) << "without its terminator";
    EXPECT_TRUE(log.Contains(R"(VL_RTC_SetParameters interface called, {"proxy.type":1,"proxy.password":"******"})"));
    EXPECT_FALSE(log.Contains("hunter2"));
    const auto traces = Recorder::Get().TracesOf("VL_RTC_SetParameters");
    ASSERT_EQ(traces.size(), 1U);
    // The masked JSON is traced as a string inside another JSON object, which is why its quotes
    // are escaped.
    EXPECT_EQ(traces[0].params, R"({"configs":"{\"proxy.type\":1,\"proxy.password\":\"******\"}"})");
}

TEST(SetParametersTest, TextThatIsNotJsonIsPostedButNeverShown)
{
    ApiHarness harness;
    const std::string text = "token=abc123";
    dodada_test::LogCapture log;
    uint32_t result = 1;
    const auto posts = harness.PostsOf([&] { return VL_RTC_SetParameters(text.c_str()); }, &result);
    EXPECT_EQ(result, 0U);
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].payload, text);
    EXPECT_FALSE(log.Contains("abc123"));
    // Only the length is logged: "token=abc123" has 5 + 1 + 6 = 12 characters.
    EXPECT_TRUE(log.Contains("VL_RTC_SetParameters interface called, 12 characters that are not JSON"));
    // The trace shows "void" in place of the text, so it gives nothing away either.
    EXPECT_EQ(Recorder::Get().TracesOf("VL_RTC_SetParameters")[0].params, R"({"configs":"void"})");

    // A null text is different from one that is not JSON: it is refused and nothing is posted.
    EXPECT_TRUE(harness.PostsOf([] { return VL_RTC_SetParameters(nullptr); }, &result).empty());
    EXPECT_EQ(result, 90000005U);
}

}  // namespace
