// Packet and PCM pools.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "audio_engine/os/vme_os.h"
#include "audio_engine/pool/vme_pool.h"

namespace {

// Drives the packet pool and the PCM pool through their create, take or write, queue, read, free
// and destroy calls. Tests build their own small pools, so running out of buffers is easy to reach
// and counts can be checked exactly. A packet or node taken out of a pool goes back through its
// free call before the pool is destroyed, while queued ones are left to the destroy call. The
// fixture then expects the count of live memory resources to be zero.
class VmePoolTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0); }
};

TEST_F(VmePoolTest, PoolOfNGivesExactlyNPacketsUntilOneIsFreed)
{
    VME_PacketPool *pool = nullptr;
    ASSERT_EQ(VME_PacketPool_Create(&pool, 30), 0);
    std::vector<VME_PACKET_STRU *> taken;
    VME_PACKET_STRU *packet = nullptr;
    // Ends only at the first refusal, so the size check below sees a pool that hands out too many
    // as well as too few.
    while (VME_Packet_GetEmptyPack(pool, &packet) == 0) {
        taken.push_back(packet);
    }
    EXPECT_EQ(taken.size(), 30U);
    EXPECT_EQ(taken[0]->uiLength, 0U);
    VME_PacketPool_FreePack(taken.back());
    // Drops the freed pointer, otherwise the last loop would free that packet a second time.
    taken.pop_back();
    ASSERT_EQ(VME_Packet_GetEmptyPack(pool, &packet), 0);
    taken.push_back(packet);
    for (VME_PACKET_STRU *each : taken) {
        VME_PacketPool_FreePack(each);
    }
    VME_PacketPool_Destroy(pool);
}

TEST_F(VmePoolTest, QueueIsFirstInFirstOutAndDestroyFreesQueuedPackets)
{
    VME_PacketPool *pool = nullptr;
    ASSERT_EQ(VME_PacketPool_Create(&pool, 4), 0);
    for (uint32_t i = 0; i < 3; ++i) {
        VME_PACKET_STRU *packet = nullptr;
        ASSERT_EQ(VME_Packet_GetEmptyPack(pool, &packet), 0);
        packet->uiLength = i + 1;
        VME_PacketPool_PutPack(pool, packet);
    }
    int32_t count = 0;
    VME_PacketPool_GetCount(pool, &count);
    EXPECT_EQ(count, 3);
    VME_PACKET_STRU *first = nullptr;
    ASSERT_EQ(VME_PacketPool_GetPack(pool, &first), 0);
    EXPECT_EQ(first->uiLength, 1U);
    VME_PacketPool_FreePack(first);
    VME_PacketPool_Destroy(pool);  // two packets still queued
}

TEST_F(VmePoolTest, FreedPacketGoesBackToItsOwnPool)
{
    VME_PacketPool *a = nullptr;
    VME_PacketPool *b = nullptr;
    ASSERT_EQ(VME_PacketPool_Create(&a, 1), 0);
    ASSERT_EQ(VME_PacketPool_Create(&b, 1), 0);
    VME_PACKET_STRU *packet = nullptr;
    ASSERT_EQ(VME_Packet_GetEmptyPack(a, &packet), 0);
    // Pool b now queues a's only packet while its own single packet is still unused.
    VME_PacketPool_PutPack(b, packet);  // queued in another pool
    VME_PACKET_STRU *back = nullptr;
    ASSERT_EQ(VME_PacketPool_GetPack(b, &back), 0);
    VME_PacketPool_FreePack(back);
    VME_PACKET_STRU *again = nullptr;
    // Had the free gone to b, a would be empty here and b could hand out two packets below.
    EXPECT_EQ(VME_Packet_GetEmptyPack(a, &again), 0);
    EXPECT_EQ(again, packet);
    VME_PACKET_STRU *none = nullptr;
    VME_PACKET_STRU *own = nullptr;
    EXPECT_EQ(VME_Packet_GetEmptyPack(b, &own), 0);
    EXPECT_EQ(VME_Packet_GetEmptyPack(b, &none), -1);
    VME_PacketPool_FreePack(again);
    VME_PacketPool_FreePack(own);
    VME_PacketPool_Destroy(a);
    VME_PacketPool_Destroy(b);
}

TEST_F(VmePoolTest, FailedCreationLeavesNothing)
{
    static int calls = 0;
    calls = 0;
    // Only memory requests advance the counter, because the kind is tested first; the fifth one
    // fails.
    VME_OS_SetFailHook([](VME_OS_RES kind) -> int32_t { return kind == VME_OS_RES_MEMORY && ++calls == 5 ? 1 : 0; });
    // A non-null start value proves that the failed call itself writes the null.
    VME_PacketPool *pool = reinterpret_cast<VME_PacketPool *>(1);
    EXPECT_EQ(VME_PacketPool_Create(&pool, 10), -1);
    EXPECT_EQ(pool, nullptr);
    // Without the restart the count would already be at five or more, and the PCM pool's creation
    // would never meet the failure.
    calls = 0;
    VME_PCMPOOL_STRU *pcm = nullptr;
    EXPECT_EQ(VME_PCMPool_Create(&pcm, 10, 960), -1);
    EXPECT_EQ(pcm, nullptr);
    VME_OS_SetFailHook(nullptr);
    // Locks are checked here because TearDown counts memory only.
    EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_LOCK), 0);
    EXPECT_EQ(VME_PCMPool_Create(&pcm, 0, 960), -1);
}

// Each sample holds its own index, so the first sample of a buffer tells where in the frame it was
// cut.
std::vector<int16_t> Ramp(size_t samples)
{
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i) {
        pcm[i] = static_cast<int16_t>(i);
    }
    return pcm;
}

TEST_F(VmePoolTest, FrameLargerThanABufferSpansBuffersInOrder)
{
    VME_PCMPOOL_STRU *pool = nullptr;
    ASSERT_EQ(VME_PCMPool_Create(&pool, 3, 960), 0);
    std::vector<int16_t> pcm = Ramp(960);
    // 1920 bytes against buffers of 960 take two of the three; the second starts at sample 960 / 2
    // = 480.
    VME_AUDIO_FRAME_STRU frame {pcm.data(), 1920, 48000, 16, 1, 0, 1234, 7, 10};
    ASSERT_EQ(VME_PCMPool_Write(pool, &frame), 0);
    int32_t count = 0;
    VME_PCMPool_GetCount(pool, &count);
    EXPECT_EQ(count, 2);
    for (int part = 0; part < 2; ++part) {
        VME_PCM_NODE_STRU *node = nullptr;
        ASSERT_EQ(VME_PCMPool_Read(pool, &node), 0);
        EXPECT_EQ(node->iLength, 960);
        EXPECT_EQ(node->iFrequency, 48000);
        EXPECT_EQ(node->uiCaptureTime, 1234U);
        EXPECT_EQ(node->uiCaptureInterval, 10U);
        EXPECT_EQ(reinterpret_cast<int16_t *>(node->pucData)[0], part * 480);
        EXPECT_EQ(node->pstNext, nullptr);
        VME_PCMPool_FreeNode(node);
    }
    VME_PCM_NODE_STRU *none = reinterpret_cast<VME_PCM_NODE_STRU *>(1);
    EXPECT_EQ(VME_PCMPool_Read(pool, &none), -1);
    EXPECT_EQ(none, nullptr);
    VME_PCMPool_Destroy(pool);
}

TEST_F(VmePoolTest, FrameOutgrowingTheFreeBuffersQueuesWhatFitAndFails)
{
    VME_PCMPOOL_STRU *pool = nullptr;
    ASSERT_EQ(VME_PCMPool_Create(&pool, 2, 960), 0);
    std::vector<int16_t> pcm = Ramp(960);
    VME_AUDIO_FRAME_STRU half {pcm.data(), 960, 48000, 16, 1, 0, 0, 0, 0};
    ASSERT_EQ(VME_PCMPool_Write(pool, &half), 0);
    VME_AUDIO_FRAME_STRU whole {pcm.data(), 1920, 48000, 16, 1, 0, 0, 0, 0};
    // One buffer is free and two are needed: the first half stays queued, so the count is 2
    // despite the failure.
    EXPECT_EQ(VME_PCMPool_Write(pool, &whole), -1);
    int32_t count = 0;
    VME_PCMPool_GetCount(pool, &count);
    EXPECT_EQ(count, 2);
    VME_PCMPool_Destroy(pool);
}

TEST_F(VmePoolTest, ProducerAndConsumerThreadsPassEveryFrameOnce)
{
    constexpr int kFrames = 2000;
    VME_PCMPOOL_STRU *pool = nullptr;
    ASSERT_EQ(VME_PCMPool_Create(&pool, 8, 4), 0);
    std::thread producer([pool] {
        for (int32_t i = 0; i < kFrames;) {
            // The frame points at the loop counter, which changes after a successful write, so the
            // queued data must be a copy. Four bytes fill exactly one buffer, so a refused frame
            // can be retried without leaving a part behind.
            VME_AUDIO_FRAME_STRU frame {&i, 4, 16000, 16, 1, 0, 0, 0, 0};
            if (VME_PCMPool_Write(pool, &frame) == 0) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int32_t expected = 0;
    while (expected < kFrames) {
        VME_PCM_NODE_STRU *node = nullptr;
        if (VME_PCMPool_Read(pool, &node) != 0) {
            std::this_thread::yield();
            continue;
        }
        // Comparing with a running number catches a lost, repeated or reordered frame alike.
        ASSERT_EQ(*reinterpret_cast<int32_t *>(node->pucData), expected);
        expected++;
        VME_PCMPool_FreeNode(node);
    }
    // The producer uses the pool until its loop ends, so it is joined before the destroy.
    producer.join();
    VME_PCMPool_Destroy(pool);
}

}  // namespace
