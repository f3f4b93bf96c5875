// Stopping a support-runtime timer and waiting until the timer task has let
// go of it: after a confirmed stop no callback of that timer is running and
// none will run, so what the callback uses may go.
#ifndef MEDIA_LAYER_MEDIA_TIMER_STOP_WAIT_H
#define MEDIA_LAYER_MEDIA_TIMER_STOP_WAIT_H

#include <cstdint>
#include <memory>

#include "support/kavo_timer.h"

/* How a stop is asked for: done(doneArg) must run once the timer task has
 * let go of timer (the runtime's KAVO_StopRelTimer, or a test's). */
typedef int32_t (*MediaTimerStopFn)(void *timer, KAVO_TimerDoneFn done, void *doneArg);

/* One stop asked for, whose confirmation can be awaited later (for
 * instance once the caller has let go of its own locks). */
class MediaTimerStop {
public:
    MediaTimerStop();
    /* Asks stop for timer; returns stop's result. Asked on the timer
     * task's own thread, where the confirmation would run, the stop stays
     * unconfirmed. */
    int32_t Ask(MediaTimerStopFn stop, void *timer);
    /* Waits at most waitMs for the confirmation of what Ask asked; true
     * once confirmed, and at once when nothing was asked or it was
     * refused. */
    bool Wait(uint32_t waitMs);

private:
    struct State;
    std::shared_ptr<State> state_;
};

/* Ask and Wait in one: returns stop's result; *confirmed (may be null)
 * says whether the confirmation came within waitMs. */
int32_t MediaTimerStopAndWait(MediaTimerStopFn stop, void *timer, uint32_t waitMs, bool *confirmed);

#endif  // MEDIA_LAYER_MEDIA_TIMER_STOP_WAIT_H
