// The error table, its lookup, the media-control code conversion and the
// error notifies.
#include "control_base/rtc_error_code.h"

#include <atomic>
#include <cstring>

#include "control_base/rtc_service_msg.h"
#include "http/log_upload_error_count.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

struct ErrorEntry {
    uint32_t code;
    const char *msg;
};

// Linear table in a fixed order (not sorted by code); the first equal code
// wins. The terminating entry is not part of the table proper.
constexpr ErrorEntry kErrorTable[] = {
    {RTC_ERR_CODE_SUCCESS, "success."},
    {RTC_ERR_CODE_SYSTEM_ERROR, "SDK system error!"},
    {RTC_ERR_CODE_MSG_TOO_LARGE, "msg too large!"},
    {RTC_ERR_CODE_MEMORY_NOT_ENOUGH, "memory not enough!"},
    {RTC_ERR_CODE_SYN_SEND_MSG_ERROR, "synchronous send-msg error!"},
    {RTC_ERR_CODE_PARAM_ERROR, "param error!"},
    {RTC_ERR_CODE_WRONG_ORDER, "api called in wrong order!"},
    {RTC_ERR_CODE_SETUP_LOCAL_VIEW_FAIL, "setup local view failed, check if role type is player!"},
    {RTC_ERR_CODE_START_REMOTE_VIEW_FAIL,
     "start remote stream view failed, check if role type is publisher or room status is correct!"},
    {RTC_ERR_CODE_NO_MEDIA_PORT, "no available media port!"},
    {RTC_ERR_CODE_MAX_REMOTE_VIEWS, "maximum number of remote views reached!"},
    {RTC_ERR_CODE_MEDIA_NEGOTIATION_FAIL, "media negotiation failed!"},
    {RTC_ERR_CODE_SERVER_NO_RESPONSE, "server has no response!"},
    {RTC_ERR_CODE_USER_ROLE_CHANGE_FAIL, "user role change failed, try again later!"},
    {RTC_ERR_CODE_JOIN_ROOM_FAIL, "join room failed, make sure server address and network settings are correct!"},
    {RTC_ERR_CODE_ROOM_NOT_IDLE, "the room is not in idle status, try again later!"},
    {RTC_ERR_CODE_JOIN_ROOM_SERVER_ERROR, "join room failed due to server error!"},
    {RTC_ERR_CODE_SERVICE_UNREACHABLE, "service unreachable(503)!"},
    {RTC_ERR_CODE_AUTH_FAIL, "authorization failed, appId may not exist or signature could be wrong!"},
    {RTC_ERR_CODE_AUTH_RETRY_LATER, "authorization failed, try again later"},
    {RTC_ERR_CODE_AUTH_CLOCK_NOT_SYNC, "authorization failed, need to synchronize clock!"},
    {RTC_ERR_CODE_URL_NOT_RIGHT, "url not right(400)!"},
    {RTC_ERR_CODE_KICKED_OFF, "user has been kicked off and the SDK is leaving room!"},
    {RTC_ERR_CODE_SCREEN_CAPTURE_FAIL, "screen capture operate failed, try again later!"},
    {RTC_ERR_CODE_IN_EXT_MEDIA_OUTPUT, "in ext media output, disable the operation!"},
    {RTC_ERR_CODE_RECONNECT_FAIL, "reconnect failed and the SDK is leaving room!"},
    {RTC_ERR_CODE_SERVER_BREAKDOWN, "server is breakdown and the SDK is leaving room!"},
    {RTC_ERR_CODE_SIGNATURE_EXPIRED, "signature is expired and the SDK is leaving room!"},
    {RTC_ERR_CODE_SET_REMOTE_RENDER_MODE_FAIL, "set remote render mode fail"},
    {RTC_ERR_CODE_MUTE_REMOTE_AUDIO_FAIL, "mute or unmute remote audio failed!"},
    {RTC_ERR_CODE_CONNECT_OTHER_ROOM_FAIL, "connect other room fail!"},
    {RTC_ERR_CODE_DISCONNECT_OTHER_ROOM_FAIL, "disconnect other room fail!"},
    {RTC_ERR_CODE_SET_USER_ROLE_NOT_ALLOWED, "not allowed set user role!"},
    {RTC_ERR_CODE_SET_EXT_AUDIO_CAPTURE_FAIL, "set extern audio capture fail"},
    {RTC_ERR_CODE_SET_EXT_VIDEO_CAPTURE_FAIL, "set extern video capture fail"},
    {RTC_ERR_CODE_SET_EXT_DATA_CAPTURE_FAIL, "set extern data capture fail"},
    {RTC_ERR_CODE_SET_SHARE_SOUND_FAIL, "set share computer sound fail"},
    {RTC_ERR_CODE_MUTE_LOCAL_AUDIO_FAIL, "mute or unmute local audio failed!"},
    {RTC_ERR_CODE_USER_REMOVED, "user has been removed!"},
    {RTC_ERR_CODE_ROOM_DISMISSED, "room has been dismissed!"},
    {RTC_ERR_CODE_CHANGE_USER_NAME_FAIL, "change local user name failed!"},
    {RTC_ERR_CODE_REGION_NOT_COVERED, "region not covered!"},
    {0xFFFFFFFFU, ""},
};

constexpr uint32_t kErrorTableCount = sizeof(kErrorTable) / sizeof(kErrorTable[0]) - 1;
static_assert(kErrorTableCount == 42, "42 entries before the terminator");

// Longest message copied into a record, and the capacity used for it.
constexpr size_t kMsgCopyLimit = 256;
constexpr size_t kMsgCopyCapacity = kMsgCopyLimit + 1;

std::atomic<RtcErrorNotifyCountFunc> g_notifyCountFunc{nullptr};

void CountErrorNotify()
{
    RtcErrorNotifyCountFunc func = g_notifyCountFunc.load();
    if (func != nullptr) {
        func();
    } else {
        RtcLogUploadAddErrorNotifyCount();
    }
}

}  // namespace

extern "C" {

void RtcErrorCodeSetNotifyCountFunc(RtcErrorNotifyCountFunc func)
{
    g_notifyCountFunc.store(func);
}

uint32_t RtcGetErrorCodeInfo(uint32_t code, RtcErrorCodeInfo *out)
{
    for (uint32_t i = 0; i < kErrorTableCount; ++i) {
        if (kErrorTable[i].code != code) {
            continue;
        }
        if (out != nullptr) {
            out->code = code;
            (void)strncpy_s(out->msg, kMsgCopyCapacity, kErrorTable[i].msg, kMsgCopyLimit);
        }
        return 0;
    }
    RTC_LOG_ERR("errCode(%d) beyond scope !", (int32_t)code);
    return 1;
}

void RtcClientErrCodeMsgNotify(uint32_t code)
{
    RtcErrorCodeInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    if (RtcGetErrorCodeInfo(code, &info) != 0) {
        RTC_LOG_ERR("RtcGetErrorCodeInfo fail, errCode:%d !", (int32_t)code);
        return;
    }
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_ERROR, 0, &info, sizeof(info));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, ret:%u", ret);
        return;
    }
    CountErrorNotify();
    RTC_LOG_INF("client error code notify, code:%d, msg:%s", (int32_t)info.code, info.msg);
}

void RtcServerErrCodeMsgNotify(const char *code, const char *msg)
{
    RtcErrorCodeInfo info;
    (void)memset_s(&info, sizeof(info), 0, sizeof(info));
    if (code == nullptr || msg == nullptr) {
        RTC_LOG_ERR("param error, errCode:%p, errMsg:%p", (const void *)code, (const void *)msg);
        return;
    }
    int32_t value = 0;
    const int scanned = sscanf_s(code, "%d", &value);
    if (scanned < 1) {
        RTC_LOG_WARN("sscanf_s fail, ret:%d", scanned);
        value = 0;
    }
    info.code = (uint32_t)value;
    if (strncpy_s(info.msg, kMsgCopyCapacity, msg, strlen(msg)) != 0) {
        RTC_LOG_WARN("errMsg copy fail");
        info.msg[0] = '\0';
    }
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_ERROR, 0, &info, sizeof(info));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, ret:%u", ret);
        return;
    }
    RTC_LOG_INF("server error code notify, error:%d, msg:%s", (int32_t)info.code, info.msg);
}

RtcErrorCode RtcMediaCtrlErrCodeConvert(uint32_t mediaCtrlResult)
{
    switch (mediaCtrlResult) {
        case 3:
            return RTC_ERR_CODE_PARAM_ERROR;
        case 4:
            return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
        case 8:
        case 17:
            return RTC_ERR_CODE_MEDIA_NEGOTIATION_FAIL;
        case 10:
            return RTC_ERR_CODE_NO_MEDIA_PORT;
        case 11:
            return RTC_ERR_CODE_MAX_REMOTE_VIEWS;
        default:
            return RTC_ERR_CODE_SYSTEM_ERROR;
    }
}

}  // extern "C"
