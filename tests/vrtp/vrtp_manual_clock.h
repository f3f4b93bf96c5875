// The RTP stack's clock driven by hand in tests.
#ifndef DODADA_TESTS_VRTP_VRTP_MANUAL_CLOCK_H
#define DODADA_TESTS_VRTP_VRTP_MANUAL_CLOCK_H

#include <atomic>
#include <cstdint>

#include "vrtp/base/clock.h"

namespace vrtp_test {

class ManualClock {
public:
    // Far from 0, so that "never" (0) stamps are long ago.
    static constexpr int64_t kStartMs = 1000000;

    ManualClock()
    {
        Now().store(kStartMs);
        vrtp::SetClockForTest(&Read);
    }
    ~ManualClock() { vrtp::SetClockForTest(nullptr); }
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    void Advance(int64_t ms) { Now().fetch_add(ms); }
    int64_t Ms() const { return Now().load(); }

private:
    static std::atomic<int64_t> &Now()
    {
        static std::atomic<int64_t> now{kStartMs};
        return now;
    }
    static int64_t Read() { return Now().load(); }
};

}  // namespace vrtp_test

#endif
