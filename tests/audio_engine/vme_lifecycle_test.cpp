// Engine lifecycle: counted initialisation and shutdown, the parameter
// record, error texts, version text, data hooks, and that every failure
// inside VME_Init leaves nothing behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/vme_ops.h"
#include "vme_fake_ops.h"
#include "vme_test_env.h"

namespace {

using vme_test::FakeOps;

const std::string kExplainOk = "\xBD\xD3\xBF\xDA\xB5\xF7\xD3\xC3\xB3\xC9\xB9\xA6";
const std::string kExplainInvalParam = "\xCE\xDE\xD0\xA7\xB5\xC4\xB2\xCE\xCA\xFD";
const std::string kExplainInvalChannel = "\xCE\xDE\xD0\xA7\xCD\xA8\xB5\xC0\xBA\xC5";
const std::string kExplainFailed = "\xBD\xD3\xBF\xDA\xB5\xF7\xD3\xC3\xCA\xA7\xB0\xDC";
const std::string kVersion = "LOG-Sonara Audio VME-Mobile 7.1.2.B010";

// The preset value is a code that no test here expects, so a VME_GetLastError that returned 0
// without writing would make the comparison fail. The function's address also serves as a non-null
// callback in the hook tests.
uint32_t LastError()
{
    uint32_t error = 0xFFFFFFFFU;
    EXPECT_EQ(VME_GetLastError(&error), 0);
    return error;
}

// Asks through the public API, which answers -1 while the engine is down. That failing call itself
// records VME_ERR_NOTINIT, so a test that wants the error of an earlier call has to read
// LastError() before it calls this.
bool Initialised()
{
    int32_t number = 0;
    return VME_GetNoOfChannels(&number) == 0 && number == VME_MAX_CHANNELS;
}

// Sums the live counts over all resource kinds, so one comparison with 0 covers threads, memory
// and the rest together.
int32_t LiveOsResources()
{
    int32_t total = 0;
    for (int kind = 0; kind < VME_OS_RES_COUNT; ++kind) {
        total += VME_OS_LiveCount(static_cast<VME_OS_RES>(kind));
    }
    return total;
}

// Fills all three paths whatever the count says. A VME_Init that read beyond iParaNum would
// therefore pick up "codec-libs" or "trace-dir" and be noticed by the tests that compare what the
// fake modules were given.
VME_INIT_PARAMS_STRU Params(int32_t count, const std::string &logPath = "")
{
    VME_INIT_PARAMS_STRU params {};
    params.iParaNum = count;
    (void)snprintf(params.szLibPath, sizeof(params.szLibPath), "%s", "codec-libs");
    (void)snprintf(params.szLogPath, sizeof(params.szLogPath), "%s", logPath.c_str());
    (void)snprintf(params.szTracePath, sizeof(params.szTracePath), "%s", "trace-dir");
    return params;
}

// The fixture's members are built before the test body and destroyed after TearDown, so the fake
// modules are still there while TearDown shuts the engine down.
class LifecycleTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Initialisation is counted, so one terminate is not enough after a test that initialised
        // twice. The loop ends when the count has reached zero and the channel query fails.
        while (Initialised()) {
            (void)VME_Terminate();
        }
        // The hook is process-wide. It is removed here so that an armed failure cannot reach the
        // next test. The leak checks that follow apply to all tests built on this fixture, the
        // parameterised ones included.
        VME_OS_SetFailHook(nullptr);
        EXPECT_EQ(LiveOsResources(), 0);
        EXPECT_TRUE(fake_.Live().empty());
    }

    vme_test::LogFolder log_;
    FakeOps fake_;
};

TEST_F(LifecycleTest, NestedInitIsCountedAndOnlyTheLastTerminateReleases)
{
    ASSERT_EQ(VME_Init(nullptr), 0);
    ASSERT_EQ(VME_Init(nullptr), 0);
    // The second VME_Init raised the count without creating the conference module again.
    EXPECT_EQ(fake_.Count("ConfCreate"), 1);
    EXPECT_EQ(VME_Terminate(), 0);
    EXPECT_TRUE(Initialised());
    EXPECT_EQ(fake_.Count("ConfDestroy"), 0);
    EXPECT_EQ(VME_Terminate(), 0);
    EXPECT_FALSE(Initialised());
    EXPECT_EQ(fake_.Count("ConfDestroy"), 1);
    // Emptying the call record first makes the next check exact: a terminate without a matching
    // init returns 0 and reaches no module at all.
    fake_.Clear();
    EXPECT_EQ(VME_Terminate(), 0);
    EXPECT_TRUE(fake_.Calls().empty());
}

// A null record is accepted and behaves like one whose count covers nothing: both paths stay
// "(none)" and the codec entry is not used.
TEST_F(LifecycleTest, NullRecordUsesDefaultsAndRegistersNoCodec)
{
    ASSERT_EQ(VME_Init(nullptr), 0);
    EXPECT_EQ(fake_.libPathGiven, "(none)");
    EXPECT_EQ(fake_.tracePathGiven, "(none)");
    EXPECT_EQ(fake_.Count("CodecRegister"), 0);
}

// One row per value of iParaNum, which says how many leading fields of the record are valid. The
// other members are what the modules and the log must have seen for that count.
struct ParaNumCase {
    const char *name;
    int32_t count;
    const char *libPath;
    bool logPathApplied;
    const char *tracePath;
    bool codecRegistered;
};

class ParaNumTest : public LifecycleTest, public ::testing::WithParamInterface<ParaNumCase> {};

TEST_P(ParaNumTest, ReadsOnlyTheFieldsTheCountCovers)
{
    const ParaNumCase &c = GetParam();
    dodada_test::TempDir other("vme_other");
    // The log path is a second temporary folder, different from the fixture's, so that a path
    // taken from the record can be told from the one already in force.
    VME_INIT_PARAMS_STRU params = Params(c.count, other.Path());
    ASSERT_EQ(VME_Init(&params), 0);
    EXPECT_EQ(fake_.libPathGiven, c.libPath);
    EXPECT_EQ(fake_.tracePathGiven, c.tracePath);
    EXPECT_EQ(fake_.Count("CodecRegister"), c.codecRegistered ? 1 : 0);
    char folder[300] = {0};
    ASSERT_EQ(VME_Log_GetPath(folder, sizeof(folder)), 0U);
    // VME_Log_GetPath returns the folder with a slash at its end, hence the added "/". The
    // comparison must be true or false exactly as the row says, so a path applied too early fails
    // as well as one ignored.
    EXPECT_EQ(std::string(folder) == other.Path() + "/", c.logPathApplied);
}

// Count 1 stops at the library path, 5 reaches the trace path, and 6 adds the codec entry. With 5,
// for example, both paths are passed on but CodecRegister is still not called.
INSTANTIATE_TEST_SUITE_P(Counts, ParaNumTest,
                         ::testing::Values(ParaNumCase {"LibPathOnly", 1, "codec-libs", false, "(none)", false},
                                           ParaNumCase {"UpToTracePath", 5, "codec-libs", true, "trace-dir", false},
                                           ParaNumCase {"WithCodecEntry", 6, "codec-libs", true, "trace-dir", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The last VME_Init shows that the refused call left neither a raised count nor a half-built state
// that would block a good one.
TEST_F(LifecycleTest, NegativeParaNumIsRefusedAndLeavesNothing)
{
    VME_INIT_PARAMS_STRU params = Params(-1);
    EXPECT_EQ(VME_Init(&params), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    EXPECT_FALSE(Initialised());
    EXPECT_EQ(VME_Init(nullptr), 0);
}

TEST_F(LifecycleTest, SuccessIsLoggedAtKeyLevel)
{
    VME_INIT_PARAMS_STRU params = Params(2, log_.Path());
    ASSERT_EQ(VME_Init(&params), 0);
    // The log files are closed before the slot is read back, the same order the log tests keep.
    VME_Log_CloseAll();
    const std::string text = log_.Slot("VME_MediaEngine");
    EXPECT_NE(text.find("!! VME Voice Engine Initialization Succeed , welcome!"), std::string::npos);
    EXPECT_NE(text.find("Version: " + kVersion), std::string::npos);
}

// The entry is the name of the module call that is made to fail. initFails separates the modules
// VME_Init cannot do without from those whose failure it survives.
struct ModuleFailureCase {
    const char *name;
    const char *entry;
    bool initFails;
};

class ModuleFailureTest : public LifecycleTest, public ::testing::WithParamInterface<ModuleFailureCase> {};

TEST_P(ModuleFailureTest, FailingModuleReleasesEverythingOrOnlyLogs)
{
    const ModuleFailureCase &c = GetParam();
    constexpr uint32_t kCode = 0x3005;
    fake_.Fail(c.entry, kCode);
    // A count of 6 is needed for the codec case: with a smaller one CodecRegister is not called,
    // so its armed failure would never happen.
    VME_INIT_PARAMS_STRU params = Params(6);
    if (!c.initFails) {
        EXPECT_EQ(VME_Init(&params), 0);
        EXPECT_TRUE(Initialised());
        return;
    }
    EXPECT_EQ(VME_Init(&params), -1);
    // The module's own code comes back unchanged as the last error. It has to be read before
    // Initialised(), whose failing query would replace it with VME_ERR_NOTINIT.
    EXPECT_EQ(LastError(), kCode);
    EXPECT_FALSE(Initialised());
    EXPECT_EQ(VmeApiState(), VME_STATE_NONE);
    // Checked here as well as in TearDown, because the release must have been done by the failing
    // VME_Init itself and not by a later terminate.
    EXPECT_EQ(LiveOsResources(), 0);
    EXPECT_TRUE(fake_.Live().empty());
    fake_.Clear();
    EXPECT_EQ(VME_Init(&params), 0);
}

// The first five rows stop initialisation. The four whose names end in "OnlyLogs" let it go on to
// success.
INSTANTIATE_TEST_SUITE_P(Modules, ModuleFailureTest,
                         ::testing::Values(ModuleFailureCase {"CodecRegistration", "CodecRegister", true},
                                           ModuleFailureCase {"Conference", "ConfCreate", true},
                                           ModuleFailureCase {"Hub", "AudioCreate", true},
                                           ModuleFailureCase {"EngineSockets", "NetAccessInit", true},
                                           ModuleFailureCase {"ComplexityControl", "ComplexityCreate", true},
                                           ModuleFailureCase {"HookTraceOnlyLogs", "HookInit", false},
                                           ModuleFailureCase {"NetworkStatisticsOnlyLogs", "NetstatCreate", false},
                                           ModuleFailureCase {"QualityMonitorOnlyLogs", "VqmCreate", false},
                                           ModuleFailureCase {"CodecResetOnlyLogs", "CodecReset", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Counts creations and fails the one whose number is armed.
std::atomic<int> g_creations{0};
// The number of the creation to fail, counted from 0. With -1 it matches nothing, so the hook then
// counts without failing.
std::atomic<int> g_failAt{-1};

// fetch_add returns the value before the increment, so the first creation has number 0. With
// g_failAt at 4, the fifth creation is refused and those before and after it succeed. The resource
// kind is ignored: all kinds share one numbering.
int32_t CountingFail(VME_OS_RES)
{
    return g_creations.fetch_add(1) == g_failAt.load() ? 1 : 0;
}

// Works in two passes. A run without failures, which also creates a channel, finds how many
// creations there are. Then the same steps are repeated once per number, with that creation
// refused, and after each terminate nothing may be alive.
TEST_F(LifecycleTest, EveryFailedResourceInsideInitLeavesNoModuleNoThreadNoLock)
{
    VME_INIT_PARAMS_STRU params = Params(6);
    g_failAt = -1;
    g_creations = 0;
    VME_OS_SetFailHook(CountingFail);
    ASSERT_EQ(VME_Init(&params), 0);
    int32_t channel = -1;
    // The channel belongs to the counted run because the engine's threads are running once a
    // channel exists. Without it the creations made for a channel would not be tried.
    ASSERT_EQ(VME_EngineRun_ChannelCreate(&channel, 1234), 0U);
    const int total = g_creations.load();
    ASSERT_EQ(VME_Terminate(), 0);
    // Guards the loop below: if the hook were not called, total would be 0 and the test would pass
    // without trying anything.
    ASSERT_GT(total, 10);
    int failedInits = 0;
    for (int k = 0; k < total; ++k) {
        SCOPED_TRACE("creation " + std::to_string(k));
        // The counter goes back to 0 for each attempt, so that number k means the same position in
        // the sequence as in the counting run.
        g_creations = 0;
        g_failAt = k;
        if (VME_Init(&params) != 0) {
            failedInits++;
            EXPECT_EQ(VmeApiState(), VME_STATE_NONE);
            EXPECT_FALSE(Initialised());
        } else if (VME_EngineRun_ChannelCreate(&channel, 1234) == 0) {
            // Reached when both calls succeeded in spite of the armed refusal. The channel then
            // has to have its full pair of threads, not an engine that reports success with one
            // missing.
            EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_THREAD), 2);
        }
        (void)VME_Terminate();
        EXPECT_EQ(LiveOsResources(), 0);
        EXPECT_TRUE(fake_.Live().empty());
    }
    // At least one refusal must have hit VME_Init itself, otherwise its clean-up path was not
    // exercised.
    EXPECT_GT(failedInits, 0);
    g_failAt = -1;
    EXPECT_EQ(VME_Init(&params), 0);
}

TEST_F(LifecycleTest, TerminateStopsTheEngineThreadsOfLeftChannels)
{
    ASSERT_EQ(VME_Init(nullptr), 0);
    int32_t first = -1;
    int32_t second = -1;
    ASSERT_EQ(VME_EngineRun_ChannelCreate(&first, 1), 0U);
    ASSERT_EQ(VME_EngineRun_ChannelCreate(&second, 2), 0U);
    // Two channels still give two threads, the same number the previous test expects for one
    // channel, so the threads belong to the engine and not to a channel.
    EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_THREAD), 2);
    ASSERT_EQ(VME_Terminate(), 0);
    // Neither channel was deleted by the test, so both calls per channel must come from
    // VME_Terminate.
    EXPECT_EQ(fake_.Count("StopListen"), 2);
    EXPECT_EQ(fake_.Count("DeleteChannel"), 2);
    EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_THREAD), 0);
}

// Four threads do 15 pairs each, 60 in all. A thread's init may nest inside another's or bring the
// engine up anew, and in both cases the count must end at zero.
TEST_F(LifecycleTest, InitAndTerminateFromSeveralThreadsStayBalanced)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 15;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < kRounds; ++i) {
                if (VME_Init(nullptr) != 0 || VME_Terminate() != 0) {
                    failures++;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        // The threads must have ended before the failures are read, and destroying a std::thread
        // that is still joinable would end the process.
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_FALSE(Initialised());
    EXPECT_EQ(LiveOsResources(), 0);
}

TEST_F(LifecycleTest, CallsBeforeInitRecordNotInitialised)
{
    int32_t number = 0;
    EXPECT_EQ(VME_GetNoOfChannels(&number), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    // The frame of the channel functions: the state test comes first.
    VmeApiSetError(VME_ERR_OK);
    // The error was set back to VME_ERR_OK just before, so the code checked next comes from this
    // call and not from the failed query above.
    EXPECT_FALSE(VmeApiRequireState("VME_StartSend", false));
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    VmeApiSetError(VME_ERR_OK);
    EXPECT_FALSE(VmeApiRequireState("VME_CreateChannel", true));
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    // Point 3 and the callback are acceptable values, as the hook cases show, so the refusal can
    // come from nothing but the missing initialisation.
    EXPECT_EQ(VME_AudioDataHook_Register(0, 3, reinterpret_cast<void *>(&LastError), nullptr, 0), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
}

TEST_F(LifecycleTest, ChannelCheckOfTheFrame)
{
    ASSERT_EQ(VME_Init(nullptr), 0);
    VME_CHANNEL_STRU *channel = nullptr;
    // Id 0 is within range but no channel has been created yet, so being in range is not enough.
    // Id 18 is one past the last, since the engine has 18 channels numbered from 0.
    EXPECT_FALSE(VmeApiChannel("VME_StartSend", 0, &channel));
    EXPECT_EQ(LastError(), VME_ERR_INVALCHANNELID);
    EXPECT_FALSE(VmeApiChannel("VME_StartSend", 18, &channel));
    int32_t id = -1;
    ASSERT_EQ(VME_EngineRun_ChannelCreate(&id, 7), 0U);
    EXPECT_TRUE(VmeApiChannel("VME_StartSend", id, &channel));
    EXPECT_NE(channel, nullptr);
}

// The length is the size of the buffer handed over and includes the terminating zero.
struct ExplainCase {
    const char *name;
    uint32_t code;
    int32_t length;
    std::string expected;
};

class ExplainTest : public LifecycleTest, public ::testing::WithParamInterface<ExplainCase> {};

TEST_P(ExplainTest, TextIsTheGbkEntryOrEmptyWhenItDoesNotFit)
{
    const ExplainCase &c = GetParam();
    ASSERT_EQ(VME_Init(nullptr), 0);
    // Filled with 'x' so that an empty result proves a terminator was written at the front; an
    // untouched buffer would not read as "".
    std::vector<char> buffer(static_cast<size_t>(c.length), 'x');
    EXPECT_EQ(VME_GetErrorExplain(c.code, buffer.data(), c.length), 0);
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    // A text that does not fit is not an error: the call returns 0 and the last error stays
    // VME_ERR_OK. A caller notices it by the empty string.
    EXPECT_EQ(LastError(), VME_ERR_OK);
}

// The text for code 7 has 12 bytes, so a buffer of 12 has no room for the terminator and gives "",
// while 13 is enough. Codes 7 and 0x1007 give the same general text.
INSTANTIATE_TEST_SUITE_P(Codes, ExplainTest,
                         ::testing::Values(ExplainCase {"Success", 0, 1024, kExplainOk},
                                           ExplainCase {"InvalidParameter", 2, 1024, kExplainInvalParam},
                                           ExplainCase {"InvalidChannel", 3, 1024, kExplainInvalChannel},
                                           ExplainCase {"UnlistedCode", 7, 1024, kExplainFailed},
                                           ExplainCase {"ModuleCode", 0x1007, 1024, kExplainFailed},
                                           ExplainCase {"BufferOneShort", 7, 12, ""},
                                           ExplainCase {"BufferJustFits", 7, 13, kExplainFailed}),
                         [](const auto &info) { return std::string(info.param.name); });

// The engine is not initialised here, yet the error is VME_ERR_INVALPARAM and not VME_ERR_NOTINIT:
// the arguments are checked without asking for the engine's state.
TEST_F(LifecycleTest, ExplainRefusesNullOrEmptyBuffer)
{
    char buffer[8];
    EXPECT_EQ(VME_GetErrorExplain(0, nullptr, 8), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    EXPECT_EQ(VME_GetErrorExplain(0, buffer, 0), -1);
    EXPECT_EQ(VME_GetLastError(nullptr), -1);
}

// whole tells whether the complete text is expected; otherwise the buffer must hold an empty
// string, never a shortened version.
struct VersionCase {
    const char *name;
    int32_t length;
    bool whole;
};

class VersionTest : public LifecycleTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, WholeTextOrEmptyBuffer)
{
    const VersionCase &c = GetParam();
    std::vector<char> buffer(static_cast<size_t>(c.length), 'x');
    EXPECT_EQ(VME_GetVersion(buffer.data(), c.length), 0);
    std::string text(buffer.data());
    if (!c.whole) {
        EXPECT_EQ(text, "");
        return;
    }
    // kVersion has 38 characters and "(Compile Date: " has 15. With the closing bracket that
    // leaves 20 for the date and time, 74 in all, so 75 bytes is the smallest buffer that works.
    EXPECT_EQ(text.size(), 74U);
    // rfind with position 0 can match only at the start, so this is a prefix test. The date itself
    // changes with each build and is not compared.
    EXPECT_EQ(text.rfind(kVersion + "(Compile Date: ", 0), 0U);
    EXPECT_EQ(text.back(), ')');
}

INSTANTIATE_TEST_SUITE_P(Buffers, VersionTest,
                         ::testing::Values(VersionCase {"TenBytes", 10, false}, VersionCase {"OneShort", 74, false},
                                           VersionCase {"ExactFit", 75, true}, VersionCase {"Large", 128, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The channel and point are the arguments of the registration, result and error what it must
// answer.
struct HookCase {
    const char *name;
    int32_t channel;
    int32_t point;
    bool withCallback;
    int32_t result;
    uint32_t error;
};

class HookTest : public LifecycleTest, public ::testing::WithParamInterface<HookCase> {};

TEST_P(HookTest, PointAndChannelChecks)
{
    const HookCase &c = GetParam();
    ASSERT_EQ(VME_Init(nullptr), 0);
    int32_t id = -1;
    ASSERT_EQ(VME_EngineRun_ChannelCreate(&id, 9), 0U);
    void *callback = c.withCallback ? reinterpret_cast<void *>(&LastError) : nullptr;
    EXPECT_EQ(VME_AudioDataHook_Register(c.channel, c.point, callback, nullptr, 0), c.result);
    EXPECT_EQ(LastError(), c.error);
    // A refused registration must not have reached the hook module, and an accepted one must have
    // reached it exactly once.
    EXPECT_EQ(fake_.Count("HookSetCallback"), c.result == 0 ? 1 : 0);
}

// Channel 99 does not exist: point 3 takes it all the same, point 6 refuses it. Point 18 is still
// valid while 0 and 19 are outside. The row with channel 0 relies on the first created channel
// getting id 0.
INSTANTIATE_TEST_SUITE_P(
    Points, HookTest,
    ::testing::Values(HookCase {"EngineWidePointIgnoresChannel", 99, 3, true, 0, VME_ERR_OK},
                      HookCase {"ChannelPointNeedsChannel", 99, 6, true, -1, VME_ERR_INVALCHANNELID},
                      HookCase {"ChannelPointOnChannel", 0, 18, true, 0, VME_ERR_OK},
                      HookCase {"PointZero", 0, 0, true, -1, VME_ERR_INVALPARAM},
                      HookCase {"PointNineteen", 0, 19, true, -1, VME_ERR_INVALPARAM},
                      HookCase {"NoCallback", 0, 3, false, -1, VME_ERR_INVALPARAM}),
    [](const auto &info) { return std::string(info.param.name); });

// Exists to give the registration a non-null function; no test here looks at a notification.
int32_t NotifySink(const VME_NOTIFY_STRU *)
{
    return 0;
}

TEST_F(LifecycleTest, SettingsNeedTheEngineAndCheckTheirValues)
{
    EXPECT_EQ(VME_SetLogFile(3, 100), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
    ASSERT_EQ(VME_Init(nullptr), 0);
    // One value is wrong at a time. Mode 16 is refused with a good size, then sizes 102401 and 0
    // with a good mode, so each limit is tested by itself.
    EXPECT_EQ(VME_SetLogFile(16, 100), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);
    EXPECT_EQ(VME_SetLogFile(3, 102401), -1);
    EXPECT_EQ(VME_SetLogFile(3, 0), -1);
    EXPECT_EQ(VME_SetLogFile(3, 100), 0);
    int32_t mode = 0;
    int32_t size = 0;
    EXPECT_EQ(VME_GetLogSetting(&mode, nullptr), -1);
    ASSERT_EQ(VME_GetLogSetting(&mode, &size), 0);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(size, 100);

    // The count of 3 covers path, mode and size. The path is an array and is therefore filled in
    // by the next statement.
    VME_SET_PARAM_STRU set {3, {0}, 4, 50};
    (void)snprintf(set.szLogPath, sizeof(set.szLogPath), "%s", log_.Path().c_str());
    EXPECT_EQ(VME_SetParam(&set), 0);
    ASSERT_EQ(VME_GetLogSetting(&mode, &size), 0);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(size, 50);
    set.iParaNum = 0;
    EXPECT_EQ(VME_SetParam(&set), -1);
    EXPECT_EQ(LastError(), VME_ERR_INVALPARAM);

    EXPECT_EQ(VME_NotifyCallBack_Register(nullptr), -1);
    EXPECT_EQ(VME_NotifyCallBack_Register(NotifySink), 0);
    int32_t number = 0;
    EXPECT_EQ(VME_GetNoOfChannels(nullptr), -1);
    EXPECT_EQ(VME_GetNoOfChannels(&number), 0);
    // The literal pins the number of channels. Initialised() compares with VME_MAX_CHANNELS and
    // would not notice a change of that constant.
    EXPECT_EQ(number, 18);
}

}  // namespace
