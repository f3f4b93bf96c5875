// Test helper of the room session: an uptime clock installed for the
// lifetime of a JumpClock. A running clock goes on with the real one and
// can be moved forward at once, so that timers of many minutes fire on the
// next tick of the timer task while the sockets keep working in real time.
// A stopped clock moves only when the test moves it: the timer task then
// counts exactly one tick per 10 ms of every step (its drift correction
// takes back the ticks of real time), so a timer fires on the very tick it
// is due and never before. A stopped clock must be in place before the
// service starts its timer task, and set running before the service stops
// (leaving waits on its own timers).
#ifndef DODADA_TESTS_ROOM_ROOM_CLOCK_H
#define DODADA_TESTS_ROOM_ROOM_CLOCK_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "support/kavo_time.h"
#include "support/kavo_timer_internal.h"

namespace room_test {

class JumpClock {
public:
    enum class Mode { kRunning, kStopped };

    explicit JumpClock(Mode mode = Mode::kRunning)
    {
        Offset().store(0);
        Stopped().store(mode == Mode::kStopped);
        Held().store(RealMs());
        KAVO_TimeSetTestHooks(nullptr, &UpMs);
    }
    ~JumpClock() { KAVO_TimeResetTestHooks(); }
    JumpClock(const JumpClock &) = delete;
    JumpClock &operator=(const JumpClock &) = delete;

    // Moves the clock forward by ms.
    static void Advance(uint32_t ms)
    {
        if (Stopped().load()) {
            Held().fetch_add(ms);
        } else {
            Offset().fetch_add(ms);
        }
    }

    // Stopped clock: moves it by ms (a multiple of 10) and waits until the
    // timer task has counted every tick of the step, so that every timer
    // due by then has fired (and posted its message). False when the ticks
    // are not counted within a few seconds.
    static bool Step(uint32_t ms)
    {
        const uint32_t target = TimerRelTickCount() + ms / 10U;
        Advance(ms);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((int32_t)(TimerRelTickCount() - target) < 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    // A stopped clock runs on with the real one from where it stands.
    static void Run()
    {
        if (!Stopped().load()) {
            return;
        }
        Offset().store(Held().load() - RealMs());
        Stopped().store(false);
    }

private:
    static std::atomic<uint64_t> &Offset()
    {
        static std::atomic<uint64_t> offset{0};
        return offset;
    }
    static std::atomic<uint64_t> &Held()
    {
        static std::atomic<uint64_t> held{0};
        return held;
    }
    static std::atomic<bool> &Stopped()
    {
        static std::atomic<bool> stopped{false};
        return stopped;
    }
    static uint64_t RealMs()
    {
        return (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static uint32_t UpMs()
    {
        if (Stopped().load()) {
            return (uint32_t)Held().load();
        }
        return (uint32_t)(RealMs() + Offset().load());
    }
};

}  // namespace room_test

#endif
