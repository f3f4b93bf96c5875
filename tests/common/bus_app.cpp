/*
 * Runs a message-bus application on its own thread, which registers the name and handlers, hands
 * the result to the waiting constructor through a promise, then dispatches until the running flag
 * drops. The destructor clears that flag before it sends the wake message, so the receive that
 * returns finds it false.
 */
#include "common/bus_app.h"

#include <gtest/gtest.h>

#include <future>

#include "support/kavo_timer.h"

namespace dodada_test {
namespace {

uint32_t Nothing(void *)
{
    return 0;
}

class TimerTaskEnvironment : public ::testing::Environment {
public:
    void TearDown() override { (void)KAVO_StopTimerTask(); }
};

}  // namespace

BusAppThread::BusAppThread(const char *name, std::vector<std::pair<uint32_t, KAVO_MSG_ProcFunc>> handlers,
                           uint32_t queueBytes, uint32_t msgCount)
    : name_(name)
{
    std::promise<uint32_t> ready;
    std::future<uint32_t> started = ready.get_future();
    // Started in the body because running_ is declared after thread_ and must already be true.
    thread_ = std::thread([this, handlers, queueBytes, msgCount, &ready]() {
        uint32_t ret = KAVO_MSG_Init(name_, queueBytes, msgCount);
        for (const auto &[mid, func] : handlers) {
            if (ret == KAVO_MSG_OK) {
                ret = KAVO_MSG_RegisterMIDByName(name_, mid, func);
            }
        }
        if (ret == KAVO_MSG_OK) {
            ret = KAVO_MSG_RegisterMIDByName(name_, kWakeMid, Nothing);
        }
        ready.set_value(ret);
        if (ret != KAVO_MSG_OK) {
            return;
        }
        while (running_.load()) {
            (void)KAVO_MSG_GetAndDispatchByName(name_, 0);
        }
        (void)KAVO_MSG_UnInit(name_);
    });
    startResult_ = started.get();
}

BusAppThread::~BusAppThread()
{
    running_.store(false);
    // After a failed registration the thread has left without a receive loop; it still has to be
    // joined.
    if (startResult_ == KAVO_MSG_OK) {
        const char wake = 'w';
        (void)KAVO_MSG_AsynSend(&wake, 1, name_, 0, name_, kWakeMid, 2);
    }
    thread_.join();
}

void StopTimerTaskAtExit()
{
    ::testing::AddGlobalTestEnvironment(new TimerTaskEnvironment);
}

}  // namespace dodada_test
