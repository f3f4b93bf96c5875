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
 * drive it. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_RW_LOCK_H
#define DODADA_MEDIA_LAYER_MEDIA_RW_LOCK_H

#include <stdint.h>

#include <atomic>
#include <mutex>

class MediaRwLock {
public:
    static constexpr int32_t kSlots = 64;

    MediaRwLock() = default;
    MediaRwLock(const MediaRwLock &) = delete;
    MediaRwLock &operator=(const MediaRwLock &) = delete;

    void lock_shared();
    void unlock_shared();
    void lock();
    void unlock();

private:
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
