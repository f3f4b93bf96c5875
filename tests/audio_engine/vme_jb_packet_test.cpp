// Jitter-buffer packet store: refusals, gap counting, trimming, ordering
// across the Opus timestamp wrap, and the rules that take the next packet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_engine/jb/vme_jb_packet_manage.h"
#include "audio_engine/os/vme_os.h"

namespace {

// Drives the packet manager directly: packets come from a small pool, go into the store and are
// taken back in play order while the tests read the manager's counters and list. A take moves
// config_.ulPlayTs, and later stores and takes are judged against it, so the order of calls in a
// test matters. A stored packet belongs to the manager until it is taken; the taker then frees it.
constexpr uint32_t kRate = 16000;
constexpr int32_t kFrame = 320;  // 20 ms at 16 kHz

class JbStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VME_PacketPool_Create(&pool_, kPoolSize), 0);
        VME_JB_Configure_Reset(&config_, kRate);
        config_.lFrameLength = kFrame;
        VME_JB_PM_Reset(&manager_, 1000, &config_);
    }
    void TearDown() override
    {
        // Destruct comes first because it returns the packets still queued, which the count below
        // relies on.
        VME_JB_PM_Destruct(&manager_);
        // Every packet went back to its pool.
        EXPECT_EQ(FreePackets(), kPoolSize);
        VME_PacketPool_Destroy(pool_);
    }

    VME_PACKET_STRU *Packet(uint16_t seq, uint32_t ts, uint8_t pt = 112, uint32_t arrival = 0)
    {
        VME_PACKET_STRU *packet = nullptr;
        EXPECT_EQ(VME_Packet_GetEmptyPack(pool_, &packet), 0);
        packet->u.stRtp.usSeq = seq;
        packet->u.stRtp.uiTimeStamp = ts;
        packet->u.stRtp.ucPayloadType = pt;
        packet->u.stRtp.uiArrivalTime = arrival;
        return packet;
    }
    // Ownership passes to the manager whatever the result, so a caller must not free the packet
    // after a refusal.
    int32_t Store(uint16_t seq, uint32_t ts, uint32_t mode = VME_JB_MODE_ADAPTIVE, uint8_t pt = 112)
    {
        return VME_JB_PM_StorePacket(&manager_, Packet(seq, ts, pt), mode);
    }
    // Takes the next packet and gives it back; its sequence number or -1.
    int32_t TakeSeq(uint32_t mode = VME_JB_MODE_ADAPTIVE, uint16_t initDepth = 0, uint32_t now = 0)
    {
        VME_PACKET_STRU *packet = VME_JB_PM_TakeNext(&manager_, mode, initDepth, now);
        if (packet == nullptr) {
            return -1;
        }
        // Read before the free, after which the pool may hand the packet out again. The wider
        // signed type keeps sequence 65535 apart from -1.
        int32_t seq = packet->u.stRtp.usSeq;
        manager_.ucForce = 0;  // the frame state machine clears it after its step
        VME_PacketPool_FreePack(packet);
        return seq;
    }
    std::vector<uint16_t> ListedSeqs() const
    {
        std::vector<uint16_t> seqs;
        // pstPrev leads from the oldest packet towards newer ones, so the result is in play order.
        for (VME_PACKET_STRU *p = manager_.pstOldest; p != nullptr; p = p->pstPrev) {
            seqs.push_back(p->u.stRtp.usSeq);
        }
        return seqs;
    }
    // Counts by draining the pool until it refuses, then gives the packets back.
    int FreePackets()
    {
        std::vector<VME_PACKET_STRU *> taken;
        VME_PACKET_STRU *packet = nullptr;
        while (VME_Packet_GetEmptyPack(pool_, &packet) == 0) {
            taken.push_back(packet);
        }
        for (VME_PACKET_STRU *each : taken) {
            VME_PacketPool_FreePack(each);
        }
        return static_cast<int>(taken.size());
    }

    static constexpr int kPoolSize = 64;
    VME_PacketPool *pool_ = nullptr;
    VME_JB_CONFIGURE_STRU config_ {};
    VME_JB_PACKET_MANAGE_STRU manager_ {};
};

// LostNum is a balance, not a total: a gap raises it and a packet that arrives later to fill the
// gap lowers it again.
TEST_F(JbStoreTest, PacketsAreKeptInTimestampOrderAndGapsCounted)
{
    EXPECT_EQ(Store(1, 1000), VME_JB_STORED);
    EXPECT_EQ(Store(3, 1640), VME_JB_STORED);
    EXPECT_EQ(manager_.LostNum, 1);
    EXPECT_EQ(Store(2, 1320), VME_JB_STORED);  // fills the gap
    EXPECT_EQ(manager_.LostNum, 0);
    EXPECT_EQ(ListedSeqs(), (std::vector<uint16_t> {1, 2, 3}));
    EXPECT_EQ(manager_.sPacketCount, 3);
    EXPECT_EQ(manager_.ReceivedNum, 3);
}

// The before list must not be empty and must start with its oldest packet, since the test takes
// one and expects that entry. Repeats are refused without raising jbLost.
struct RefusalCase {
    const char *name;
    uint32_t mode;
    std::vector<std::pair<uint16_t, uint32_t>> before;  // stored, then the first taken
    uint16_t seq;
    uint32_t ts;
    int32_t result;
    int32_t jbLost;
};

class JbRefusal : public JbStoreTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(JbRefusal, RefusedPacketIsCountedAndReturnedToItsPool)
{
    const RefusalCase &c = GetParam();
    for (const auto &[seq, ts] : c.before) {
        ASSERT_EQ(Store(seq, ts, c.mode), VME_JB_STORED);
    }
    ASSERT_EQ(TakeSeq(c.mode), c.before.front().first);
    EXPECT_EQ(Store(c.seq, c.ts, c.mode), c.result);
    EXPECT_EQ(manager_.JBLostNum, c.jbLost);
}

// TooLate lies before the taken 5000. The static case is only 5160 - 5000 = 160 samples ahead,
// under the 320 of a frame. SequenceRepeat matches packet 10 after it has left the buffer,
// TimestampRepeat matches packet 11 while it is still queued.
INSTANTIATE_TEST_SUITE_P(
    Cases, JbRefusal,
    ::testing::Values(
        RefusalCase {"TooLate", VME_JB_MODE_ADAPTIVE, {{10, 5000}, {11, 5320}}, 9, 4680, VME_JB_TOO_LATE, 1},
        RefusalCase {"StaticLessThanAFrameAhead", VME_JB_MODE_STATIC, {{10, 5000}}, 12, 5160, VME_JB_REFUSED, 1},
        RefusalCase {"SequenceRepeat", VME_JB_MODE_ADAPTIVE, {{10, 5000}}, 10, 5640, VME_JB_REFUSED, 0},
        RefusalCase {"TimestampRepeat", VME_JB_MODE_ADAPTIVE, {{10, 5000}, {11, 5320}}, 12, 5320, VME_JB_REFUSED, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(JbStoreTest, SpanBeyondTheMaxDepthPushesOutTheOldest)
{
    VME_JB_PM_Reset(&manager_, 100, &config_);  // 100 ms = 1600 samples
    // Storing 1920 makes the span 1920, over 1600, so packet 0 goes; storing 2240 pushes out
    // packet 1. The rest spans 2240 - 640 = 1600, and a span equal to the limit is kept.
    for (uint16_t i = 0; i < 8; ++i) {
        ASSERT_EQ(Store(i, 320U * i), VME_JB_STORED);
    }
    EXPECT_EQ(ListedSeqs(), (std::vector<uint16_t> {2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(manager_.JBLostNum, 2);
    EXPECT_EQ(config_.ulPlayTs, 640U);  // not playing: follows the oldest
}

// Timestamp 320 is newer than the taken 0, so it is not too late, but it stretches the span to
// 2240 - 320 = 1920. Trimming removes the oldest, here the packet just inserted, so the store must
// not report it as stored.
TEST_F(JbStoreTest, PacketPushedOutAtOnceIsReportedRefused)
{
    VME_JB_PM_Reset(&manager_, 100, &config_);
    ASSERT_EQ(Store(1, 0), VME_JB_STORED);
    ASSERT_EQ(TakeSeq(), 1);
    ASSERT_EQ(Store(3, 640), VME_JB_STORED);
    ASSERT_EQ(Store(8, 2240), VME_JB_STORED);  // span exactly 100 ms
    // Older than everything and beyond the depth: the new packet goes.
    EXPECT_EQ(Store(2, 320), VME_JB_REFUSED);
    EXPECT_EQ(ListedSeqs(), (std::vector<uint16_t> {3, 8}));
    EXPECT_EQ(manager_.JBLostNum, 1);
}

TEST_F(JbStoreTest, OrderHoldsAcrossTheOpusWrap)
{
    // The difference adds the wrap back: 320 - (wrap - 320) + wrap = 640, two frames.
    const uint32_t nearWrap = VME_JB_OPUS_TS_WRAP - 320;
    ASSERT_EQ(Store(100, nearWrap), VME_JB_STORED);
    ASSERT_EQ(Store(102, 320), VME_JB_STORED);  // wrapped: newer
    ASSERT_EQ(Store(101, 0), VME_JB_STORED);
    EXPECT_EQ(ListedSeqs(), (std::vector<uint16_t> {100, 101, 102}));
    EXPECT_EQ(TimestampDif(320, nearWrap), 640);
    EXPECT_EQ(VME_JB_TsNewer(320, nearWrap), 1);
    EXPECT_EQ(VME_JB_TsNewer(nearWrap, 320), 0);
    EXPECT_EQ(manager_.LostNum, 0);
}

// While waiting, lPendingAdvance extends the reach of a take beyond one frame. A packet within
// reach is taken and its distance past one frame, 400 - 320 = 80, is recorded as blocked. One out
// of reach, 1000 against 480, stays queued while the play timestamp moves by the pending 160, from
// 1400 to 1560.
TEST_F(JbStoreTest, WaitingStateTakesAPacketWithinTheFrameAndCountsTheBlockedSamples)
{
    ASSERT_EQ(Store(1, 1000), VME_JB_STORED);
    ASSERT_EQ(TakeSeq(), 1);
    EXPECT_EQ(TakeSeq(), -1);  // empty: waiting
    EXPECT_EQ(config_.usState, VME_JB_STATE_WAITING);
    config_.lPendingAdvance = 160;  // concealed while waiting
    ASSERT_EQ(Store(2, 1400), VME_JB_STORED);
    EXPECT_EQ(TakeSeq(), 2);  // 400 ahead <= 320 + 160
    EXPECT_EQ(manager_.DataLenBlocked, 80);
    EXPECT_EQ(config_.lPendingAdvance, 0);
    // This empty take brings back the waiting state that the next case needs.
    EXPECT_EQ(TakeSeq(), -1);
    config_.lPendingAdvance = 160;
    ASSERT_EQ(Store(3, 2400), VME_JB_STORED);
    EXPECT_EQ(TakeSeq(), -1);  // 1000 ahead: the play timestamp moves instead
    EXPECT_EQ(config_.ulPlayTs, 1560U);
    EXPECT_EQ(config_.usState, VME_JB_STATE_RUNNING);
}

TEST_F(JbStoreTest, RunningStateTakesOnlyDuePackets)
{
    ASSERT_EQ(Store(1, 1000), VME_JB_STORED);
    ASSERT_EQ(Store(3, 1640), VME_JB_STORED);
    EXPECT_EQ(TakeSeq(), 1);
    EXPECT_EQ(manager_.ucPlaying, 1);
    EXPECT_EQ(TakeSeq(), -1);  // 640 ahead: a gap to conceal
    // Play moves to 1320, which leaves 1640 exactly 320 ahead; one full frame ahead still counts
    // as due.
    config_.ulPlayTs += kFrame;  // one concealed frame
    EXPECT_EQ(TakeSeq(), 3);
}

// Packet 2 is 4000 samples ahead, so only its new type can release it. The comfort noise packet is
// not taken and leaves the remembered type at 111.
TEST_F(JbStoreTest, PayloadTypeChangeForcesTheOldestOut)
{
    ASSERT_EQ(Store(1, 1000), VME_JB_STORED);
    ASSERT_EQ(TakeSeq(), 1);
    ASSERT_EQ(Store(2, 5000, VME_JB_MODE_ADAPTIVE, 111), VME_JB_STORED);
    EXPECT_EQ(TakeSeq(), 2);  // far ahead, but a new payload type
    ASSERT_EQ(Store(3, 9000, VME_JB_MODE_ADAPTIVE, VME_JB_PT_COMFORT_NOISE), VME_JB_STORED);
    EXPECT_EQ(TakeSeq(), -1);  // comfort noise forces nothing
    EXPECT_EQ(manager_.ucLastPayloadType, 111);
}

TEST_F(JbStoreTest, StaticModeForcesANewPayloadTypeOnlyAfterTheInitialDepth)
{
    ASSERT_EQ(Store(1, 1000, VME_JB_MODE_STATIC), VME_JB_STORED);
    ASSERT_EQ(TakeSeq(VME_JB_MODE_STATIC, 60, 0), 1);
    // Built by hand because Store leaves the arrival time at 0. The wait runs from arrival: 59 ms
    // at 1059 is too short, 60 ms at 1060 is enough.
    VME_PACKET_STRU *other = Packet(2, 5000, 111, 1000);
    ASSERT_EQ(VME_JB_PM_StorePacket(&manager_, other, VME_JB_MODE_STATIC), VME_JB_STORED);
    EXPECT_EQ(TakeSeq(VME_JB_MODE_STATIC, 60, 1059), -1);
    EXPECT_EQ(TakeSeq(VME_JB_MODE_STATIC, 60, 1060), 2);
}

TEST(JbArithmetic, SequenceDifferenceFoldsAndTimestampsDiffer)
{
    EXPECT_EQ(VME_JB_SeqDiff(0, 65535), 1);
    EXPECT_EQ(VME_JB_SeqDiff(65535, 0), -1);
    // Differences fold into the signed 16-bit range, so 40000 ahead reads as 25536 behind.
    EXPECT_EQ(VME_JB_SeqDiff(40000, 0), 40000 - 65536);
    EXPECT_EQ(TimestampDif(100, 200), -100);
    EXPECT_EQ(TimestampDif(20000, 1431650000), 20000 - 1431650000);  // no wrap above 16000
    VME_JB_CONFIGURE_STRU config {};
    VME_JB_Configure_Reset(&config, 48000);
    EXPECT_EQ(VME_JB_SamplesOfMs(&config, 20), 960);
    // At 48 samples per ms, 1919 / 48 = 39.98 is cut down to 39.
    EXPECT_EQ(VME_JB_MsOfSamples(&config, 1919), 39);
    // Below 1000 Hz there is no whole sample per millisecond, and the conversion answers 0.
    config.ulSampleRate = 999;
    EXPECT_EQ(VME_JB_MsOfSamples(&config, 1919), 0);
}

}  // namespace
