// Change of the local user's name.
#include "service/rtc_user_name.h"

#include <cstring>

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_request_list.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_msg_id.h"
#include "service/rtc_service_ops.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kFailed = 1;
constexpr size_t kNameCopyMax = RTC_MAX_USER_NAME_LEN - 1;

}  // namespace

extern "C" {

uint32_t RtcServiceAppSetUpdateUserNameJson(const char *name, char **out)
{
    if (out == nullptr) {
        RTC_LOG_ERR("invalid input param!");
        return kFailed;
    }
    *out = nullptr;
    RtcJson *object = RtcJsonCreateObject();
    if (object == nullptr) {
        return kFailed;
    }
    RtcJsonAddItemToObject(object, "nickname", RtcJsonCreateString(name));
    *out = RtcJsonPrint(object);
    RtcJsonFree(object);
    return *out == nullptr ? kFailed : 0;
}

uint32_t RtcServiceUpdateUserName(const char *newName)
{
    const RtcRoomCtrlCB *current = RtcServiceGetRoomCtrlCB();
    if (current == nullptr || newName == nullptr) {
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_CHANGE_USER_NAME_FAIL);
        return kFailed;
    }
    if (std::strcmp(newName, current->joinInfo.userInfo.userName) == 0) {
        RTC_LOG_ERR("the newUserName is same with the old userName!");
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_CHANGE_USER_NAME_FAIL);
        return kFailed;
    }
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->status != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_ERR("incorrect room status! status:%d", static_cast<int>(current->status));
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_CHANGE_USER_NAME_FAIL);
        return kFailed;
    }
    char pending[RTC_MAX_USER_NAME_LEN] = {0};
    const int copied = strcpy_s(pending, sizeof(pending), newName);
    if (copied != 0) {
        RTC_LOG_ERR("strcpy_s error: %d", copied);
        return kFailed;
    }
    RTC_LOG_INF("update user name.");
    char *text = nullptr;
    const uint32_t built = RtcServiceAppSetUpdateUserNameJson(pending, &text);
    if (built != 0) {
        RTC_LOG_ERR("RtcServiceAppSetUpdateUserNameJson failed! Ret:%d", static_cast<int>(built));
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_CHANGE_USER_NAME_FAIL);
        KAVO_FREE(text);
        return kFailed;
    }
    RtcAdaptContentParam param{};
    RtcServiceSetEventParam(&param.head, RTC_SIGNAL_APP_DATA, cb->joinInfo.roomId, cb->joinInfo.userInfo.userId,
                            cb->traceId, nullptr);
    param.content = text;
    param.contentLen = static_cast<uint32_t>(std::strlen(text));
    const uint32_t ret = RTC_OPS(RtcAdapterAppData)(cb->signalLinkId, &param);
    KAVO_FREE(text);
    param.content = nullptr;
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterAppData failed, Ret:%u", ret);
        RtcClientErrCodeMsgNotify(RTC_ERR_CODE_CHANGE_USER_NAME_FAIL);
        return ret;
    }
    // The pending name waits on the request for its answer.
    RtcServiceRequestListAddNode(RTC_SIGNAL_UPDATE_USERNAME, param.head.requestId,
                                 static_cast<uint32_t>(strnlen(param.head.requestId, sizeof(param.head.requestId))),
                                 &cb->requestList, pending, static_cast<uint32_t>(std::strlen(pending) + 1));
    return 0;
}

uint32_t RtcServiceProcessRecvUpdateLocalUserNameRsp(const RtcAdaptResponseParam *rsp, const char *pendingName)
{
    RTC_LOG_DBG("RtcServiceProcessRecvUpdateLocalUserNameRsp enter");
    if (rsp == nullptr) {
        RTC_LOG_ERR("rspParam is null!");
        return kFailed;
    }
    if (rsp->result != 0) {
        RTC_LOG_ERR("update user name refused, result:%d", static_cast<int>(rsp->result));
        (void)RtcServiceUpdateUserNameFailureNotify(RTC_ERR_CODE_CHANGE_USER_NAME_FAIL);
        return kFailed;
    }
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || pendingName == nullptr) {
        RTC_LOG_ERR("no pending user name");
        return kFailed;
    }
    RtcUserNameUpdateBody body{};
    (void)strncpy_s(body.oldUserName, sizeof(body.oldUserName), cb->joinInfo.userInfo.userName, kNameCopyMax);
    (void)strncpy_s(body.newUserName, sizeof(body.newUserName), pendingName, kNameCopyMax);
    (void)strncpy_s(cb->joinInfo.userInfo.userName, sizeof(cb->joinInfo.userInfo.userName), body.newUserName,
                    kNameCopyMax);
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME, 0, &body, sizeof(body));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceProcessRecvUpdateLocalUserNameRsp fail, Ret:%u", ret);
    }
    RTC_LOG_DBG("RtcServiceProcessRecvUpdateLocalUserNameRsp leave");
    return ret;
}

uint32_t RtcServiceUpdateUserNameFailureNotify(uint32_t code)
{
    RtcErrorCodeInfo body{};
    body.code = code;
    RtcErrorCodeInfo found{};
    if (RtcGetErrorCodeInfo(code, &found) != 0) {
        RTC_LOG_WARN("RtcGetErrorCodeInfo fail, errCode:%d !", static_cast<int>(code));
    } else {
        const int copied = strncpy_s(body.msg, sizeof(body.msg), found.msg, RTC_ERR_MSG_LEN - 4);
        if (copied != 0) {
            RTC_LOG_WARN("secure func strcpy_s failed, %d", copied);
        }
    }
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME_FAILURE, 0, &body, sizeof(body));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, Ret:%u", ret);
    }
    return ret;
}

}  // extern "C"
