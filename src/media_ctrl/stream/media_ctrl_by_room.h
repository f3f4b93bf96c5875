/* Media control: the block look-up shared by the operations that take a
 * room id, and the copy of a table's user ids. Service main thread. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_BY_ROOM_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_BY_ROOM_H

#include <cstdint>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace media_ctrl {

/* The room's block in use: 0; 3 for a null id or a block not in use; 5 for
 * a room without a block. */
inline uint32_t UsableRoomBlock(const char *roomId, MediaCtrlCbId *id, MediaCtrlCbBlock **block)
{
    const uint32_t ret = MediaCtrlRoomBlock(roomId, id, block);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlCbGetId MEDIACTRL_ROOMID_NOEXIST");
        return ret;
    }
    return (*block)->inUse == 0 ? MEDIA_CTRL_ERR_PARAM : MEDIA_CTRL_OK;
}

/* The room's block: 0; 5 for a room without a block; 19 for a block not
 * in use. */
inline uint32_t InUseRoomBlock(const char *roomId, MediaCtrlCbId *id, MediaCtrlCbBlock **block)
{
    const uint32_t found = MediaCtrlRoomBlock(roomId, id, block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    return (*block)->inUse == 0 ? MEDIA_CTRL_ERR_NO_BLOCK : MEDIA_CTRL_OK;
}

/* As UsableRoomBlock, and 12 (logged with refusal) when the negotiated
 * video direction does not allow sending (isSend 1) or receiving (0). */
inline uint32_t VideoRoomBlock(const char *roomId, uint32_t isSend, const char *refusal, MediaCtrlCbId *id,
                               MediaCtrlCbBlock **block)
{
    const uint32_t found = isSend != 0 ? MediaCtrlRoomBlock(roomId, id, block) : UsableRoomBlock(roomId, id, block);
    if (found != MEDIA_CTRL_OK) {
        return found;
    }
    if (MediaCtrlIsSupportSendOrRecvStream(*id, 1, isSend) != 1) {
        RTC_LOG_ERR("%s", refusal);
        return MEDIA_CTRL_ERR_DIRECTION;
    }
    return MEDIA_CTRL_OK;
}

/* The user ids of the table's entries in use, in table order, up to *count
 * (capacity in, number written out); 3 for a zero capacity, 5 for a room
 * without a usable block. */
template <typename Entry, size_t N>
uint32_t CopyUserIds(const char *roomId, const Entry (MediaCtrlCbBlock::*table)[N], char (*userIds)[MEDIA_CTRL_ID_LEN],
                     uint32_t *count)
{
    if (userIds == nullptr || count == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (*count == 0) {
        RTC_LOG_ERR("userNum is zero!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    MediaCtrlCbBlock *block = nullptr;
    if (UsableRoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    uint32_t n = 0;
    for (const Entry &entry : block->*table) {
        if (n >= *count) {
            break;
        }
        if (entry.inUse != 0 && strcpy_s(userIds[n], MEDIA_CTRL_ID_LEN, entry.userId) == 0) {
            ++n;
        }
    }
    *count = n;
    return MEDIA_CTRL_OK;
}

}  // namespace media_ctrl

#endif
