// Set-device records (event 9): a selected device, camera or audio route,
// mute and volume-scale changes and local video switched on or off, with
// the mute, zero-volume and camera states that decide whether a change is
// reported.
#include <string.h>

#include "media_ctrl/device/media_ctrl_device.h"
#include "stats/rtc_stats_cb.h"
#include "stats/rtc_stats_device_track.h"
#include "stats/rtc_stats_record_post.h"
#include "stats/rtc_stats_thread.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint16_t kPlayback = MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK;
constexpr uint16_t kRecording = MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING;
constexpr uint16_t kCapture = MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE;
constexpr int32_t kNoCamera = -1;
constexpr uint32_t kModeSwitch = 1;
// The globals keep four audio states: the mute state of playback and of
// recording, then the zero-volume state of each.
constexpr uint32_t kZeroVolumeSlot = 2;

uint32_t *MuteState(uint16_t type)
{
    return &RtcServiceGetTrackGlobals()->muteStates[type];
}

uint32_t *ZeroVolumeState(uint16_t type)
{
    return &RtcServiceGetTrackGlobals()->muteStates[kZeroVolumeSlot + type];
}

const char *CameraName(int32_t index)
{
    switch (index) {
        case 0: return "back camera";
        case 1: return "front camera";
        default: return "external camera";
    }
}

const char *RouteName(uint32_t route)
{
    switch (route) {
        case 0: return "speaker";
        case 1: return "bluetooth";
        case 2: return "receiver";
        case 3: return "headset";
        default: return "unkown";
    }
}

// A set-device record with the head of event 9; 0 or 1.
uint32_t NewRecord(RtcStatsSetDeviceRecord *record, uint16_t type, const char *name, uint32_t opt, uint32_t result)
{
    if (RtcStatsFillRecordHead(&record->head, RTC_STATS_EVENT_SET_DEVICE) != 0) {
        return 1;
    }
    record->type = type;
    record->opt = opt;
    record->result = result;
    const int ret = strncpy_s(record->name, sizeof(record->name), name, strnlen(name, sizeof(record->name) - 1));
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s name failed! Ret:%d", ret);
        return 1;
    }
    return 0;
}

uint32_t Post(const RtcStatsSetDeviceRecord *record)
{
    return RtcStatsPostRecord(RTC_STATS_TRACK_SET_DEVICE, record);
}

}  // namespace

extern "C" {

// Refreshes the kept mute state of a playback or recording device from
// media control (a failed reading keeps the last state).
void RtcStatsRefreshMuteState(uint16_t type)
{
    if (type != kPlayback && type != kRecording) {
        return;
    }
    uint32_t muted = 0;
    const uint32_t ret = MediaCtrlGetAudioMute(type, &muted);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlGetAudioMute failed! Ret:%u, deviceType:%u", ret, type);
        return;
    }
    *MuteState(type) = muted != 0 ? 1U : 0U;
}

uint32_t RtcServiceTrackEnableLocalVideo(uint32_t enable)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcStatsSetDeviceRecord record{};
    const uint32_t opt = enable != 0 ? RTC_STATS_OPT_VIDEO_ENABLED : RTC_STATS_OPT_VIDEO_DISABLED;
    if (NewRecord(&record, kCapture, "", opt, 0) != 0) {
        return 1;
    }
    return Post(&record);
}

uint32_t RtcServiceTrackSetDevice(uint16_t deviceType, const char *deviceId)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (deviceId == nullptr) {
        RTC_LOG_ERR("deviceId is null!");
        return 1;
    }
    char name[RTC_STATS_DEVICE_NAME_LEN] = {0};
    if (deviceType == kPlayback || deviceType == kRecording) {
        RtcStatsRefreshMuteState(deviceType);
        (void)strncpy_s(name, sizeof(name), deviceId, strnlen(deviceId, sizeof(name) - 1));
    } else if (deviceType == kCapture) {
        const uint32_t ret = MediaCtrlGetVideoDeviceNameById(deviceId, name, sizeof(name));
        if (ret != 0) {
            RTC_LOG_ERR("MediaCtrlGetVideoDeviceNameById failed! Ret:0x%x", ret);
            return 1;
        }
    } else {
        RTC_LOG_ERR("unmatched deviceType:%u", deviceType);
        return 1;
    }
    RtcStatsSetDeviceRecord record{};
    if (NewRecord(&record, deviceType, name, RTC_STATS_OPT_SELECTED, 0) != 0) {
        return 1;
    }
    return Post(&record);
}

uint32_t RtcServiceTrackSwithCamera(uint32_t captureIndex, uint32_t mode, uint32_t result)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcServiceTrackGlobals *globals = RtcServiceGetTrackGlobals();
    int32_t index = static_cast<int32_t>(captureIndex);
    if (mode == kModeSwitch) {
        if (index == globals->cameraIndex) {
            return 1;
        }
        globals->cameraIndex = index;
    } else if (globals->cameraIndex != kNoCamera) {
        index = globals->cameraIndex;
    }
    // Without a switch so far the camera the caller names is the current one.
    if (index == kNoCamera) {
        return 1;
    }
    RtcStatsSetDeviceRecord record{};
    if (NewRecord(&record, kCapture, CameraName(index), RTC_STATS_OPT_SELECTED, result) != 0) {
        return 1;
    }
    return Post(&record);
}

uint32_t RtcServiceTrackMobileRoute(uint32_t route)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcStatsSetDeviceRecord record{};
    if (NewRecord(&record, kPlayback, RouteName(route), RTC_STATS_OPT_MUTED, 0) != 0) {
        return 1;
    }
    uint32_t ret = Post(&record);
    record.type = kRecording;
    record.opt = RTC_STATS_OPT_SELECTED;
    ret += Post(&record);
    return ret;
}

uint32_t RtcServiceTrackMuted(uint16_t deviceType, uint16_t kind, uint32_t value)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (deviceType != kPlayback && deviceType != kRecording) {
        RTC_LOG_ERR("unmatched device type:%u", deviceType);
        return 1;
    }
    RtcStatsSetDeviceRecord record{};
    if (NewRecord(&record, deviceType, "", 0, 0) != 0) {
        return 1;
    }
    bool changed = false;
    if (kind == RTC_STATS_MUTED_SCALE) {
        uint32_t *state = ZeroVolumeState(deviceType);
        if (*state == 0 && value == 0) {
            record.opt = RTC_STATS_OPT_SCALE_ZERO;
            *state = 1;
            changed = true;
        } else if (*state == 1 && value != 0) {
            record.opt = RTC_STATS_OPT_SCALE_BACK;
            *state = 0;
            changed = true;
        }
    } else if (kind == RTC_STATS_MUTED_FLAG) {
        uint32_t *state = MuteState(deviceType);
        if (*state == 0 && value != 0) {
            record.opt = RTC_STATS_OPT_MUTED;
            *state = 1;
            changed = true;
        } else if (*state == 1 && value == 0) {
            record.opt = RTC_STATS_OPT_UNMUTED;
            *state = 0;
            changed = true;
        }
    } else {
        RTC_LOG_ERR("unmatched kind:%u", kind);
        return 1;
    }
    return changed ? Post(&record) : 0;
}

}  // extern "C"
