// The statistics of a channel read on the real engine: one channel sends
// (silence from the WAV device at its real pace, Opus 16 kHz, 20 ms)
// through a wire of the test that drops every tenth RTP packet (or changes
// the SSRC) into a listening channel; the up-link counts of a channel whose
// capture the application pushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_api_rtp_stats.h"
#include "audio_engine/api/vme_api_vqe_device.h"
#include "vme_real_engine.h"
#include "vme_test_env.h"
#include "vme_wire.h"

namespace {

using vme_test::LastError;
using vme_test::Wire;

constexpr uint32_t kDelivered = 100;

// The device keeps its real clock: run as fast as it can, the sender can
// outpace the receiver on a loaded machine, whose full receive pool then
// drops runs of packets the wire never lost.
class ChannelStatsTest : public vme_test::RealEngineTest {
protected:
    void SetUp() override
    {
        pace_ = "realtime";
        RealEngineTest::SetUp();
    }
};

// Reads the receiver's record until it counted at least count packets
// (bounded); the longest loss run of every read is kept.
bool ReadUntilReceived(int32_t channel, uint32_t count, VME_CHANNEL_STATS_STRU &stats, uint32_t &longestRun)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
        if (VME_GetChannelStatistics(channel, &stats) != 0) {
            return false;
        }
        longestRun = std::max(longestRun, stats.ui5sMaxCtnuLos);
        if (stats.PktRecv >= count) {
            return true;
        }
        std::this_thread::yield();
    }
    return false;
}

TEST_F(ChannelStatsTest, SentAndReceivedCountsLossRunsAndTheEncoderOfACall)
{
    int32_t receiver = -1;
    ASSERT_EQ(VME_CreateChannel(&receiver), 0);
    {
        Wire wire(receiver, [](uint32_t n) { return n % 10 == 9; });
        ASSERT_NO_FATAL_FAILURE(vme_test::StartOneWayCall(channel_, receiver, wire));
        ASSERT_TRUE(wire.WaitDelivered(kDelivered)) << "the sender's packets crossed the wire";

        VME_CHANNEL_STATS_STRU received {};
        uint32_t longestRun = 0;
        ASSERT_TRUE(ReadUntilReceived(receiver, kDelivered, received, longestRun));
        // The receiver's first report about the sender's stream.
        VME_RTCP_REPORT_BLOCK_STRU sentBlock {};
        sentBlock.uiExtHighestSeq = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sentBlock.uiExtHighestSeq == 0 && std::chrono::steady_clock::now() < limit) {
            ASSERT_EQ(VME_GetRemoteRtcpReports(receiver, &sentBlock, nullptr, nullptr), 0);
            std::this_thread::yield();
        }
        // The mean loss is the network statistics' figure of the last
        // report interval: read once the receiver has reported.
        VME_CHANNEL_STATS_STRU reported {};
        ASSERT_EQ(VME_GetChannelStatistics(receiver, &reported), 0);
        ASSERT_EQ(VME_StopSend(channel_), 0);
        ASSERT_EQ(VME_StopListen(receiver), 0);
        ASSERT_EQ(VME_StopPlayout(receiver), 0);

        VME_CHANNEL_STATS_STRU sent {};
        ASSERT_EQ(VME_GetChannelStatistics(channel_, &sent), 0);
        EXPECT_GE(sent.PktSnt, kDelivered);
        // Each sent packet counts its payload and 54 header bytes.
        EXPECT_GT(sent.ByteSnt, sent.PktSnt * 54);
        EXPECT_GT(sent.EncRate, 0U);
        EXPECT_EQ(sent.uiPacketMs, 20U);
        EXPECT_EQ(sent.PktRecv, 0U) << "the sender receives nothing";

        // One packet in ten is lost, one at a time.
        EXPECT_GE(received.PktRecv, kDelivered);
        EXPECT_GE(received.ByteRecv, received.PktRecv * (42 + 12));
        EXPECT_GE(received.NetPktLos, kDelivered / 10 - 1);
        EXPECT_EQ(received.auiPktLosHist[0], received.NetPktLos) << "every gap is a single packet";
        EXPECT_EQ(received.MaxCtnuLos, 1U);
        EXPECT_EQ(longestRun, 1U);
        EXPECT_GE(reported.NetLosMea, 5U);
        EXPECT_LE(reported.NetLosMea, 15U);
        EXPECT_GE(received.uiRecPktCnt, received.PktRecv);
        EXPECT_GT(received.uiRecPktMaxInterval + received.RxTtlMaxPktInrMs, 0U);

        // The report block the receiver sent: one packet in ten lost is a
        // fraction of 25.6/256; measured 24 to 29 in nine runs, the bounds
        // keep a margin of a factor two.
        ASSERT_NE(sentBlock.uiExtHighestSeq, 0U) << "the receiver sent a report";
        std::printf("[ stats ] sent block: fraction %u, cumulative %u, jitter %u ms\n", sentBlock.uiFractionLost,
                    sentBlock.uiCumulativeLost, sentBlock.uiJitter);
        EXPECT_GT(sentBlock.uiCumulativeLost, 0U);
        EXPECT_GT(sentBlock.uiFractionLost, 256U / 20);
        EXPECT_LT(sentBlock.uiFractionLost, 256U / 5);

        // The per-read figures restart; the call's figures stay.
        VME_CHANNEL_STATS_STRU again {};
        ASSERT_EQ(VME_GetChannelStatistics(receiver, &again), 0);
        ASSERT_EQ(VME_GetChannelStatistics(receiver, &again), 0);
        EXPECT_EQ(again.ui5sMaxCtnuLos, 0U);
        EXPECT_EQ(again.uiRecPktMaxInterval, 0U);
        EXPECT_EQ(again.uiRecvJBMaxPkt, 0U);
        EXPECT_GE(again.MaxCtnuLos, received.MaxCtnuLos);
        EXPECT_GE(again.PktRecv, received.PktRecv);
    }
    EXPECT_EQ(VME_DeleteChannel(receiver), 0);
}

// The largest packet interval of the call counts from the first packet
// received: the wait before it (here the first second of the call, which the
// wire drops) is no interval between packets.
TEST_F(ChannelStatsTest, LargestPacketIntervalStartsAtTheFirstPacket)
{
    constexpr uint32_t kDroppedFirst = 50;  // one second of 20 ms packets
    int32_t receiver = -1;
    ASSERT_EQ(VME_CreateChannel(&receiver), 0);
    {
        Wire wire(receiver, [](uint32_t n) { return n < kDroppedFirst; });
        ASSERT_NO_FATAL_FAILURE(vme_test::StartOneWayCall(channel_, receiver, wire));
        ASSERT_TRUE(wire.WaitDelivered(20));
        VME_CHANNEL_STATS_STRU received {};
        uint32_t longestRun = 0;
        ASSERT_TRUE(ReadUntilReceived(receiver, 20, received, longestRun));
        ASSERT_EQ(VME_StopSend(channel_), 0);
        ASSERT_EQ(VME_StopListen(receiver), 0);
        ASSERT_EQ(VME_StopPlayout(receiver), 0);
        // Packets leave every 20 ms at the device's real pace; a gap of
        // 700 ms between two of them would be a stall, not load. The first
        // packet came about 1000 ms after listening began.
        std::printf("[ stats ] largest interval %u ms\n", received.RxTtlMaxPktInrMs);
        EXPECT_GT(received.RxTtlMaxPktInrMs, 0U);
        EXPECT_LT(received.RxTtlMaxPktInrMs, 700U);
    }
    EXPECT_EQ(VME_DeleteChannel(receiver), 0);
}

// The sender's SSRC changes twice on the wire (from its 30th and its 60th
// packet on): the receiver counts two source changes, and the count stays
// with the call.
TEST_F(ChannelStatsTest, TheReceiverCountsEachChangeOfTheSendersSsrc)
{
    int32_t receiver = -1;
    ASSERT_EQ(VME_CreateChannel(&receiver), 0);
    {
        Wire wire(receiver, nullptr, [](uint32_t n, std::vector<uint8_t> &packet) {
            if (n >= 30 && packet.size() >= 12) {
                packet[11] ^= n >= 60 ? 2 : 1;
            }
        });
        ASSERT_NO_FATAL_FAILURE(vme_test::StartOneWayCall(channel_, receiver, wire));
        VME_CHANNEL_STATS_STRU before {};
        ASSERT_EQ(VME_GetChannelStatistics(receiver, &before), 0);
        EXPECT_EQ(before.SsrcChgCnt, 0U);
        ASSERT_TRUE(wire.WaitDelivered(90)) << "the sender's packets crossed the wire";
        VME_CHANNEL_STATS_STRU received {};
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (received.SsrcChgCnt < 2 && std::chrono::steady_clock::now() < limit) {
            ASSERT_EQ(VME_GetChannelStatistics(receiver, &received), 0);
            std::this_thread::yield();
        }
        ASSERT_EQ(VME_StopSend(channel_), 0);
        ASSERT_EQ(VME_StopListen(receiver), 0);
        ASSERT_EQ(VME_StopPlayout(receiver), 0);
        EXPECT_EQ(received.SsrcChgCnt, 2U);
        ASSERT_EQ(VME_GetChannelStatistics(receiver, &received), 0);
        EXPECT_EQ(received.SsrcChgCnt, 2U) << "not cleared by a read";
        VME_CHANNEL_STATS_STRU sent {};
        ASSERT_EQ(VME_GetChannelStatistics(channel_, &sent), 0);
        EXPECT_EQ(sent.SsrcChgCnt, 0U) << "the sender receives nothing";
    }
    EXPECT_EQ(VME_DeleteChannel(receiver), 0);
}

// The application captures (external input at 16 kHz): every 10 ms frame it
// pushes is an up-link frame of the sending channel with its delays, every
// packet that leaves counts with its delay since encoding, and once the
// pushing stops the process thread goes on with a silent frame every
// 500 ms, each a capture fault (counted as an up-link frame too).
TEST_F(ChannelStatsTest, UpLinkFramesSentPacketsAndCaptureFaultsOfAnApplicationCapture)
{
    constexpr int kRate = 16000;
    constexpr int kFrame = kRate / 100;
    constexpr uint32_t kFrames = 100;
    const VME_AUDIO_DEVICE_PARAMS_STRU capture {1, 1, kRate, 1};
    ASSERT_EQ(VME_SetAudioDeviceParams(&capture), 0);
    ASSERT_EQ(VME_SetChannelDataType(channel_, 0), 0);
    ASSERT_EQ(VME_StartSend(channel_), 0);
    std::vector<int16_t> tone(kFrame);
    for (int i = 0; i < kFrame; ++i) {
        tone[static_cast<size_t>(i)] = static_cast<int16_t>(i % 40 < 20 ? 3000 : -3000);
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (uint32_t pushed = 0; pushed < kFrames; ++pushed) {
        while (VME_External_RecordPoolIsFull() != 0 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(VME_External_Recording_SendData(tone.data(), kRate, 0, kFrame), 0);
    }
    // The frames reach the channel, and then the faults come; packets are
    // counted as they leave, which on a busy machine may lag the capture
    // count.
    VME_CHANNEL_STATS_STRU sent {};
    while (std::chrono::steady_clock::now() < limit &&
           (sent.uiUpCaptureCnt < kFrames + sent.CapErrCnt || sent.CapErrCnt < 2 ||
            sent.uiUpEncSendPktCnt < kFrames / 2)) {
        ASSERT_EQ(VME_GetChannelStatistics(channel_, &sent), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(VME_StopSend(channel_), 0);
    ASSERT_EQ(VME_GetChannelStatistics(channel_, &sent), 0);
    std::printf("[ stats ] up-link frames %u (capture faults %u), pre-send total %u ms, processing total %u ms, "
                "packets %u from encoder to send in %u ms, sent %u\n",
                sent.uiUpCaptureCnt, sent.CapErrCnt, sent.uiPreSendTotalDelay, sent.uiUpVqeTotalDelay,
                sent.uiUpEncSendPktCnt, sent.uiUpEncSendTotalDelay, sent.PktSnt);
    EXPECT_GE(sent.CapErrCnt, 2U);
    EXPECT_EQ(sent.uiUpCaptureCnt - sent.CapErrCnt, kFrames) << "each pushed frame once";
    // 20 ms packets of two frames each; every packet that left was counted.
    EXPECT_GE(sent.uiUpEncSendPktCnt, kFrames / 2);
    EXPECT_EQ(sent.uiUpEncSendPktCnt, sent.PktSnt);
    // The sums are of delays in ms: pushed in a burst, a frame waits in the
    // up pool, but not seconds (each bound only catches a sum that is not
    // one of delays per frame or per packet).
    EXPECT_LT(sent.uiPreSendTotalDelay / sent.uiUpCaptureCnt, 2000U);
    EXPECT_LT(sent.uiUpVqeTotalDelay / sent.uiUpCaptureCnt, 2000U);
    EXPECT_LT(sent.uiUpEncSendTotalDelay / sent.uiUpEncSendPktCnt, 2000U);
    EXPECT_GT(sent.uiPreSendTotalDelay, 0U) << "frames pushed at once wait for the encoder";
}

// Stands for the fixture's channel in the table.
constexpr int32_t kOwnChannel = 1000;

struct RefusalCase {
    const char *name;
    int32_t channel;
    bool record;
    uint32_t code;
};

class ChannelStatsRefusalTest : public ChannelStatsTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ChannelStatsRefusalTest, BadArgumentsAreRefusedWithTheirCode)
{
    const RefusalCase &c = GetParam();
    VME_CHANNEL_STATS_STRU stats {};
    stats.PktSnt = 77;
    const int32_t channel = c.channel == kOwnChannel ? channel_ : c.channel;
    EXPECT_EQ(VME_GetChannelStatistics(channel, c.record ? &stats : nullptr), -1);
    EXPECT_EQ(LastError(), c.code);
    EXPECT_EQ(stats.PktSnt, 77U) << "a refused call writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, ChannelStatsRefusalTest,
                         ::testing::Values(RefusalCase {"NoRecord", kOwnChannel, false, VME_ERR_INVALPARAM},
                                           RefusalCase {"ChannelBeyondTheSlots", 18, true, VME_ERR_INVALCHANNELID},
                                           RefusalCase {"NegativeChannel", -5, true, VME_ERR_INVALCHANNELID},
                                           RefusalCase {"ChannelNotCreated", 9, true, VME_ERR_INVALCHANNELID}),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

TEST(ChannelStatsStateTest, RefusedBeforeInitialisation)
{
    vme_test::LogFolder log;
    VME_CHANNEL_STATS_STRU stats {};
    EXPECT_EQ(VME_GetChannelStatistics(0, &stats), -1);
    EXPECT_EQ(LastError(), VME_ERR_NOTINIT);
}

}  // namespace
