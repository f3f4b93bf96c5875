// The packet pool: growth to its limit, trimming of idle buffers, the
// external allocator, the lost-packets report and reference counts shared
// between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "vrtp/packet/buffer_pool.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::PacketPool;
using vrtp::PacketWrapper;
using vrtp_test::TestLog;

// Takes buffers from PacketPool, adds and releases references, and checks the pool's counters, the
// identity of the wrappers handed out and the logged text. Each test makes a stream lock before
// its successful acquisitions, because AcquireBuffer answers null for an index without one. Two
// tests route the pool's memory through TrackMalloc and TrackFree, which share the set g_live;
// there the pool lives in an inner block, so its destructor has run before leftovers are judged.
class BufferPoolTest : public ::testing::Test {
protected:
    void SetUp() override { TestLog::Install(VRTP_LOG_INFO); }
    void TearDown() override { TestLog::Install(VRTP_LOG_NONE); }
};

TEST_F(BufferPoolTest, GrowsToItsLimitThenRefuses)
{
    PacketPool pool;
    ASSERT_TRUE(pool.CreateStreamLock(0));
    EXPECT_EQ(pool.AllocatedCount(), 500U);
    EXPECT_EQ(pool.FreeCount(), 500U);
    EXPECT_EQ(pool.MaxCount(), 5000U);
    std::vector<PacketWrapper *> held;
    for (int i = 0; i < 5000; ++i) {
        PacketWrapper *w = pool.AcquireBuffer(0);
        ASSERT_NE(w, nullptr) << i;
        held.push_back(w);
    }
    EXPECT_EQ(pool.AllocatedCount(), 5000U);
    EXPECT_FALSE(TestLog::Get().Contains("No enough buffer"));
    EXPECT_EQ(pool.AcquireBuffer(0), nullptr);
    EXPECT_TRUE(TestLog::Get().Contains("No enough buffer"));
    // Every record is distinct and ready: reset members, its stream's lock.
    std::set<vrtp::RtpPacket *> records;
    for (PacketWrapper *w : held) {
        records.insert(w->m_buffer);
        // An acquired buffer starts with no reference, and a sole holder may Release it without
        // AddRef, as is done below.
        EXPECT_EQ(w->refCount, 0);
    }
    // A set keeps one of several equal pointers, so 5000 entries mean that no two wrappers share a
    // record.
    EXPECT_EQ(records.size(), 5000U);
    EXPECT_EQ(held[0]->m_buffer->payloadType, 255);
    EXPECT_EQ(held[0]->m_buffer->streamIndex, VRTP_ID_UNSET);
    EXPECT_EQ(held[0]->m_buffer->packetId.streamId, VRTP_ID_UNSET);
    // One released buffer can be taken again.
    held.back()->Release();
    held.back() = pool.AcquireBuffer(0);
    ASSERT_NE(held.back(), nullptr);
    for (PacketWrapper *w : held) {
        w->Release();
    }
    // Idle buffers beyond 1000 were destroyed on the way.
    EXPECT_LE(pool.FreeCount(), 1000U);
    EXPECT_EQ(pool.FreeCount(), pool.AllocatedCount());
    // A larger limit (more streams) lets the pool grow again.
    pool.SetMaxCount(10000);
    EXPECT_EQ(pool.MaxCount(), 10000U);
}

TEST_F(BufferPoolTest, ThousandAndOneIdleDestroysTheHundredOldest)
{
    PacketPool pool;
    ASSERT_TRUE(pool.CreateStreamLock(3));
    std::vector<PacketWrapper *> held;
    for (int i = 0; i < 1001; ++i) {
        held.push_back(pool.AcquireBuffer(3));
        ASSERT_NE(held.back(), nullptr);
    }
    // 500 at start, six steps of 100: 1100 made, 99 idle.
    EXPECT_EQ(pool.AllocatedCount(), 1100U);
    EXPECT_EQ(pool.FreeCount(), 99U);
    // Indices 0 to 900 go back: 99 + 901 = 1000 idle, which is still within the limit, so nothing
    // is destroyed yet.
    for (int i = 0; i < 901; ++i) {
        held[static_cast<size_t>(i)]->Release();
    }
    EXPECT_EQ(pool.FreeCount(), 1000U);
    EXPECT_EQ(pool.AllocatedCount(), 1100U);
    held[901]->Release();  // 1001 idle: the 100 oldest go
    // 1001 - 100 = 901. Only 99 of the idle buffers had never been handed out, so at least one of
    // held[0] to held[900] is gone and those pointers must not be used again.
    EXPECT_EQ(pool.FreeCount(), 901U);
    EXPECT_EQ(pool.AllocatedCount(), 1000U);
    // The newest idle one is handed out next.
    PacketWrapper *again = pool.AcquireBuffer(3);
    EXPECT_EQ(again, held[901]);
    again->Release();
    // Buffer 901 went back through again, so the loop starts after it; 901 idle plus these 99 make
    // 1000 and trigger no trimming.
    for (size_t i = 902; i < held.size(); ++i) {
        held[i]->Release();
    }
}

TEST_F(BufferPoolTest, ReferenceCountReturnsOnLastRelease)
{
    PacketPool pool;
    ASSERT_TRUE(pool.CreateStreamLock(1));
    EXPECT_EQ(pool.AcquireBuffer(2), nullptr);   // no lock made for index 2
    EXPECT_EQ(pool.AcquireBuffer(64), nullptr);  // out of range
    EXPECT_FALSE(pool.CreateStreamLock(64));
    PacketWrapper *w = pool.AcquireBuffer(1);
    ASSERT_NE(w, nullptr);
    const uint32_t idle = pool.FreeCount();
    w->AddRef();
    w->AddRef();
    w->AddRef();
    w->Release();
    w->Release();
    EXPECT_EQ(pool.FreeCount(), idle);
    EXPECT_EQ(w->refCount, 1);
    w->Release();
    EXPECT_EQ(pool.FreeCount(), idle + 1);
    // The wrapper can still be read after its last Release: it lies idle in the pool, which holds
    // too few idle buffers to trim.
    EXPECT_EQ(w->refCount, 0);
}

// A tracking allocator: what the pool takes through the pair and gives back.
std::mutex g_allocMutex;
// Blocks handed out and not yet freed. The allocator functions change it under g_allocMutex; the
// tests read it directly, having started no threads of their own.
std::set<void *> g_live;
size_t g_allocations = 0;

void *TrackMalloc(uint32_t size)
{
    void *p = ::operator new(size);
    std::lock_guard<std::mutex> hold(g_allocMutex);
    g_live.insert(p);
    ++g_allocations;
    return p;
}

// Erases the block before deleting it: once deleted, its address could come back from a
// TrackMalloc on another thread, and a late erase would drop that live block. An unknown or
// already freed pointer erases 0 entries, which fails the test.
void TrackFree(void *p)
{
    {
        std::lock_guard<std::mutex> hold(g_allocMutex);
        EXPECT_EQ(g_live.erase(p), 1U) << "freed a block the pair did not give";
    }
    ::operator delete(p);
}

// Frees what a pool left behind as raw memory, without destructors, and resets the tracking for
// the next test. Call it only once the pool is gone.
void FreeLeftovers()
{
    std::lock_guard<std::mutex> hold(g_allocMutex);
    for (void *p : g_live) {
        ::operator delete(p);
    }
    g_live.clear();
    g_allocations = 0;
}

TEST_F(BufferPoolTest, ExternalAllocatorTakesEveryBlock)
{
    TestLog::Install(VRTP_LOG_INFO, &TrackMalloc, &TrackFree);
    {
        PacketPool pool;
        ASSERT_TRUE(pool.CreateStreamLock(0));
        // The 500 records made at start come from the pair.
        EXPECT_EQ(g_live.size(), 500U);
        PacketWrapper *w = pool.AcquireBuffer(0);
        ASSERT_NE(w, nullptr);
        // A fresh wrapper and record per acquisition; the idle ones stay.
        EXPECT_EQ(g_live.size(), 502U);
        EXPECT_EQ(pool.FreeCount(), 500U);
        EXPECT_TRUE(g_live.count(w) == 1 && g_live.count(w->m_buffer) == 1);
        EXPECT_EQ(w->m_buffer->payloadType, 255);
        w->Release();
        EXPECT_EQ(pool.FreeCount(), 501U);
    }
    EXPECT_TRUE(g_live.empty());
    EXPECT_FALSE(TestLog::Get().Contains("lost"));
    FreeLeftovers();
}

TEST_F(BufferPoolTest, DestructionReportsBuffersNeverReturned)
{
    TestLog::Install(VRTP_LOG_INFO, &TrackMalloc, &TrackFree);
    {
        PacketPool pool;
        ASSERT_TRUE(pool.CreateStreamLock(0));
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(pool.AcquireBuffer(0), nullptr);
        }
        pool.AcquireBuffer(0)->Release();
    }
    EXPECT_TRUE(TestLog::Get().Contains("lost 4 packets!!!"));
    // The four lost wrappers and their records are still out.
    EXPECT_EQ(g_live.size(), 8U);
    FreeLeftovers();
}

TEST_F(BufferPoolTest, HoldersOnSeveralThreadsShareBuffers)
{
    PacketPool pool;
    for (uint32_t s = 0; s < 3; ++s) {
        ASSERT_TRUE(pool.CreateStreamLock(s));
    }
    // Each builder thread hands every packet to two consumers (say pacing and
    // the retransmission store), which release it on their own threads.
    std::mutex queueMutex;
    std::deque<PacketWrapper *> queues[2];
    std::atomic<int> producersLeft{3};
    std::vector<std::thread> threads;
    for (uint32_t s = 0; s < 3; ++s) {
        threads.emplace_back([&, s] {
            for (int i = 0; i < 2000; ++i) {
                PacketWrapper *w = pool.AcquireBuffer(s);
                // Null means the pool is at its limit while the consumers lag; the packet is
                // skipped and owes no Release.
                if (w == nullptr) {
                    continue;
                }
                // All three references are taken before the wrapper is queued. With fewer, a
                // consumer's Release could bring the count to 0 and return the buffer while
                // another holder still uses it.
                w->AddRef();  // the builder's own reference
                w->AddRef();
                w->AddRef();
                {
                    std::lock_guard<std::mutex> hold(queueMutex);
                    queues[0].push_back(w);
                    queues[1].push_back(w);
                }
                w->Release();
            }
            // Counted down after the last push, so a consumer that reads 0 knows that nothing more
            // will be queued.
            --producersLeft;
        });
    }
    for (int c = 0; c < 2; ++c) {
        threads.emplace_back([&, c] {
            for (;;) {
                PacketWrapper *w = nullptr;
                {
                    std::lock_guard<std::mutex> hold(queueMutex);
                    if (!queues[c].empty()) {
                        w = queues[c].front();
                        queues[c].pop_front();
                    }
                }
                if (w != nullptr) {
                    w->Release();
                } else if (producersLeft.load() == 0) {
                    // The queue may have been filled between the empty look above and the load of
                    // producersLeft, so it is looked at again before the thread leaves.
                    std::lock_guard<std::mutex> hold(queueMutex);
                    if (queues[c].empty()) {
                        return;
                    }
                } else {
                    std::this_thread::yield();
                }
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(pool.FreeCount(), pool.AllocatedCount());
}

TEST_F(BufferPoolTest, CopyKeepsOffsetsAndHeaderMembers)
{
    PacketPool pool;
    ASSERT_TRUE(pool.CreateStreamLock(0));
    PacketWrapper *a = pool.AcquireBuffer(0);
    PacketWrapper *b = pool.AcquireBuffer(0);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    vrtp::RtpPacket &src = *a->m_buffer;
    for (uint32_t i = 0; i < vrtp::kRtpPacketDataSize; ++i) {
        // 7 is odd, so 256 neighbouring bytes all differ (index 37 gives 259, stored as 3) and a
        // shifted copy would show.
        src.data[i] = static_cast<uint8_t>(i * 7);
    }
    src.length = 300;
    // The pointer lies inside src.data; the copy must hold the same offset into its own array, or
    // it would point into a's buffer.
    src.payload = src.data + 28;
    src.payloadLength = 260;
    src.padding = nullptr;
    src.extLength = 16;
    src.sequenceNumber = 65000;
    src.timestamp = 90000;
    src.ssrc = 0x1234;
    src.marker = 1;
    src.payloadType = 96;
    src.isFec = 1;
    src.fecWordB = 77;
    src.packetId = {3, 4};
    src.timeMs = 555;       // not copied
    src.isKeyFrame = 1;     // not copied
    vrtp::RtpPacket &dst = *b->m_buffer;
    ASSERT_TRUE(vrtp::CopyRtpPacket(src, dst));
    EXPECT_EQ(0, memcmp(dst.data, src.data, vrtp::kRtpPacketDataSize));
    EXPECT_EQ(dst.payload, dst.data + 28);
    EXPECT_EQ(dst.padding, nullptr);
    EXPECT_EQ(dst.length, 300U);
    EXPECT_EQ(dst.sequenceNumber, 65000);
    EXPECT_EQ(dst.payloadType, 96);
    EXPECT_EQ(dst.fecWordB, 77U);
    EXPECT_EQ(dst.packetId.streamId, 4U);
    EXPECT_EQ(dst.timeMs, 0);
    EXPECT_EQ(dst.isKeyFrame, 0U);
    a->Release();
    b->Release();
}

}  // namespace
