// The statistics upload timer under a test's control: what was asked of
// it, and its callback to fire by hand (the period elapsing).
#ifndef DODADA_TESTS_STATS_UPLOAD_TIMER_FAKE_H
#define DODADA_TESTS_STATS_UPLOAD_TIMER_FAKE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "stats/rtc_stats_upload.h"

namespace stats_test {

// The upload timer under the test's control: what was asked of it, and a
// way to fire it.
struct FakeTimer {
    static inline FakeTimer *current = nullptr;
    void (*callback)(uint64_t) = nullptr;
    std::vector<std::string> events; // "create", "start 60000", "stop", "release"
    int dummy = 0;

    static void *Create(void (*cb)(uint64_t))
    {
        current->callback = cb;
        current->events.push_back("create");
        return &current->dummy;
    }
    static int32_t Start(void *, uint32_t periodMs)
    {
        current->events.push_back("start " + std::to_string(periodMs));
        return 0;
    }
    static int32_t Stop(void *)
    {
        current->events.push_back("stop");
        return 0;
    }
    static int32_t Release(void *)
    {
        current->events.push_back("release");
        return 0;
    }
};

// Installs the fake as the upload timer for a scope.
class FakeTimerScope {
public:
    FakeTimerScope()
    {
        FakeTimer::current = &timer;
        RtcStatsTimerOps ops{&FakeTimer::Create, &FakeTimer::Start, &FakeTimer::Stop, &FakeTimer::Release};
        RtcStatsSetUploadTimerOps(&ops);
    }
    ~FakeTimerScope()
    {
        RtcStatsSetUploadTimerOps(nullptr);
        FakeTimer::current = nullptr;
    }
    FakeTimerScope(const FakeTimerScope &) = delete;
    FakeTimerScope &operator=(const FakeTimerScope &) = delete;
    FakeTimer timer;
};

}  // namespace stats_test

#endif
