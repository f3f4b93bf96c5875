/* Small shared pieces of the media layer: a recursive mutex with its scoped
 * guard, an atomically updated integer (the reference count of sessions,
 * audio objects and streams), byte-order swaps and the monotonic millisecond clock with
 * its test hook. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_UTILS_H
#define DODADA_MEDIA_LAYER_MEDIA_UTILS_H

#include <pthread.h>
#include <stdint.h>

#include <atomic>

#include "support/kavo_sync.h"

class MediaMutex {
public:
    MediaMutex();
    ~MediaMutex();
    MediaMutex(const MediaMutex &) = delete;
    MediaMutex &operator=(const MediaMutex &) = delete;
    void Lock();
    void Unlock();

private:
    KAVO_Mutex *mutex_ = nullptr;
};

class MediaLockGuard {
public:
    explicit MediaLockGuard(MediaMutex *mutex);
    ~MediaLockGuard();
    MediaLockGuard(const MediaLockGuard &) = delete;
    MediaLockGuard &operator=(const MediaLockGuard &) = delete;

private:
    MediaMutex *mutex_;
};

/* A guarded int (reference counts); 0 after construction. Each operation
 * is one atomic step, so two threads that each drop one of two references
 * see 1 and 0, never 0 twice; no lock is taken, which keeps reference
 * counting off the packet path's lock traffic. */
class MediaRwValue {
public:
    MediaRwValue() = default;
    MediaRwValue(const MediaRwValue &) = delete;
    MediaRwValue &operator=(const MediaRwValue &) = delete;
    void Set(int32_t value) { value_.store(value, std::memory_order_release); }
    /* Add or subtract 1; the new value as this step left it. */
    int32_t Increase() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int32_t Decrease() { return value_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    /* Adds 1 only while the value is above 0: a count that reached 0 belongs
     * to an object on its way out, which no one may take a new reference on.
     * True when the reference was taken. */
    bool TryIncrease()
    {
        int32_t value = value_.load(std::memory_order_acquire);
        while (value > 0) {
            if (value_.compare_exchange_weak(value, value + 1, std::memory_order_acq_rel,
                                             std::memory_order_acquire)) {
                return true;
            }
        }
        return false;
    }
    int32_t Get() { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> value_{0};
};

inline uint16_t MediaHtons(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
inline uint16_t MediaNtohs(uint16_t v) { return MediaHtons(v); }
inline uint32_t MediaHtonl(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00U) | ((v << 8) & 0xFF0000U) | (v << 24);
}
inline uint32_t MediaNtohl(uint32_t v) { return MediaHtonl(v); }

/* Monotonic milliseconds; a test may install its own clock (null restores
 * the system's). */
typedef int64_t (*MediaClockFunc)(void);
int64_t MediaNowMs(void);
void MediaSetClockForTest(MediaClockFunc clock);

#endif
