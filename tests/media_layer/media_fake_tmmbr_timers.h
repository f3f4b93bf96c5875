// Test helper: one-shot timers standing in for the TMMBR resend timers of
// the video objects (installed with VideoTmmbrSetTimerOpsForTest), so a
// test fires the expiries itself.
#ifndef DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_TMMBR_TIMERS_H
#define DODADA_TESTS_MEDIA_LAYER_MEDIA_FAKE_TMMBR_TIMERS_H

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "media_layer/packet/media_video_tmmbr.h"
#include "support/kavo_timer.h"

namespace media_test {

// The test's one-shot timers: started ones wait for Fire; a stop's
// completion runs at once.
struct FakeTimers {
    // State of one timer, looked up by its token. A freed timer keeps its entry with freed set, so
    // a late Start on it can be answered with an error and Live can leave it out of its count.
    struct Timer {
        KAVO_TimerCallback callback = nullptr;
        bool armed = false;
        bool freed = false;
        uint64_t param = 0;
        uint32_t periodMs = 0;
    };
    std::mutex mutex;
    std::map<void *, Timer> timers;
    char tokens[64] = {};
    // Index of the next unused byte in tokens; it only goes back to 0 in Reset, so freeing a timer
    // does not make its token available again.
    size_t next = 0;

    static void *Create(KAVO_TimerCallback callback)
    {
        std::lock_guard<std::mutex> lock(g_timers.mutex);
        // tokens is a char array, so its sizeof is also its number of slots: 64 creations succeed
        // and the next one answers null until Reset.
        if (g_timers.next == sizeof(g_timers.tokens)) {
            return nullptr;
        }
        // The address of a distinct byte serves as the handle; the byte itself is never read or
        // written.
        void *token = &g_timers.tokens[g_timers.next++];
        g_timers.timers[token].callback = callback;
        return token;
    }
    static int32_t Start(void *timer, uint32_t periodMs, uint64_t param)
    {
        std::lock_guard<std::mutex> lock(g_timers.mutex);
        Timer &t = g_timers.timers.at(timer);
        // No clock runs here: the period is just recorded. Starting an armed timer again
        // overwrites its param, so it still fires once. A freed timer stays unarmed and gets the
        // error code. A token that Create did not give makes at() throw.
        t.armed = !t.freed;
        t.param = param;
        t.periodMs = periodMs;
        return t.freed ? KAVO_TIMER_ERR_INVALID : 0;
    }
    static int32_t Stop(void *timer, KAVO_TimerDoneFn done, void *doneArg)
    {
        {
            std::lock_guard<std::mutex> lock(g_timers.mutex);
            g_timers.timers.at(timer).armed = false;
        }
        // Called after the inner block has released the mutex, because a completion that calls
        // Start, Free or another operation here would otherwise lock the same non-recursive mutex
        // twice.
        if (done != nullptr) {
            done(doneArg);
        }
        return 0;
    }
    static int32_t Free(void *timer)
    {
        std::lock_guard<std::mutex> lock(g_timers.mutex);
        g_timers.timers.at(timer).freed = true;
        g_timers.timers.at(timer).armed = false;
        return 0;
    }
    // Fires every armed timer once (they are one-shot); how many fired.
    size_t Fire()
    {
        // The due callbacks are collected and disarmed under the lock, then run without it, so a
        // callback may start its timer again. That new start waits for the next Fire: one armed
        // timer that restarts itself gives 1 per Fire, not an endless loop.
        std::vector<std::pair<KAVO_TimerCallback, uint64_t>> due;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto &entry : timers) {
                if (entry.second.armed) {
                    entry.second.armed = false;
                    due.push_back({entry.second.callback, entry.second.param});
                }
            }
        }
        for (const auto &d : due) {
            d.first(d.second);
        }
        return due.size();
    }
    size_t Armed()
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto &entry : timers) {
            n += entry.second.armed ? 1 : 0;
        }
        return n;
    }
    // Timers made and not freed; the period of the last start.
    size_t Live()
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto &entry : timers) {
            n += entry.second.freed ? 0 : 1;
        }
        return n;
    }
    // Walks the timers in token order, which is creation order, and keeps the last period that is
    // not 0. With 500 on the first timer and 200 on the second it answers 200, whichever was
    // started later; with nothing started it answers 0.
    uint32_t LastPeriod()
    {
        std::lock_guard<std::mutex> lock(mutex);
        uint32_t period = 0;
        for (const auto &entry : timers) {
            period = entry.second.periodMs != 0 ? entry.second.periodMs : period;
        }
        return period;
    }
    // Tokens are handed out again from the first byte afterwards, so one kept from before a Reset
    // may name a new timer.
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        timers.clear();
        next = 0;
    }
    static FakeTimers g_timers;
};
// Defined outside the struct because the type is still incomplete at the declaration inside it;
// inline lets several test sources include this header and share one object.
inline FakeTimers FakeTimers::g_timers;
// The initialisers are positional, so their order has to follow the members of VideoTmmbrTimerOps.
inline constexpr VideoTmmbrTimerOps kFakeTimerOps = {&FakeTimers::Create, &FakeTimers::Start, &FakeTimers::Stop,
                                              &FakeTimers::Free};


}  // namespace media_test

#endif
