// Test helper of the room session: an uptime clock that runs with the real
// one and can be moved forward at once, so that timers of many minutes
// fire on the next tick of the timer task while the sockets keep working
// in real time. Installed for the lifetime of a JumpClock.
#ifndef DODADA_TESTS_ROOM_ROOM_CLOCK_H
#define DODADA_TESTS_ROOM_ROOM_CLOCK_H

#include <atomic>
#include <chrono>
#include <cstdint>

#include "support/kavo_time.h"

namespace room_test {

class JumpClock {
public:
    JumpClock()
    {
        Offset().store(0);
        KAVO_TimeSetTestHooks(nullptr, &UpMs);
    }
    ~JumpClock() { KAVO_TimeResetTestHooks(); }
    JumpClock(const JumpClock &) = delete;
    JumpClock &operator=(const JumpClock &) = delete;

    // Moves the clock forward by ms.
    static void Advance(uint32_t ms) { Offset().fetch_add(ms); }

private:
    static std::atomic<uint64_t> &Offset()
    {
        static std::atomic<uint64_t> offset{0};
        return offset;
    }
    static uint32_t UpMs()
    {
        const auto real = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        return (uint32_t)((uint64_t)real + Offset().load());
    }
};

}  // namespace room_test

#endif
