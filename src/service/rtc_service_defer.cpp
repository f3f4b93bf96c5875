// The cache of deferred service messages.
#include "service/rtc_service_defer.h"

#include <atomic>
#include <deque>
#include <map>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_room_handle.h"
#include "service/rtc_service_dispatch.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg.h"
#include "support/rtc_log.h"
#include "support/securec.h"

struct RtcMsgCache {
    // Condition key to the copies waiting on it, oldest first.
    std::map<uint32_t, std::deque<void *>> queues;

    RtcMsgCache();
    RtcMsgCache(const RtcMsgCache &) = delete;
    RtcMsgCache &operator=(const RtcMsgCache &) = delete;
    // The one cache lives as long as the process (see GetMsgCache).
    ~RtcMsgCache() = delete;
};

namespace {

constexpr uint32_t kMaxKeys = 2;

// The deferrable ids with their condition keys, in the order they are
// tested.
struct Deferrable {
    uint32_t msgId;
    uint32_t keyCount;
    uint32_t keys[kMaxKeys];
};

const Deferrable kDeferrable[] = {
    {RTC_SERVICE_MSG_JOIN_ROOM, 1, {RTC_MSG_CACHE_KEY_ROLE_SWITCH, 0}},
    {RTC_SERVICE_MSG_SETUP_LOCAL_VIEW, 1, {RTC_MSG_CACHE_KEY_ROLE_SWITCH, 0}},
    {RTC_SERVICE_MSG_SET_USER_ROLE, 1, {RTC_MSG_CACHE_KEY_ROLE_SWITCH, 0}},
    {RTC_SERVICE_MSG_SCREENSHARE_START, 2, {RTC_MSG_CACHE_KEY_ROLE_SWITCH, RTC_MSG_CACHE_KEY_SCREEN_SHARE}},
    {RTC_SERVICE_MSG_SCREENSHARE_STOP, 2, {RTC_MSG_CACHE_KEY_ROLE_SWITCH, RTC_MSG_CACHE_KEY_SCREEN_SHARE}},
    {RTC_SERVICE_MSG_SET_SHARE_SOUND, 1, {RTC_MSG_CACHE_KEY_ROLE_SWITCH, 0}},
    {RTC_SERVICE_MSG_SET_USER_ROLE_WITH_SIGNATURE, 1, {RTC_MSG_CACHE_KEY_ROLE_SWITCH, 0}},
};

const Deferrable *FindDeferrable(uint32_t msgId)
{
    for (const Deferrable &entry : kDeferrable) {
        if (entry.msgId == msgId) {
            return &entry;
        }
    }
    return nullptr;
}

// 1 when the room's own state makes the key's condition hold: key 0 while
// its role switch waits for the answer, key 1 while its screen-share start
// (status 1) or stop (status 3) does.
uint32_t RoomHoldsCondition(const RtcRoomCtrlCB *cb, uint32_t key)
{
    if (key == RTC_MSG_CACHE_KEY_ROLE_SWITCH) {
        return cb->roleSwitchFlag == 1 ? 1 : 0;
    }
    if (key == RTC_MSG_CACHE_KEY_SCREEN_SHARE) {
        return (cb->screenShareStatus == RTC_SCREEN_SHARE_START_PENDING ||
                cb->screenShareStatus == RTC_SCREEN_SHARE_STOP_PENDING)
                   ? 1
                   : 0;
    }
    return 0;
}

// The default conditions, checked over the control blocks of all live
// rooms. Returns 1 while the key's condition holds. The blocks are read
// under the handle lock: a connection destroyed on the application's
// thread clears its block under that lock while the service thread asks.
uint32_t DefaultConditionHolds(uint32_t key)
{
    RtcRoomHandleLock();
    RtcRoomCtrlCB *blocks[RTC_ROOM_HANDLE_SLOTS] = {};
    const uint32_t count = RtcServiceGetAllRoomCtrlCB(blocks, RTC_ROOM_HANDLE_SLOTS);
    uint32_t holds = 0;
    for (uint32_t i = 0; i < count && holds == 0; ++i) {
        if (blocks[i] != nullptr && RoomHoldsCondition(blocks[i], key) != 0) {
            holds = 1;
        }
    }
    RtcRoomHandleUnlock();
    return holds;
}

std::atomic<RtcMsgCacheConditionFunc> g_conditionFunc{&DefaultConditionHolds};

// A copy of a received message: delivery header and body in one block.
void *CopyMsg(const void *msg)
{
    const auto *recv = static_cast<const KAVO_MSG_Recv *>(msg);
    const size_t size = sizeof(KAVO_MSG_Recv) + recv->totalLen;
    void *copy = KAVO_MALLOC_ZERO(size);
    if (copy == nullptr) {
        return nullptr;
    }
    if (memcpy_s(copy, size, msg, size) != 0) {
        KAVO_FREE(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace

// An empty queue for every key the deferrable ids name.
RtcMsgCache::RtcMsgCache()
{
    for (const Deferrable &entry : kDeferrable) {
        for (uint32_t i = 0; i < entry.keyCount; ++i) {
            (void)queues[entry.keys[i]];
        }
    }
}

extern "C" {

RtcMsgCache *GetMsgCache(void)
{
    // Never destroyed: the service main thread may still use the cache
    // while the exit handlers run (a process that exits without stopping
    // the service).
    static RtcMsgCache *const cache = new RtcMsgCache();
    return cache;
}

uint32_t IsCacheConditionClear(RtcMsgCache *cache, uint32_t key)
{
    (void)cache;
    return g_conditionFunc.load()(key) != 0 ? 0 : 1;
}

uint32_t TryCacheMsg(RtcMsgCache *cache, void *msg)
{
    if (cache == nullptr || msg == nullptr) {
        return 0;
    }
    if (static_cast<const KAVO_MSG_Recv *>(msg)->flags != 0) {
        return 0;  // a synchronous request is never deferred
    }
    const Deferrable *entry = FindDeferrable(RtcServiceMsgFromRecv(msg)->msgId);
    if (entry == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < entry->keyCount; ++i) {
        const uint32_t key = entry->keys[i];
        if (IsCacheConditionClear(cache, key) != 0) {
            continue;
        }
        void *copy = CopyMsg(msg);
        if (copy == nullptr) {
            return 0;  // without a copy the message runs at once
        }
        cache->queues[key].push_back(copy);
        return 1;
    }
    return 0;
}

void DoCacheMsg(RtcMsgCache *cache)
{
    if (cache == nullptr) {
        return;
    }
    for (auto &entry : cache->queues) {
        std::deque<void *> &queue = entry.second;
        while (!queue.empty() && IsCacheConditionClear(cache, entry.first) != 0) {
            void *copy = queue.front();
            queue.pop_front();
            const RtcServiceMsgHead *head = RtcServiceMsgFromRecv(copy);
            const RtcRoomHandle handle = head->handle;
            if (handle == RTC_ROOM_HANDLE_NONE || RtcRoomHandleIsValid(handle) != 0) {
                RtcRoomSetThreadLocalHandle(handle);
                const uint32_t ret = RtcServiceProcessMsg(copy);
                RtcRoomSetThreadLocalHandle(RTC_ROOM_HANDLE_NONE);
                if (ret != 0) {
                    RTC_LOG_ERR("dispose cache msg:%d failed uiRet:0x%x", static_cast<int>(head->msgId), ret);
                }
            } else {
                RTC_LOG_ERR("[CACHE] msg handle %d invalid", handle);
            }
            KAVO_FREE(copy);
        }
    }
}

uint32_t RtcServiceCacheMsg(void *msg)
{
    return TryCacheMsg(GetMsgCache(), msg);
}

void RtcServiceDoCacheMsg(void)
{
    DoCacheMsg(GetMsgCache());
}

void RtcServiceClearCacheMsg(void)
{
    for (auto &entry : GetMsgCache()->queues) {
        for (void *copy : entry.second) {
            KAVO_FREE(copy);
        }
        entry.second.clear();
    }
}

uint32_t RtcServiceCacheMsgCount(uint32_t key)
{
    const auto &queues = GetMsgCache()->queues;
    const auto found = queues.find(key);
    return found == queues.end() ? 0 : static_cast<uint32_t>(found->second.size());
}

void RtcMsgCacheSetConditionFunc(RtcMsgCacheConditionFunc func)
{
    g_conditionFunc.store(func == nullptr ? &DefaultConditionHolds : func);
}

}  // extern "C"
