// The reference count of one engine sub-interface: how many GetInterface
// results are outstanding. Changes go under the count's own lock, so
// interfaces can be taken and given back from any thread.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIE_REF_COUNT_H
#define DODADA_VIDEO_ENGINE_COMMON_VIE_REF_COUNT_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "video_engine/common/critical_section_wrapper.h"

namespace vme_engine {

class ViERefCount {
public:
    ViERefCount() : lock_(CriticalSectionWrapper::CreateCriticalSection()) {}
    ViERefCount(const ViERefCount &) = delete;
    ViERefCount &operator=(const ViERefCount &) = delete;

    // The new count.
    int32_t Increment()
    {
        CriticalSectionScope scope(lock_.get());
        return count_.fetch_add(1) + 1;
    }
    int32_t Decrement()
    {
        CriticalSectionScope scope(lock_.get());
        return count_.fetch_sub(1) - 1;
    }
    // Read without the lock.
    int32_t GetCount() const { return count_.load(); }

private:
    std::unique_ptr<CriticalSectionWrapper> lock_;
    std::atomic<int32_t> count_{0};
};

}  // namespace vme_engine

#endif
