// Trace ids of engine objects: the engine instance id in the upper half and
// the channel, capture or render id in the lower; -1 (none) is 0xFFFF.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIE_ID_H
#define DODADA_VIDEO_ENGINE_COMMON_VIE_ID_H

#include <stdint.h>

namespace vme_engine {

inline int32_t ViEId(int32_t engineId, int32_t objectId = -1)
{
    const uint32_t low = objectId == -1 ? 0xFFFFu : static_cast<uint32_t>(objectId) & 0xFFFFu;
    return static_cast<int32_t>((static_cast<uint32_t>(engineId) << 16) + low);
}

}  // namespace vme_engine

#endif
