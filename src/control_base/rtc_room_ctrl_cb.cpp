// The current room's control block: its life (init at join, re-init at
// rejoin, clear at leave) and the queries many handlers share. Writers take
// the block only from a live room, so a thread without one changes nothing.
#include "control_base/rtc_room_ctrl_cb.h"

#include <cstddef>
#include <cstring>

#include "control_base/rtc_room_handle.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// The block is part of the context, so the returned pointer is good no longer than the context
// itself.
RtcRoomCtrlCB *BlockOf(RtcRoomHandleCtx *ctx, RtcRoomHandle handle)
{
    if (ctx == nullptr) {
        RTC_LOG_ERR("room not exists, handle:%d", handle);
        return nullptr;
    }
    return &ctx->roomCtrlCB;
}

// Zero-fills the block with an empty request list and no push actions.
// The status word is stored whole (another thread may read it), the rest
// is zero-filled around it.
void ResetBlock(RtcRoomCtrlCB *block)
{
    // The nodes are reachable only through the head, so they are freed before the fill wipes its
    // links.
    RtcServiceRequestListClear(&block->requestList);
    RtcRoomCtrlCBSetStatus(block, RTC_ROOM_STATUS_IDLE);
    auto *bytes = reinterpret_cast<unsigned char *>(block);
    // networkTest takes bytes 0 to 3 and status bytes 4 to 7, so the two fills cover 0 to 3 and
    // everything from 8 on. Timer handles and entruckManager are zeroed but not released here;
    // that has to happen before the reset.
    const size_t statusAt = offsetof(RtcRoomCtrlCB, status);
    const size_t afterStatus = statusAt + sizeof(block->status);
    (void)memset_s(bytes, statusAt, 0, statusAt);
    (void)memset_s(bytes + afterStatus, sizeof(*block) - afterStatus, 0, sizeof(*block) - afterStatus);
    // The zero fill leaves 0 here, while "nothing reported yet" is 3.
    block->lastAudioPushAction = RTC_PUSH_ACTION_NONE;
    block->lastAuxPushAction = RTC_PUSH_ACTION_NONE;
    RtcServiceRequestListInit(&block->requestList);
}

}  // namespace

extern "C" {

RtcRoomCtrlCB *RtcServiceGetRoomCtrlCB(void)
{
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    return BlockOf(RtcRoomHandleGetCtx(handle), handle);
}

RtcRoomCtrlCB *RtcServiceGetLiveRoomCtrlCB(void)
{
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    return BlockOf(RtcRoomHandleGetLiveCtx(handle), handle);
}

// Accepts only an idle room, so a second join cannot wipe one in progress. joinInfo must not point
// into this block, since the reset zeroes it before the copy. Fields set earlier, such as handle,
// are lost as well.
RtcErrorCode RtcRoomCtrlCBInit(const RtcJoinRoomInfo *joinInfo)
{
    RtcRoomCtrlCB *block = RtcServiceGetLiveRoomCtrlCB();
    if (block == nullptr || joinInfo == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (block->status != RTC_ROOM_STATUS_IDLE) {
        RTC_LOG_ERR("room status not right, status:%d", (int32_t)block->status);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    ResetBlock(block);
    (void)memcpy_s(&block->joinInfo, sizeof(block->joinInfo), joinInfo, sizeof(*joinInfo));
    // Set after the copy, so that a thread reading "joining" through RtcRoomCtrlCBGetStatus also
    // sees the finished join record.
    RtcRoomCtrlCBSetStatus(block, RTC_ROOM_STATUS_JOINING);
    block->requestCounter = RTC_REQUEST_COUNTER_START;
    return 0;
}

// Keeps traceId and requestCounter, so the counter does not restart at 11111 and repeat values
// used by the dropped requests. Unlike the init, it takes the room in whatever status it is.
RtcErrorCode RtcRoomCtrlCBReInit(void)
{
    RtcRoomCtrlCB *block = RtcServiceGetLiveRoomCtrlCB();
    if (block == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcRoomCtrlCBSetStatus(block, RTC_ROOM_STATUS_REJOINING);
    block->pingRetryTime = 0;
    block->lastAudioPushAction = RTC_PUSH_ACTION_NONE;
    block->lastAuxPushAction = RTC_PUSH_ACTION_NONE;
    RtcServiceRequestListClear(&block->requestList);
    // The clear skips a zero-filled head; this links it to itself.
    RtcServiceRequestListInit(&block->requestList);
    return 0;
}

void RtcRoomCtrlCBClear(void)
{
    RtcRoomCtrlCB *block = RtcServiceGetLiveRoomCtrlCB();
    if (block == nullptr) {
        return;
    }
    ResetBlock(block);
}

// Finds the room through RtcRoomHandleFindJoiner, not through the thread's current handle; having
// no joiner gives null without a log line.
RtcRoomCtrlCB *RtcServiceGetJoinerRoomCtrlCB(void)
{
    const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
    if (joiner == RTC_ROOM_HANDLE_NONE) {
        return nullptr;
    }
    return BlockOf(RtcRoomHandleGetLiveCtx(joiner), joiner);
}

// The id points into the block and becomes empty when that room is cleared, so copy it to keep it.
const char *RtcServiceGetJoinerRoomId(void)
{
    const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
    if (joiner == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("RtcRoomHandleFindJoiner not found joiner, joinerHandle:%d", joiner);
        return nullptr;
    }
    RtcRoomCtrlCB *block = BlockOf(RtcRoomHandleGetLiveCtx(joiner), joiner);
    return block == nullptr ? nullptr : block->joinInfo.roomId;
}

// With three live rooms and a capacity of 2, the first two are returned and the count is 2, so the
// result does not show that one was left out.
uint32_t RtcServiceGetAllRoomCtrlCB(RtcRoomCtrlCB **blocks, uint32_t capacity)
{
    if (blocks == nullptr) {
        return 0;
    }
    RtcRoomHandleCtx *ctxs[RTC_ROOM_HANDLE_SLOTS] = {};
    const uint32_t live = RtcRoomHandleGetAllCtx(ctxs);
    uint32_t count = 0;
    for (uint32_t i = 0; i < live && count < capacity; ++i) {
        blocks[count++] = &ctxs[i]->roomCtrlCB;
    }
    return count;
}

uint32_t RtcServiceCopyBusyRoomIds(char (*ids)[RTC_MAX_ROOM_ID_LEN], uint32_t capacity)
{
    if (ids == nullptr) {
        return 0;
    }
    RtcRoomHandleLock();
    RtcRoomCtrlCB *blocks[RTC_ROOM_HANDLE_SLOTS] = {};
    const uint32_t live = RtcServiceGetAllRoomCtrlCB(blocks, RTC_ROOM_HANDLE_SLOTS);
    uint32_t count = 0;
    for (uint32_t i = 0; i < live && count < capacity; ++i) {
        // Idle rooms take no entry: with rooms joined, idle and joining, the first and third land
        // in ids[0] and ids[1].
        if (blocks[i]->status == RTC_ROOM_STATUS_IDLE) {
            continue;
        }
        const size_t length = strnlen(blocks[i]->joinInfo.roomId, RTC_MAX_ROOM_ID_LEN - 1);
        std::memcpy(ids[count], blocks[i]->joinInfo.roomId, length);
        ids[count][length] = '\0';
        ++count;
    }
    RtcRoomHandleUnlock();
    return count;
}

uint32_t RtcServiceGetRoomStatus(void)
{
    const RtcRoomCtrlCB *block = RtcServiceGetRoomCtrlCB();
    return block == nullptr ? RTC_ROOM_STATUS_IDLE : block->status;
}

// The status of each room in use, read under the handle table's lock: a
// connection destroyed on the application's thread clears its block under
// it while the service thread asks.
static uint32_t CopyRoomStatuses(uint32_t *statuses)
{
    RtcRoomHandleLock();
    RtcRoomCtrlCB *blocks[RTC_ROOM_HANDLE_SLOTS] = {};
    const uint32_t count = RtcServiceGetAllRoomCtrlCB(blocks, RTC_ROOM_HANDLE_SLOTS);
    for (uint32_t i = 0; i < count; ++i) {
        statuses[i] = blocks[i]->status;
    }
    RtcRoomHandleUnlock();
    return count;
}

// Having no live room also counts as all idle. The answer is a snapshot: a room may change status
// once the lock is released.
uint32_t RtcServiceIsAllRoomIdle(void)
{
    uint32_t statuses[RTC_ROOM_HANDLE_SLOTS] = {};
    const uint32_t count = CopyRoomStatuses(statuses);
    for (uint32_t i = 0; i < count; ++i) {
        if (statuses[i] != RTC_ROOM_STATUS_IDLE) {
            return 0;
        }
    }
    return 1;
}

// Looks at the live rooms in turn, not just the current one; joined and leaving rooms do not
// count.
uint32_t IsRtcServiceJoiningRoom(void)
{
    uint32_t statuses[RTC_ROOM_HANDLE_SLOTS] = {};
    const uint32_t count = CopyRoomStatuses(statuses);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t status = statuses[i];
        if (status == RTC_ROOM_STATUS_JOINING || status == RTC_ROOM_STATUS_REJOINING) {
            RTC_LOG_WARN("join room status is joining, current room status is:%d", (int32_t)status);
            return 1;
        }
    }
    return 0;
}

// Without a live room the scratch block's user id is empty, so a non-empty userId gives 0.
uint32_t RtcServiceIsLocalUser(const char *userId)
{
    if (userId == nullptr) {
        RTC_LOG_WARN("userId is NULL");
        return 0;
    }
    const RtcRoomCtrlCB *block = RtcServiceGetRoomCtrlCB();
    if (block == nullptr) {
        RTC_LOG_WARN("roomCB is NULL");
        return 0;
    }
    const char *local = block->joinInfo.userInfo.userId;
    return strncmp(userId, local, sizeof(block->joinInfo.userInfo.userId)) == 0 ? 1 : 0;
}

uint32_t RtcServiceIsPlayer(void)
{
    const RtcRoomCtrlCB *block = RtcServiceGetRoomCtrlCB();
    const uint32_t status = block == nullptr ? RTC_ROOM_STATUS_IDLE : block->status;
    if (status != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_WARN("incorrect room status:%d", (int32_t)status);
        return 0;
    }
    // block is not null here: a missing block was mapped to idle and has already returned above.
    if (block->joinInfo.userInfo.role != RTC_ROOM_ROLE_PLAYER) {
        RTC_LOG_DBG("not player in room:%s", block->joinInfo.roomId);
        return 0;
    }
    return 1;
}

// Null means that no context could be had; a thread without a live room gets an empty string
// instead, so callers have to expect both.
const char *RtcServiceGetRoomId(void)
{
    const RtcRoomCtrlCB *block = RtcServiceGetRoomCtrlCB();
    return block == nullptr ? nullptr : block->joinInfo.roomId;
}

uint32_t RtcServiceIsUserStatusReported(void)
{
    const RtcRoomCtrlCB *block = RtcServiceGetRoomCtrlCB();
    return block == nullptr ? 0 : block->userStatusReported;
}

// The flag goes back to 0 in RtcRoomCtrlCBInit and RtcRoomCtrlCBClear but not in
// RtcRoomCtrlCBReInit, so it outlasts a rejoin. Without a live room the call does nothing.
void RtcServiceSetUserStatusReported(void)
{
    RtcRoomCtrlCB *block = RtcServiceGetLiveRoomCtrlCB();
    if (block != nullptr) {
        block->userStatusReported = 1;
    }
}

}  // extern "C"
