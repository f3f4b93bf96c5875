// Named message queues: a process-wide registry of bounded FIFOs of copied
// messages. Each queue has its own mutex and two counting semaphores: ready
// (one count per message written) and room (posted by every read that takes
// a message while writers wait for room). A reader's wake-up that finds no
// message returns the count and retries after 1 ms within the remaining
// time-out; a writer's wake-up that finds no room waits again.
//
// Writers waiting for room are counted so that each read made while any of
// them waits wakes one: posting only when a read empties a slot of a full
// queue would strand waiting writers whenever several are blocked and reads
// outpace their wake-ups (a slot then frees up on a queue no longer full).
//
// Each operation holds a reference on the queue it found, so a concurrent
// delete never releases a queue still in use: the delete unlinks the queue,
// wakes its waiters (who then fail as for an unknown id) and the last
// reference releases it.
#include "support/pvx_queue.h"

#include <cstdint>

#include "support/kavo_mem.h"
#include "support/kavo_sync.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kRetrySleepMs = 1;
constexpr uint32_t kIdWords = (PVX_QUEUE_MAX_ID + 1 + 63) / 64;

struct QueueMsg {
    QueueMsg *next;
    uint32_t length;
    uint8_t *data;
};

}  // namespace

struct PVX_Queue {
    PVX_Queue *next;
    uint32_t id;
    char name[PVX_QUEUE_NAME_MAX + 1];
    int32_t capacity;
    int32_t count; // changed under mutex; read without it by the count query
    uint32_t maxMsgSize;
    uint32_t kind;
    QueueMsg *head;
    QueueMsg *tail;
    int32_t roomWaiters; // under mutex: writers waiting on the room semaphore
    KAVO_Mutex mutex;
    KAVO_Sem ready;
    KAVO_Sem room;
    uint32_t refs; // under the registry mutex: the registry's and one per call in progress
    bool deleted;  // set once under the registry mutex; read by woken waiters
};

namespace {

struct QueueRegistry {
    PVX_Queue *first;
    uint64_t idsInUse[kIdWords];
};

// Lives for the whole process, so that creating the first queue and
// deleting the last one are safe against concurrent calls.
KAVO_Mutex g_queueRegistryMutex = KAVO_MUTEX_STATIC_INIT;
QueueRegistry *g_queueRegistry = nullptr;
uint32_t g_queueLastId = 0;

int32_t LoadCount(const PVX_Queue *queue)
{
    return __atomic_load_n(&queue->count, __ATOMIC_RELAXED);
}

void StoreCount(PVX_Queue *queue, int32_t count)
{
    __atomic_store_n(&queue->count, count, __ATOMIC_RELAXED);
}

bool IsDeleted(const PVX_Queue *queue)
{
    return __atomic_load_n(&queue->deleted, __ATOMIC_ACQUIRE);
}

bool IdInUse(const QueueRegistry *registry, uint32_t id)
{
    return (registry->idsInUse[id / 64] & (1ULL << (id % 64))) != 0;
}

void MarkId(QueueRegistry *registry, uint32_t id, bool inUse)
{
    if (inUse) {
        registry->idsInUse[id / 64] |= 1ULL << (id % 64);
    } else {
        registry->idsInUse[id / 64] &= ~(1ULL << (id % 64));
    }
}

// Under the registry mutex: the id after the last one issued that no
// existing queue holds (after 0xFFFE the count starts again at 1); 0 when
// every id is in use.
uint32_t TakeId(QueueRegistry *registry)
{
    for (uint32_t tries = 0; tries < PVX_QUEUE_MAX_ID; tries++) {
        uint32_t candidate = g_queueLastId % PVX_QUEUE_MAX_ID + 1;
        g_queueLastId = candidate;
        if (!IdInUse(registry, candidate)) {
            MarkId(registry, candidate, true);
            return candidate;
        }
    }
    return 0;
}

void DestroyQueue(PVX_Queue *queue)
{
    QueueMsg *msg = queue->head;
    while (msg != nullptr) {
        QueueMsg *next = msg->next;
        KAVO_FREE(msg->data);
        KAVO_FREE(msg);
        msg = next;
    }
    (void)KAVO_SemDestroy(&queue->room);
    (void)KAVO_SemDestroy(&queue->ready);
    (void)KAVO_MutexDestroy(&queue->mutex);
    KAVO_FREE(queue);
}

// The queue with this id, with a reference taken; null when none.
PVX_Queue *AcquireQueue(uint32_t id)
{
    if (KAVO_MutexLock(&g_queueRegistryMutex) != 0) {
        return nullptr;
    }
    PVX_Queue *found = nullptr;
    if (g_queueRegistry != nullptr) {
        for (PVX_Queue *queue = g_queueRegistry->first; queue != nullptr; queue = queue->next) {
            if (queue->id == id) {
                found = queue;
                found->refs++;
                break;
            }
        }
    }
    (void)KAVO_MutexUnlock(&g_queueRegistryMutex);
    return found;
}

void ReleaseQueue(PVX_Queue *queue)
{
    (void)KAVO_MutexLock(&g_queueRegistryMutex);
    bool last = --queue->refs == 0;
    (void)KAVO_MutexUnlock(&g_queueRegistryMutex);
    if (last) {
        DestroyQueue(queue);
    }
}

// Under the queue mutex.
uint32_t Append(PVX_Queue *queue, const void *msg, uint32_t length)
{
    auto *node = static_cast<QueueMsg *>(KAVO_MALLOC(sizeof(QueueMsg)));
    if (node == nullptr) {
        return PVX_QUEUE_ERR_NO_MEMORY;
    }
    node->data = static_cast<uint8_t *>(KAVO_MALLOC(length));
    if (node->data == nullptr) {
        KAVO_FREE(node);
        return PVX_QUEUE_ERR_NO_MEMORY;
    }
    (void)memcpy_s(node->data, length, msg, length);
    node->length = length;
    node->next = nullptr;
    if (queue->tail == nullptr) {
        queue->head = node;
    } else {
        queue->tail->next = node;
    }
    queue->tail = node;
    (void)KAVO_SemPost(&queue->ready);
    StoreCount(queue, LoadCount(queue) + 1);
    return 0;
}

// Under the queue mutex, with at least one message held.
uint32_t TakeHead(PVX_Queue *queue, void *buffer, uint32_t bufferLength)
{
    QueueMsg *node = queue->head;
    queue->head = node->next;
    if (queue->head == nullptr) {
        queue->tail = nullptr;
    }
    uint32_t copied = node->length < bufferLength ? node->length : bufferLength;
    (void)memcpy_s(buffer, bufferLength, node->data, copied);
    StoreCount(queue, LoadCount(queue) - 1);
    if (queue->roomWaiters > 0) {
        (void)KAVO_SemPost(&queue->room);
    }
    KAVO_FREE(node->data);
    KAVO_FREE(node);
    return copied;
}

uint32_t WriteToQueue(PVX_Queue *queue, const void *msg, uint32_t length, uint32_t timeoutMs)
{
    (void)KAVO_MutexLock(&queue->mutex);
    uint32_t remaining = timeoutMs;
    while (LoadCount(queue) >= queue->capacity) {
        queue->roomWaiters++;
        (void)KAVO_MutexUnlock(&queue->mutex);
        uint32_t start = KAVO_GetUpTimeMs();
        int32_t waited =
            timeoutMs == 0 ? KAVO_SemWait(&queue->room) : KAVO_SemTimedWait(&queue->room, remaining);
        (void)KAVO_MutexLock(&queue->mutex);
        queue->roomWaiters--;
        if (IsDeleted(queue)) {
            (void)KAVO_MutexUnlock(&queue->mutex);
            (void)KAVO_SemPost(&queue->room); // pass the deletion on to the next waiter
            return PVX_QUEUE_ERR_WRITE_NO_QUEUE;
        }
        if (waited != 0) {
            (void)KAVO_MutexUnlock(&queue->mutex);
            return PVX_QUEUE_ERR_WRITE_TIMEOUT;
        }
        if (timeoutMs != 0 && LoadCount(queue) >= queue->capacity) {
            // Woken, but another writer took the room: wait for the rest of
            // the time-out. u32 arithmetic: a clock that went backwards gives
            // a huge value.
            uint32_t passed = KAVO_GetUpTimeMs() - start;
            if (passed >= remaining) {
                (void)KAVO_MutexUnlock(&queue->mutex);
                return PVX_QUEUE_ERR_WRITE_TIMEOUT;
            }
            remaining -= passed;
        }
    }
    uint32_t ret = Append(queue, msg, length);
    (void)KAVO_MutexUnlock(&queue->mutex);
    return ret;
}

// One wake-up of a waiting reader: the bytes copied, kNoMessageYet, or a code.
constexpr uint64_t kNoMessageYet = UINT64_MAX;

uint64_t TryTakeAfterWake(PVX_Queue *queue, void *buffer, uint32_t bufferLength)
{
    if (IsDeleted(queue)) {
        (void)KAVO_SemPost(&queue->ready); // pass the deletion on to the next waiter
        return PVX_QUEUE_ERR_READ_NO_QUEUE;
    }
    (void)KAVO_MutexLock(&queue->mutex);
    if (LoadCount(queue) > 0) {
        uint32_t copied = TakeHead(queue, buffer, bufferLength);
        (void)KAVO_MutexUnlock(&queue->mutex);
        return copied;
    }
    (void)KAVO_MutexUnlock(&queue->mutex);
    (void)KAVO_SemPost(&queue->ready);
    (void)KAVO_SleepMs(kRetrySleepMs);
    return kNoMessageYet;
}

uint32_t ReadFromQueue(PVX_Queue *queue, uint32_t timeoutMs, void *buffer, uint32_t bufferLength)
{
    if (timeoutMs == 0) {
        for (;;) {
            (void)KAVO_SemWait(&queue->ready);
            uint64_t ret = TryTakeAfterWake(queue, buffer, bufferLength);
            if (ret != kNoMessageYet) {
                return static_cast<uint32_t>(ret);
            }
        }
    }
    uint32_t remaining = timeoutMs;
    for (;;) {
        uint32_t start = KAVO_GetUpTimeMs();
        if (KAVO_SemTimedWait(&queue->ready, remaining) != 0) {
            return PVX_QUEUE_ERR_READ_TIMEOUT;
        }
        uint64_t ret = TryTakeAfterWake(queue, buffer, bufferLength);
        if (ret != kNoMessageYet) {
            return static_cast<uint32_t>(ret);
        }
        uint32_t passed = KAVO_GetUpTimeMs() - start;
        if (passed >= remaining) {
            return PVX_QUEUE_ERR_READ_RETRY_TIMEOUT;
        }
        remaining -= passed;
    }
}

// Under the registry mutex: a new queue record with its locks, or a code.
uint32_t NewQueue(const char *name, int32_t capacity, uint32_t kind, uint32_t maxMsgSize,
                  PVX_Queue **out)
{
    auto *queue = static_cast<PVX_Queue *>(KAVO_MALLOC_ZERO(sizeof(PVX_Queue)));
    if (queue == nullptr) {
        return PVX_QUEUE_ERR_NO_MEMORY;
    }
    queue->maxMsgSize = maxMsgSize;
    queue->capacity = capacity;
    if (name[0] != '\0') {
        (void)strncpy_s(queue->name, sizeof(queue->name), name, PVX_QUEUE_NAME_MAX);
    }
    queue->kind = kind;
    if (KAVO_MutexInit(&queue->mutex, nullptr) != 0) {
        KAVO_FREE(queue);
        return PVX_QUEUE_ERR_CREATE_SYNC;
    }
    if (KAVO_SemInit(&queue->ready, 0, 0) != 0) {
        (void)KAVO_MutexDestroy(&queue->mutex);
        KAVO_FREE(queue);
        return PVX_QUEUE_ERR_CREATE_SYNC;
    }
    if (KAVO_SemInit(&queue->room, 0, 0) != 0) {
        (void)KAVO_SemDestroy(&queue->ready);
        (void)KAVO_MutexDestroy(&queue->mutex);
        KAVO_FREE(queue);
        return PVX_QUEUE_ERR_CREATE_SYNC;
    }
    *out = queue;
    return 0;
}

}  // namespace

extern "C" {

uint32_t PVX_QueueCreate(const char *name, int32_t capacity, uint32_t *id, uint32_t kind,
                         uint32_t maxMsgSize)
{
    if (kind > 1) {
        return PVX_QUEUE_ERR_CREATE_KIND;
    }
    if (maxMsgSize == 0) {
        return PVX_QUEUE_ERR_CREATE_MSG_SIZE;
    }
    if (name == nullptr) {
        return PVX_QUEUE_ERR_CREATE_NAME;
    }
    if (id == nullptr) {
        return PVX_QUEUE_ERR_CREATE_ID;
    }
    if (KAVO_MutexLock(&g_queueRegistryMutex) != 0) {
        return PVX_QUEUE_ERR_CREATE_SYNC;
    }
    if (g_queueRegistry == nullptr) {
        g_queueRegistry = static_cast<QueueRegistry *>(KAVO_MALLOC_ZERO(sizeof(QueueRegistry)));
        if (g_queueRegistry == nullptr) {
            (void)KAVO_MutexUnlock(&g_queueRegistryMutex);
            return PVX_QUEUE_ERR_NO_MEMORY;
        }
    }
    PVX_Queue *queue = nullptr;
    uint32_t ret = NewQueue(name, capacity, kind, maxMsgSize, &queue);
    if (ret != 0) {
        (void)KAVO_MutexUnlock(&g_queueRegistryMutex);
        return ret;
    }
    queue->id = TakeId(g_queueRegistry);
    if (queue->id == 0) {
        (void)KAVO_MutexUnlock(&g_queueRegistryMutex);
        DestroyQueue(queue);
        return PVX_QUEUE_ERR_CREATE_ID;
    }
    queue->refs = 1;
    queue->next = g_queueRegistry->first;
    g_queueRegistry->first = queue;
    *id = queue->id;
    (void)KAVO_MutexUnlock(&g_queueRegistryMutex);
    return 0;
}

uint32_t PVX_QueueDelete(uint32_t id)
{
    PVX_Queue *queue = AcquireQueue(id);
    if (queue == nullptr) {
        return PVX_QUEUE_ERR_DELETE_NO_QUEUE;
    }
    (void)KAVO_MutexLock(&g_queueRegistryMutex);
    if (g_queueRegistry == nullptr) {
        (void)KAVO_MutexUnlock(&g_queueRegistryMutex);
        ReleaseQueue(queue);
        return PVX_QUEUE_ERR_DELETE_GONE;
    }
    bool found = false;
    for (PVX_Queue **at = &g_queueRegistry->first; *at != nullptr; at = &(*at)->next) {
        if (*at == queue) {
            *at = queue->next;
            queue->next = nullptr;
            found = true;
            break;
        }
    }
    if (found) {
        MarkId(g_queueRegistry, queue->id, false);
        __atomic_store_n(&queue->deleted, true, __ATOMIC_RELEASE);
        queue->refs--; // the registry's own reference
    }
    if (g_queueRegistry->first == nullptr) {
        KAVO_FREE(g_queueRegistry);
        g_queueRegistry = nullptr;
    }
    (void)KAVO_MutexUnlock(&g_queueRegistryMutex);
    if (found) {
        // Wake one waiter of each kind; each passes the wake-up on.
        (void)KAVO_SemPost(&queue->ready);
        (void)KAVO_SemPost(&queue->room);
    }
    ReleaseQueue(queue);
    return found ? 0 : PVX_QUEUE_ERR_DELETE_GONE;
}

uint32_t PVX_QueueWrite(uint32_t id, const void *msg, uint32_t length, uint32_t timeoutMs)
{
    if (msg == nullptr) {
        return PVX_QUEUE_ERR_WRITE_MSG;
    }
    PVX_Queue *queue = AcquireQueue(id);
    if (queue == nullptr) {
        return PVX_QUEUE_ERR_WRITE_NO_QUEUE;
    }
    uint32_t ret = PVX_QUEUE_ERR_WRITE_LENGTH;
    if (length != 0 && length <= queue->maxMsgSize) {
        ret = WriteToQueue(queue, msg, length, timeoutMs);
    }
    ReleaseQueue(queue);
    return ret;
}

uint32_t PVX_QueueRead(uint32_t id, uint32_t timeoutMs, void *buffer, uint32_t bufferLength)
{
    if (bufferLength == 0) {
        return PVX_QUEUE_ERR_READ_BUFFER_LEN;
    }
    if (buffer == nullptr) {
        return PVX_QUEUE_ERR_READ_BUFFER;
    }
    PVX_Queue *queue = AcquireQueue(id);
    if (queue == nullptr) {
        return PVX_QUEUE_ERR_READ_NO_QUEUE;
    }
    uint32_t ret = ReadFromQueue(queue, timeoutMs, buffer, bufferLength);
    ReleaseQueue(queue);
    return ret;
}

uint32_t PVX_QueueGetMsgNum(uint32_t id)
{
    if (KAVO_MutexLock(&g_queueRegistryMutex) != 0) {
        return PVX_QUEUE_ERR_COUNT_NO_QUEUE;
    }
    uint32_t ret = PVX_QUEUE_ERR_COUNT_NO_QUEUE;
    if (g_queueRegistry != nullptr) {
        for (PVX_Queue *queue = g_queueRegistry->first; queue != nullptr; queue = queue->next) {
            if (queue->id == id) {
                ret = static_cast<uint32_t>(LoadCount(queue));
                break;
            }
        }
    }
    (void)KAVO_MutexUnlock(&g_queueRegistryMutex);
    return ret;
}

uint32_t PVX_QueueGetWaiterNum(uint32_t id, uint32_t *readers, uint32_t *writers)
{
    if (readers == nullptr || writers == nullptr || KAVO_MutexLock(&g_queueRegistryMutex) != 0) {
        return PVX_QUEUE_ERR_COUNT_NO_QUEUE;
    }
    uint32_t ret = PVX_QUEUE_ERR_COUNT_NO_QUEUE;
    if (g_queueRegistry != nullptr) {
        for (PVX_Queue *queue = g_queueRegistry->first; queue != nullptr; queue = queue->next) {
            if (queue->id == id) {
                const int32_t waitingReaders = KAVO_SemWaiterCount(&queue->ready);
                const int32_t waitingWriters = KAVO_SemWaiterCount(&queue->room);
                *readers = waitingReaders > 0 ? static_cast<uint32_t>(waitingReaders) : 0;
                *writers = waitingWriters > 0 ? static_cast<uint32_t>(waitingWriters) : 0;
                ret = 0;
                break;
            }
        }
    }
    (void)KAVO_MutexUnlock(&g_queueRegistryMutex);
    return ret;
}

}  // extern "C"
