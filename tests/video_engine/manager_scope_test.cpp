// The managers' lock scopes: read scopes on two threads hold the lock at
// once; a write scope waits until both are gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <thread>

#include "video_engine/core/vie_manager_base.h"

using namespace vme_engine;

namespace {

class TestManager : public ViEManagerBase {};

std::atomic<int> g_writersAsking{0};

void CountWriter(const ViEManagerBase *)
{
    g_writersAsking.fetch_add(1);
}

// A thread that enters a read scope and holds it until told to leave.
class Reader {
public:
    explicit Reader(TestManager &manager)
        : thread_([this, &manager] {
              ViEManagerReadScope scope(&manager);
              std::unique_lock<std::mutex> lock(mutex_);
              inside_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return leave_; });
          })
    {
    }
    bool WaitInside()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return inside_; });
    }
    void Leave()
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            leave_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inside_ = false;
    bool leave_ = false;
    std::thread thread_;
};

bool WaitUntil(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(ManagerScopeTest, ReadScopesShareAndWriteScopeWaitsForBoth)
{
    TestManager manager;
    SetManagerWriteScopeHookForTest(CountWriter);
    g_writersAsking.store(0);

    Reader first(manager);
    ASSERT_TRUE(first.WaitInside());
    Reader second(manager);  // enters while the first still holds its scope
    ASSERT_TRUE(second.WaitInside());

    std::atomic<bool> written{false};
    std::thread writer([&] {
        ViEManagerScoped scope(&manager);
        written.store(true);
    });
    ASSERT_TRUE(WaitUntil([] { return g_writersAsking.load() == 1; }));
    // The writer asked for the lock; with both readers inside it cannot get it.
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(written.load());
    first.Leave();
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(written.load());
    second.Leave();
    EXPECT_TRUE(WaitUntil([&] { return written.load(); }));
    writer.join();

    // With the writer gone a read scope is taken at once again.
    { ViEManagerReadScope again(&manager); }
    SetManagerWriteScopeHookForTest(nullptr);
}

}  // namespace
