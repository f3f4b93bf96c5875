// Media control's device, volume, local state, alarm and media connection
// reports, checked at the service notify callback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/events/media_ctrl_conn_state.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "support/securec.h"
#include "named_cases.h"

namespace {

using dodada_test::PrintTo;

constexpr uint32_t kSession = 51;
constexpr int32_t kRoomHandle = 9;

struct Reported {
    uint32_t type;
    int32_t roomHandle;
    uint32_t value;
    std::vector<uint8_t> data;
    template <typename T>
    T As() const
    {
        T out{};
        std::memcpy(&out, data.data(), std::min(sizeof(T), data.size()));
        return out;
    }
};

std::vector<Reported> g_reports;

uint32_t Record(uint32_t type, int32_t roomHandle, uint32_t value, void *data, uint32_t length)
{
    const auto *bytes = static_cast<const uint8_t *>(data);
    g_reports.push_back({type, roomHandle, value, bytes == nullptr ? std::vector<uint8_t>{}
                                                                   : std::vector<uint8_t>(bytes, bytes + length)});
    return 0;
}

class ConnStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports.clear();
        MediaCtrlConfigReset();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
        ASSERT_EQ(MediaCtrlCbCreate("room", &id), 0U);
        block = MediaCtrlCbGetBlock(id);
        MediaCtrlCbSetSessionId(block, kSession);
        block->roomHandle = kRoomHandle;
        MediaCtrlSetServiceNotifyCallback(&Record);
    }
    void TearDown() override
    {
        MediaCtrlSetServiceNotifyCallback(nullptr);
        MediaCtrlCbUnInit();
    }
    MediaCtrlCbBlock *block = nullptr;
};

struct HeartbeatCase {
    const char *name;
    uint32_t from;
    uint32_t reason;  // 1 and 2 mean lost
    uint32_t to;      // == from: no report
};

const HeartbeatCase kHeartbeats[] = {
    {"OpenedAndReceivedIsConnected", 4, 0, 0},
    {"OpenedAndLostIsFailed", 4, 1, 1},
    {"ConnectedAndLostIsInterrupted", 0, 2, 2},
    {"InterruptedAndReceivedIsRecovered", 2, 0, 3},
    {"ConnectedAndReceivedStays", 0, 0, 0},
    {"FailedAndReceivedIsRecovered", 1, 3, 3},
    {"FailedAndLostStays", 1, 1, 1},
    {"RecoveredAndLostIsInterrupted", 3, 1, 2},
    {"RecoveredAndReceivedStays", 3, 0, 3},
    {"InterruptedAndLostStays", 2, 2, 2},
};

class HeartbeatTableTest : public ConnStateTest, public ::testing::WithParamInterface<HeartbeatCase> {};

TEST_P(HeartbeatTableTest, MovesTheStateAndReportsChanges)
{
    const HeartbeatCase &c = GetParam();
    block->heartbeatState = c.from;
    const MediaHeartbeatEventInfo info{0, 0, c.reason};
    EXPECT_EQ(MediaCtrlHeartbeatEvent(kSession, &info), 0U);
    EXPECT_EQ(block->heartbeatState, c.to);
    if (c.to == c.from) {
        EXPECT_TRUE(g_reports.empty());
        return;
    }
    ASSERT_EQ(g_reports.size(), 1U);
    EXPECT_EQ(g_reports[0].type, MEDIA_CTRL_NTF_MEDIA_CONN_STATE);
    EXPECT_EQ(g_reports[0].value, c.to);
    EXPECT_EQ(g_reports[0].roomHandle, kRoomHandle);
    EXPECT_EQ(g_reports[0].data, std::vector<uint8_t>(8, 0)) << "eight zero bytes as the packet count";
}

INSTANTIATE_TEST_SUITE_P(States, HeartbeatTableTest, ::testing::ValuesIn(kHeartbeats),
                         dodada_test::CaseName());

TEST_F(ConnStateTest, HeartbeatWithoutBlockOrPayloadIsRefused)
{
    const MediaHeartbeatEventInfo info{0, 0, 0};
    EXPECT_EQ(MediaCtrlHeartbeatEvent(99, &info), 3U);
    EXPECT_EQ(MediaCtrlHeartbeatEvent(kSession, nullptr), 3U);
    EXPECT_EQ(MediaCtrlHeartbeatNextState(7, 1), 7U) << "a state outside the table stays";
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(ConnStateTest, PacketStateIsReportedWithItsCountAndLeavesTheState)
{
    block->heartbeatState = MEDIA_CTRL_CONN_OPENED;
    MediaNotifyPacketState(kSession, MEDIA_CTRL_PKT_STATE_STOPPED, 123456789012ULL);
    MediaNotifyPacketState(98, MEDIA_CTRL_PKT_STATE_STOPPED, 1);
    ASSERT_EQ(g_reports.size(), 1U);
    EXPECT_EQ(g_reports[0].value, MEDIA_CTRL_PKT_STATE_STOPPED);
    EXPECT_EQ(g_reports[0].As<uint64_t>(), 123456789012ULL);
    EXPECT_EQ(block->heartbeatState, MEDIA_CTRL_CONN_OPENED);
}

TEST_F(ConnStateTest, VolumeOfBothDevicesIsReportedAndOtherDevicesRefused)
{
    const MediaVolumeInfo volume{77, 0x101};
    EXPECT_EQ(MediaCtrlAudioVolumeChanged(kSession, 1, &volume), 0U);
    EXPECT_EQ(MediaCtrlAudioVolumeChanged(kSession, 0, &volume), 0U);
    EXPECT_EQ(MediaCtrlAudioVolumeChanged(kSession, 2, &volume), 3U);
    EXPECT_EQ(MediaCtrlAudioVolumeChanged(kSession, 0, nullptr), 3U);
    ASSERT_EQ(g_reports.size(), 2U);
    const auto input = g_reports[0].As<MediaCtrlVolumeInfo>();
    EXPECT_EQ(g_reports[0].type, MEDIA_CTRL_NTF_VOLUME);
    EXPECT_EQ(input.deviceType, 1U);
    EXPECT_EQ(input.volume, 77U);
    EXPECT_EQ(input.muted, 1U) << "the low 8 bits of the mute word";
    EXPECT_EQ(g_reports[0].roomHandle, kRoomHandle);
}

struct DeviceCase {
    const char *name;
    bool video;
    uint32_t deviceType;
    uint32_t state;
    uint32_t result;
    uint16_t reportedState;
};

const DeviceCase kDevices[] = {
    {"AudioDeviceAdded", false, 1, 1, 0, 0},       {"AudioDeviceRemoved", false, 0, 2, 0, 2},
    {"AudioDeviceState3IsRefused", false, 0, 3, 15, 0}, {"AudioDeviceOfTypeVideoIsRefused", false, 2, 1, 3, 0},
    {"CameraAdded", true, 2, 1, 0, 0},             {"CameraState3IsRefused", true, 2, 3, 15, 0},
};

class DeviceStateTest : public ConnStateTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceStateTest, ReportsMappedStateOrRefuses)
{
    const DeviceCase &c = GetParam();
    MediaCameraStateInfo device{};
    ASSERT_EQ(strcpy_s(device.strName, sizeof(device.strName), "USB Headset"), 0);
    device.uiDeviceID = 4242;
    device.enCameraState = c.state;
    const uint32_t result = c.video ? MediaCtrlVideoDeviceChanged(kSession, &device)
                                    : MediaCtrlAudioDeviceChanged(kSession, c.deviceType, &device);
    EXPECT_EQ(result, c.result);
    if (c.result != 0) {
        EXPECT_TRUE(g_reports.empty());
        return;
    }
    ASSERT_EQ(g_reports.size(), 1U);
    const auto info = g_reports[0].As<MediaCtrlDeviceStateInfo>();
    EXPECT_EQ(g_reports[0].type, MEDIA_CTRL_NTF_DEVICE_STATE);
    EXPECT_EQ(info.deviceType, c.deviceType);
    EXPECT_EQ(info.deviceState, c.reportedState);
    EXPECT_STREQ(info.deviceName, "USB Headset");
    EXPECT_STREQ(info.deviceId, c.video ? "4242" : "USB Headset");
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceStateTest, ::testing::ValuesIn(kDevices),
                         dodada_test::CaseName());

struct LocalStateCase {
    const char *name;
    bool audio;
    uint32_t state;
    uint32_t reason;
    uint32_t result;
    uint32_t reportedState;
    uint32_t reportedReason;
    int enabledAfter;  // -1: unchanged (5)
};

const LocalStateCase kLocalStates[] = {
    {"AudioFailedWithReason4EnablesLocalAudio", true, 3, 4, 0, 2, 3, 1},
    {"AudioFailedWithReason2DisablesLocalAudio", true, 3, 2, 0, 2, 2, 0},
    {"AudioReason3IsRefused", true, 3, 3, 3, 0, 0, -1},
    {"AudioReason13IsReason1", true, 1, 13, 0, 1, 1, -1},
    {"VideoReason109IsReason1", false, 0, 109, 0, 0, 1, -1},
    {"VideoReason105IsReason9", false, 1, 105, 0, 1, 9, -1},
    {"State2IsRefused", false, 2, 0, 3, 0, 0, -1},
};

class LocalStateTest : public ConnStateTest, public ::testing::WithParamInterface<LocalStateCase> {};

TEST_P(LocalStateTest, MapsStateAndReason)
{
    const LocalStateCase &c = GetParam();
    uint32_t &enabled = c.audio ? g_mediaCfg.localAudioEnabled : g_mediaCfg.localVideoEnabled;
    enabled = 5;
    const MediaLocalStateInfo info{c.state, c.reason};
    EXPECT_EQ(c.audio ? MediaCtrlLocalAudioStateChanged(&info) : MediaCtrlLocalVideoStateChanged(&info), c.result);
    EXPECT_EQ(enabled, c.enabledAfter < 0 ? 5U : static_cast<uint32_t>(c.enabledAfter));
    if (c.result != 0) {
        EXPECT_TRUE(g_reports.empty());
        return;
    }
    ASSERT_EQ(g_reports.size(), 1U);
    EXPECT_EQ(g_reports[0].type, c.audio ? MEDIA_CTRL_NTF_LOCAL_AUDIO_STATE : MEDIA_CTRL_NTF_LOCAL_VIDEO_STATE);
    const auto out = g_reports[0].As<MediaCtrlLocalStateInfo>();
    EXPECT_EQ(out.state, c.reportedState);
    EXPECT_EQ(out.reason, c.reportedReason);
}

INSTANTIATE_TEST_SUITE_P(States, LocalStateTest, ::testing::ValuesIn(kLocalStates),
                         dodada_test::CaseName());

TEST_F(ConnStateTest, UserVolumeKeepsAtMost17Entries)
{
    MediaUserVolumeInfo info{};
    info.ucDownTtlVol = 66;
    info.ucTtlUserCnt = 18;
    for (uint32_t i = 0; i < MEDIA_USER_VOLUME_ENTRIES; ++i) {
        info.stUserIdEnergy[i] = {1000U + i, static_cast<uint8_t>(i)};
    }
    EXPECT_EQ(MediaCtrlMediaUserVolume(11, &info), 0U);
    ASSERT_EQ(g_reports.size(), 1U);
    const auto out = g_reports[0].As<MediaCtrlUserVolumeInfo>();
    EXPECT_EQ(out.count, 17U);
    EXPECT_EQ(out.entries[16].userNo, 1016U);
    EXPECT_EQ(out.totalVolume, 66U);
    EXPECT_EQ(MediaCtrlMediaUserVolume(11, nullptr), 3U);
}

TEST_F(ConnStateTest, CaptureStoppedAlarmClearsCaptureOnlyForItsBlock)
{
    block->captureOn = 1;
    MediaAlarmInfo alarm{};
    alarm.type = 500;
    alarm.ssrc = 7;
    alarm.errCode = -3;
    ASSERT_EQ(strcpy_s(alarm.typeDesc, sizeof(alarm.typeDesc), "capture"), 0);
    ASSERT_EQ(strcpy_s(alarm.errInfo, sizeof(alarm.errInfo), "camera stopped"), 0);
    EXPECT_EQ(MediaCtrlMediaException(1005, 0, &alarm), 0U);
    EXPECT_EQ(block->captureOn, 1U) << "session 0 has no block";
    EXPECT_EQ(MediaCtrlMediaException(1005, kSession, &alarm), 0U);
    EXPECT_EQ(block->captureOn, 0U);
    ASSERT_EQ(g_reports.size(), 2U);
    EXPECT_EQ(g_reports[0].roomHandle, -1);
    EXPECT_EQ(g_reports[1].roomHandle, kRoomHandle);
    EXPECT_EQ(g_reports[1].value, 1005U);
    const auto out = g_reports[1].As<MediaCtrlExceptionInfo>();
    EXPECT_EQ(out.mediaKind, 1U);
    EXPECT_STREQ(out.errInfo, "camera stopped");
    EXPECT_STREQ(out.typeDesc, "capture");
    EXPECT_EQ(MediaCtrlMediaException(7, kSession, nullptr), 3U);
}

TEST_F(ConnStateTest, ScreenShareFrameRateIsCappedByTheConfigurationUnlessSmooth)
{
    g_mediaCfg.subStreamEnc.frameRate = 5;
    block->auxFrameRate = 3;
    EXPECT_EQ(MediaCtrlVideoDataFrameChange(kSession, 30), 0U);
    EXPECT_EQ(block->auxFrameRate, 5U);
    EXPECT_EQ(MediaCtrlVideoDataFrameChange(kSession, 2), 0U);
    EXPECT_EQ(block->auxFrameRate, 2U);
    g_mediaCfg.isPreferenceSmooth = 1;
    EXPECT_EQ(MediaCtrlVideoDataFrameChange(kSession, 1), 0U);
    EXPECT_EQ(block->auxFrameRate, 2U);
    EXPECT_EQ(MediaCtrlVideoDataFrameChange(99, 1), 3U);
}

TEST_F(ConnStateTest, PlainReportsCarryTheirValues)
{
    EXPECT_EQ(MediaCtrlMobileDeviceStateChanged(2), 0U);
    EXPECT_EQ(MediaCtrlDefaultAudioDeviceChanged(1, "mic-1"), 0U);
    EXPECT_EQ(MediaCtrlDefaultAudioDeviceChanged(1, nullptr), 3U);
    EXPECT_EQ(MediaCtrlAudioFilePlayFinished(6), 0U);
    EXPECT_EQ(MediaCtrlHowlFlag(1, -4), 0U);
    EXPECT_EQ(MediaCtrlEarpieceModeChanged(1), 0U);
    ASSERT_EQ(g_reports.size(), 4U);
    EXPECT_EQ(g_reports[0].type, MEDIA_CTRL_NTF_MOBILE_DEVICE);
    EXPECT_EQ(g_reports[0].value, 2U);
    EXPECT_EQ(g_reports[1].type, MEDIA_CTRL_NTF_DEFAULT_DEVICE);
    EXPECT_EQ(std::string(g_reports[1].data.begin(), g_reports[1].data.end()), std::string("mic-1", 6));
    EXPECT_EQ(g_reports[2].value, 6U);
    EXPECT_EQ(g_reports[3].As<MediaCtrlHowlInfo>().indicator, -4);
}

}  // namespace
