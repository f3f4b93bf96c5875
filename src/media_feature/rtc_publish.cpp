// Requests that start, update and stop relaying the room to a live-stream
// server. Main thread; the server's results arrive as notifications.
#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_event.h"
#include "media_feature/rtc_feature_handlers.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/rtc_log.h"

namespace {

// Makes the joined room current and fills the request head of kind.
const RtcRoomCtrlCB *PrepareHead(uint32_t kind, RtcServiceEventParam *head)
{
    const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
    if (joiner != RTC_ROOM_HANDLE_NONE) {
        RtcRoomSetThreadLocalHandle(joiner);
    }
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        return nullptr;
    }
    RtcServiceSetEventParam(head, kind, cb->joinInfo.roomId, cb->joinInfo.userInfo.userId, cb->sessionId,
                            nullptr);
    return cb;
}

// Start and update read the room's media block while building the JSON.
uint32_t SendWithBlock(uint32_t kind, const void *config)
{
    RtcServiceEventParam head{};
    const RtcRoomCtrlCB *cb = PrepareHead(kind, &head);
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = cb != nullptr ? MediaCtrlCbBlockFromRoomId(cb->joinInfo.roomId, &block) : 1U;
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlCbGetCbBlock failed, %d", static_cast<int32_t>(found));
        return 0;
    }
    const auto *rtmp = static_cast<const RTCRtmpConfig *>(config);
    return kind == RTC_SIGNAL_START_PUBLISH ? RtcAdapterStartRtmp(cb->signalLinkId, block, &head, rtmp)
                                            : RtcAdapterUpdateRtmp(cb->signalLinkId, block, &head, rtmp);
}

}  // namespace

extern "C" {

uint32_t RtcServiceStartRtmp(const void *config)
{
    return SendWithBlock(RTC_SIGNAL_START_PUBLISH, config);
}

uint32_t RtcServiceUpdateRtmp(const void *config)
{
    (void)SendWithBlock(RTC_SIGNAL_UPDATE_PUBLISH, config);
    return 0;
}

uint32_t RtcServiceStopRtmp(const void *config)
{
    RtcServiceEventParam head{};
    const RtcRoomCtrlCB *cb = PrepareHead(RTC_SIGNAL_STOP_PUBLISH, &head);
    if (cb != nullptr) {
        (void)RtcAdapterStopRtmp(cb->signalLinkId, &head, static_cast<const RTCRtmpConfig *>(config));
    }
    return 0;
}

}  // extern "C"
