// Tests of the room handle table: handle encoding and generations,
// refusals, reference counting (also across threads), release, binding of
// room ids, lookups and the per-thread current handle and scratch context.
#include "control_base/rtc_room_handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/case_name.h"
#include "common/log_capture.h"

namespace {

std::atomic<int> g_released{0};
std::atomic<void *> g_releasedPriv{nullptr};

void CountRelease(void *priv)
{
    g_released.fetch_add(1);
    g_releasedPriv.store(priv);
}

class RoomHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RtcRoomHandleInit(), 0U);
        g_released.store(0);
        g_releasedPriv.store(nullptr);
    }
    void TearDown() override
    {
        RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        RtcRoomHandleUnInit();
    }
};

TEST_F(RoomHandleTest, HandlesCarrySlotAndGeneration)
{
    const RtcRoomHandle first = RtcRoomHandleCreate(nullptr, nullptr);
    EXPECT_EQ(first, 100);
    EXPECT_EQ(RtcRoomHandleCreate(nullptr, nullptr), 101);
    EXPECT_EQ(RtcRoomHandleDestroy(first), 0U) << "no other reference: released at once";
    EXPECT_EQ(RtcRoomHandleIsValid(first), 0U);
    const RtcRoomHandle again = RtcRoomHandleCreate(nullptr, nullptr);
    EXPECT_EQ(again, 356) << "same slot, next generation";
    EXPECT_EQ(again - first, 256);
    EXPECT_EQ(RtcRoomHandleIsValid(again), 1U);
    EXPECT_EQ(RtcRoomHandleIsValid(first), 0U) << "the old handle never reaches the slot's next user";
    EXPECT_EQ(RtcRoomHandleRef(first), 1U);
}

class InvalidHandleTest : public RoomHandleTest, public ::testing::WithParamInterface<RtcRoomHandle> {};

TEST_P(InvalidHandleTest, IsRefusedEverywhere)
{
    // Slot 0 is live at generation 0 (handle 100) for the whole test.
    ASSERT_EQ(RtcRoomHandleCreate(nullptr, nullptr), 100);
    dodada_test::LogCapture log;
    const RtcRoomHandle handle = GetParam();
    EXPECT_EQ(RtcRoomHandleIsValid(handle), 0U);
    EXPECT_EQ(RtcRoomHandleRef(handle), 1U);
    EXPECT_EQ(RtcRoomHandleUnref(handle), 0U);
    EXPECT_TRUE(log.Contains("not exists"));
    EXPECT_EQ(RtcRoomHandleGetPrivate(handle), nullptr);
    char roomId[65] = "unchanged";
    EXPECT_EQ(RtcRoomHandleGetRoomId(handle, roomId, sizeof(roomId)), 1U);
    EXPECT_STREQ(roomId, "unchanged");
    EXPECT_EQ(RtcRoomHandleBindRoomId(handle, "room"), 1);
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 0U);
    EXPECT_EQ(RtcRoomHandleGetLiveCtx(handle), nullptr);
    EXPECT_EQ(RtcRoomHandleIsValid(100), 1U) << "refusals leave the live slot alone";
}

INSTANTIATE_TEST_SUITE_P(Values, InvalidHandleTest,
                         ::testing::Values(-1, 0, 99, 108, 255, 356, 101, -156, (RtcRoomHandle)0x80000064),
    [](const ::testing::TestParamInfo<RtcRoomHandle> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c);
    });

TEST_F(RoomHandleTest, NinthCreateIsRefused)
{
    std::set<RtcRoomHandle> handles;
    for (int i = 0; i < 8; ++i) {
        const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
        ASSERT_NE(handle, RTC_ROOM_HANDLE_NONE);
        handles.insert(handle);
    }
    EXPECT_EQ(handles.size(), 8U);
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcRoomHandleCreate(nullptr, nullptr), RTC_ROOM_HANDLE_NONE);
    EXPECT_TRUE(log.Contains("create handle failed, no valid handle"));
}

TEST_F(RoomHandleTest, DestroyWhileAMessageHoldsAReference)
{
    int connection = 7;
    const RtcRoomHandle handle = RtcRoomHandleCreate(&connection, CountRelease);
    EXPECT_EQ(RtcRoomHandleGetPrivate(handle), &connection);
    ASSERT_EQ(RtcRoomHandleRef(handle), 0U);  // a queued message
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 1U) << "the message's reference remains";
    EXPECT_EQ(RtcRoomHandleIsValid(handle), 1U);
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 0U) << "a second destroy changes nothing";
    EXPECT_EQ(RtcRoomHandleIsValid(handle), 1U);
    EXPECT_EQ(g_released.load(), 0);
    EXPECT_EQ(RtcRoomHandleUnref(handle), 0U);  // the message was handled
    EXPECT_EQ(RtcRoomHandleIsValid(handle), 0U);
    EXPECT_EQ(g_released.load(), 1);
    EXPECT_EQ(g_releasedPriv.load(), &connection);
}

// An application leaves, destroys its connection and at once binds a new
// one to the same room, while work in flight (a queued message) still
// holds the destroyed connection: the new connection gets the room, and
// lookups by the room id find it, not the destroyed one. Once the work is
// done the destroyed slot goes and the binding stays.
TEST_F(RoomHandleTest, ADestroyedConnectionInFlightDoesNotHoldItsRoom)
{
    const RtcRoomHandle old = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_EQ(RtcRoomHandleBindRoomId(old, "room-1"), 0);
    ASSERT_EQ(RtcRoomHandleRef(old), 0U);  // a queued message
    ASSERT_EQ(RtcRoomHandleDestroy(old), 1U);
    ASSERT_EQ(RtcRoomHandleIsValid(old), 1U);

    const RtcRoomHandle fresh = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_NE(fresh, RTC_ROOM_HANDLE_NONE);
    EXPECT_EQ(RtcRoomHandleBindRoomId(fresh, "room-1"), 0);
    RtcRoomHandleLock();
    EXPECT_EQ(RtcRoomHandleFindByRoomIdNoLock("room-1"), fresh);
    RtcRoomHandleUnlock();
    char room[RTC_MAX_ROOM_ID_LEN] = {};
    ASSERT_EQ(RtcRoomHandleGetRoomId(old, room, sizeof(room)), 0U);
    EXPECT_STREQ(room, "room-1") << "the work in flight still reads its room";
    EXPECT_EQ(RtcRoomHandleGetActiveCount(), 1U);

    // A second live connection is still refused the room.
    const RtcRoomHandle third = RtcRoomHandleCreate(nullptr, nullptr);
    EXPECT_EQ(RtcRoomHandleBindRoomId(third, "room-1"), 1);

    EXPECT_EQ(RtcRoomHandleUnref(old), 0U);  // the message was handled
    EXPECT_EQ(RtcRoomHandleIsValid(old), 0U);
    RtcRoomHandleLock();
    EXPECT_EQ(RtcRoomHandleFindByRoomIdNoLock("room-1"), fresh);
    RtcRoomHandleUnlock();
    EXPECT_EQ(RtcRoomHandleDestroy(third), 0U);
    EXPECT_EQ(RtcRoomHandleDestroy(fresh), 0U);
}

// A refused bind leaves the refused connection as it was: unbound,
// inactive, still free to bind another room.
TEST_F(RoomHandleTest, ARefusedBindLeavesNothingBehind)
{
    const RtcRoomHandle holder = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_EQ(RtcRoomHandleBindRoomId(holder, "room-1"), 0);
    const RtcRoomHandle refused = RtcRoomHandleCreate(nullptr, nullptr);
    RtcRoomHandleCtx before = *RtcRoomHandleGetLiveCtx(refused);
    EXPECT_EQ(RtcRoomHandleBindRoomId(refused, "room-1"), 1);
    EXPECT_EQ(std::memcmp(RtcRoomHandleGetLiveCtx(refused), &before, sizeof(before)), 0);
    EXPECT_EQ(RtcRoomHandleGetActiveCount(), 1U);
    EXPECT_EQ(RtcRoomHandleBindRoomId(refused, "room-2"), 0);
    EXPECT_EQ(RtcRoomHandleDestroy(refused), 0U);
    EXPECT_EQ(RtcRoomHandleDestroy(holder), 0U);
}

TEST_F(RoomHandleTest, ReleaseZeroesTheContext)
{
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_EQ(RtcRoomHandleBindRoomId(handle, "room-1"), 0);
    RtcRoomHandleCtx *ctx = RtcRoomHandleGetLiveCtx(handle);
    ASSERT_NE(ctx, nullptr);
    ctx->roomCtrlCB.status = RTC_ROOM_STATUS_JOINED;
    RtcServiceRequestListAddNode(3, "req1", 4, &ctx->roomCtrlCB.requestList, "body", 4);
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 0U);
    const RtcRoomHandle next = RtcRoomHandleCreate(nullptr, nullptr);
    RtcRoomHandleCtx *fresh = RtcRoomHandleGetLiveCtx(next);
    ASSERT_EQ(fresh, ctx) << "same slot";
    EXPECT_STREQ(fresh->roomId, "");
    EXPECT_EQ(fresh->active, 0U);
    EXPECT_EQ(fresh->roomCtrlCB.status, RTC_ROOM_STATUS_IDLE);
    EXPECT_EQ(RtcServiceRequestListCount(&fresh->roomCtrlCB.requestList), 0U);
    EXPECT_EQ(fresh->roomCfg.encryption, 1U) << "defaults set at create";
    EXPECT_EQ(fresh->roomCfg.topNVoice, 17U);
}

TEST_F(RoomHandleTest, ReferencesFromManyThreadsBalance)
{
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, CountRelease);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    std::atomic<int> refusals{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&]() {
            for (int i = 0; i < kRounds; ++i) {
                if (RtcRoomHandleRef(handle) != 0) {
                    refusals.fetch_add(1);
                    continue;
                }
                if (RtcRoomHandleUnref(handle) != 1) {
                    refusals.fetch_add(1);
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(refusals.load(), 0) << "the creator's reference keeps every unref above zero";
    EXPECT_EQ(g_released.load(), 0);
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 0U);
    EXPECT_EQ(g_released.load(), 1);
}

TEST_F(RoomHandleTest, LastReferenceOnAnotherThreadReleasesOnce)
{
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, CountRelease);
    constexpr int kThreads = 8;
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(RtcRoomHandleRef(handle), 0U);
    }
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 1U);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&]() { (void)RtcRoomHandleUnref(handle); });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(g_released.load(), 1);
    EXPECT_EQ(RtcRoomHandleIsValid(handle), 0U);
}

TEST_F(RoomHandleTest, BindRules)
{
    RtcRoomHandle handles[7];
    for (RtcRoomHandle &handle : handles) {
        handle = RtcRoomHandleCreate(nullptr, nullptr);
    }
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcRoomHandleBindRoomId(handles[0], nullptr), -1);
    EXPECT_EQ(RtcRoomHandleBindRoomId(handles[0], ""), -1);
    EXPECT_EQ(RtcRoomHandleBindRoomId(handles[0], "r0"), 0);
    EXPECT_EQ(RtcRoomHandleBindRoomId(handles[0], "r0"), 0);
    EXPECT_TRUE(log.Contains("already bind roomid r0"));
    EXPECT_EQ(RtcRoomHandleBindRoomId(handles[1], "r0"), 1);
    EXPECT_TRUE(log.Contains("same roomid r0"));
    // An idle room may be bound to another id.
    EXPECT_EQ(RtcRoomHandleBindRoomId(handles[0], "r0b"), 0);
    RtcRoomHandleGetLiveCtx(handles[0])->roomCtrlCB.status = RTC_ROOM_STATUS_JOINED;
    EXPECT_EQ(RtcRoomHandleBindRoomId(handles[0], "r0c"), 1);
    EXPECT_TRUE(log.Contains("room state: 2, exists roomid r0b"));
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(RtcRoomHandleBindRoomId(handles[i], std::string("r").append(std::to_string(i)).c_str()), 0) << i;
    }
    EXPECT_EQ(RtcRoomHandleGetActiveCount(), 6U);
    EXPECT_EQ(RtcRoomHandleBindRoomId(handles[6], "r6"), 1) << "at most six rooms are bound";
    EXPECT_TRUE(log.Contains("handle bind count 6"));
    RtcRoomHandleDeactivate(handles[5]);
    EXPECT_EQ(RtcRoomHandleGetActiveCount(), 5U);
    EXPECT_EQ(RtcRoomHandleBindRoomId(handles[6], "r6"), 0);
    char roomId[65] = {0};
    EXPECT_EQ(RtcRoomHandleGetRoomId(handles[6], roomId, sizeof(roomId)), 0U);
    EXPECT_STREQ(roomId, "r6");
}

// The service thread sets a room's status while an application call looks
// for the joiner (the audio-mixing calls do): under the thread checker this
// reports a race unless the lookup reads the status whole.
TEST_F(RoomHandleTest, JoinerLookupWhileTheServiceThreadSetsTheStatus)
{
    const RtcRoomHandle h = RtcRoomHandleCreate(nullptr, nullptr);
    RtcRoomCtrlCB &block = RtcRoomHandleGetLiveCtx(h)->roomCtrlCB;
    block.joinInfo.userInfo.role = RTC_ROOM_ROLE_JOINER;
    std::atomic<bool> stop{false};
    std::thread service([&] {
        for (uint32_t i = 0; !stop.load(); ++i) {
            RtcRoomCtrlCBSetStatus(&block, (i % 2) != 0 ? RTC_ROOM_STATUS_JOINED : RTC_ROOM_STATUS_IDLE);
        }
    });
    std::set<RtcRoomHandle> seen;
    for (int i = 0; i < 2000; ++i) {
        seen.insert(RtcRoomHandleFindJoiner());
    }
    stop.store(true);
    service.join();
    for (RtcRoomHandle found : seen) {
        EXPECT_TRUE(found == h || found == RTC_ROOM_HANDLE_NONE);
    }
    RtcRoomCtrlCBSetStatus(&block, RTC_ROOM_STATUS_IDLE);
    EXPECT_EQ(RtcRoomHandleDestroy(h), 0U);
}

// The application binds a handle to its room while the service thread
// reads the room id for every message it dispatches: each read is a whole
// id, the one bound before or after (under the thread checker this
// reports a race unless both sides take the handle lock).
TEST_F(RoomHandleTest, RoomIdReadWhileTheApplicationBindsIt)
{
    const RtcRoomHandle h = RtcRoomHandleCreate(nullptr, nullptr);
    const std::string first(RTC_MAX_ROOM_ID_LEN - 1, 'a');
    const std::string second = "b";
    ASSERT_EQ(RtcRoomHandleBindRoomId(h, first.c_str()), 0);
    std::atomic<bool> stop{false};
    std::thread application([&] {
        for (uint32_t i = 0; !stop.load(); ++i) {
            // An idle room may be bound again to another id.
            (void)RtcRoomHandleBindRoomId(h, (i % 2) != 0 ? first.c_str() : second.c_str());
        }
    });
    int torn = 0;
    for (int i = 0; i < 2000; ++i) {
        char roomId[RTC_MAX_ROOM_ID_LEN] = {0};
        EXPECT_EQ(RtcRoomHandleGetRoomId(h, roomId, sizeof(roomId)), 0U);
        torn += (roomId != first && roomId != second) ? 1 : 0;
    }
    stop.store(true);
    application.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(RtcRoomHandleDestroy(h), 0U);
}

TEST_F(RoomHandleTest, Lookups)
{
    const RtcRoomHandle a = RtcRoomHandleCreate(nullptr, nullptr);
    const RtcRoomHandle b = RtcRoomHandleCreate(nullptr, nullptr);
    const RtcRoomHandle c = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_EQ(RtcRoomHandleBindRoomId(a, "alpha"), 0);
    ASSERT_EQ(RtcRoomHandleBindRoomId(b, "beta"), 0);
    EXPECT_EQ(RtcRoomHandleFindByRoomId("beta"), b);
    EXPECT_EQ(RtcRoomHandleFindByRoomId("gamma"), RTC_ROOM_HANDLE_NONE);

    RtcRoomHandleGetLiveCtx(b)->roomCtrlCB.signalLinkId = 42;
    EXPECT_EQ(RtcRoomHandleFindBySignalConn(42), b);
    EXPECT_EQ(RtcRoomHandleFindBySignalConn(43), RTC_ROOM_HANDLE_NONE);

    // a: joined as player; c: joining as joiner.
    RtcRoomCtrlCB &blockA = RtcRoomHandleGetLiveCtx(a)->roomCtrlCB;
    blockA.status = RTC_ROOM_STATUS_JOINED;
    blockA.joinInfo.userInfo.role = RTC_ROOM_ROLE_PLAYER;
    EXPECT_EQ(RtcRoomHandleFindJoiner(), RTC_ROOM_HANDLE_NONE) << "idle rooms are not joiners";
    RtcRoomHandleGetLiveCtx(c)->roomCtrlCB.status = RTC_ROOM_STATUS_JOINING;
    EXPECT_EQ(RtcRoomHandleFindJoiner(), c);

    RtcRoomHandleCtx *ctxs[RTC_ROOM_HANDLE_SLOTS] = {};
    EXPECT_EQ(RtcRoomHandleGetAllCtx(ctxs), 3U);
    EXPECT_STREQ(ctxs[1]->roomId, "beta");
    EXPECT_EQ(RtcRoomHandleDestroy(b), 0U);
    EXPECT_EQ(RtcRoomHandleGetAllCtx(ctxs), 2U);
    EXPECT_EQ(RtcRoomHandleFindByRoomId("beta"), RTC_ROOM_HANDLE_NONE);

    EXPECT_STREQ(RtcRoomHandleGetCurRoomIdStr(), "invalid handle");
    RtcRoomSetThreadLocalHandle(a);
    EXPECT_STREQ(RtcRoomHandleGetCurRoomIdStr(), "alpha");
}

TEST_F(RoomHandleTest, CurrentHandleIsPerThread)
{
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
    EXPECT_EQ(RtcRoomGetThreadLocalHandle(), RTC_ROOM_HANDLE_NONE);
    dodada_test::LogCapture log;
    RtcRoomSetThreadLocalHandle(handle);
    EXPECT_TRUE(log.Contains("set tls room handle: 100"));
    EXPECT_EQ(RtcRoomGetThreadLocalHandle(), handle);
    RtcRoomHandle seen = 0;
    std::thread([&]() { seen = RtcRoomGetThreadLocalHandle(); }).join();
    EXPECT_EQ(seen, RTC_ROOM_HANDLE_NONE) << "a thread that never set one reads -1";
}

TEST_F(RoomHandleTest, InvalidHandlesGetTheThreadsScratchContext)
{
    const RtcRoomHandle live = RtcRoomHandleCreate(nullptr, nullptr);
    RtcRoomHandleCtx *slot = RtcRoomHandleGetCtx(live);
    RtcRoomHandleCtx *scratch = RtcRoomHandleGetCtx(0);
    ASSERT_NE(scratch, nullptr);
    EXPECT_NE(scratch, slot);
    EXPECT_EQ(RtcRoomHandleGetCtx(108), scratch) << "one scratch context per thread";
    EXPECT_EQ(RtcRoomHandleGetCtx(RTC_ROOM_HANDLE_NONE), scratch);
    const RtcRoomHandleCtx zero{};
    EXPECT_EQ(std::memcmp(scratch, &zero, sizeof(zero)), 0) << "zero-filled: status idle, every switch 0";
    RtcRoomHandleCtx *other = nullptr;
    std::thread([&]() { other = RtcRoomHandleGetCtx(99); }).join();
    EXPECT_NE(other, nullptr);
    EXPECT_NE(other, scratch);
    EXPECT_EQ(RtcRoomHandleGetLiveCtx(0), nullptr) << "writers never get the scratch context";
}

}  // namespace

// The handle lock lives as long as the process: a callback of an engine
// that is being released or made again may hold or wait for it while the
// table is taken down and set up again. Taking the table down or up waits
// for the holder, and the lock keeps working for everyone afterwards
// (re-initialising a held lock lost its state: a later waiter hung).
TEST(RoomHandleLockTest, TableRestartsWaitForAHolderAndKeepTheLockWorking)
{
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    std::atomic<int> step{0};
    std::thread holder([&] {
        RtcRoomHandleLock();
        step.store(1);
        while (step.load() < 2) {
            std::this_thread::yield();
        }
        RtcRoomHandleUnlock();
    });
    while (step.load() < 1) {
        std::this_thread::yield();
    }
    std::atomic<bool> restarted{false};
    std::thread restart([&] {
        (void)RtcRoomHandleUnInit();
        (void)RtcRoomHandleInit();
        restarted.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(restarted.load()) << "the table was taken down under a holder of its lock";
    step.store(2);
    holder.join();
    restart.join();
    EXPECT_TRUE(restarted.load());

    // The lock still excludes: two threads count under it without losing
    // an increment, and it can be taken once more at the end.
    int counted = 0;
    std::vector<std::thread> counters;
    for (int t = 0; t < 2; ++t) {
        counters.emplace_back([&counted] {
            for (int i = 0; i < 20000; ++i) {
                RtcRoomHandleLock();
                ++counted;
                RtcRoomHandleUnlock();
            }
        });
    }
    for (std::thread &t : counters) {
        t.join();
    }
    EXPECT_EQ(counted, 40000);
    RtcRoomHandleLock();
    RtcRoomHandleUnlock();
    (void)RtcRoomHandleUnInit();
}

namespace {

// Runs body on a thread that stays alive until finish is set.
class LingeringThread {
public:
    template <typename Body>
    explicit LingeringThread(Body body)
        : thread_([this, body]() {
              body();
              ready_.store(true);
              while (!finish_.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
        while (!ready_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~LingeringThread()
    {
        finish_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> ready_{false};
    std::atomic<bool> finish_{false};
    std::thread thread_;
};

}  // namespace

// A thread that was handed its scratch context and ends after the table is
// taken down frees it (LeakSanitizer reports the context otherwise), and a
// set-up after the take-down hands out a cleared one.
TEST(RoomHandleRestart, ScratchOfAThreadEndingAfterTakeDownIsFreed)
{
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    {
        LingeringThread user([]() {
            RtcRoomHandleCtx *scratch = RtcRoomHandleGetCtx(RTC_ROOM_HANDLE_NONE);
            ASSERT_NE(scratch, nullptr);
            std::memset(scratch, 0x5A, sizeof(*scratch));
        });
        RtcRoomHandleUnInit();
    }
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    RtcRoomHandleCtx *again = RtcRoomHandleGetCtx(RTC_ROOM_HANDLE_NONE);
    ASSERT_NE(again, nullptr);
    const RtcRoomHandleCtx zero{};
    EXPECT_EQ(std::memcmp(again, &zero, sizeof(zero)), 0);
    RtcRoomHandleUnInit();
}

// A thread's current handle from before a take-down is not taken for a room
// of the next set-up that happens to get the same number.
TEST(RoomHandleRestart, ThreadHandleFromAnEarlierSetUpReadsAsNone)
{
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    const RtcRoomHandle first = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_NE(first, RTC_ROOM_HANDLE_NONE);
    std::atomic<RtcRoomHandle> seen{first};
    std::atomic<bool> stored{false};
    std::atomic<bool> look{false};
    std::atomic<bool> looked{false};
    std::thread holder([&]() {
        RtcRoomSetThreadLocalHandleNoLog(first);
        stored.store(true);
        while (!look.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        seen.store(RtcRoomGetThreadLocalHandle());
        looked.store(true);
    });
    while (!stored.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    RtcRoomHandleUnInit();
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    EXPECT_EQ(RtcRoomHandleCreate(nullptr, nullptr), first) << "the new set-up numbers rooms as the old one did";
    look.store(true);
    holder.join();
    EXPECT_TRUE(looked.load());
    EXPECT_EQ(seen.load(), RTC_ROOM_HANDLE_NONE);
    RtcRoomHandleUnInit();
}
