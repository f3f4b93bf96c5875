#include "common/service_bus.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "common/bus_app.h"
#include "support/kavo_msg.h"

namespace dodada_test {
namespace {

using namespace std::chrono_literals;

using Handlers = std::vector<std::pair<uint32_t, KAVO_MSG_ProcFunc>>;

constexpr uint32_t kServiceMid = 0;
constexpr uint32_t kQueueBytes = 0x20000;
constexpr uint32_t kQueueCount = 128;

// The bus's state, never destroyed (like the message process thread
// below): a test program that exits without taking the bus down (an exit
// test's child) destroys its static objects while the applications'
// threads still run and record what they receive, and the ServiceBus that
// a test environment owns is destroyed only with the test framework,
// which may come after this file's static objects are gone. A destroyed
// unique_ptr that ~ServiceBus reset again deleted its application a
// second time (GCC drops the null store of a destructor, so the pointer
// stayed), and the optimised build died joining a freed thread.
std::mutex &g_mutex = *new std::mutex;
std::condition_variable &g_changed = *new std::condition_variable;
std::map<std::string, std::vector<BusMessage>> &g_messages = *new std::map<std::string, std::vector<BusMessage>>;
std::map<std::string, size_t> &g_handled = *new std::map<std::string, size_t>;
ServiceBus::Handler &g_mainHandler = *new ServiceBus::Handler;

void Record(const char *app, void *msg)
{
    auto *recv = static_cast<KAVO_MSG_Recv *>(msg);
    BusMessage seen{recv->flags, std::vector<uint8_t>(KAVO_MSG_BODY(recv), KAVO_MSG_BODY(recv) + recv->totalLen)};
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages[app].push_back(std::move(seen));
    g_changed.notify_all();
}

void MarkHandled(const char *app)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_handled[app];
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
    MarkHandled("RtcMain");
    return 0;
}

uint32_t NotifyProc(void *msg)
{
    Record("RtcNty", msg);
    MarkHandled("RtcNty");
    return 0;
}

// Never destroyed: a test program that exits without taking the bus down
// (an exit test's child) would otherwise end in std::terminate, its
// message process thread still running.
std::thread &g_msgp = *new std::thread();
std::unique_ptr<BusAppThread> &g_main = *new std::unique_ptr<BusAppThread>;
std::unique_ptr<BusAppThread> &g_notify = *new std::unique_ptr<BusAppThread>;

}  // namespace

ServiceBus::ServiceBus()
{
    Clear();
    // The registration handshake polls every millisecond and ends with the
    // answer; its limit only bounds a failure, so it is generous enough for
    // a loaded machine (a few hundred milliseconds were once not).
    KAVO_MSG_Timing timing{5000, 1};
    KAVO_MSG_SetTiming(&timing);
    g_msgp = std::thread([]() { (void)KAVO_MSGP_Run(); });
    const auto start = std::chrono::steady_clock::now();
    while (KAVO_MSGP_IsRunning() == 0 && std::chrono::steady_clock::now() - start < 30s) {
        std::this_thread::sleep_for(1ms);
    }
    if (KAVO_MSGP_IsRunning() == 0) {
        return;
    }
    g_main = std::make_unique<BusAppThread>("RtcMain", Handlers{{kServiceMid, MainProc}}, kQueueBytes, kQueueCount);
    g_notify = std::make_unique<BusAppThread>("RtcNty", Handlers{{kServiceMid, NotifyProc}}, kQueueBytes, kQueueCount);
    started_ = g_main->StartResult() == KAVO_MSG_OK && g_notify->StartResult() == KAVO_MSG_OK;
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

bool ServiceBus::WaitHandled(const std::string &app, size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, limit, [&]() { return g_handled[app] >= count; });
}

void ServiceBus::Clear()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.clear();
    g_handled.clear();
}

}  // namespace dodada_test
