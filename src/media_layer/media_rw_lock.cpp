// The reader-writer lock with one slot per thread (see media_rw_lock.h).
#include "media_layer/media_rw_lock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

// Slots in use by living threads, one bit each; a thread gives its slot
// back when it ends (it holds no lock then, so its slot is down in every
// lock).
std::atomic<uint64_t> g_usedSlots{0};

static_assert(MediaRwLock::kSlots == 64, "one bit of g_usedSlots per slot");

struct ThreadSlot {
    ThreadSlot()
    {
        uint64_t used = g_usedSlots.load(std::memory_order_relaxed);
        while (used != ~0ull) {
            const int32_t free = __builtin_ctzll(~used);
            if (g_usedSlots.compare_exchange_weak(used, used | (1ull << free), std::memory_order_relaxed)) {
                index = free;
                return;
            }
        }
    }
    ~ThreadSlot()
    {
        if (index >= 0) {
            g_usedSlots.fetch_and(~(1ull << index), std::memory_order_relaxed);
        }
    }
    ThreadSlot(const ThreadSlot &) = delete;
    ThreadSlot &operator=(const ThreadSlot &) = delete;

    int32_t index = -1;
};

int32_t MySlot()
{
    thread_local ThreadSlot slot;
    return slot.index;
}

long Membarrier(int command)
{
    return syscall(__NR_membarrier, command, 0, 0);
}

// Whether writers can make every thread of the process pass a full
// barrier; decided once, before the first reader relies on it.
bool Asymmetric()
{
    static const bool registered = Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
    return registered;
}

}  // namespace

void MediaRwLock::lock_shared()
{
    const int32_t slot = MySlot();
    if (slot < 0) {
        for (;;) {
            shared_.fetch_add(1, std::memory_order_seq_cst);
            if (writing_.load(std::memory_order_seq_cst) == 0) {
                return;
            }
            shared_.fetch_sub(1, std::memory_order_seq_cst);
            while (writing_.load(std::memory_order_acquire) != 0) {
                std::this_thread::yield();
            }
        }
    }
    std::atomic<uint32_t> &depth = slots_[slot].depth;
    const uint32_t held = depth.load(std::memory_order_relaxed);
    if (held != 0) {
        // Already a reader here: no writer can be in.
        depth.store(held + 1, std::memory_order_relaxed);
        return;
    }
    const bool asymmetric = Asymmetric();
    for (;;) {
        if (asymmetric) {
            // The writer's process-wide barrier orders this store before
            // the flag's load below as far as the writer can tell.
            depth.store(1, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (writing_.load(std::memory_order_acquire) == 0) {
                return;
            }
        } else {
            depth.store(1, std::memory_order_seq_cst);
            if (writing_.load(std::memory_order_seq_cst) == 0) {
                return;
            }
        }
        depth.store(0, std::memory_order_release);
        while (writing_.load(std::memory_order_acquire) != 0) {
            std::this_thread::yield();
        }
    }
}

void MediaRwLock::unlock_shared()
{
    const int32_t slot = MySlot();
    if (slot < 0) {
        shared_.fetch_sub(1, std::memory_order_release);
        return;
    }
    std::atomic<uint32_t> &depth = slots_[slot].depth;
    depth.store(depth.load(std::memory_order_relaxed) - 1, std::memory_order_release);
}

void MediaRwLock::lock()
{
    writers_.lock();
    writing_.store(1, std::memory_order_seq_cst);
    if (Asymmetric() && Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0) {
        // Registered processes are always served; a refusal would leave
        // readers unfenced, which must not pass silently.
        std::abort();
    }
    for (Slot &slot : slots_) {
        while (slot.depth.load(std::memory_order_acquire) != 0) {
            std::this_thread::yield();
        }
    }
    while (shared_.load(std::memory_order_seq_cst) != 0) {
        std::this_thread::yield();
    }
}

void MediaRwLock::unlock()
{
    writing_.store(0, std::memory_order_release);
    writers_.unlock();
}
