// The packet pool over caller blocks: list invariants, release, growth and
// destruction.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "video_engine/netate/netate_packet_pool.h"

namespace vme_v_netate {
namespace {

class PacketPool : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_block.resize(500);
        ASSERT_EQ(VME_NetATE_PacketPool_Create(500, m_block.data(), &m_pool), 0);
        ASSERT_NE(m_pool, nullptr);
    }
    void TearDown() override { VME_NetATE_PacketPool_Destroy(m_pool); }

    std::vector<NetatePacketNode> m_block;
    VME_NetATE_PacketPool *m_pool = nullptr;
};

TEST_F(PacketPool, CreateZeroesAndOwnsEverySlot)
{
    EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(m_pool), 500u);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(m_pool), 0u);
    // First in, first out: the slots come back in block order.
    for (int i = 0; i < 3; ++i) {
        NetatePacketNode *slot = nullptr;
        ASSERT_EQ(VME_NetATE_PacketPool_GetEmptyPack(m_pool, &slot), 0);
        EXPECT_EQ(slot, &m_block[static_cast<size_t>(i)]);
        EXPECT_EQ(slot->pOwner, m_pool);
        EXPECT_EQ(slot->pNext, nullptr);
        EXPECT_EQ(slot->pPrev, nullptr);
        EXPECT_EQ(slot->uiPkLen, 0u);
        ASSERT_EQ(VME_NetATE_PacketPool_Release(slot), 0);
    }
    VME_NetATE_PacketPool *none = reinterpret_cast<VME_NetATE_PacketPool *>(1);
    EXPECT_EQ(VME_NetATE_PacketPool_Create(4, nullptr, &none), -1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(VME_NetATE_PacketPool_Create(4, m_block.data(), nullptr), -1);
}

TEST_F(PacketPool, EmptyFreeListGivesMinusOneAndChangesNothing)
{
    std::vector<NetatePacketNode *> held;
    NetatePacketNode *slot = nullptr;
    while (VME_NetATE_PacketPool_GetEmptyPack(m_pool, &slot) == 0) {
        ASSERT_EQ(VME_NetATE_PacketPool_PutUsed(m_pool, slot), 0);
        held.push_back(slot);
    }
    ASSERT_EQ(held.size(), 500u);
    slot = reinterpret_cast<NetatePacketNode *>(0x1234);
    EXPECT_EQ(VME_NetATE_PacketPool_GetEmptyPack(m_pool, &slot), -1);
    EXPECT_EQ(slot, reinterpret_cast<NetatePacketNode *>(0x1234));
    EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(m_pool), 0u);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(m_pool), 500u);
    // The used list keeps insertion order and its links are consistent.
    NetatePacketNode *walk = m_pool->pUsedList->pFirst;
    uint32_t count = 0;
    NetatePacketNode *previous = nullptr;
    while (walk != nullptr) {
        EXPECT_EQ(walk->pPrev, previous);
        EXPECT_EQ(walk, held[count]);
        previous = walk;
        walk = walk->pNext;
        ++count;
    }
    EXPECT_EQ(count, 500u);
    EXPECT_EQ(m_pool->pUsedList->pLast, held.back());

    NetatePacketNode *taken = nullptr;
    ASSERT_EQ(VME_NetATE_PacketPool_TakeUsed(m_pool, &taken), 0);
    EXPECT_EQ(taken, held.front());
    EXPECT_EQ(m_pool->pUsedList->pFirst->pPrev, nullptr);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(m_pool), 499u);
    ASSERT_EQ(VME_NetATE_PacketPool_Release(taken), 0);
    EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(m_pool), 1u);
}

TEST_F(PacketPool, ReleasedSlotIsClearedButKeepsOwnerAndSliceFacts)
{
    NetatePacketNode *slot = nullptr;
    ASSERT_EQ(VME_NetATE_PacketPool_GetEmptyPack(m_pool, &slot), 0);
    std::memset(slot->data, 0xAB, sizeof(slot->data));
    slot->uiPkLen = 1500;
    slot->iFrameType = 3;
    slot->bIsFec = 1;
    slot->bPicStart = 1;
    slot->bConsumed = 1;
    slot->uiTimeStamp = 9000;
    ASSERT_EQ(VME_NetATE_PacketPool_PutUsed(m_pool, slot), 0);
    NetatePacketNode *taken = nullptr;
    ASSERT_EQ(VME_NetATE_PacketPool_TakeUsed(m_pool, &taken), 0);
    ASSERT_EQ(VME_NetATE_PacketPool_Release(taken), 0);
    for (uint8_t byte : slot->data) {
        ASSERT_EQ(byte, 0);
    }
    EXPECT_EQ(slot->uiPkLen, 0u);
    EXPECT_EQ(slot->iFrameType, 0);
    EXPECT_EQ(slot->bIsFec, 0);
    EXPECT_EQ(slot->bPicStart, 0);
    EXPECT_EQ(slot->bConsumed, 0);
    EXPECT_EQ(slot->pOwner, m_pool);
    EXPECT_EQ(m_pool->pFreeList->pLast, slot);  // back at the end
    EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(m_pool), 500u);

    NetatePacketNode *empty = nullptr;
    EXPECT_EQ(VME_NetATE_PacketPool_TakeUsed(m_pool, &empty), -1);
    NetatePacketNode foreign{};
    EXPECT_EQ(VME_NetATE_PacketPool_Release(&foreign), -1);
    EXPECT_EQ(VME_NetATE_PacketPool_PutUsed(m_pool, &foreign), -1);
}

TEST_F(PacketPool, AddedBlockLetsFifteenHundredSlotsBeUsed)
{
    std::vector<NetatePacketNode> more(1000);
    ASSERT_EQ(VME_NetATE_PacketPool_AddBlock(m_pool, 1000, more.data()), 0);
    EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(m_pool), 1500u);
    NetatePacketNode *slot = nullptr;
    uint32_t fromNewBlock = 0;
    while (VME_NetATE_PacketPool_GetEmptyPack(m_pool, &slot) == 0) {
        EXPECT_EQ(slot->pOwner, m_pool);
        fromNewBlock += (slot >= more.data() && slot < more.data() + more.size()) ? 1 : 0;
        ASSERT_EQ(VME_NetATE_PacketPool_PutUsed(m_pool, slot), 0);
    }
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(m_pool), 1500u);
    EXPECT_EQ(fromNewBlock, 1000u);
    EXPECT_EQ(VME_NetATE_PacketPool_AddBlock(nullptr, 1, more.data()), -1);
    // Destroy in TearDown leaves every slot without owner; check here.
    VME_NetATE_PacketPool_Destroy(m_pool);
    m_pool = nullptr;
    EXPECT_EQ(more[0].pOwner, nullptr);
    EXPECT_EQ(m_block[499].pOwner, nullptr);
    EXPECT_EQ(VME_NetATE_PacketPool_Release(&more[0]), -1);
}

TEST_F(PacketPool, ThreadsTakingAndReleasingKeepTheCounts)
{
    auto worker = [this] {
        for (int i = 0; i < 2000; ++i) {
            NetatePacketNode *slot = nullptr;
            if (VME_NetATE_PacketPool_GetEmptyPack(m_pool, &slot) == 0) {
                VME_NetATE_PacketPool_PutUsed(m_pool, slot);
            }
            NetatePacketNode *taken = nullptr;
            if (VME_NetATE_PacketPool_TakeUsed(m_pool, &taken) == 0) {
                VME_NetATE_PacketPool_Release(taken);
            }
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
    EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(m_pool) + VME_NetATE_PacketPool_UsedCount(m_pool), 500u);
}

}  // namespace
}  // namespace vme_v_netate
