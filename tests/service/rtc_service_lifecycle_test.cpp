// Tests of the service's start and stop: the order of the start and stop
// steps, repeated and concurrent starts and stops, every failure of the
// start unwinding to an idle service that starts again, shutdown leaving
// the rooms and silencing the notify thread, and no thread left behind.
#include "service/rtc_service_lifecycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "common/process_threads.h"
#include "dodada/rtc_msg_id.h"
#include "service/rtc_config.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "support/kavo_msg.h"
#include "support/kavo_thread.h"

namespace {

using namespace std::chrono_literals;
using dodada_test::LogCapture;
using dodada_test::NotifyRecorder;
using dodada_test::OpRecorder;
using dodada_test::ScopedServiceOps;

// Nearly every failing start step surfaces from RtcInit as this one code, whatever the step itself
// returned; a failing RtcConfigInit is the exception and passes its own 90000003 through. The log
// text is what tells the failures apart.
constexpr uint32_t kSystemError = 90000001;

// Takes no arguments so that std::async can run it directly. It returns 0 for a completed start,
// and it calls whichever operations the ScopedServiceOps of the running test has put in place.
uint32_t StartService()
{
    return RtcInit(&dodada_test::TestInitConfig(), nullptr, &NotifyRecorder::Callback);
}

// Every test has to end with an idle service and no additional thread. A ScopedServiceOps declared
// in a test body is destroyed before TearDown runs, so tests stop the service themselves while
// their fakes are still installed.
class LifecycleTest : public ::testing::Test {
protected:
    // The baseline is taken before any start, so threads that already belong to the test process
    // are not counted against the service.
    void SetUp() override { threadsBefore_ = dodada_test::ThreadCount(); }
    void TearDown() override
    {
        // Stopping an idle service also returns 0, so this line suits both a test that has already
        // stopped the service and one that an ASSERT ended early.
        EXPECT_EQ(RtcUnInit(), 0u);
        EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_IDLE);
        EXPECT_EQ(dodada_test::ThreadCountAtMost(threadsBefore_), threadsBefore_) << "a thread was left running";
    }

    // A full start and stop with the default fakes works.
    void ExpectStartsAgain()
    {
        // A fresh default table keeps a failing fake of the calling test out of this start. The
        // ASSERT below ends only this helper, not the test that called it.
        ScopedServiceOps ops;
        ASSERT_EQ(StartService(), 0u);
        EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_INITIALISED);
        EXPECT_EQ(RtcUnInit(), 0u);
        EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_IDLE);
    }

    // One capture spans the whole test, including SetUp and TearDown. Contains takes only a text,
    // so a match says that the line was logged at some point, not during which start or stop.
    LogCapture log_;
    int threadsBefore_ = 0;
};

TEST_F(LifecycleTest, StartsAndStopsInOrder)
{
    ScopedServiceOps ops;
    ASSERT_EQ(StartService(), 0u);
    EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_INITIALISED);
    EXPECT_EQ(RtcServiceGetMainThreadStatus(), RTC_SERVICE_THREAD_RUNNING);
    EXPECT_EQ(RtcServiceGetNotifyThreadStatus(), RTC_SERVICE_THREAD_RUNNING);
    EXPECT_GT(dodada_test::ThreadCount(), threadsBefore_);
    EXPECT_TRUE(log_.Contains("Platform:Linux, RTC SDK VERSION:2.0.1.300, BUILD DATE:"));
    EXPECT_TRUE(log_.Contains("RtcInit OK"));
    EXPECT_STREQ(RtcServiceGetKrsKey(), "test.domain.example");
    EXPECT_STREQ(RtcServiceGetKrsCachePath(), "/tmp");

    // The main thread's part and the starting thread's part, each in order.
    const std::vector<std::string> mainSteps = {"RtcServiceSetNetProxyConfig", "MediaCtrlInit", "RtcAdapterInit",
                                                "RtcServiceNetworkInit", "rtcStatsInit"};
    // Passing the expected list in and comparing the result with it checks both that the steps ran
    // and that they ran in this sequence. The two lists belong to different threads, so nothing is
    // asserted about how they interleave.
    EXPECT_EQ(OpRecorder::Get().Order(mainSteps), mainSteps);
    const std::vector<std::string> callerSteps = {
        "RtcDomainQueryInit", "RTC_HTTPTRANS_Init", "RtcLogUploadInitNew", "RtcLogActiveUploadStashFolders",
        "RtcExtMediaInit", "MediaPlayerOpenDefault", "RtcPingInit", "RtcLogCurrentUploadInit"};
    EXPECT_EQ(OpRecorder::Get().Order(callerSteps), callerSteps);
    // Has to be an ASSERT, because the next line indexes the first recorded call.
    ASSERT_EQ(OpRecorder::Get().Count("RtcDomainQueryInit"), 1u);
    EXPECT_EQ(OpRecorder::Get().Calls("RtcDomainQueryInit")[0].args[0], dodada_test::OpArg::Ptr(nullptr));
    EXPECT_EQ(RtcServiceIsMediaPlayerReady(), 1u);

    // Drops the calls of the start, so that the checks below see the stop alone. The captured log
    // is not cleared.
    OpRecorder::Get().Clear();
    ASSERT_EQ(RtcUnInit(), 0u);
    EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_IDLE);
    const std::vector<std::string> stopSteps = {
        "RtcLogUploadCurrentFolder", "RtcAdapterUnInit",    "RtcServiceNetworkUnInit", "MediaCtrlUnInit",
        "rtcStatsUninit",            "RtcServiceClearDeviceInfo", "RtcDomainQueryUninit", "RtcPingUninit",
        "RtcLogUpladUnInitNew",      "RtcExtMediaUnInit",   "RTC_HTTPTRANS_Uninit"};
    // The stop is not an exact mirror of the start: the adapter goes down before the network, and
    // media control, which started ahead of both, follows them. HTTP transport, second among the
    // starting thread's steps, is the last to go.
    EXPECT_EQ(OpRecorder::Get().Order(stopSteps), stopSteps);
    EXPECT_TRUE(log_.Contains("RtcUnInit leave"));
    EXPECT_EQ(RtcConfigGetGlobalCfg(), nullptr);
}

TEST_F(LifecycleTest, RepeatedStartsAndASecondStartUpdatesTheApplicationId)
{
    ScopedServiceOps ops;
    // Several rounds show that a stop leaves nothing behind that would make the next start fail or
    // report the service as already running.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(StartService(), 0u) << "round " << round;
        // A copy, so the shared configuration returned by TestInitConfig keeps its own application
        // id for the next round's StartService.
        RtcInitConfig other = dodada_test::TestInitConfig();
        other.appId = "other-app";
        // The second start is answered with a non-zero code and yet has an effect: it replaces the
        // application id of the running service, which the next two checks read back.
        EXPECT_EQ(RtcInit(&other, nullptr, &NotifyRecorder::Callback), RTC_SERVICE_ALREADY_INITED);
        ASSERT_NE(RtcConfigGetGlobalCfg(), nullptr);
        EXPECT_STREQ(RtcConfigGetGlobalCfg()->appId, "other-app");
        EXPECT_TRUE(log_.Contains("RTC SDK has already inited"));
        ASSERT_EQ(RtcUnInit(), 0u) << "round " << round;
    }
    // Six RtcInit calls were made over three rounds, two in each, but media control started only
    // three times. A start on a running service therefore does not repeat the start steps.
    EXPECT_EQ(OpRecorder::Get().Count("MediaCtrlInit"), 3u);
    EXPECT_EQ(OpRecorder::Get().Count("MediaCtrlUnInit"), 3u);
}

TEST_F(LifecycleTest, StopWithoutStartAndStartWithoutConfigurationOrApplicationId)
{
    ScopedServiceOps ops;
    // A stop without a start counts as success and only leaves a log line.
    EXPECT_EQ(RtcUnInit(), 0u);
    EXPECT_TRUE(log_.Contains("has not init"));
    EXPECT_EQ(RtcInit(nullptr, nullptr, &NotifyRecorder::Callback), 90000005u);
    EXPECT_TRUE(log_.Contains("RtcInit param error, config is NULL"));

    RtcInitConfig noAppId = dodada_test::TestInitConfig();
    noAppId.appId = nullptr;
    // A configuration without an application id gets the same 90000005 as no configuration at all.
    // Both are turned down before anything is kept, so the state stays idle and the global
    // configuration stays null.
    EXPECT_EQ(RtcInit(&noAppId, nullptr, &NotifyRecorder::Callback), 90000005u);
    EXPECT_TRUE(log_.Contains("appId:"));
    EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_IDLE);
    EXPECT_EQ(RtcConfigGetGlobalCfg(), nullptr);
    ExpectStartsAgain();
}

// ---- Every failure of the start unwinds to an idle service ----

std::atomic<int> g_createCalls{0};
// Which thread creation fails, counted from 1. The counter is raised before it is compared, so 0
// matches no call and lets all of them through.
std::atomic<int> g_failingCreate{0};

// Fails exactly one creation and starts no thread for it; calls before and after it go to the real
// function. The counter is atomic because creations need not all come from one thread.
int32_t CreateFailingNth(pthread_t *thread, const pthread_attr_t *attr, KAVO_ThreadEntry entry, void *arg)
{
    if (++g_createCalls == g_failingCreate.load()) {
        // EAGAIN is 11 on Linux, which is the number in the text "Ret:11" that the NotifyThread
        // case looks for.
        return EAGAIN;
    }
    return KAVO_PthreadCreate(thread, attr, entry, arg);
}

// Picks its victim by queue name, so the other queue is still created for real and the start fails
// at this one point only.
KAVO_MSG_ERR MainQueueFails(const char *name, uint32_t bytes, uint32_t count)
{
    if (std::strcmp(name, RTC_SERVICE_MAIN_APP) == 0) {
        return KAVO_MSG_ERR_INVALID;
    }
    return KAVO_MSG_Init(name, bytes, count);
}

// Counterpart of MainQueueFails for the notify queue. The main queue still comes up, so the unwind
// has to take down more than in the main queue's case.
KAVO_MSG_ERR NotifyQueueFails(const char *name, uint32_t bytes, uint32_t count)
{
    if (std::strcmp(name, RTC_SERVICE_NOTIFY_APP) == 0) {
        return KAVO_MSG_ERR_INVALID;
    }
    return KAVO_MSG_Init(name, bytes, count);
}

// One way to make a start fail, with what RtcInit must return and what must be logged for it.
struct StartFailure {
    const char *name;
    // Edits a copy of the default table before it is installed, and may also set g_failingCreate.
    // It therefore has to run after the test has reset the counters.
    std::function<void(RtcServiceOps &)> setUp;
    // When set, RtcInit gets a null callback. This is an argument and not an operation, so setUp
    // could not express it.
    bool noCallback;
    uint32_t expected;
    // All of these texts must appear, in no particular order.
    std::vector<const char *> logs;
};

// Derives from LifecycleTest so that the thread baseline and the idle check of TearDown apply to
// each failure as well.
class StartFailureTest : public LifecycleTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailureTest, UnwindsToIdleAndStartsAgain)
{
    const StartFailure &failure = GetParam();
    // Both counters are globals that survive from one case to the next, so they are cleared before
    // setUp chooses a new failing call.
    g_createCalls = 0;
    g_failingCreate = 0;
    {
        RtcServiceOps table = ScopedServiceOps::DefaultTable();
        failure.setUp(table);
        // The altered table is in force only inside this block. The restart after the block then
        // runs with the default fakes.
        ScopedServiceOps ops(table);
        const uint32_t ret = RtcInit(&dodada_test::TestInitConfig(), nullptr,
                                     failure.noCallback ? nullptr : &NotifyRecorder::Callback);
        EXPECT_EQ(ret, failure.expected);
        for (const char *text : failure.logs) {
            EXPECT_TRUE(log_.Contains(text)) << text;
        }
        // The start has unwound completely before RtcInit returned.
        EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_IDLE);
        EXPECT_EQ(RtcConfigGetGlobalCfg(), nullptr);
        // Its threads are joined; one may still be leaving the task list.
        EXPECT_EQ(dodada_test::ThreadCountAtMost(threadsBefore_), threadsBefore_);
        // After the unwind a post must fail with an error code, as there is no service thread left
        // to take it.
        EXPECT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_HEARTBEAT_NOTIFY, 0, 0, 0, nullptr, 0), 90000004u);
    }
    ExpectStartsAgain();
}

INSTANTIATE_TEST_SUITE_P(
    EveryStep, StartFailureTest,
    ::testing::Values(
        StartFailure{"Configuration",
                     [](RtcServiceOps &o) { o.RtcConfigInit = [](const RtcInitConfig *) -> RtcErrorCode { return 90000003; }; },
                     false, 90000003, {"RtcConfigInit failed"}},
        StartFailure{"RoomHandles", [](RtcServiceOps &o) { o.RtcRoomHandleInit = []() -> uint32_t { return 1; }; },
                     false, kSystemError, {"RtcRoomHandleInit fail"}},
        StartFailure{"TimerTaskInit", [](RtcServiceOps &o) { o.KAVO_InitTimerTask = []() -> int32_t { return -1; }; },
                     false, kSystemError, {"init timer task failed:0xffffffff!"}},
        StartFailure{"TimerTaskStart",
                     [](RtcServiceOps &o) {
                         // The step's own value reaches only the log, in hexadecimal: 12 is
                         // printed as 0xc, and the -1 of the case above as 0xffffffff. RtcInit
                         // returns kSystemError in both.
                         o.KAVO_StartTimerTask = [](pthread_t *, const pthread_attr_t *) -> int32_t { return 12; };
                     },
                     false, kSystemError, {"start timer task failed:0xc!"}},
        StartFailure{"MessageProcessThread",
                     [](RtcServiceOps &o) {
                         // The message process thread is the first one created through the table,
                         // the main thread the second and the notify thread the third. A further
                         // creation ahead of one of them would shift these numbers.
                         g_failingCreate = 1;
                         o.KAVO_PthreadCreate = &CreateFailingNth;
                     },
                     false, kSystemError, {"KAVO_PthreadCreate MsgP thread failed"}},
        StartFailure{"MainThread",
                     [](RtcServiceOps &o) {
                         g_failingCreate = 2;
                         o.KAVO_PthreadCreate = &CreateFailingNth;
                     },
                     false, kSystemError, {"KAVO_PthreadCreate MainThread failed"}},
        StartFailure{"NotifyThread",
                     [](RtcServiceOps &o) {
                         // By now the message process thread and the main thread exist, so this
                         // case also checks that the unwind ends and joins both.
                         g_failingCreate = 3;
                         o.KAVO_PthreadCreate = &CreateFailingNth;
                     },
                     false, kSystemError,
                     {"create msg notify thread failed, Ret:11", "RtcServiceRegisterNotifyCallBack fail"}},
        StartFailure{"NoNotifyCallback", [](RtcServiceOps &) {}, true, kSystemError,
                     {"callBackFun null", "RtcServiceRegisterNotifyCallBack fail, Ret:90000005"}},
        StartFailure{"MediaControl",
                     [](RtcServiceOps &o) { o.MediaCtrlInit = [](uint32_t) -> uint32_t { return 5; }; }, false,
                     kSystemError, {"MediaCtrlInit fail, ret:5", "RtcServiceWaitMainThreadStart fail"}},
        StartFailure{"SignallingAdapter",
                     [](RtcServiceOps &o) { o.RtcAdapterInit = []() -> uint32_t { return 1; }; }, false,
                     kSystemError, {"RtcAdapterInit fail, ret:1"}},
        StartFailure{"MainQueue", [](RtcServiceOps &o) { o.KAVO_MSG_Init = &MainQueueFails; }, false, kSystemError,
                     {"KAVO_MSG_Init failed Ret:0x80168003"}},
        StartFailure{"NotifyQueue", [](RtcServiceOps &o) { o.KAVO_MSG_Init = &NotifyQueueFails; }, false,
                     kSystemError, {"init notify msg queue failed", "RtcServiceWaitNotifyThreadStart fail"}},
        // A failed notify registration followed by a failing service start
        // on the main thread.
        StartFailure{"NoNotifyCallbackAndMediaControl",
                     [](RtcServiceOps &o) { o.MediaCtrlInit = [](uint32_t) -> uint32_t { return 5; }; }, true,
                     kSystemError, {"RtcServiceRegisterNotifyCallBack fail"}}),
    [](const ::testing::TestParamInfo<StartFailure> &info) { return std::string(info.param.name); });

// The adapter starts right after media control, so its failure leaves one started step to undo.
// The statistics come later in the sequence and must not have been touched.
TEST_F(LifecycleTest, SignallingAdapterFailureStopsMediaControlAgain)
{
    RtcServiceOps table = ScopedServiceOps::DefaultTable();
    table.RtcAdapterInit = []() -> uint32_t { return 1; };
    ScopedServiceOps ops(table);
    EXPECT_EQ(StartService(), kSystemError);
    EXPECT_EQ(OpRecorder::Get().Count("MediaCtrlUnInit"), 1u);
    EXPECT_EQ(OpRecorder::Get().Count("rtcStatsInit"), 0u);
}

// ---- Stop ----

std::atomic<bool> g_failJoin{false};

// Joins for real first, so no thread is left behind, and only then reports a failure. The exchange
// clears the flag, so just one join is reported as failed.
int32_t JoinThenFail(pthread_t thread, void **result)
{
    const int32_t ret = KAVO_PthreadJoin(thread, result);
    if (g_failJoin.exchange(false)) {
        return ESRCH;
    }
    return ret;
}

TEST_F(LifecycleTest, FailedJoinStillTakesTheServiceDown)
{
    {
        RtcServiceOps table = ScopedServiceOps::DefaultTable();
        table.KAVO_PthreadJoin = &JoinThenFail;
        ScopedServiceOps ops(table);
        ASSERT_EQ(StartService(), 0u);
        // Raised only after the start has succeeded, so that the failure falls on a join of the
        // stop.
        g_failJoin = true;
        // The error is returned, but the stop carries on to idle. ESRCH is 3 on Linux, hence
        // "fail:0x3", and the log names the notify thread's join as the one that used up the flag.
        EXPECT_EQ(RtcUnInit(), kSystemError);
        EXPECT_TRUE(log_.Contains("KAVO_PthreadJoin notifyMsgThread fail:0x3"));
        EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_IDLE);
        EXPECT_EQ(RtcUnInit(), 0u);
    }
    ExpectStartsAgain();
}

// A start held inside media control's start until a stop waits for it: the
// held start signals its entry, and the stop's first pause between its
// polls (on the stopping thread) releases it. No timing decides the order.
struct HeldStart {
    static inline std::atomic<bool> entered{false};
    static inline std::atomic<bool> released{false};
    static inline std::atomic<uint32_t> result{0};
    // Not atomic, which is fine only because Reset writes it before the starting thread is
    // created. Calling Reset while a start is running would be a data race.
    static inline std::thread::id stopper;

    // Has to be called on the thread that will later call RtcUnInit, since it records the calling
    // thread as the stopper. A startResult of 0 lets the held start succeed; any other value makes
    // media control fail.
    static void Reset(uint32_t startResult)
    {
        entered = false;
        released = false;
        result = startResult;
        stopper = std::this_thread::get_id();
    }
    // Holds the service's start in the middle of its steps. The deadline keeps a stop that never
    // pauses from hanging the test; the test then fails on its check of released.
    static uint32_t MediaCtrlInit(uint32_t)
    {
        entered = true;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!released.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return result.load();
    }
    // Replaces the pause for all threads that use the table, so it has to tell them apart: a pause
    // on the starting thread must not release the start. The real pause still follows.
    static int32_t Sleep(uint32_t ms)
    {
        if (std::this_thread::get_id() == stopper) {
            released = true;
        }
        return KAVO_SleepMs(ms);
    }
    // Returns false if the start has not reached media control within ten seconds.
    static bool WaitEntered()
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!entered.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        return entered.load();
    }
    static RtcServiceOps Table()
    {
        RtcServiceOps table = ScopedServiceOps::DefaultTable();
        table.MediaCtrlInit = &MediaCtrlInit;
        table.KAVO_SleepMs = &Sleep;
        return table;
    }
};

TEST_F(LifecycleTest, StopWaitsForARunningStart)
{
    HeldStart::Reset(0);
    ScopedServiceOps ops(HeldStart::Table());
    // Declared after ops on purpose of lifetime: a future from std::async waits for its thread
    // when destroyed, and locals go in reverse order. Even if the next ASSERT ends the test, the
    // start finishes before its operations are removed.
    auto start = std::async(std::launch::async, StartService);
    ASSERT_TRUE(HeldStart::WaitEntered());
    EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_INITIALISING);
    // The test thread is also the stopper, so if this refused start paused even once, it would set
    // released and the next check would fail.
    EXPECT_EQ(RtcInit(&dodada_test::TestInitConfig(), nullptr, &NotifyRecorder::Callback), 90000010u);
    EXPECT_FALSE(HeldStart::released.load()) << "a refused start does not wait";
    EXPECT_EQ(RtcUnInit(), 0u);
    EXPECT_TRUE(HeldStart::released.load()) << "the stop waited for the start";
    // The start completes and reports success to its own caller, although the waiting stop then
    // takes the service down again.
    EXPECT_EQ(start.get(), 0u);
    EXPECT_TRUE(log_.Contains("init success, start un init"));
    EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_IDLE);
}

TEST_F(LifecycleTest, StopDuringAFailingStartReturnsOnceTheStartUnwound)
{
    // The 5 makes media control fail once it is released, which the starting thread gets back as
    // kSystemError. The stop still returns 0, as the service is idle by then.
    HeldStart::Reset(5);
    ScopedServiceOps ops(HeldStart::Table());
    auto start = std::async(std::launch::async, StartService);
    ASSERT_TRUE(HeldStart::WaitEntered());
    EXPECT_EQ(RtcUnInit(), 0u);
    EXPECT_TRUE(HeldStart::released.load()) << "the stop waited for the start";
    EXPECT_EQ(start.get(), kSystemError);
    EXPECT_TRUE(log_.Contains("init fail, has un init"));
}

TEST_F(LifecycleTest, StartsAndStopsFromSeveralThreads)
{
    ScopedServiceOps ops;
    constexpr int kThreads = 4;
    constexpr int kRounds = 4;
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                const uint32_t init = StartService();
                // Besides success, a start may find the service running, find another start in
                // progress (90000010), or be turned away with 90000011. Which of these occurs
                // depends on the scheduling, so all are accepted.
                if (init != 0 && init != RTC_SERVICE_ALREADY_INITED && init != 90000010 && init != 90000011) {
                    ++unexpected;
                }
                // Stops whatever is running, including a start made by another worker.
                const uint32_t uninit = RtcUnInit();
                if (uninit != 0 && uninit != 90000011) {
                    ++unexpected;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
    // A worker's last stop may have been turned away with 90000011, so a started service can
    // outlive the workers. This stop runs alone and must succeed.
    EXPECT_EQ(RtcUnInit(), 0u);
    EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_IDLE);
    // How many starts got through varies from run to run, but each start of media control must
    // have been matched by one stop.
    EXPECT_EQ(OpRecorder::Get().Count("MediaCtrlInit"), OpRecorder::Get().Count("MediaCtrlUnInit"));
}

TEST_F(LifecycleTest, StopFromTheNotifyCallbackIsRefused)
{
    ScopedServiceOps ops;
    ASSERT_EQ(StartService(), 0u);
    std::promise<uint32_t> stopResult;
    // The hook runs inside the notify callback. It reacts to the warning alone, because the
    // promise can be set only once and other notifies may pass through as well.
    NotifyRecorder::Get().SetHook([&](uint32_t id, void *) {
        if (id == RTC_NOTIFY_WARNING) {
            stopResult.set_value(RtcUnInit());
        }
    });
    ASSERT_EQ(RtcServiceMsgNotify(RTC_NOTIFY_WARNING, 1, nullptr, 0), 0u);
    // Taking the future after the post is fine: the promise keeps a value that was set earlier.
    auto result = stopResult.get_future();
    ASSERT_EQ(result.wait_for(3s), std::future_status::ready);
    // A stop joins the notify thread, so a stop made on that very thread would wait for itself. It
    // is refused instead, and the service keeps running.
    EXPECT_EQ(result.get(), kSystemError);
    EXPECT_EQ(RtcServiceGetState(), RTC_SERVICE_STATE_INITIALISED);
    // The hook refers to the local promise, so it is removed before the promise goes out of scope
    // and before the stop can cause further notifies.
    NotifyRecorder::Get().SetHook(nullptr);
    EXPECT_EQ(RtcUnInit(), 0u);
}

TEST_F(LifecycleTest, StopLeavesJoinedRoomsAndDeliversNoMoreNotifies)
{
    RtcServiceOps table = ScopedServiceOps::DefaultTable();
    // The leave ends the room and tells the application, which must not hear
    // of it any more during the shutdown.
    table.RtcServiceLeaveRoom = [](uint32_t reason) -> uint32_t {
        // Replacing the table entry also replaces the recording fake, so it is called by hand;
        // otherwise the count of leaves further down would stay at zero.
        dodada_test::FakeOp<dodada_test::kOp_RtcServiceLeaveRoom, uint32_t (*)(uint32_t)>::Call(reason);
        // Marks the leave as finished. The stop then has no room left to wait for, and no "leave
        // room timeout" may be logged.
        RtcServiceGetLiveRoomCtrlCB()->status = RTC_ROOM_STATUS_IDLE;
        (void)RtcServiceRoomMsgNotify(RTC_NOTIFY_LEAVE_ROOM, 0, nullptr, 0);
        return 0;
    };
    ScopedServiceOps ops(table);
    ASSERT_EQ(StartService(), 0u);
    const RtcRoomHandle joined = RtcRoomHandleCreate(nullptr, nullptr);
    const RtcRoomHandle idle = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_EQ(RtcRoomHandleBindRoomId(joined, "room-joined"), 0);
    ASSERT_EQ(RtcRoomHandleBindRoomId(idle, "room-idle"), 0);
    // Sets the status directly instead of going through a join. The second room is bound to an id
    // as well but never gets this status.
    RtcRoomHandleGetLiveCtx(joined)->roomCtrlCB.status = RTC_ROOM_STATUS_JOINED;

    ASSERT_EQ(RtcUnInit(), 0u);
    const auto leaves = OpRecorder::Get().Calls("RtcServiceLeaveRoom");
    // Two rooms exist but only the joined one is left, so there is exactly one leave, with reason
    // 0.
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].args[0], dodada_test::OpArg::Int(0));
    // The fake did send a leave notify, but during the shutdown it is dropped before it reaches
    // the application, which the log line below confirms.
    EXPECT_TRUE(NotifyRecorder::Get().Notifies(RTC_NOTIFY_LEAVE_ROOM).empty());
    EXPECT_TRUE(log_.Contains("not in report scope"));
    EXPECT_FALSE(log_.Contains("leave room timeout"));
}

TEST_F(LifecycleTest, AudioSchemeGoesToMediaControl)
{
    ScopedServiceOps ops;
    // Called without a start: the scheme is handed straight to media control, with its value
    // unchanged.
    RtcSetAudioScheme(2);
    const auto calls = OpRecorder::Get().Calls("MediaCtrlSetAudioScheme");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], dodada_test::OpArg::Int(2));
}

}  // namespace
