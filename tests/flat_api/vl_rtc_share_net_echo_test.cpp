// Tests of the screen-share target, network test and echo test functions:
// checks, results, posted messages (id, values, payload) and traces, and
// the network test's connection: one test at a time (also from several
// threads), released by stop or by the end of the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/alloc_failure.h"
#include "common/log_capture.h"
#include "flat_api/rtc_api_network_test.h"
#include "flat_api_fixture.h"

namespace {

using flat_api_test::ApiHarness;
using flat_api_test::Bytes;
using flat_api_test::Posted;
using flat_api_test::Recorder;

// The unnamed namespace keeps this constant, Row and kRows apart from those of the same name in
// other test sources.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// Builds a target whose fields are mostly non-zero, so that a field lost on the way to the message
// or the trace shows up.
RtcScreenShareTarget ShareTarget()
{
    RtcScreenShareTarget t{};
    t.type = 1;
    // An invented window handle that must not be dereferenced. The same value appears as abcd1234
    // in the expected log line and as 2882343476 in the expected trace.
    t.view = reinterpret_cast<void *>(0xABCD1234);
    t.m_bCaptureMouse = 1;
    // The order is left, top, right, bottom, as the trace names them.
    t.rect = {0, 0, 1280, 720};
    // The source name is part of the payload, which is the whole record, but the trace leaves it
    // out.
    std::strcpy(t.sourceName, "Desktop 1");
    return t;
}

// At namespace scope because the row's call takes its address later, when the test runs. It has to
// stand above kRows, which reads its bytes while being initialised.
const RtcScreenShareTarget kTarget = ShareTarget();

// ---- Stateless functions ----

struct Post {
    // One expected message. The id and v1 belong to its head; the payload holds raw bytes, and an
    // empty one stands for a message without data.
    uint32_t msgId;
    uint32_t v1;
    std::string payload;
};

// These calls take no connection, so call has no argument, and the expected messages are a list:
// an empty one means that nothing may be posted.
struct Row {
    const char *name;
    const char *api;
    std::function<uint32_t()> call;
    uint32_t replyResult;  // of the main thread's answer to a synchronous request
    // What the caller gets, which is not the main thread's answer passed on: the refused echo
    // tests are answered with 90000001 and 90000019 and both return 90000004.
    uint32_t result;
    std::vector<Post> posts;
    std::string params;  // trace argument text, when not empty
    std::string log;     // a log line the call writes, when not empty
};

// The main thread's own error survives in the log alone, in hexadecimal: 90000001 is 0x55d4a81 and
// 90000019 is 0x55d4a93. A refused echo test has still posted its message, because the refusal is
// the answer to it. A window to hide travels as a 64-bit payload, as the 32-bit values could not
// hold 0x1122334455667788, while the remove flag goes in the first value.
const std::vector<Row> kRows = {
    {"SelectScreenShareTarget", "VL_RTC_SelectScreenShareTarget",
     [] { return VL_RTC_SelectScreenShareTarget(&kTarget); }, 0, 0,
     {{RTC_SERVICE_MSG_SELECT_SCREENSHARE_TARGET, 0, Bytes(kTarget)}},
     R"({"param":{"type":1,"view":2882343476,"m_bCaptureMouse":1,)"
     R"("rect":{"left":0,"top":0,"right":1280,"bottom":720}}})",
     "VL_RTC_SelectScreenShareTarget type:1 HWND:abcd1234"},
    {"SelectScreenShareTargetNull", "VL_RTC_SelectScreenShareTarget",
     [] { return VL_RTC_SelectScreenShareTarget(nullptr); }, 0, 90000005, {}, R"({"param":"null"})",
     "param is null"},
    {"HiddenShareWindowRemove", "VL_RTC_HiddenShareWindow",
     [] { return VL_RTC_HiddenShareWindow(reinterpret_cast<void *>(0x1122334455667788), 1); }, 0, 0,
     {{RTC_SERVICE_MSG_HIDDEN_SHARE_WINDOW, 1, Bytes(uint64_t{0x1122334455667788})}},
     R"({"view":1234605616436508552,"isRemove":1})", "VL_RTC_HiddenShareWindow interface called"},
    {"HiddenShareWindowAdd", "VL_RTC_HiddenShareWindow",
     [] { return VL_RTC_HiddenShareWindow(reinterpret_cast<void *>(0x20), 0); }, 0, 0,
     {{RTC_SERVICE_MSG_HIDDEN_SHARE_WINDOW, 0, Bytes(uint64_t{0x20})}}, R"({"view":32,"isRemove":0})", ""},
    {"StartEchoTest", "VL_RTC_StartEchoTest", [] { return VL_RTC_StartEchoTest(5); }, 0, 0,
     {{RTC_SERVICE_MSG_START_ECHO_TEST, 5, ""}}, R"({"intervalInSeconds":5})",
     "VL_RTC_StartEchoTest interface called, intervalInSeconds: 5"},
    {"StartEchoTestRefused", "VL_RTC_StartEchoTest", [] { return VL_RTC_StartEchoTest(2); }, 90000001, 90000004,
     {{RTC_SERVICE_MSG_START_ECHO_TEST, 2, ""}}, "", "send msg error, Ret = 0x55d4a81"},
    {"StopEchoTest", "VL_RTC_StopEchoTest", [] { return VL_RTC_StopEchoTest(); }, 0, 0,
     {{RTC_SERVICE_MSG_STOP_ECHO_TEST, 0, ""}}, "", "VL_RTC_StopEchoTest interface called"},
    {"StopEchoTestRefused", "VL_RTC_StopEchoTest", [] { return VL_RTC_StopEchoTest(); }, 90000019, 90000004,
     {{RTC_SERVICE_MSG_STOP_ECHO_TEST, 0, ""}}, "", "send msg error, Ret = 0x55d4a93"},
};

// The suite needs a name of its own, because GoogleTest registers suites by name for the whole
// program, and an unnamed namespace does not separate them there.
class ShareEchoRowTest : public ::testing::TestWithParam<Row> {
protected:
    ApiHarness harness_;
};

TEST_P(ShareEchoRowTest, ChecksPostsAndTraces)
{
    const Row &row = GetParam();
    // Has to be set before the call: the two echo functions wait for the main thread's answer, and
    // this is what the harness answers with.
    harness_.replyResult = row.replyResult;
    flat_api_test::CheckRowCall(harness_, row, row.call);
}

INSTANTIATE_TEST_SUITE_P(Rows, ShareEchoRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// ---- Network test ----

RtcNetworkTestConfig TestConfig(uint32_t up, uint32_t down, uint32_t upRate, uint32_t downRate,
                                const char *roomId = "speed-room")
{
    // Starts from zeros, so the bytes behind each text are defined and the whole record can be
    // compared with the payload. The texts are valid unless a case passes its own room id, which
    // lets the rate cases fail on the rates alone.
    RtcNetworkTestConfig c{};
    std::strcpy(c.userId, "tester");
    std::strcpy(c.roomId, roomId);
    std::strcpy(c.signature, "test-signature");
    c.ctime = 1700000000000ULL;
    c.enableUplinkTest = up;
    c.enableDownlinkTest = down;
    c.expectedUplinkBitrate = upRate;
    c.expectedDownlinkBitrate = downRate;
    return c;
}

// The running network test is state shared by start, stop and the end report, so each case has to
// begin with none running. TearDown sees to that.
class NetworkTest : public ::testing::Test {
protected:
    // Runs after cases that have stopped their test as well. That does no harm, since a stop
    // without a running test succeeds, and so the result is not looked at.
    void TearDown() override
    {
        // No test outlives its case.
        uint32_t result = 0;
        (void)harness_.PostsOf([] { return VL_RTC_StopNetworkTest(); }, &result);
    }

    // Starts a test; the messages it posted.
    std::vector<Posted> Start(const RtcNetworkTestConfig *config, uint32_t *result)
    {
        // Does not clear the recorder; cases that count traces do so themselves before they call
        // this.
        return harness_.PostsOf([&] { return VL_RTC_StartNetworkTest(config); }, result);
    }

    // Starts a test that must run; the handle of its connection (none when
    // it did not start, which fails the test).
    RtcRoomHandle StartRunning(const RtcNetworkTestConfig &config)
    {
        // Starts at a value other than success, so a result that was not written cannot pass for
        // 0.
        uint32_t result = 1;
        const std::vector<Posted> posts = Start(&config, &result);
        EXPECT_EQ(result, 0U);
        EXPECT_EQ(posts.size(), 1U);
        // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so the
        // checks above do not stop it. The condition keeps posts[0] from being read in an empty
        // list, and callers assert on the handle they get.
        return (result == 0 && posts.size() == 1) ? posts[0].head.handle : RTC_ROOM_HANDLE_NONE;
    }

    ApiHarness harness_;
};

struct BitrateCase {
    const char *name;
    // Held by value, so the start can be given a pointer to it for as long as the case exists.
    RtcNetworkTestConfig config;
    uint32_t result;
    std::string log;
};

// Shares the fixture's TearDown, without which the first accepted case would leave its test
// running and the following ones would get 90000006.
class NetworkTestChecks : public NetworkTest, public ::testing::WithParamInterface<BitrateCase> {};

// Covers refused and accepted configurations in one body. The call announces itself in the log
// before its checks, so that line is expected in both, unlike the line of a join, which a refusal
// does not write.
TEST_P(NetworkTestChecks, RefusesOrStarts)
{
    const BitrateCase &c = GetParam();
    dodada_test::LogCapture log;
    uint32_t result = 0;
    const std::vector<Posted> posts = Start(&c.config, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(log.Contains("VL_RTC_StartNetworkTest interface called"));
    if (!c.log.empty()) {
        EXPECT_TRUE(log.Contains(c.log)) << c.log;
    }
    // A refusal posts nothing, so there is no message to look into and the case ends here.
    if (c.result != 0) {
        EXPECT_TRUE(posts.empty());
        return;
    }
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].head.msgId, (uint32_t)RTC_SERVICE_MSG_START_NETWORK_TEST);
    // The caller passes no connection: the start makes one and names it in the message. It must
    // still be valid after the call returns, because the main thread has yet to work with it.
    EXPECT_EQ(RtcRoomHandleIsValid(posts[0].head.handle), 1U) << "the test's own connection";
    EXPECT_EQ(posts[0].payload, Bytes(c.config));
}

// An expected rate has to lie from 100000 to 5000000, ends included; 99999 and 5000001 are the
// nearest refused values. A rate of 0 passes even for an enabled direction, and means that nothing
// is expected of it. The log prints the rate as a signed number, so 0xFFFFFFFF appears as -1. The
// id "bad room" passes the configuration's checks and is refused when the new connection is bound
// to it.
const std::vector<BitrateCase> kBitrateCases = {
    {"UplinkOnlyNoExpectation", TestConfig(1, 0, 0, 0), 0, ""},
    {"DownlinkOnly", TestConfig(0, 1, 0, 2000000), 0, ""},
    {"LowestRates", TestConfig(1, 1, 100000, 100000), 0, ""},
    {"HighestRates", TestConfig(1, 1, 5000000, 5000000), 0, ""},
    {"BothDisabled", TestConfig(0, 0, 0, 0), 90000005, "enableUplinkTest and enableDownlinkTest both false"},
    {"UplinkTooLow", TestConfig(1, 1, 99999, 0), 90000005, "expectedUplinkBitrate: 99999 is not right"},
    {"UplinkTooHigh", TestConfig(1, 1, 5000001, 0), 90000005, "expectedUplinkBitrate: 5000001 is not right"},
    {"UplinkNegative", TestConfig(1, 1, 0xFFFFFFFF, 0), 90000005, "expectedUplinkBitrate: -1 is not right"},
    {"DownlinkTooLow", TestConfig(1, 1, 0, 99999), 90000005, "expectedDownlinkBitrate: 99999 is not right"},
    {"DownlinkTooHigh", TestConfig(1, 1, 0, 5000001), 90000005, "expectedDownlinkBitrate: 5000001 is not right"},
    {"IllegalRoomId", TestConfig(1, 0, 0, 0, "bad room"), 90000005, "connection bind roomid failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NetworkTestChecks, ::testing::ValuesIn(kBitrateCases),
                         [](const ::testing::TestParamInfo<BitrateCase> &info) {
                             return std::string(info.param.name);
                         });

// Without a configuration no connection is made and nothing is posted, but the call is traced with
// its result like any other.
TEST_F(NetworkTest, NullConfigurationIsRefusedAndTracedAsNull)
{
    dodada_test::LogCapture log;
    Recorder::Get().Clear();
    uint32_t result = 0;
    EXPECT_TRUE(Start(nullptr, &result).empty());
    EXPECT_EQ(result, 90000005U);
    EXPECT_TRUE(log.Contains("networkTestConfig is null"));
    const auto traces = Recorder::Get().TracesOf("VL_RTC_StartNetworkTest");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].params, R"({"networkTestConfig":"null"})");
    EXPECT_EQ(traces[0].result, "90000005");
}

// Both starts use the same valid configuration, so the second can fail only because of the first.
// It has an error code of its own, 90000006, and its log line names the connection of the test
// that runs.
TEST_F(NetworkTest, SecondStartIsRefusedWhileOneRuns)
{
    const RtcNetworkTestConfig config = TestConfig(1, 1, 0, 0);
    const RtcRoomHandle handle = StartRunning(config);
    ASSERT_NE(handle, RTC_ROOM_HANDLE_NONE);

    uint32_t result = 0;
    dodada_test::LogCapture log;
    EXPECT_TRUE(Start(&config, &result).empty());
    EXPECT_EQ(result, 90000006U);
    EXPECT_TRUE(log.Contains("network testing, handle: " + std::to_string(handle)));
}

// The references go as follows: the start leaves two, its own and the room's; the stop drops the
// first by destroying the connection; the main thread's leave drops the second.
TEST_F(NetworkTest, StopLeavesTheTestRoomAndAllowsANewStart)
{
    const RtcNetworkTestConfig config = TestConfig(1, 1, 0, 0);
    uint32_t result = 0;
    const std::vector<Posted> started = Start(&config, &result);
    ASSERT_EQ(result, 0U);
    const RtcRoomHandle handle = started[0].head.handle;

    // The order of the two messages matters: destroying the connection posts the leave, and the
    // stop message follows it. The stop still names the handle, by which the main thread can tell
    // which test is meant.
    const std::vector<Posted> stopped = harness_.PostsOf([] { return VL_RTC_StopNetworkTest(); }, &result);
    EXPECT_EQ(result, 0U);
    ASSERT_EQ(stopped.size(), 2U);
    // The test's room still holds its reference: the destruction leaves it.
    EXPECT_EQ(stopped[0].head.msgId, (uint32_t)RTC_SERVICE_MSG_LEAVE_ROOM);
    EXPECT_EQ(stopped[0].head.handle, handle);
    EXPECT_EQ(stopped[1].head.msgId, (uint32_t)RTC_SERVICE_MSG_STOP_NETWORK_TEST);
    EXPECT_EQ(stopped[1].head.handle, handle);
    EXPECT_TRUE(stopped[1].payload.empty());

    // The main thread's leave drops the room's reference: the connection
    // is gone and its room id free for the next test.
    EXPECT_EQ(RtcRoomHandleUnref(handle), 0U);
    // Starts with the same configuration and so with the same room id, which works once the old
    // connection has let go of it.
    EXPECT_EQ(Start(&config, &result).size(), 1U);
    EXPECT_EQ(result, 0U);
}

TEST_F(NetworkTest, StopWithoutTestSucceedsAndSaysSo)
{
    dodada_test::LogCapture log;
    Recorder::Get().Clear();
    uint32_t result = 1;
    EXPECT_TRUE(harness_.PostsOf([] { return VL_RTC_StopNetworkTest(); }, &result).empty());
    EXPECT_EQ(result, 0U);
    EXPECT_TRUE(log.Contains("network test connection not exists"));
    const auto traces = Recorder::Get().TracesOf("VL_RTC_StopNetworkTest");
    ASSERT_EQ(traces.size(), 1U);
    // Tells a function without arguments from one that was given a null pointer, whose trace does
    // have an argument text.
    EXPECT_FALSE(traces[0].hasParams) << "no argument object";
    EXPECT_EQ(traces[0].result, "0");
}

TEST_F(NetworkTest, RefusedBindingLeavesNoConnectionBehind)
{
    const RtcNetworkTestConfig bad = TestConfig(1, 0, 0, 0, "bad room");
    uint32_t result = 0;
    // The loop alone could not show a leak. Once the connections ran out, a start would fail with
    // the same 90000005 for want of a free one. The good start after the loop is what proves that
    // each refused start destroyed the connection it had made.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(Start(&bad, &result).empty());
        EXPECT_EQ(result, 90000005U);
    }
    // Ten refusals are more than the eight connections there are: none
    // was kept.
    const RtcNetworkTestConfig good = TestConfig(1, 0, 0, 0);
    EXPECT_EQ(Start(&good, &result).size(), 1U);
    EXPECT_EQ(result, 0U);
}

// Here the test ends by itself, without a stop from the application, and the steps of the main
// thread are done by hand.
TEST_F(NetworkTest, EndOfTheTestAllowsANewStart)
{
    const RtcNetworkTestConfig config = TestConfig(1, 1, 0, 0);
    uint32_t result = 0;
    const std::vector<Posted> started = Start(&config, &result);
    ASSERT_EQ(result, 0U);
    const RtcRoomHandle handle = started[0].head.handle;

    // The test ends on the main thread: its room is left (dropping the
    // reference the start took) and the end is reported.
    EXPECT_EQ(RtcRoomHandleUnref(handle), 1U);
    // One reference is left at this point, the one the start got by creating the connection. The
    // report drops it and clears the mark of a running test; without the second, the next start
    // would be refused with 90000006.
    RtcApiNetworkTestEnded(handle);
    EXPECT_EQ(RtcRoomHandleIsValid(handle), 0U) << "the test connection is released";

    const std::vector<Posted> again = Start(&config, &result);
    EXPECT_EQ(result, 0U);
    ASSERT_EQ(again.size(), 1U);
    // The new test must get another handle value, so that a late report about the old handle
    // cannot end the new test.
    EXPECT_NE(again[0].head.handle, handle);
}

// The report carries a handle and counts only if it is that of the running test. Neither a valid
// foreign connection nor the empty handle may release the test or allow a second start.
TEST_F(NetworkTest, EndOfAnotherConnectionChangesNothing)
{
    const RtcNetworkTestConfig config = TestConfig(1, 1, 0, 0);
    uint32_t result = 0;
    const std::vector<Posted> started = Start(&config, &result);
    ASSERT_EQ(result, 0U);
    const RtcRoomHandle other = harness_.Connection("other-room");
    RtcApiNetworkTestEnded(other);
    RtcApiNetworkTestEnded(RTC_ROOM_HANDLE_NONE);
    EXPECT_EQ(RtcRoomHandleIsValid(started[0].head.handle), 1U);
    EXPECT_TRUE(Start(&config, &result).empty());
    EXPECT_EQ(result, 90000006U);
}

// The service's posts fail while memory is exhausted: every allocation of
// the message code on this thread fails.
dodada_test::AllocFailure::Plan PostsFail()
{
    dodada_test::AllocFailure::Plan plan;
    // Limits the failures to allocations made in the message code, so that creating and binding
    // the connection still work and the call gets as far as its post.
    plan.file = "rtc_service_msg.cpp";
    plan.thisThreadOnly = true;
    return plan;
}

// The post is the last step of a start, so its failure has to undo all that came before: the
// room's reference, the connection and the mark of a running test.
TEST_F(NetworkTest, StartWhoseMessageCannotBePostedLeavesNoConnectionBehind)
{
    const RtcNetworkTestConfig config = TestConfig(1, 1, 0, 0);
    uint32_t result = 0;
    const std::vector<Posted> posts = harness_.PostsOf(
        [&] {
            // Lives inside the lambda, so allocations work again by the time PostsOf goes on to
            // collect the messages.
            dodada_test::AllocFailure failure(PostsFail());
            const uint32_t ret = VL_RTC_StartNetworkTest(&config);
            // Shows that the plan did hit an allocation. Without it, a renamed source file would
            // leave the case testing nothing of the kind.
            EXPECT_GE(failure.Failed(), 1U);
            return ret;
        },
        &result);
    EXPECT_EQ(result, 90000004U);
    EXPECT_TRUE(posts.empty());
    // The test's own reference was released with the connection: no slot
    // stays taken and the next start runs.
    EXPECT_EQ(RtcRoomHandleGetActiveCount(), 0U);
    const std::vector<Posted> again = Start(&config, &result);
    EXPECT_EQ(result, 0U);
    EXPECT_EQ(again.size(), 1U);
}

// A stop that cannot tell the main thread must not forget the test, or a second one could start
// beside it. The case checks this from both sides: a new start is still refused, and a later stop
// still finds the same handle.
TEST_F(NetworkTest, StopWhoseMessageFailsKeepsTheTestRunning)
{
    const RtcNetworkTestConfig config = TestConfig(1, 1, 0, 0);
    const RtcRoomHandle handle = StartRunning(config);
    ASSERT_NE(handle, RTC_ROOM_HANDLE_NONE);

    uint32_t result = 0;
    (void)harness_.PostsOf(
        [&] {
            dodada_test::AllocFailure failure(PostsFail());
            return VL_RTC_StopNetworkTest();
        },
        &result);
    EXPECT_EQ(result, 90000004U);
    // The test was not stopped: it still counts as running.
    dodada_test::LogCapture log;
    EXPECT_TRUE(Start(&config, &result).empty());
    EXPECT_EQ(result, 90000006U);
    EXPECT_TRUE(log.Contains("network testing, handle: " + std::to_string(handle)));
    // A stop that gets through ends it.
    const std::vector<Posted> stopped = harness_.PostsOf([] { return VL_RTC_StopNetworkTest(); }, &result);
    EXPECT_EQ(result, 0U);
    ASSERT_FALSE(stopped.empty());
    // Looks at the last message, since a leave may come before the stop, as it does in a plain
    // stop.
    EXPECT_EQ(stopped.back().head.msgId, (uint32_t)RTC_SERVICE_MSG_STOP_NETWORK_TEST);
    EXPECT_EQ(stopped.back().head.handle, handle);
}

TEST_F(NetworkTest, StartWithoutAFreeConnectionIsRefused)
{
    // Connections without a room id take up slots but no ids, so the start below fails for want of
    // a slot and not over its room. None of them is joined, so destroying one frees its slot at
    // once.
    std::vector<RtcRoomHandle> taken;
    for (int i = 0; i < 8; ++i) {
        taken.push_back(harness_.Connection(""));
    }
    const RtcNetworkTestConfig config = TestConfig(1, 1, 0, 0);
    dodada_test::LogCapture log;
    uint32_t result = 0;
    EXPECT_TRUE(Start(&config, &result).empty());
    // The code is the same as for a bad configuration; the log line tells the two apart.
    EXPECT_EQ(result, 90000005U);
    EXPECT_TRUE(log.Contains("create connection failed"));
    // Nothing counts as running: with a slot free again the test starts.
    VL_RTC_DestroyConnection(taken.back());
    EXPECT_EQ(Start(&config, &result).size(), 1U);
    EXPECT_EQ(result, 0U);
}

// Eight threads start the same test at the same moment. Checking for a running test and marking
// one as running have to be a single step, or two threads could both find none.
TEST_F(NetworkTest, ConcurrentStartsRunOneTest)
{
    const RtcNetworkTestConfig config = TestConfig(1, 1, 0, 0);
    constexpr int kThreads = 8;
    std::atomic<int> started{0};
    std::atomic<int> refused{0};
    std::atomic<bool> go{false};
    uint32_t result = 0;
    const std::vector<Posted> posts = harness_.PostsOf(
        [&] {
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i) {
                threads.emplace_back([&] {
                    // The threads wait here until all of them exist. Otherwise the first could be
                    // finished before the last was created, and the calls would hardly overlap.
                    while (!go.load()) {
                        std::this_thread::yield();
                    }
                    const uint32_t ret = VL_RTC_StartNetworkTest(&config);
                    // A result other than these two is counted in neither, so it makes the refused
                    // or the started count fall short below.
                    if (ret == 0) {
                        started.fetch_add(1);
                    } else if (ret == 90000006) {
                        refused.fetch_add(1);
                    }
                });
            }
            go.store(true);
            // The threads are joined inside the lambda, so their calls are over before PostsOf
            // collects the messages, and before the locals they refer to go away.
            for (std::thread &t : threads) {
                t.join();
            }
            return 0U;
        },
        &result);
    EXPECT_EQ(started.load(), 1);
    EXPECT_EQ(refused.load(), kThreads - 1);
    ASSERT_EQ(posts.size(), 1U) << "one start message";
    // The seven refused starts must leave nothing behind either. One that kept a connection made
    // before it was refused would raise this count above 1.
    EXPECT_EQ(RtcRoomHandleGetActiveCount(), 1U) << "one test connection";
}

}  // namespace
