// The audio capability report: one microphone and one speaker, the
// engine's codecs with their limits and the channel gains, the route
// counted from 0, the voice-quality switches, and what a report holds
// before the audio is set up or when the engine cannot list its codecs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media_bus_env.h"
#include "media_fake_audio_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/audio/media_audio.h"
#include "media_layer/audio_settings/media_audio_caps_report.h"
#include "media_layer/audio_settings/media_audio_settings.h"
#include "media_layer_test_env.h"

namespace {

using media_test::FakeAudioEngine;
using media_test::FakeVme;

// Asks for capability reports from an engine whose answers the fake sets, and compares each filled
// field with them. The caller selects parts with a mask on the report, and the device, codec and
// voice-quality parts have a mask of their own inside. The fixture brings the media layer up for
// audio with both fakes in place, and later releases the report before shutting the layer down. An
// engine call that fails still gives a report with result 0, so the tests look at the fields to
// see it. The last test works without the fixture, because it needs the audio not yet set up.
constexpr MediaInitParam kAudioOnly{1, 0, "wav-device", 0};

VME_CODEC_PARAMS_STRU Codec(const char *name, int32_t pt)
{
    VME_CODEC_PARAMS_STRU codec{};
    // The length limit keeps the name terminated, and the fixed "%s" keeps a percent sign in it
    // from being read as a format.
    std::snprintf(codec.cCodecName, sizeof(codec.cCodecName), "%s", name);
    codec.iPayloadType = pt;
    return codec;
}

class AudioCapsReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The remembered gains belong to the process and not to the fixture, so they are reset
        // both before and after each test.
        RTCAudioResetSettings();
        ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
        // Forgets the calls made by the set-up, so a later look at the call list sees only what
        // the report itself caused.
        engine_.ClearCalls();
    }
    // The lists in the report are released while the media layer is still up. The device-name test
    // has already released info_ by then, so a second release of the same report has to work.
    void TearDown() override
    {
        (void)MEDIA_ReleaseMem(&info_, ENUM_FREE_AUDIO_CAPS);
        (void)MEDIA_Uninit();
        RTCAudioResetSettings();
    }

    // The fakes are members, so they are there before MEDIA_Init and outlast MEDIA_Uninit.
    FakeVme vme_;
    FakeAudioEngine engine_;
    MediaAudioCapsInfo info_{};
};

TEST_F(AudioCapsReportTest, DevicesAreOneMicrophoneAndOneSpeaker)
{
    info_.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK;
    // The outer mask asks for the device part, and this inner one says which of the two lists to
    // fill.
    info_.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_LIST_INPUT_MASK | MEDIA_AUDIO_DEVICE_LIST_OUTPUT_MASK;
    ASSERT_EQ(MEDIA_GetAudioCaps(&info_), 0U);
    // The library version is filled in without any mask bit for it.
    EXPECT_STREQ(info_.acSupportLibVersion, "fake-engine 1.0");
    ASSERT_EQ(info_.stAudioDevice.uiInputNum, 1U);
    ASSERT_EQ(info_.stAudioDevice.uiOutputNum, 1U);
    EXPECT_STREQ(info_.stAudioDevice.pstInputDevice[0].strName, "microphone");
    EXPECT_STREQ(info_.stAudioDevice.pstOutPutDevice[0].strName, "speaker");
    EXPECT_EQ(info_.stAudioDevice.pstInputDevice[0].DeviceState, 0U);
    // The codec part was not asked for, so no list was made for it.
    EXPECT_EQ(info_.stAudioCodec.pstAudioCodec, nullptr);
}

// The engine's devices, the default first, each with its id and its name
// for people; an engine that cannot list them gives none.
TEST_F(AudioCapsReportTest, DevicesAreTheEnginesWithTheirNames)
{
    // Direction 1 feeds the input list and 2 the output list. The lists differ in length, so
    // mixing them up would show in the counts.
    engine_.SetDevices(1, {{"mic-a", "Mic A"}, {"mic-b", "Mic B"}});
    engine_.SetDevices(2, {{"out-a", "Out A"}, {"out-b", "Out B"}, {"out-c", "Out C"}});
    info_.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK;
    info_.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_LIST_INPUT_MASK | MEDIA_AUDIO_DEVICE_LIST_OUTPUT_MASK;
    ASSERT_EQ(MEDIA_GetAudioCaps(&info_), 0U);
    ASSERT_EQ(info_.stAudioDevice.uiInputNum, 2U);
    ASSERT_EQ(info_.stAudioDevice.uiOutputNum, 3U);
    EXPECT_STREQ(info_.stAudioDevice.pstInputDevice[1].strName, "mic-b");
    // strName carries the engine's id, and strDesc the name meant for people.
    EXPECT_STREQ(info_.stAudioDevice.pstInputDevice[1].strDesc, "Mic B");
    EXPECT_STREQ(info_.stAudioDevice.pstOutPutDevice[0].strName, "out-a");
    EXPECT_STREQ(info_.stAudioDevice.pstOutPutDevice[2].strDesc, "Out C");
    uint32_t count = 0;
    // The single queries answer from the same lists as the report, with the index counted from 0:
    // microphone 1 is the second one, "mic-b".
    EXPECT_EQ(RTCAudioGetNumOfDevices(AUDIO_DEVICE_SPEAKER, &count), 0U);
    EXPECT_EQ(count, 3U);
    char name[16] = {0};
    EXPECT_EQ(RTCAudioGetDeviceName(AUDIO_DEVICE_MICROPHONE, 1, name, sizeof(name)), 0U);
    EXPECT_STREQ(name, "mic-b");
    (void)MEDIA_ReleaseMem(&info_, ENUM_FREE_AUDIO_CAPS);

    engine_.Fail("VME_GetAudioDevices");
    // A fresh report, so the zeros and null pointers below are not leftovers from the lists
    // released just before.
    MediaAudioCapsInfo none{};
    none.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK;
    none.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_LIST_INPUT_MASK | MEDIA_AUDIO_DEVICE_LIST_OUTPUT_MASK;
    ASSERT_EQ(MEDIA_GetAudioCaps(&none), 0U);
    EXPECT_EQ(none.stAudioDevice.uiInputNum, 0U);
    EXPECT_EQ(none.stAudioDevice.pstInputDevice, nullptr);
    EXPECT_EQ(none.stAudioDevice.uiOutputNum, 0U);
    EXPECT_EQ(none.stAudioDevice.pstOutPutDevice, nullptr);
    (void)MEDIA_ReleaseMem(&none, ENUM_FREE_AUDIO_CAPS);
}

TEST_F(AudioCapsReportTest, CodecsWithTheirLimitsAndGains)
{
    // Each codec tests one conversion: "OPUS16K" is reported as plain "opus", the payload type
    // 0x1FF keeps only its low byte 0xFF, and the third name has 30 characters, one too many. Its
    // entry stays in the list with an empty name, so the count is still 3.
    engine_.SetCodecs({Codec("OPUS16K", 111), Codec("PCMU", 0x1FF),
                       Codec("a-codec-name-of-thirty-chars-x", 5)});
    // Kind 1 comes back as the input gain and kind 0 as the output gain. Both lose their fraction,
    // so 2.7 becomes 2 and 0.9 becomes 0.
    RTCAudioRememberChannelScale(1, 2.7F);
    RTCAudioRememberChannelScale(0, 0.9F);
    info_.uiParamMask = MEDIA_AUDIO_CAPS_CODEC_MASK;
    info_.stAudioCodec.stAudioParams.uiParamMask = MEDIA_AUDIO_PARAM_IN_GAIN_MASK | MEDIA_AUDIO_PARAM_OUT_GAIN_MASK;
    ASSERT_EQ(MEDIA_GetAudioCaps(&info_), 0U);
    const MediaAudioCodecList &codecs = info_.stAudioCodec;
    ASSERT_EQ(codecs.uiCodecNum, 3U);
    ASSERT_NE(codecs.pstAudioCodec, nullptr);
    EXPECT_STREQ(codecs.pstAudioCodec[0].stCodec.codecName, "opus");
    EXPECT_EQ(codecs.pstAudioCodec[0].stCodec.uiPt, 111U);
    EXPECT_STREQ(codecs.pstAudioCodec[1].stCodec.codecName, "PCMU");
    EXPECT_EQ(codecs.pstAudioCodec[1].stCodec.uiPt, 0xFFU);
    // A name longer than 29 characters is not listed.
    EXPECT_STREQ(codecs.pstAudioCodec[2].stCodec.codecName, "");
    EXPECT_EQ(codecs.pstAudioCodec[0].uiBitRate, 0U);
    EXPECT_EQ(codecs.stAudioParams.uiMinVolume, 0U);
    EXPECT_EQ(codecs.stAudioParams.uiMaxVolume, 100U);
    EXPECT_EQ(codecs.stAudioParams.iMinPitch, -10);
    EXPECT_EQ(codecs.stAudioParams.iMaxPitch, 10);
    EXPECT_EQ(codecs.stAudioParams.uiInGain, 2U);
    EXPECT_EQ(codecs.stAudioParams.uiOutGain, 0U);
}

// A codec the engine cannot read leaves its own entry empty; it never
// repeats the codec read before it.
TEST_F(AudioCapsReportTest, FailedCodecReadLeavesItsEntryEmpty)
{
    engine_.SetCodecs({Codec("opus", 111), Codec("PCMA", 8), Codec("PCMU", 0)});
    // The middle codec fails, so there is one before it whose name or type 111 could leak in, and
    // one after it that must still be read.
    engine_.FailCodecRead(1);
    info_.uiParamMask = MEDIA_AUDIO_CAPS_CODEC_MASK;
    ASSERT_EQ(MEDIA_GetAudioCaps(&info_), 0U);
    // The failed codec still takes its place, so entry numbers stay in step with the engine's.
    ASSERT_EQ(info_.stAudioCodec.uiCodecNum, 3U);
    EXPECT_STREQ(info_.stAudioCodec.pstAudioCodec[0].stCodec.codecName, "opus");
    EXPECT_STREQ(info_.stAudioCodec.pstAudioCodec[1].stCodec.codecName, "");
    EXPECT_EQ(info_.stAudioCodec.pstAudioCodec[1].stCodec.uiPt, 0U);
    EXPECT_STREQ(info_.stAudioCodec.pstAudioCodec[2].stCodec.codecName, "PCMU");
}

// A failed codec count lists no codecs and keeps the engine running.
TEST_F(AudioCapsReportTest, FailedCodecCountReportsNoCodecsAndKeepsTheEngine)
{
    engine_.SetCodecs({Codec("opus", 111)});
    engine_.Fail("VME_GetNofCodecs");
    info_.uiParamMask = MEDIA_AUDIO_CAPS_CODEC_MASK;
    ASSERT_EQ(MEDIA_GetAudioCaps(&info_), 0U);
    EXPECT_EQ(info_.stAudioCodec.uiCodecNum, 0U);
    EXPECT_EQ(info_.stAudioCodec.pstAudioCodec, nullptr);
    // The volume limits do not depend on the codec list and are filled even when it is empty.
    EXPECT_EQ(info_.stAudioCodec.stAudioParams.uiMaxVolume, 100U);
    EXPECT_TRUE(engine_.CallsOf("VME_Terminate").empty());
    // Set-up flags other than 0 mean that the audio still counts as set up after the failure.
    EXPECT_NE(RTCAudioInitFlags(), 0U);
}

struct RouteCase {
    const char *name;
    int32_t engineRoute;
    bool fails;
    uint32_t reported;
};

class AudioCapsRouteTest : public AudioCapsReportTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(AudioCapsRouteTest, RouteIsCountedFromZero)
{
    const RouteCase &c = GetParam();
    engine_.SetRoute(c.engineRoute);
    if (c.fails) {
        engine_.Fail("VME_GetAudioRoute");
    }
    info_.uiParamMask = MEDIA_AUDIO_CAPS_ROUTE_MASK;
    // A value no row expects from the engine, so an untouched field can be told from a written
    // one.
    info_.uiAudioRoute = 77;
    ASSERT_EQ(MEDIA_GetAudioCaps(&info_), 0U);
    EXPECT_EQ(info_.uiAudioRoute, c.reported);
}

// The engine counts from 1 and the report from 0, so 1 gives 0 and 3 gives 2. The failing row has
// route 2, which would show as 1 if it were used after all; the field keeps 77.
INSTANTIATE_TEST_SUITE_P(Cases, AudioCapsRouteTest,
                         ::testing::Values(RouteCase{"EngineOneIsZero", 1, false, 0},
                                           RouteCase{"EngineThreeIsTwo", 3, false, 2},
                                           RouteCase{"FailureLeavesTheField", 2, true, 77}),
                         [](const ::testing::TestParamInfo<RouteCase> &info) { return std::string(info.param.name); });

TEST_F(AudioCapsReportTest, VoiceQualitySwitchesAsTheEngineHasThem)
{
    // The eight values all differ, so two fields exchanged on the way would be noticed. The values
    // 3 to 8 arrive unchanged.
    engine_.SetUpVqe(1, MediaVmeUpVqe{1, 2, 3, 4, 5, 6, 7, 8});
    info_.uiParamMask = MEDIA_AUDIO_CAPS_VQE_MASK;
    info_.stVqeParam.uiParamMask = MEDIA_AUDIO_VQE_UP_MASK | MEDIA_AUDIO_VQE_DOWN_MASK;
    ASSERT_EQ(MEDIA_GetAudioCaps(&info_), 0U);
    const MediaAudioVqeParam &v = info_.stVqeParam;
    EXPECT_EQ(v.upVqeEnable, 1U);
    EXPECT_EQ(v.aec, 1U);
    EXPECT_EQ(v.tnr, 3U);
    EXPECT_EQ(v.agc, 4U);
    EXPECT_EQ(v.avc, 5U);
    EXPECT_EQ(v.aiVad, 6U);
    EXPECT_EQ(v.dereverb, 7U);
    EXPECT_EQ(v.hc, 8U);
    // The test sets only the sending side, so the values of the down side are those the fake gives
    // by itself.
    EXPECT_EQ(v.downVqeEnable, 1U);
    EXPECT_EQ(v.downAnr, 1U);
    EXPECT_EQ(v.downAgc, 0U);
}

// Before the audio is set up only the limits are filled and the version
// asked; the caller's device fields stay as they were.
TEST(AudioCapsReportUninitTest, OnlyLimitsBeforeSetUp)
{
    FakeAudioEngine engine;
    // The rest is only meaningful while the audio is not set up, so an earlier test that left it
    // running ends this one here.
    ASSERT_EQ(RTCAudioInitFlags(), 0U);
    MediaAudioCapsInfo info{};
    info.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK | MEDIA_AUDIO_CAPS_CODEC_MASK;
    info.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_LIST_INPUT_MASK | MEDIA_AUDIO_DEVICE_LIST_OUTPUT_MASK;
    // The counts and the pointer are marked beforehand, so a report that cleared or filled them
    // early would be noticed.
    info.stAudioDevice.uiInputNum = 9;
    info.stAudioCodec.uiCodecNum = 4;
    MediaAudioDeviceName callerOwned{};
    info.stAudioDevice.pstInputDevice = &callerOwned;
    // Success is returned even now, so a caller cannot tell from the code alone that the lists
    // were left out.
    EXPECT_EQ(RTCAudioGetAudioCaps(&info), 0U);
    EXPECT_STREQ(info.acSupportLibVersion, "fake-engine 1.0");
    EXPECT_EQ(info.stAudioDevice.uiInputNum, 9U);
    EXPECT_EQ(info.stAudioDevice.pstInputDevice, &callerOwned);
    EXPECT_EQ(info.stAudioDevice.pstOutPutDevice, nullptr);
    EXPECT_EQ(info.stAudioCodec.pstAudioCodec, nullptr);
    EXPECT_EQ(info.stAudioCodec.uiCodecNum, 4U);
    EXPECT_EQ(info.stAudioCodec.stAudioParams.uiMaxVolume, 100U);
    EXPECT_EQ(info.stAudioCodec.stAudioParams.iMinPitch, -10);
    char name[8] = {0};
    // The query for a single name, unlike the report, does return an error of its own while the
    // audio is not set up.
    EXPECT_EQ(RTCAudioGetDeviceName(AUDIO_DEVICE_MICROPHONE, 0, name, sizeof(name)), AUDIO_CAPS_UNINIT);
}

}  // namespace
