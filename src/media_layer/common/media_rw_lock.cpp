// The reader-writer lock with one slot per thread (see media_rw_lock.h).
#include "media_layer/common/media_rw_lock.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

thread_local constinit int32_t t_mediaRwSlot = kMediaRwSlotUnknown;
std::atomic<uint8_t> g_mediaRwAsymmetric{0};

namespace {

// Slots in use by living threads, one bit each; a thread gives its slot
// back when it ends (it holds no lock then, so its slot is down in every
// lock).
std::atomic<uint64_t> g_usedSlots{0};

static_assert(MediaRwLock::kSlots == 64, "one bit of g_usedSlots per slot");

// Claims a free slot for the thread and gives it back at the thread's end.
struct ThreadSlot {
    ThreadSlot()
    {
        uint64_t used = g_usedSlots.load(std::memory_order_relaxed);
        while (used != ~0ull) {
            const int32_t free = __builtin_ctzll(~used);
            if (g_usedSlots.compare_exchange_weak(used, used | (1ull << free), std::memory_order_relaxed)) {
                index = free;
                break;
            }
        }
        t_mediaRwSlot = index;
    }
    ~ThreadSlot()
    {
        // Read locks taken later in the thread's end (by other
        // thread-local destructors) use the shared counter: the slot may
        // already be another thread's.
        t_mediaRwSlot = -1;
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
    if (t_mediaRwSlot == kMediaRwSlotUnknown) {
        thread_local ThreadSlot slot;
        (void)slot;
    }
    return t_mediaRwSlot;
}

long Membarrier(int command)
{
    return syscall(__NR_membarrier, command, 0, 0);
}

// Whether writers can make every thread of the process pass a full
// barrier; decided once, before the first reader relies on it.
bool Asymmetric()
{
    static const bool registered = [] {
        const bool ok = Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
        g_mediaRwAsymmetric.store(ok ? 1 : 2, std::memory_order_release);
        return ok;
    }();
    return registered;
}

}  // namespace

void MediaRwLock::LockSharedSlow()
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
