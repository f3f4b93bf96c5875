// Lookups from several threads at once on one client: a refresh that two
// lookups find needed runs once, and asynchronous lookups that all find the
// answer expired complete (their refresh's request has a pool of its own).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "discovery/route/route_client_fixture.h"

namespace route_test {
namespace {

struct Completed {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, int>> results;
};
Completed g_completed;

void OnUrl(const netcradle::CtString &url, netcradle::KrsErrorCodeType code)
{
    {
        std::lock_guard<std::mutex> lock(g_completed.mutex);
        g_completed.results.emplace_back(url.GetData(), code);
    }
    g_completed.changed.notify_all();
}

class ConcurrencyTest : public RouteClientTest {
protected:
    // A client answered by the first url, and a second answer that comes
    // after a delay.
    std::shared_ptr<netcradle::KrsClient> StartExpired()
    {
        StartWith({"/a"});
        http_server::Response late = AnswerMaxAge(SignalBody("wss://second"), 600);
        late.delayMs = 300;
        server_->Script(RoutePath("/a"), {AnswerMaxAge(SignalBody("wss://first"), 600), late});
        auto client = MakeClient();
        EXPECT_EQ(client->Init(), netcradle::KRS_SUCCESS);
        TestClock::Advance(601);
        return client;
    }
};

TEST_F(ConcurrencyTest, TwoLookupsAcrossTheExpiryMakeOneRefresh)
{
    auto client = StartExpired();
    std::string urls[2];
    std::mutex startMutex;
    std::condition_variable startSignal;
    bool go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(startMutex);
                startSignal.wait(lock, [&] { return go; });
            }
            urls[i] = client->GetKrsUrl("rtc_signal", "websocket").GetData();
        });
    }
    {
        std::lock_guard<std::mutex> lock(startMutex);
        go = true;
    }
    startSignal.notify_all();
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(urls[0], "wss://second");
    EXPECT_EQ(urls[1], "wss://second");
    EXPECT_EQ(server_->Requests().size(), 2u);
    EXPECT_EQ(RouteLogCapture::Count("CheckCacheExpired: the cache is expired"), 1u);
}

TEST_F(ConcurrencyTest, SixAsynchronousLookupsOnAnExpiredAnswerAllComplete)
{
    auto client = StartExpired();
    {
        std::lock_guard<std::mutex> lock(g_completed.mutex);
        g_completed.results.clear();
    }
    for (int i = 0; i < 6; ++i) {
        client->AsyncGetKrsUrl("rtc_signal", "websocket", &OnUrl);
    }
    std::unique_lock<std::mutex> lock(g_completed.mutex);
    // Well inside one request time-out (3 s) on a loaded machine.
    ASSERT_TRUE(g_completed.changed.wait_for(lock, std::chrono::seconds(10),
                                             [] { return g_completed.results.size() == 6; }))
        << g_completed.results.size() << " of 6";
    for (const auto &result : g_completed.results) {
        EXPECT_EQ(result.first, "wss://second");
        EXPECT_EQ(result.second, netcradle::KRS_SUCCESS);
    }
    EXPECT_EQ(server_->Requests().size(), 2u);
}

}  // namespace
}  // namespace route_test
