// Subscriptions and media features: sharing the computer's sound
// (background music) with the room — switched in the media layer and
// announced with a shared-sound media-state signal; while joining only the
// switch is kept and the join answer announces it.
#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_error_code.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_event.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_media_state.h"
#include "room/rtc_room_neighbours.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kShareSoundFailed = 90000040U;

uint32_t Refuse()
{
    RtcClientErrCodeMsgNotify(kShareSoundFailed);
    return 1;
}

}  // namespace

extern "C" {

uint32_t RtcServiceSetShareSound(uint32_t enable)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (RtcRoomGetThreadLocalHandle() == RTC_ROOM_HANDLE_NONE || cb == nullptr) {
        RTC_LOG_ERR("no joiner room");
        return Refuse();
    }
    if (cb->status == RTC_ROOM_STATUS_IDLE || cb->status == RTC_ROOM_STATUS_LEAVING) {
        RTC_LOG_ERR("room status[%u] is not support to set share sound", cb->status);
        return Refuse();
    }
    if (RtcServiceIsPlayer() != 0) {
        RTC_LOG_ERR("play can not share sound");
        return Refuse();
    }
    if (cb->shareSoundEnabled == enable) {
        RTC_LOG_INF("not change");
        return 0;
    }
    if (cb->status == RTC_ROOM_STATUS_JOINED) {
        const uint32_t ret = RTC_ROOM_CALL(RtcServiceNotifyShareSound)(cb->joinInfo.roomId, enable);
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceSetShareSound failed! ret:%u", ret);
            return Refuse();
        }
    }
    cb->shareSoundEnabled = enable;
    return 0;
}

uint32_t RtcServiceNotifyShareSound(const char *roomId, uint32_t enable)
{
    RTC_LOG_INF("RtcServiceNotifyShareSound enable[%u]", enable);
    MediaCtrlCbId id = 0;
    const MediaCtrlCbBlock *block = roomId != nullptr && MediaCtrlCbGetId(roomId, &id) == 0 ? MediaCtrlCbGetBlock(id)
                                                                                            : nullptr;
    if (block == nullptr) {
        RTC_LOG_ERR("media ctrl cb is not found");
        return 1;
    }
    const uint32_t ret = MediaCtrlSetShareSound(enable);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetShareSound failed! ret:%u", ret);
        return 1;
    }
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    RtcAdaptMediaStatusParam param{};
    RtcServiceSetEventParam(&param.head, RTC_SIGNAL_CHANGE_STREAM_STATUS, roomId,
                            cb == nullptr ? "" : cb->joinInfo.userInfo.userId, cb == nullptr ? "" : cb->sessionId,
                            nullptr);
    param.mediaType = RTC_ADAPT_MEDIA_SHARED_SOUND;
    param.mediaStatus = enable == 1 ? RTC_ADAPT_MEDIA_STATUS_ON : RTC_ADAPT_MEDIA_STATUS_OFF;
    const uint32_t sent = RtcAdapterMediaStatus(cb == nullptr ? 0U : cb->signalLinkId, &param, block);
    if (sent != 0) {
        RTC_LOG_ERR("RtcAdapteMediaStatus fail, ret:%u", sent);
    }
    return 0;
}

}  // extern "C"
