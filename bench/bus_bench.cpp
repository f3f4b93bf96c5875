// Message bus against a plain mutex + condition-variable queue:
//  - AsyncPost: latency from posting a message to its handler having run on
//    the receiving thread (64-byte and 10240-byte bodies);
//  - SyncRoundTrip: a synchronous request answered with a 64-byte response.
// The measuring thread spins until the work is done, so the process always
// has a thread ready to run while an operation is under way. The
// synchronous request runs on a driver thread, the same way for both sides;
// the drivers of both sides exist for the whole run, so an idle driver
// sleeps until it is handed work instead of spinning beside the other
// side's measurements.
// Both sides do their work on other threads than the measuring one (the
// handler's, the bus's message process, the driver), so the process keeps to
// the one processor it starts on and the process's CPU time is compared: on
// one processor the measuring thread yields while it waits, every thread of
// the hand-off runs there in turn, and the process's CPU time is the elapsed
// time of each operation, thread switches included, less the time other
// programs held the processor. (On several processors the spinning thread's
// time would be counted on top of the others'.) The idle threads of the side
// not being measured sleep in their queues. The two sides are timed in rounds
// A B B A (paired_ratio.h): the figure to read is the median of the rounds'
// ratios with its 95 % range; scripts/bench-instructions counts each side's
// instructions per message (user space only: the kernel's part of a thread
// switch is not counted).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "paired_ratio.h"
#include "support/kavo_msg.h"
#include "support/kavo_timer.h"

namespace {

constexpr uint32_t RESP_LEN = 64;
constexpr uint32_t HANDLER_MID = 1;
constexpr uint32_t STOP_MID = 2;

std::atomic<uint64_t> g_handled{0};

void SpinUntil(const std::atomic<uint64_t> &counter, uint64_t target)
{
    while (counter.load(std::memory_order_acquire) < target) {
        std::this_thread::yield();
    }
}

// --- The bus side --------------------------------------------------------------

uint32_t CountHandler(void *)
{
    g_handled.fetch_add(1, std::memory_order_release);
    return 0;
}

uint32_t EchoHandler(void *msg)
{
    uint8_t resp[RESP_LEN];
    std::memcpy(resp, KAVO_MSG_BODY(msg), sizeof(resp));
    (void)KAVO_MSG_SendResp(msg, resp, sizeof(resp), 0);
    return 0;
}

std::atomic<bool> g_busStop{false};

uint32_t StopHandler(void *)
{
    g_busStop.store(true);
    return 0;
}

// The message process, a receiving application ("dst", counting handler),
// a serving application ("main", echo handler) and the requester "nty".
class Bus {
public:
    bool Start()
    {
        msgp_ = std::thread([]() { (void)KAVO_MSGP_Run(); });
        for (int i = 0; i < 3000 && KAVO_MSGP_IsRunning() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (KAVO_MSGP_IsRunning() == 0 || KAVO_MSG_Init("nty", 0x100000, 1024) != 0) {
            return false;
        }
        dst_ = Serve("dst", CountHandler);
        main_ = Serve("main", EchoHandler);
        return ready_.load() == 2;
    }

    void Stop()
    {
        const char byte = 0;
        (void)KAVO_MSG_AsynSend(&byte, 1, "nty", 0, "dst", STOP_MID, 2);
        (void)KAVO_MSG_AsynSend(&byte, 1, "nty", 0, "main", STOP_MID, 2);
        for (std::thread *thread : {&dst_, &main_}) {
            if (thread->joinable()) {
                thread->join();
            }
        }
        (void)KAVO_MSG_UnInit("nty");
        (void)KAVO_MSGP_Stop();
        if (msgp_.joinable()) {
            msgp_.join();
        }
        (void)KAVO_StopTimerTask();
    }

private:
    std::thread Serve(const char *name, KAVO_MSG_ProcFunc handler)
    {
        std::atomic<bool> done{false};
        std::thread thread([this, name, handler, &done]() {
            bool ok = KAVO_MSG_Init(name, 0x100000, 1024) == 0 &&
                      KAVO_MSG_RegisterMIDByName(name, HANDLER_MID, handler) == 0 &&
                      KAVO_MSG_RegisterMIDByName(name, STOP_MID, StopHandler) == 0;
            if (ok) {
                ready_.fetch_add(1);
            }
            done.store(true);
            if (!ok) {
                return;
            }
            bool stop = false;
            while (!stop) {
                (void)KAVO_MSG_GetAndDispatchByName(name, 0);
                stop = g_busStop.load();
            }
            (void)KAVO_MSG_UnInit(name);
        });
        while (!done.load()) {
            std::this_thread::yield();
        }
        return thread;
    }

    std::thread msgp_;
    std::thread dst_;
    std::thread main_;
    std::atomic<int> ready_{0};
};

// --- The reference: mutex + condition-variable queues -----------------------------

struct RefReply {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::vector<uint8_t> body;
};

struct RefItem {
    std::vector<uint8_t> body;
    RefReply *reply; // null: asynchronous
};

class RefQueue {
public:
    void Push(RefItem item)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(item));
        }
        cv_.notify_one();
    }

    RefItem Pop()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this]() { return !items_.empty(); });
        RefItem item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<RefItem> items_;
};

class RefServer {
public:
    RefServer()
    {
        thread_ = std::thread([this]() {
            for (;;) {
                RefItem item = queue_.Pop();
                if (item.body.empty()) {
                    return;
                }
                if (item.reply == nullptr) {
                    g_handled.fetch_add(1, std::memory_order_release);
                    continue;
                }
                std::vector<uint8_t> resp(item.body.begin(), item.body.begin() + RESP_LEN);
                std::lock_guard<std::mutex> lock(item.reply->mutex);
                item.reply->body = std::move(resp);
                item.reply->done = true;
                item.reply->cv.notify_one();
            }
        });
    }

    ~RefServer()
    {
        queue_.Push(RefItem{{}, nullptr});
        thread_.join();
    }

    RefServer(const RefServer &) = delete;
    RefServer &operator=(const RefServer &) = delete;

    void Post(const uint8_t *body, size_t length) { queue_.Push(RefItem{std::vector<uint8_t>(body, body + length), nullptr}); }

    std::vector<uint8_t> Request(const uint8_t *body, size_t length)
    {
        RefReply reply;
        queue_.Push(RefItem{std::vector<uint8_t>(body, body + length), &reply});
        std::unique_lock<std::mutex> lock(reply.mutex);
        reply.cv.wait(lock, [&]() { return reply.done; });
        return std::move(reply.body);
    }

private:
    RefQueue queue_;
    std::thread thread_;
};

RefServer *g_ref = nullptr;

// Runs one piece of work per hand-over on its own thread, sleeping until it
// is handed the next; the measuring thread spins until it is done.
class Driver {
public:
    explicit Driver(std::function<void()> work) : work_(std::move(work))
    {
        thread_ = std::thread([this]() {
            uint64_t seen = 0;
            for (;;) {
                requested_.wait(seen, std::memory_order_acquire);
                const uint64_t wanted = requested_.load(std::memory_order_acquire);
                if (stop_.load()) {
                    return;
                }
                seen = wanted;
                work_();
                done_.fetch_add(1, std::memory_order_release);
            }
        });
    }

    ~Driver()
    {
        stop_.store(true);
        requested_.fetch_add(1, std::memory_order_release);
        requested_.notify_one();
        thread_.join();
    }

    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    void RunOnce()
    {
        uint64_t target = done_.load(std::memory_order_acquire) + 1;
        requested_.fetch_add(1, std::memory_order_release);
        requested_.notify_one();
        SpinUntil(done_, target);
    }

private:
    std::function<void()> work_;
    std::thread thread_;
    std::atomic<uint64_t> requested_{0};
    std::atomic<uint64_t> done_{0};
    std::atomic<bool> stop_{false};
};

std::atomic<uint64_t> g_failures{0};

// One message posted to the bus's receiving application and handled.
void PostOurs(const std::vector<uint8_t> &body)
{
    uint64_t target = g_handled.load(std::memory_order_acquire) + 1;
    if (KAVO_MSG_AsynSend(body.data(), static_cast<uint32_t>(body.size()), "nty", 0, "dst", HANDLER_MID, 2) != 0) {
        g_failures.fetch_add(1);
        return;
    }
    SpinUntil(g_handled, target);
}

void PostRef(const std::vector<uint8_t> &body)
{
    uint64_t target = g_handled.load(std::memory_order_acquire) + 1;
    g_ref->Post(body.data(), body.size());
    SpinUntil(g_handled, target);
}

void RequestOurs(const std::vector<uint8_t> &body)
{
    void *resp = nullptr;
    if (KAVO_MSG_SynSend(body.data(), RESP_LEN, "nty", 0, "main", HANDLER_MID, 6000, &resp) != 0 || resp == nullptr) {
        g_failures.fetch_add(1);
    }
    if (resp != nullptr) {
        (void)KAVO_MSG_FreeMsg(resp);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    dodada_bench::StayOnThisProcessor();
    Bus bus;
    if (!bus.Start()) {
        std::fprintf(stderr, "message bus did not start\n");
        bus.Stop();
        return 1;
    }
    int ret = 0;
    {
        RefServer ref;
        g_ref = &ref;
        const std::vector<uint8_t> small(64, 0x5A);
        const std::vector<uint8_t> large(10240, 0x5A);
        const std::vector<uint8_t> request(RESP_LEN, 0x33);
        Driver oursDriver([&request]() { RequestOurs(request); });
        Driver refDriver([&request]() { benchmark::DoNotOptimize(g_ref->Request(request.data(), request.size())); });
        dodada_bench::PairedProcessCpu(
            "AsyncPost_64", [&small]() { PostOurs(small); }, [&small]() { PostRef(small); });
        dodada_bench::PairedProcessCpu(
            "AsyncPost_10240", [&large]() { PostOurs(large); }, [&large]() { PostRef(large); });
        dodada_bench::PairedProcessCpu(
            "SyncRoundTrip", [&oursDriver]() { oursDriver.RunOnce(); }, [&refDriver]() { refDriver.RunOnce(); });
        ret = dodada_bench::RunPaired(argc, argv, "message");
        g_ref = nullptr;
    }
    bus.Stop();
    if (g_failures.load() != 0) {
        std::printf("bus sends that failed: %llu\n", static_cast<unsigned long long>(g_failures.load()));
        return 1;
    }
    return ret;
}
