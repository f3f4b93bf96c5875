// History push of the bandwidth management: every entry moves one place
// older, the oldest drops out, the value becomes entry 0.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_BANDWIDTH_PUSH_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_BANDWIDTH_PUSH_H

#include <stdint.h>

#include "video_engine/netate/netate_bandwidth_management.h"

namespace vme_v_netate {

template <typename T>
void BwePush(T *history, const T &value, int32_t length = kBweHistory)
{
    for (int32_t i = length - 1; i > 0; --i) {
        history[i] = history[i - 1];
    }
    history[0] = value;
}

}  // namespace vme_v_netate

#endif
