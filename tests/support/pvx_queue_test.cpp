/*
 * Drives a message queue through its C calls and checks return codes, message order, blocking,
 * timeouts and the handing out of ids. Tests in the fixture mostly get queues from a helper that
 * records their ids, and teardown deletes them; the id tests and the delete test create and delete
 * their own. Two text helpers turn the buffer calls into string calls, so an expected read is
 * either the message or an error text. Blocking tests start threads, wait until the queue itself
 * reports them as waiting, and only then act from the other side. Ids are shared by the whole
 * process, so a queue left behind by one test would affect later ones.
 */
#include "support/pvx_queue.h"

#include <gtest/gtest.h>

#include "common/case_name.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/kavo_time.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts whole milliseconds and drops the fraction, so 99.9 ms gives 99. The lower bounds in the
// tests sit 5 ms under the timeout and absorb this.
int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Returns the queue's own code, 0 for success. The length excludes a terminating zero, so an empty
// text is a write of length 0. A timeout of 0 waits without limit.
uint32_t WriteText(uint32_t id, const std::string &text, uint32_t timeoutMs = 1000)
{
    return PVX_QueueWrite(id, text.data(), static_cast<uint32_t>(text.size()), timeoutMs);
}

// Returns the message, or "error " and the code when the read fails.
std::string ReadText(uint32_t id, uint32_t bufferLength = 8192, uint32_t timeoutMs = 1000)
{
    std::vector<char> buffer(bufferLength);
    uint32_t n = PVX_QueueRead(id, timeoutMs, buffer.data(), bufferLength);
    // A read returns either a byte count or an error code in the same number. A count cannot
    // exceed the buffer, so a larger value is taken as an error; this also keeps the string below
    // from running past the buffer.
    if (n > bufferLength) {
        return "error " + std::to_string(n);
    }
    return std::string(buffer.data(), n);
}

// Creates queues and deletes them at the end of the test.
class QueueTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The result is dropped because a recorded id may be 0 from a failed create, or belong to
        // a queue the test has already deleted.
        for (uint32_t id : ids_) {
            (void)PVX_QueueDelete(id);
        }
        // Runs after every test of the fixture, also one ended early by a failed assertion, so a
        // replaced wall clock does not reach the next test.
        KAVO_TimeResetTestHooks();
    }

    // Uses EXPECT, not ASSERT, because gtest's fatal assertions need a function returning void.
    // After a failed create the caller therefore goes on with whatever id holds.
    uint32_t Create(int32_t capacity, uint32_t maxMsgSize = 8192, const char *name = "wsMsgQ-1")
    {
        uint32_t id = 0;
        EXPECT_EQ(PVX_QueueCreate(name, capacity, &id, 0, maxMsgSize), 0u);
        ids_.push_back(id);
        return id;
    }

    std::vector<uint32_t> ids_;
};

// ---- arguments ----------------------------------------------------------

struct CreateCase {
    const char *what;
    // Whether a name is passed; false passes null. idOut does the same for the pointer that
    // receives the id.
    bool name;
    bool idOut;
    uint32_t kind;
    uint32_t maxMsgSize;
    uint32_t expected;
};

// gtest finds this by argument lookup and shows the case's text on a failure instead of the raw
// bytes of the struct.
void PrintTo(const CreateCase &c, std::ostream *os)
{
    *os << c.what;
}

class CreateArgumentsTest : public testing::TestWithParam<CreateCase> {};

// The order shows because a case leaves later arguments bad too: kind 2 comes with size 0, a null
// name and a null id, yet the kind is what gets reported. Each following case repairs the argument
// refused before it.
TEST_P(CreateArgumentsTest, CheckedInOrderKindSizeNameId)
{
    const CreateCase &c = GetParam();
    uint32_t id = 0;
    EXPECT_EQ(PVX_QueueCreate(c.name ? "q" : nullptr, 4, c.idOut ? &id : nullptr, c.kind, c.maxMsgSize),
              c.expected)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, CreateArgumentsTest,
    testing::Values(CreateCase{"kind 2, all else bad", false, false, 2, 0, PVX_QUEUE_ERR_CREATE_KIND},
                    CreateCase{"size 0, null name", false, false, 1, 0, PVX_QUEUE_ERR_CREATE_MSG_SIZE},
                    CreateCase{"null name", false, false, 0, 8, PVX_QUEUE_ERR_CREATE_NAME},
                    CreateCase{"null id", true, false, 0, 8, PVX_QUEUE_ERR_CREATE_ID}),
    [](const ::testing::TestParamInfo<CreateCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c.what);
    });

TEST_F(QueueTest, WriteAndReadArgumentChecks)
{
    const char msg[8] = "abc";
    char buffer[8];
    // No queue 0xFFFF can ever exist.
    EXPECT_EQ(PVX_QueueWrite(0xFFFF, nullptr, 3, 10), PVX_QUEUE_ERR_WRITE_MSG);
    // Length 0 on an unknown queue reports the queue, so the length is checked after the lookup,
    // while the null message above is refused before it.
    EXPECT_EQ(PVX_QueueWrite(0xFFFF, msg, 0, 10), PVX_QUEUE_ERR_WRITE_NO_QUEUE);
    // Reads check the buffer length first, then the buffer pointer, then the id: these three calls
    // repair one argument at a time.
    EXPECT_EQ(PVX_QueueRead(0xFFFF, 10, nullptr, 0), PVX_QUEUE_ERR_READ_BUFFER_LEN);
    EXPECT_EQ(PVX_QueueRead(0xFFFF, 10, nullptr, 8), PVX_QUEUE_ERR_READ_BUFFER);
    EXPECT_EQ(PVX_QueueRead(0xFFFF, 10, buffer, 8), PVX_QUEUE_ERR_READ_NO_QUEUE);
    EXPECT_EQ(PVX_QueueGetMsgNum(0xFFFF), PVX_QUEUE_ERR_COUNT_NO_QUEUE);
    EXPECT_EQ(PVX_QueueDelete(0xFFFF), PVX_QUEUE_ERR_DELETE_NO_QUEUE);

    uint32_t id = Create(4);
    // One byte more than the queue's limit of 8192, so the same buffer serves the largest accepted
    // write and the first refused one.
    std::vector<char> big(8193, 'x');
    EXPECT_EQ(PVX_QueueWrite(id, big.data(), 8192, 10), 0u);
    EXPECT_EQ(PVX_QueueWrite(id, big.data(), 8193, 10), PVX_QUEUE_ERR_WRITE_LENGTH);
    EXPECT_EQ(PVX_QueueWrite(id, big.data(), 0, 10), PVX_QUEUE_ERR_WRITE_LENGTH);
    // Only the 8192-byte message is counted: the refused writes left nothing in the queue.
    EXPECT_EQ(PVX_QueueGetMsgNum(id), 1u);
}

TEST_F(QueueTest, LongNameIsCut)
{
    const std::string name(40, 'n');
    uint32_t id = Create(1, 16, name.c_str());
    EXPECT_EQ(WriteText(id, "ok"), 0u);
    EXPECT_EQ(ReadText(id), "ok");
}

// ---- messages -------------------------------------------------------------

TEST_F(QueueTest, MessagesComeOutInOrderAndLongOnesAreCut)
{
    uint32_t id = Create(8);
    const std::string hundred(100, 'h');
    ASSERT_EQ(WriteText(id, hundred), 0u);
    ASSERT_EQ(WriteText(id, "second"), 0u);
    ASSERT_EQ(WriteText(id, "third"), 0u);
    EXPECT_EQ(PVX_QueueGetMsgNum(id), 3u);
    // A 40-byte buffer takes the first 40 of 100 bytes. The other 60 are gone, since the next read
    // gives "second" and not the rest.
    EXPECT_EQ(ReadText(id, 40), std::string(40, 'h'));
    EXPECT_EQ(ReadText(id), "second");
    EXPECT_EQ(ReadText(id), "third");
    EXPECT_EQ(PVX_QueueGetMsgNum(id), 0u);
}

TEST_F(QueueTest, FullQueueRefusesAWriteAtItsTimeoutAndTakesOneAfterARead)
{
    uint32_t id = Create(2);
    ASSERT_EQ(WriteText(id, "1"), 0u);
    ASSERT_EQ(WriteText(id, "2"), 0u);
    auto start = Clock::now();
    EXPECT_EQ(WriteText(id, "3", 100), PVX_QUEUE_ERR_WRITE_TIMEOUT);
    EXPECT_GE(MsSince(start), 95);
    EXPECT_LT(MsSince(start), 400);
    EXPECT_EQ(ReadText(id), "1");
    // The clock restarts so that the 50 ms bound covers this write alone: with a slot free it must
    // return well before its 100 ms timeout.
    start = Clock::now();
    EXPECT_EQ(WriteText(id, "3", 100), 0u);
    EXPECT_LT(MsSince(start), 50);
    EXPECT_EQ(ReadText(id), "2");
    EXPECT_EQ(ReadText(id), "3");
}

TEST_F(QueueTest, EmptyQueueReadTimesOut)
{
    uint32_t id = Create(2);
    auto start = Clock::now();
    EXPECT_EQ(ReadText(id, 64, 200), "error " + std::to_string(PVX_QUEUE_ERR_READ_TIMEOUT));
    EXPECT_GE(MsSince(start), 195);
    EXPECT_LT(MsSince(start), 500);
}

TEST_F(QueueTest, QueueOfCapacityZeroAcceptsNothing)
{
    // With no slot at all, a write waits out its timeout as on a full queue, instead of failing at
    // once.
    uint32_t id = Create(0);
    auto start = Clock::now();
    EXPECT_EQ(WriteText(id, "x", 50), PVX_QUEUE_ERR_WRITE_TIMEOUT);
    EXPECT_GE(MsSince(start), 45);
    EXPECT_EQ(PVX_QueueGetMsgNum(id), 0u);
}

// Waits (bounded) until at least the given readers and writers are blocked
// on the queue.
bool WaitBlocked(uint32_t id, uint32_t readers, uint32_t writers)
{
    // The limit turns a thread that never blocks into a failed test instead of a hang. A failing
    // waiter query counts as "not yet" and is tried again.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        uint32_t r = 0;
        uint32_t w = 0;
        if (PVX_QueueGetWaiterNum(id, &r, &w) == 0 && r >= readers && w >= writers) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
}

TEST_F(QueueTest, WaitsWithoutLimitAreWokenByTheOtherSide)
{
    uint32_t id = Create(1);
    std::string received;
    std::thread reader([&] { received = ReadText(id, 64, 0); });
    // Without this wait the write could come before the reader blocks; the read would then find a
    // message ready and the wake-up would go untested.
    ASSERT_TRUE(WaitBlocked(id, 1, 0));
    ASSERT_EQ(WriteText(id, "wake", 0), 0u);
    reader.join();
    EXPECT_EQ(received, "wake");

    ASSERT_EQ(WriteText(id, "a", 0), 0u);
    // Starts at a failure value, so a 0 after the join can only come from the write.
    uint32_t blockedWrite = 1;
    std::thread writer([&] { blockedWrite = WriteText(id, "b", 0); });
    ASSERT_TRUE(WaitBlocked(id, 0, 1));
    EXPECT_EQ(ReadText(id), "a");
    writer.join();
    EXPECT_EQ(blockedWrite, 0u);
    EXPECT_EQ(ReadText(id), "b");
}

// Deleting a queue that a thread waits on wakes the waiter, which fails as
// for an unknown id instead of touching the released queue.
TEST_F(QueueTest, DeleteWakesWaitersWhoFailCleanly)
{
    uint32_t emptyId = 0;
    uint32_t fullId = 0;
    ASSERT_EQ(PVX_QueueCreate("empty", 1, &emptyId, 0, 16), 0u);
    ASSERT_EQ(PVX_QueueCreate("full", 1, &fullId, 1, 16), 0u);
    ASSERT_EQ(WriteText(fullId, "x"), 0u);
    // Sized before the threads start, one element per thread: readers fill 0 and 1, writers 2 and
    // 3. No element is shared and the vector never moves, so no lock is needed.
    std::vector<uint32_t> results(4, 0);
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; i++) {
        waiters.emplace_back([&, i] {
            char buffer[16];
            results[i] = PVX_QueueRead(emptyId, 0, buffer, sizeof(buffer));
        });
        waiters.emplace_back([&, i] { results[2 + i] = WriteText(fullId, "y", 0); });
    }
    ASSERT_TRUE(WaitBlocked(emptyId, 2, 0));
    ASSERT_TRUE(WaitBlocked(fullId, 0, 2));
    EXPECT_EQ(PVX_QueueDelete(emptyId), 0u);
    EXPECT_EQ(PVX_QueueDelete(fullId), 0u);
    for (std::thread &waiter : waiters) {
        waiter.join();
    }
    EXPECT_EQ(results[0], PVX_QUEUE_ERR_READ_NO_QUEUE);
    EXPECT_EQ(results[1], PVX_QUEUE_ERR_READ_NO_QUEUE);
    EXPECT_EQ(results[2], PVX_QUEUE_ERR_WRITE_NO_QUEUE);
    EXPECT_EQ(results[3], PVX_QUEUE_ERR_WRITE_NO_QUEUE);
    EXPECT_EQ(PVX_QueueDelete(emptyId), PVX_QUEUE_ERR_DELETE_NO_QUEUE);
}

TEST_F(QueueTest, ManyWritersOneReaderLoseAndReorderNothing)
{
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 500;
    // Three slots for 2000 messages make writers and reader run into a full or empty queue again
    // and again.
    uint32_t id = Create(3, 16);
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (int w = 0; w < kWriters; w++) {
        writers.emplace_back([&, w] {
            // The shared failure count stops all threads early; otherwise each remaining message
            // could cost a full timeout.
            for (int i = 0; i < kPerWriter && failures == 0; i++) {
                std::string msg = std::to_string(w) + ":" + std::to_string(i);
                if (WriteText(id, msg, 2000) != 0) {
                    failures++;
                }
            }
        });
    }
    std::vector<int> next(kWriters, 0);
    for (int n = 0; n < kWriters * kPerWriter && failures == 0; n++) {
        std::string msg = ReadText(id, 16, 3000);
        size_t colon = msg.find(':');
        // An error text has no colon and gives -1, which ends the loop below. A good message such
        // as "2:17" gives writer 2.
        int w = colon == std::string::npos ? -1 : std::atoi(msg.substr(0, colon).c_str());
        if (w < 0 || w >= kWriters) {
            ADD_FAILURE() << "read " << n << " gave " << msg;
            failures++;
            break;
        }
        // Order is checked per writer, as writers may interleave freely: after "2:16", the next
        // message of writer 2 must be "2:17". A lost, repeated or swapped message breaks the
        // count.
        EXPECT_EQ(std::atoi(msg.substr(colon + 1).c_str()), next[w]);
        next[w]++;
    }
    for (std::thread &writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(PVX_QueueGetMsgNum(id), 0u);
}

// Time-outs run on the monotonic clock: wall-clock jumps neither cut a
// wait short nor stretch it.
std::atomic<int64_t> g_wallOffsetMs{0};
// The real wall time in milliseconds plus the current offset. The offset is atomic because another
// thread changes it while this may be called.
uint64_t ShiftedWall()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() +
                                 g_wallOffsetMs.load());
}

TEST_F(QueueTest, WallClockJumpsDoNotChangeTimeouts)
{
    KAVO_TimeSetTestHooks(ShiftedWall, nullptr);
    uint32_t id = Create(1);
    std::atomic<bool> done{false};
    std::thread jumper([&] {
        for (int i = 0; !done; i++) {
            // Swings between an hour back and an hour ahead every 20 ms, so a 200 ms wait spans
            // about ten jumps of two hours.
            g_wallOffsetMs = (i % 2 == 0) ? -3600000LL : 3600000LL;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    auto start = Clock::now();
    EXPECT_EQ(ReadText(id, 16, 200), "error " + std::to_string(PVX_QUEUE_ERR_READ_TIMEOUT));
    int64_t readMs = MsSince(start);
    // Fills the only slot, so the next write has to wait.
    ASSERT_EQ(WriteText(id, "x"), 0u);
    start = Clock::now();
    EXPECT_EQ(WriteText(id, "y", 200), PVX_QUEUE_ERR_WRITE_TIMEOUT);
    int64_t writeMs = MsSince(start);
    done = true;
    jumper.join();
    EXPECT_GE(readMs, 195);
    EXPECT_LT(readMs, 500);
    EXPECT_GE(writeMs, 195);
    EXPECT_LT(writeMs, 500);
}

// ---- ids ------------------------------------------------------------------

TEST(QueueIdTest, FirstIdOfAProcessIsOne)
{
    // Runs in a fresh process of its own: ids are process-wide.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test binary anew for the child instead of only forking, so
    // queues created earlier in the parent do not count. The child reports through its exit code.
    EXPECT_EXIT(
        {
            uint32_t id = 0;
            uint32_t ret = PVX_QueueCreate("first", 1, &id, 0, 8);
            std::exit(ret == 0 && id == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(QueueIdTest, IdsIncreaseAcrossDeletesAndTheRegistryComesBack)
{
    uint32_t a = 0;
    uint32_t b = 0;
    ASSERT_EQ(PVX_QueueCreate("a", 1, &a, 0, 8), 0u);
    ASSERT_EQ(PVX_QueueDelete(a), 0u); // the only queue: the registry goes
    ASSERT_EQ(PVX_QueueCreate("b", 1, &b, 0, 8), 0u);
    // The next id follows the last one given, even though that one is free again. The remainder
    // handles the end of the range: an a equal to PVX_QUEUE_MAX_ID gives 0 + 1 = 1.
    EXPECT_EQ(b, a % PVX_QUEUE_MAX_ID + 1);
    EXPECT_EQ(PVX_QueueDelete(a), PVX_QUEUE_ERR_DELETE_NO_QUEUE);
    EXPECT_EQ(PVX_QueueDelete(b), 0u);
}

// A long-lived process that reconnects often creates far more than 65,534
// queues in its life: freed ids must come back, and ids in use must not.
TEST(QueueIdTest, SeventyThousandCreateDeleteCyclesKeepWorking)
{
    // Stays in use throughout, so numbering must step over it when it comes round again.
    uint32_t kept = 0;
    ASSERT_EQ(PVX_QueueCreate("kept", 1, &kept, 0, 8), 0u);
    uint32_t previous = kept;
    bool wrapped = false;
    for (int i = 0; i < 70000; i++) {
        uint32_t id = 0;
        ASSERT_EQ(PVX_QueueCreate("cycle", 1, &id, 0, 8), 0u) << "cycle " << i;
        ASSERT_NE(id, kept);
        ASSERT_GE(id, 1u);
        ASSERT_LE(id, PVX_QUEUE_MAX_ID);
        // An id lower than the one before means numbering has started over. The final check on
        // this flag proves the loop was long enough to reach that point.
        wrapped = wrapped || id < previous;
        previous = id;
        ASSERT_EQ(PVX_QueueDelete(id), 0u);
    }
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(WriteText(kept, "ok"), 0u);
    EXPECT_EQ(PVX_QueueDelete(kept), 0u);
}

TEST(QueueIdTest, OnlyIdsAllInUseAtOnceExhaustThem)
{
    // Needs every id free at the start: a queue left over from another test would make one of
    // these creates fail.
    std::vector<uint32_t> ids;
    ids.reserve(PVX_QUEUE_MAX_ID);
    for (uint32_t i = 0; i < PVX_QUEUE_MAX_ID; i++) {
        uint32_t id = 0;
        ASSERT_EQ(PVX_QueueCreate("all", 1, &id, 0, 8), 0u) << i;
        ids.push_back(id);
    }
    uint32_t none = 0;
    // Running out of ids gives the same code as a null id pointer.
    EXPECT_EQ(PVX_QueueCreate("one more", 1, &none, 0, 8), PVX_QUEUE_ERR_CREATE_ID);
    // With a single id free, from the middle of the range, the next create has to find exactly
    // that one.
    uint32_t freed = ids[ids.size() / 2];
    ASSERT_EQ(PVX_QueueDelete(freed), 0u);
    uint32_t again = 0;
    ASSERT_EQ(PVX_QueueCreate("again", 1, &again, 0, 8), 0u);
    EXPECT_EQ(again, freed);
    ids[ids.size() / 2] = again;
    // Newest first: each is at the front of the registry.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        // The reused id is skipped here and deleted on its own after the loop.
        if (*it != again) {
            ASSERT_EQ(PVX_QueueDelete(*it), 0u);
        }
    }
    EXPECT_EQ(PVX_QueueDelete(again), 0u);
}

}  // namespace
