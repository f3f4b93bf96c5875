/* A reader-writer lock for tables that every received packet reads and
 * that change only when sessions or streams come and go.
 *
 * Each thread owns one slot of the lock (up to kSlots threads at a time;
 * further threads share one counter). A reader enters by raising its own
 * slot and then checking that no writer is in; it writes only to its own
 * cache line and, where the system offers process-wide memory barriers,
 * without any locked instruction. A writer raises its flag, makes every
 * running thread of the process pass a full memory barrier, and waits
 * until every slot is down, so of a reader and a writer that race at least
 * one sees the other: the reader steps out and waits, or the writer waits
 * for the reader. Without such barriers readers enter with a sequentially
 * consistent store instead.
 *
 * A thread that already holds the read lock may take it again (it enters
 * at once, since no writer can be in). Readers that find a writer waiting
 * step out, so readers cannot starve writers. The write lock is not
 * recursive. The member names let std::shared_lock and std::unique_lock
 * drive it.
 *
 * The read lock is taken for every received packet, twice: its common case
 * (the thread has its slot, the barriers are available, no writer) is
 * inline and reads the thread's slot number from a plain thread-local
 * word; everything else goes through the out-of-line paths. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_RW_LOCK_H
#define DODADA_MEDIA_LAYER_MEDIA_RW_LOCK_H

#include <stdint.h>

#include <atomic>
#include <mutex>

/* The calling thread's slot: kMediaRwSlotUnknown until its first read
 * lock, -1 for a thread that found none free (or whose slot was given
 * back at its end). Constant-initialised, so reading it needs no
 * initialisation check. */
inline constexpr int32_t kMediaRwSlotUnknown = -2;
extern thread_local constinit int32_t t_mediaRwSlot;

/* Whether writers make every thread pass a full barrier (readers then
 * enter without a locked instruction): 0 until decided, then 1 (yes) or
 * 2 (no). */
extern std::atomic<uint8_t> g_mediaRwAsymmetric;

class MediaRwLock {
public:
    static constexpr int32_t kSlots = 64;

    MediaRwLock() = default;
    MediaRwLock(const MediaRwLock &) = delete;
    MediaRwLock &operator=(const MediaRwLock &) = delete;

    void lock_shared()
    {
        const int32_t slot = t_mediaRwSlot;
        if (slot >= 0) {
            std::atomic<uint32_t> &depth = slots_[slot].depth;
            const uint32_t held = depth.load(std::memory_order_relaxed);
            if (held != 0) {
                // Already a reader here: no writer can be in.
                depth.store(held + 1, std::memory_order_relaxed);
                return;
            }
            if (g_mediaRwAsymmetric.load(std::memory_order_relaxed) == 1) {
                // The writer's process-wide barrier orders this store
                // before the flag's load below as far as the writer can
                // tell.
                depth.store(1, std::memory_order_relaxed);
                std::atomic_signal_fence(std::memory_order_seq_cst);
                if (writing_.load(std::memory_order_acquire) == 0) {
                    return;
                }
                depth.store(0, std::memory_order_release);
            }
        }
        LockSharedSlow();
    }

    void unlock_shared()
    {
        const int32_t slot = t_mediaRwSlot;
        if (slot < 0) {
            shared_.fetch_sub(1, std::memory_order_release);
            return;
        }
        std::atomic<uint32_t> &depth = slots_[slot].depth;
        depth.store(depth.load(std::memory_order_relaxed) - 1, std::memory_order_release);
    }

    void lock();
    void unlock();

private:
    /* Every other way in: the first read lock of a thread, a thread
     * without a slot, a system without the barriers, a writer waiting. */
    void LockSharedSlow();

    struct alignas(64) Slot {
        std::atomic<uint32_t> depth{0};
    };

    Slot slots_[kSlots];
    /* Readers on threads that found no free slot. */
    alignas(64) std::atomic<int32_t> shared_{0};
    alignas(64) std::atomic<uint32_t> writing_{0};
    std::mutex writers_;
};

#endif
