// Device and media-state records other than set-device: the device lists
// of a join, devices that come and go, the mobile audio devices, the start
// of sending and capturing, media alarms and screen sharing.
#include <string.h>

#include "media_ctrl/device/media_ctrl_device.h"
#include "control_base/media_ctrl_notify_records.h"
#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "stats/rtc_stats_device_track.h"
#include "stats/rtc_stats_record_post.h"
#include "stats/rtc_stats_thread.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Turns device and media events into fixed-size records for the statistics thread. A typical
// producer returns early while tracking is off, checks its input, fills the head for its event
// code, copies the event's details into a zeroed record and posts it under a track id. A failed
// head stops the record. Texts from media control are cut to the record's buffers, whereas a
// joined device list that does not fit is given up as a whole.
constexpr uint32_t kAudio = 0;
constexpr const char *kListSeparator = ",";

// Links a media-control device type to the event code of its list record; the name serves the log
// alone.
struct ListKind {
    uint16_t type;
    uint16_t eventCode;
    const char *name;
};

// RtcServiceTrackDeviceList walks this table in order, so the order decides which lists are
// already posted when a later one fails.
constexpr ListKind kListKinds[] = {
    {MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK, RTC_STATS_EVENT_PLAYBACK_LIST, "RTC_DEVTYPE_AUDIO_PLAYBACK"},
    {MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING, RTC_STATS_EVENT_RECORDING_LIST, "RTC_DEVTYPE_AUDIO_RECORDING"},
    {MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE, RTC_STATS_EVENT_CAPTURE_LIST, "RTC_DEVTYPE_VIDEO_CAPTURE"},
};

// A null result makes RtcServiceTrackDevice refuse the type, so a new kind of list needs a row in
// the table.
const ListKind *FindListKind(uint16_t type)
{
    for (const ListKind &kind : kListKinds) {
        if (kind.type == type) {
            return &kind;
        }
    }
    return nullptr;
}

// Appends text to the list when it fits (the list keeps its terminator);
// false after logging.
bool Append(char *list, size_t capacity, const char *text)
{
    // The test uses >= to keep a byte for the terminator. With a capacity of 2057 and 2050
    // characters in the list, 6 more fit (2056), but 7 would make 2057 and are refused.
    if (strnlen(list, capacity) + strlen(text) >= capacity) {
        RTC_LOG_ERR("deviceList overflow!");
        return false;
    }
    const int ret = strcat_s(list, capacity, text);
    if (ret != 0) {
        RTC_LOG_ERR("deviceList strcat_s failed! Ret:0x%x", static_cast<unsigned>(ret));
        return false;
    }
    return true;
}

struct MobileState {
    const char *name;
    uint16_t state;
};

// Indexed by the caller's state, so the order of the rows matters: state 1 gives "bluetooth" with
// 0, state 2 gives "headset" with 2.
constexpr MobileState kMobileStates[] = {{"bluetooth", 2}, {"bluetooth", 0}, {"headset", 2}, {"headset", 0}};

}  // namespace

extern "C" {

// An empty list is valid: with count 0 devices may be null, and a record with no names is posted.
uint32_t RtcServiceTrackDevice(uint16_t deviceType, const RtcDeviceInfo *devices, uint32_t count)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    const ListKind *kind = FindListKind(deviceType);
    if (kind == nullptr) {
        RTC_LOG_ERR("unmatched deviceType:%u!", deviceType);
        return 1;
    }
    if (count != 0 && devices == nullptr) {
        RTC_LOG_ERR("deviceInfo is null, count:%u", count);
        return 1;
    }
    RtcStatsDeviceListRecord record{};
    if (RtcStatsFillRecordHead(&record.head, kind->eventCode) != 0) {
        return 1;
    }
    record.deviceNums = count;
    for (uint32_t i = 0; i < count; ++i) {
        // The separator goes before each name but the first, so "Mic" and "Speaker" become
        // "Mic,Speaker". When the list overflows no record is posted, so deviceNums does not
        // disagree with a shortened list.
        if (i != 0 && !Append(record.deviceList, sizeof(record.deviceList), kListSeparator)) {
            return 1;
        }
        // The name is taken through a bounded, zeroed copy because Append measures its text with
        // strlen and needs a terminator. Names are cut to 256 characters.
        char name[RTC_STATS_DEVICE_NAME_LEN] = {0};
        (void)strncpy_s(name, sizeof(name), devices[i].deviceName, strnlen(devices[i].deviceName, sizeof(name) - 1));
        if (!Append(record.deviceList, sizeof(record.deviceList), name)) {
            return 1;
        }
    }
    return RtcStatsPostRecord(RTC_STATS_TRACK_DEVICE_LIST, &record);
}

// Posts one record per table row. A list that cannot be fetched ends the loop with its code, while
// a record that fails to build or post is ignored and the next type is still tried.
uint32_t RtcServiceTrackDeviceList(void)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    for (const ListKind &kind : kListKinds) {
        RtcDeviceInfo devices[RTC_STATS_DEVICE_LIST_MAX];
        memset(devices, 0, sizeof(devices));
        // Set anew in each round, as the call receives it by pointer and may change it. The value
        // is capped afterwards, so the loop over the devices stays within the array of 20.
        uint32_t count = RTC_STATS_DEVICE_LIST_MAX;
        const uint32_t ret = MediaCtrlGetDeviceList(kind.type, devices, &count);
        if (ret != 0) {
            RTC_LOG_ERR("MediaCtrlGetDeviceList %s failed! Ret:%d", kind.name, static_cast<int32_t>(ret));
            return ret;
        }
        (void)RtcServiceTrackDevice(kind.type, devices, count < RTC_STATS_DEVICE_LIST_MAX ? count : RTC_STATS_DEVICE_LIST_MAX);
    }
    return 0;
}

// The room is checked before the tracking switch, so without a room the result is 1 even while
// tracking is off.
uint32_t RtcServiceTrackDeviceChanged(const MediaCtrlDeviceStateInfo *info, uint32_t removed)
{
    if (RtcServiceGetRoomCtrlCB() == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    if (info == nullptr) {
        RTC_LOG_ERR("deviceChangedInfo is null!");
        return 1;
    }
    // Losing the current device can change the mute state that applies to its type, so the kept
    // state is refreshed before the record is built.
    if (removed == 1) {
        RTC_LOG_INF("current device disabled or unplugged, device type:%u", info->deviceType);
        RtcStatsRefreshMuteState(info->deviceType);
    }
    RtcStatsDeviceChangedRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_DEVICE_CHANGED) != 0) {
        return 1;
    }
    record.type = info->deviceType;
    record.state = info->deviceState;
    // Copies at most 256 bytes without a terminator; the zeroed record supplies it.
    const int ret = memcpy_s(record.name, sizeof(record.name), info->deviceName,
                             strnlen(info->deviceName, sizeof(record.name) - 1));
    if (ret != 0) {
        RTC_LOG_ERR("memcpy_s failed! Ret:0x%x", static_cast<unsigned>(ret));
        return 1;
    }
    return RtcStatsPostRecord(RTC_STATS_TRACK_DEVICE_CHANGED, &record);
}

uint32_t RtcServiceTrackMobileDeviceState(uint32_t state)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcStatsDeviceChangedRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_DEVICE_CHANGED) != 0) {
        return 1;
    }
    record.type = MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK;
    // Has to stay ahead of the table reads below, which use state as the index.
    if (state >= sizeof(kMobileStates) / sizeof(kMobileStates[0])) {
        RTC_LOG_ERR("unmatched mobile device state:%u", state);
        return 1;
    }
    const int ret = strcpy_s(record.name, sizeof(record.name), kMobileStates[state].name);
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s failed for state:%u, Ret:0x%x", state, static_cast<unsigned>(ret));
        return 1;
    }
    record.state = kMobileStates[state].state;
    return RtcStatsPostRecord(RTC_STATS_TRACK_DEVICE_CHANGED, &record);
}

uint32_t RtcServiceTrackStartEncoder(void *data)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    const auto *info = static_cast<const MediaCtrlEncoderStartInfo *>(data);
    if (info == nullptr) {
        RTC_LOG_ERR("encoderStartNotify is null!");
        return 1;
    }
    RtcStatsStartSendingRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_START_SENDING) != 0) {
        return 1;
    }
    record.type = static_cast<uint8_t>(info->mediaKind);
    // One less than the buffer, leaving room for the terminator. The longest video text is three
    // 10-digit numbers and two separators, 32 characters, which just fills the 33 bytes.
    const size_t bound = sizeof(record.opt) - 1;
    // The meaning of opt depends on the media kind: audio at 48000 gives "48000", while ssrc 1234
    // with height 720 and width 1280 gives "1234:720*1280". Height comes before width.
    if (info->mediaKind == kAudio) {
        if (snprintf_s(record.opt, sizeof(record.opt), bound, "%u", info->uiSampleRate) < 0) {
            RTC_LOG_ERR("snprintf_s failed! sample rate:%u", info->uiSampleRate);
            return 1;
        }
    } else if (snprintf_s(record.opt, sizeof(record.opt), bound, "%u:%u*%u", info->uiSsrc, info->uiHeight,
                          info->uiWidth) < 0) {
        RTC_LOG_ERR("snprintf_s failed! ssrc:%u, height:%u, width:%u", info->uiSsrc, info->uiHeight, info->uiWidth);
        return 1;
    }
    return RtcStatsPostRecord(RTC_STATS_TRACK_START_SENDING, &record);
}

uint32_t RtcServiceTrackStartCapture(void *data)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    const auto *info = static_cast<const MediaCtrlCaptureStartInfo *>(data);
    if (info == nullptr) {
        RTC_LOG_ERR("captureStartNotify is null!");
        return 1;
    }
    RtcStatsStartCaptureRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_START_CAPTURE) != 0) {
        return 1;
    }
    record.type = static_cast<uint8_t>(info->mediaKind);
    // Longer names are cut to 256 characters instead of failing the record.
    const int ret = strncpy_s(record.devName, sizeof(record.devName), info->deviceName,
                              strnlen(info->deviceName, sizeof(record.devName) - 1));
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s devname failed! Ret:%d", ret);
        return 1;
    }
    return RtcStatsPostRecord(RTC_STATS_TRACK_START_CAPTURE, &record);
}

// Decides whose user id the alarm record carries: 501 is local, 503 remote, and a number not
// listed, such as 7, is other.
uint32_t RtcServiceSortMediaExceptionAlarmType(uint32_t alarmType, uint8_t *cls)
{
    if (cls == nullptr) {
        RTC_LOG_ERR("result is null!");
        return 1;
    }
    switch (alarmType) {
        case 1:
        case 2:
        case 500:
        case 501: *cls = RTC_STATS_ALARM_LOCAL; break;
        case 502:
        case 503: *cls = RTC_STATS_ALARM_REMOTE; break;
        default: *cls = RTC_STATS_ALARM_OTHER; break;
    }
    return 0;
}

uint32_t RtcServiceTrackMediaException(void *data)
{
    // Checked before the tracking switch, so null gives 1 even while tracking is off.
    const auto *alarm = static_cast<const MediaCtrlExceptionInfo *>(data);
    if (alarm == nullptr) {
        RTC_LOG_ERR("mediaException is null!");
        return 1;
    }
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcStatsMediaExceptionRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_MEDIA_EXCEPTION) != 0) {
        return 1;
    }
    record.type = static_cast<uint8_t>(alarm->mediaKind);
    // In the class "other" neither branch below runs and muid stays empty.
    uint8_t cls = RTC_STATS_ALARM_OTHER;
    (void)RtcServiceSortMediaExceptionAlarmType(alarm->type, &cls);
    if (cls == RTC_STATS_ALARM_REMOTE) {
        // The owner of a remote stream; the id stays empty when none is found.
        (void)MediaCtrlGetUserIdBySsrc(record.head.roomId, alarm->ssrc, alarm->mediaKind, record.muid,
                                       sizeof(record.muid));
    } else if (cls == RTC_STATS_ALARM_LOCAL) {
        // The local user's id comes from the record's own head, so the head has to be filled
        // before this point.
        const int ret = strcpy_s(record.muid, sizeof(record.muid), record.head.userId);
        if (ret != 0) {
            RTC_LOG_ERR("strcpy_s errInfo failed! Ret:%d", ret);
            return 0;
        }
    }
    int ret = strncpy_s(record.errLog, sizeof(record.errLog), alarm->errInfo,
                        strnlen(alarm->errInfo, sizeof(record.errLog) - 1));
    // The codes are combined with OR, so a failure of either copy remains visible in the single
    // test that follows.
    ret |= strncpy_s(record.typeDesc, sizeof(record.typeDesc), alarm->typeDesc,
                     strnlen(alarm->typeDesc, sizeof(record.typeDesc) - 1));
    if (ret != 0) {
        RTC_LOG_ERR("strcpy_s errInfo failed! Ret:%d", ret);
        return 1;
    }
    return RtcStatsPostRecord(RTC_STATS_TRACK_MEDIA_EXCEPTION, &record);
}

uint32_t RtcServiceTrackScreenShare(uint32_t start, const char *requestId)
{
    if (rtcStatsIsEnable() == 0) {
        return 0;
    }
    RtcStatsScreenShareRecord record{};
    if (RtcStatsFillRecordHead(&record.head, RTC_STATS_EVENT_SCREEN_SHARE) != 0) {
        return 1;
    }
    // Only a start of exactly 1 is written as action 0; other values count as a stop and give 1.
    record.action = start == 1 ? 0 : 1;
    // An empty or missing request id is logged; the record still goes.
    if (snprintf_s(record.requestId, sizeof(record.requestId), sizeof(record.requestId) - 1, "%s",
                   requestId != nullptr ? requestId : "") < 1) {
        RTC_LOG_ERR("requestId snprintf_s failed!");
    }
    RTC_LOG_INF("requestID:%s, action:%d", record.requestId, static_cast<int32_t>(record.action));
    return RtcStatsPostRecord(RTC_STATS_TRACK_SCREEN_SHARE, &record);
}

}  // extern "C"
