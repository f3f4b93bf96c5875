// Test helper: what the data hooks of the engine's hook trace were handed,
// in the order they ran (one log for the process; tests clear it).
#ifndef DODADA_TESTS_AUDIO_ENGINE_VME_HOOK_LOG_H
#define DODADA_TESTS_AUDIO_ENGINE_VME_HOOK_LOG_H

#include <cstdint>
#include <vector>

#include "audio_engine/trace/vme_hook_trace.h"

namespace vme_test {

struct HookSeen {
    int32_t point;
    int32_t rate;
    int32_t stereo;
    int32_t samples;
    int32_t value;
    std::vector<uint8_t> bytes;
};

inline std::vector<HookSeen> &HookLog()
{
    static std::vector<HookSeen> log;
    return log;
}

// A data hook that notes what it was handed and leaves it as it is.
inline int32_t NoteHook(VME_HOOK_DATA_STRU *data)
{
    const auto *bytes = static_cast<const uint8_t *>(data->pData);
    HookLog().push_back({data->iPoint, data->iSampleRate, data->iStereo, data->iSamples, data->iValue,
                         std::vector<uint8_t>(bytes, bytes + data->iLength)});
    return 0;
}

// The notes of one point, in order.
inline std::vector<HookSeen> HookLogAt(int32_t point)
{
    std::vector<HookSeen> at;
    for (const HookSeen &seen : HookLog()) {
        if (seen.point == point) {
            at.push_back(seen);
        }
    }
    return at;
}

}  // namespace vme_test

#endif
