// The pacing sender on the test clock: queue order, the window budgets,
// bandwidth smoothing and the key-layer rules, stream clearing, the send-time
// stamp, the status notification, the refused indexes and the statistics.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vrtp/send/nack_response.h"
#include "vrtp/send/pacing_sender.h"
#include "vrtp/packet/rtp_receiver.h"
#include "vrtp/packet/rtp_sender.h"
#include "vrtp_test_clock.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::PacingSender;
using vrtp::PacketWrapper;
using vrtp::PriorityQueue;
using vrtp_test::MakePacket;
using vrtp_test::ManualClock;
using vrtp_test::PacketDesc;
using vrtp_test::RecordingOutput;
using vrtp_test::SentPacket;
using vrtp_test::TestLog;

class RecordingEvents : public ConnectionNotifyCallback {
public:
    void NotifyBandwidth(uint32_t, uint32_t) override {}
    void NotifyAppData(uint32_t, vrtp::NetRecvStateForRl *, uint32_t) override {}
    void NotifyPacingStatus(uint32_t connectionId, VrtpPacingStatus *status) override
    {
        EXPECT_EQ(connectionId, status->connectionId);
        statuses.push_back(*status);
    }
    void NotifyStreamCacheCleared(uint32_t, VrtpStreamCacheCleared *info) override { cleared.push_back(*info); }
    std::vector<VrtpPacingStatus> statuses;
    std::vector<VrtpStreamCacheCleared> cleared;
};

class RecordingNack : public vrtp::NackPacketEnqueueCallback {
public:
    int32_t EnqueueNackPacket(PacketWrapper *wrapper) override
    {
        seqs.push_back(wrapper->m_buffer->sequenceNumber);
        return 0;
    }
    std::vector<uint16_t> seqs;
};

class PacingSenderTest : public ::testing::Test {
protected:
    static constexpr uint32_t kConnection = 7;

    void SetUp() override
    {
        TestLog::Install(VRTP_LOG_INFO);
        for (uint32_t i = 0; i < 4; ++i) {
            pool.CreateStreamLock(i);
        }
        pacer.RegisterPacketOutputCallback(&output);
        pacer.RegisterEventCallback(&events);
    }
    void TearDown() override { TestLog::Install(VRTP_LOG_NONE); }

    void EnableStream(uint32_t index, uint32_t bandwidth, uint32_t priority = 2, bool isMain = true)
    {
        ASSERT_EQ(pacer.SetStreamEnabled(index, {kConnection, 100 + index}, true), 0);
        ASSERT_EQ(pacer.SetStreamPriority(index, priority, isMain), 0);
        ASSERT_EQ(pacer.SetStreamBandwidth(index, bandwidth), 0);
    }
    // Paced sending with one priority's checks.
    void Pace(uint32_t priority, uint32_t mode, float ratio = 1.0F, float idrRatio = 1.0F, uint32_t threshold = 0)
    {
        pacer.SetInitParam({1, threshold, 500});
        VrtpPacingPriorityParams params{mode, ratio, ratio, ratio, idrRatio};
        ASSERT_EQ(pacer.SetPacingPriorityParams(priority, params), 0);
    }
    int32_t Input(const PacketDesc &desc, bool arq = false)
    {
        PacketWrapper *wrapper = MakePacket(pool, desc);
        if (wrapper == nullptr) {
            return -2;
        }
        const int32_t ret = arq ? pacer.InputArqPacket(wrapper) : pacer.InputPacket(wrapper);
        wrapper->Release();
        return ret;
    }
    // Runs the process step every millisecond for ms milliseconds.
    void Run(int64_t ms)
    {
        for (int64_t i = 0; i < ms; ++i) {
            pacer.SendPacketProcess();
            clock.Advance(1);
        }
    }

    ManualClock clock;
    vrtp::PacketPool pool;
    RecordingOutput output{clock};
    RecordingEvents events;
    RecordingNack nack;
    PacingSender pacer{kConnection, &nack};
};

TEST_F(PacingSenderTest, RetransmissionLeavesBeforeMedia)
{
    EnableStream(0, 1000);
    ASSERT_EQ(Input({0, 1, 100}), 0);
    ASSERT_EQ(Input({0, 2, 100}), 0);
    ASSERT_EQ(Input({0, 3, 90}, true), 0);
    pacer.SendPacketProcess();  // queues unpaced until the pacing parameters come
    EXPECT_EQ(output.Seqs(), (std::vector<uint16_t>{3, 1, 2}));
    EXPECT_EQ(output.sent[0].isRetrans, 1U);
    EXPECT_EQ(output.sent[1].isRetrans, 0U);
    // Only first transmissions go to the retransmission store.
    EXPECT_EQ(nack.seqs, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(output.sent[1].id.streamId, 100U);
    EXPECT_EQ(pool.FreeCount(), pool.AllocatedCount());
}

TEST_F(PacingSenderTest, OneSecondBudgetAtOneMegabit)
{
    // Mode 1 (the 1000 ms check), ratio 1.0, 1000 kbit/s: 125,000 bytes in
    // any second, then the queue holds.
    Pace(2, PriorityQueue::kModeCheck1000);
    EnableStream(0, 1000);
    const uint32_t packetSize = 1000;
    for (uint16_t seq = 0; seq < 450; ++seq) {
        ASSERT_EQ(Input({0, seq, seq / 10U, packetSize}), 0);
    }
    const int64_t start = clock.Ms();
    Run(3000);
    // Sliding one-second windows over the send times.
    uint64_t worst = 0;
    for (size_t first = 0; first < output.sent.size(); ++first) {
        uint64_t bytes = 0;
        for (size_t i = first; i < output.sent.size() && output.sent[i].ms < output.sent[first].ms + 1000; ++i) {
            bytes += output.sent[i].length;
        }
        worst = bytes > worst ? bytes : worst;
    }
    EXPECT_LE(worst, 125000U + packetSize);
    EXPECT_GE(worst, 125000U - packetSize);
    // Steady state: about 125 packets a second, and the rest still waits.
    size_t inFirst = 0;
    for (const SentPacket &s : output.sent) {
        inFirst += s.ms < start + 1000 ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<double>(inFirst), 125.0, 2.0);
    EXPECT_NEAR(static_cast<double>(output.sent.size()), 375.0, 3.0);
    EXPECT_EQ(pool.AllocatedCount() - pool.FreeCount(), 450U - output.sent.size());
}

TEST_F(PacingSenderTest, DecreaseWithinOneSecondIsHalved)
{
    PriorityQueue queue(nullptr);
    struct Step {
        int64_t at;
        uint32_t bandwidth;
        float rate;
    };
    const int64_t t = clock.Ms();
    const Step steps[] = {
        {t, 1000, 1000.0F},         // first value (the decrease clock starts)
        {t + 100, 500, 750.0F},     // within a second of it: halfway
        {t + 200, 1200, 1200.0F},   // increases are taken at once
        {t + 1100, 400, 400.0F},    // more than 999 ms since the last decrease
        {t + 1500, 200, 300.0F},    // within a second of that one
    };
    for (const Step &s : steps) {
        queue.UpdateBandWidth(s.at, s.bandwidth, false);
        EXPECT_FLOAT_EQ(queue.Rate(), s.rate) << s.bandwidth;
    }
}

TEST_F(PacingSenderTest, KeyLayerRate)
{
    struct Case {
        bool isMain;
        bool above;
        bool keyLayer;
        float rate;
    };
    const Case cases[] = {
        {false, true, true, 1500.0F}, {true, true, true, 1000.0F}, {false, false, true, 1000.0F},
        {false, true, false, 1000.0F},
    };
    for (const Case &c : cases) {
        PriorityQueue queue(nullptr);
        queue.SetParams({1, 1.0F, 1.0F, 1.0F, 1.5F});
        queue.SetIsMain(c.isMain);
        queue.SetAboveThreshold(c.above);
        queue.UpdateBandWidth(clock.Ms(), 1000, c.keyLayer);
        EXPECT_FLOAT_EQ(queue.Rate(), c.rate) << c.isMain << c.above << c.keyLayer;
    }

    // Through the sender: the threshold decides "above" from the streams'
    // total, and a key-layer packet of a data-channel queue paces faster.
    struct Threshold {
        uint32_t threshold;
        float rate;
    };
    const Threshold thresholds[] = {{1000, 1500.0F}, {1001, 1000.0F}};
    for (const Threshold &th : thresholds) {
        ManualClock &localClock = clock;  // one clock; each pacer starts afresh
        RecordingOutput localOutput(localClock);
        PacingSender local(kConnection, nullptr);
        local.RegisterPacketOutputCallback(&localOutput);
        local.SetInitParam({1, th.threshold, 500});
        local.SetPacingPriorityParams(1, {1, 1.0F, 1.0F, 1.0F, 1.5F});
        local.SetStreamEnabled(0, {kConnection, 100}, true);
        local.SetStreamPriority(0, 1, false);
        local.SetStreamBandwidth(0, 1000);
        PacketWrapper *wrapper = MakePacket(pool, {0, 1, 1, 1000, 1, 3});
        local.InputPacket(wrapper);
        wrapper->Release();
        local.SendPacketProcess();
        EXPECT_FLOAT_EQ(local.Queue(1).Rate(), th.rate) << th.threshold;
    }
}

// A pacer of its own on the fixture's clock, one stream in queue 2 under the
// 10 ms check alone at ratio 1.0.
struct TenMsPacer {
    TenMsPacer(ManualClock &clock, uint32_t bandwidth, bool isMain) : output(clock)
    {
        pacer.RegisterPacketOutputCallback(&output);
        pacer.SetInitParam({1, 0, 500});
        pacer.SetPacingPriorityParams(2, {PriorityQueue::kModeCheck10, 1.0F, 1.0F, 1.0F, 1.0F});
        pacer.SetStreamEnabled(0, {7, 100}, true);
        pacer.SetStreamPriority(0, 2, isMain);
        pacer.SetStreamBandwidth(0, bandwidth);
    }
    RecordingOutput output;
    PacingSender pacer{7, nullptr};
};

TEST_F(PacingSenderTest, KeyLayerDoublesTheTenMillisecondBudgetOfAQueueNotMain)
{
    // Mode 4 (10 ms check) at 1000 kbit/s: 10,000 bits per window; 500-byte
    // packets: 3 leave in one instant, 6 for layers 2 and 3 of a queue that
    // is not the main video's; the main video's key frame keeps the budget
    // of its other frames.
    struct Case {
        bool isMain;
        uint8_t layer;
        size_t sent;
    };
    const Case cases[] = {{false, 0, 3}, {false, 1, 3}, {false, 2, 6}, {false, 3, 6},
                          {true, 0, 3},  {true, 1, 3},  {true, 2, 3},  {true, 3, 3}};
    for (const Case &c : cases) {
        ManualClock &localClock = clock;  // one clock; each pacer starts afresh
        TenMsPacer paced(localClock, 1000, c.isMain);
        PacingSender &local = paced.pacer;
        RecordingOutput &localOutput = paced.output;
        // One empty step opens the first window, the next closes it.
        local.SendPacketProcess();
        localClock.Advance(10);
        local.SendPacketProcess();
        for (uint16_t seq = 0; seq < 10; ++seq) {
            PacketWrapper *wrapper = MakePacket(pool, {0, seq, 1, 500, 0, c.layer});
            local.InputPacket(wrapper);
            wrapper->Release();
        }
        local.SendPacketProcess();
        EXPECT_EQ(localOutput.sent.size(), c.sent) << c.isMain << " " << static_cast<int>(c.layer);
    }
}

TEST_F(PacingSenderTest, TenMillisecondBudgetHoldsAcrossWindows)
{
    // A backlog under the 10 ms check alone leaves at the rate whatever the
    // packets' size: what one window sends past its budget (its last
    // packet) is owed by the next ones, so packets larger than a window's
    // budget do not leave one a window at a multiple of the rate.
    struct Case {
        uint32_t bandwidth;  // kbit/s
        uint32_t packetSize;
    };
    const Case cases[] = {{300, 1200}, {300, 200}, {1000, 300}, {1000, 500}, {2000, 1100}};
    for (const Case &c : cases) {
        ManualClock &localClock = clock;  // one clock; each pacer starts afresh
        TenMsPacer paced(localClock, c.bandwidth, true);
        PacingSender &local = paced.pacer;
        RecordingOutput &localOutput = paced.output;
        local.SendPacketProcess();
        localClock.Advance(10);
        // Three seconds' worth of packets at the rate, all waiting.
        const uint32_t count = c.bandwidth * 3000 / 8 / c.packetSize;
        for (uint32_t i = 0; i < count; ++i) {
            PacketWrapper *wrapper = MakePacket(pool, {0, static_cast<uint16_t>(i), i / 4, c.packetSize});
            ASSERT_EQ(local.InputPacket(wrapper), 0);
            wrapper->Release();
        }
        const int64_t start = localClock.Ms();
        for (int step = 0; step < 2000; ++step) {
            local.SendPacketProcess();
            localClock.Advance(1);
        }
        // Any 100 ms: the rate's bytes, one window's budget and one packet.
        const uint64_t budget10 = c.bandwidth * 10 / 8;
        const uint64_t per100 = c.bandwidth * 100 / 8;
        const std::vector<SentPacket> &sent = localOutput.sent;
        uint64_t worst = 0;
        for (size_t first = 0; first < sent.size(); ++first) {
            uint64_t bytes = 0;
            for (size_t i = first; i < sent.size() && sent[i].ms < sent[first].ms + 100; ++i) {
                bytes += sent[i].length;
            }
            worst = bytes > worst ? bytes : worst;
        }
        EXPECT_LE(worst, per100 + budget10 + c.packetSize) << c.bandwidth << " " << c.packetSize;
        // And the debt does not hold it below the rate: two seconds carry
        // the rate's bytes within a window's budget and a packet.
        uint64_t total = 0;
        for (const SentPacket &s : sent) {
            total += s.ms < start + 2000 ? s.length : 0;
        }
        const uint64_t two = c.bandwidth * 2000 / 8;
        EXPECT_GE(total + budget10 + c.packetSize, two) << c.bandwidth << " " << c.packetSize;
        EXPECT_LE(total, two + budget10 + c.packetSize) << c.bandwidth << " " << c.packetSize;
    }
}

TEST_F(PacingSenderTest, KeyFrameWaitsInThePacerNotInTheLink)
{
    // The main video with its engine's settings at an estimate a tenth
    // under what a 300 kbit/s link leaves it beside 40 kbit/s of audio (the
    // 10 ms budget runs a tenth over the estimate), the audio sent beside
    // the pacer straight into the link: 15 frames a second of 1,500 bytes, then after two seconds (the
    // longer checks have credit by then) a key frame of 18,000 bytes. The
    // key frame's backlog must wait in the pacer, where the audio passes
    // it, and not in the link's queue in front of the audio.
    constexpr uint32_t kEstimate = 236;
    constexpr double kLinkKbps = 300.0;
    pacer.SetInitParam({1, 0, 500});
    ASSERT_EQ(pacer.SetPacingPriorityParams(2, kVrtpMainVideoPacing), 0);
    EnableStream(0, kEstimate, 2, true);
    double linkFreeMs = 0;  // when the link has sent what it holds
    size_t linked = 0;      // packets of the output already put on the link
    double worstAudioWaitMs = 0;
    uint16_t seq = 0;
    auto frame = [&](uint32_t timestamp, uint32_t bytes, uint8_t layer) {
        for (uint32_t left = bytes; left > 0;) {
            const uint32_t size = left < 1200 ? left : 1200;
            left -= size;
            ASSERT_EQ(Input({0, seq++, timestamp, size, left == 0 ? 1U : 0U, layer}), 0);
        }
    };
    const int64_t start = clock.Ms();
    for (int64_t ms = 0; ms < 5000; ++ms) {
        if (ms % 66 == 0 && ms < 4000) {
            const bool key = ms == 2046;
            frame(static_cast<uint32_t>(ms * 90), key ? 18000 : 1500, key ? 3 : 0);
        }
        pacer.SendPacketProcess();
        for (; linked < output.sent.size(); ++linked) {
            const double at = static_cast<double>(output.sent[linked].ms - start);
            linkFreeMs = (linkFreeMs > at ? linkFreeMs : at) + output.sent[linked].length * 8.0 / kLinkKbps;
        }
        const double now = static_cast<double>(ms);
        if (ms % 20 == 0) {
            const double wait = linkFreeMs > now ? linkFreeMs - now : 0.0;
            worstAudioWaitMs = wait > worstAudioWaitMs ? wait : worstAudioWaitMs;
            linkFreeMs = (linkFreeMs > now ? linkFreeMs : now) + 100 * 8.0 / kLinkKbps;
        }
        clock.Advance(1);
    }
    // One video packet, one 10 ms budget and one audio packet on the link.
    const double budget10 = kEstimate * kVrtpMainVideoPacing.ratio10 * 10 / 8;
    EXPECT_LE(worstAudioWaitMs, (1200 + budget10 + 100) * 8.0 / kLinkKbps + 1.0);
    // Everything left the pacer a second after the last frame: it held the
    // backlog, it did not drop it.
    VrtpConnectionSendStatistic stat{};
    pacer.GetConnectionSendStatistics(stat);
    EXPECT_EQ(stat.cachedDataByte, 0U);
}

TEST_F(PacingSenderTest, QueueWithoutBandwidthHolds)
{
    EnableStream(0, 0);
    ASSERT_EQ(Input({0, 1, 100}), 0);
    Run(50);
    EXPECT_TRUE(output.sent.empty());
    ASSERT_EQ(pacer.SetStreamBandwidth(0, 500), 0);
    Run(1);
    EXPECT_EQ(output.Seqs(), std::vector<uint16_t>{1});
}

TEST_F(PacingSenderTest, ClearingKeepsTheFrameBeingSent)
{
    Pace(2, PriorityQueue::kModeCheck1000);
    EnableStream(0, 100);
    EnableStream(1, 100);
    for (uint16_t seq = 1; seq <= 3; ++seq) {
        ASSERT_EQ(Input({0, seq, 100, 1000}), 0);
    }
    for (uint16_t seq = 4; seq <= 6; ++seq) {
        ASSERT_EQ(Input({0, seq, 200, 1000}), 0);
    }
    ASSERT_EQ(Input({1, 50, 200, 1000}), 0);
    // Retransmissions of both frames; the one of frame 100 is the head.
    ASSERT_EQ(Input({0, 7, 100, 1000}, true), 0);
    ASSERT_EQ(Input({0, 8, 200, 1000}, true), 0);
    // The first step looks at the head (frame 100) but its budget is empty.
    pacer.SendPacketProcess();
    EXPECT_TRUE(output.sent.empty());
    ASSERT_EQ(pacer.ClearStreamCache(0, false, true), 0);
    ASSERT_EQ(events.cleared.size(), 1U);
    EXPECT_EQ(events.cleared[0].connectionId, kConnection);
    EXPECT_EQ(events.cleared[0].streamId, 100U);
    EXPECT_EQ(events.cleared[0].cleared, 1U);
    VrtpConnectionSendStatistic stat{};
    pacer.GetConnectionSendStatistics(stat);
    EXPECT_EQ(stat.cachedDataByte, 5000U);  // frame 100 and stream 1's packet
    ASSERT_EQ(pacer.SetStreamBandwidth(0, 100000), 0);
    Run(5);
    EXPECT_EQ(output.Seqs(), (std::vector<uint16_t>{7, 1, 2, 3, 50}));
    // Clearing the cache only is noted and changes nothing.
    ASSERT_EQ(Input({0, 8, 300, 1000}), 0);
    ASSERT_EQ(pacer.ClearStreamCache(0, true, false), 0);
    EXPECT_EQ(events.cleared.size(), 1U);
    EXPECT_TRUE(TestLog::Get().Contains(" connectionId 7 streamid 100 cleareCache 1, clearStream 0"));
}

TEST_F(PacingSenderTest, SendTimeStampInTheElement)
{
    // Packets built by the RTP sender with the bandwidth-estimation element;
    // the key frame's last packet carries the orientation element before it.
    VrtpRtpParams params{};
    params.pt = 96;
    params.enableCvo = 1;
    params.cvoId = 3;
    params.enableBwe = 1;
    params.bweId = 2;
    params.initSeq = 100;
    vrtp::RtpSender sender;
    sender.SetRtpParams(params);
    sender.SetLocalSsrc(0x1234);
    EnableStream(0, 100000);
    const uint8_t payload[300] = {0x65};
    std::vector<uint32_t> lengths;
    for (uint32_t i = 0; i < 3; ++i) {
        vrtp::VideoRawPacket raw;
        raw.pieces.push_back({payload, 100 + 100 * i});
        raw.timestamp = 9000;
        raw.marker = i == 2 ? 1 : 0;
        raw.isKeyFrame = 1;
        raw.rotation = 90;
        PacketWrapper *wrapper = pool.AcquireBuffer(0);
        ASSERT_NE(wrapper, nullptr);
        wrapper->AddRef();
        vrtp::ResetRtpPacket(*wrapper->m_buffer);
        wrapper->m_buffer->streamIndex = 0;
        ASSERT_EQ(sender.BuildPacket(raw, *wrapper->m_buffer), 0);
        lengths.push_back(wrapper->m_buffer->length);
        ASSERT_EQ(pacer.InputPacket(wrapper), 0);
        wrapper->Release();
    }
    const int64_t sendMs = clock.Ms();
    pacer.SendPacketProcess();
    ASSERT_EQ(output.sent.size(), 3U);
    vrtp::RtpReceiver receiver;
    receiver.SetRtpParams(params);
    uint32_t counter = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        std::vector<uint8_t> bytes = output.sent[i].bytes;
        vrtp::RTPHeader header{};
        vrtp::ResetRtpHeader(header);
        ASSERT_EQ(receiver.ParseRtpHeader(bytes.data(), static_cast<uint32_t>(bytes.size()), header), 0);
        counter += lengths[i];
        EXPECT_EQ(header.hasBweExt, 1U);
        EXPECT_EQ(header.bweSeq, i + 1);  // the first stamped packet carries 1
        EXPECT_EQ(header.bweCounter, counter);
        EXPECT_EQ(header.bweSendTimeMs, static_cast<uint32_t>(sendMs));
        EXPECT_EQ(header.sequenceNumber, 101 + i);
    }
    // The orientation element came first in the last packet and is intact.
    const std::vector<uint8_t> &last = output.sent[2].bytes;
    EXPECT_EQ(last[16], 3 << 4 | 2);
    EXPECT_EQ(last[17], 1);  // 90 degrees
    EXPECT_EQ(last[20] >> 4, 2);  // the stamped element follows it
}

TEST_F(PacingSenderTest, PacingStatusEveryInterval)
{
    struct Case {
        uint32_t waitingBytes;
        bool errorLine;
    };
    // 100 kbit/s: more than 1250 bytes waiting is more than 100 ms of data.
    const Case cases[] = {{2000, true}, {1000, false}};
    for (const Case &c : cases) {
        TestLog::Get().Clear();
        ManualClock &localClock = clock;  // one clock; each pacer starts afresh
        RecordingEvents localEvents;
        RecordingOutput localOutput(localClock);
        PacingSender local(kConnection, nullptr);
        local.RegisterPacketOutputCallback(&localOutput);
        local.RegisterEventCallback(&localEvents);
        local.SetInitParam({1, 0, 500});
        local.SetStreamEnabled(0, {kConnection, 100}, true);
        local.SetStreamBandwidth(0, 100);
        local.SetStreamEnabled(1, {kConnection, 101}, true);
        local.SetStreamPriority(1, 3, true);  // a queue without bandwidth
        PacketWrapper *wrapper = MakePacket(pool, {1, 1, 1, c.waitingBytes});
        local.InputPacket(wrapper);
        wrapper->Release();
        for (int i = 0; i < 1200; ++i) {
            local.SendPacketProcess();
            localClock.Advance(1);
        }
        ASSERT_EQ(localEvents.statuses.size(), 3U);  // at 0, 501 and 1002 ms
        const VrtpPacingStatus &s = localEvents.statuses.back();
        EXPECT_EQ(s.connectionId, kConnection);
        EXPECT_EQ(s.targetBandwidth, 100U);
        EXPECT_EQ(s.cachedDataByte, c.waitingBytes);
        ASSERT_EQ(s.streamCount, 2U);
        EXPECT_EQ(s.streams[0].streamId, 100U);
        EXPECT_EQ(s.streams[0].bandwidth, 100U);
        EXPECT_EQ(s.streams[0].cachedBytes, 0U);
        EXPECT_EQ(s.streams[1].streamId, 101U);
        EXPECT_EQ(s.streams[1].cachedBytes, c.waitingBytes);
        // A backlog is a warning, the first notify's and then each 50th.
        EXPECT_EQ(TestLog::Get().Count("ConnectionId 7 targetBandwidth 100 cachedDataByte"), c.errorLine ? 1U : 0U);
        EXPECT_EQ(TestLog::Get().Count("Wran "), c.errorLine ? 1U : 0U);
    }
}

TEST_F(PacingSenderTest, IndexesOutOfRangeAreRefused)
{
    const VrtpPacingPriorityParams params{1, 1.0F, 1.0F, 1.0F, 1.0F};
    EXPECT_EQ(pacer.SetPacingPriorityParams(5, params), -1);
    EXPECT_EQ(pacer.SetStreamPriority(0, 5, true), -1);
    EXPECT_EQ(pacer.SetStreamPriority(64, 1, true), -1);
    EXPECT_EQ(pacer.SetStreamEnabled(64, {kConnection, 1}, true), -1);
    EXPECT_EQ(pacer.SetStreamBandwidth(0xFFFFFFFFU, 100), -1);
    EXPECT_EQ(pacer.ClearStreamCache(64, false, true), -1);
    vrtp::StreamSendPktStatistic packets{};
    vrtp::StreamSendFrameStatistic frames{};
    EXPECT_EQ(pacer.GetStreamSendStatistics(64, packets, frames), -1);
    EXPECT_TRUE(TestLog::Get().Contains("priority 5 out of range"));
    EXPECT_TRUE(TestLog::Get().Contains("stream index 64 out of range"));

    // A packet carrying such an index is dropped and counted, not queued.
    EnableStream(0, 1000);
    PacketWrapper *wrapper = MakePacket(pool, {0, 1, 1, 1000});
    wrapper->m_buffer->streamIndex = 64;
    EXPECT_EQ(pacer.InputPacket(wrapper), -1);
    EXPECT_EQ(pacer.InputArqPacket(wrapper), -1);
    wrapper->Release();
    EXPECT_EQ(pacer.DroppedPackets(), 2U);
    Run(2);
    EXPECT_TRUE(output.sent.empty());
    EXPECT_EQ(pool.FreeCount(), pool.AllocatedCount());
}

TEST_F(PacingSenderTest, DirectSendModeAndRtcp)
{
    EnableStream(0, 1000);
    pacer.SetDirectSendFlag(true);
    EXPECT_EQ(Input({0, 1, 1}), -1);
    EXPECT_EQ(Input({0, 2, 1}, true), -1);
    Run(2);
    EXPECT_TRUE(output.sent.empty());
    // RTCP leaves at once and is not counted.
    PacketWrapper *rtcp = MakePacket(pool, {0, 0, 0, 52});
    EXPECT_EQ(pacer.InputRtcpPacket(rtcp), 0);
    ASSERT_EQ(output.sent.size(), 1U);
    EXPECT_EQ(output.sent[0].isRtcp, 1U);
    EXPECT_EQ(output.sent[0].length, 52U);
    VrtpConnectionSendStatistic stat{};
    pacer.GetConnectionSendStatistics(stat);
    EXPECT_EQ(stat.totalPacketNum, 0U);
    // Without an output callback nothing is taken.
    pacer.RegisterPacketOutputCallback(nullptr);
    pacer.SetDirectSendFlag(false);
    EXPECT_EQ(pacer.InputRtcpPacket(rtcp), -1);
    EXPECT_EQ(Input({0, 3, 1}), -1);
    rtcp->Release();
    EXPECT_EQ(pool.FreeCount(), pool.AllocatedCount());
}

TEST_F(PacingSenderTest, StreamStatisticsAndInfoLine)
{
    EnableStream(0, 800);
    // A frame of layer 3 (two media packets, the second with the marker), an
    // FEC packet and a retransmission.
    ASSERT_EQ(Input({0, 1, 10, 1000, 0, 3}), 0);
    ASSERT_EQ(Input({0, 2, 10, 1000, 1, 3}), 0);
    ASSERT_EQ(Input({0, 3, 10, 500, 0, 3, 1}), 0);
    ASSERT_EQ(Input({0, 4, 5, 1000}, true), 0);
    clock.Advance(30);
    pacer.SendPacketProcess();  // the first statistics step only notes the time
    vrtp::StreamSendPktStatistic packets{};
    vrtp::StreamSendFrameStatistic frames{};
    ASSERT_EQ(pacer.GetStreamSendStatistics(0, packets, frames), 0);
    EXPECT_EQ(packets.inMedia, 2U);
    EXPECT_EQ(packets.inFec, 1U);
    EXPECT_EQ(packets.inArq, 1U);
    EXPECT_EQ(packets.outMedia, 2U);
    EXPECT_EQ(packets.outFec, 1U);
    EXPECT_EQ(packets.outArq, 1U);
    EXPECT_EQ(packets.cachedBytes, 0U);
    EXPECT_EQ(frames.framesSent, 1U);
    EXPECT_EQ(frames.framesLayer23, 1U);
    EXPECT_EQ(frames.maxDelay, 30U);

    // One second later: the info line with the second's figures.
    clock.Advance(1000);
    ASSERT_EQ(Input({0, 5, 20, 1000, 1, 0}), 0);
    clock.Advance(10);
    pacer.SendPacketProcess();
    EXPECT_TRUE(TestLog::Get().Contains(
        "input: 3|1|1, output: 3|1|1, fec: 33, cached: 0, sendBr: 35, targetBr: 800, stream 100, connection 7"))
        << TestLog::Get().Lines().back();
    ASSERT_EQ(pacer.GetStreamSendStatistics(0, packets, frames), 0);
    EXPECT_EQ(frames.framesSent, 2U);
    EXPECT_EQ(frames.framesLayer0, 1U);
    EXPECT_EQ(frames.frameRate, 1U);   // 2 frames over 1010 ms
    EXPECT_EQ(frames.aveDelay, 20U);   // (30 + 10) / 2
    EXPECT_EQ(frames.maxDelay, 0U);    // a new second started
    VrtpConnectionSendStatistic stat{};
    pacer.GetConnectionSendStatistics(stat);
    EXPECT_EQ(stat.totalPacketNum, 5U);
    EXPECT_EQ(stat.totalBytes, 4500U);
    EXPECT_EQ(stat.targetBandwidth, 800U);
    EXPECT_EQ(stat.sendBitrate, 35U);  // 4500 bytes over 1010 ms
}

}  // namespace

namespace {

TEST_F(PacingSenderTest, HundredMillisecondCheck)
{
    // Mode 2 at 1000 kbit/s: 12,500 bytes per 100 ms. Offered 500 bytes
    // every millisecond (four times the rate), each 100 ms carries the
    // budget within one packet.
    Pace(2, PriorityQueue::kModeCheck100);
    EnableStream(0, 1000);
    const int64_t start = clock.Ms();
    for (uint16_t seq = 0; seq < 2000; ++seq) {
        ASSERT_EQ(Input({0, seq, seq / 10U, 500}), 0);
        Run(1);
    }
    std::vector<uint64_t> per100(20, 0);
    for (const SentPacket &s : output.sent) {
        per100[static_cast<size_t>((s.ms - start) / 100)] += s.length;
    }
    for (size_t i = 0; i < per100.size(); ++i) {
        EXPECT_GE(per100[i], 12500U - 500U) << i;
        EXPECT_LE(per100[i], 12500U + 500U) << i;
    }

    // After a quiet second the stretches sent below the rate are credited:
    // a backlog then leaves faster for a while, and the second as a whole
    // stays near the rate plus that credit.
    output.sent.clear();
    Run(1000 + 20000);  // the backlog drains
    output.sent.clear();
    Run(1000);
    ASSERT_TRUE(output.sent.empty());
    const int64_t burst = clock.Ms();
    for (uint16_t seq = 0; seq < 400; ++seq) {
        ASSERT_EQ(Input({0, seq, seq / 10U, 500}), 0);
    }
    Run(1000);
    uint64_t first100 = 0;
    uint64_t second100 = 0;
    for (const SentPacket &s : output.sent) {
        first100 += s.ms < burst + 100 ? s.length : 0;
        second100 += s.ms >= burst + 100 && s.ms < burst + 200 ? s.length : 0;
    }
    // Nine quiet stretches of credit on top of the newest one's budget.
    EXPECT_GE(first100, 9U * 12500U);
    EXPECT_LE(first100, 10U * 12500U + 500U);
    // The burst then leaves no credit: back to the plain budget (the
    // stretches do not line up with these buckets: one 10 ms window at the
    // rate and one packet of slack).
    EXPECT_LE(second100, 12500U + 1250U + 500U);
}

}  // namespace

namespace {

// The store between pacer and retransmissions, for the threads test.
class StoreLink : public vrtp::NackPacketEnqueueCallback, public vrtp::PacketDeliverCallback {
public:
    int32_t EnqueueNackPacket(PacketWrapper *wrapper) override { return store->InputPacket(wrapper); }
    int32_t DeliverRawPacket(vrtp::VideoRawPacket &) override { return -1; }
    int32_t DeliverFecPacket(PacketWrapper *) override { return -1; }
    int32_t DeliverArqPacket(PacketWrapper *wrapper) override { return pacer->InputArqPacket(wrapper); }
    vrtp::NackResponse *store = nullptr;
    PacingSender *pacer = nullptr;
};

class LatestOutput : public ConnectionOutputCallback {
public:
    int32_t SendPacket(VrtpPacketId &, VrtpPacketInfo &info) override
    {
        if (info.isRetrans == 0) {
            latest.store(static_cast<uint16_t>(info.data[2] << 8 | info.data[3]));
            sent.fetch_add(1);
        }
        return 0;
    }
    int32_t SendPacketReserved(VrtpPacketId &, VrtpPacketInfo &) override { return 0; }
    std::atomic<uint16_t> latest{0};
    std::atomic<uint32_t> sent{0};
};

TEST(PacingSenderThreadsTest, InputClearAndNackWhileSending)
{
    // Packets enter on one thread, leave from the process step on another,
    // a third clears the stream now and then and a fourth serves NACK
    // lists: every packet is sent or cleared, and every buffer comes back.
    TestLog::Install(VRTP_LOG_NONE);
    ManualClock clock;
    vrtp::PacketPool pool;
    pool.CreateStreamLock(0);
    StoreLink link;
    LatestOutput output;
    auto store = std::make_unique<vrtp::NackResponse>(VrtpPacketId{7, 100});
    auto pacer = std::make_unique<PacingSender>(7, &link);
    link.store = store.get();
    link.pacer = pacer.get();
    store->RegisterDeliverCallback(&link);
    store->UpdateRtt(100, 100000);
    pacer->RegisterPacketOutputCallback(&output);
    pacer->SetInitParam({1, 0, 500});
    pacer->SetStreamEnabled(0, {7, 100}, true);
    pacer->SetStreamBandwidth(0, 20000);

    constexpr uint16_t kPackets = 6000;
    std::atomic<bool> inputDone{false};
    std::atomic<bool> stop{false};
    std::thread input([&] {
        for (uint16_t seq = 0; seq < kPackets; ++seq) {
            PacketWrapper *wrapper = MakePacket(pool, {0, seq, seq / 8U, 600, (seq % 8) == 7 ? 1U : 0U});
            if (wrapper == nullptr) {
                std::this_thread::yield();
                --seq;
                continue;
            }
            (void)pacer->InputPacket(wrapper);
            wrapper->Release();
        }
        inputDone = true;
    });
    std::thread clear([&] {
        for (int i = 0; i < 10 && !stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            (void)pacer->ClearStreamCache(0, false, true);
        }
    });
    std::thread nackThread([&] {
        // Recently sent numbers, which the store still holds.
        for (int i = 0; i < 100000 && !stop; ++i) {
            const uint16_t latest = output.latest.load();
            const uint16_t seqs[2] = {static_cast<uint16_t>(latest - 2), static_cast<uint16_t>(latest - 1)};
            (void)store->ResendArqPacket(seqs, 2, 0.0F, false, 0);
            std::this_thread::yield();
        }
    });
    for (int step = 0; step < 200000; ++step) {
        pacer->SendPacketProcess();
        clock.Advance(1);
        VrtpConnectionSendStatistic stat{};
        pacer->GetConnectionSendStatistics(stat);
        if (inputDone && stat.cachedDataByte == 0) {
            break;
        }
    }
    stop = true;
    input.join();
    clear.join();
    nackThread.join();
    // Resends the NACK thread queued after the loop's last step go out on
    // the next steps, as the pacing budget allows.
    VrtpConnectionSendStatistic stat{};
    for (int step = 0; step < 10000; ++step) {
        pacer->SendPacketProcess();
        clock.Advance(1);
        pacer->GetConnectionSendStatistics(stat);
        if (stat.cachedDataByte == 0) {
            break;
        }
    }
    EXPECT_EQ(stat.cachedDataByte, 0U);
    vrtp::StreamSendPktStatistic packets{};
    vrtp::StreamSendFrameStatistic frames{};
    ASSERT_EQ(pacer->GetStreamSendStatistics(0, packets, frames), 0);
    EXPECT_EQ(packets.inMedia, kPackets);
    EXPECT_LE(packets.outMedia, packets.inMedia);
    // A clear also drops the resends queued at that moment.
    EXPECT_LE(packets.outArq, packets.inArq);
    EXPECT_EQ(stat.totalPacketNum, packets.outMedia + packets.outArq);
    EXPECT_EQ(output.sent.load(), packets.outMedia);
    pacer.reset();
    store.reset();
    EXPECT_EQ(pool.FreeCount(), pool.AllocatedCount());
}

}  // namespace
