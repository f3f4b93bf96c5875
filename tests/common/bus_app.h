// Test helpers for the message bus: an application that runs on its own
// thread, and stopping the timer task that the bus's queue monitor starts.
#ifndef DODADA_TESTS_COMMON_BUS_APP_H
#define DODADA_TESTS_COMMON_BUS_APP_H

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "support/kavo_msg.h"

namespace dodada_test {

// An application owned by its own thread, which registers it (queue of
// queueBytes bytes and msgCount messages), installs the handlers and runs
// the receive loop until the object goes. The constructor returns once the
// registration is done.
class BusAppThread {
public:
    // Handler of nothing, sent to by the destructor to end the receive wait.
    static constexpr uint32_t kWakeMid = 0xFFFF;

    BusAppThread(const char *name, std::vector<std::pair<uint32_t, KAVO_MSG_ProcFunc>> handlers,
                 uint32_t queueBytes = 0x20000, uint32_t msgCount = 128);
    ~BusAppThread();
    BusAppThread(const BusAppThread &) = delete;
    BusAppThread &operator=(const BusAppThread &) = delete;

    // KAVO_MSG_OK once registered with every handler, else the first error.
    uint32_t StartResult() const { return startResult_; }

private:
    const char *name_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    uint32_t startResult_ = 0;
};

// Stops the process's timer task (started by the bus's queue monitor) when
// the test program ends; add it once per program with
// ::testing::AddGlobalTestEnvironment.
void StopTimerTaskAtExit();

}  // namespace dodada_test

#endif
