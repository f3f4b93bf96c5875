// The mixing switches of the joined room's media control block.
#include "media_feature/rtc_media_mixing.h"

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "media_ctrl/device/media_ctrl_raw.h"
#include "support/rtc_log.h"

namespace {

// The media control block of the joined room, logged under the caller's
// name when there is none.
MediaCtrlCbBlock *JoinedBlock(const char *caller)
{
    // The block is reached in steps: joined room, its room id, the media control id for that room,
    // then the block. Any step that fails is logged and ends in nullptr, which the switches turn
    // into -1.
    RtcRoomCtrlCB *room = RtcServiceGetJoinerRoomCtrlCB();
    if (room == nullptr) {
        RTC_LOG_AS(caller, RTC_LOG_ERROR, "failed to get joiner rtcRoomCtrlCb");
        return nullptr;
    }
    if (room->joinInfo.roomId[0] == '\0') {
        RTC_LOG_AS(caller, RTC_LOG_ERROR, "room is empty");
        return nullptr;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    // The || order matters: the block is fetched just when the id lookup succeeded and filled id.
    if (MediaCtrlCbGetId(room->joinInfo.roomId, &id) != 0 || (block = MediaCtrlCbGetBlock(id)) == nullptr) {
        RTC_LOG_AS(caller, RTC_LOG_ERROR, "media ctrl cb is not found");
        return nullptr;
    }
    return block;
}

}  // namespace

extern "C" {

int32_t RtcServiceEnableAudioMixing(void)
{
    // __func__ hands down this function's name, so a failure logged in JoinedBlock shows which
    // switch was called.
    MediaCtrlCbBlock *block = JoinedBlock(__func__);
    if (block == nullptr) {
        return -1;
    }
    MediaCtrlEnableAudioMixing(block);
    return 0;
}

int32_t RtcServiceDisableAudioMixing(void)
{
    MediaCtrlCbBlock *block = JoinedBlock(__func__);
    if (block == nullptr) {
        return -1;
    }
    MediaCtrlDisableAudioMixing(block);
    return 0;
}

// The result of the media control call is dropped: 0 means a block was found and the call made,
// not that the call succeeded.
int32_t RtcServiceEnableEffectsMixing(void)
{
    MediaCtrlCbBlock *block = JoinedBlock(__func__);
    if (block == nullptr) {
        return -1;
    }
    (void)MediaCtrlEnableEffectsMixing(block);
    return 0;
}

int32_t RtcServiceDisableEffectsMixing(void)
{
    MediaCtrlCbBlock *block = JoinedBlock(__func__);
    if (block == nullptr) {
        return -1;
    }
    (void)MediaCtrlDisableEffectsMixing(block);
    return 0;
}

}  // extern "C"
