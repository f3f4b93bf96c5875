// Test helper: replaces the engine's tick clock with a manual one for the
// lifetime of the object (restored on destruction).
#ifndef DODADA_TESTS_VIDEO_ENGINE_TICK_CLOCK_FIXTURE_H
#define DODADA_TESTS_VIDEO_ENGINE_TICK_CLOCK_FIXTURE_H

#include <stdint.h>

#include <atomic>

#include "video_engine/common/tick_time.h"

namespace vme_test {

class ManualTickClock {
public:
    explicit ManualTickClock(int64_t startUs = 1000000000)
    {
        Now().store(startUs);
        vme_engine::SetTickTimeClockForTest(&Read);
    }
    ~ManualTickClock()
    {
        vme_engine::SetTickTimeClockForTest(nullptr);
    }
    ManualTickClock(const ManualTickClock &) = delete;
    ManualTickClock &operator=(const ManualTickClock &) = delete;

    void AdvanceUs(int64_t us)
    {
        Now().fetch_add(us);
    }
    void AdvanceMs(int64_t ms)
    {
        AdvanceUs(ms * 1000);
    }
    int64_t Us() const
    {
        return Now().load();
    }
    int64_t Ms() const
    {
        return Now().load() / 1000;
    }

private:
    static std::atomic<int64_t> &Now()
    {
        static std::atomic<int64_t> now{0};
        return now;
    }
    static int64_t Read()
    {
        return Now().load();
    }
};

}  // namespace vme_test

#endif
