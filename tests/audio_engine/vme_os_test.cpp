// The engine's OS layer: bounded memory and strings, events and their
// time-outs on the engine clock across its 32-bit wrap, threads and the
// round-robin fallback, files and the documents folder, sockets.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"
#include "common/temp_dir.h"
#include "support/kavo_thread.h"
#include "vme_test_env.h"

namespace {

size_t CountOf(const std::string &text, const std::string &piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        count++;
    }
    return count;
}

TEST(VmeOsMemory, ZeroCountsNeverTouchTheDestination)
{
    uint8_t dest[4] = {7, 7, 7, 7};
    const uint8_t src[4] = {1, 2, 3, 4};
    EXPECT_EQ(VME_memcpy(dest, sizeof(dest), src, 0), 0);
    EXPECT_EQ(VME_mmset(dest, sizeof(dest), 0, 0), 0);
    EXPECT_EQ(VME_mmmove(dest, sizeof(dest), src, 0), 0);
    EXPECT_EQ(VME_memcpy_plc(dest, sizeof(dest), src, 0), 0);
    EXPECT_EQ(dest[0], 7);
    EXPECT_EQ(dest[3], 7);
    EXPECT_NE(VME_memcpy(dest, sizeof(dest), src, 8), 0);
}

TEST(VmeOsMemory, OverlapSafeCopyMovesThroughATemporaryBuffer)
{
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(VME_memcpy_plc(data + 2, 6, data, 6), 0);
    const uint8_t expected[8] = {1, 2, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(memcmp(data, expected, sizeof(data)), 0);
    EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0);
}

struct ItoaCase {
    const char *name;
    uint32_t value;
    int32_t radix;
    const char *expected;
};

class VmeOsItoa : public ::testing::TestWithParam<ItoaCase> {};

TEST_P(VmeOsItoa, FormatsDecimalAndHexOnly)
{
    char buffer[20] = {0};
    const char *text = VME_OS_Itoa(GetParam().value, buffer, GetParam().radix);
    if (GetParam().expected == nullptr) {
        EXPECT_EQ(text, nullptr);
    } else {
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Radixes, VmeOsItoa,
                         ::testing::Values(ItoaCase {"DecimalLargest", 4294967295U, 10, "4294967295"},
                                           ItoaCase {"HexLowerCase", 255, 16, "ff"},
                                           ItoaCase {"OctalRefused", 8, 8, nullptr}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VmeOsBytes, ReverseAndSwap)
{
    uint8_t value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    VME_ReverseBytes(value, sizeof(value));
    const uint8_t reversed[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(memcmp(value, reversed, sizeof(value)), 0);
    VME_ReverseBytes(value, 1);
    EXPECT_EQ(value[0], 8);
    EXPECT_EQ(VME_OS_Htons(0x1234), 0x3412);
    EXPECT_EQ(VME_OS_Ntohl(0x12345678U), 0x78563412U);
}

TEST(VmeOsLock, RecursiveAndTryLockFromAnotherThread)
{
    VME_OS_LOCK lock = VME_OS_CriticalSection_Create();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(VME_OS_CriticalSection_Lock(lock), 1);
    EXPECT_EQ(VME_OS_CriticalSection_Lock(lock), 1);
    int32_t other = -1;
    std::thread([&] { other = VME_OS_CriticalSection_TryLock(lock); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(VME_OS_CriticalSection_Unlock(lock), 1);
    EXPECT_EQ(VME_OS_CriticalSection_Unlock(lock), 1);
    EXPECT_EQ(VME_OS_CriticalSection_Lock(nullptr), 0);
    EXPECT_EQ(VME_OS_CriticalSection_Delete(nullptr), 0);
    EXPECT_EQ(VME_OS_CriticalSection_Delete(lock), 1);
}

TEST(VmeOsExchange, NoWrittenValueIsLostBetweenThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20000;
    volatile int32_t word = -1;
    std::vector<std::vector<int32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                seen[t].push_back(VME_OS_InterlockedExchange(&word, t * kPerThread + i));
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Every value written is handed out exactly once, by the next exchange
    // or as the final content.
    std::vector<int> handedOut(kThreads * kPerThread + 1, 0);
    for (const auto &values : seen) {
        for (int32_t value : values) {
            handedOut[static_cast<size_t>(value + 1)]++;
        }
    }
    handedOut[static_cast<size_t>(word + 1)]++;
    for (size_t i = 0; i < handedOut.size(); ++i) {
        ASSERT_EQ(handedOut[i], 1) << "value " << static_cast<int>(i) - 1;
    }
}

TEST(VmeOsEvent, SignalledWordIsReturnedAtOnceAndReset)
{
    VME_OS_EVENT event = VME_OS_Event_Create(0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(VME_OS_Event_Set(event, 1), 1);
    EXPECT_EQ(VME_OS_Event_Set(event, 2), 1);
    uint32_t state = 0;
    EXPECT_EQ(VME_OS_Event_TimedWait(event, &state, 0, 10000), 0);
    EXPECT_EQ(state, 3U);  // two sets before one wait: one signal
    EXPECT_EQ(VME_OS_Event_TimedWait(event, &state, 0, 20), 1);
    EXPECT_EQ(state, 0U);
    std::thread setter([event] { (void)VME_OS_Event_Set(event, 4); });
    EXPECT_EQ(VME_OS_Event_Wait(event, &state, 0), 0);
    EXPECT_EQ(state, 4U);
    setter.join();
    EXPECT_EQ(VME_OS_Event_Delete(event), 1);
    EXPECT_EQ(VME_OS_Event_Set(nullptr, 1), 0);
}

// Engine clock starting 30 ms below the 32-bit wrap.
std::atomic<uint64_t> g_clockStart{0};

uint64_t MonotonicMs()
{
    struct timespec now {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000U + static_cast<uint64_t>(now.tv_nsec) / 1000000U;
}

uint32_t ClockNearWrap()
{
    return static_cast<uint32_t>(0xFFFFFFE2ULL + (MonotonicMs() - g_clockStart.load()));
}

uint32_t g_fixedTick = 0;

TEST(VmeOsClock, TimedWaitAcrossTheWrapLastsItsTime)
{
    g_clockStart = MonotonicMs();
    VME_OS_SetTickHook(ClockNearWrap);
    VME_OS_EVENT event = VME_OS_Event_Create(0);
    uint32_t start = VME_OS_GetTickCount();
    uint32_t state = 0;
    EXPECT_EQ(VME_OS_Event_TimedWait(event, &state, 0, 60), 1);
    uint32_t end = VME_OS_GetTickCount();
    EXPECT_LT(end, start);  // the clock wrapped during the wait
    EXPECT_GE(end - start, 60U);
    EXPECT_LT(end - start, 5000U);
    VME_OS_Event_Delete(event);

    g_fixedTick = 0x10;
    VME_OS_SetTickHook([] { return g_fixedTick; });
    EXPECT_EQ(VME_GetTimeSinceMs(0xFFFFFFF0U), 0x1FU);
    EXPECT_EQ(VME_GetTimeSinceMs(0x8U), 0x8U);
    VME_OS_SetTickHook(nullptr);
}

TEST(VmeOsClock, EngineClockIsTheMonotonicClock)
{
    uint32_t tick = VME_OS_GetTickCount();
    uint32_t mono = static_cast<uint32_t>(MonotonicMs());
    EXPECT_LT(static_cast<uint32_t>(mono - tick), 1000U);
}

struct SchedSeen {
    std::atomic<int> policy{-1};
    std::atomic<int> priority{-1};
    std::atomic<bool> done{false};
};
SchedSeen g_seen;

void RecordScheduling()
{
    int policy = 0;
    struct sched_param param {};
    (void)pthread_getschedparam(pthread_self(), &policy, &param);
    g_seen.priority = param.sched_priority;
    g_seen.policy = policy;
}

int RefuseExplicitScheduling(pthread_t *thread, const pthread_attr_t *attr, KAVO_ThreadEntry entry, void *arg)
{
    int inherit = PTHREAD_INHERIT_SCHED;
    if (attr != nullptr && pthread_attr_getinheritsched(attr, &inherit) == 0 && inherit == PTHREAD_EXPLICIT_SCHED) {
        return EPERM;
    }
    return pthread_create(thread, attr, entry, arg);
}

int RefuseSchedChange(pthread_t, int, const struct sched_param *)
{
    return EPERM;
}

class VmeOsThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VME_Log_Init(), 0U);
        ASSERT_EQ(VME_Log_SetPath(log_.Path().c_str()), 0U);
        VME_OS_SetSchedHook(nullptr);
    }
    void TearDown() override
    {
        KAVO_ThreadSetCreateHook(nullptr);
        VME_OS_SetSchedHook(nullptr);
        VME_OS_SetFailHook(nullptr);
    }
    std::string SystemLog()
    {
        VME_Log_CloseAll();
        return log_.Slot("VME_SystemStatus");
    }
    vme_test::LogFolder log_;
};

TEST_F(VmeOsThread, PriorityIsClampedIntoTheRoundRobinRange)
{
    VME_OS_THREAD thread {};
    ASSERT_EQ(VME_OS_CreateThread(RecordScheduling, nullptr, 1000, &thread), 1);
    VME_OS_JoinThread(thread);
    if (g_seen.policy.load() == SCHED_RR) {
        EXPECT_EQ(g_seen.priority.load(), sched_get_priority_max(SCHED_RR));
    } else {
        EXPECT_NE(SystemLog().find("round-robin scheduling not permitted"), std::string::npos);
    }
}

// Refused, the thread runs with its creator's scheduling: the normal class
// as a rule, the idle class under a caller that runs in it (chrt -i 0).
TEST_F(VmeOsThread, RefusedRoundRobinStartsWithNormalSchedulingAndWarnsOnce)
{
    KAVO_ThreadSetCreateHook(RefuseExplicitScheduling);
    const int creator = sched_getscheduler(0);
    ASSERT_NE(creator, SCHED_RR);
    for (int i = 0; i < 2; ++i) {
        VME_OS_THREAD thread {};
        g_seen.policy = -1;
        ASSERT_EQ(VME_OS_CreateThread(RecordScheduling, nullptr, 40, &thread), 1);
        VME_OS_JoinThread(thread);
        EXPECT_EQ(g_seen.policy.load(), creator);
    }
    EXPECT_EQ(CountOf(SystemLog(), "round-robin scheduling not permitted"), 1U);
}

TEST_F(VmeOsThread, RefusedPolicyChangeKeepsNormalSchedulingAndAnswersSuccess)
{
    VME_OS_SetSchedHook(RefuseSchedChange);
    EXPECT_EQ(VME_OS_SetThreadPolicy(pthread_self(), SCHED_RR), 1);
    EXPECT_EQ(VME_OS_SetThreadPolicy(pthread_self(), SCHED_RR), 1);
    EXPECT_EQ(CountOf(SystemLog(), "round-robin scheduling not permitted"), 1U);
}

TEST_F(VmeOsThread, FailedCreationLeavesTheHandleUntouched)
{
    VME_OS_SetFailHook([](VME_OS_RES kind) -> int32_t { return kind == VME_OS_RES_THREAD ? 1 : 0; });
    VME_OS_THREAD thread = static_cast<VME_OS_THREAD>(0x1234);
    EXPECT_EQ(VME_OS_CreateThread(RecordScheduling, nullptr, 40, &thread), 0);
    EXPECT_EQ(thread, static_cast<VME_OS_THREAD>(0x1234));
    EXPECT_EQ(VME_OS_CreateThread(nullptr, nullptr, 40, &thread), 0);
}

struct OpenCase {
    const char *name;
    const char *relative;  // below the test folder; "" for none
    const char *absolute;
    bool opens;
};

class VmeOsFileOpen : public ::testing::TestWithParam<OpenCase> {};

TEST_P(VmeOsFileOpen, FolderPartMustResolve)
{
    dodada_test::TempDir dir("vme_open");
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("plain"), "x"));
    const OpenCase &c = GetParam();
    std::string path = c.absolute != nullptr ? c.absolute : dir.Join(c.relative);
    FILE *file = VME_OS_FileOpen(path.c_str(), "ab");
    EXPECT_EQ(file != nullptr, c.opens);
    if (file != nullptr) {
        VME_OS_FileClose(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, VmeOsFileOpen,
                         ::testing::Values(OpenCase {"BareName", nullptr, "bare-name.txt", false},
                                           OpenCase {"MissingFolder", "missing/file.txt", nullptr, false},
                                           OpenCase {"FolderIsAFile", "plain/file.txt", nullptr, false},
                                           OpenCase {"ExistingFolder", "file.txt", nullptr, true},
                                           OpenCase {"PathNamesAFolder", "../", nullptr, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(VmeOsFiles, MakeDirRemoveRename)
{
    dodada_test::TempDir dir("vme_files");
    std::string sub = dir.Join("sub");
    EXPECT_EQ(VME_OS_PathAccessible(sub.c_str()), 0);
    EXPECT_EQ(VME_OS_MakeDir(sub.c_str()), 1);
    struct stat info {};
    ASSERT_EQ(stat(sub.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    EXPECT_EQ(VME_OS_MakeDir(sub.c_str()), 1);
    EXPECT_EQ(VME_OS_MakeDir(dir.Join("no/such").c_str()), 0);
    ASSERT_TRUE(dodada_test::WriteFileText(dir.Join("a"), "data"));
    EXPECT_EQ(VME_OS_FileRename(dir.Join("a").c_str(), dir.Join("b").c_str()), 1);
    EXPECT_EQ(VME_OS_FileRemove(dir.Join("b").c_str()), 1);
    EXPECT_EQ(VME_OS_FileRemove(dir.Join("b").c_str()), 0);
}

TEST(VmeOsFiles, DocumentsFolderIsWhatTheHostSet)
{
    char buffer[64] = {0};
    VME_OS_SetDocumentsFolder(nullptr);
    EXPECT_EQ(VME_OS_GetCurrentModuleFileName(buffer, sizeof(buffer)), -1);
    VME_OS_SetDocumentsFolder("/var/app/documents");
    EXPECT_EQ(VME_OS_GetCurrentModuleFileName(buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "/var/app/documents");
    EXPECT_EQ(VME_OS_GetCurrentModuleFileName(buffer, 18), -1);  // length must be below the size
    EXPECT_EQ(VME_OS_GetCurrentModuleFileName(buffer, 19), 0);
    VME_OS_SetDocumentsFolder(nullptr);
}

TEST(VmeOsFiles, UserNameReportsItsLengthOrThatItDidNotFit)
{
    const struct passwd *owner = getpwuid(geteuid());
    ASSERT_NE(owner, nullptr);
    char name[64] = {0};
    uint32_t length = sizeof(name);
    ASSERT_EQ(VME_OS_GetUserName(name, &length), 1);
    EXPECT_STREQ(name, owner->pw_name);
    EXPECT_EQ(length, strlen(owner->pw_name) + 1);
    length = 1;
    EXPECT_EQ(VME_OS_GetUserName(name, &length), 0);
    EXPECT_EQ(length, 0U);
}

TEST(VmeOsSocket, DatagramsBetweenTwoBoundSocketsOnLoopback)
{
    int32_t receiver = VME_OS_Socket_Creat_Bind("127.0.0.1", 0);
    ASSERT_GE(receiver, 0);
    uint8_t address[VME_OS_SOCKADDR_LEN] = {0};
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<struct sockaddr *>(address), &length), 0);
    uint16_t port = ntohs(reinterpret_cast<struct sockaddr_in *>(address)->sin_port);

    uint8_t peer[VME_OS_SOCKADDR_LEN] = {0};
    uint32_t peerLength = 0;
    ASSERT_EQ(VME_OS_Socket_SockAddrInit(peer, &peerLength, "127.0.0.1", port), 0);
    int32_t sender = VME_OS_Socket_Creat_Bind("127.0.0.1", 0);
    ASSERT_GE(sender, 0);
    ASSERT_EQ(VME_OS_Socket_Connect(sender, peer, peerLength), 0);
    int32_t sent = 5;
    ASSERT_EQ(VME_OS_Socket_Send(sender, "hello", &sent, 0), 0);
    EXPECT_EQ(sent, 5);

    fd_set readable;
    VME_OS_Socket_FdZero(&readable);
    VME_OS_Socket_FdSet(receiver, &readable);
    VME_OS_Socket_FdSet(-1, &readable);
    VME_OS_SELECT_TIMEOUT wait {5, 0};
    ASSERT_EQ(VME_OS_Socket_Select(receiver + 1, &readable, nullptr, nullptr, &wait), 1);
    EXPECT_EQ(VME_OS_Socket_FdIsSet(receiver, &readable), 1);
    EXPECT_EQ(VME_OS_Socket_FdIsSet(FD_SETSIZE, &readable), 0);
    char buffer[16] = {0};
    int32_t got = sizeof(buffer);
    ASSERT_EQ(VME_OS_Socket_Recv(receiver, buffer, &got, 0), 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "hello");

    EXPECT_EQ(VME_OS_Socket_SockAddrInit(peer, &peerLength, "no-such-host.invalid", 5), -1);
    EXPECT_EQ(VME_OS_Socket_Close(sender), 0);
    EXPECT_EQ(VME_OS_Socket_Close(receiver), 0);
}

}  // namespace
