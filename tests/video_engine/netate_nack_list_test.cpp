// The NACK list over a real packet queue and the receiver estimator's lost
// map: missing numbers after the last built frame, wrap, the jitter wait for
// numbers the history knows, the request counts, the key-frame fallback and
// the 450-entry limit.
#include "video_engine/netate/netate_nack_list.h"

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_receiver_bitrate_estimator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vme_v_netate {
namespace {

// The fixture runs the list builder on a real packet pool: Queue adds received packets, Lost
// writes an entry of the loss history, and List makes one call and checks its outputs. The history
// starts empty, so without Lost a missing number counts as unknown.
class NetateNackList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pool is handed the address of this storage, so the vector must have its full size
        // first and must not be resized while the pool exists.
        block_.resize(1200);
        ASSERT_EQ(VME_NetATE_PacketPool_Create(static_cast<uint32_t>(block_.size()), block_.data(), &pool_), 0);
        state_ = std::make_unique<NetATENackState>();
        *state_ = NetATENackState{};
    }
    void TearDown() override { VME_NetATE_PacketPool_Destroy(pool_); }

    // Writes the sequence number in network byte order at bytes 2 and 3 of the RTP header, so 258
    // becomes 1, 2. Packets that share a timestamp stand for one frame.
    NetatePacketNode *Queue(uint16_t seq, uint32_t ts = 900)
    {
        NetatePacketNode *node = nullptr;
        EXPECT_EQ(VME_NetATE_PacketPool_GetEmptyPack(pool_, &node), 0);
        node->data[0] = 0x80;
        node->data[1] = 96;
        node->data[2] = static_cast<uint8_t>(seq >> 8);
        node->data[3] = static_cast<uint8_t>(seq & 0xFF);
        node->uiPkLen = 100;
        node->uiTimeStamp = ts;
        EXPECT_EQ(VME_NetATE_PacketPool_PutUsed(pool_, node), 0);
        return node;
    }
    std::vector<uint16_t> List(int32_t jitter, uint32_t now, int32_t *keyFrame = nullptr)
    {
        // Both outputs start at 7, so a call that leaves either unwritten shows up in the checks.
        uint16_t count = 7;
        int32_t key = 7;
        const uint16_t *list = CreateNackList(state_.get(), pool_, &history_, jitter, now, &count, &key);
        if (keyFrame != nullptr) {
            *keyFrame = key;
        }
        EXPECT_EQ(list == nullptr, count == 0);
        return list == nullptr ? std::vector<uint16_t>{} : std::vector<uint16_t>(list, list + count);
    }
    void Lost(uint16_t seq, int32_t lossTime)
    {
        // Assigning over an existing entry starts that number afresh with no requests made. The
        // previous number wraps, so sequence 0 gets 65535.
        history_[seq] = NetATELostPacket{seq, 0, static_cast<uint16_t>(seq - 1), lossTime, 0, 0, 0};
    }

    std::vector<NetatePacketNode> block_;
    VME_NetATE_PacketPool *pool_ = nullptr;
    std::unique_ptr<NetATENackState> state_;
    NetATELostMap history_;
};

TEST_F(NetateNackList, ListsTheNumbersMissingAfterTheBuiltFrame)
{
    NetatePacketNode *ten = Queue(10);
    Queue(11);
    Queue(14, 1800);
    Queue(15, 1800);
    state_->getFramePacket = ten;
    EXPECT_EQ(List(200, 5000), (std::vector<uint16_t>{12, 13}));

    // The built frame ended at 12 (same timestamp as the start packet): the
    // base moves there.
    state_->getFrameLastTs = 900;
    state_->getFrameLastSn = 12;
    EXPECT_EQ(List(200, 5000), (std::vector<uint16_t>{13}));
    // An older last number is moved up to the start packet.
    state_->getFrameLastSn = 8;
    EXPECT_EQ(List(200, 5000), (std::vector<uint16_t>{12, 13}));
    // The corrected number is written back into the state, not just used for this call.
    EXPECT_EQ(state_->getFrameLastSn, 10);
}

// No start packet is set, so the walk begins at the first queued one. From 65535 to 2 is a step of
// 3 in 16 bits, which leaves two numbers missing.
TEST_F(NetateNackList, WrapsAtTheSequenceEnd)
{
    Queue(65534);
    Queue(65535);
    Queue(2);
    EXPECT_EQ(List(200, 5000), (std::vector<uint16_t>{0, 1}));
}

TEST_F(NetateNackList, EmptyQueueAndEndMarkerGiveNoList)
{
    int32_t key = 7;
    EXPECT_TRUE(List(200, 5000, &key).empty());
    EXPECT_EQ(key, 0);
    Queue(10);
    Queue(11);
    Queue(0, 0);  // an unset packet ends the walk
    Queue(15);
    // Had the walk gone on past the unset packet, 12, 13 and 14 would be listed.
    EXPECT_TRUE(List(200, 5000).empty());
    uint16_t count = 3;
    EXPECT_EQ(CreateNackList(nullptr, pool_, &history_, 0, 0, &count, &key), nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(NetateNackList, KnownLossesWaitForTheJitterThenRepeatEveryCall)
{
    Queue(10);
    Queue(13);
    Lost(11, 1000);
    Lost(12, 1000);
    struct Step {
        int32_t jitter;
        uint32_t now;
        size_t listed;
        uint16_t requests;
    } steps[] = {
        {200, 1100, 0, 0},  // 100 ms: may still arrive
        {200, 1200, 0, 0},  // not more than 200 ms
        {200, 1201, 2, 1},
        {200, 1202, 2, 2},  // asked before: every call
    };
    for (const Step &s : steps) {
        std::vector<uint16_t> list = List(s.jitter, s.now);
        EXPECT_EQ(list.size(), s.listed) << s.now;
        // A withheld number must not be counted as requested: the count stays 0 at 1200, when
        // exactly 200 ms have passed, and becomes 1 at 1201.
        EXPECT_EQ(history_[11].requestCount, s.requests) << s.now;
    }
    EXPECT_EQ(history_[11].lastRequestTime, 1202u);

    // The wait is at most 300 ms.
    Lost(11, 1000);
    Lost(12, 1000);
    EXPECT_TRUE(List(500, 1300).empty());
    EXPECT_EQ(List(500, 1301), (std::vector<uint16_t>{11, 12}));
    // A number the history does not know is listed at once.
    history_.erase(12);
    Lost(11, 1000);
    // Number 11 is withheld because its new entry is only 1 ms old.
    EXPECT_EQ(List(500, 1001), (std::vector<uint16_t>{12}));
}

TEST_F(NetateNackList, GapBeyondTheHistoryAsksForAKeyFrame)
{
    struct Case {
        bool dataChannel;
        uint16_t ahead;
        bool keyFrame;
        size_t listed;
    } cases[] = {
        {false, 448, false, 447},
        {false, 449, true, 0},
        {false, 500, true, 0},
        {true, 500, false, 450},  // the list still stops at 450
        {true, 998, false, 450},
        {true, 999, true, 0},
    };
    for (const Case &c : cases) {
        // Each case needs an empty queue, or the two packets of the case before would change the
        // gap. TearDown destroys the last pool.
        VME_NetATE_PacketPool_Destroy(pool_);
        ASSERT_EQ(VME_NetATE_PacketPool_Create(static_cast<uint32_t>(block_.size()), block_.data(), &pool_), 0);
        state_->dataChannel = c.dataChannel;
        Queue(100);
        Queue(static_cast<uint16_t>(100 + c.ahead));
        int32_t key = 7;
        std::vector<uint16_t> list = List(200, 5000, &key);
        EXPECT_EQ(key, c.keyFrame ? 1 : 0) << c.ahead;
        ASSERT_EQ(list.size(), c.listed) << c.ahead;
        if (!list.empty()) {
            EXPECT_EQ(list.front(), 101);
            // The list runs without holes from 101: 447 entries end at 547, just before packet
            // 548, and a list cut at 450 ends at 550.
            EXPECT_EQ(list.back(), 100 + c.listed);
        }
    }
}

TEST_F(NetateNackList, ReadsTheLostMapTheEstimatorKeeps)
{
    ReceiverBitrateEstimator estimator;
    const uint16_t arrived[] = {10, 11, 14, 15};
    uint32_t arrival = 1000;
    for (uint16_t seq : arrived) {
        ReceivedPacketInfo info{seq, arrival - 50, 0, 0, 1};
        estimator.incomingPacket(arrival, 1000, info, false, true);
        Queue(seq);
        arrival += 10;
    }
    // 12 and 13 were lost after 11 arrived at 1010.
    vme_engine::CriticalSectionScope scope(estimator.Lock());
    // The lock is held from here to the last read, because the map belongs to the estimator. The
    // first call comes exactly 100 ms after the loss time of 1010 and gives nothing; the second,
    // at 101 ms, lists both.
    uint16_t count = 0;
    int32_t key = 0;
    EXPECT_EQ(CreateNackList(state_.get(), pool_, estimator.LostMap(), 100, 1110, &count, &key), nullptr);
    const uint16_t *list = CreateNackList(state_.get(), pool_, estimator.LostMap(), 100, 1111, &count, &key);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0], 12);
    EXPECT_EQ(list[1], 13);
    // One request, not two: the call at 1110 left the count alone.
    EXPECT_EQ(estimator.LostMap()->at(12).requestCount, 1);
}

}  // namespace
}  // namespace vme_v_netate
