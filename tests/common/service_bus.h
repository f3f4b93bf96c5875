// Test helper: runs the message process and the two service applications
// of the message bus ("RtcMain" and "RtcNty"), each on its own thread, for
// the lifetime of the object. Every message either application receives is
// recorded; a test may also handle "RtcMain" messages itself (to answer
// synchronous requests). One object at a time.
#ifndef DODADA_TESTS_COMMON_SERVICE_BUS_H
#define DODADA_TESTS_COMMON_SERVICE_BUS_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/bus_app.h" // StopTimerTaskAtExit

namespace dodada_test {

struct BusMessage {
    uint32_t flags;            // delivery flags
    std::vector<uint8_t> body; // the whole body (service message)
};

class ServiceBus {
public:
    // Receives the message as a handler does (address of its flags field),
    // on the application's own thread, after it was recorded.
    using Handler = std::function<void(void *recv)>;

    ServiceBus();
    ~ServiceBus();
    ServiceBus(const ServiceBus &) = delete;
    ServiceBus &operator=(const ServiceBus &) = delete;

    // True when the message process runs and both applications registered.
    bool Started() const { return started_; }

    void SetMainHandler(Handler handler);
    // Messages received so far by "RtcMain" or "RtcNty".
    std::vector<BusMessage> Messages(const std::string &app) const;
    // Waits until app received at least count messages (recorded, its
    // handler maybe still running).
    bool WaitMessages(const std::string &app, size_t count,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const;
    // Waits until app finished handling at least count messages (the test's
    // handler included).
    bool WaitHandled(const std::string &app, size_t count,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) const;
    void Clear();

private:
    bool started_ = false;
};

}  // namespace dodada_test

#endif
