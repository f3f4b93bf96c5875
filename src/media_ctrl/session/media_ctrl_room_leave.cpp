// Media control: the partial leaves of a room. A rejoin closes the room's
// streams but keeps the block, its media session and the capture; a remote
// user's departure drops that user's down streams; a user of a connected
// other room moves its down streams to the new room id.
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/stream/media_ctrl_down_video.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_open_stream.h"
#include "media_ctrl/device/rtc_ext_media_lock.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Writes newRoomId into a down stream; a failed copy is logged and still
// counts as a change.
void SetRoomId(MediaCtrlDownStream &stream, const char *newRoomId, const char *what)
{
    if (strcpy_s(stream.roomId, sizeof(stream.roomId), newRoomId) != 0) {
        RTC_LOG_ERR("roomId strcpy_s error");
        return;
    }
    RTC_LOG_INF("%s, roomid updated:%s", what, newRoomId);
}

bool OtherUsersStreamInAnotherRoom(const MediaCtrlDownStream &stream, const char *userId, const char *newRoomId)
{
    return stream.inUse != 0 && strcmp(stream.userId, userId) == 0 && strcmp(stream.roomId, newRoomId) != 0;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlLeaveRoomForReJoin(const char *roomId, uint32_t)
{
    RTC_LOG_INF("call MediaCtrlLeaveRoomForReJoin");
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = MediaCtrlRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    RtcExtMediaAudioLock();
    RtcExtMediaVideoLock();
    const uint32_t ret = MediaCtrlCloseStreamForReJoin(id);
    RtcExtMediaAudioUnLock();
    RtcExtMediaVideoUnLock();
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlCloseStreamForReJoin err");
        return ret;
    }
    RTC_LOG_INF("MediaCtrlCloseStreamForReJoin  ok");
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlUserLeave(const char *roomId, const char *userId, uint64_t *view, uint64_t *auxView)
{
    if (userId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t found = MediaCtrlRoomBlock(roomId, &id, &block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    return MediaCtrlUserLeaveStreamProc(id, userId, view, auxView);
}

uint32_t MediaCtrlRefreshRoomIdForConnectUserLeave(const char *roomId, const char *newRoomId, const char *userId)
{
    if (roomId == nullptr || newRoomId == nullptr || userId == nullptr || userId[0] == '\0') {
        return 0;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    if (MediaCtrlCbGetId(roomId, &id) != MEDIA_CTRL_OK) {
        return 0;
    }
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (block == nullptr) {
        RTC_LOG_ERR("MediaCtrlRefreshRoomIdForConnectUserLeave Get block fail");
        return 0;
    }
    uint32_t changed = 0;
    if (OtherUsersStreamInAnotherRoom(block->auxDownStream, userId, newRoomId)) {
        SetRoomId(block->auxDownStream, newRoomId, "downAuxStream");
        changed = 1;
    }
    for (MediaCtrlDownStream &stream : block->downStreams) {
        if (OtherUsersStreamInAnotherRoom(stream, userId, newRoomId)) {
            SetRoomId(stream, newRoomId, "downStream");
            changed = 1;
            break;
        }
    }
    return changed;
}

}  // extern "C"
