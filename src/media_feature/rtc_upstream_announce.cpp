// The announcement of changed local up streams to the server
// (PUSH_STREAM_RES_ALL) and its answer. Main thread.
#include <cstdio>
#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_conn_state_record.h"
#include "control_base/rtc_request_list.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_stats_sink.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_up_oper.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_neighbours.h"
#include "media_feature/rtc_upstream_announce.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

extern "C" {

// Tells the server which video streams the local user now publishes, or settles that nothing is to
// be sent. RtcServiceVideoUpStreamsChange weighs role, room status and connection state, then
// drops the JSON, sets a flag in the room block for later, or passes the text to
// RtcServiceSendUpStreamsChange. That method sends it, enters a request for the expected answer
// and gives the same text to media control. Ownership of the JSON moves along this path, and the
// method where it ends frees it.
void RtcServiceFillAppsetVideoUpStreamInfo(uint32_t cbIndex, const char *requestId, const char *userId,
                                           RtcAppsetVideoUpStreamInfo *info)
{
    MediaCtrlGetUpstreamCapsInfo(cbIndex, info->streamTypeList, info->resolutionList);
    (void)snprintf(info->requestId, sizeof(info->requestId), "%s", requestId != nullptr ? requestId : "");
    (void)snprintf(info->userId, sizeof(info->userId), "%s", userId != nullptr ? userId : "");
}

uint32_t RtcServiceSendUpStreamsChange(uint32_t cbIndex, char *json)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || json == nullptr) {
        KAVO_FREE(json);
        return 1;
    }
    RtcAdaptContentParam param{};
    // The head is filled before the tracking record and the request list, because both read the
    // request id from it.
    RtcServiceSetEventParam(&param.head, RTC_SIGNAL_PUSH_STREAM_RES_ALL, cb->joinInfo.roomId,
                            cb->joinInfo.userInfo.userId, cb->sessionId, nullptr);
    param.content = json;
    param.contentLen = static_cast<uint32_t>(strlen(json));
    RtcAppsetVideoUpStreamInfo info{};
    RtcServiceFillAppsetVideoUpStreamInfo(cbIndex, param.head.requestId, cb->joinInfo.userInfo.userId, &info);
    (void)RTC_STATS_SINK(RtcServiceTrackAppsetVideoUpStream)(&info);
    const uint32_t ret = RtcAdapterAppSet(cb->signalLinkId, &param);
    // Only a request the adapter accepted gets a request list entry; a failed send leaves none
    // behind.
    if (ret == 0) {
        RtcServiceRequestListAddNode(RTC_SIGNAL_PUSH_STREAM_RES_ALL, param.head.requestId,
                                     static_cast<uint32_t>(strnlen(param.head.requestId, RTC_REQUEST_ID_LEN - 1)),
                                     &cb->requestList, nullptr, 0);
    } else {
        RTC_LOG_ERR("RtcAdapterAppSet failed, ret:%u", ret);
    }
    // Media control takes the announced streams as the accepted selection.
    MediaCtrlAppSetRsp(cb->joinInfo.roomId, json);
    // Freed only here, since param.content and the call to media control both use the same buffer.
    KAVO_FREE(json);
    return ret != 0 ? 1U : 0U;
}

// Takes ownership of data, a JSON text. A dropped and a deferred change both return 0, so the
// caller cannot tell them apart from a successful send.
uint32_t RtcServiceVideoUpStreamsChange(uint32_t cbIndex, void *data)
{
    char *json = static_cast<char *>(data);
    if (json == nullptr) {
        RTC_LOG_ERR("RtcServiceVideoUpStreamsChange input param err");
        return 1;
    }
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        KAVO_FREE(json);
        return 1;
    }
    const bool player = cb->joinInfo.userInfo.role == RTC_ROOM_ROLE_PLAYER;
    const bool renegotiating = cb->roleSwitchFlag != 0;
    const uint32_t status = cb->status;
    // This test comes first: a player that is not switching roles is dropped even while the room
    // is still joining, and sets no pending flag.
    if (player && !renegotiating) {
        RTC_LOG_INF("is play, don't need to send upstreamCaps");
    } else if (status == RTC_ROOM_STATUS_IDLE || status == RTC_ROOM_STATUS_LEAVING) {
        RTC_LOG_INF("status[%u] is error , don't need to send upstreamCaps", status);
    } else if (status == RTC_ROOM_STATUS_JOINING || status == RTC_ROOM_STATUS_REJOINING ||
               cb->connState == RTC_CONN_STATE_RECONNECTING || (player && renegotiating)) {
        // The join or renegotiation answer asks media control again.
        RTC_LOG_INF("wait to send upstreamCaps");
        // Only the flag survives; the text itself is freed below.
        cb->upstreamCapsPending = 1;
    } else {
        // Returns directly because the callee has already freed json; reaching the KAVO_FREE below
        // would free it twice.
        return RtcServiceSendUpStreamsChange(cbIndex, json);
    }
    KAVO_FREE(json);
    return 0;
}

uint32_t RtcServiceProcessRecvAppDataRsp(RtcAdaptResponseParam *rsp)
{
    if (rsp == nullptr) {
        RTC_LOG_ERR("rspParam is null!");
        return 1;
    }
    if (rsp->result != 0) {
        RTC_LOG_ERR("server rsp error, result:%d", rsp->result);
        return 1;
    }
    return 0;
}

}  // extern "C"
