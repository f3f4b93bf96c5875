// Trace records of the flat interface: one per traced API call, one per
// notify delivered to the application.
#include "flat_api/rtc_api_trace.h"

#include <cstring>

#include "control_base/rtc_service_msg.h"
#include "control_base/rtc_service_util.h"
#include "dodada/rtc_msg_id.h"
#include "flat_api/rtc_api_hooks.h"
#include "flat_api/rtc_notify_json.h"
#include "service/rtc_service_ops.h"
#include "stats/stats_api_track.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/rtc_rand.h"

namespace {

// The body read as a record, or null (written "void") when the body is
// shorter than the record: a body is never read past its end.
template <typename T>
RtcJson *BodyAs(const uint8_t *body, uint32_t length, RtcJson *(*convert)(const T *))
{
    if (length < sizeof(T)) {
        return nullptr;
    }
    T record;
    std::memcpy(&record, body, sizeof(T));
    return convert(&record);
}

enum class NotifyForm { Body, NoBody, Unknown, NotTraced };

NotifyForm FormOf(uint32_t id)
{
    switch (id) {
        case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 13: case 14: case 16: case 18:
        case 22: case 25: case 26: case 27: case 29: case 31: case 32: case 37: case 38: case 40: case 47:
        case 51: case 56:
            return NotifyForm::Body;
        case 1: case 11: case 20: case 21: case 24: case 42: case 43: case 62: case 63:
            return NotifyForm::NoBody;
        case 10: case 12: case 15: case 17: case 19: case 23: case 30: case 41: case 44: case 45: case 48:
        case 49: case 52: case 61: case 64: case 65: case 66:
            return NotifyForm::NotTraced;
        default:
            return NotifyForm::Unknown;
    }
}

RtcJson *BodyObject(uint32_t id, const uint8_t *body, uint32_t length)
{
    if (body == nullptr) {
        return nullptr;
    }
    switch (id) {
        case RTC_NOTIFY_ERROR:
            return BodyAs(body, length, RtcNotifyErrorInfoToJson);
        case RTC_NOTIFY_JOIN_ROOM_SUCCESS:
        case RTC_NOTIFY_REJOIN_ROOM_SUCCESS:
            return BodyAs(body, length, RtcNotifyJoinRoomSuccessInfoToJson);
        case RTC_NOTIFY_LEAVE_ROOM:
            return BodyAs(body, length, RtcNotifyLeaveRoomInfoToJson);
        case RTC_NOTIFY_USER_JOINED:
            return BodyAs(body, length, RtcNotifyUserJoinedInfoToJson);
        case RTC_NOTIFY_USER_OFFLINE:
            return BodyAs(body, length, RtcNotifyUserOfflineInfoToJson);
        case RTC_NOTIFY_FIRST_REMOTE_VIDEO_DECODED:
        case RTC_NOTIFY_FIRST_REMOTE_SUBSTREAM_DECODED:
            return BodyAs(body, length, RtcNotifyFirstRemoteVideoDecodedInfoToJson);
        case RTC_NOTIFY_CONN_STATE_CHANGE:
            return BodyAs(body, length, RtcNotifyConnStateChangeInfoToJson);
        case RTC_NOTIFY_DEVICE_CHANGE:
            return BodyAs(body, length, RtcNotifyDeviceChangeInfoToJson);
        case RTC_NOTIFY_AGREED_STREAM_AVAILABLE:
            return BodyAs(body, length, RtcNotifyAgreedStreamAvailableInfoToJson);
        case RTC_NOTIFY_USER_ROLE_CHANGED:
            return BodyAs(body, length, RtcNotifyUserRoleChangedInfoToJson);
        case RTC_NOTIFY_MOBILE_ROUTE: {
            int32_t route = 0;
            if (length < sizeof(route)) {
                return nullptr;
            }
            std::memcpy(&route, body, sizeof(route));
            return RtcJsonCreateNumber(route);
        }
        case RTC_NOTIFY_JOIN_ROOM_FAILURE:
            return BodyAs(body, length, RtcNotifyJoinRoomFailureInfoToJson);
        case RTC_NOTIFY_SUBSTREAM_AVAILABLE:
            return BodyAs(body, length, RtcNotifySubstreamAvailableInfoToJson);
        case RTC_NOTIFY_USERS_STATE_REPORT:
            return BodyAs(body, length, RtcNotifyUsersStateReportInfoToJson);
        case RTC_NOTIFY_CONNECT_OTHER_ROOM:
            return BodyAs(body, length, RtcNotifyConnectOtherRoomInfoToJson);
        case RTC_NOTIFY_DISCONNECT_OTHER_ROOM:
            return BodyAs(body, length, RtcNotifyDisconnectOtherRoomInfoToJson);
        case RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED:
            return BodyAs(body, length, RtcNotifyRemoteAudioStateChangedInfoToJson);
        case RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED:
            return BodyAs(body, length, RtcNotifyRemoteVideoStateChangedInfoToJson);
        case RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED:
            return BodyAs(body, length, RtcNotifyLocalAudioStateChangedInfoToJson);
        case RTC_NOTIFY_LOCAL_VIDEO_STATE_CHANGED:
            return BodyAs(body, length, RtcNotifyLocalVideoStateChangedInfoToJson);
        case RTC_NOTIFY_NETWORK_TEST_RESULT:
            return BodyAs(body, length, RtcNotifyNetworkTestResultInfoToJson);
        case RTC_NOTIFY_RENDER_SUCCESS:
            return BodyAs(body, length, RtcNotifyRenderSuccessInfoToJson);
        case RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE:
            return BodyAs(body, length, RtcNotifyMediaConnStateChangeInfoToJson);
        default:
            return nullptr;
    }
}

char *PrintOrNull(const RtcJson *tree)
{
    // An absent tree (a function without arguments, a notify without a
    // body) is no text: nothing went wrong, so the printer, which reports
    // a missing tree as an error, is not asked.
    return tree != nullptr ? RtcJsonPrintUnformatted(tree) : nullptr;
}

}  // namespace

extern "C" {

void RtcApiTrace(const char *apiName, uint64_t startMs, uint64_t endMs, RtcJson *args, RtcJson *result)
{
    char traceId[RTC_TRACK_TRACE_ID_LEN] = {0};
    (void)RtcGenUUID(traceId, sizeof(traceId));
    char name[RTC_API_TRACE_NAME_LEN] = {0};
    RtcFunctionName(name, sizeof(name), RTC_API_TRACE_DIRECTION, apiName);
    char *argText = PrintOrNull(args);
    char *resultText = PrintOrNull(result);
    (void)RtcApiGetHooks()->trackCApiCall(traceId, name, argText, startMs, endMs, resultText);
    RtcJsonFree(args);
    RtcJsonFree(result);
}

void RtcApiTraceVoid(const char *apiName, uint64_t startMs, uint64_t endMs, RtcJson *args)
{
    RtcApiTrace(apiName, startMs, endMs, args, RtcJsonCreateString("void"));
}

void RtcApiTraceResult(const char *apiName, uint64_t startMs, uint64_t endMs, RtcJson *args, int32_t result)
{
    RtcApiTrace(apiName, startMs, endMs, args, RtcJsonCreateNumber(result));
}

void NotifyTrace(uint32_t notifyId, uint64_t startMs, uint64_t endMs, RtcJson *object)
{
    char traceId[RTC_TRACK_TRACE_ID_LEN] = {0};
    (void)RtcGenUUID(traceId, sizeof(traceId));
    char *text = PrintOrNull(object);
    const char *notifyName = RtcServiceMsgGetString(notifyId);
    if (notifyName == nullptr) {
        RTC_LOG_WARN("msgStr is null");
        KAVO_FREE(text);
        RtcJsonFree(object);
        return;
    }
    (void)RtcApiGetHooks()->trackOnNotifyCallBack(traceId, RTC_API_TRACE_NOTIFY_CALLBACK, notifyName, text, startMs,
                                                  endMs);
    RtcJsonFree(object);
}

RtcJson *RtcServiceMsgToJson(void *msg)
{
    const RtcServiceMsgHead *head = RtcServiceMsgFromRecv(msg);
    if (head == nullptr) {
        return nullptr;
    }
    const uint32_t id = head->msgId;
    RtcJson *body = nullptr;
    switch (FormOf(id)) {
        case NotifyForm::NotTraced:
            return nullptr;
        case NotifyForm::Unknown:
            RTC_LOG_DBG("unknown msg id: %d", static_cast<int32_t>(id));
            break;
        case NotifyForm::NoBody:
            break;
        case NotifyForm::Body:
            body = BodyObject(id, head->payloadLen == 0 ? nullptr : RtcServiceMsgPayload(head), head->payloadLen);
            break;
    }
    return rtc_api::Struct("infoCode", rtc_api::Num(head->param1), "handle", rtc_api::Num(head->handle), "msgBody",
                           body);
}

}  // extern "C"

namespace {

// The service's notify thread traces each delivered notify through its
// table of operations; the entries are given when the library is loaded,
// before the service starts.
constexpr RtcServiceOps NotifyTraceOps()
{
    RtcServiceOps t{};
    t.RtcServiceMsgToJson = &RtcServiceMsgToJson;
    t.NotifyTrace = &NotifyTrace;
    return t;
}
constexpr RtcServiceOps kNotifyTraceOps = NotifyTraceOps();

__attribute__((constructor)) void HandTheNotifyTraceToTheService()
{
    RtcServiceProvideOps(&kNotifyTraceOps);
}

}  // namespace
