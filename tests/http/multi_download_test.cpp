// Multi-part downloads against the loopback server: parts cover the file,
// states 2 then 0, byte counts summed, a failing part ends the download
// while its sibling still runs, and the part count must fit the range.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "http/http_api.h"
#include "http/http_trans.h"
#include "http_fixture.h"
#include "http_server.h"

namespace {

// Downloads a 101-byte body in ranged parts and checks the file, the sequence of states reported
// and that the sessions become idle again. The transport reports through a callback into States,
// which stores each state under its lock, and the tests wait there for the closing one: 0 for
// success, 1 for failure. States lives on the test's stack and must outlast the callbacks.
// Transport and server are started afresh for each test. After success the caller releases the
// multi handle; after a failed part it is already released.
struct States {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint32_t> seen;

    static void Notify(uint64_t, void *user, uint32_t state)
    {
        States *s = static_cast<States *>(user);
        std::lock_guard<std::mutex> g(s->lock);
        s->seen.push_back(state);
        // Signalled with the lock still held, so the waiter cannot return and let States go out of
        // scope before notify_all is done.
        s->changed.notify_all();
    }
    bool WaitFor(uint32_t last)
    {
        std::unique_lock<std::mutex> g(lock);
        // Looks only at the latest state, so earlier ones do not end the wait, and one that has
        // already come is found at once.
        return changed.wait_for(g, std::chrono::seconds(10), [&] { return !seen.empty() && seen.back() == last; });
    }
};

class HttpMultiDownload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RTC_HTTPTRANS_Init(), 0u);
        ASSERT_TRUE(server_.Start());
        // The letters repeat every 26 bytes, so the two halves differ: byte 0 is A and byte 50 is
        // Y (50 % 26 = 24). Parts written at the wrong offset would show.
        for (int i = 0; i < 101; ++i) {
            source_ += (char)('A' + i % 26);
        }
    }
    void TearDown() override
    {
        RTC_HTTPTRANS_Uninit();
        // Uninit may return before the shutdown is complete, so the state is polled for about five
        // seconds. The server stops only after that.
        for (int i = 0; i < 500 && HTTP_GetInitState() != 0; ++i) {
            usleep(10000);
        }
        EXPECT_EQ(HTTP_GetInitState(), 0u);
        server_.Stop();
    }
    // The struct holds bare pointers, so the strings are kept in the fixture; a later call assigns
    // them anew. endOffset is inclusive: 0 to 100 is 101 bytes, one more than two parts of 50.
    RTC_HTTPTRANS_MultiDownloadParam Param(States *states, uint32_t parts)
    {
        RTC_HTTPTRANS_MultiDownloadParam p{};
        url_ = server_.BaseUrl() + "/file";
        path_ = dir_.Join("multi.bin");
        p.url = url_.c_str();
        p.filePath = path_.c_str();
        p.partCount = parts;
        p.partSize = 50;
        p.beginOffset = 0;
        p.endOffset = 100;
        p.notify = States::Notify;
        p.userData = states;
        return p;
    }
    // Reads the session table under the library's mutex, because transfer threads change the
    // states.
    static bool AllIdle()
    {
        HTTP_MutexLock(g_httpMutex);
        bool idle = true;
        for (uint32_t i = 0; i < g_max_session_cb; ++i) {
            idle = idle && g_pstHttpSessionCB[i].enState == EN_HTTP_SESSION_IDLE;
        }
        HTTP_MutexUnlock(g_httpMutex);
        return idle;
    }
    http_server::HttpServer server_;
    dodada_test::TempDir dir_{"http_multi"};
    std::string source_;
    std::string url_;
    std::string path_;
};

TEST_F(HttpMultiDownload, TwoPartsMakeTheFile)
{
    http_server::Response file;
    file.body = source_;
    file.ranges = true;
    server_.Script("/file", file);
    States states;
    RTC_HTTPTRANS_MultiDownloadParam p = Param(&states, 2);
    uint64_t multi = 0;
    ASSERT_EQ(RTC_HTTPTRANS_MultiDownload(&p, &multi), 0u);
    ASSERT_TRUE(states.WaitFor(0));
    EXPECT_EQ(states.seen, (std::vector<uint32_t>{2, 0}));
    EXPECT_EQ(dodada_test::ReadFileText(path_), source_);
    ASSERT_TRUE(server_.WaitForRequests(2, 2000));
    std::vector<std::string> ranges;
    for (const auto &r : server_.Requests()) {
        ranges.push_back(r.Header("range"));
    }
    // The parts run side by side and may arrive in either order, so the ranges are sorted. The
    // last part takes the odd byte: 50 to 100 is 51 bytes.
    std::sort(ranges.begin(), ranges.end());
    EXPECT_EQ(ranges, (std::vector<std::string>{"bytes=0-49", "bytes=50-100"}));
    uint64_t bytes = 0;
    EXPECT_EQ(RTC_HTTPTRANS_MultiTransinfo(multi, &bytes), 0u);
    // The sum over both parts, 50 + 51. It is read before the release, while the handle is still
    // valid.
    EXPECT_EQ(bytes, 101u);
    EXPECT_EQ(RTC_HTTPTRANS_ReleaseMultiHandle(multi), 0u);
    EXPECT_TRUE(AllIdle());
}

TEST_F(HttpMultiDownload, PartCountMustFitTheRange)
{
    States states;
    // An arbitrary mark: refused calls must leave the caller's handle untouched, which is checked
    // at the end.
    uint64_t multi = 77;
    RTC_HTTPTRANS_MultiDownloadParam three = Param(&states, 3);
    EXPECT_EQ(RTC_HTTPTRANS_MultiDownload(&three, &multi), 3u);
    EXPECT_TRUE(AllIdle()) << "the two handles made are released";
    RTC_HTTPTRANS_MultiDownloadParam one = Param(&states, 1);
    EXPECT_EQ(RTC_HTTPTRANS_MultiDownload(&one, &multi), 3u);
    EXPECT_EQ(RTC_HTTPTRANS_MultiDownload(nullptr, &multi), 3u);
    EXPECT_EQ(multi, 77u);
    EXPECT_TRUE(states.seen.empty());
}

TEST_F(HttpMultiDownload, FailingPartEndsTheDownload)
{
    http_server::Response slow;
    slow.body = source_;
    slow.ranges = true;
    slow.delayMs = 300;
    // One part gets the slow answer and the other the 404, so the failure comes while the sibling
    // is still waiting.
    server_.Script("/file", {slow, http_server::Response::Text(404, "gone")});
    States states;
    RTC_HTTPTRANS_MultiDownloadParam p = Param(&states, 2);
    uint64_t multi = 0;
    ASSERT_EQ(RTC_HTTPTRANS_MultiDownload(&p, &multi), 0u);
    ASSERT_TRUE(states.WaitFor(1));
    uint32_t count = 0;
    // The test releases nothing itself: the failed download has already given up its handle, so
    // the lookup fails.
    EXPECT_EQ(HTTPAPI_MultiGetHandle(multi, &count, nullptr, nullptr, nullptr), 15u) << "released";
    // The sibling ends later and touches nothing of the download.
    for (int i = 0; i < 300 && !AllIdle(); ++i) {
        usleep(10000);
    }
    EXPECT_TRUE(AllIdle());
    // Checked only once all sessions are idle, so a late callback from the sibling would show up
    // here as a second state.
    EXPECT_EQ(states.seen, (std::vector<uint32_t>{1}));
}

}  // namespace
