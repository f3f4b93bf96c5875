// The video engine's condition variable; it sleeps on the mutex of a
// CriticalSectionWrapper that the caller holds.
#ifndef DODADA_VIDEO_ENGINE_COMMON_CONDITION_VARIABLE_WRAPPER_H
#define DODADA_VIDEO_ENGINE_COMMON_CONDITION_VARIABLE_WRAPPER_H

#include <stdint.h>

#include "video_engine/common/critical_section_wrapper.h"

namespace vme_engine {

// Time-out value that waits without limit.
constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;

class ConditionVariableWrapper {
public:
    static ConditionVariableWrapper *CreateConditionVariable();

    virtual ~ConditionVariableWrapper() = default;
    virtual void Wait(CriticalSectionWrapper &lock) = 0;
    // True when woken, false when the time ran out; kWaitInfinite waits
    // without limit and returns true.
    virtual bool TimedWait(CriticalSectionWrapper &lock, uint32_t ms) = 0;
    virtual void Wake() = 0;
    virtual void WakeAll() = 0;

protected:
    ConditionVariableWrapper() = default;
};

}  // namespace vme_engine

#endif
