// The jitter buffer's packet store: sequence order (also across the wrap),
// repeats replacing the stored copy, a full pool, and an x264 stream made at
// test time, packetised by our packetiser, reordered and duplicated, coming
// out of the queue in order with the slice facts of every picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "netate_jb_fixture.h"
#include "common/stable_order.h"
#include "video_engine/netate/netate_jb_input.h"

namespace vme_test {
namespace {

using namespace vme_v_netate;

class JbStore : public ::testing::Test {
protected:
    explicit JbStore(uint32_t slots = 64) : m_nodes(slots)
    {
        EXPECT_EQ(VME_NetATE_PacketPool_Create(slots, m_nodes.data(), &pool), 0);
        NetATE_JbSliceFactsReset(&facts);
    }
    ~JbStore() override { VME_NetATE_PacketPool_Destroy(pool); }

    int32_t Put(const Bytes &packet, NetATEJbPacketOut *out = nullptr, int32_t codec = kNetateCodecH264)
    {
        NetATEJbPacketIn in{packet.data(), static_cast<uint32_t>(packet.size()), 7, 12, 0, codec};
        NetATEJbPacketOut local{};
        return NetATE_JbInputPacket(pool, in, &facts, out != nullptr ? out : &local);
    }

    std::vector<uint16_t> QueueSeqs() const
    {
        std::vector<uint16_t> seqs;
        for (NetatePacketNode *p = pool->pUsedList->pFirst; p != nullptr; p = p->pNext) {
            seqs.push_back(NetATE_Read16(p->data + 2));
            if (p->pNext != nullptr) {
                EXPECT_EQ(p->pNext->pPrev, p);
            }
        }
        EXPECT_EQ(seqs.size(), pool->pUsedList->uiCount);
        return seqs;
    }

    std::vector<NetatePacketNode> m_nodes;
    VME_NetATE_PacketPool *pool = nullptr;
    NetATEJbSliceFacts facts;
};

TEST_F(JbStore, QueuesInSequenceOrder)
{
    struct Case {
        std::vector<uint16_t> arrival;
        std::vector<uint16_t> queued;
    } cases[] = {
        {{5, 3, 4}, {3, 4, 5}},
        {{65534, 65535, 0, 1}, {65534, 65535, 0, 1}},
        {{0, 65534, 1, 65535}, {65534, 65535, 0, 1}},
        {{10, 9, 8, 7, 6}, {6, 7, 8, 9, 10}},
        {{100, 102, 101, 104, 103}, {100, 101, 102, 103, 104}},
    };
    for (const Case &c : cases) {
        NetatePacketNode *slot = nullptr;
        while (VME_NetATE_PacketPool_TakeUsed(pool, &slot) == 0) {
            (void)VME_NetATE_PacketPool_Release(slot);
        }
        for (uint16_t seq : c.arrival) {
            ASSERT_EQ(Put(RtpPacket(seq, 3000, {0x41, 0x9A, 0x00})), 0);
        }
        EXPECT_EQ(QueueSeqs(), c.queued) << c.arrival.front();
        EXPECT_EQ(pool->pUsedList->pLast->pNext, nullptr);
        EXPECT_EQ(pool->pUsedList->pFirst->pPrev, nullptr);
    }
}

TEST_F(JbStore, RepeatReplacesTheStoredCopy)
{
    NetATEJbPacketOut first{};
    ASSERT_EQ(Put(RtpPacket(3, 3000, {0x41, 0x11}), &first), 0);
    ASSERT_EQ(Put(RtpPacket(4, 3000, {0x41, 0x22})), 0);
    const uint32_t freeBefore = VME_NetATE_PacketPool_FreeCount(pool);
    NetATEJbPacketOut again{};
    ASSERT_EQ(Put(RtpPacket(3, 3000, {0x41, 0x33, 0x44}), &again), 0);
    EXPECT_EQ(again.repeat, 1);
    EXPECT_EQ(again.slot, first.slot);
    EXPECT_EQ(QueueSeqs(), (std::vector<uint16_t>{3, 4}));
    EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(pool), freeBefore);
    EXPECT_EQ(first.slot->uiPkLen, 15u);
    EXPECT_EQ(first.slot->data[13], 0x33);
    // Taken into a frame: only the payload is replaced, the header stays.
    first.slot->bConsumed = 1;
    ASSERT_EQ(Put(RtpPacket(3, 3000, {0x41, 0x55, 0x66}, true), &again), 0);
    EXPECT_EQ(again.repeat, 1);
    EXPECT_EQ(first.slot->data[1] & 0x80, 0);
    EXPECT_EQ(first.slot->data[13], 0x55);
}

TEST_F(JbStore, RefusesBadPacketsAndReportsAFullPool)
{
    const Bytes good = RtpPacket(1, 3000, {0x67, 0x42});
    NetATEJbPacketOut out{};
    NetATEJbPacketIn in{good.data(), static_cast<uint32_t>(good.size()), 0, 12, 0, kNetateCodecH264};
    NetATEJbPacketIn tooLong = in;
    tooLong.length = kNetatePacketSize + 1;
    NetATEJbPacketIn headerPast = in;
    headerPast.headerLen = static_cast<uint16_t>(good.size() + 1);
    NetATEJbPacketIn shortPacket = in;
    shortPacket.length = 11;
    for (const NetATEJbPacketIn &bad : {tooLong, headerPast, shortPacket}) {
        EXPECT_EQ(NetATE_JbInputPacket(pool, bad, &facts, &out), -1);
    }
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pool), 0u);
    EXPECT_EQ(NetATE_JbInputPacket(pool, in, &facts, &out), 0);
    EXPECT_EQ(out.keyMaterial, 1);
    EXPECT_EQ(out.slot->iFrameType, 3);
    for (uint16_t seq = 2; seq <= 64; ++seq) {
        ASSERT_EQ(Put(RtpPacket(seq, 6000, {0x41, 0x9A})), 0);
    }
    EXPECT_EQ(Put(RtpPacket(65, 6000, {0x41, 0x9A})), kNetateJbNoSlot);
    EXPECT_EQ(VME_NetATE_PacketPool_UsedCount(pool), 64u);
}

class JbStoreStream : public JbStore {
protected:
    JbStoreStream() : JbStore(600) {}
};

TEST_F(JbStoreStream, ReorderedAndDuplicatedPacketsComeOutInOrderWithSliceFacts)
{
    const StreamPackets &src = H264Packets();
    ASSERT_EQ(src.frames, 20u);
    ASSERT_GT(src.packets.size(), src.frames);
    Depacketiser inOrder(true);
    for (const Bytes &p : src.packets) {
        inOrder.Add(p);
    }

    // Shuffled within windows of 5, every third packet sent twice.
    std::vector<size_t> order;
    std::mt19937 rng(101);
    for (size_t at = 0; at < src.packets.size(); at += 5) {
        std::vector<size_t> window;
        for (size_t i = at; i < std::min(at + 5, src.packets.size()); ++i) {
            window.push_back(i);
            if (i % 3 == 0) {
                window.push_back(i);
            }
        }
        std::shuffle(window.begin(), window.end(), rng);
        // A PPS is read only with an SPS stored: keep the SPS first.
        auto isSps = [&](size_t i) { return NalType(src.packets[i]) == 7; };
        dodada_test::StablePartition(window, isSps);
        order.insert(order.end(), window.begin(), window.end());
    }
    size_t repeats = 0;
    for (size_t i : order) {
        NetATEJbPacketOut out{};
        RtpView v;
        ASSERT_TRUE(ParseRtp(src.packets[i], &v));
        NetATEJbPacketIn in{src.packets[i].data(), static_cast<uint32_t>(src.packets[i].size()), 0,
                            static_cast<uint16_t>(v.headerLength), 0, kNetateCodecH264};
        ASSERT_EQ(NetATE_JbInputPacket(pool, in, &facts, &out), 0);
        repeats += static_cast<size_t>(out.repeat);

    }
    EXPECT_EQ(repeats, order.size() - src.packets.size());
    ASSERT_EQ(VME_NetATE_PacketPool_UsedCount(pool), src.packets.size());

    // Queue order is send order; the rebuilt units are the sent ones.
    Depacketiser fromQueue(true);
    size_t index = 0;
    std::map<size_t, int> pictureStarts;
    for (NetatePacketNode *p = pool->pUsedList->pFirst; p != nullptr; p = p->pNext, ++index) {
        const Bytes stored(p->data, p->data + p->uiPkLen);
        ASSERT_EQ(stored, src.packets[index]) << index;
        fromQueue.Add(stored);
        const size_t frame = src.frame[index];
        const uint8_t nal = p->data[p->usHeaderLen] & 0x1F;
        const bool slice = nal == 1 || nal == 5 || (nal == 28 && ((p->data[p->usHeaderLen + 1] & 0x1F) == 1 ||
                                                                  (p->data[p->usHeaderLen + 1] & 0x1F) == 5));
        if (slice && p->bPicStart != 0) {
            ++pictureStarts[frame];
            EXPECT_EQ(p->uiFrameNum, frame % static_cast<size_t>(src.keyint)) << "frame " << frame;
        }
        EXPECT_EQ(p->iFrameType, frame % static_cast<size_t>(src.keyint) == 0 ? 3 : 6) << "frame " << frame;
    }
    EXPECT_EQ(fromQueue.Units(), inOrder.Units());
    // Every picture has exactly one first slice; key pictures carry their
    // parameter sets (and P pictures after the first).
    for (size_t f = 0; f < src.frames; ++f) {
        if (f % static_cast<size_t>(src.keyint) != 0) {
            EXPECT_EQ(pictureStarts[f], 1) << "frame " << f;
        }
    }
    EXPECT_EQ(facts.h264.spsSeen, 1);
    EXPECT_EQ(facts.h264.ppsSeen, 1);
    EXPECT_GE(facts.h264.maxFrameNum, 16);
}

TEST_F(JbStoreStream, PpsBeforeItsSpsLeavesTheSlicesUnread)
{
    const StreamPackets &src = H264Packets();
    // The first key frame's PPS ahead of its SPS: not stored, so the next
    // P picture's slice header cannot be read (frame number 0).
    std::vector<size_t> order;
    for (size_t i = 0; i < src.packets.size() && src.frame[i] <= 1; ++i) {
        order.push_back(i);
    }
    ASSERT_EQ(NalType(src.packets[order[0]]), 7);
    ASSERT_EQ(NalType(src.packets[order[1]]), 8);
    std::swap(order[0], order[1]);
    NetATEJbPacketOut out{};
    for (size_t i : order) {
        RtpView v;
        ASSERT_TRUE(ParseRtp(src.packets[i], &v));
        NetATEJbPacketIn in{src.packets[i].data(), static_cast<uint32_t>(src.packets[i].size()), 0,
                            static_cast<uint16_t>(v.headerLength), 0, kNetateCodecH264};
        ASSERT_EQ(NetATE_JbInputPacket(pool, in, &facts, &out), 0);
    }
    EXPECT_EQ(facts.h264.spsSeen, 1);
    EXPECT_EQ(facts.h264.ppsSeen, 1);
    EXPECT_EQ(facts.h264.ppsStore[0].timeStamp, 0u);
    EXPECT_EQ(out.slot->uiFrameNum, 0u);
}

}  // namespace
}  // namespace vme_test
