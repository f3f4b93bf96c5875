// The process-wide audio settings against the fake engine: the order of
// the dispatcher's parts, the first-bit rule of the engine parameters,
// mute by scale with the saved levels, routes under the route manager,
// speaker volume, devices, voice-quality switches, the neural model path,
// local file playback, the microphone check, the recorded-frame parameters
// and the max-spokesman period.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_bus_env.h"
#include "media_fake_audio_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/audio/media_audio.h"
#include "media_layer/audio_settings/media_audio_settings.h"
#include "media_layer_test_env.h"

namespace {

using media_test::FakeAudioEngine;
using media_test::FakeVme;
using Calls = std::vector<std::string>;

// The settings belong to the process, so they are reset on both sides of each test. engine_ is
// built before SetUp and destroyed after TearDown, so both resets happen while the fake exists.
// The exact call lists below rely on the reset logging no call.
class AudioSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { RTCAudioResetSettings(); }
    void TearDown() override { RTCAudioResetSettings(); }
    // Takes the restart path by default; just the notify-period tests further down tell the two
    // paths apart.
    uint32_t Apply(const MediaAudioCaps &caps, uint32_t restart = 1) { return RTCAudioSetGlobalAudioCaps(&caps, restart); }
    // The engine calls of the settings (the getters are not logged).
    Calls Settings() const { return engine_.Calls(); }

    FakeAudioEngine engine_;
};

TEST_F(AudioSettingsTest, PartsAreAppliedInTheDispatchersOrder)
{
    MediaAudioCaps caps{};
    // All twelve low bits are set, so each part gets its turn in one call. The order of the
    // assignments below has no effect on the order of the engine calls.
    caps.uiParamMask = 0xFFFU;
    caps.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_EXT_INPUT_MASK;
    caps.stAudioDevice.bExtInput = 1;
    caps.stAudioDevice.iInputSamplesPerSec = 48000;
    caps.stAudioDevice.iInputChannels = 1;
    // Just the output bit is set, so the 60 goes to the speaker.
    caps.stAudioVolume = {0, 60, MEDIA_AUDIO_OUT_MASK};
    caps.stAudioParams.uiParamMask = MEDIA_AUDIO_PARAM_VQE_VERSION_MASK;
    caps.stAudioParams.iVqeVersion = 2;
    caps.uiAudioRoute = 1;
    caps.stAudioCallbacks.uiParamMask = MEDIA_AUDIO_CBK_EXTERNAL_PLAY_MASK;
    caps.uiAudioDefaultRoute = 0;
    caps.stVqeParam.uiParamMask = MEDIA_AUDIO_VQE_DOWN_MASK;
    caps.stVqeParam.downVqeEnable = 1;
    caps.bEnableAudioRouteManagr = 1;
    std::snprintf(caps.stAIModel.acModelPath, sizeof(caps.stAIModel.acModelPath), "%s", "/models/nn.bin");
    caps.stAIModel.bLoadModel = 1;
    EXPECT_EQ(Apply(caps), 0U);
    // The engine takes a first argument of 1 for the external input here; the device cases below
    // show 2 for the output.
    EXPECT_EQ(Settings(), (Calls{"VME_SetAudioDeviceParams(1,1,48000,1)", "VME_SetSpeakerVolume(60)",
                                 "VME_SetVqeVersion(2)", "VME_SetAudioRoute(1)", "VME_RegPlayDataCallBack(1,null)",
                                 "VME_SetAudioDefaultRoute(0)", "VME_SetDownVqeStatus(1,anr=0,agc=0)",
                                 "VME_SetEnableAudioRouteManager(1)", "VME_VqeSetParamPath(1,0,/models/nn.bin)"}));
}

TEST_F(AudioSettingsTest, BitsFourAndSixtyFourHaveNoEffect)
{
    MediaAudioCaps caps{};
    // Both bits are accepted without an engine call, and the answer is still 0.
    caps.uiParamMask = 0x4U | 0x40U;
    EXPECT_EQ(Apply(caps), 0U);
    EXPECT_TRUE(Settings().empty());
}

// A mask of engine parameters and the calls it should cause. An empty list means the engine is not
// called.
struct ParamsCase {
    const char *name;
    uint32_t mask;
    Calls calls;
};

class AudioParamsFirstBitTest : public AudioSettingsTest, public ::testing::WithParamInterface<ParamsCase> {};

// Only the first set bit in priority order is applied; the others of the
// same call are ignored.
TEST_P(AudioParamsFirstBitTest, AppliesTheFirstBitOnly)
{
    const ParamsCase &c = GetParam();
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_PARAMS_MASK;
    caps.stAudioParams.uiParamMask = c.mask;
    // Every parameter gets a value, whichever bit the case sets, so applying a wrong bit would
    // show up as a call of its own.
    caps.stAudioParams.bOpenHowingDetect = 1;
    caps.stAudioParams.iVqeVersion = 3;
    caps.stAudioParams.bVoiceDetectFlag = 1;
    caps.stAudioParams.uiNotifyTime = RTCAudioNotifyPeriod();  // unchanged: no timer work
    // The mute option asks for a muted microphone, which reaches the engine as scale 0.00.
    caps.stAudioParams.stCodecOption = {1, 0, MEDIA_AUDIO_CODEC_OPTION_DVI_MASK};
    EXPECT_EQ(Apply(caps), 0U);
    EXPECT_EQ(Settings(), c.calls);
}

// The priority does not follow the bit values: 0x40 goes before 0x80, yet 0x800 goes before 0x10.
// A bit that wins and has nothing to do still ends the search: with 0x20 | 0x80 no howling call is
// made. Anyone who adds a bit has to choose its place in that order.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioParamsFirstBitTest,
    ::testing::Values(ParamsCase{"NotifyTimeBeforeHowling", 0x40U | 0x80U, {}},
                      ParamsCase{"HowlingUpThenDown", 0x80U, {"VME_EnableHowlingCheck(1,1)", "VME_EnableHowlingCheck(0,1)"}},
                      ParamsCase{"VqeVersionBeforeVoiceDetect", 0x800U | 0x10U, {"VME_SetVqeVersion(3)"}},
                      ParamsCase{"VoiceDetectAlone", 0x10U, {"VME_EnableVoiceDetect(1)"}},
                      ParamsCase{"MuteBeforeEverything", 0x4U | 0x80U | 0x10U, {"VME_SetMicVolumeScale(0.00)"}},
                      ParamsCase{"BackgroundShareDoesNothingAndWins", 0x20U | 0x80U, {}},
                      ParamsCase{"DeviceVqeOnlyLogs", 0x200U | 0x800U, {}},
                      ParamsCase{"GainsAreTheStreamsNotOurs", 0x1U | 0x2U, {}}),
    [](const ::testing::TestParamInfo<ParamsCase> &info) { return std::string(info.param.name); });

// Bit 0x1 of the mask addresses the microphone and 0x2 the speaker. A value of 1 mutes and 0
// brings the level back.
uint32_t Mute(uint32_t mask, uint32_t mic, uint32_t speaker)
{
    const MediaAudioCodecOption option{mic, speaker, mask};
    return RTCAudioSetGlobalVolumeInfo(&option);
}

TEST_F(AudioSettingsTest, UnmutingTheMicrophoneLeavesTheSpeakerAlone)
{
    engine_.SetMicScale(0.7F);
    EXPECT_EQ(Mute(0x1, 1, 0), 0U);
    EXPECT_FLOAT_EQ(engine_.MicScale(), 0.0F);
    // Drops the mute call from the log, so that just the unmute is compared.
    engine_.ClearCalls();
    // The mask names both sides, but just the microphone is called. A caller who wants both back
    // makes one call for each, as the next test does.
    EXPECT_EQ(Mute(0x3, 0, 0), 0U);
    EXPECT_EQ(Settings(), (Calls{"VME_SetMicVolumeScale(0.70)"}));
}

TEST_F(AudioSettingsTest, ASecondMuteKeepsTheLevelTheFirstSaved)
{
    engine_.SetMicScale(0.7F);
    engine_.SetSpeakerScale(2.5F);
    EXPECT_EQ(Mute(0x3, 1, 1), 0U);
    // If this call saved the current level again, it would save 0, and the unmute below would
    // bring back silence instead of 0.7 and 2.5.
    EXPECT_EQ(Mute(0x3, 1, 1), 0U);
    EXPECT_FLOAT_EQ(engine_.MicScale(), 0.0F);
    EXPECT_FLOAT_EQ(engine_.SpeakerScale(), 0.0F);
    // Each scale was set to 0 once: the second mute read 0 and saved nothing.
    EXPECT_EQ(Settings(), (Calls{"VME_SetMicVolumeScale(0.00)", "VME_SetSpeakerVolumeScale(0.00)"}));
    EXPECT_EQ(Mute(0x1, 0, 0), 0U);
    EXPECT_EQ(Mute(0x2, 0, 0), 0U);
    EXPECT_FLOAT_EQ(engine_.MicScale(), 0.7F);
    EXPECT_FLOAT_EQ(engine_.SpeakerScale(), 2.5F);
}

TEST_F(AudioSettingsTest, AFailedUnmuteAnswersOne)
{
    // Both scale calls fail from here on. An unmute reports that with 1, while a failed mute is
    // not reported to the caller at all.
    engine_.Fail("VME_SetMicVolumeScale");
    engine_.Fail("VME_SetSpeakerVolumeScale");
    EXPECT_EQ(Mute(0x1, 0, 0), 1U);
    EXPECT_EQ(Mute(0x2, 0, 0), 1U);
    // A failed mute ends the call with 0 and leaves the speaker alone.
    EXPECT_EQ(Mute(0x3, 1, 1), 0U);
    EXPECT_TRUE(engine_.CallsOf("VME_SetSpeakerVolumeScale(0.00)").empty());
}

TEST_F(AudioSettingsTest, RouteNeedsTheRouteManagerTheDefaultRouteDoesNot)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_ROUTE_MANAGER_MASK;
    caps.bEnableAudioRouteManagr = 0;
    // Switching the manager off is itself an engine call, so the log is cleared before the routes
    // are tried.
    ASSERT_EQ(Apply(caps), 0U);
    EXPECT_FALSE(RTCAudioRouteManagerOn());
    engine_.ClearCalls();
    // Refused before the engine is asked: the call list below holds just the default route.
    EXPECT_EQ(RTCAudioSetAudioRoute(1), 1U);
    // Any such non-zero value becomes a flag: 5 reaches the engine as 1.
    EXPECT_EQ(RTCAudioSetAudioDefaultRoute(5), 0U);
    EXPECT_EQ(Settings(), (Calls{"VME_SetAudioDefaultRoute(1)"}));
    caps.bEnableAudioRouteManagr = 1;
    ASSERT_EQ(Apply(caps), 0U);
    engine_.ClearCalls();
    EXPECT_EQ(RTCAudioSetAudioRoute(0), 0U);
    EXPECT_EQ(Settings(), (Calls{"VME_SetAudioRoute(0)"}));
}

// The speaker volume given and the one call expected for it.
struct VolumeCase {
    const char *name;
    uint8_t given;
    const char *call;
};

class AudioSpeakerVolumeTest : public AudioSettingsTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(AudioSpeakerVolumeTest, VolumeIsCappedAtOneHundred)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_VOLUME_MASK;
    // The input volume of 90 has its bit set too, but causes no call; the expected list holds the
    // speaker alone.
    caps.stAudioVolume = {90, GetParam().given, MEDIA_AUDIO_IN_MASK | MEDIA_AUDIO_OUT_MASK};
    ASSERT_EQ(Apply(caps), 0U);
    EXPECT_EQ(Settings(), (Calls{GetParam().call}));
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioSpeakerVolumeTest,
                         ::testing::Values(VolumeCase{"AboveTheTopIsTheTop", 150, "VME_SetSpeakerVolume(100)"},
                                           VolumeCase{"TopStays", 100, "VME_SetSpeakerVolume(100)"},
                                           VolumeCase{"MiddleStays", 37, "VME_SetSpeakerVolume(37)"}),
                         [](const ::testing::TestParamInfo<VolumeCase> &info) { return std::string(info.param.name); });

// One device part and its calls. micScale matters only for the cases that set mask 0x8, and there
// the engine is called only if optionMask has 0x40.
struct DeviceCase {
    const char *name;
    uint32_t mask;
    uint32_t extOutput;
    float micScale;
    uint32_t optionMask;
    Calls calls;
};

class AudioDeviceSettingsTest : public AudioSettingsTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(AudioDeviceSettingsTest, DevicePartCallsTheEngine)
{
    const DeviceCase &c = GetParam();
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK;
    // A reference, so the fields are written straight into the caps that are applied.
    MediaAudioDeviceParam &d = caps.stAudioDevice;
    d.uiParamMask = c.mask;
    d.bExtOutput = c.extOutput;
    d.iOutputSamplesPerSec = 16000;
    d.iOutputChannels = 2;
    d.stDeviceOption = {c.micScale, c.optionMask};
    ASSERT_EQ(Apply(caps), 0U);
    EXPECT_EQ(Settings(), c.calls);
}

// The microphone scale comes in tenths, so 25 becomes 2.50. A negative one is not divided: -5
// becomes -1.00 and not -0.50. The external flag must be exactly 1, and a 2 switches the external
// device off while the call is still made.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioDeviceSettingsTest,
    ::testing::Values(DeviceCase{"ExternalOutputOn", 0x20U, 1, 0, 0, {"VME_SetAudioDeviceParams(2,1,16000,2)"}},
                      DeviceCase{"ExternalFlagOtherThanOneIsOff", 0x20U, 2, 0, 0, {"VME_SetAudioDeviceParams(2,0,16000,2)"}},
                      DeviceCase{"DeviceSelectionSwitchesNothing", 0x1U | 0x4U, 0, 0, 0, {}},
                      DeviceCase{"MicScaleInTenths", 0x8U, 0, 25.0F, 0x40U, {"VME_SetMicVolumeScale(2.50)"}},
                      DeviceCase{"NegativeMicScaleBecomesMinusOne", 0x8U, 0, -5.0F, 0x40U, {"VME_SetMicVolumeScale(-1.00)"}},
                      DeviceCase{"MicScaleNeedsItsOptionBit", 0x8U, 0, 25.0F, 0x1U, {}}),
    [](const ::testing::TestParamInfo<DeviceCase> &info) { return std::string(info.param.name); });

TEST_F(AudioSettingsTest, VoiceQualitySwitchesInTheEnginesOrder)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_VQE_MASK;
    // The numbers differ from field to field in the up part, so two swapped fields would show in
    // the logged call. The 7 in front is the up switch and reaches the engine as 1.
    caps.stVqeParam = {7, 1, 2, 3, 4, 5, 6, 8, 9, 0, 1, 1, MEDIA_AUDIO_VQE_UP_MASK | MEDIA_AUDIO_VQE_DOWN_MASK};
    ASSERT_EQ(Apply(caps), 0U);
    // Record order aec, anr, tnr, aiVad, agc, avc, dereverb, hc; the engine
    // takes agc and avc before aiVad.
    EXPECT_EQ(Settings(), (Calls{"VME_SetUpVqeStatus(1,aec=1,anr=2,tnr=3,agc=5,avc=6,aiVad=4,dereverb=8,howl=9)",
                                 "VME_SetDownVqeStatus(0,anr=1,agc=1)"}));
}

TEST_F(AudioSettingsTest, ModelPathFillingTheWholeFieldIsNotSent)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_AI_MODEL_MASK;
    // Leaves no room for a terminating zero. Such a path is not passed on, yet the call answers 0.
    std::memset(caps.stAIModel.acModelPath, 'p', sizeof(caps.stAIModel.acModelPath));
    caps.stAIModel.uiModelType = 2;
    ASSERT_EQ(Apply(caps), 0U);
    EXPECT_TRUE(Settings().empty());
    // With a zero in the last byte, 255 characters remain, the longest path that is sent.
    caps.stAIModel.acModelPath[255] = '\0';
    ASSERT_EQ(Apply(caps), 0U);
    const Calls calls = engine_.CallsOf("VME_VqeSetParamPath(0,2,");
    // The log spans both applies, so a single match also confirms that the first one sent nothing.
    ASSERT_EQ(calls.size(), 1U);
    // The call with an empty path gives the length of everything around it; the path adds 255.
    EXPECT_EQ(calls[0].size(), std::string("VME_VqeSetParamPath(0,2,)").size() + 255);
}

// A device choice goes to the engine on the caller's thread; a device the
// engine refuses (none such, or the sound server away) fails the caps
// call, an engine not started yet does not.
TEST_F(AudioSettingsTest, DeviceChoicesGoToTheEngineAndItsRefusalFailsTheCall)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK;
    caps.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_INPUT_MASK | MEDIA_AUDIO_DEVICE_OUTPUT_MASK;
    (void)snprintf(caps.stAudioDevice.InputDevice, sizeof(caps.stAudioDevice.InputDevice), "%s", "mic-b");
    (void)snprintf(caps.stAudioDevice.OutputDevice, sizeof(caps.stAudioDevice.OutputDevice), "%s", "out-b");
    EXPECT_EQ(RTCAudioSelectDevices(&caps), 0U);
    // Input goes first as 1, output second as 2, each with its own name.
    EXPECT_EQ(engine_.CallsOf("VME_SetAudioDevice"),
              (Calls{"VME_SetAudioDevice(1,mic-b)", "VME_SetAudioDevice(2,out-b)"}));
    struct Case {
        uint32_t lastError;
        uint32_t result;
    };
    // The engine refuses all three times, and what differs is the error it reports afterwards.
    // That code decides between failing the call and letting it pass.
    for (const Case &c : {Case{0x2013, 1U}, Case{0x2011, 1U}, Case{5, 0U}}) {
        engine_.Fail("VME_SetAudioDevice");
        engine_.SetLastError(c.lastError);
        EXPECT_EQ(RTCAudioSelectDevices(&caps), c.result) << std::hex << c.lastError;
    }
    // An id filling the whole field goes cut to the field, terminated.
    engine_.SetLastError(0);
    engine_.ClearCalls();
    MediaAudioCaps full{};
    full.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK;
    full.stAudioDevice.uiParamMask = MEDIA_AUDIO_DEVICE_OUTPUT_MASK;
    std::memset(full.stAudioDevice.OutputDevice, 'o', sizeof(full.stAudioDevice.OutputDevice));
    (void)RTCAudioSelectDevices(&full);
    // The fake is still set to fail here, which is why the answer was dropped. A refused call is
    // logged as well, and the device name in it is what counts.
    const Calls calls = engine_.CallsOf("VME_SetAudioDevice");
    ASSERT_EQ(calls.size(), 1U);
    // One character less than the field, since the last byte holds the zero.
    EXPECT_EQ(calls[0], "VME_SetAudioDevice(2," + std::string(sizeof(full.stAudioDevice.OutputDevice) - 1, 'o') + ")");
}

TEST_F(AudioSettingsTest, CategorySwitchIsOneOrZero)
{
    // The engine gets a flag, so 5 arrives as 1.
    EXPECT_EQ(RTCAudioSetCategoryByVME(5), 0U);
    EXPECT_EQ(RTCAudioSetCategoryByVME(0), 0U);
    EXPECT_EQ(engine_.CallsOf("VME_SetCategoryByVME"),
              (Calls{"VME_SetCategoryByVME(1)", "VME_SetCategoryByVME(0)"}));
}

// ---- Local file playback ----

struct FilePlayCase {
    const char *name;
    uint32_t operType;
    const char *fileName;
    int32_t loop;
    float scaling;
    // The expected call shows the values after conversion, so it differs from the given loop count
    // and scaling in the start cases.
    const char *call;  // null: no engine call
};

class AudioFilePlayTest : public AudioSettingsTest, public ::testing::WithParamInterface<FilePlayCase> {};

TEST_P(AudioFilePlayTest, OperationReachesTheEngine)
{
    const FilePlayCase &c = GetParam();
    // playType stays 0, the local playback these operations act on; the next test shows that 1 is
    // let through without effect.
    MediaAudioFilePlayParam play{};
    play.iPlayIndex = 2;
    play.operType = c.operType;
    play.iLoop = c.loop;
    play.fVolumeScaling = c.scaling;
    std::snprintf(play.fileName, sizeof(play.fileName), "%s", c.fileName);
    EXPECT_EQ(RTCAudioFilePlayGlobal(&play), 0U);
    EXPECT_EQ(Settings(), c.call != nullptr ? Calls{c.call} : Calls{});
}

// A start sends the loop count less one: 1 becomes 0, 3 becomes 2, and 0 becomes -1. A scaling
// above ten or below zero plays at 1.0, but the scaling request passes 12.0 on unchanged. The file
// name gives the format, 1 for .wav, 3 for .MP3 and 0 for .pcm. In x.pcm.wav the .pcm is found
// first, so it is 0, and a name without an extension is 0 too.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioFilePlayTest,
    ::testing::Values(
        FilePlayCase{"StartScalingAboveTenPlaysAtOne", 0, "/tmp/a.wav", 1, 12.0F,
                     "VME_PlayPCM_StartDevice(2,kind=2,/tmp/a.wav,loops=0,format=1,1.0)"},
        FilePlayCase{"StartNegativeScalingPlaysAtOne", 0, "/tmp/a.MP3", 3, -0.5F,
                     "VME_PlayPCM_StartDevice(2,kind=2,/tmp/a.MP3,loops=2,format=3,1.0)"},
        FilePlayCase{"StartFirstExtensionFoundDecides", 0, "/tmp/x.pcm.wav", 0, 2.0F,
                     "VME_PlayPCM_StartDevice(2,kind=2,/tmp/x.pcm.wav,loops=-1,format=0,2.0)"},
        FilePlayCase{"StartWithoutExtensionIsPcm", 0, "/tmp/raw", 1, 1.0F,
                     "VME_PlayPCM_StartDevice(2,kind=2,/tmp/raw,loops=0,format=0,1.0)"},
        FilePlayCase{"ScalingRequestIsPassedAsGiven", 4, "", 1, 12.0F, "VME_SetFilePlayoutScaling(2,12.0)"},
        FilePlayCase{"Pause", 1, "", 1, 1.0F, "VME_PausePlayingFile(2,1)"},
        FilePlayCase{"Resume", 2, "", 1, 1.0F, "VME_PausePlayingFile(2,0)"},
        FilePlayCase{"Stop", 3, "", 1, 1.0F, "VME_StopPlayingFile(2)"},
        FilePlayCase{"UnknownOperationDoesNothing", 9, "", 1, 1.0F, nullptr}),
    [](const ::testing::TestParamInfo<FilePlayCase> &info) { return std::string(info.param.name); });

TEST_F(AudioSettingsTest, FilePlayFailuresAndOtherPlayTypes)
{
    MediaAudioFilePlayParam play{};
    play.operType = MEDIA_FILE_PLAY_STOP;
    engine_.Fail("VME_StopPlayingFile");
    EXPECT_EQ(RTCAudioFilePlayGlobal(&play), MEDIA_ERR_INVALID);
    play.playType = 1;
    // With another play type the call answers 0 although the fake would still fail, because the
    // engine is not reached. The count below stays at the one call made before.
    EXPECT_EQ(RTCAudioFilePlayGlobal(&play), 0U);
    EXPECT_EQ(engine_.CallsOf("VME_StopPlayingFile").size(), 1U);
    EXPECT_EQ(RTCAudioFilePlayGlobal(nullptr), MEDIA_ERR_INVALID);
}

// ---- Microphone check and recorded frames ----

struct MicCheckCase {
    const char *name;
    uint32_t open;
    bool engineFails;
    uint32_t result;
};

class AudioMicCheckTest : public AudioSettingsTest, public ::testing::WithParamInterface<MicCheckCase> {};

// Both switches answer what the engine said.
TEST_P(AudioMicCheckTest, AnswersTheEnginesResult)
{
    const MicCheckCase &c = GetParam();
    if (c.engineFails) {
        engine_.Fail("VME_EnableMicCheck");
    }
    const MediaAudioMicCheckParam param{nullptr, c.open};
    EXPECT_EQ(RTCAudioMicCheckEnable(&param), c.result);
    // One call in each case, so a refusal is not tried again.
    EXPECT_EQ(engine_.CallsOf("VME_EnableMicCheck").size(), 1U);
}

// A refused disable is reported just like a refused enable, so a caller can tell that the check
// may still be running.
INSTANTIATE_TEST_SUITE_P(Cases, AudioMicCheckTest,
                         ::testing::Values(MicCheckCase{"EnableAccepted", 1, false, 0},
                                           MicCheckCase{"EnableRefused", 1, true, MEDIA_ERR_INVALID},
                                           MicCheckCase{"DisableAccepted", 0, false, 0},
                                           MicCheckCase{"DisableRefused", 0, true, MEDIA_ERR_INVALID}),
                         [](const ::testing::TestParamInfo<MicCheckCase> &info) { return std::string(info.param.name); });

TEST_F(AudioSettingsTest, MicCheckWithoutRecordIsRefused)
{
    EXPECT_EQ(RTCAudioMicCheckEnable(nullptr), MEDIA_ERR_INVALID);
    EXPECT_TRUE(Settings().empty());
}

TEST_F(AudioSettingsTest, RecordedFrameParametersAreKeptOnlyWhenTheEngineTakesThem)
{
    // Starts zeroed and is filled by the getter, so bValid tells whether parameters are being
    // kept.
    AudioRecordingFrameParam kept{};
    engine_.Fail("VME_SetRecordingFrameParam");
    EXPECT_EQ(SetRecordingAudioFrameParameters(44100, 2, 1, 441), MEDIA_ERR_INVALID);
    RTCAudioGetRecordingFrameParam(&kept);
    EXPECT_EQ(kept.bValid, 0U);
    // Takes the place of the failing engine_ for the calls that follow, and ends with this test,
    // before engine_ does.
    FakeAudioEngine accepting;
    // Rate, channels, mode and samples per call: 480 samples are ten milliseconds at 48000 Hz.
    EXPECT_EQ(SetRecordingAudioFrameParameters(48000, 1, 0, 480), 0U);
    RTCAudioGetRecordingFrameParam(&kept);
    EXPECT_EQ(kept.bValid, 1U);
    EXPECT_EQ(kept.iSampleRate, 48000);
    EXPECT_EQ(kept.iSamplesPerCall, 480);
    RTCAudioClearRecordingFrameParam();
    RTCAudioGetRecordingFrameParam(&kept);
    EXPECT_EQ(kept.bValid, 0U);
}

// ---- The max-spokesman period (needs the engine set up) ----

constexpr MediaInitParam kAudioOnly{1, 0, "wav-device", 0};

// Works on a FakeVme with the media layer initialised, because the timer tests need a running
// engine.
class AudioNotifyPeriodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
        // The period is set before the timer starts, so every case begins from the same one.
        RTCAudioSetNotifyPeriod(AUDIO_SPOKESMAN_PERIOD_MS);
        StartMaxSpokesmanTimer();
        // The cases can show a stop only if the timer really ran before.
        ASSERT_TRUE(RTCAudioSpokesmanTimerRunning());
    }
    void TearDown() override
    {
        // Stops the timer before the layer is taken down. The period outlives the test, so it is
        // put back to the default for whoever runs next.
        StopMaxSpokesmanTimer();
        (void)MEDIA_Uninit();
        RTCAudioSetNotifyPeriod(AUDIO_SPOKESMAN_PERIOD_MS);
    }
    // Goes through the caps dispatcher, as an application would, with the notify-time bit alone.
    // Under the first-bit rule a bit of higher priority would take its place.
    static void Period(uint32_t ms, uint32_t restart)
    {
        MediaAudioCaps caps{};
        caps.uiParamMask = MEDIA_AUDIO_CAPS_PARAMS_MASK;
        caps.stAudioParams.uiParamMask = MEDIA_AUDIO_PARAM_NOTIFY_TIME_MASK;
        caps.stAudioParams.uiNotifyTime = ms;
        ASSERT_EQ(RTCAudioSetGlobalAudioCaps(&caps, restart), 0U);
    }

    // Still exists when TearDown runs, so the uninit finds the fake engine.
    FakeVme vme_;
};

// The period given, whether the restart path is taken, the period kept and the state of the timer
// afterwards.
struct PeriodCase {
    const char *name;
    uint32_t given;
    uint32_t restart;
    uint32_t period;
    bool running;
};

class AudioNotifyPeriodCaseTest : public AudioNotifyPeriodTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(AudioNotifyPeriodCaseTest, PeriodIsClampedAndZeroStopsOnlyOnTheRestartPath)
{
    const PeriodCase &c = GetParam();
    Period(c.given, c.restart);
    EXPECT_EQ(RTCAudioNotifyPeriod(), c.period);
    EXPECT_EQ(RTCAudioSpokesmanTimerRunning(), c.running);
}

// Periods are held between 100 and 10000 ms, so 50 becomes 100 and 20000 becomes 10000. Zero is
// not raised to 100: it is stored as it is and means no reports. Without the restart it is stored
// while the timer keeps running, so a stored 0 does not prove that the timer has stopped.
INSTANTIATE_TEST_SUITE_P(Cases, AudioNotifyPeriodCaseTest,
                         ::testing::Values(PeriodCase{"FiftyBecomesOneHundred", 50, 1, 100, true},
                                           PeriodCase{"TwentyThousandBecomesTenThousand", 20000, 1, 10000, true},
                                           PeriodCase{"ZeroStopsTheReports", 0, 1, 0, false},
                                           PeriodCase{"ZeroWithoutRestartKeepsTheRunningTimer", 0, 0, 0, true},
                                           PeriodCase{"SamePeriodChangesNothing", 200, 1, 200, true}),
                         [](const ::testing::TestParamInfo<PeriodCase> &info) { return std::string(info.param.name); });

}  // namespace
