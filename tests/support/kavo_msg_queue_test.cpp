// Tests of the in-process typed message queues and the keyed segment.
#include "support/kavo_msg_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/kavo_errno.h"

namespace {

using Clock = std::chrono::steady_clock;

// A caller's message buffer: 8-byte type field followed by the data.
struct Msg {
    uint64_t type;
    char data[64];
};

int32_t Send(int32_t id, int32_t type, const char *text)
{
    Msg msg{};
    msg.type = static_cast<uint32_t>(type);
    std::strncpy(msg.data, text, sizeof(msg.data) - 1);
    return KAVO_MsgSnd(id, &msg, static_cast<uint32_t>(std::strlen(text) + 1), 0);
}

int64_t MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Removes the queues a test created, whatever its outcome.
class QueueTest : public ::testing::Test {
protected:
    int32_t NewQueue()
    {
        int32_t id = KAVO_MsgGet(0, 0x3FF);
        if (id != -1) {
            ids_.push_back(id);
        }
        return id;
    }

    void TearDown() override
    {
        for (int32_t id : ids_) {
            (void)KAVO_MsgCtl(id, KAVO_IPC_RMID, nullptr);
        }
    }

    // Waits (bounded) until at least count receivers are blocked on queue id.
    static bool WaitReceivers(int32_t id, uint32_t count)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            KAVO_MsgQueueStat stat{};
            if (KAVO_MsgCtl(id, KAVO_IPC_STAT, &stat) == 0 && stat.waitingReceivers >= count) {
                return true;
            }
            if (Clock::now() >= deadline) {
                return false;
            }
            std::this_thread::yield();
        }
    }

    std::vector<int32_t> ids_;
};

TEST_F(QueueTest, ThirtyThirdQueueIsRefusedUntilOneIsRemoved)
{
    for (uint32_t i = 0; i < KAVO_MSGQ_MAX_QUEUES; ++i) {
        ASSERT_NE(NewQueue(), -1) << "queue " << i;
    }
    EXPECT_EQ(KAVO_MsgGet(0, 0x3FF), -1);
    ASSERT_EQ(KAVO_MsgCtl(ids_.back(), KAVO_IPC_RMID, nullptr), 0);
    ids_.pop_back();
    EXPECT_NE(NewQueue(), -1);
}

TEST_F(QueueTest, KeyedQueuesFollowCreateAndExclusiveFlags)
{
    const int32_t key = 4711;
    EXPECT_EQ(KAVO_MsgGet(key, 0), -1) << "no queue and no create flag";
    EXPECT_EQ(KAVO_MsgGet(-1, KAVO_IPC_CREAT), -1);
    int32_t id = KAVO_MsgGet(key, KAVO_IPC_CREAT);
    ASSERT_NE(id, -1);
    ids_.push_back(id);
    EXPECT_EQ(KAVO_MsgGet(key, 0), id);
    EXPECT_EQ(KAVO_MsgGet(key, KAVO_IPC_CREAT), id);
    EXPECT_EQ(KAVO_MsgGet(key, KAVO_IPC_CREAT | KAVO_IPC_EXCL), -1);
    int32_t other = NewQueue();
    EXPECT_NE(other, id) << "key 0 always makes a new queue";
}

TEST_F(QueueTest, QuotaRefusesAtOnceAndAcceptsExactFill)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    KAVO_MsgQueueStat stat{};
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_STAT, &stat), 0);
    EXPECT_EQ(stat.byteQuota, KAVO_MSGQ_DEFAULT_QUOTA);
    stat.byteQuota = 16384;
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_SET, &stat), 0);

    std::vector<uint8_t> buffer(8 + 8192, 0xAB);
    buffer[0] = 3;
    ASSERT_EQ(KAVO_MsgSnd(id, buffer.data(), 8192, 0), 0);
    ASSERT_EQ(KAVO_MsgSnd(id, buffer.data(), 8192, 0), 0);
    auto start = Clock::now();
    EXPECT_EQ(KAVO_MsgSnd(id, buffer.data(), 1, 0), -1) << "quota full";
    EXPECT_LT(MsSince(start), 100) << "a full queue never blocks the sender";

    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_STAT, &stat), 0);
    EXPECT_EQ(stat.byteCount, 16384U);
    EXPECT_EQ(stat.msgCount, 2U);
}

// A message sent in two parts is one message: its data is the head's after
// the type field, then the tail's; the quota counts both parts, and a
// refused send leaves the queue as it was.
TEST_F(QueueTest, MessageSentInPartsArrivesWholeWithinTheQuota)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    KAVO_MsgQueueStat stat{};
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_STAT, &stat), 0);
    stat.byteQuota = 100;
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_SET, &stat), 0);

    Msg head{};
    head.type = 4;
    std::memcpy(head.data, "head:", 5);
    const char tail[] = "tail";
    ASSERT_EQ(KAVO_MsgSndParts(id, &head, 5, tail, sizeof(tail), 0), 0);
    ASSERT_EQ(KAVO_MsgSndParts(id, &head, 5, nullptr, 0, 0), 0) << "no tail";

    struct Case {
        const char *what;
        uint32_t headLength;
        const void *tail;
        uint32_t tailLength;
        int err;
    };
    const std::vector<uint8_t> big(200, 0x11);
    const Case refused[] = {
        {"parts together over what is left", 40, big.data(), 50, EAGAIN},
        {"tail longer than the whole quota", 5, big.data(), 150, EAGAIN},
        {"lengths that overflow", 2, big.data(), UINT32_MAX, EINVAL},
        {"tail length without a tail", 5, nullptr, 3, EINVAL},
    };
    for (const Case &c : refused) {
        KAVO_SetErrno(0);
        EXPECT_EQ(KAVO_MsgSndParts(id, &head, c.headLength, c.tail, c.tailLength, 0), -1) << c.what;
        EXPECT_EQ(KAVO_GetErrno(), c.err) << c.what;
    }
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_STAT, &stat), 0);
    EXPECT_EQ(stat.msgCount, 2U);
    EXPECT_EQ(stat.byteCount, 15U);

    Msg out{};
    ASSERT_EQ(KAVO_MsgRcv(id, &out, sizeof(out.data), 4, 0, KAVO_IPC_NOWAIT), 10);
    EXPECT_EQ(static_cast<int32_t>(out.type), 4);
    EXPECT_STREQ(out.data, "head:tail");
    Msg second{};
    ASSERT_EQ(KAVO_MsgRcv(id, &second, sizeof(second.data), 4, 0, KAVO_IPC_NOWAIT), 5);
    EXPECT_EQ(std::string(second.data, 5), "head:");
}

// A series is queued in order under one look-up: the last message wakes a
// blocked receiver, a quiet series wakes no one, a series cut short by the
// quota keeps what fitted and wakes no one, and bad arguments queue
// nothing.
TEST_F(QueueTest, SeriesIsQueuedInOrderAndWokenByItsLastMessage)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    Msg heads[3]{};
    const char *texts[3] = {"one", "two", "three"};
    const char tail[] = "!";
    KAVO_MsgPart parts[3];
    for (int i = 0; i < 3; ++i) {
        heads[i].type = 4;
        std::memcpy(heads[i].data, texts[i], std::strlen(texts[i]));
        parts[i] = KAVO_MsgPart{&heads[i], static_cast<uint32_t>(std::strlen(texts[i])), tail, sizeof(tail)};
    }
    auto takeAll = [&]() {
        std::vector<std::string> got;
        Msg out{};
        int32_t n = 0;
        while ((n = KAVO_MsgRcv(id, &out, sizeof(out.data), 4, 0, KAVO_IPC_NOWAIT)) > 0) {
            got.emplace_back(out.data, static_cast<size_t>(n) - 1);
        }
        return got;
    };
    const std::vector<std::string> all = {"one!", "two!", "three!"};

    // Woken once the whole series is there.
    std::atomic<int32_t> got{-2};
    Msg first{};
    std::thread receiver([&]() { got.store(KAVO_MsgRcv(id, &first, sizeof(first.data), 4, 5000, 0)); });
    ASSERT_TRUE(WaitReceivers(id, 1));
    ASSERT_EQ(KAVO_MsgSndSeries(id, parts, 3, 0), 3);
    receiver.join();
    EXPECT_EQ(got.load(), 5);
    EXPECT_STREQ(first.data, "one!");
    EXPECT_EQ(takeAll(), std::vector<std::string>(all.begin() + 1, all.end()));

    // A quiet series leaves the receiver waiting.
    got.store(-2);
    std::thread quietReceiver([&]() { got.store(KAVO_MsgRcv(id, &first, sizeof(first.data), 4, 5000, 0)); });
    ASSERT_TRUE(WaitReceivers(id, 1));
    ASSERT_EQ(KAVO_MsgSndSeries(id, parts, 3, KAVO_MSG_SND_QUIET), 3);
    KAVO_MsgQueueStat stat{};
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_STAT, &stat), 0);
    EXPECT_EQ(stat.msgCount, 3U);
    EXPECT_EQ(stat.waitingReceivers, 1U) << "a quiet series must not take the waiter";
    ASSERT_EQ(KAVO_MsgWake(id, 4), 0);
    quietReceiver.join();
    EXPECT_EQ(got.load(), 5);
    EXPECT_EQ(takeAll(), std::vector<std::string>(all.begin() + 1, all.end()));

    // The second does not fit: the series stops there, although the third
    // would have fitted.
    stat.byteQuota = 11;
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_SET, &stat), 0);
    const KAVO_MsgPart cut[3] = {parts[0], parts[2], parts[1]};
    KAVO_SetErrno(0);
    EXPECT_EQ(KAVO_MsgSndSeries(id, cut, 3, 0), 1);
    EXPECT_EQ(KAVO_GetErrno(), EAGAIN);
    EXPECT_EQ(takeAll(), std::vector<std::string>{"one!"});

    stat.byteQuota = KAVO_MSGQ_DEFAULT_QUOTA;
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_SET, &stat), 0);
    KAVO_MsgPart bad[2] = {parts[0], KAVO_MsgPart{&heads[1], 3, nullptr, 1}};
    EXPECT_EQ(KAVO_MsgSndSeries(id, bad, 2, 0), -1) << "a tail length without a tail";
    EXPECT_EQ(KAVO_MsgSndSeries(id, nullptr, 1, 0), -1);
    EXPECT_EQ(KAVO_MsgSndSeries(id, parts, 0, 0), -1);
    EXPECT_EQ(KAVO_MsgSndSeries(0x7FFF, parts, 3, 0), -1) << "unknown queue";
    EXPECT_TRUE(takeAll().empty()) << "a refused series queues nothing";
}

// A taken message is the one a receive would copy out: the type field as a
// receive writes it, then all its data, whatever its length; the queue no
// longer counts it.
TEST_F(QueueTest, TakenMessageIsHandedOverWhole)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    std::vector<uint8_t> buffer(8 + 300);
    for (size_t i = 8; i < buffer.size(); ++i) {
        buffer[i] = static_cast<uint8_t>(i * 7);
    }
    std::memset(buffer.data(), 0xFF, 8); // only the low 32 bits are the type
    buffer[0] = 3;
    buffer[1] = buffer[2] = buffer[3] = 0;
    ASSERT_EQ(KAVO_MsgSnd(id, buffer.data(), 300, 0), 0);
    ASSERT_EQ(Send(id, 2, "first"), 0);

    void *message = reinterpret_cast<void *>(1);
    ASSERT_EQ(KAVO_MsgTake(id, -5, 0, KAVO_IPC_NOWAIT, &message), 6);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(static_cast<const char *>(message) + 8, "first");
    KAVO_MsgFreeTaken(message);

    ASSERT_EQ(KAVO_MsgTake(id, 3, 0, KAVO_IPC_NOWAIT, &message), 300);
    uint64_t type = 0;
    std::memcpy(&type, message, sizeof(type));
    EXPECT_EQ(type, 3U);
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t *>(message) + 8, buffer.data() + 8, 300), 0);
    KAVO_MsgFreeTaken(message);

    KAVO_MsgQueueStat stat{};
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_STAT, &stat), 0);
    EXPECT_EQ(stat.msgCount, 0U);
    EXPECT_EQ(stat.byteCount, 0U);
    EXPECT_EQ(KAVO_MsgTake(id, -5, 0, KAVO_IPC_NOWAIT, &message), -1);
    EXPECT_EQ(KAVO_GetErrno(), ENOMSG);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(KAVO_MsgTake(id, 0, 0, KAVO_IPC_NOWAIT, &message), -1) << "type 0";
    EXPECT_EQ(KAVO_GetErrno(), EINVAL);
    KAVO_MsgFreeTaken(nullptr);
}

TEST_F(QueueTest, RangeReceiveTakesLowestTypeAndExactReceiveTheRest)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    ASSERT_EQ(Send(id, 7, "seven"), 0);
    ASSERT_EQ(Send(id, 3, "three"), 0);
    ASSERT_EQ(Send(id, 2, "two"), 0);
    ASSERT_EQ(Send(id, 2, "two-b"), 0);

    Msg out{};
    ASSERT_EQ(KAVO_MsgRcv(id, &out, sizeof(out.data), -5, 0, KAVO_IPC_NOWAIT), 4);
    EXPECT_STREQ(out.data, "two");
    ASSERT_EQ(KAVO_MsgRcv(id, &out, sizeof(out.data), -5, 0, KAVO_IPC_NOWAIT), 6);
    EXPECT_STREQ(out.data, "two-b") << "oldest of equal types first";
    ASSERT_EQ(KAVO_MsgRcv(id, &out, sizeof(out.data), -5, 0, KAVO_IPC_NOWAIT), 6);
    EXPECT_STREQ(out.data, "three");
    EXPECT_EQ(KAVO_MsgRcv(id, &out, sizeof(out.data), -5, 0, KAVO_IPC_NOWAIT), -1) << "type 7 is out of range";
    EXPECT_EQ(KAVO_GetErrno(), ENOMSG);
    ASSERT_EQ(KAVO_MsgRcv(id, &out, sizeof(out.data), 7, 0, KAVO_IPC_NOWAIT), 6);
    EXPECT_STREQ(out.data, "seven");
    EXPECT_EQ(static_cast<int32_t>(out.type), 7);
}

TEST_F(QueueTest, ShortBufferGetsPrefixAndFullLength)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    ASSERT_EQ(Send(id, 1, "abcdefgh"), 0);
    Msg out{};
    EXPECT_EQ(KAVO_MsgRcv(id, &out, 3, 1, 0, KAVO_IPC_NOWAIT), 9);
    EXPECT_EQ(std::string(out.data, 3), "abc");
    EXPECT_EQ(out.data[3], '\0');
}

struct BadCall {
    const char *what;
    int32_t type;
    bool nullBuffer;
};

class QueueBadReceiveTest : public QueueTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(QueueBadReceiveTest, IsRefused)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    ASSERT_EQ(Send(id, 0, "zero"), 0);
    Msg out{};
    const BadCall &call = GetParam();
    EXPECT_EQ(KAVO_MsgRcv(id, call.nullBuffer ? nullptr : &out, sizeof(out.data), call.type, 0, KAVO_IPC_NOWAIT), -1);
}

INSTANTIATE_TEST_SUITE_P(Types, QueueBadReceiveTest,
                         ::testing::Values(BadCall{"TypeZero", 0, false}, BadCall{"TypeMinusSix", -6, false},
                                           BadCall{"NullBuffer", -5, true}),
                         [](const auto &info) { return std::string(info.param.what); });

TEST_F(QueueTest, BadControlAndUnknownIdsAreRefused)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    KAVO_MsgQueueStat stat{};
    EXPECT_EQ(KAVO_MsgCtl(id, KAVO_IPC_STAT, nullptr), -1);
    EXPECT_EQ(KAVO_MsgCtl(0, KAVO_IPC_STAT, &stat), -1);
    EXPECT_EQ(KAVO_MsgCtl(id, 3, &stat), -1);
    EXPECT_EQ(KAVO_MsgCtl(0xFFFF, KAVO_IPC_STAT, &stat), -1);
    EXPECT_EQ(Send(0xFFFF, 2, "x"), -1);
    EXPECT_EQ(KAVO_MsgSnd(id, nullptr, 1, 0), -1);
}

TEST_F(QueueTest, NoWaitReceiveOnEmptyQueueFailsWithEnomsg)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    Msg out{};
    KAVO_SetErrno(0);
    EXPECT_EQ(KAVO_MsgRcv(id, &out, sizeof(out.data), -5, 0, KAVO_IPC_NOWAIT), -1);
    EXPECT_EQ(KAVO_GetErrno(), ENOMSG);
}

TEST_F(QueueTest, TimedReceiveTimesOutWhileOtherTypesArrive)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    std::atomic<bool> stop{false};
    std::thread sender([&]() {
        while (!stop.load()) {
            (void)Send(id, 9, "other");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    Msg out{};
    auto start = Clock::now();
    int32_t ret = KAVO_MsgRcv(id, &out, sizeof(out.data), 8, 250, 0);
    int64_t spent = MsSince(start);
    stop.store(true);
    sender.join();
    EXPECT_EQ(ret, -1);
    EXPECT_GE(spent, 249);
    EXPECT_LT(spent, 2000);
}

TEST_F(QueueTest, BlockedReceiverIsWokenBySend)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    Msg out{};
    std::atomic<int32_t> got{-2};
    std::thread receiver([&]() { got.store(KAVO_MsgRcv(id, &out, sizeof(out.data), 4, 5000, 0)); });
    ASSERT_TRUE(WaitReceivers(id, 1));
    auto start = Clock::now();
    ASSERT_EQ(Send(id, 4, "wake"), 0);
    receiver.join();
    EXPECT_EQ(got.load(), 5);
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_STREQ(out.data, "wake");
}

// A quiet send queues the message without waking the blocked receiver
// (it stays counted as waiting); the wake-up call then hands it over.
TEST_F(QueueTest, QuietSendWaitsForTheWakeUp)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    Msg out{};
    std::atomic<int32_t> got{-2};
    std::thread receiver([&]() { got.store(KAVO_MsgRcv(id, &out, sizeof(out.data), 4, 5000, 0)); });
    ASSERT_TRUE(WaitReceivers(id, 1));
    Msg msg{};
    msg.type = 4;
    std::strncpy(msg.data, "piece", sizeof(msg.data) - 1);
    ASSERT_EQ(KAVO_MsgSnd(id, &msg, 6, KAVO_MSG_SND_QUIET), 0);
    KAVO_MsgQueueStat stat{};
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_STAT, &stat), 0);
    EXPECT_EQ(stat.msgCount, 1u);
    EXPECT_EQ(stat.waitingReceivers, 1u) << "a quiet send must not take the waiter";
    EXPECT_EQ(got.load(), -2);
    ASSERT_EQ(KAVO_MsgWake(id, 4), 0);
    receiver.join();
    EXPECT_EQ(got.load(), 6);
    EXPECT_STREQ(out.data, "piece");
    EXPECT_EQ(KAVO_MsgWake(0x7FFF, 4), -1) << "unknown queue";
}

// Several threads wait on one queue, each for its own exact type; each gets
// its own message whatever the order of sending.
TEST_F(QueueTest, ConcurrentExactWaitersEachGetTheirOwnType)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    constexpr int kThreads = 6;
    std::vector<std::thread> threads;
    std::vector<std::string> got(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i]() {
            Msg out{};
            if (KAVO_MsgRcv(id, &out, sizeof(out.data), 10 + i, 5000, 0) > 0) {
                got[i] = out.data;
            }
        });
    }
    ASSERT_TRUE(WaitReceivers(id, kThreads)) << "every receiver waits before anything is sent";
    for (int i = kThreads - 1; i >= 0; --i) {
        ASSERT_EQ(Send(id, 10 + i, ("for-" + std::to_string(i)).c_str()), 0);
    }
    for (auto &thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(got[i], "for-" + std::to_string(i));
    }
}

TEST_F(QueueTest, RemovedQueueStaysUsableByItsWaiterUntilItLetsGo)
{
    int32_t id = NewQueue();
    ASSERT_NE(id, -1);
    Msg out{};
    std::atomic<int32_t> got{-2};
    std::thread receiver([&]() { got.store(KAVO_MsgRcv(id, &out, sizeof(out.data), -5, 5000, 0)); });
    ASSERT_TRUE(WaitReceivers(id, 1));
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_RMID, nullptr), 0);
    ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_RMID, nullptr), 0) << "a second removal lets go of nothing more";
    // Still found while the receiver holds it.
    ASSERT_EQ(Send(id, 2, "late"), 0);
    receiver.join();
    EXPECT_EQ(got.load(), 5);
    EXPECT_STREQ(out.data, "late");
    KAVO_MsgQueueStat stat{};
    EXPECT_EQ(KAVO_MsgCtl(id, KAVO_IPC_STAT, &stat), -1) << "freed once its last user let go";
}

TEST(ShmTest, OneSegmentPerKeyWithAttachCounting)
{
    ASSERT_EQ(KAVO_ShmReset(), 0);
    EXPECT_EQ(KAVO_ShmGet(-1, 100), -1);
    ASSERT_EQ(KAVO_ShmGet(77, 0), 77);
    EXPECT_EQ(KAVO_ShmAt(77), nullptr) << "a size-0 segment has no block";
    EXPECT_EQ(KAVO_ShmGet(78, 100), -1) << "another key while one is recorded";
    ASSERT_EQ(KAVO_ShmReset(), 0);

    ASSERT_EQ(KAVO_ShmGet(77, 128), 77);
    EXPECT_EQ(KAVO_ShmGet(77, 4), 77) << "the recorded size stays";
    auto *block = static_cast<uint8_t *>(KAVO_ShmAt(77));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[127], 0);
    EXPECT_EQ(KAVO_ShmAt(77), block);
    EXPECT_EQ(KAVO_ShmAt(78), nullptr);
    int other = 0;
    EXPECT_EQ(KAVO_ShmDt(&other), 1);
    EXPECT_EQ(KAVO_ShmDt(block), 0);
    EXPECT_EQ(KAVO_ShmDt(block), 0);
    EXPECT_EQ(KAVO_ShmDt(block), 1) << "nothing attached any more";
    EXPECT_EQ(KAVO_ShmCtl(78, KAVO_IPC_RMID), 1);
    EXPECT_EQ(KAVO_ShmCtl(77, KAVO_IPC_STAT), 1);
    EXPECT_EQ(KAVO_ShmCtl(77, KAVO_IPC_RMID), 0);
    EXPECT_EQ(KAVO_ShmAt(77), nullptr);
    EXPECT_EQ(KAVO_ShmGet(78, 8), 78) << "a removed segment frees the registry";
    ASSERT_EQ(KAVO_ShmReset(), 0);
}

// Drives the process's id counter to its end; later queues of this process
// take ids 1 to 32.
TEST_F(QueueTest, IdsWrapToLowestFreeIdAfterTheLastOne)
{
    int32_t id = 0;
    do {
        id = KAVO_MsgGet(0, 0x3FF);
        ASSERT_NE(id, -1);
        ASSERT_EQ(KAVO_MsgCtl(id, KAVO_IPC_RMID, nullptr), 0);
    } while (id < KAVO_MSGQ_MAX_ID);
    EXPECT_EQ(NewQueue(), 1);
    EXPECT_EQ(NewQueue(), 2);
    ASSERT_EQ(KAVO_MsgCtl(1, KAVO_IPC_RMID, nullptr), 0);
    ids_.erase(ids_.begin());
    EXPECT_EQ(NewQueue(), 1);
    while (ids_.size() < KAVO_MSGQ_MAX_QUEUES) {
        ASSERT_NE(NewQueue(), -1);
    }
    EXPECT_EQ(KAVO_MsgGet(0, 0x3FF), -1) << "ids 1 to 32 all live";
}

}  // namespace
