// Reference-counted packet records from a per-connection pool. A wrapper is
// idle in the pool's free list, handed to a stream, referenced by every
// holder (builder, pacing queue, FEC group, retransmission store, jitter
// buffer) and goes back to the free list when the last holder releases it.
// No allocation per packet while the free list has entries (with the
// external allocator of Init, one allocation per acquisition).
#ifndef DODADA_VRTP_BUFFER_POOL_H
#define DODADA_VRTP_BUFFER_POOL_H

#include <cstdint>
#include <memory>
#include <new>

#include "support/securec.h"
#include "vrtp/base/critical_section.h"
#include "vrtp/base/ext_mem.h"
#include "vrtp/base/log_trace.h"
#include "vrtp/packet/rtp_packet.h"

namespace vrtp {

// What the pool needs of its record type: the size of a record's block and
// how a record is made ready for reuse.
template <typename T>
struct PoolRecordTraits;

template <>
struct PoolRecordTraits<RtpPacket> {
    static constexpr uint32_t kBlockSize = kRtpPacketBlockSize;
    static void Reset(RtpPacket &record) { ResetRtpPacket(record); }
};

template <typename T>
class BufferPool;

template <typename T>
class BufferWrapper {
public:
    // Takes a reference.
    void AddRef()
    {
        CriticalSectionScoped hold(lock);
        ++refCount;
    }
    // Gives a reference back; the last one returns the wrapper to its pool.
    void Release()
    {
        bool last = false;
        {
            CriticalSectionScoped hold(lock);
            if (refCount <= 1) {
                refCount = 0;
                last = true;
            } else {
                --refCount;
            }
        }
        if (last) {
            pool->ReleaseBuffer(this);
        }
    }

    T *m_buffer = nullptr;
    BufferPool<T> *pool = nullptr;
    CriticalSection *lock = nullptr;  // the owning stream's lock in the pool
    int32_t refCount = 0;

private:
    friend class BufferPool<T>;
    BufferWrapper *m_newer = nullptr;  // free-list neighbours
    BufferWrapper *m_older = nullptr;
    bool m_wrapperFromExt = false;  // which allocator each block came from
    bool m_recordFromExt = false;
};

template <typename T>
class BufferPool : public CriticalSection {
public:
    static constexpr uint32_t kInitialCount = 500;
    static constexpr uint32_t kGrowStep = 100;
    static constexpr uint32_t kDefaultMaxCount = 5000;
    static constexpr uint32_t kStreamSlots = VRTP_MAX_STREAMS;

    BufferPool();
    ~BufferPool() override;
    BufferPool(const BufferPool &) = delete;
    BufferPool &operator=(const BufferPool &) = delete;

    // The lock of a stream index, made with the stream; false for an index
    // out of range.
    bool CreateStreamLock(uint32_t index);
    void DeleteStreamLock(uint32_t index);

    // A wrapper with refCount 0 and the index's stream lock, or null (no
    // lock for the index, pool exhausted, allocation failed).
    BufferWrapper<T> *AcquireBuffer(uint32_t index);
    // Back into the free list (through Release); trims the list when it holds
    // more than twice the initial count.
    void ReleaseBuffer(BufferWrapper<T> *wrapper);

    void SetMaxCount(uint32_t maxCount);
    uint32_t MaxCount();
    uint32_t FreeCount();
    uint32_t AllocatedCount();

private:
    BufferWrapper<T> *CreateWrapper(bool fromExt);
    static void DestroyWrapper(BufferWrapper<T> *wrapper);
    void PushNewest(BufferWrapper<T> *wrapper);
    BufferWrapper<T> *PopNewest();
    BufferWrapper<T> *PopOldest();

    std::unique_ptr<CriticalSection> m_streamLocks[kStreamSlots];
    BufferWrapper<T> *m_newest = nullptr;
    BufferWrapper<T> *m_oldest = nullptr;
    uint32_t m_freeCount = 0;
    uint32_t m_allocated = 0;
    uint32_t m_maxCount = kDefaultMaxCount;
};

template <typename T>
BufferPool<T>::BufferPool()
{
    CriticalSectionScoped hold(this);
    for (uint32_t i = 0; i < kInitialCount; ++i) {
        BufferWrapper<T> *wrapper = CreateWrapper(false);
        if (wrapper != nullptr) {
            PushNewest(wrapper);
            ++m_allocated;
        }
    }
}

template <typename T>
BufferPool<T>::~BufferPool()
{
    CriticalSectionScoped hold(this);
    if (m_allocated != m_freeCount) {
        VRTP_TRACE(VRTP_LOG_ERROR, "lost %u packets!!!", m_allocated - m_freeCount);
    }
    while (BufferWrapper<T> *wrapper = PopOldest()) {
        DestroyWrapper(wrapper);
    }
}

template <typename T>
bool BufferPool<T>::CreateStreamLock(uint32_t index)
{
    if (index >= kStreamSlots) {
        return false;
    }
    CriticalSectionScoped hold(this);
    if (!m_streamLocks[index]) {
        m_streamLocks[index] = std::make_unique<CriticalSection>();
    }
    return true;
}

template <typename T>
void BufferPool<T>::DeleteStreamLock(uint32_t index)
{
    if (index >= kStreamSlots) {
        return;
    }
    CriticalSectionScoped hold(this);
    m_streamLocks[index].reset();
}

template <typename T>
BufferWrapper<T> *BufferPool<T>::CreateWrapper(bool fromExt)
{
    BufferWrapper<T> *wrapper = nullptr;
    if (fromExt) {
        void *block = ExtMalloc(static_cast<uint32_t>(sizeof(BufferWrapper<T>)));
        if (block == nullptr) {
            VRTP_TRACE(VRTP_LOG_ERROR, "ExtMalloc failed");
            return nullptr;
        }
        wrapper = new (block) BufferWrapper<T>();
        wrapper->m_wrapperFromExt = true;
    } else {
        wrapper = new (std::nothrow) BufferWrapper<T>();
        if (wrapper == nullptr) {
            return nullptr;
        }
    }
    wrapper->pool = this;
    void *record = nullptr;
    if (ExtMemInited()) {
        record = ExtMalloc(PoolRecordTraits<T>::kBlockSize);
        wrapper->m_recordFromExt = true;
    } else {
        record = ::operator new(PoolRecordTraits<T>::kBlockSize, std::nothrow);
    }
    if (record == nullptr) {
        VRTP_TRACE(VRTP_LOG_ERROR, "m_buffer is NULL");
        wrapper->m_recordFromExt = false;
        DestroyWrapper(wrapper);
        return nullptr;
    }
    (void)memset_s(record, PoolRecordTraits<T>::kBlockSize, 0, PoolRecordTraits<T>::kBlockSize);
    wrapper->m_buffer = new (record) T();
    PoolRecordTraits<T>::Reset(*wrapper->m_buffer);
    return wrapper;
}

template <typename T>
void BufferPool<T>::DestroyWrapper(BufferWrapper<T> *wrapper)
{
    if (wrapper->m_buffer != nullptr) {
        wrapper->m_buffer->~T();
        if (wrapper->m_recordFromExt) {
            ExtFree(wrapper->m_buffer);
        } else {
            ::operator delete(wrapper->m_buffer, std::nothrow);
        }
        wrapper->m_buffer = nullptr;
    }
    if (wrapper->m_wrapperFromExt) {
        wrapper->~BufferWrapper<T>();
        ExtFree(wrapper);
    } else {
        delete wrapper;
    }
}

template <typename T>
void BufferPool<T>::PushNewest(BufferWrapper<T> *wrapper)
{
    wrapper->m_newer = nullptr;
    wrapper->m_older = m_newest;
    if (m_newest != nullptr) {
        m_newest->m_newer = wrapper;
    } else {
        m_oldest = wrapper;
    }
    m_newest = wrapper;
    ++m_freeCount;
}

template <typename T>
BufferWrapper<T> *BufferPool<T>::PopNewest()
{
    BufferWrapper<T> *wrapper = m_newest;
    if (wrapper == nullptr) {
        return nullptr;
    }
    m_newest = wrapper->m_older;
    if (m_newest != nullptr) {
        m_newest->m_newer = nullptr;
    } else {
        m_oldest = nullptr;
    }
    wrapper->m_older = nullptr;
    --m_freeCount;
    return wrapper;
}

template <typename T>
BufferWrapper<T> *BufferPool<T>::PopOldest()
{
    BufferWrapper<T> *wrapper = m_oldest;
    if (wrapper == nullptr) {
        return nullptr;
    }
    m_oldest = wrapper->m_newer;
    if (m_oldest != nullptr) {
        m_oldest->m_older = nullptr;
    } else {
        m_newest = nullptr;
    }
    wrapper->m_newer = nullptr;
    --m_freeCount;
    return wrapper;
}

template <typename T>
BufferWrapper<T> *BufferPool<T>::AcquireBuffer(uint32_t index)
{
    CriticalSectionScoped hold(this);
    if (index >= kStreamSlots || !m_streamLocks[index]) {
        VRTP_TRACE(VRTP_LOG_ERROR, "no stream lock for index %u", index);
        return nullptr;
    }
    BufferWrapper<T> *wrapper = nullptr;
    if (ExtMemInited()) {
        // Every acquisition is a fresh allocation; counted so that the
        // destruction report stays meaningful.
        wrapper = CreateWrapper(true);
        if (wrapper == nullptr) {
            return nullptr;
        }
        ++m_allocated;
    } else {
        if (m_newest == nullptr) {
            if (m_allocated >= m_maxCount) {
                VRTP_TRACE(VRTP_LOG_ERROR, "No enough buffer");
                return nullptr;
            }
            const uint32_t grow = m_maxCount - m_allocated < kGrowStep ? m_maxCount - m_allocated : kGrowStep;
            for (uint32_t i = 0; i < grow; ++i) {
                BufferWrapper<T> *created = CreateWrapper(false);
                if (created == nullptr) {
                    break;
                }
                PushNewest(created);
                ++m_allocated;
            }
        }
        wrapper = PopNewest();
        if (wrapper == nullptr) {
            return nullptr;
        }
    }
    wrapper->lock = m_streamLocks[index].get();
    wrapper->refCount = 0;
    return wrapper;
}

template <typename T>
void BufferPool<T>::ReleaseBuffer(BufferWrapper<T> *wrapper)
{
    if (wrapper == nullptr) {
        return;
    }
    CriticalSectionScoped hold(this);
    PushNewest(wrapper);
    if (m_freeCount > 2 * kInitialCount) {
        for (uint32_t i = 0; i < kGrowStep; ++i) {
            BufferWrapper<T> *oldest = PopOldest();
            if (oldest == nullptr) {
                break;
            }
            DestroyWrapper(oldest);
            if (m_allocated > 0) {
                --m_allocated;
            }
        }
    }
}

template <typename T>
void BufferPool<T>::SetMaxCount(uint32_t maxCount)
{
    CriticalSectionScoped hold(this);
    m_maxCount = maxCount;
}

template <typename T>
uint32_t BufferPool<T>::MaxCount()
{
    CriticalSectionScoped hold(this);
    return m_maxCount;
}

template <typename T>
uint32_t BufferPool<T>::FreeCount()
{
    CriticalSectionScoped hold(this);
    return m_freeCount;
}

template <typename T>
uint32_t BufferPool<T>::AllocatedCount()
{
    CriticalSectionScoped hold(this);
    return m_allocated;
}

extern template class BufferWrapper<RtpPacket>;
extern template class BufferPool<RtpPacket>;

using PacketWrapper = BufferWrapper<RtpPacket>;
using PacketPool = BufferPool<RtpPacket>;

}  // namespace vrtp

#endif
