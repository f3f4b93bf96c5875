// A fixed array of up to three textures of one frame, referred to and not
// owned.
#ifndef DODADA_VIDEO_ENGINE_COMMON_PLATFORM_OBJECT_ARRAY_H
#define DODADA_VIDEO_ENGINE_COMMON_PLATFORM_OBJECT_ARRAY_H

#include <stdint.h>

#include "video_engine/common/gpu_texture.h"

namespace vme_engine {

class PlatformObjectArray {
public:
    static constexpr int32_t kSlots = 3;

    // A capacity below 0 or above kSlots becomes kSlots.
    explicit PlatformObjectArray(int32_t capacity);
    ~PlatformObjectArray();
    PlatformObjectArray(const PlatformObjectArray &) = delete;
    PlatformObjectArray &operator=(const PlatformObjectArray &) = delete;

    // The object at an index below the count; else null.
    GpuTexture *At(int32_t index) const;
    // Stores the object at an index below the capacity (the count stays).
    void Set(GpuTexture *object, int32_t index);
    // Stores the object at the count and raises it, while below capacity.
    void Append(GpuTexture *object);
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetCount() const { return count_; }

private:
    GpuTexture *slots_[kSlots] = {nullptr, nullptr, nullptr};
    int32_t capacity_;
    int32_t count_ = 0;
};

}  // namespace vme_engine

#endif
