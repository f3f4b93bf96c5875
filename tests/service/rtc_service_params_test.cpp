// Tests of the parameters JSON: which keys change what (maximum decoded
// frames, video transport, proxy type, the voice-quality switches of both
// directions), how keys are matched, and what the results add up to.
#include "service/rtc_service_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "service/rtc_config.h"

namespace {

using dodada_test::LogCapture;
using dodada_test::OpArg;
using dodada_test::OpCall;
using dodada_test::OpRecorder;

// The media-control and HTTP calls a text leads to, in order.
std::vector<OpCall> EffectsOf(const std::string &text)
{
    // Drops whatever the recorder holds from the fixture's set-up or from an earlier text in the
    // same test. OnlyTheFirst128MembersAreLookedAt calls this function twice, and without the
    // clear its second count would still include the call of the first text.
    OpRecorder::Get().Clear();
    (void)RtcServiceSetParameters(text.c_str());
    // Copies the calls without filtering any out, so an operation a row does not list still
    // changes the count and fails the comparison.
    std::vector<OpCall> effects;
    for (const OpCall &call : OpRecorder::Get().Calls()) {
        effects.push_back(call);
    }
    return effects;
}

// One row of the table. The name becomes part of the gtest test name, so it must be unique and
// made of letters, digits and underscores. The effects stand in the order the calls are expected;
// an empty list means that the text must lead to no recorded call at all.
struct ParamCase {
    const char *name;
    const char *text;
    std::vector<OpCall> effects;
};

// Builds an expected call for the table. The last member is only a filler: the comparison in
// ParamsTest looks at the name and the arguments and never at that -1.
OpCall Call(const char *name, std::vector<OpArg> args)
{
    return OpCall{name, std::move(args), -1};
}

// Gives each test an initialised global configuration. The members exist before SetUp and outlive
// TearDown, so the replaced operations and the log capture cover the init and the uninit as well
// as the test body.
class ParamsFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RtcConfigInit(&dodada_test::TestInitConfig()), 0u); }
    void TearDown() override { RtcConfigUnInit(); }

    dodada_test::ScopedServiceOps ops_;
    LogCapture log_;
};

// Adds the row to the fixture. The fixture itself stays free of parameters because the TEST_F
// tests below use it directly.
class ParamsTest : public ParamsFixture, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(ParamsTest, KeysChangeExactlyWhatTheyName)
{
    const ParamCase &c = GetParam();
    const std::vector<OpCall> effects = EffectsOf(c.text);
    // Must be an ASSERT: the loop indexes the expected calls by the position of the recorded ones
    // and would run past their end if more calls were recorded than expected.
    ASSERT_EQ(effects.size(), c.effects.size());
    for (size_t i = 0; i < effects.size(); ++i) {
        EXPECT_EQ(effects[i].name, c.effects[i].name);
        // The proxy call receives a pointer into the global configuration, an address the static
        // table cannot know. Only its name is compared here;
        // ProxyTypeIsStoredAndHandedToTheHttpTransport checks the argument.
        if (effects[i].name != "RTC_HTTPTRANS_SetGlobalProxyInfo") {
            EXPECT_EQ(effects[i].args, c.effects[i].args) << effects[i].name;
        }
    }
}

// In the VqeParam calls the first number is the index of the switch and the second is the value
// from the JSON. The index depends on the direction: "anr" is 2 for publish but 1 for subscribe,
// so "subscribe.vqe.anr":9 gives (1, 9). EveryPublishValue gives each key its own index as value,
// so two swapped table entries would show up as unequal pairs such as (2, 1).
INSTANTIATE_TEST_SUITE_P(
    Keys, ParamsTest,
    ::testing::Values(
        ParamCase{"MaxFrame", R"({"video.decode.max_frame":30})",
                  {Call("MediaCtrlSetMaxDecodeFrame", {OpArg::Int(30)})}},
        ParamCase{"MaxFrameAnyCase", R"({"Video.Decode.MAX_FRAME":12})",
                  {Call("MediaCtrlSetMaxDecodeFrame", {OpArg::Int(12)})}},
        ParamCase{"MaxFrameNotANumber", R"({"video.decode.max_frame":"x"})",
                  {Call("MediaCtrlSetMaxDecodeFrame", {OpArg::Int(0)})}},
        ParamCase{"ProxyType", R"({"PROXY.TYPE":1})", {Call("RTC_HTTPTRANS_SetGlobalProxyInfo", {})}},
        ParamCase{"PublishEnableAndSubscribeAgc",
                  R"({"experimental.audio.publish.vqe.enable":true,"experimental.audio.subscribe.vqe.agc":2})",
                  {Call("MediaCtrlAudioUpVqeEnable", {OpArg::Int(1)}),
                   Call("MediaCtrlSetAudioDownVqeParam", {OpArg::Int(2), OpArg::Int(2)})}},
        ParamCase{"EveryPublishValue",
                  R"({"experimental.audio.publish.vqe.aec":1,"experimental.audio.publish.vqe.anr":2,)"
                  R"("experimental.audio.publish.vqe.tnr":3,"experimental.audio.publish.vqe.aivad":4,)"
                  R"("experimental.audio.publish.vqe.agc":5,"experimental.audio.publish.vqe.avc":6,)"
                  R"("experimental.audio.publish.vqe.dereverb":7})",
                  {Call("MediaCtrlSetAudioUpVqeParam", {OpArg::Int(1), OpArg::Int(1)}),
                   Call("MediaCtrlSetAudioUpVqeParam", {OpArg::Int(2), OpArg::Int(2)}),
                   Call("MediaCtrlSetAudioUpVqeParam", {OpArg::Int(3), OpArg::Int(3)}),
                   Call("MediaCtrlSetAudioUpVqeParam", {OpArg::Int(4), OpArg::Int(4)}),
                   Call("MediaCtrlSetAudioUpVqeParam", {OpArg::Int(5), OpArg::Int(5)}),
                   Call("MediaCtrlSetAudioUpVqeParam", {OpArg::Int(6), OpArg::Int(6)}),
                   Call("MediaCtrlSetAudioUpVqeParam", {OpArg::Int(7), OpArg::Int(7)})}},
        ParamCase{"SubscribeEnableAndAnr",
                  R"({"experimental.audio.subscribe.vqe.enable":false,"experimental.audio.subscribe.vqe.anr":9})",
                  {Call("MediaCtrlAudioDownVqeEnable", {OpArg::Int(0)}),
                   Call("MediaCtrlSetAudioDownVqeParam", {OpArg::Int(1), OpArg::Int(9)})}},
        // The table keys match without regard to case once "experimental"
        // is found in exact case.
        ParamCase{"TableKeyAnyCase", R"({"experimental.AUDIO.Publish.VQE.AEC":3})",
                  {Call("MediaCtrlSetAudioUpVqeParam", {OpArg::Int(1), OpArg::Int(3)})}},
        // "experimental" itself is matched exactly: in capitals the key
        // reaches nothing.
        ParamCase{"ExperimentalInCapitals", R"({"EXPERIMENTAL.audio.publish.vqe.aec":3})", {}},
        ParamCase{"UnknownExperimentalKey", R"({"experimental.video.sharpen":1})", {}},
        ParamCase{"VideoTransport", R"({"video.transport":"netate"})",
                  {Call("RtcAdapterSetVideoTransport", {OpArg::Text("netate")})}},
        ParamCase{"VideoTransportAnyCase", R"({"VIDEO.Transport":"vrtp"})",
                  {Call("RtcAdapterSetVideoTransport", {OpArg::Text("vrtp")})}},
        // A value that is not a text reaches the setter as none (refused there).
        ParamCase{"VideoTransportNotAText", R"({"video.transport":0})",
                  {Call("RtcAdapterSetVideoTransport", {OpArg::Text("<null>")})}},
        ParamCase{"OtherKeys", R"({"video.encode.max_frame":30,"proxy":1})", {}},
        ParamCase{"NotJson", "not json at all", {}},
        ParamCase{"Empty", "", {}}),
    [](const ::testing::TestParamInfo<ParamCase> &info) { return std::string(info.param.name); });

// Follows the proxy type beyond the table test: into the configuration, on to the transport, and
// into the case where no configuration exists.
TEST_F(ParamsFixture, ProxyTypeIsStoredAndHandedToTheHttpTransport)
{
    EXPECT_EQ(RtcServiceSetParameters(R"({"Proxy.Type":1})"), 0u);
    ASSERT_NE(RtcConfigGetGlobalCfg(), nullptr);
    EXPECT_EQ(RtcConfigGetGlobalCfg()->proxyType, 1u);
    const auto calls = OpRecorder::Get().Calls("RTC_HTTPTRANS_SetGlobalProxyInfo");
    ASSERT_EQ(calls.size(), 1u);
    // Compares addresses, not values: the transport must be given the configuration's own field
    // rather than a temporary copy.
    EXPECT_EQ(calls[0].args[0], OpArg::Ptr(&RtcConfigGetGlobalCfg()->proxyType));
    EXPECT_TRUE(log_.Contains("enable proxy type: 1"));

    // Without a configuration there is nowhere to store the type. The result is still 0, so the
    // log line is the only sign that the key had no effect.
    RtcConfigUnInit();
    EXPECT_EQ(RtcServiceSetParameters(R"({"proxy.type":2})"), 0u);
    EXPECT_TRUE(log_.Contains("g_rtcServiceGlobalCfg null"));
    // Brings the configuration back so that the uninit in TearDown again has an init to match.
    ASSERT_EQ(RtcConfigInit(&dodada_test::TestInitConfig()), 0u);
}

TEST_F(ParamsFixture, ResultsAddUpAndAWronglyTypedEnableFails)
{
    // The two forced results differ, so the sum 4 + 3 = 7 shows that both keys were handled and
    // that the failure of the first did not stop the second.
    OpRecorder::Get().SetResult(dodada_test::kOp_MediaCtrlSetMaxDecodeFrame, 4);
    OpRecorder::Get().SetResult(dodada_test::kOp_MediaCtrlSetAudioDownVqeParam, 3);
    EXPECT_EQ(RtcServiceSetParameters(R"({"video.decode.max_frame":30,"experimental.audio.subscribe.vqe.anr":1})"),
              7u);
    EXPECT_TRUE(log_.Contains("RtcServiceSetWatchMaxFrame fail, Ret:4"));
    EXPECT_TRUE(log_.Contains("g_audioDownVqeMap[1] experimental.audio.subscribe.vqe.anr func fail, Ret = 3"));
    EXPECT_TRUE(log_.Contains("RtcAdapterParseParameters fail, Ret:7"));

    OpRecorder::Get().Clear();
    // A text where a boolean is expected fails with all bits set and never reaches the media
    // control. The number key is more lenient: in the table above, "video.decode.max_frame":"x" is
    // passed on as 0.
    EXPECT_EQ(RtcServiceSetParameters(R"({"experimental.audio.publish.vqe.enable":"yes"})"), 0xFFFFFFFFu);
    EXPECT_TRUE(log_.Contains("RtcJsonGetBoolValue fail, keyName:experimental.audio.publish.vqe.enable"));
    EXPECT_EQ(OpRecorder::Get().Count("MediaCtrlAudioUpVqeEnable"), 0u);

    // A null body and a text that does not parse both count as 0, the same as success; the log
    // alone tells them apart.
    EXPECT_EQ(RtcAdapterParseParameters(nullptr), 0u);
    EXPECT_TRUE(log_.Contains("body is null"));
    EXPECT_EQ(RtcAdapterParseParameters("[1,2"), 0u);
    EXPECT_TRUE(log_.Contains("root is null"));
}

TEST_F(ParamsFixture, OnlyTheFirst128MembersAreLookedAt)
{
    // Builds an object of 200 members in which the one known key stands at the given position,
    // counted from 0, and the others are padding. Each value is the member's position.
    auto textWithKeyAt = [](int position) {
        std::string text = "{";
        for (int i = 0; i < 200; ++i) {
            const std::string key = i == position ? "video.decode.max_frame" : "pad." + std::to_string(i);
            text += "\"" + key + "\":" + std::to_string(i) + (i + 1 < 200 ? "," : "}");
        }
        return text;
    };
    // Position 127 is the 128th member and the last one looked at. Position 128 is the 129th, so
    // the same key has no effect there.
    EXPECT_EQ(EffectsOf(textWithKeyAt(127)).size(), 1u);
    EXPECT_EQ(EffectsOf(textWithKeyAt(128)).size(), 0u);
}

}  // namespace
