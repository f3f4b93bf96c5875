// Reassembly of fragmented bus messages. Partial messages are kept per
// (source application, destination application) pair and, inside a pair, per
// (source thread, destination MID); fragments must arrive in order. Pairs
// and partial messages unused for 60 s are dropped when a later fragment's
// look-up walks over them.
#include <cstdint>
#include <cstring>

#include "support/kavo_mem.h"
#include "support/kavo_msg_internal.h"
#include "support/kavo_msg_log.h"
#include "support/kavo_time.h"
#include "support/securec.h"

namespace {

constexpr uint32_t EXPIRY_MS = 60000;
constexpr size_t HEAD_SIZE = sizeof(KAVO_MSG_Head);

struct Partial {
    Partial *next;
    uint32_t srcThread;
    uint32_t dstMid;
    uint32_t lastUse;
    int32_t missing; // body bytes still missing
    KAVO_MSG_Head *msg;
    uint32_t size;
};

struct Pair {
    Pair *next;
    char srcApp[KAVO_MSG_NAME_LEN];
    char dstApp[KAVO_MSG_NAME_LEN];
    uint32_t lastUse;
    Partial *partials;
};

KAVO_Mutex g_reassemblyLock = KAVO_MUTEX_STATIC_INIT;
Pair *g_pairs = nullptr;

void FreeMessage(Partial *partial)
{
    if (partial->msg != nullptr) {
        (void)memset_s(partial->msg, partial->size, 0, partial->size);
        KAVO_FREE(partial->msg);
        partial->msg = nullptr;
        partial->size = 0;
    }
}

void FreePartial(Partial *partial)
{
    FreeMessage(partial);
    KAVO_FREE(partial);
}

void FreePair(Pair *pair)
{
    Partial *partial = pair->partials;
    while (partial != nullptr) {
        Partial *next = partial->next;
        FreePartial(partial);
        partial = next;
    }
    KAVO_FREE(pair);
}

bool Expired(uint32_t now, uint32_t lastUse)
{
    return now - lastUse > EXPIRY_MS;
}

// The pair of the fragment, created when missing; other pairs found expired
// on the way are freed. Under the reassembly lock.
Pair *FindPairLocked(const KAVO_MSG_Head *fragment, uint32_t now)
{
    Pair *found = nullptr;
    Pair **link = &g_pairs;
    while (*link != nullptr) {
        Pair *pair = *link;
        if (found == nullptr && std::strncmp(pair->srcApp, fragment->srcApp, KAVO_MSG_NAME_LEN) == 0 &&
            std::strncmp(pair->dstApp, fragment->dstApp, KAVO_MSG_NAME_LEN) == 0) {
            found = pair;
        } else if (Expired(now, pair->lastUse)) {
            *link = pair->next;
            FreePair(pair);
            continue;
        }
        link = &pair->next;
    }
    if (found == nullptr) {
        found = static_cast<Pair *>(KAVO_MALLOC_ZERO(sizeof(Pair)));
        if (found == nullptr) {
            return nullptr;
        }
        MSG_CopyName(found->srcApp, fragment->srcApp);
        MSG_CopyName(found->dstApp, fragment->dstApp);
        found->next = g_pairs;
        g_pairs = found;
    }
    found->lastUse = now;
    return found;
}

Partial *FindPartialLocked(Pair *pair, const KAVO_MSG_Head *fragment, uint32_t now)
{
    Partial *found = nullptr;
    Partial **link = &pair->partials;
    while (*link != nullptr) {
        Partial *partial = *link;
        if (found == nullptr && partial->srcThread == fragment->srcThread && partial->dstMid == fragment->dstMid) {
            found = partial;
        } else if (Expired(now, partial->lastUse)) {
            *link = partial->next;
            FreePartial(partial);
            continue;
        }
        link = &partial->next;
    }
    if (found == nullptr) {
        found = static_cast<Partial *>(KAVO_MALLOC_ZERO(sizeof(Partial)));
        if (found == nullptr) {
            return nullptr;
        }
        found->srcThread = fragment->srcThread;
        found->dstMid = fragment->dstMid;
        found->next = pair->partials;
        pair->partials = found;
    }
    found->lastUse = now;
    return found;
}

void UnlinkPartialLocked(Pair *pair, Partial *target)
{
    for (Partial **link = &pair->partials; *link != nullptr; link = &(*link)->next) {
        if (*link == target) {
            *link = target->next;
            return;
        }
    }
}

// Opens the message buffer of a partial message from its first fragment.
KAVO_MSG_ERR OpenMessage(Partial *partial, const KAVO_MSG_Head *fragment)
{
    const uint32_t total = fragment->totalLen;
    if (total == 0 || total > static_cast<uint32_t>(INT32_MAX) - HEAD_SIZE) {
        return KAVO_MSG_ERR_INVALID;
    }
    const uint32_t size = total + static_cast<uint32_t>(HEAD_SIZE);
    auto *msg = static_cast<KAVO_MSG_Head *>(KAVO_MALLOC_ZERO(size));
    if (msg == nullptr) {
        return KAVO_MSG_ERR_NO_MEMORY;
    }
    // Type field, sequence number, countdown, position and reserved word,
    // then everything from the flags field to the body.
    std::memcpy(msg, fragment, HEAD_SIZE);
    partial->msg = msg;
    partial->size = size;
    partial->missing = static_cast<int32_t>(total);
    return KAVO_MSG_OK;
}

}  // namespace

KAVO_MSG_ERR MSG_Reassemble(const KAVO_MSG_Head *fragment, uint32_t fragLen, KAVO_MSG_Head **complete)
{
    *complete = nullptr;
    (void)KAVO_MutexLock(&g_reassemblyLock);
    const uint32_t now = KAVO_GetUpTimeMs();
    Pair *pair = FindPairLocked(fragment, now);
    Partial *partial = (pair != nullptr) ? FindPartialLocked(pair, fragment, now) : nullptr;
    if (partial == nullptr) {
        (void)KAVO_MutexUnlock(&g_reassemblyLock);
        return KAVO_MSG_ERR_NO_MEMORY;
    }
    if (partial->msg != nullptr && partial->msg->seq != fragment->seq) {
        // A new message of the same thread and MID replaces one that was
        // never completed.
        FreeMessage(partial);
    }
    if (partial->msg == nullptr) {
        KAVO_MSG_ERR ret = OpenMessage(partial, fragment);
        if (ret != KAVO_MSG_OK) {
            (void)KAVO_MutexUnlock(&g_reassemblyLock);
            return ret;
        }
    }
    const uint32_t total = partial->msg->totalLen;
    const uint64_t expected = static_cast<uint64_t>(fragment->position) + static_cast<uint32_t>(partial->missing);
    if (fragment->totalLen != total || expected != total) {
        (void)KAVO_MutexUnlock(&g_reassemblyLock);
        return KAVO_MSG_ERR_FRAGMENT_ORDER;
    }
    const uint32_t left = total - fragment->position;
    const uint32_t piece = left < KAVO_MSG_FRAGMENT_SIZE ? left : KAVO_MSG_FRAGMENT_SIZE;
    auto *dest = reinterpret_cast<uint8_t *>(partial->msg + 1) + fragment->position;
    if (piece > fragLen || memmove_s(dest, left, fragment + 1, piece) != 0) {
        (void)KAVO_MutexUnlock(&g_reassemblyLock);
        MSG_REPORT(KAVO_MSG_LOG_WARN, KAVO_MSG_ERR_COPY, "pMsg memmove_s fail");
        return KAVO_MSG_ERR_COPY;
    }
    partial->missing -= static_cast<int32_t>(piece);
    if (partial->missing == 0) {
        *complete = partial->msg;
        partial->msg = nullptr;
        UnlinkPartialLocked(pair, partial);
        KAVO_FREE(partial);
    }
    (void)KAVO_MutexUnlock(&g_reassemblyLock);
    return KAVO_MSG_OK;
}

void MSG_ReassemblyClear()
{
    (void)KAVO_MutexLock(&g_reassemblyLock);
    Pair *pair = g_pairs;
    g_pairs = nullptr;
    (void)KAVO_MutexUnlock(&g_reassemblyLock);
    while (pair != nullptr) {
        Pair *next = pair->next;
        FreePair(pair);
        pair = next;
    }
}
