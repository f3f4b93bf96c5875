// The video engine's auto-reset event with an optional timer that sets it
// periodically or once.
#ifndef DODADA_VIDEO_ENGINE_COMMON_EVENT_WRAPPER_H
#define DODADA_VIDEO_ENGINE_COMMON_EVENT_WRAPPER_H

#include <stdint.h>

namespace vme_engine {

// Results of EventWrapper::Wait.
enum EventTypeWrapper {
    kEventSignaled = 1,
    kEventError = 2,
    kEventTimeout = 3,
};

// Time-out value of Wait that waits without limit.
constexpr uint32_t kEventInfinite = 0xFFFFFFFFu;

class EventWrapper {
public:
    // A new event, not signalled; null when its timer's mutex cannot be
    // initialised.
    static EventWrapper *Create();

    virtual ~EventWrapper() = default;
    // Signals the event and wakes every waiter; true.
    virtual bool Set() = 0;
    virtual bool Reset() = 0;
    // kEventSignaled (and the event is reset), kEventTimeout or kEventError.
    virtual EventTypeWrapper Wait(uint32_t ms) = 0;
    // Starts the timer thread that sets this event every ms (periodic) or
    // once, ms after the call. On a running one-shot timer it re-arms it
    // from now; on a running periodic timer it changes nothing and gives
    // false.
    virtual bool StartTimer(bool periodic, uint32_t ms) = 0;
    // True when no timer runs afterwards.
    virtual bool StopTimer() = 0;

protected:
    EventWrapper() = default;
};

}  // namespace vme_engine

#endif
