// Run complexity: the state and its hand-over to every channel's encoder.
#include "audio_engine/run/vme_complexity.h"

#include <mutex>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/run/vme_engine_run.h"

namespace {

// Keeps one process-wide complexity value under g_lock and hands each accepted change to the
// channels that exist at that moment. Get and Set fail while there is no state, that is before
// Create and after Destroy.
struct ComplexityState {
    int32_t current;
    int32_t requested;
};

std::mutex g_lock;
ComplexityState *g_state = nullptr;

}  // namespace

uint32_t VME_ComplexityControl_Create(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    // A repeated call keeps the existing state and its value and still returns 0.
    if (g_state == nullptr) {
        g_state = new (std::nothrow) ComplexityState {1, 1};
    }
    return g_state != nullptr ? 0U : VME_ERR_RUN_NO_MEMORY;
}

void VME_ComplexityControl_Destroy(void)
{
    std::lock_guard<std::mutex> guard(g_lock);
    delete g_state;
    g_state = nullptr;
}

uint32_t VME_ComplexityControl_Get(int32_t *complexity)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_state == nullptr) {
        return VME_ERR_RUN_FAILED;
    }
    if (complexity == nullptr) {
        return VME_ERR_RUN_INVALID;
    }
    *complexity = g_state->current;
    return 0;
}

uint32_t VME_ComplexityControl_Set(int32_t complexity)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_state == nullptr) {
            return VME_ERR_RUN_FAILED;
        }
        // Tested before either field is written, so a refused value leaves the old one in force.
        if (complexity != 1 && complexity != 2) {
            return VME_ERR_RUN_INVALID;
        }
        g_state->current = complexity;
        g_state->requested = complexity;
    }
    // g_lock is already released here, so it is not held during the channel calls. Empty slots are
    // skipped.
    for (int32_t id = 0; id < VME_MAX_CHANNELS; ++id) {
        if (VME_CheckChID(id) == 0) {
            VME_EngineRun_SetChannelComplexity(id, complexity);
        }
    }
    return 0;
}
