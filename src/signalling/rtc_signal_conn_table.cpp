// The table of signalling connections: 10 slots under one mutex, each named
// by ((slot + 20000) << 16) | generation while it is in use.
#include <string.h>

#include <atomic>

#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_signal_conn.h"
#include "support/kavo_mem.h"
#include "support/kavo_sync.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kSlotFree = 1;
constexpr uint32_t kSlotInUse = 0;

struct ConnSlot {
    uint32_t marker;     // kSlotFree or kSlotInUse
    uint16_t index;
    uint16_t generation;
    RtcConnectInst conn;
};

KAVO_Mutex g_tableLock;
std::atomic<bool> g_tableReady{false};
ConnSlot g_slots[RTC_CONN_MAX_NUM];

uint32_t MakeLinkId(const ConnSlot &slot)
{
    return ((static_cast<uint32_t>(slot.index) + RTC_CONN_SLOT_BASE) << 16) | slot.generation;
}

// The slot an id names by its upper half, or null when the id cannot name
// any slot (0 included); no lock needed.
ConnSlot *SlotOfId(uint32_t signalLinkId)
{
    uint32_t upper = signalLinkId >> 16;
    if (upper < RTC_CONN_SLOT_BASE || upper - RTC_CONN_SLOT_BASE >= RTC_CONN_MAX_NUM) {
        return nullptr;
    }
    return &g_slots[upper - RTC_CONN_SLOT_BASE];
}

void FreeRequests(RtcConnectInst *conn)
{
    RtcAdaptListLink *head = &conn->requestList;
    if (head->next == nullptr) {
        return;  // never initialised
    }
    while (!RtcAdaptListEmpty(head)) {
        RtcAdaptListLink *link = head->next;
        RtcAdaptListRemove(link);
        RtcAdaptRequestNodeFree(RtcAdaptRequestNodeOf(link));
    }
}

}  // namespace

extern "C" {

void RtcAdaptRequestNodeFree(RtcAdaptRequestNode *node)
{
    if (node == nullptr) {
        return;
    }
    if (node->body != nullptr) {
        (void)memset_s(node->body, node->bodyLen + 1U, 0, node->bodyLen + 1U);
        KAVO_FREE(node->body);
    }
    KAVO_FREE(node);
}

uint32_t RtcConnectInit(void)
{
    if (KAVO_MutexInit(&g_tableLock, nullptr) != 0) {
        RTC_LOG_ERR("KAVO_MutexInit failed");
        return 1;
    }
    for (uint32_t i = 0; i < RTC_CONN_MAX_NUM; ++i) {
        g_slots[i].marker = kSlotFree;
        g_slots[i].index = static_cast<uint16_t>(i);
        g_slots[i].generation = 0;
        (void)memset_s(&g_slots[i].conn, sizeof(RtcConnectInst), 0, sizeof(RtcConnectInst));
    }
    g_tableReady = true;
    return 0;
}

void RtcConnectUnInit(void)
{
    if (!g_tableReady) {
        return;
    }
    for (uint32_t i = 0; i < RTC_CONN_MAX_NUM; ++i) {
        if (g_slots[i].marker == kSlotInUse) {
            RtcConnectFree(MakeLinkId(g_slots[i]));
        }
    }
    g_tableReady = false;
    (void)KAVO_MutexDestroy(&g_tableLock);
}

RtcConnectInst *RtcConnectAlloc(void)
{
    if (!g_tableReady) {
        return nullptr;
    }
    RtcConnectInst *conn = nullptr;
    (void)KAVO_MutexLock(&g_tableLock);
    for (uint32_t i = 0; i < RTC_CONN_MAX_NUM; ++i) {
        if (g_slots[i].marker == kSlotFree) {
            conn = &g_slots[i].conn;
            (void)memset_s(conn, sizeof(RtcConnectInst), 0, sizeof(RtcConnectInst));
            RtcAdaptListInit(&conn->requestList);
            conn->transLinkId = 0;
            g_slots[i].marker = kSlotInUse;
            break;
        }
    }
    (void)KAVO_MutexUnlock(&g_tableLock);
    return conn;
}

void RtcConnectFree(uint32_t signalLinkId)
{
    ConnSlot *slot = SlotOfId(signalLinkId);
    if (slot == nullptr || !g_tableReady) {
        return;
    }
    (void)KAVO_MutexLock(&g_tableLock);
    bool match = slot->marker == kSlotInUse && slot->generation == (signalLinkId & 0xFFFFU);
    if (match) {
        slot->marker = kSlotFree;
        slot->generation = static_cast<uint16_t>(slot->generation + 1U);
    }
    (void)KAVO_MutexUnlock(&g_tableLock);
    if (!match) {
        return;
    }
    // The slot is no longer findable; nobody else uses its record now.
    RtcConnectInst *conn = &slot->conn;
    RtcAdapterGetHooks()->joinQosDestroy(&conn->joinQos);
    FreeRequests(conn);
    // The record holds the encrypted authorization with its key: wipe it.
    (void)memset_s(conn, sizeof(RtcConnectInst), 0, sizeof(RtcConnectInst));
}

uint32_t RtcConnectGetSignalLinkId(const RtcConnectInst *conn)
{
    if (conn == nullptr) {
        RTC_LOG_ERR("link is null");
        return 1;
    }
    for (uint32_t i = 0; i < RTC_CONN_MAX_NUM; ++i) {
        if (&g_slots[i].conn == conn) {
            return MakeLinkId(g_slots[i]);
        }
    }
    RTC_LOG_ERR("link is null");
    return 1;
}

RtcConnectInst *RtcConnectFindBySignalLinkId(uint32_t signalLinkId)
{
    ConnSlot *slot = SlotOfId(signalLinkId);
    if (slot == nullptr || !g_tableReady) {
        return nullptr;
    }
    RtcConnectInst *conn = nullptr;
    (void)KAVO_MutexLock(&g_tableLock);
    if (slot->marker == kSlotInUse && slot->generation == (signalLinkId & 0xFFFFU)) {
        conn = &slot->conn;
    }
    (void)KAVO_MutexUnlock(&g_tableLock);
    return conn;
}

RtcConnectInst *RtcConnectFindByTransLinkId(uint32_t transLinkId)
{
    if (transLinkId == 0 || !g_tableReady) {
        return nullptr;
    }
    RtcConnectInst *conn = nullptr;
    (void)KAVO_MutexLock(&g_tableLock);
    for (uint32_t i = 0; i < RTC_CONN_MAX_NUM; ++i) {
        if (g_slots[i].marker == kSlotInUse && g_slots[i].conn.transLinkId == transLinkId) {
            conn = &g_slots[i].conn;
            break;
        }
    }
    (void)KAVO_MutexUnlock(&g_tableLock);
    return conn;
}

}  // extern "C"
