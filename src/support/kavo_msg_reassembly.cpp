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

// The entry of the list at head that matches, created when missing (cleared,
// filled in by fill, at the front), marked as used at now; other entries
// found expired on the way are freed. Null when memory is exhausted.
template <typename Node, typename Matches, typename Fill>
Node *FindOrAddLocked(Node **head, uint32_t now, Matches matches, Fill fill, void (*freeNode)(Node *))
{
    Node *found = nullptr;
    Node **link = head;
    while (*link != nullptr) {
        Node *node = *link;
        if (found == nullptr && matches(node)) {
            found = node;
        } else if (Expired(now, node->lastUse)) {
            *link = node->next;
            freeNode(node);
            continue;
        }
        link = &node->next;
    }
    if (found == nullptr) {
        found = static_cast<Node *>(KAVO_MALLOC_ZERO(sizeof(Node)));
        if (found == nullptr) {
            return nullptr;
        }
        fill(found);
        found->next = *head;
        *head = found;
    }
    found->lastUse = now;
    return found;
}

// The pair of the fragment, created when missing; other pairs found expired
// on the way are freed. Under the reassembly lock.
Pair *FindPairLocked(const KAVO_MSG_Head *fragment, uint32_t now)
{
    return FindOrAddLocked(
        &g_pairs, now,
        [fragment](const Pair *pair) {
            return MSG_NameEquals(pair->srcApp, fragment->srcApp) && MSG_NameEquals(pair->dstApp, fragment->dstApp);
        },
        [fragment](Pair *pair) {
            MSG_CopyName(pair->srcApp, fragment->srcApp);
            MSG_CopyName(pair->dstApp, fragment->dstApp);
        },
        FreePair);
}

// The partial message of the fragment's thread and MID inside the pair, as
// for the pairs.
Partial *FindPartialLocked(Pair *pair, const KAVO_MSG_Head *fragment, uint32_t now)
{
    return FindOrAddLocked(
        &pair->partials, now,
        [fragment](const Partial *partial) {
            return partial->srcThread == fragment->srcThread && partial->dstMid == fragment->dstMid;
        },
        [fragment](Partial *partial) {
            partial->srcThread = fragment->srcThread;
            partial->dstMid = fragment->dstMid;
        },
        FreePartial);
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
    // Not cleared: fragments are taken only in order, each right after the
    // last, so the message is handed out only once every body byte has been
    // written; an unfinished one is wiped whole when it is dropped.
    auto *msg = static_cast<KAVO_MSG_Head *>(KAVO_MALLOC(size));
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
