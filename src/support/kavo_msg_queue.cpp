#include "support/kavo_msg_queue.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <time.h>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "support/kavo_errno.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg_log.h"
#include "support/kavo_sync.h"
#include "support/kavo_time.h"
#include "support/securec.h"

namespace {

// Size of the type field in front of a caller's message data.
constexpr uint32_t TYPE_FIELD_SIZE = 8;

// A queued message; its data follows the record in the same block, right
// after a type field as a receive writes it, so a message can be handed
// over whole (KAVO_MsgTake) instead of being copied out.
struct MsgNode {
    MsgNode *next;
    MsgNode *prev;
    int32_t type;
    uint32_t length;
    uint64_t typeField;
};
static_assert(sizeof(MsgNode) == offsetof(MsgNode, typeField) + TYPE_FIELD_SIZE, "data follows the type field");

uint8_t *NodeData(MsgNode *node)
{
    return reinterpret_cast<uint8_t *>(node + 1);
}

struct ThreadSem;

// A receiver waiting for a message it may take. Senders post the waiter's
// semaphore when they append a message that matches, so only receivers that
// can use the new message are woken. The sender unlinks the waiter and notes
// its semaphore under the queue lock and posts after unlocking (so the woken
// receiver does not run into the held lock); the semaphore is the receiving
// thread's own, which outlives every post in flight to it (ThreadSem).
struct Waiter {
    Waiter *next;
    Waiter *prev;
    int32_t type; // the receive's type argument (exact above 0, range below 0)
    ThreadSem *sem;
};

struct MsgQueue {
    MsgQueue *next; // registry links
    MsgQueue *prev;
    int32_t key;
    int32_t id;
    MsgNode msgs;       // sentinel of the message list, oldest first
    Waiter waiters;     // sentinel of the waiting receivers
    KAVO_Mutex lock;    // guards messages, waiters and the counters below
    // References: one of the registry's until the queue is removed, and one
    // of every operation holding it. The last one frees the queue; a queue
    // at 0 is never taken again.
    std::atomic<int32_t> refCount;
    int32_t removed; // set by the remove command (registry lock, exclusive)
    uint32_t byteCount;
    uint32_t msgCount;
    // Written under the lock; a sender also reads it before taking the lock,
    // to refuse a message longer than the whole quota without building it.
    std::atomic<uint32_t> byteQuota;
};

// Process-wide queue registry. Look-ups, the path of every send and
// receive, share the lock; only creating a queue, removing one and freeing
// one take it alone.
std::shared_mutex g_registryLock;
MsgQueue g_registry = {&g_registry, &g_registry, 0, 0, {}, {}, {}, 0, 0, 0, 0, 0};
uint32_t g_liveQueues = 0;
uint32_t g_idCounter = 0;

// Wake-up signal of the calling thread, used while it waits on a queue. A
// sender counts its post in pending from the moment it takes the waiter
// until the post is done; the thread's end waits for those posts.
//
// On Linux it is one futex word (0: nothing posted, 1: posted, 2: the owner
// sleeps or is about to): a post that finds the owner awake costs one atomic
// exchange, and a woken owner holds no lock it must hand back, so a wake-up
// is one system call on each side. Posts that arrive before the owner looks
// fold into one: the owner looks at the queue again after every wake-up.
// Elsewhere the thread waits on a semaphore.
struct ThreadSem {
    std::atomic<uint32_t> pending{0};
#if defined(__linux__)
    std::atomic<uint32_t> state{0};
    bool ready = true;
#else
    KAVO_Sem sem{};
    bool ready = false;
#endif
    ThreadSem()
    {
#if !defined(__linux__)
        ready = (KAVO_SemInit(&sem, 0, 0) == 0);
#endif
    }
    ~ThreadSem()
    {
        while (pending.load(std::memory_order_acquire) != 0) {
            std::this_thread::yield();
        }
#if !defined(__linux__)
        if (ready) {
            (void)KAVO_SemDestroy(&sem);
        }
#endif
    }
    ThreadSem(const ThreadSem &) = delete;
    ThreadSem &operator=(const ThreadSem &) = delete;

    // Wakes the owner, or leaves the post for its next wait; 0 or -1.
    int32_t Post()
    {
#if defined(__linux__)
        if (state.exchange(1, std::memory_order_seq_cst) == 2) {
            if (syscall(SYS_futex, &state, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0) < 0) {
                return -1;
            }
        }
        return 0;
#else
        return KAVO_SemPost(&sem) == 0 ? 0 : -1;
#endif
    }

    // Waits for a post, at most waitMs milliseconds (0: without limit). It
    // may also return early (a signal, a time-out); the caller looks again.
    void Wait(uint32_t waitMs)
    {
#if defined(__linux__)
        uint32_t idle = 0;
        if (state.compare_exchange_strong(idle, 2, std::memory_order_seq_cst)) {
            struct timespec timeout {};
            timeout.tv_sec = static_cast<time_t>(waitMs / 1000U);
            timeout.tv_nsec = static_cast<long>(waitMs % 1000U) * 1000000L;
            // Sleeps only while the word still says 2; the relative
            // time-out runs on the monotonic clock.
            (void)syscall(SYS_futex, &state, FUTEX_WAIT_PRIVATE, 2, waitMs > 0 ? &timeout : nullptr, nullptr, 0);
        }
        // Takes the post, or withdraws the announced sleep.
        (void)state.exchange(0, std::memory_order_seq_cst);
#else
        if (waitMs > 0) {
            (void)KAVO_SemTimedWait(&sem, waitMs);
        } else {
            (void)KAVO_SemWait(&sem);
        }
#endif
    }
};

thread_local ThreadSem t_waitSem;

int32_t ReadType(const void *buffer)
{
    uint64_t field = 0;
    std::memcpy(&field, buffer, sizeof(field));
    return static_cast<int32_t>(static_cast<uint32_t>(field));
}

void WriteType(void *buffer, int32_t type)
{
    uint64_t field = static_cast<uint32_t>(type);
    std::memcpy(buffer, &field, sizeof(field));
}

void FreeNode(MsgNode *node)
{
    (void)memset_s(node, sizeof(MsgNode) + node->length, 0, sizeof(MsgNode) + node->length);
    KAVO_FREE(node);
}

void DestroyQueue(MsgQueue *queue)
{
    MsgNode *node = queue->msgs.next;
    while (node != &queue->msgs) {
        MsgNode *next = node->next;
        FreeNode(node);
        node = next;
    }
    (void)KAVO_MutexDestroy(&queue->lock);
    KAVO_FREE(queue);
}

MsgQueue *FindLocked(int32_t id)
{
    for (MsgQueue *queue = g_registry.next; queue != &g_registry; queue = queue->next) {
        if (queue->id == id) {
            return queue;
        }
    }
    return nullptr;
}

MsgQueue *FindKeyLocked(int32_t key)
{
    for (MsgQueue *queue = g_registry.next; queue != &g_registry; queue = queue->next) {
        if (queue->key == key && queue->removed == 0) {
            return queue;
        }
    }
    return nullptr;
}

// Looks the queue up and takes a reference on it; null, with errno EINVAL,
// when there is none.
MsgQueue *Acquire(int32_t id)
{
    MsgQueue *queue = nullptr;
    {
        std::shared_lock<std::shared_mutex> lock(g_registryLock);
        queue = FindLocked(id);
        // A queue whose last reference is gone is being freed: there is none.
        int32_t count = queue != nullptr ? queue->refCount.load(std::memory_order_relaxed) : 0;
        while (count > 0 && !queue->refCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire,
                                                                   std::memory_order_relaxed)) {
        }
        if (count <= 0) {
            queue = nullptr;
        }
    }
    if (queue == nullptr) {
        KAVO_SetErrno(EINVAL);
    }
    return queue;
}

// Drops a reference; the last reference of a removed queue frees it.
void Release(MsgQueue *queue)
{
    if (queue->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) {
        return;
    }
    {
        std::unique_lock<std::shared_mutex> lock(g_registryLock);
        queue->prev->next = queue->next;
        queue->next->prev = queue->prev;
        g_liveQueues--;
    }
    DestroyQueue(queue);
}

// Next id: counting up to 0xFFFE, then the lowest of 1 to 32 not in use;
// 0 when there is none. Called under the registry lock.
int32_t TakeIdLocked()
{
    if (g_idCounter < KAVO_MSGQ_MAX_ID) {
        g_idCounter++;
        return static_cast<int32_t>(g_idCounter);
    }
    for (int32_t id = 1; id <= static_cast<int32_t>(KAVO_MSGQ_MAX_QUEUES); ++id) {
        if (FindLocked(id) == nullptr) {
            return id;
        }
    }
    return 0;
}

// Creates a queue with the key (0: private). For a non-zero key an existing
// live queue is returned instead, unless the flags ask for an exclusive
// creation; without the create flag no queue is made.
int32_t CreateQueue(int32_t key, int32_t flags)
{
    auto *queue = static_cast<MsgQueue *>(KAVO_MALLOC_ZERO(sizeof(MsgQueue)));
    if (queue == nullptr) {
        KAVO_SetErrno(ENOMEM);
        return -1;
    }
    queue->key = key;
    queue->refCount.store(1, std::memory_order_relaxed); // the registry's
    queue->byteQuota.store(KAVO_MSGQ_DEFAULT_QUOTA, std::memory_order_relaxed);
    queue->msgs.next = &queue->msgs;
    queue->msgs.prev = &queue->msgs;
    queue->waiters.next = &queue->waiters;
    queue->waiters.prev = &queue->waiters;
    if (KAVO_MutexInit(&queue->lock, nullptr) != 0) {
        KAVO_FREE(queue);
        return -1;
    }
    std::unique_lock<std::shared_mutex> lock(g_registryLock);
    int32_t id = 0;
    int32_t err = ENOSPC;
    MsgQueue *existing = (key != 0) ? FindKeyLocked(key) : nullptr;
    if (existing != nullptr) {
        bool exclusive = (flags & KAVO_IPC_CREAT) != 0 && (flags & KAVO_IPC_EXCL) != 0;
        id = exclusive ? 0 : existing->id;
        err = EEXIST;
    } else if (key != 0 && (flags & KAVO_IPC_CREAT) == 0) {
        err = ENOENT;
    } else if (g_liveQueues < KAVO_MSGQ_MAX_QUEUES) {
        id = TakeIdLocked();
        if (id != 0) {
            queue->id = id;
            queue->next = g_registry.next;
            queue->prev = &g_registry;
            g_registry.next->prev = queue;
            g_registry.next = queue;
            g_liveQueues++;
            queue = nullptr;
        }
    }
    lock.unlock();
    if (queue != nullptr) {
        DestroyQueue(queue);
    }
    if (id == 0) {
        KAVO_SetErrno(err);
        return -1;
    }
    return id;
}

bool Matches(int32_t wanted, int32_t type)
{
    return wanted > 0 ? type == wanted : type <= -wanted;
}

// The message a receive of the given type takes, or null. Under the queue
// lock.
MsgNode *SelectLocked(MsgQueue *queue, int32_t wanted)
{
    MsgNode *best = nullptr;
    for (MsgNode *node = queue->msgs.next; node != &queue->msgs; node = node->next) {
        if (!Matches(wanted, node->type)) {
            continue;
        }
        if (wanted > 0) {
            return node;
        }
        if (best == nullptr || node->type < best->type) {
            best = node;
        }
    }
    return best;
}

// Unlinks the message from the queue; the caller then owns it. Under the
// queue lock.
void UnlinkNodeLocked(MsgQueue *queue, MsgNode *node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    queue->msgCount--;
    queue->byteCount -= node->length;
}

// Copies an unlinked message out and frees it; returns its full length. The
// copy and the wipe run outside the queue lock, so a sender is not held up
// by them.
int32_t CopyOutAndFree(MsgNode *node, void *buffer, uint32_t maxLength)
{
    uint32_t copy = node->length < maxLength ? node->length : maxLength;
    auto *out = static_cast<uint8_t *>(buffer);
    WriteType(out, node->type);
    if (copy > 0) {
        std::memcpy(out + TYPE_FIELD_SIZE, NodeData(node), copy);
    }
    uint32_t length = node->length;
    FreeNode(node);
    return static_cast<int32_t>(length);
}

void LinkWaiterLocked(MsgQueue *queue, Waiter *waiter)
{
    waiter->next = &queue->waiters;
    waiter->prev = queue->waiters.prev;
    queue->waiters.prev->next = waiter;
    queue->waiters.prev = waiter;
}

void UnlinkWaiterLocked(Waiter *waiter)
{
    if (waiter->next != nullptr) {
        waiter->prev->next = waiter->next;
        waiter->next->prev = waiter->prev;
        waiter->next = nullptr;
        waiter->prev = nullptr;
    }
}

void PostThreadSem(ThreadSem *sem);

// The semaphores of the waiters one send wakes after unlocking; a send that
// wakes more posts the rest under the queue lock.
struct Wakeups {
    static constexpr uint32_t kMax = 8;
    ThreadSem *sems[kMax];
    uint32_t count = 0;
};

// Unlinks every waiting receiver that may take a message of this type and
// notes its semaphore in wakeups. Under the queue lock.
void TakeWaitersLocked(MsgQueue *queue, int32_t type, Wakeups *wakeups)
{
    Waiter *waiter = queue->waiters.next;
    while (waiter != &queue->waiters) {
        Waiter *next = waiter->next;
        if (Matches(waiter->type, type)) {
            UnlinkWaiterLocked(waiter);
            if (wakeups->count < Wakeups::kMax) {
                waiter->sem->pending.fetch_add(1, std::memory_order_relaxed);
                wakeups->sems[wakeups->count++] = waiter->sem;
            } else {
                PostThreadSem(waiter->sem);
            }
        }
        waiter = next;
    }
}

void PostThreadSem(ThreadSem *sem)
{
    if (sem->Post() != 0) {
        MSG_REPORT(KAVO_MSG_LOG_ERR, 1, "KAVO_SemPost failed! errno=%d", KAVO_GetErrno());
    }
}

// Posts the semaphores noted by TakeWaitersLocked, after the queue lock was
// released.
void PostWaiters(const Wakeups &wakeups)
{
    for (uint32_t i = 0; i < wakeups.count; ++i) {
        PostThreadSem(wakeups.sems[i]);
        wakeups.sems[i]->pending.fetch_sub(1, std::memory_order_release);
    }
}

// Waits for the message a receive of the type takes and unlinks it; null,
// with errno set, when there is none.
MsgNode *Receive(MsgQueue *queue, int32_t type, uint32_t waitMs, int32_t flags)
{
    const bool noWait = (flags & KAVO_IPC_NOWAIT) != 0;
    // The clock is read only for a bounded wait.
    const uint32_t start = (!noWait && waitMs > 0) ? KAVO_GetUpTimeMs() : 0;
    Waiter waiter{};
    waiter.type = type;
    waiter.sem = &t_waitSem;
    (void)KAVO_MutexLock(&queue->lock);
    for (;;) {
        MsgNode *node = SelectLocked(queue, type);
        if (node != nullptr) {
            UnlinkNodeLocked(queue, node);
            (void)KAVO_MutexUnlock(&queue->lock);
            return node;
        }
        if (noWait) {
            (void)KAVO_MutexUnlock(&queue->lock);
            KAVO_SetErrno(ENOMSG);
            return nullptr;
        }
        uint32_t remaining = 0;
        if (waitMs > 0) {
            // u32 arithmetic: a clock that went back reads as a huge span.
            uint32_t spent = KAVO_GetUpTimeMs() - start;
            if (spent >= waitMs) {
                (void)KAVO_MutexUnlock(&queue->lock);
                KAVO_SetErrno(ETIMEDOUT);
                return nullptr;
            }
            remaining = waitMs - spent;
        }
        if (!t_waitSem.ready) {
            (void)KAVO_MutexUnlock(&queue->lock);
            KAVO_SetErrno(ENOMEM);
            return nullptr;
        }
        LinkWaiterLocked(queue, &waiter);
        (void)KAVO_MutexUnlock(&queue->lock);
        // A stale post left by an earlier wait only causes one more look.
        waiter.sem->Wait(remaining);
        (void)KAVO_MutexLock(&queue->lock);
        UnlinkWaiterLocked(&waiter);
    }
}

// Appends to a queue the caller holds a message whose data is the part's
// head after its type field followed by its tail. The message is built
// before the queue lock is taken, so the lock covers only the quota check
// and the links. With wake, the receivers waiting for its type are noted in
// woken, to be posted once the queue is let go. 0, or -1 with errno set
// (nothing queued).
int32_t AppendPart(MsgQueue *queue, const KAVO_MsgPart &part, bool wake, Wakeups *woken)
{
    const uint32_t length = part.headLength + part.tailLength;
    const int32_t type = ReadType(part.head);
    MsgNode *node = nullptr;
    if (length <= queue->byteQuota.load(std::memory_order_relaxed) && length <= UINT32_MAX - sizeof(MsgNode)) {
        node = static_cast<MsgNode *>(KAVO_MALLOC(sizeof(MsgNode) + length));
    }
    if (node != nullptr) {
        node->type = type;
        node->length = length;
        node->typeField = static_cast<uint32_t>(type);
        if (part.headLength > 0) {
            std::memcpy(NodeData(node), static_cast<const uint8_t *>(part.head) + TYPE_FIELD_SIZE, part.headLength);
        }
        if (part.tailLength > 0) {
            std::memcpy(NodeData(node) + part.headLength, part.tail, part.tailLength);
        }
    }
    int32_t ret = -1;
    (void)KAVO_MutexLock(&queue->lock);
    if (static_cast<uint64_t>(queue->byteCount) + length > queue->byteQuota.load(std::memory_order_relaxed)) {
        KAVO_SetErrno(EAGAIN);
    } else if (node == nullptr) {
        KAVO_SetErrno(ENOMEM);
    } else {
        node->next = &queue->msgs;
        node->prev = queue->msgs.prev;
        queue->msgs.prev->next = node;
        queue->msgs.prev = node;
        queue->msgCount++;
        queue->byteCount += length;
        if (wake) {
            TakeWaitersLocked(queue, type, woken);
        }
        node = nullptr; // the queue's now
        ret = 0;
    }
    (void)KAVO_MutexUnlock(&queue->lock);
    if (node != nullptr) {
        FreeNode(node); // refused: over the quota
    }
    return ret;
}

// Appends the parts in order under one look-up of the queue, until one is
// refused; the last one queued wakes the receivers unless the flags ask
// for quiet. The number of parts queued, or -1 (errno EINVAL) when there is
// no such queue.
int32_t Enqueue(int32_t id, const KAVO_MsgPart *parts, uint32_t count, int32_t flags)
{
    const bool quiet = (flags & KAVO_MSG_SND_QUIET) != 0;
    MsgQueue *queue = Acquire(id);
    if (queue == nullptr) {
        return -1;
    }
    Wakeups woken;
    uint32_t queued = 0;
    while (queued < count && AppendPart(queue, parts[queued], !quiet && queued + 1 == count, &woken) == 0) {
        ++queued;
    }
    const int32_t err = KAVO_GetErrno();
    // The woken receivers' signals belong to their threads, not to the
    // queue: the queue is let go first, so a receiver that wakes at once
    // does not meet this send in the registry.
    Release(queue);
    PostWaiters(woken);
    KAVO_SetErrno(err);
    return static_cast<int32_t>(queued);
}

// A receive on the queue of the id: the message taken (unlinked, the
// caller's), or null with errno set.
MsgNode *ReceiveFrom(int32_t id, int32_t type, uint32_t waitMs, int32_t flags)
{
    if (type == 0 || type < -5) {
        KAVO_SetErrno(EINVAL);
        return nullptr;
    }
    MsgQueue *queue = Acquire(id);
    if (queue == nullptr) {
        return nullptr;
    }
    MsgNode *node = Receive(queue, type, waitMs, flags);
    const int32_t err = KAVO_GetErrno();
    Release(queue);
    KAVO_SetErrno(err);
    return node;
}

// Segment registry: at most one segment.
struct ShmRegistry {
    int32_t created;
    int32_t key;
    uint32_t size;
    uint32_t attachCount;
    void *block;
};

KAVO_Mutex g_shmLock = KAVO_MUTEX_STATIC_INIT;
ShmRegistry g_shm = {0, -1, 0, 0, nullptr};

void ClearShmLocked()
{
    g_shm.created = 0;
    g_shm.key = -1;
    g_shm.size = 0;
    g_shm.attachCount = 0;
    g_shm.block = nullptr;
}

void FreeShmBlockLocked()
{
    if (g_shm.block != nullptr) {
        (void)memset_s(g_shm.block, g_shm.size, 0, g_shm.size);
        KAVO_FREE(g_shm.block);
    }
}

}  // namespace

extern "C" {

int32_t KAVO_MsgGet(int32_t key, int32_t flags)
{
    if (key < 0) {
        KAVO_SetErrno(EINVAL);
        return -1;
    }
    return CreateQueue(key, flags);
}

int32_t KAVO_MsgSnd(int32_t id, const void *buffer, uint32_t length, int32_t flags)
{
    if (buffer == nullptr) {
        KAVO_SetErrno(EINVAL);
        return -1;
    }
    const KAVO_MsgPart part{buffer, length, nullptr, 0};
    return Enqueue(id, &part, 1, flags) == 1 ? 0 : -1;
}

int32_t KAVO_MsgSndParts(int32_t id, const void *head, uint32_t headLength, const void *tail, uint32_t tailLength,
                         int32_t flags)
{
    if (head == nullptr || (tail == nullptr && tailLength > 0) || headLength > UINT32_MAX - tailLength) {
        KAVO_SetErrno(EINVAL);
        return -1;
    }
    const KAVO_MsgPart part{head, headLength, tail, tailLength};
    return Enqueue(id, &part, 1, flags) == 1 ? 0 : -1;
}

int32_t KAVO_MsgSndSeries(int32_t id, const KAVO_MsgPart *parts, uint32_t count, int32_t flags)
{
    if (parts == nullptr || count == 0) {
        KAVO_SetErrno(EINVAL);
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const KAVO_MsgPart &part = parts[i];
        if (part.head == nullptr || (part.tail == nullptr && part.tailLength > 0) ||
            part.headLength > UINT32_MAX - part.tailLength) {
            KAVO_SetErrno(EINVAL);
            return -1;
        }
    }
    return Enqueue(id, parts, count, flags);
}

int32_t KAVO_MsgWake(int32_t id, int32_t type)
{
    MsgQueue *queue = Acquire(id);
    if (queue == nullptr) {
        return -1;
    }
    Wakeups woken;
    (void)KAVO_MutexLock(&queue->lock);
    TakeWaitersLocked(queue, type, &woken);
    (void)KAVO_MutexUnlock(&queue->lock);
    Release(queue);
    PostWaiters(woken);
    return 0;
}

int32_t KAVO_MsgRcv(int32_t id, void *buffer, uint32_t maxLength, int32_t type, uint32_t waitMs, int32_t flags)
{
    if (buffer == nullptr) {
        KAVO_SetErrno(EINVAL);
        return -1;
    }
    MsgNode *node = ReceiveFrom(id, type, waitMs, flags);
    return node != nullptr ? CopyOutAndFree(node, buffer, maxLength) : -1;
}

int32_t KAVO_MsgTake(int32_t id, int32_t type, uint32_t waitMs, int32_t flags, void **message)
{
    if (message == nullptr) {
        KAVO_SetErrno(EINVAL);
        return -1;
    }
    *message = nullptr;
    MsgNode *node = ReceiveFrom(id, type, waitMs, flags);
    if (node == nullptr) {
        return -1;
    }
    *message = &node->typeField;
    return static_cast<int32_t>(node->length);
}

void KAVO_MsgFreeTaken(void *message)
{
    if (message != nullptr) {
        FreeNode(reinterpret_cast<MsgNode *>(static_cast<uint8_t *>(message) - offsetof(MsgNode, typeField)));
    }
}

int32_t KAVO_MsgCtl(int32_t id, int32_t command, KAVO_MsgQueueStat *stat)
{
    if ((stat == nullptr && command != KAVO_IPC_RMID) || id <= 0 || command < KAVO_IPC_RMID ||
        command > KAVO_IPC_STAT) {
        KAVO_SetErrno(EINVAL);
        return -1;
    }
    MsgQueue *queue = Acquire(id);
    if (queue == nullptr) {
        return -1;
    }
    if (command == KAVO_IPC_RMID) {
        // The queue gives up the registry's reference once; it is freed
        // when the last operation lets go.
        bool first = false;
        {
            std::unique_lock<std::shared_mutex> lock(g_registryLock);
            first = queue->removed == 0;
            queue->removed = 1;
        }
        if (first) {
            Release(queue);
        }
    } else {
        (void)KAVO_MutexLock(&queue->lock);
        if (command == KAVO_IPC_STAT) {
            stat->byteCount = queue->byteCount;
            stat->msgCount = queue->msgCount;
            stat->byteQuota = queue->byteQuota.load(std::memory_order_relaxed);
            stat->waitingReceivers = 0;
            for (const Waiter *w = queue->waiters.next; w != &queue->waiters; w = w->next) {
                ++stat->waitingReceivers;
            }
        } else {
            queue->byteQuota.store(stat->byteQuota, std::memory_order_relaxed);
        }
        (void)KAVO_MutexUnlock(&queue->lock);
    }
    Release(queue);
    return 0;
}

int32_t KAVO_ShmGet(int32_t key, uint32_t size)
{
    if (key == -1) {
        return -1;
    }
    int32_t ret = -1;
    (void)KAVO_MutexLock(&g_shmLock);
    if (g_shm.created == 0) {
        g_shm.created = 1;
        g_shm.key = key;
        g_shm.size = size;
        g_shm.attachCount = 0;
        g_shm.block = nullptr;
        ret = key;
    } else if (g_shm.key == key) {
        ret = key;
    }
    (void)KAVO_MutexUnlock(&g_shmLock);
    return ret;
}

void *KAVO_ShmAt(int32_t id)
{
    void *block = nullptr;
    (void)KAVO_MutexLock(&g_shmLock);
    if (g_shm.created != 0 && g_shm.key == id) {
        if (g_shm.block == nullptr && g_shm.size > 0) {
            g_shm.block = KAVO_MALLOC_ZERO(g_shm.size);
        }
        if (g_shm.block != nullptr) {
            g_shm.attachCount++;
            block = g_shm.block;
        }
    }
    (void)KAVO_MutexUnlock(&g_shmLock);
    return block;
}

int32_t KAVO_ShmDt(const void *block)
{
    int32_t ret = 1;
    (void)KAVO_MutexLock(&g_shmLock);
    if (block != nullptr && block == g_shm.block && g_shm.attachCount > 0) {
        g_shm.attachCount--;
        ret = 0;
    }
    (void)KAVO_MutexUnlock(&g_shmLock);
    return ret;
}

int32_t KAVO_ShmCtl(int32_t id, int32_t command)
{
    int32_t ret = 1;
    (void)KAVO_MutexLock(&g_shmLock);
    if (command == KAVO_IPC_RMID && g_shm.created != 0 && g_shm.key == id && g_shm.block != nullptr) {
        FreeShmBlockLocked();
        ClearShmLocked();
        ret = 0;
    }
    (void)KAVO_MutexUnlock(&g_shmLock);
    return ret;
}

int32_t KAVO_ShmReset(void)
{
    if (KAVO_MutexLock(&g_shmLock) != 0) {
        return -1;
    }
    // A block still recorded here has no owner left; it is not leaked.
    FreeShmBlockLocked();
    ClearShmLocked();
    (void)KAVO_MutexUnlock(&g_shmLock);
    return 0;
}

}  // extern "C"
