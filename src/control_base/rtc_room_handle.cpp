// The room handle table: eight reference-counted slots guarded by one lock,
// and two thread-local values per thread (the current room handle and a
// zero-filled scratch context handed out for invalid handles).
#include "control_base/rtc_room_handle.h"

#include <atomic>
#include <cstring>

#include "support/kavo_mem.h"
#include "support/kavo_sync.h"
#include "support/kavo_thread.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

struct HandleSlot {
    // Read without the lock by the validity check; written under it.
    std::atomic<uint32_t> generation;
    std::atomic<int32_t> refCount;
    uint32_t destroyed;
    RtcRoomHandleCtx ctx;
};

// Lives as long as the process: callbacks of an engine being released or
// made again may hold or wait for it while the table is taken down and set
// up again, so it is never destroyed or initialised again (that lost a
// holder's or waiter's state); the table's restarts take it instead.
KAVO_Mutex g_handleLock = KAVO_MUTEX_STATIC_INIT;
HandleSlot g_slots[RTC_ROOM_HANDLE_SLOTS];

// The two thread-local keys are made once and kept for the process: a key
// deleted at take-down runs no destructor when a thread that used it ends
// later, so every such thread's scratch context was lost. g_keysReady says
// whether the table is up (the keys hand out nothing while it is down).
pthread_key_t g_handleKey;
pthread_key_t g_ctxKey;
std::atomic<bool> g_keysMade{false};
std::atomic<bool> g_keysReady{false};
// Counts the table's set-ups: a scratch context left from an earlier one is
// cleared before it is handed out again, as a fresh one would be.
std::atomic<uint64_t> g_tableEpoch{0};

struct ScratchBlock {
    uint64_t epoch;
    RtcRoomHandleCtx ctx;
};

constexpr const char *kInvalidHandleText = "invalid handle";

void FreeScratchCtx(void *block)
{
    KAVO_FREE(block);
}

void ResetSlots()
{
    for (HandleSlot &slot : g_slots) {
        slot.generation.store(0, std::memory_order_relaxed);
        slot.refCount.store(0, std::memory_order_relaxed);
        slot.destroyed = 0;
    }
}

// Clears every slot's context; 0 or the failure code of the first clear
// that failed.
int ZeroContexts()
{
    int result = 0;
    for (HandleSlot &slot : g_slots) {
        const int ret = memset_s(&slot.ctx, sizeof(slot.ctx), 0, sizeof(slot.ctx));
        if (ret != 0 && result == 0) {
            result = ret;
        }
    }
    return result;
}

// Slot index of a handle whose low byte names a slot, or -1.
int32_t SlotIndex(RtcRoomHandle handle)
{
    if (handle == RTC_ROOM_HANDLE_NONE) {
        return -1;
    }
    const int32_t index = (int32_t)((uint32_t)handle & 0xFFU) - RTC_ROOM_HANDLE_BASE;
    if (index < 0 || index >= (int32_t)RTC_ROOM_HANDLE_SLOTS) {
        return -1;
    }
    return index;
}

RtcRoomHandle MakeHandle(uint32_t generation, uint32_t index)
{
    return (RtcRoomHandle)((generation << 8) | (index + RTC_ROOM_HANDLE_BASE));
}

bool IsLive(const HandleSlot &slot)
{
    return slot.refCount.load(std::memory_order_acquire) > 0;
}

// The calling thread's scratch context, made on first use.
RtcRoomHandleCtx *ScratchCtx()
{
    if (!g_keysReady.load()) {
        return nullptr;
    }
    const uint64_t epoch = g_tableEpoch.load();
    auto *block = static_cast<ScratchBlock *>(KAVO_PthreadKeyGet(g_ctxKey));
    if (block != nullptr) {
        if (block->epoch != epoch) {
            (void)memset_s(&block->ctx, sizeof(block->ctx), 0, sizeof(block->ctx));
            block->epoch = epoch;
        }
        return &block->ctx;
    }
    block = static_cast<ScratchBlock *>(KAVO_MALLOC_ZERO(sizeof(ScratchBlock)));
    if (block == nullptr) {
        return nullptr;
    }
    block->epoch = epoch;
    const int32_t ret = KAVO_PthreadKeySet(g_ctxKey, block);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_PthreadKeySet room ctx failed, ret: %d", ret);
        KAVO_FREE(block);
        return nullptr;
    }
    return &block->ctx;
}

// A thread's handle is kept with the set-up it was stored in (low 32 bits
// of the count above the handle's own 32), so a handle stored before the
// table was taken down never reads as valid after it is set up again.
void SetThreadHandle(RtcRoomHandle handle)
{
    if (!g_keysReady.load()) {
        return;
    }
    const uint64_t value = (g_tableEpoch.load() << 32) | static_cast<uint32_t>(handle);
    (void)KAVO_PthreadKeySet(g_handleKey, reinterpret_cast<const void *>(static_cast<uintptr_t>(value)));
}

}  // namespace

extern "C" {

uint32_t RtcRoomHandleInit(void)
{
    (void)KAVO_MutexLock(&g_handleLock);
    ResetSlots();
    const int zeroed = ZeroContexts();
    (void)KAVO_MutexUnlock(&g_handleLock);
    if (zeroed != 0) {
        RTC_LOG_ERR("RtcRoomHandleInit memset fail");
        return 1;
    }
    if (!g_keysMade.load()) {
        (void)KAVO_PthreadKeyCreate(&g_handleKey, nullptr);
        (void)KAVO_PthreadKeyCreate(&g_ctxKey, FreeScratchCtx);
        g_keysMade.store(true);
    }
    if (!g_keysReady.load()) {
        g_tableEpoch.fetch_add(1);
        (void)KAVO_PthreadKeySet(g_handleKey, nullptr);
        g_keysReady.store(true);
    }
    RTC_LOG_INF("RtcRoomHandleInit ok");
    return 0;
}

uint32_t RtcRoomHandleUnInit(void)
{
    (void)KAVO_MutexLock(&g_handleLock);
    ResetSlots();
    const int zeroed = ZeroContexts();
    (void)KAVO_MutexUnlock(&g_handleLock);
    if (zeroed != 0) {
        RTC_LOG_ERR("RtcRoomHandleUnInit memset fail");
    }
    if (g_keysReady.exchange(false)) {
        // This thread's scratch context goes now; other threads free theirs
        // when they end (the keys stay, so their destructor runs).
        FreeScratchCtx(KAVO_PthreadKeyGet(g_ctxKey));
        (void)KAVO_PthreadKeySet(g_ctxKey, nullptr);
        (void)KAVO_PthreadKeySet(g_handleKey, nullptr);
    }
    RTC_LOG_INF("RtcRoomHandleUnInit ok");
    return 0;
}

void RtcRoomHandleLock(void)
{
    (void)KAVO_MutexLock(&g_handleLock);
}

void RtcRoomHandleUnlock(void)
{
    (void)KAVO_MutexUnlock(&g_handleLock);
}

uint32_t RtcRoomHandleIsValid(RtcRoomHandle handle)
{
    const int32_t index = SlotIndex(handle);
    if (index < 0) {
        return 0;
    }
    const HandleSlot &slot = g_slots[index];
    if (((uint32_t)handle >> 8) != slot.generation.load(std::memory_order_acquire)) {
        return 0;
    }
    return IsLive(slot) ? 1 : 0;
}

uint32_t RtcRoomHandleRefNoLock(RtcRoomHandle handle)
{
    if (RtcRoomHandleIsValid(handle) == 0) {
        return 1;
    }
    g_slots[SlotIndex(handle)].refCount.fetch_add(1);
    return 0;
}

uint32_t RtcRoomHandleRef(RtcRoomHandle handle)
{
    RtcRoomHandleLock();
    const uint32_t ret = RtcRoomHandleRefNoLock(handle);
    RtcRoomHandleUnlock();
    return ret;
}

uint32_t RtcRoomHandleUnrefNoLock(RtcRoomHandle handle)
{
    if (RtcRoomHandleIsValid(handle) == 0) {
        RTC_LOG_ERR("release failed, room handle %d not exists", handle);
        return 0;
    }
    const int32_t index = SlotIndex(handle);
    HandleSlot &slot = g_slots[index];
    if (slot.refCount.fetch_sub(1) - 1 > 0) {
        return 1;
    }
    slot.refCount.store(0);
    const uint32_t released = slot.generation.load();
    uint32_t next = released + 1;
    if (next > RTC_ROOM_HANDLE_MAX_GENERATION) {
        next = 0;
    }
    slot.generation.store(next);
    RTC_LOG_INF("room index %d, seq: %d, release, ref count: %d", index, (int32_t)released, 0);
    if (slot.ctx.releaseFunc != nullptr) {
        slot.ctx.releaseFunc(slot.ctx.priv);
    }
    // Pending requests of a room released without a leave would be lost
    // with the context: free them first.
    RtcServiceRequestListClear(&slot.ctx.roomCtrlCB.requestList);
    (void)memset_s(&slot.ctx, sizeof(slot.ctx), 0, sizeof(slot.ctx));
    return 0;
}

uint32_t RtcRoomHandleUnref(RtcRoomHandle handle)
{
    RtcRoomHandleLock();
    const uint32_t ret = RtcRoomHandleUnrefNoLock(handle);
    RtcRoomHandleUnlock();
    return ret;
}

RtcRoomHandle RtcRoomHandleCreate(void *priv, RtcRoomHandleReleaseFunc releaseFunc)
{
    RtcRoomHandleLock();
    int32_t found = -1;
    for (uint32_t i = 0; i < RTC_ROOM_HANDLE_SLOTS; ++i) {
        if (g_slots[i].refCount.load() < 1) {
            found = (int32_t)i;
            break;
        }
    }
    uint32_t generation = 0;
    if (found >= 0) {
        HandleSlot &slot = g_slots[found];
        (void)memset_s(&slot.ctx, sizeof(slot.ctx), 0, sizeof(slot.ctx));
        slot.destroyed = 0;
        slot.ctx.active = 0;
        slot.ctx.priv = priv;
        slot.ctx.releaseFunc = releaseFunc;
        RtcServiceRequestListInit(&slot.ctx.roomCtrlCB.requestList);
        RtcRoomConfigInit(&slot.ctx.roomCfg);
        generation = slot.generation.load();
        slot.refCount.store(1);
    }
    RtcRoomHandleUnlock();
    if (found < 0) {
        RTC_LOG_INF("create handle failed, no valid handle");
        return RTC_ROOM_HANDLE_NONE;
    }
    RTC_LOG_INF("create handle index %d seq %d", found, (int32_t)generation);
    return MakeHandle(generation, (uint32_t)found);
}

int32_t RtcRoomHandleBindRoomId(RtcRoomHandle handle, const char *roomId)
{
    if (roomId == nullptr || roomId[0] == '\0') {
        RTC_LOG_WARN("roomId invalid");
        return -1;
    }
    RtcRoomHandleLock();
    int32_t ret = 0;
    const int32_t index = SlotIndex(handle);
    do {
        if (RtcRoomHandleIsValid(handle) == 0) {
            RTC_LOG_WARN("bind invalid handle %d", handle);
            ret = 1;
            break;
        }
        RtcRoomHandleCtx &ctx = g_slots[index].ctx;
        if (ctx.active == 1) {
            if (strncmp(ctx.roomId, roomId, sizeof(ctx.roomId)) == 0) {
                RTC_LOG_WARN("already bind roomid %s", roomId);
                ret = 0;
                break;
            }
            if (ctx.roomCtrlCB.status != RTC_ROOM_STATUS_IDLE) {
                RTC_LOG_WARN("room state: %d, exists roomid %s", (int32_t)ctx.roomCtrlCB.status, ctx.roomId);
                ret = 1;
                break;
            }
        }
        uint32_t activeOthers = 0;
        bool sameRoom = false;
        for (uint32_t i = 0; i < RTC_ROOM_HANDLE_SLOTS; ++i) {
            // A destroyed connection's slot stays live while work in flight
            // still holds it, and keeps its room id for that work; the room
            // is no longer its to hold against a new connection.
            if ((int32_t)i == index || !IsLive(g_slots[i]) || g_slots[i].destroyed != 0) {
                continue;
            }
            const RtcRoomHandleCtx &other = g_slots[i].ctx;
            if (other.active == 1) {
                ++activeOthers;
            }
            if (strncmp(other.roomId, roomId, sizeof(other.roomId)) == 0) {
                sameRoom = true;
                break;
            }
        }
        if (sameRoom) {
            RTC_LOG_WARN("same roomid %s", roomId);
            ret = 1;
            break;
        }
        if (activeOthers >= RTC_ROOM_HANDLE_MAX_BOUND) {
            RTC_LOG_WARN("handle bind count %d", (int32_t)activeOthers);
            ret = 1;
            break;
        }
        ctx.active = 1;
        if (strncpy_s(ctx.roomId, sizeof(ctx.roomId), roomId, sizeof(ctx.roomId) - 1) != 0) {
            ret = 1;
        }
    } while (false);
    RtcRoomHandleUnlock();
    RTC_LOG_INF("bind room, handle: [%d], room: [%s], ret: [%d]", handle, roomId, ret);
    return ret;
}

uint32_t RtcRoomHandleDeactivate(RtcRoomHandle handle)
{
    RtcRoomHandleLock();
    if (RtcRoomHandleIsValid(handle) != 0) {
        g_slots[SlotIndex(handle)].ctx.active = 0;
    }
    RtcRoomHandleUnlock();
    return 0;
}

uint32_t RtcRoomHandleDestroy(RtcRoomHandle handle)
{
    uint32_t ret = 0;
    RtcRoomHandleLock();
    if (RtcRoomHandleIsValid(handle) != 0) {
        HandleSlot &slot = g_slots[SlotIndex(handle)];
        slot.ctx.active = 0;
        if (slot.destroyed == 0) {
            slot.destroyed = 1;
            ret = RtcRoomHandleUnrefNoLock(handle);
        }
    }
    RtcRoomHandleUnlock();
    return ret;
}

void *RtcRoomHandleGetPrivate(RtcRoomHandle handle)
{
    if (RtcRoomHandleIsValid(handle) == 0) {
        RTC_LOG_WARN("invalid handle %d", handle);
        return nullptr;
    }
    return g_slots[SlotIndex(handle)].ctx.priv;
}

RtcRoomHandleCtx *RtcRoomHandleGetCtx(RtcRoomHandle handle)
{
    if (RtcRoomHandleIsValid(handle) != 0) {
        return &g_slots[SlotIndex(handle)].ctx;
    }
    RTC_LOG_WARN("invalid handle %d", handle);
    return ScratchCtx();
}

RtcRoomHandleCtx *RtcRoomHandleGetLiveCtx(RtcRoomHandle handle)
{
    RtcRoomHandleLock();
    RtcRoomHandleCtx *ctx = nullptr;
    if (RtcRoomHandleIsValid(handle) != 0) {
        ctx = &g_slots[SlotIndex(handle)].ctx;
    }
    RtcRoomHandleUnlock();
    if (ctx == nullptr) {
        RTC_LOG_WARN("invalid handle %d", handle);
    }
    return ctx;
}

uint32_t RtcRoomHandleGetRoomId(RtcRoomHandle handle, char *dest, uint32_t size)
{
    // The room id is bound under the handle lock on the application's
    // thread while the service thread reads it for every message.
    RtcRoomHandleLock();
    if (RtcRoomHandleIsValid(handle) == 0) {
        RtcRoomHandleUnlock();
        RTC_LOG_WARN("invalid handle %d", handle);
        return 1;
    }
    const int ret = strcpy_s(dest, size, g_slots[SlotIndex(handle)].ctx.roomId);
    RtcRoomHandleUnlock();
    if (ret != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
    }
    return 0;
}

uint32_t RtcRoomHandleGetActiveCount(void)
{
    // The service thread counts while an application call binds, destroys
    // or releases a connection (and clears its context) under the lock.
    RtcRoomHandleLock();
    uint32_t count = 0;
    for (const HandleSlot &slot : g_slots) {
        if (IsLive(slot) && slot.ctx.active == 1) {
            ++count;
        }
    }
    RtcRoomHandleUnlock();
    return count;
}

const char *RtcRoomHandleGetCurRoomIdStr(void)
{
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    if (RtcRoomHandleIsValid(handle) == 0) {
        return kInvalidHandleText;
    }
    return g_slots[SlotIndex(handle)].ctx.roomId;
}

RtcRoomHandle RtcRoomHandleFindByRoomIdNoLock(const char *roomId)
{
    if (roomId == nullptr) {
        return RTC_ROOM_HANDLE_NONE;
    }
    // A connection bound again to the room of a destroyed one still in
    // flight: the room is the connection's that was not destroyed.
    RtcRoomHandle destroyed = RTC_ROOM_HANDLE_NONE;
    for (uint32_t i = 0; i < RTC_ROOM_HANDLE_SLOTS; ++i) {
        const HandleSlot &slot = g_slots[i];
        if (IsLive(slot) && strncmp(slot.ctx.roomId, roomId, sizeof(slot.ctx.roomId)) == 0) {
            if (slot.destroyed == 0) {
                return MakeHandle(slot.generation.load(), i);
            }
            if (destroyed == RTC_ROOM_HANDLE_NONE) {
                destroyed = MakeHandle(slot.generation.load(), i);
            }
        }
    }
    return destroyed;
}

RtcRoomHandle RtcRoomHandleFindByRoomId(const char *roomId)
{
    RtcRoomHandleLock();
    const RtcRoomHandle handle = RtcRoomHandleFindByRoomIdNoLock(roomId);
    RtcRoomHandleUnlock();
    return handle;
}

RtcRoomHandle RtcRoomHandleFindBySignalConn(uint32_t signalLinkId)
{
    for (uint32_t i = 0; i < RTC_ROOM_HANDLE_SLOTS; ++i) {
        const HandleSlot &slot = g_slots[i];
        if (IsLive(slot) && slot.ctx.roomCtrlCB.signalLinkId == signalLinkId) {
            return MakeHandle(slot.generation.load(), i);
        }
    }
    return RTC_ROOM_HANDLE_NONE;
}

RtcRoomHandle RtcRoomHandleRefBySignalConn(uint32_t signalLinkId)
{
    // Found and held under the lock: a destroy on another thread cannot
    // release the room (and clear its context) between the two.
    RtcRoomHandleLock();
    RtcRoomHandle handle = RtcRoomHandleFindBySignalConn(signalLinkId);
    if (handle != RTC_ROOM_HANDLE_NONE && RtcRoomHandleRefNoLock(handle) != 0) {
        handle = RTC_ROOM_HANDLE_NONE;
    }
    RtcRoomHandleUnlock();
    return handle;
}

RtcRoomHandle RtcRoomHandleFindJoinerNoLock(void)
{
    for (uint32_t i = 0; i < RTC_ROOM_HANDLE_SLOTS; ++i) {
        const HandleSlot &slot = g_slots[i];
        const RtcRoomCtrlCB &block = slot.ctx.roomCtrlCB;
        // The service thread changes the status while an application
        // call looks for the joiner: it is read whole.
        if (IsLive(slot) && RtcRoomCtrlCBGetStatus(&block) != RTC_ROOM_STATUS_IDLE &&
            block.joinInfo.userInfo.role == RTC_ROOM_ROLE_JOINER) {
            return MakeHandle(slot.generation.load(), i);
        }
    }
    return RTC_ROOM_HANDLE_NONE;
}

RtcRoomHandle RtcRoomHandleFindJoiner(void)
{
    // A destroy on the application's thread clears a released room's
    // context under the lock while the service or a media thread looks.
    RtcRoomHandleLock();
    const RtcRoomHandle handle = RtcRoomHandleFindJoinerNoLock();
    RtcRoomHandleUnlock();
    return handle;
}

uint32_t RtcRoomHandleGetAllCtx(RtcRoomHandleCtx **ctxs)
{
    if (ctxs == nullptr) {
        return 0;
    }
    uint32_t count = 0;
    for (HandleSlot &slot : g_slots) {
        if (IsLive(slot)) {
            ctxs[count++] = &slot.ctx;
        }
    }
    return count;
}

void RtcRoomSetThreadLocalHandle(RtcRoomHandle handle)
{
    SetThreadHandle(handle);
    if (handle != RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_INF("set tls room handle: %d", handle);
    }
}

void RtcRoomSetThreadLocalHandleNoLog(RtcRoomHandle handle)
{
    SetThreadHandle(handle);
}

RtcRoomHandle RtcRoomGetThreadLocalHandle(void)
{
    if (!g_keysReady.load()) {
        return RTC_ROOM_HANDLE_NONE;
    }
    const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(KAVO_PthreadKeyGet(g_handleKey)));
    if (value == 0 || (value >> 32) != (g_tableEpoch.load() & 0xFFFFFFFFU)) {
        SetThreadHandle(RTC_ROOM_HANDLE_NONE);
        return RTC_ROOM_HANDLE_NONE;
    }
    return static_cast<RtcRoomHandle>(static_cast<uint32_t>(value));
}

}  // extern "C"
