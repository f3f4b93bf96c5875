// The video engine's net-adapt mode (1: the RTP stack carries video, else
// the network adaptation), set through the API and read by the core's shared
// data and the hardware encoder; it survives initialisations.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VME_V_NET_ADAPT_MODE_H
#define DODADA_VIDEO_ENGINE_COMMON_VME_V_NET_ADAPT_MODE_H

#include <stdint.h>

#include <atomic>

// One instance for the whole library (an inline function's static).
inline std::atomic<int32_t> &VmeVNetAdaptMode()
{
    static std::atomic<int32_t> mode{0};
    return mode;
}

#endif
