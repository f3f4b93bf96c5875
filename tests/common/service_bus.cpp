#include "common/service_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "support/kavo_msg.h"
#include "support/kavo_timer.h"

namespace dodada_test {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kServiceMid = 0;
constexpr uint32_t kWakeMid = 0xFFFF;
constexpr uint32_t kQueueBytes = 0x20000;
constexpr uint32_t kQueueCount = 128;

std::mutex g_mutex;
std::condition_variable g_changed;
std::map<std::string, std::vector<BusMessage>> g_messages;
ServiceBus::Handler g_mainHandler;

void Record(const char *app, void *msg)
{
    auto *recv = static_cast<KAVO_MSG_Recv *>(msg);
    BusMessage seen{recv->flags, std::vector<uint8_t>(KAVO_MSG_BODY(recv), KAVO_MSG_BODY(recv) + recv->totalLen)};
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages[app].push_back(std::move(seen));
    g_changed.notify_all();
}

uint32_t MainProc(void *msg)
{
    Record("RtcMain", msg);
    ServiceBus::Handler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_mainHandler;
    }
    if (handler) {
        handler(msg);
    }
    return 0;
}

uint32_t NotifyProc(void *msg)
{
    Record("RtcNty", msg);
    return 0;
}

uint32_t Nothing(void *)
{
    return 0;
}

// One registered application with its receive loop.
class AppThread {
public:
    AppThread(const char *name, KAVO_MSG_ProcFunc proc) : name_(name)
    {
        std::promise<uint32_t> ready;
        std::future<uint32_t> started = ready.get_future();
        thread_ = std::thread([this, proc, &ready]() {
            uint32_t ret = KAVO_MSG_Init(name_, kQueueBytes, kQueueCount);
            if (ret == KAVO_MSG_OK) {
                ret = KAVO_MSG_RegisterMIDByName(name_, kServiceMid, proc);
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

    ~AppThread()
    {
        running_.store(false);
        if (startResult_ == KAVO_MSG_OK) {
            const char wake = 'w';
            (void)KAVO_MSG_AsynSend(&wake, 1, name_, 0, name_, kWakeMid, 2);
        }
        thread_.join();
    }

    AppThread(const AppThread &) = delete;
    AppThread &operator=(const AppThread &) = delete;

    bool ok() const { return startResult_ == KAVO_MSG_OK; }

private:
    const char *name_;
    std::thread thread_;
    std::atomic<bool> running_{true};
    uint32_t startResult_ = 0;
};

std::thread g_msgp;
std::unique_ptr<AppThread> g_main;
std::unique_ptr<AppThread> g_notify;

class TimerTaskEnvironment : public ::testing::Environment {
public:
    void TearDown() override { (void)KAVO_StopTimerTask(); }
};

}  // namespace

ServiceBus::ServiceBus()
{
    Clear();
    KAVO_MSG_Timing timing{300, 1};
    KAVO_MSG_SetTiming(&timing);
    g_msgp = std::thread([]() { (void)KAVO_MSGP_Run(); });
    const auto start = std::chrono::steady_clock::now();
    while (KAVO_MSGP_IsRunning() == 0 && std::chrono::steady_clock::now() - start < 3s) {
        std::this_thread::sleep_for(1ms);
    }
    if (KAVO_MSGP_IsRunning() == 0) {
        return;
    }
    g_main = std::make_unique<AppThread>("RtcMain", MainProc);
    g_notify = std::make_unique<AppThread>("RtcNty", NotifyProc);
    started_ = g_main->ok() && g_notify->ok();
}

ServiceBus::~ServiceBus()
{
    g_main.reset();
    g_notify.reset();
    (void)KAVO_MSGP_Stop();
    if (g_msgp.joinable()) {
        g_msgp.join();
    }
    KAVO_MSG_SetTiming(nullptr);
    SetMainHandler(nullptr);
}

void ServiceBus::SetMainHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_mainHandler = std::move(handler);
}

std::vector<BusMessage> ServiceBus::Messages(const std::string &app) const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_messages.find(app);
    return it == g_messages.end() ? std::vector<BusMessage>{} : it->second;
}

bool ServiceBus::WaitMessages(const std::string &app, size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, limit, [&]() { return g_messages[app].size() >= count; });
}

void ServiceBus::Clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.clear();
}

void StopTimerTaskAtExit()
{
    ::testing::AddGlobalTestEnvironment(new TimerTaskEnvironment);
}

}  // namespace dodada_test
