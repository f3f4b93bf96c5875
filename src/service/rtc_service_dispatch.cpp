// The two dispatchers: every message of "RtcMain" and every notify of
// "RtcNty" passes through here.
#include "service/rtc_service_dispatch.h"

#include <cstring>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_body.h"
#include "dodada/rtc_room_handle.h"
#include "service/rtc_media_notify_post.h"
#include "service/rtc_pkt_count.h"
#include "service/rtc_service_defer.h"
#include "service/rtc_service_lifecycle.h"
#include "service/rtc_service_ops.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Ids whose enter and leave lines are not written.
bool IsQuietMainMsg(uint32_t id)
{
    switch (id) {
        case RTC_SERVICE_MSG_TRANS_TIMER_NOTIFY:
        case RTC_SERVICE_MSG_MEDIACTRL_NOTIFY:
        case RTC_SERVICE_MSG_SWITCH_CAMERA:
        case RTC_SERVICE_MSG_SET_CAPTURE_PARAM:
        case RTC_SERVICE_MSG_SET_DISPLAY_PARAM:
            return true;
        default:
            return false;
    }
}

bool IsQuietNotify(uint32_t id)
{
    switch (id) {
        case RTC_NOTIFY_LOG_UPLOAD_PROGRESS:
        case RTC_NOTIFY_DOTDATA_AUTO_TEST_NOTIFY:
        case RTC_NOTIFY_VIDEO_STATS:
        case RTC_NOTIFY_AUDIO_STATS:
        case RTC_NOTIFY_USERS_VOLUME_REPORT:
        case RTC_NOTIFY_LOCAL_VOLUME_CHANGE:
            return true;
        default:
            return false;
    }
}

const char *MsgName(uint32_t id)
{
    const char *name = RtcServiceMsgGetString(id);
    return name == nullptr ? "" : name;
}

// The service message of a received message, or null when the delivery is
// too short to hold the head and the payload it announces.
RtcServiceMsgHead *ServiceMsg(void *msg)
{
    const auto *recv = static_cast<const KAVO_MSG_Recv *>(msg);
    if (recv->totalLen < RTC_SERVICE_MSG_HEAD_LEN) {
        return nullptr;
    }
    RtcServiceMsgHead *head = RtcServiceMsgFromRecv(msg);
    if (head->payloadLen > recv->totalLen - RTC_SERVICE_MSG_HEAD_LEN) {
        return nullptr;
    }
    return head;
}

// The users list of RTC_NOTIFY_USERS_STATE_REPORT was allocated by its
// poster; the notify thread frees it once the notify is done with.
void FreeUsersStateList(const RtcServiceMsgHead *head)
{
    if (head->msgId != RTC_NOTIFY_USERS_STATE_REPORT || head->payloadLen < sizeof(RtcNotifyUsersStateReportInfo)) {
        return;
    }
    RtcUserStateInfo *list = nullptr;
    (void)memcpy_s(&list, sizeof(list), RtcServiceMsgPayload(head) + offsetof(RtcNotifyUsersStateReportInfo, userInfo),
                   sizeof(list));
    KAVO_FREE(list);
}

}  // namespace

extern "C" {

void RtcServiceMainMsgProc(void *msg)
{
    RtcServiceMsgHead *head = msg == nullptr ? nullptr : ServiceMsg(msg);
    if (head == nullptr) {
        RTC_LOG_ERR("input param invalid!");
        return;
    }
    const uint32_t id = head->msgId;
    const RtcRoomHandle handle = head->handle;
    char roomId[RTC_MAX_ROOM_ID_LEN] = "global";
    if (handle != RTC_ROOM_HANDLE_NONE) {
        if (RtcRoomHandleRef(handle) != 0) {
            // The room was destroyed while the message waited: dropped.
            RTC_LOG_WARN("handle [%d] invalid!", handle);
            return;
        }
        (void)RtcRoomHandleGetRoomId(handle, roomId, sizeof(roomId));
    }
    RtcRoomSetThreadLocalHandleNoLog(handle);
    const bool quiet = IsQuietMainMsg(id);
    if (!quiet) {
        RTC_LOG_DBG("process msg enter, room[%s], handle[%d], msgId:%d[%s], ", roomId, handle, static_cast<int>(id),
                    MsgName(id));
    }
    const uint32_t ret = RtcServiceProcessMsg(msg);
    RtcRoomSetThreadLocalHandle(RTC_ROOM_HANDLE_NONE);
    RtcServiceDoCacheMsg();
    if (ret != 0) {
        // The handler logged its cause at the level it deserves; a message
        // refused in a normal state (a switch before the join) lands here too.
        RTC_LOG_WARN("dispose msg:%d failed uiRet:0x%x", static_cast<int>(id), ret);
    }
    if (!quiet) {
        RTC_LOG_DBG("process msg leave, handle[%d], msgId:%d[%s], ", handle, static_cast<int>(id), MsgName(id));
    }
    if (handle != RTC_ROOM_HANDLE_NONE) {
        (void)RtcRoomHandleUnref(handle);
    }
}

uint32_t RtcServiceProcessMsg(void *msg)
{
    const RtcServiceMsgHead *head = msg == nullptr ? nullptr : ServiceMsg(msg);
    if (RtcServiceGetMainThreadStatus() != RTC_SERVICE_THREAD_RUNNING) {
        // A message that was still queued when the service stopped: dropped.
        RTC_LOG_WARN("Err: RTC SDK is not inited !");
        RtcServiceReleaseDroppedMsg(head);
        return 1;
    }
    if (head == nullptr) {
        RTC_LOG_ERR("input param invalid!");
        return 1;
    }
    if (RtcServiceIsUninitializing() != 0 && RtcServiceGetRoomStatus() == RTC_ROOM_STATUS_IDLE) {
        RTC_LOG_WARN("in uninitializing!");
        RtcServiceReleaseDroppedMsg(head);
        return 0;
    }
    if (RtcServiceCacheMsg(msg) != 0) {
        return 0;
    }
    const RtcServiceMsgRowFunc row = RtcServiceFindMsgRow(head->msgId);
    if (row == nullptr) {
        RTC_LOG_WARN("msgId(%d) is not within the processing scope.", static_cast<int>(head->msgId));
        return 0;
    }
    return row(msg, head);
}

void RtcServiceNotifyMsgProc(void *msg)
{
    RtcServiceMsgHead *head = msg == nullptr ? nullptr : ServiceMsg(msg);
    if (head == nullptr) {
        RTC_LOG_ERR("input notify msg is null");
        return;
    }
    const uint32_t id = head->msgId;
    const RtcRoomHandle handle = head->handle;
    const bool quiet = IsQuietNotify(id);
    if (!quiet) {
        RTC_LOG_INF("notify process msg enter, handle:[%d] msgId:0x%x[%s]", handle, id, MsgName(id));
    }
    if (id == RTC_NOTIFY_BEGIN || id >= RTC_NOTIFY_END || RtcServiceIsUninitializing() != 0) {
        RTC_LOG_INF("notify process msg leave, msgId:0x%x[%s] not in report scope", id, MsgName(id));
        if (handle != RTC_ROOM_HANDLE_NONE) {
            (void)RtcRoomHandleUnref(handle);
        }
        FreeUsersStateList(head);
        return;
    }
    const RTCNotifyFunc notifyFunc = RtcServiceGetNotifyCallBack();
    if (notifyFunc != nullptr) {
        const uint64_t start = KAVO_GetTimeMs();
        RtcJson *trace = RTC_OPS(RtcServiceMsgToJson)(msg);
        if (id == RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT) {
            RtcServiceStreamPktNotifyBodyAttach(RtcServiceMsgPayload(head), head->payloadLen);
        }
        void *body = head->payloadLen == 0 ? nullptr : RtcServiceMsgPayload(head);
        (void)notifyFunc(id, static_cast<int32_t>(head->param1), handle, body);
        if (trace != nullptr) {
            RTC_OPS(NotifyTrace)(id, start, KAVO_GetTimeMs(), trace);
        }
    }
    if (handle != RTC_ROOM_HANDLE_NONE) {
        (void)RtcRoomHandleUnref(handle);
    }
    if (!quiet) {
        RTC_LOG_INF("notify process msg leave, msgId:0x%x[%s]", id, MsgName(id));
    }
    FreeUsersStateList(head);
}

}  // extern "C"
