// The fixed array of a frame's textures.
#include "video_engine/common/platform_object_array.h"

namespace vme_engine {

// Keeps texture pointers in three slots without owning them; Append fills the slots in order and
// raises the count that bounds At, while Set only overwrites a slot.
PlatformObjectArray::PlatformObjectArray(int32_t capacity)
    : capacity_(capacity < 0 || capacity > kSlots ? kSlots : capacity)
{
}

PlatformObjectArray::~PlatformObjectArray()
{
    for (GpuTexture *&slot : slots_) {
        slot = nullptr;
    }
}

GpuTexture *PlatformObjectArray::At(int32_t index) const
{
    return index >= 0 && index < count_ ? slots_[index] : nullptr;
}

void PlatformObjectArray::Set(GpuTexture *object, int32_t index)
{
    // With a count of 1, Set at index 2 stores the object, yet At(2) still gives null.
    if (index >= 0 && index < capacity_) {
        slots_[index] = object;
    }
}

void PlatformObjectArray::Append(GpuTexture *object)
{
    if (count_ < capacity_) {
        slots_[count_++] = object;
    }
}

}  // namespace vme_engine
