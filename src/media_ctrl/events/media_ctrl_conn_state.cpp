// Media control: device, volume, local state, alarm and media connection
// reports.
#include "media_ctrl/events/media_ctrl_conn_state.h"

#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kErrConvert = 15;
constexpr uint32_t kOutputDevice = 0;
constexpr uint32_t kInputDevice = 1;
constexpr uint16_t kVideoDevice = 2;
constexpr uint32_t kEventAudioAlarm = 7;
constexpr uint32_t kEventVideoAlarm = 1005;
// Alarm type that, on a video event, also clears the block's captureOn flag.
constexpr uint32_t kCaptureStoppedAlarm = 500;
// This state and the two reasons below are compared after mapping, in the service's numbering: the
// media layer's state 3 arrives here as 2.
constexpr uint32_t kStateFailed = 2;
constexpr uint32_t kReasonDisabled = 2;
constexpr uint32_t kReasonEnabled = 3;
// Number of rows in the table below, which is indexed by state value, so its rows must stay in the
// order of MEDIA_CTRL_CONN_CONNECTED (0) to MEDIA_CTRL_CONN_OPENED (4).
constexpr uint32_t kStates = 5;

// Heartbeat transitions: [current state][0 received, 1 lost].
constexpr uint32_t kHeartbeatTable[kStates][2] = {
    {MEDIA_CTRL_CONN_CONNECTED, MEDIA_CTRL_CONN_INTERRUPTED}, {MEDIA_CTRL_CONN_RECOVERED, MEDIA_CTRL_CONN_FAILED},
    {MEDIA_CTRL_CONN_RECOVERED, MEDIA_CTRL_CONN_INTERRUPTED}, {MEDIA_CTRL_CONN_RECOVERED, MEDIA_CTRL_CONN_INTERRUPTED},
    {MEDIA_CTRL_CONN_CONNECTED, MEDIA_CTRL_CONN_FAILED},
};

struct ReasonMap {
    uint32_t from;
    uint32_t to;
};
// Not one to one: 1 and 13 both become 1, and 3 has no entry, so an audio report with error 3 is
// refused. The video table numbers its errors differently: 5 becomes 4 here but 1 there.
constexpr ReasonMap kAudioReasons[] = {{0, 0}, {1, 1}, {2, 2},  {4, 3},   {5, 4},   {6, 5},  {7, 6},
                                       {8, 7}, {9, 8}, {10, 9}, {11, 10}, {12, 11}, {13, 1}};
constexpr ReasonMap kVideoReasons[] = {{0, 0},   {1, 1},   {2, 2},   {4, 3},   {5, 1},   {100, 4},
                                       {101, 5}, {102, 6}, {103, 7}, {104, 8}, {105, 9}, {109, 1}};
// State 2 is absent, so LocalStateChanged drops it with a warning and sends no report.
constexpr ReasonMap kLocalStates[] = {{0, 0}, {1, 1}, {3, 2}};

// Scans the table for the first pair whose from matches. On a miss it returns false and leaves *to
// as it was, so callers must test the result before they use the value.
template <size_t N>
bool MapValue(const ReasonMap (&table)[N], uint32_t from, uint32_t *to)
{
    for (const ReasonMap &entry : table) {
        if (entry.from == from) {
            *to = entry.to;
            return true;
        }
    }
    return false;
}

MediaCtrlCbBlock *BlockOf(uint32_t sessionId)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    return block;
}

// Gives -1 when there is no block, so the volume, device and exception reports still go out for an
// unknown session, only without a room.
int32_t RoomHandleOf(const MediaCtrlCbBlock *block)
{
    return block == nullptr ? -1 : static_cast<int32_t>(block->roomHandle);
}

// Device state 1 gives 0, 2 gives 2.
bool MapDeviceState(uint32_t state, uint16_t *out)
{
    if (state != 1 && state != 2) {
        RTC_LOG_ERR("unmatched device state:%d", static_cast<int>(state));
        return false;
    }
    *out = state == 1 ? 0 : 2;
    return true;
}

// The source array may be full without a terminator, so its length is measured with a bound. dest
// must have room for MEDIA_CTRL_DEVICE_ID_LEN bytes; a name that does not fit makes the copy fail
// and gives false.
bool CopyName(char *dest, const char (&name)[MEDIA_DEVICE_NAME_LEN])
{
    return strncpy_s(dest, MEDIA_CTRL_DEVICE_ID_LEN, name, strnlen(name, MEDIA_DEVICE_NAME_LEN)) == 0;
}

// Shared path for local audio and video; audio picks the reason table, the configuration flag and
// the report type. State and reason must both map before the configuration is touched or the
// service is told, so a refused input changes nothing.
uint32_t LocalStateChanged(const MediaLocalStateInfo *info, bool audio)
{
    if (info == nullptr) {
        RTC_LOG_ERR(audio ? "audioLocalStateInfo is null!" : "videoLocalStateInfo is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlLocalStateInfo out{};
    if (!MapValue(kLocalStates, info->state, &out.state)) {
        // A state of the media layer that the application is not told of.
        RTC_LOG_WARN("unmatched state:%d", static_cast<int>(info->state));
        return MEDIA_CTRL_ERR_PARAM;
    }
    const bool mapped =
        audio ? MapValue(kAudioReasons, info->error, &out.reason) : MapValue(kVideoReasons, info->error, &out.reason);
    if (!mapped) {
        RTC_LOG_ERR("unmatched error:%d", static_cast<int>(info->error));
        return MEDIA_CTRL_ERR_PARAM;
    }
    RTC_LOG_INF(audio ? "local audio state:%d, reason:%d" : "local video state:%d, reason:%d",
                static_cast<int>(out.state), static_cast<int>(out.reason));
    // The flag is in the global configuration, not in a session's block; these reports carry no
    // session either.
    uint32_t &enabled = audio ? g_mediaCfg.localAudioEnabled : g_mediaCfg.localVideoEnabled;
    // Failure for reason 2 records the medium as disabled and failure for reason 3 as enabled;
    // other pairs leave the flag. For example, state 3 with error 2 maps to (2, 2) and stores 0,
    // and with error 4 maps to (2, 3) and stores 1.
    if (out.state == kStateFailed && out.reason == kReasonDisabled) {
        enabled = 0;
    } else if (out.state == kStateFailed && out.reason == kReasonEnabled) {
        enabled = 1;
    }
    MediaCtrlNotifyService(audio ? MEDIA_CTRL_NTF_LOCAL_AUDIO_STATE : MEDIA_CTRL_NTF_LOCAL_VIDEO_STATE, 0, &out,
                           sizeof(out));
    return MEDIA_CTRL_OK;
}

// The media sockets' packet-notify thread reports its packet states here;
// installed when the library is loaded, before the thread can start.
__attribute__((constructor)) void HandThePacketStateReportToTheMediaSockets()
{
    RtcMediaSetPacketStateHook(&MediaNotifyPacketState);
}

}  // namespace

extern "C" {

uint32_t MediaCtrlAudioVolumeChanged(uint32_t sessionId, uint32_t deviceType, const MediaVolumeInfo *volume)
{
    const int32_t roomHandle = RoomHandleOf(BlockOf(sessionId));
    if (volume == nullptr) {
        RTC_LOG_ERR("audioVolume is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (deviceType != kOutputDevice && deviceType != kInputDevice) {
        RTC_LOG_ERR("unmatched deviceType:%u", deviceType);
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlVolumeInfo out{};
    out.deviceType = static_cast<uint16_t>(deviceType);
    out.volume = volume->uiVolume;
    out.muted = static_cast<uint8_t>(volume->bMute & 0xFFU);
    if (deviceType == kOutputDevice) {
        RTC_LOG_DBG("volume changed, device type:%u, volume:%u, muted:%u", deviceType, out.volume, out.muted);
    }
    MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_VOLUME, roomHandle, 0, &out, sizeof(out));
    return MEDIA_CTRL_OK;
}

// Takes the camera record for audio devices as well, but reads just its state and name; the
// numeric uiDeviceID is not used here.
uint32_t MediaCtrlAudioDeviceChanged(uint32_t sessionId, uint32_t deviceType, const MediaCameraStateInfo *device)
{
    const int32_t roomHandle = RoomHandleOf(BlockOf(sessionId));
    if (device == nullptr) {
        RTC_LOG_ERR("videoDeviceChangedInfo is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (deviceType != kOutputDevice && deviceType != kInputDevice) {
        RTC_LOG_ERR("unmatched deviceType:%u", deviceType);
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlDeviceStateInfo out{};
    out.deviceType = static_cast<uint16_t>(deviceType);
    if (!MapDeviceState(device->enCameraState, &out.deviceState)) {
        return kErrConvert;
    }
    // An audio device's name serves as its id.
    if (!CopyName(out.deviceId, device->strName) || !CopyName(out.deviceName, device->strName)) {
        RTC_LOG_ERR("memcpy_s failed! device name:%.*s", static_cast<int>(MEDIA_DEVICE_NAME_LEN), device->strName);
        return kErrConvert;
    }
    RTC_LOG_DBG("device state changed, device type:%u, device id:%s, device state:%u", deviceType, out.deviceId,
                out.deviceState);
    MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_DEVICE_STATE, roomHandle, 0, &out, sizeof(out));
    return MEDIA_CTRL_OK;
}

// Unlike the audio handler it has no type to check, and the device id is the decimal text of
// uiDeviceID, so 3 becomes "3", with the name kept apart.
uint32_t MediaCtrlVideoDeviceChanged(uint32_t sessionId, const MediaCameraStateInfo *device)
{
    const int32_t roomHandle = RoomHandleOf(BlockOf(sessionId));
    if (device == nullptr) {
        RTC_LOG_ERR("videoDeviceChangedInfo is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlDeviceStateInfo out{};
    out.deviceType = kVideoDevice;
    if (!MapDeviceState(device->enCameraState, &out.deviceState)) {
        return kErrConvert;
    }
    const int printed = snprintf_s(out.deviceId, sizeof(out.deviceId), sizeof(out.deviceId) - 1U, "%u",
                                   device->uiDeviceID);
    if (printed < 0) {
        RTC_LOG_ERR("snprintf_s video device failed! ret:%d, deviceId:%u", printed, device->uiDeviceID);
        return kErrConvert;
    }
    if (!CopyName(out.deviceName, device->strName)) {
        RTC_LOG_ERR("memcpy_s video device failed! deviceName:%.*s", static_cast<int>(MEDIA_DEVICE_NAME_LEN),
                    device->strName);
        return kErrConvert;
    }
    RTC_LOG_DBG("device state changed, device type:%u, device id:%s, device state:%u, device name:%s",
                out.deviceType, out.deviceId, out.deviceState, out.deviceName);
    MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_DEVICE_STATE, roomHandle, 0, &out, sizeof(out));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlMobileDeviceStateChanged(uint32_t status)
{
    RTC_LOG_DBG("mobile device state changed, state:%d", static_cast<int>(status));
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_MOBILE_DEVICE, status, nullptr, 0);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlEarpieceModeChanged(uint32_t)
{
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlDefaultAudioDeviceChanged(uint32_t isInput, const char *deviceId)
{
    if (deviceId == nullptr) {
        RTC_LOG_ERR("deviceId is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    RTC_LOG_DBG("isInputDevice:%u, deviceId:%s", isInput, deviceId);
    // Counts the terminator: an id of 5 characters gives 6. The scan stops after 256 characters,
    // so the length never exceeds 257.
    const auto length = static_cast<uint32_t>(strnlen(deviceId, MEDIA_CTRL_DEVICE_ID_LEN - 1U) + 1U);
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_DEFAULT_DEVICE, isInput, const_cast<char *>(deviceId), length);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlAudioFilePlayFinished(uint32_t playIndex)
{
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_FILE_PLAY_FINISHED, playIndex, nullptr, 0);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlHowlFlag(uint32_t isUp, int32_t indicator)
{
    RTC_LOG_DBG("isUp:%u, indicator:%d", isUp, indicator);
    MediaCtrlHowlInfo out{isUp, indicator};
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_HOWL, 0, &out, sizeof(out));
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlLocalAudioStateChanged(const MediaLocalStateInfo *info)
{
    return LocalStateChanged(info, true);
}

uint32_t MediaCtrlLocalVideoStateChanged(const MediaLocalStateInfo *info)
{
    return LocalStateChanged(info, false);
}

uint32_t MediaCtrlMediaUserVolume(uint32_t, const MediaUserVolumeInfo *info)
{
    if (info == nullptr) {
        RTC_LOG_ERR("audioUserEnergy is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlUserVolumeInfo out{};
    // The source count is capped at 17 to stay inside out.entries: with 20 users the first 17 are
    // copied and the rest are left out. The report carries the capped number, so it matches the
    // filled entries.
    const uint32_t count =
        info->ucTtlUserCnt < MEDIA_CTRL_USER_VOLUME_ENTRIES ? info->ucTtlUserCnt : MEDIA_CTRL_USER_VOLUME_ENTRIES;
    for (uint32_t i = 0; i < count; ++i) {
        out.entries[i].userNo = info->stUserIdEnergy[i].ulUserNo;
        out.entries[i].energy = info->stUserIdEnergy[i].ucEnergy;
    }
    out.count = count;
    out.totalVolume = info->ucDownTtlVol;
    MediaCtrlNotifyService(MEDIA_CTRL_NTF_USER_VOLUME, 0, &out, sizeof(out));
    return MEDIA_CTRL_OK;
}

// Needs a block, because the result is stored in it and no report is sent to the service.
uint32_t MediaCtrlVideoDataFrameChange(uint32_t sessionId, uint32_t frameRate)
{
    MediaCtrlCbBlock *block = BlockOf(sessionId);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlVideoDataFrameChange Get block fail, sessionId[%u]", sessionId);
        return MEDIA_CTRL_ERR_PARAM;
    }
    // With the smoothness preference on, a new rate is accepted but the block keeps its old one.
    if (g_mediaCfg.isPreferenceSmooth != 0) {
        return MEDIA_CTRL_OK;
    }
    RTC_LOG_DBG("date frame rate changed, frameRate from[%d] to [%d]", static_cast<int>(block->auxFrameRate),
                static_cast<int>(frameRate));
    // The configured sub-stream rate is the upper limit: with 15 configured, 30 is stored as 15
    // and 8 as 8.
    const uint32_t configured = g_mediaCfg.subStreamEnc.frameRate;
    block->auxFrameRate = frameRate < configured ? frameRate : configured;
    return MEDIA_CTRL_OK;
}

// Both texts are copied before anything else takes effect, so a failed copy returns with captureOn
// unchanged and no report sent.
uint32_t MediaCtrlMediaException(uint32_t eventId, uint32_t sessionId, const MediaAlarmInfo *alarm)
{
    if (alarm == nullptr) {
        RTC_LOG_ERR("mediaException is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlExceptionInfo out{};
    out.mediaKind = eventId == kEventAudioAlarm ? 0U : eventId == kEventVideoAlarm ? 1U : 2U;
    out.type = alarm->type;
    out.ssrc = alarm->ssrc;
    out.errCode = static_cast<uint32_t>(alarm->errCode);
    const int infoRet = strncpy_s(out.errInfo, sizeof(out.errInfo), alarm->errInfo,
                                  strnlen(alarm->errInfo, sizeof(alarm->errInfo)));
    const int descRet = strncpy_s(out.typeDesc, sizeof(out.typeDesc), alarm->typeDesc,
                                  strnlen(alarm->typeDesc, sizeof(alarm->typeDesc)));
    if (infoRet != 0 || descRet != 0) {
        RTC_LOG_ERR("strcpy_s errInfo failed! ret:%d", infoRet != 0 ? infoRet : descRet);
        return MEDIA_CTRL_ERR_GENERAL;
    }
    MediaCtrlCbBlock *block = BlockOf(sessionId);
    // Runs before the notification, so the flag is already cleared when the service hears of the
    // stop. Without a block there is nothing to clear and the report still goes out.
    if (block != nullptr && out.mediaKind == 1 && alarm->type == kCaptureStoppedAlarm) {
        RTC_LOG_DBG("captureOn is set to false!");
        block->captureOn = 0;
    }
    MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_EXCEPTION, RoomHandleOf(block), eventId, &out, sizeof(out));
    return MEDIA_CTRL_OK;
}

// Reads no block and sends nothing; MediaCtrlHeartbeatEvent stores and reports the result. The
// range check keeps the table index valid.
uint32_t MediaCtrlHeartbeatNextState(uint32_t current, uint32_t lost)
{
    if (current >= kStates) {
        return current;
    }
    // From opened (4) a heartbeat gives connected (0), a loss then gives interrupted (2), and the
    // next heartbeat gives recovered (3). Further heartbeats keep it at 3: no path leads from 1, 2
    // or 3 back to 0. A loss in state 4 or 1 gives failed (1).
    return kHeartbeatTable[current][lost != 0 ? 1 : 0];
}

uint32_t MediaCtrlHeartbeatEvent(uint32_t sessionId, const MediaHeartbeatEventInfo *info)
{
    MediaCtrlCbBlock *block = BlockOf(sessionId);
    if (block == nullptr || info == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // Only reasons 1 and 2 count as a loss; every other value counts as a received heartbeat.
    const uint32_t lost = (info->reason == 1 || info->reason == 2) ? 1U : 0U;
    const uint32_t current = block->heartbeatState;
    const uint32_t next = MediaCtrlHeartbeatNextState(current, lost);
    if (next != current) {
        RTC_LOG_DBG("heartbeat state %d -> %d", static_cast<int>(current), static_cast<int>(next));
        block->heartbeatState = next;
        // Report 29 carries a 64-bit packet count when it comes from the packet-notify thread; a
        // heartbeat has none, so it sends 0 to keep the payload size the same.
        uint64_t noCount = 0;
        MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_MEDIA_CONN_STATE, RoomHandleOf(block), next, &noCount,
                                 sizeof(noCount));
    }
    return MEDIA_CTRL_OK;
}

void MediaNotifyPacketState(uint32_t sessionId, uint32_t state, uint64_t packetCount)
{
    const MediaCtrlCbId id = MediaCtrlCbFromSessionId(sessionId);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("Get block by id[%u] fail, mediaCtrlCbBlock is NULL, sessionId[%u]", id, sessionId);
        return;
    }
    RTC_LOG_INF("packet state notify, session[%u], state[%u], packetCount[%llu]", sessionId, state,
                static_cast<unsigned long long>(packetCount));
    // The state is passed on without mapping or comparison with heartbeatState, so repeated states
    // are reported too.
    MediaCtrlNotifyServiceEx(MEDIA_CTRL_NTF_MEDIA_CONN_STATE, RoomHandleOf(block), state, &packetCount,
                             sizeof(packetCount));
}

}  // extern "C"
