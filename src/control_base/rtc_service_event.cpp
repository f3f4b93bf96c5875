// Request heads and request ids of the current room.
#include "control_base/rtc_service_event.h"

#include "control_base/rtc_room_ctrl_cb.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr size_t kTextLimit = RTC_EVENT_TEXT_LEN - 1;
// Longest request id the formatter writes.
constexpr size_t kRequestIdLimit = RTC_REQUEST_ID_LEN - 2;

void CopyText(char *dest, size_t destMax, const char *src)
{
    if (strncpy_s(dest, destMax, src, kTextLimit) != 0) {
        RTC_LOG_WARN("strncpy_s param failed");
    }
}

}  // namespace

extern "C" {

void RtcServiceSetEventParam(RtcServiceEventParam *param, uint32_t kind, const char *roomId, const char *userId,
                             const char *traceId, const char *requestId)
{
    if (param == nullptr) {
        return;
    }
    param->kind = kind;
    CopyText(param->roomId, sizeof(param->roomId), roomId);
    CopyText(param->userId, sizeof(param->userId), userId);
    CopyText(param->traceId, sizeof(param->traceId), traceId);
    if (strcpy_s(param->version, sizeof(param->version), RTC_EVENT_PROTOCOL_VERSION) != 0) {
        RTC_LOG_WARN("strncpy_s param failed");
    }
    if (requestId == nullptr) {
        (void)CreateRequestId(traceId, param->requestId);
        return;
    }
    CopyText(param->requestId, sizeof(param->requestId), requestId);
}

uint32_t CreateRequestId(const char *traceId, char *dest)
{
    if (dest == nullptr) {
        return 1;
    }
    RtcRoomCtrlCB *block = RtcServiceGetLiveRoomCtrlCB();
    if (block == nullptr) {
        dest[0] = '\0';
        return 1;
    }
    const int ret = snprintf_s(dest, RTC_REQUEST_ID_LEN, kRequestIdLimit, "%s%lld",
                               traceId == nullptr ? "" : traceId, (long long)block->requestCounter);
    if (ret < 0) {
        RTC_LOG_WARN("requestId snprintf_s failed!");
    }
    block->requestCounter++;
    dest[RTC_REQUEST_ID_LEN - 1] = '\0';
    return 0;
}

}  // extern "C"
