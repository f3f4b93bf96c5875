// Device control: device lists and selection, volumes, mutes, scales,
// routes, camera rotation and mirror, capture and display settings, local
// media switches and remote frame outputs, as the media layer receives them.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "common/fake_media_layer.h"
#include "common/log_capture.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "named_cases.h"
#include "room_block_test.h"

namespace {

using dodada_test::PrintTo;

using dodada_test::FakeAudioCapsAnswer;
using dodada_test::FakeVideoCapsAnswer;
using dodada_test::LogCapture;

class DeviceTest : public dodada_test::RoomBlockTest {
protected:
    MediaAudioCaps LastAudioCaps() const { return media.Calls("MEDIA_SetAudioCaps").back().Record<MediaAudioCaps>(); }
    MediaVideoCaps LastVideoCaps() const { return media.Calls("MEDIA_SetVideoCaps").back().Record<MediaVideoCaps>(); }
};

std::vector<std::string> Names(const char *prefix, int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) {
        names.push_back(std::string(prefix) + std::to_string(i));
    }
    return names;
}

TEST_F(DeviceTest, AudioListsAreClippedToTheCapacity)
{
    FakeAudioCapsAnswer answer;
    answer.outputs = Names("speaker-", 25);
    answer.inputs = Names("mic-", 2);
    media.SetAudioCapsAnswer(answer);

    RtcDeviceInfo entries[20] = {};
    uint32_t count = 20;
    ASSERT_EQ(MediaCtrlGetDeviceList(MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK, entries, &count), 0U);
    EXPECT_EQ(count, 20U);
    EXPECT_STREQ(entries[19].deviceName, "speaker-19");
    EXPECT_STREQ(entries[19].deviceId, "speaker-19");
    const MediaAudioCapsInfo asked = media.Calls("MEDIA_GetAudioCaps").back().Record<MediaAudioCapsInfo>();
    EXPECT_EQ(asked.uiParamMask, 0x1U);
    EXPECT_EQ(asked.stAudioDevice.uiParamMask, 0x2U);

    count = 3;
    ASSERT_EQ(MediaCtrlGetDeviceList(MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING, entries, &count), 0U);
    EXPECT_EQ(count, 2U);
    EXPECT_STREQ(entries[1].deviceId, "mic-1");
    EXPECT_EQ(media.OutstandingLists(), 0U) << "every list handed back";
}

TEST_F(DeviceTest, CameraListGivesDecimalIds)
{
    FakeVideoCapsAnswer answer;
    MediaVideoCaptureDevice front{};
    std::strcpy(front.strName, "front camera");
    front.uiDeviceID = 4711;
    MediaVideoCaptureDevice back{};
    std::strcpy(back.strName, "back camera");
    back.uiDeviceID = 2;
    answer.cameras = {front, back};
    media.SetVideoCapsAnswer(answer);
    RtcDeviceInfo entries[4] = {};
    uint32_t count = 4;
    ASSERT_EQ(MediaCtrlGetDeviceList(MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE, entries, &count), 0U);
    EXPECT_EQ(count, 2U);
    EXPECT_STREQ(entries[0].deviceId, "4711");
    EXPECT_STREQ(entries[0].deviceName, "front camera");
    EXPECT_EQ(media.OutstandingLists(), 0U);
}

TEST_F(DeviceTest, RefusedListRequests)
{
    RtcDeviceInfo entries[2] = {};
    uint32_t count = 2;
    EXPECT_EQ(MediaCtrlGetDeviceListProc(3, entries, &count), 3U);
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(MediaCtrlGetDeviceListProc(0, nullptr, &count), 3U);
    media.SetResult("MEDIA_GetAudioCaps", 2);
    count = 2;
    EXPECT_EQ(MediaCtrlGetDeviceListProc(0, entries, &count), 15U);
    EXPECT_EQ(count, 0U);
}

TEST_F(DeviceTest, SelectingDevices)
{
    EXPECT_EQ(MediaCtrlSetDevice(nullptr, MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE, "1"), 3U);
    EXPECT_EQ(MediaCtrlSetDevice("room", MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK, nullptr), 3U);
    ASSERT_EQ(MediaCtrlSetDevice(nullptr, MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK, "headphones"), 0U);
    MediaAudioCaps caps = LastAudioCaps();
    EXPECT_EQ(caps.uiSessionID, 0U);
    EXPECT_EQ(caps.uiParamMask, 0x1U);
    EXPECT_EQ(caps.stAudioDevice.uiParamMask, 0x4U);
    EXPECT_STREQ(caps.stAudioDevice.OutputDevice, "headphones");

    ASSERT_EQ(MediaCtrlSetDevice("room", MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING, "mic"), 0U);
    caps = LastAudioCaps();
    EXPECT_EQ(caps.stAudioDevice.uiParamMask, 0x1U);
    EXPECT_STREQ(caps.stAudioDevice.InputDevice, "mic");

    ASSERT_EQ(MediaCtrlSetDevice("room", MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE, "17"), 0U);
    const MediaVideoCaps video = LastVideoCaps();
    EXPECT_EQ(video.uiSessionID, kSession);
    EXPECT_EQ(video.stVideoDevice.uiParamMask, 0x9U);
    EXPECT_EQ(video.stVideoDevice.uiCameraCRCId, 17U);
    EXPECT_EQ(video.stVideoDevice.enCaptureType, 0U);
    EXPECT_EQ(MediaCtrlSetDeviceProc(id, 3, "x"), 3U);

    media.SetResult("MEDIA_SetAudioCaps", 1);
    EXPECT_EQ(MediaCtrlSetDevice(nullptr, MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK, "x"), 15U);
}

TEST_F(DeviceTest, ExternalAudioReplacesTheDevices)
{
    g_mediaCfg.extAudioFrameOutEnabled = 1;
    ASSERT_EQ(MediaCtrlSetAudioPlayBack("ignored"), 0U);
    MediaAudioCaps caps = LastAudioCaps();
    EXPECT_EQ(caps.stAudioDevice.uiParamMask, 0x20U);
    EXPECT_EQ(caps.stAudioDevice.bExtOutput, 1U);
    EXPECT_EQ(caps.stAudioDevice.iOutputSamplesPerSec, 48000);
    EXPECT_EQ(caps.stAudioDevice.iOutputChannels, 1);
    EXPECT_STREQ(caps.stAudioDevice.OutputDevice, "");

    MediaCtrlSetExtAudioCapture(1, 44100, 2);
    ASSERT_EQ(MediaCtrlSetAudioRecording("ignored"), 0U);
    caps = LastAudioCaps();
    EXPECT_EQ(caps.stAudioDevice.uiParamMask, 0x10U);
    EXPECT_EQ(caps.stAudioDevice.iInputSamplesPerSec, 44100);
    EXPECT_EQ(caps.stAudioDevice.iInputChannels, 2);
}

TEST_F(DeviceTest, ExternalVideoWithTextures)
{
    MediaCtrlSetExtVideoCapture(1);
    fake.texture = 1;
    ASSERT_EQ(MediaCtrlSetVideoCapture(id, "3"), 0U);
    const MediaVideoCaps caps = LastVideoCaps();
    EXPECT_EQ(caps.stVideoDevice.uiParamMask, 0x48U);
    EXPECT_EQ(caps.stVideoDevice.enCaptureType, 2U);
    EXPECT_EQ(caps.stVideoDevice.uiDataFormat, 401U);
    EXPECT_EQ(MediaCtrlSetVideoCapture(4, "3"), 0U) << "no session: nothing applied";
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 1U);
}

TEST_F(DeviceTest, DevicesOfAJoin)
{
    MediaCtrlDevice device{};
    std::strcpy(device.playbackId, "spk");
    std::strcpy(device.captureId, "5");
    MediaCtrlSetMediaDeviceForJoin(id, MEDIA_CTRL_JOIN_MODE_JOIN, 1, &device);
    EXPECT_EQ(media.Count("MEDIA_SetAudioCaps"), 1U) << "no recording device chosen";
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 1U);
    media.ClearCalls();
    g_mediaCfg.localVideoEnabled = 0;
    MediaCtrlSetMediaDeviceForJoin(id, 1, 1, &device);
    EXPECT_EQ(media.Count("MEDIA_SetAudioCaps"), 0U) << "join mode 1 leaves playback";
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 0U);
    EXPECT_EQ(fake.Count("MediaCtrlCloseCaptureForce"), 1U) << "local video off closes the camera";
    MediaCtrlSetMediaDeviceForJoin(id, 0, 1, nullptr);
}

TEST_F(DeviceTest, CameraNameById)
{
    FakeVideoCapsAnswer answer;
    answer.cameraNames[9] = "side camera";
    media.SetVideoCapsAnswer(answer);
    char name[64] = {0};
    ASSERT_EQ(MediaCtrlGetVideoDeviceNameById("9", name, sizeof(name)), 0U);
    EXPECT_STREQ(name, "side camera");
    EXPECT_EQ(MediaCtrlGetVideoDeviceNameById("9", name, 0), 3U);
    EXPECT_EQ(MediaCtrlGetVideoDeviceNameById("9", name, 4), 1U);
}

TEST_F(DeviceTest, VolumesAndMutesMapToTheirSide)
{
    ASSERT_EQ(MediaCtrlSetAudioVolume(MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING, 0x1F0), 0U);
    MediaAudioCaps caps = LastAudioCaps();
    EXPECT_EQ(caps.uiParamMask, 0x10U);
    EXPECT_EQ(caps.stAudioVolume.uiParamMask, 1U);
    EXPECT_EQ(caps.stAudioVolume.uiInVolume, 0xF0U) << "the low byte";
    ASSERT_EQ(MediaCtrlSetAudioMute(MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK, 1), 0U);
    caps = LastAudioCaps();
    EXPECT_EQ(caps.uiParamMask, 0x20U);
    EXPECT_EQ(caps.stAudioMute.uiParamMask, 2U);
    EXPECT_EQ(caps.stAudioMute.bSpkMute, 1U);
    EXPECT_EQ(MediaCtrlSetAudioVolume(2, 5), 3U);
    uint32_t value = 0;
    EXPECT_EQ(MediaCtrlGetAudioVolume(0, nullptr), 3U);
    EXPECT_EQ(MediaCtrlGetAudioMute(3, &value), 3U);
    ASSERT_EQ(MediaCtrlGetAudioVolume(MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK, &value), 0U);
    const MediaAudioCapsInfo asked = media.Calls("MEDIA_GetAudioCaps").back().Record<MediaAudioCapsInfo>();
    EXPECT_EQ(asked.uiParamMask, 0x10U);
    EXPECT_EQ(asked.stAudioVolume.uiParamMask, 2U);
    media.SetResult("MEDIA_SetAudioCaps", 1);
    EXPECT_EQ(MediaCtrlSetAudioMute(1, 1), 16U);
    media.SetResult("MEDIA_GetAudioCaps", 1);
    EXPECT_EQ(MediaCtrlGetAudioMute(1, &value), 16U);
}

TEST_F(DeviceTest, RecordingScaleIsStoredEvenWhenRefused)
{
    media.SetResult("MEDIA_SetAudioCaps", 1);
    EXPECT_EQ(MediaCtrlSetRecordingSignalVolumeScale(25), 16U);
    EXPECT_EQ(g_mediaCfg.recordingScale, 25U);
    const MediaAudioCaps caps = LastAudioCaps();
    EXPECT_EQ(caps.stAudioDevice.uiParamMask, 0x8U);
    EXPECT_EQ(caps.stAudioDevice.stDeviceOption.uiOptionMask, 0x40U);
    EXPECT_EQ(caps.stAudioDevice.stDeviceOption.micScale, 25.0F);
}

TEST_F(DeviceTest, PlaybackScaleForAllUsersAndForOne)
{
    EXPECT_EQ(MediaCtrlSetPlaybackSignalVolumeScale("room", "", 10), 0U);
    EXPECT_TRUE(fake.calls.empty()) << "the stored scale: no block touched";

    block->remoteAudioMode = 1;
    block->audioDownStreams[3].inUse = 1;
    std::strcpy(block->audioDownStreams[3].userId, "bob");
    block->audioDownStreams[3].gain = 10;
    MediaCtrlCbId preview = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreateForPreview(&preview), 0U);
    ASSERT_EQ(MediaCtrlSetPlaybackSignalVolumeScale("room", nullptr, 40), 0U);
    EXPECT_EQ(block->audioDownStreams[3].gain, 40U);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"MediaCtrlUpdateAudioDownStream:room:2"})
        << "rooms only, not the preview block";

    fake.calls.clear();
    EXPECT_EQ(MediaCtrlSetPlaybackSignalVolumeScale("room", "bob", 40), 0U);
    EXPECT_TRUE(fake.calls.empty()) << "unchanged for the user";
    EXPECT_EQ(MediaCtrlSetPlaybackSignalVolumeScale("room", "bob", 70), 0U);
    EXPECT_EQ(block->audioDownStreams[3].gain, 70U);
    EXPECT_EQ(fake.Count("MediaCtrlUpdateAudioDownStream"), 1U);
    EXPECT_EQ(MediaCtrlSetPlaybackSignalVolumeScale("room", "carol", 70), 0U) << "no stream: nothing to do";
    EXPECT_EQ(MediaCtrlSetPlaybackSignalVolumeScale("other", "bob", 70), 5U);
}

TEST_F(DeviceTest, SpeakerRoutes)
{
    ASSERT_EQ(MediaCtrlSetSpeakerModel(1), 0U);
    MediaAudioCaps caps = LastAudioCaps();
    EXPECT_EQ(caps.uiParamMask, 0x8U);
    EXPECT_EQ(caps.uiAudioRoute, 1U);
    ASSERT_EQ(MediaCtrlSetDefaultSpeakerModel(7), 0U);
    caps = LastAudioCaps();
    EXPECT_EQ(caps.uiParamMask, 0x100U);
    EXPECT_EQ(caps.uiAudioDefaultRoute, 0U);
    ASSERT_EQ(MediaCtrlSetEnableAudioRouteManager(1), 0U);
    caps = LastAudioCaps();
    EXPECT_EQ(caps.uiParamMask, 0x200U);
    EXPECT_EQ(caps.bEnableAudioRouteManagr, 1U);

    FakeAudioCapsAnswer answer;
    answer.route = 3;
    media.SetAudioCapsAnswer(answer);
    uint32_t route = 0;
    ASSERT_EQ(MediaCtrlGetCurMobileRoute("room", &route), 0U);
    EXPECT_EQ(route, 3U);
    EXPECT_EQ(media.Calls("MEDIA_GetAudioCaps").back().Record<MediaAudioCapsInfo>().uiSessionID, kSession);
    EXPECT_EQ(MediaCtrlGetCurMobileRoute(nullptr, &route), 3U);
}

struct MirrorCase {
    const char *name;
    uint32_t captureIndex;
    uint32_t mirrorMode;
    uint8_t mirrorType;
    uint32_t frontCamera;
};

class MirrorTest : public DeviceTest, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(MirrorTest, RotationMirrorsByCameraAndMode)
{
    const MirrorCase &c = GetParam();
    g_mediaCfg.localViewMirrorMode = c.mirrorMode;
    const RtcRotationParam rotation{c.captureIndex, 1, 1, 3};
    ASSERT_EQ(MediaCtrlSetRotation(id, &rotation), 0U);
    const MediaVideoCaps caps = LastVideoCaps();
    EXPECT_EQ(caps.uiParamMask, 0x3U);
    EXPECT_EQ(caps.stVideoDevice.uiParamMask, 0x14U);
    EXPECT_EQ(caps.stVideoDevice.enCameraPosition, c.captureIndex);
    EXPECT_EQ(caps.stVideoDevice.uiCameraRotation, 1U);
    EXPECT_EQ(caps.stVideoLclRender.uiParamMask, 0x30U);
    EXPECT_EQ(caps.stVideoLclRender.uiMirrorType, c.mirrorType);
    EXPECT_EQ(caps.stVideoLclRender.uiRotateType, 3U);
    EXPECT_EQ(g_mediaCfg.frontCamera, c.frontCamera);
}

INSTANTIATE_TEST_SUITE_P(Cases, MirrorTest,
                         ::testing::Values(MirrorCase{"FrontAutoMirrors", 1, 0, 2, 1},
                                           MirrorCase{"FrontNoMirror", 1, 2, 0, 1},
                                           MirrorCase{"BackMirrorOn", 0, 1, 2, 0},
                                           MirrorCase{"BackAuto", 0, 0, 0, 0}),
                         dodada_test::CaseName());

struct ResizeCase {
    const char *name;
    uint32_t rotation;
    uint32_t resizeMode;
};

class ResizeTest : public DeviceTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeTest, EncodeResolutionModeOneSetsTheResizeMode)
{
    g_mediaCfg.videoEncodeResolutionMode = 1;
    const RtcRotationParam rotation{0, GetParam().rotation, 0, 0};
    ASSERT_EQ(MediaCtrlSetRotation(id, &rotation), 0U);
    ASSERT_EQ(media.Count("MEDIA_SetVideoCaps"), 2U);
    const MediaVideoCaps caps = LastVideoCaps();
    EXPECT_EQ(caps.uiParamMask, 0x20U);
    EXPECT_EQ(caps.stVideoProcess.uiParamMask, 0x20000000U);
    EXPECT_EQ(caps.stVideoProcess.switchInfo.uiParamMask, 1U);
    EXPECT_EQ(caps.stVideoProcess.switchInfo.enResizeMode, GetParam().resizeMode);
}

INSTANTIATE_TEST_SUITE_P(Rotations, ResizeTest,
                         ::testing::Values(ResizeCase{"Upright", 0, 2}, ResizeCase{"Sideways", 1, 5},
                                           ResizeCase{"UpsideDown", 2, 2}, ResizeCase{"OtherSideways", 3, 5},
                                           ResizeCase{"Degrees", 90, 0}),
                         dodada_test::CaseName());

TEST_F(DeviceTest, RotationWithoutCameraOrWithExternalVideo)
{
    const RtcRotationParam none{MEDIA_CTRL_CAPTURE_INDEX_NONE, 1, 0, 0};
    ASSERT_EQ(MediaCtrlSetRotation(id, &none), 0U);
    const MediaVideoCaps caps = LastVideoCaps();
    EXPECT_EQ(caps.uiParamMask, 0x1U);
    EXPECT_EQ(caps.stVideoDevice.uiParamMask, 0U);
    EXPECT_EQ(MediaCtrlSetRotation(id, nullptr), 3U);
    MediaCtrlSetExtVideoCapture(1);
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlSwitchCamera(&none), 0U);
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 0U);
    EXPECT_EQ(MediaCtrlSwitchCamera(nullptr), 3U);
}

TEST_F(DeviceTest, SwitchCameraRotatesEveryBlockAndGoesOnAfterAFailure)
{
    MediaCtrlCbId second = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreate("room-2", &second), 0U);
    media.QueueResults("MEDIA_SetVideoCaps", {1, 0});
    const RtcRotationParam rotation{1, 0, 1, 0};
    EXPECT_EQ(MediaCtrlSwitchCamera(&rotation), 0U);
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 2U);
}

TEST_F(DeviceTest, CaptureAndDisplayParameters)
{
    const RtcCaptureParam capture{2, 3};
    ASSERT_EQ(MediaCtrlSetCaptureParamProc(id, &capture), 0U);
    MediaVideoCaps caps = LastVideoCaps();
    EXPECT_EQ(caps.stVideoDevice.uiParamMask, 0x14U);
    EXPECT_EQ(caps.stVideoDevice.enCameraPosition, 2U);
    EXPECT_EQ(MediaCtrlSetCaptureParamProc(id, nullptr), 3U);

    const RtcRenderParam local{1, 0, 1, 2, 3};
    ASSERT_EQ(MediaCtrlSetDisplayParamProc(id, &local), 0U);
    caps = LastVideoCaps();
    EXPECT_EQ(caps.uiParamMask, 0x2U);
    EXPECT_EQ(caps.stVideoLclRender.uiParamMask, 0x74U);
    EXPECT_EQ(caps.stVideoLclRender.uiDisplayType, 1U);
    EXPECT_EQ(caps.stVideoLclRender.uiDevideOrientation, 3U);

    // The remote display settings apply to every watched stream.
    block->downStreams[0].inUse = 1;
    block->downStreams[0].ssrc = 4000;
    std::strcpy(block->downStreams[0].userId, "bob");
    media.SetDistributeBandwidth(4000, 750);
    const RtcRenderParam remote{0, 2, 1, 2, 1};
    ASSERT_EQ(MediaCtrlSetDisplayParamProc(id, &remote), 0U);
    EXPECT_EQ(block->remoteDisplayParam.displayMode, 2U);
    ASSERT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
    const auto down = media.Calls("MEDIA_UpdateStream").back().Branch<MediaVideoDownStreamParam>();
    EXPECT_EQ(down.uiStreamNum, 1U);
    EXPECT_EQ(down.stDownStream[0].ulLable, 4000U);
    EXPECT_EQ(down.stDownStream[0].uiRmtDisplayType, 0U) << "display mode 2 converted";
    EXPECT_EQ(down.stDownStream[0].uiRmtRotateType, 1U);
    EXPECT_EQ(block->downStreams[0].assignedBandwidth, 750U) << "the granted bandwidth copied back";
    media.SetResult("MEDIA_UpdateStream", 1);
    EXPECT_EQ(MediaCtrlSetDisplayParamProc(id, &remote), 0U) << "a failed update is only logged";
    EXPECT_EQ(MediaCtrlSetDisplayParamProc(4, &remote), 3U);
}

TEST_F(DeviceTest, LocalAudioOnAndOff)
{
    block->negotiated.audio.sendSsrcBegin = 5000;
    block->localAudioStreamUid = 77;
    ASSERT_EQ(MediaCtrlEnableLocalAudioProc(id, 1), 0U);
    auto up = media.Calls("MEDIA_UpdateStream").back().Branch<MediaAudioStreamParam>();
    EXPECT_EQ(up.uiStreamNum, 1U);
    EXPECT_EQ(up.bNeedCallBack, 1U);
    EXPECT_EQ(up.uiUserNo, 77U);
    EXPECT_NE(block->localAudioStartTime, 0U);
    EXPECT_EQ(fake.Count("MediaCtrlTrackPushStream:0:0:0:5000"), 1U);

    ASSERT_EQ(MediaCtrlEnableLocalAudioProc(id, 0), 0U);
    up = media.Calls("MEDIA_UpdateStream").back().Branch<MediaAudioStreamParam>();
    EXPECT_EQ(up.uiStreamNum, 0U);
    EXPECT_EQ(up.stAudioStream.uiSsrc, 5000U);
    EXPECT_EQ(fake.Count("MediaCtrlTrackPushStream:0:0:2:5000"), 1U);
    media.SetResult("MEDIA_UpdateStream", 1);
    EXPECT_EQ(MediaCtrlEnableLocalAudioProc(id, 0), 6U);
    EXPECT_EQ(MediaCtrlEnableLocalAudioProc(id, 1), 6U);
    EXPECT_EQ(MediaCtrlEnableLocalAudioProc(4, 1), 3U);
}

TEST_F(DeviceTest, LocalVideoAndStillImage)
{
    ASSERT_EQ(MediaCtrlEnableLocalVideoProc(id, 0), 0U);
    EXPECT_EQ(g_mediaCfg.localVideoEnabled, 0U);
    ASSERT_EQ(MediaCtrlEnableLocalVideoProc(id, 1), 0U);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"MediaCtrlCloseCaptureForce:0", "MediaCtrlOpenCapture:0:1"}));
    ASSERT_EQ(MediaCtrlEnableLocalVideoProc(4, 0), 0U);
    EXPECT_EQ(g_mediaCfg.localVideoEnabled, 0U) << "stored for a later block";

    ASSERT_EQ(MediaCtrlEnableLocalVideoProcForMeeting(id, 0, 1), 0U);
    EXPECT_EQ(LastVideoCaps().stVideoDevice.enCaptureType, 1U);
    EXPECT_EQ(LastVideoCaps().stVideoDevice.uiReserved, 1U) << "the option word after the capture type";
    EXPECT_EQ(g_mediaCfg.localVideoEnabledForMeeting, 1U);

    ASSERT_EQ(MediaCtrlSetImageProc(id, "/img/mute.png", 5), 0U);
    MediaVideoCaps caps = LastVideoCaps();
    EXPECT_EQ(caps.stVideoDevice.uiParamMask, 0x22U);
    EXPECT_STREQ(caps.stVideoDevice.defaultImage, "/img/mute.png");
    EXPECT_EQ(caps.stVideoDevice.usImageFrameRate, 5U);
    EXPECT_EQ(MediaCtrlSetImageProc(id, std::string(300, 'p').c_str(), 5), 3U);
    EXPECT_EQ(MediaCtrlSetImageProc(4, "/x", 5), 3U);

    fake.calls.clear();
    ASSERT_EQ(MediaCtrlEnableImageProc(id, 0), 0U);
    EXPECT_EQ(LastVideoCaps().stVideoDevice.enCaptureType, 0U);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"MediaCtrlOpenCapture:0:0"});

    media.ClearCalls();
    MediaCtrlSetExtVideoCapture(1);
    EXPECT_EQ(MediaCtrlEnableImageProc(id, 1), 0U);
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 0U) << "external video: nothing changes";
}

TEST_F(DeviceTest, AudioEngineSwitches)
{
    ASSERT_EQ(MediaCtrlSetShareSound(1), 0U);
    MediaAudioCaps caps = LastAudioCaps();
    EXPECT_EQ(caps.uiParamMask, 0x2U);
    EXPECT_EQ(caps.stAudioParams.uiParamMask, 0x20U);
    EXPECT_EQ(caps.stAudioParams.bOpenBGMShare, 1U);
    ASSERT_EQ(MediaCtrlEnableHowlingDetect(1), 0U);
    EXPECT_EQ(LastAudioCaps().stAudioParams.uiParamMask, 0x80U);
    ASSERT_EQ(MediaCtrlEnableAudio3ANewVersion(2), 0U);
    caps = LastAudioCaps();
    EXPECT_EQ(caps.stAudioParams.uiParamMask, 0x800U);
    EXPECT_EQ(caps.stAudioParams.iVqeVersion, 2U);
    media.SetResult("MEDIA_SetAudioCaps", 1);
    EXPECT_EQ(MediaCtrlSetShareSound(0), 16U);
    EXPECT_EQ(MediaCtrlEnableHowlingDetect(0), 1U) << "the media layer's result";
}

TEST_F(DeviceTest, ExternalAudioReset)
{
    g_mediaCfg.rawDataRreProcessVideoFrameOutFun = [](MediaSessionId, MediaRawFrame *) {};
    MediaCtrlResetAudioExtState();
    const MediaAudioCaps caps = LastAudioCaps();
    EXPECT_EQ(caps.uiParamMask, 0x81U);
    EXPECT_EQ(caps.stAudioDevice.uiParamMask, 0x30U);
    EXPECT_EQ(caps.stAudioCallbacks.uiParamMask, 0x27U);
    EXPECT_EQ(g_mediaCfg.rawDataRreProcessVideoFrameOutFun, nullptr);
    ASSERT_EQ(MediaCtrlCloseAudioExternal(1), 0U);
    EXPECT_EQ(LastAudioCaps().stAudioDevice.uiParamMask, 0x10U);
}

TEST_F(DeviceTest, RemoteFrameOutputs)
{
    MediaFrameCallback cb = [](MediaSessionId, MediaRawFrame *) {};
    MediaCtrlCbId preview = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreateForPreview(&preview), 0U);
    EXPECT_EQ(MediaCtrlSetAllRemoteAudioExtFrameOut(cb), 0U);
    ASSERT_EQ(media.Count("MEDIA_SetAudioCaps"), 1U) << "room blocks only";
    MediaAudioCaps caps = LastAudioCaps();
    EXPECT_EQ(caps.uiSessionID, kSession);
    EXPECT_EQ(caps.stAudioDevice.iOutputSamplesPerSec, 48000);
    EXPECT_EQ(caps.stAudioCallbacks.pfnExternalPlay, cb);

    EXPECT_EQ(MediaCtrlSetAllRemoteVideoExtFrameOut(3, cb), 0U);
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 0U);
    g_mediaCfg.localVideoOutFormat = 2;
    EXPECT_EQ(MediaCtrlSetAllRemoteVideoExtFrameOut(1, cb), 0U);
    MediaVideoCaps video = LastVideoCaps();
    EXPECT_EQ(video.uiParamMask, 0x4U);
    EXPECT_EQ(video.stVideoCalbacks.uiExtDataFormat, 201U);
    EXPECT_EQ(MediaCtrlSetAllRemoteVideoExtFrameOut(2, nullptr), 0U);
    video = LastVideoCaps();
    EXPECT_EQ(video.uiParamMask, 0x8U);
    EXPECT_EQ(video.stDataCallbacks.pfnDecoderOutput, nullptr);
    media.SetResult("MEDIA_SetVideoCaps", 1);
    EXPECT_EQ(MediaCtrlSetAllRemoteVideoExtFrameOut(1, cb), 15U);
}

TEST_F(DeviceTest, RoomForwardersPassTheBlockOrNone)
{
    MediaCtrlSetMediaProcessEnable("room", nullptr);
    MediaCtrlSetMediaProcessEnable("gone", nullptr);
    MediaCtrlSetExtEncryptionConfig(nullptr, 1, nullptr, nullptr);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"MediaCtrlSetMediaProcessEnableProc:room",
                                                    "MediaCtrlSetMediaProcessEnableProc:none",
                                                    "MediaCtrlSetExtEncryptionConfigProc:none:1"}));
}

TEST_F(DeviceTest, ReceivedPacketsGoToTheMediaLayer)
{
    uint8_t packet[12] = {0x80, 0x70};
    EXPECT_EQ(MediaCtrlRecvPacketCallBack(kSession, 2, packet, sizeof(packet)), 0);
    const auto calls = media.Calls("MEDIA_RecvPacket");
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].args[0], kSession);
    EXPECT_EQ(calls[0].args[1], 2U);
    EXPECT_EQ(calls[0].bytes.size(), sizeof(packet));
    media.SetResult("MEDIA_RecvPacket", MEDIA_ERR_INVALID);
    EXPECT_EQ(MediaCtrlRecvPacketCallBack(99, 0, packet, sizeof(packet)), -1);
}

}  // namespace
