// Media control: after a watch result, the room's received video and aux
// packet counters of streams no down stream uses restart, so that a stream
// watched again later is counted from nothing.
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/session/media_ctrl_room_lookup.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "support/rtc_log.h"

extern "C" {

void MediaCtrlResetEmptyStreamCount(const char *roomId)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    const MediaCtrlCbBlock *block = nullptr;
    if (roomId != nullptr && MediaCtrlCbGetId(roomId, &id) == 0) {
        block = MediaCtrlCbGetBlock(id);
    }
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlResetEmptyStreamCount no block of room[%s]", roomId != nullptr ? roomId : "");
        return;
    }
    RtcMediaEmptyStreamCount(block->mediaSessionId, RTC_MEDIA_PKT_STREAM_VIDEO);
    RtcMediaEmptyStreamCount(block->mediaSessionId, RTC_MEDIA_PKT_STREAM_AUX);
}

}  // extern "C"
