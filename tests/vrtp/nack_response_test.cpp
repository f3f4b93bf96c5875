// The retransmission store on the test clock: time-outs from the RTT, what a
// NACK list brings back and what it refuses, the bandwidth share, the
// long-term-reference drop over a seeded random source, and the statistics
// line.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vrtp/send/nack_response.h"
#include "vrtp/base/vme_random.h"
#include "vrtp_test_clock.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::NackResponse;
using vrtp::PacketWrapper;
using vrtp_test::MakePacket;
using vrtp_test::ManualClock;
using vrtp_test::PacketDesc;
using vrtp_test::TestLog;

class RecordingDeliver : public vrtp::PacketDeliverCallback {
public:
    int32_t DeliverRawPacket(vrtp::VideoRawPacket &) override { return -1; }
    int32_t DeliverFecPacket(PacketWrapper *) override { return -1; }
    int32_t DeliverArqPacket(PacketWrapper *wrapper) override
    {
        resent.push_back(wrapper->m_buffer->sequenceNumber);
        return 0;
    }
    std::vector<uint16_t> resent;
};

// Random sources the tests install: a seeded generator, a fixed value and
// a failing one.
std::mt19937_64 g_seeded;
uint64_t g_fixedValue = 0;

int SeededSource(uint8_t *buffer, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        buffer[i] = static_cast<uint8_t>(g_seeded());
    }
    return 0;
}

int FixedSource(uint8_t *buffer, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        buffer[i] = static_cast<uint8_t>(g_fixedValue >> (8 * (length - 1 - i)));
    }
    return 0;
}

int FailingSource(uint8_t *, uint32_t)
{
    return 1;
}

class NackResponseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestLog::Install(VRTP_LOG_DEBUG);
        pool.CreateStreamLock(0);
        nack.RegisterDeliverCallback(&deliver);
    }
    void TearDown() override
    {
        vrtp::SetRandomSourceForTest(nullptr);
        TestLog::Install(VRTP_LOG_NONE);
    }
    // Sends packets first..last (inclusive) into the store now.
    void Input(uint16_t first, uint16_t last, uint32_t length = 1000)
    {
        for (uint32_t seq = first; seq <= last; ++seq) {
            InputOne({0, static_cast<uint16_t>(seq), 9000, length});
        }
    }
    void InputOne(const PacketDesc &desc)
    {
        PacketWrapper *wrapper = MakePacket(pool, desc);
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(nack.InputPacket(wrapper), 0);
        wrapper->Release();
    }
    int32_t Request(const std::vector<uint16_t> &seqs, float loss = 0.0F, bool useLtrf = false,
                    uint32_t lastLtrMs = 0)
    {
        return nack.ResendArqPacket(seqs.data(), static_cast<uint32_t>(seqs.size()), loss, useLtrf, lastLtrMs);
    }
    VrtpSendStatistic Stats()
    {
        VrtpSendStatistic stat{};
        nack.GetStreamNackStatistic(stat);
        return stat;
    }

    ManualClock clock;
    vrtp::PacketPool pool;
    RecordingDeliver deliver;
    NackResponse nack{{7, 100}};
};

TEST_F(NackResponseTest, TimeOutFollowsRttAndStreamKind)
{
    struct Case {
        uint32_t isMain;
        uint32_t rtt;
        uint32_t timeout;
    };
    const Case cases[] = {
        {1, 800, 3000}, {1, 700, 1000}, {1, 750, 1000}, {1, 0, 1000},
        {0, 1600, 6000}, {0, 1500, 2000}, {0, 100, 2000},
    };
    for (const Case &c : cases) {
        NackResponse store({7, 1});
        store.SetParams(1000, c.isMain);
        store.UpdateRtt(c.rtt, 1000);
        EXPECT_EQ(store.ArqTimeoutMs(), c.timeout) << "isMain " << c.isMain << " rtt " << c.rtt;
    }
    // SetParams takes only a time-out above 1000 ms.
    NackResponse store({7, 1});
    store.SetParams(500, 1);
    EXPECT_EQ(store.ArqTimeoutMs(), 1000U);
    store.SetParams(2500, 1);
    EXPECT_EQ(store.ArqTimeoutMs(), 2500U);
    EXPECT_TRUE(TestLog::Get().Contains("SetParams timeout:2500, streamType:1"));
    EXPECT_TRUE(TestLog::Get().Contains("rtt 800, availBw 1000, arqTimeoutThreshold 3000"));
}

// One NACK list after a set-up, on the test clock.
struct RequestCase {
    const char *name;
    uint32_t isMain;
    uint32_t rtt;
    int64_t ageMs;                   // from the packets' entry to the (earlier) list
    std::vector<uint16_t> earlier;   // a list served first, gapMs before
    int64_t gapMs;
    std::vector<uint16_t> request;
    int32_t result;
    std::vector<uint16_t> resent;    // by both lists
    uint32_t notFound;
    uint32_t tooSoon;
};

TEST_F(NackResponseTest, ListOutcomes)
{
    const RequestCase cases[] = {
        {"fresh packets are resent", 1, 100, 10, {}, 0, {11, 12}, 0, {11, 12}, 0, 0},
        {"released after the time-out", 1, 100, 1200, {}, 0, {11}, -1, {}, 1, 0},
        {"resent 100 ms ago is too soon", 1, 100, 10, {11}, 100, {11}, 0, {11}, 0, 1},
        {"an unknown second number ends the list", 1, 100, 10, {}, 0, {10, 50, 11}, -1, {10}, 1, 0},
        {"another stream keeps packets for 2000 ms", 0, 100, 1500, {}, 0, {12}, 0, {12}, 0, 0},
        {"guard at least 30 ms", 1, 0, 10, {11}, 30, {11}, 0, {11}, 0, 1},
        {"main-stream guard at most 400 ms", 1, 600, 10, {11}, 450, {11}, 0, {11, 11}, 0, 0},
        {"other streams' guard follows the RTT", 0, 600, 10, {11}, 450, {11}, 0, {11}, 0, 1},
    };
    for (const RequestCase &c : cases) {
        SCOPED_TRACE(c.name);
        deliver.resent.clear();
        NackResponse store({7, 2});
        store.RegisterDeliverCallback(&deliver);
        store.SetParams(1000, c.isMain);
        store.UpdateRtt(c.rtt, 10000);
        for (uint16_t seq = 10; seq <= 12; ++seq) {
            PacketWrapper *wrapper = MakePacket(pool, {0, seq, 9000, 1000});
            ASSERT_NE(wrapper, nullptr);
            store.InputPacket(wrapper);
            wrapper->Release();
        }
        if (!c.earlier.empty()) {
            clock.Advance(c.ageMs);
            EXPECT_EQ(store.ResendArqPacket(c.earlier.data(), static_cast<uint32_t>(c.earlier.size()), 0, false, 0),
                      0);
            clock.Advance(c.gapMs);
        } else {
            clock.Advance(c.ageMs);
        }
        EXPECT_EQ(store.ResendArqPacket(c.request.data(), static_cast<uint32_t>(c.request.size()), 0, false, 0),
                  c.result);
        EXPECT_EQ(deliver.resent, c.resent);
        VrtpSendStatistic stat{};
        store.GetStreamNackStatistic(stat);
        EXPECT_EQ(stat.nackNotFound, c.notFound);
        EXPECT_EQ(stat.nackTooSoon, c.tooSoon);
        EXPECT_EQ(stat.nackResent, static_cast<uint32_t>(c.resent.size()));
    }
}

TEST_F(NackResponseTest, ResentAgainOnceTheGuardHasPassed)
{
    nack.SetParams(1000, 1);
    nack.UpdateRtt(100, 10000);
    Input(10, 12);
    EXPECT_EQ(Request({11}), 0);
    clock.Advance(110);  // guard 1.1 x 100 ms not yet exceeded
    EXPECT_EQ(Request({11}), 0);
    clock.Advance(1);
    EXPECT_EQ(Request({11}), 0);
    EXPECT_EQ(deliver.resent, (std::vector<uint16_t>{11, 11}));
    EXPECT_EQ(Stats().nackTooSoon, 1U);
}

TEST_F(NackResponseTest, MainStreamDelayLimitTimesOut)
{
    // A long configured time-out keeps the packet, but the main stream
    // refuses one older than 4 x RTT (at least 1000 ms).
    nack.SetParams(5000, 1);
    Input(10, 10);
    clock.Advance(1001);
    EXPECT_EQ(Request({10}), -1);
    EXPECT_EQ(Stats().nackTimedOut, 1U);
    EXPECT_TRUE(TestLog::Get().Contains("timeout, difTime 1001, delayTime 1000, sn 10"));
    EXPECT_TRUE(deliver.resent.empty());
}

TEST_F(NackResponseTest, BeforeTheLatestKeyFrameIsResentAndCounted)
{
    // The peer asks for a packet of a frame before a periodic key frame
    // only while it still wants that frame: it is served as any other.
    nack.UpdateRtt(100, 10000);
    Input(10, 11);
    InputOne({0, 12, 9003, 1000, 0, 3, 0, vrtp::NAL_TYPE_IDR, 1});
    Input(13, 13);
    clock.Advance(10);
    EXPECT_EQ(Request({11, 13}), 0);
    EXPECT_EQ(deliver.resent, (std::vector<uint16_t>{11, 13}));
    EXPECT_EQ(Stats().nackBeforeKeyFrame, 1U);
    EXPECT_EQ(Stats().nackResent, 2U);
    EXPECT_TRUE(TestLog::Get().Contains("Update key ts 9003, sn 12"));
    // Once the key frame is older than the time-out, older numbers are looked
    // up again (and are gone by then).
    clock.Advance(1000);
    EXPECT_EQ(Request({11}), -1);
    EXPECT_EQ(Stats().nackNotFound, 1U);
}

TEST_F(NackResponseTest, ByteCapOfSeventyPercent)
{
    // 1000 kbit/s: at most 87,500 bytes resent; 73 packets of 1200 bytes make
    // 87,600, so the 74th is refused and the list ends.
    nack.UpdateRtt(100, 1000);
    Input(1, 100, 1200);
    clock.Advance(10);
    std::vector<uint16_t> all;
    for (uint16_t seq = 1; seq <= 100; ++seq) {
        all.push_back(seq);
    }
    EXPECT_EQ(Request(all), -1);
    EXPECT_EQ(deliver.resent.size(), 73U);
    EXPECT_EQ(Stats().nackOverBandwidth, 1U);
    EXPECT_TRUE(TestLog::Get().Contains("Fast too many arq bw 700800, sn 74"));

    // A key frame restarts the byte window: the next list is served.
    InputOne({0, 101, 9100, 1200, 0, 3, 0, vrtp::NAL_TYPE_IDR, 1});
    clock.Advance(10);
    EXPECT_EQ(Request({101}), 0);
    EXPECT_EQ(deliver.resent.back(), 101);
}

TEST_F(NackResponseTest, RateOverTwoHundredMillisecondWindow)
{
    struct Case {
        uint16_t packets;  // 1200-byte packets resent at the window's start
        int32_t result;    // of a request 200 ms later
    };
    // 20 x 1200 B over 200 ms = 960 kbit/s > 700; 10 x 1200 B = 480 kbit/s.
    const Case cases[] = {{20, -1}, {10, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.packets);
        deliver.resent.clear();
        NackResponse store({7, 3});
        store.RegisterDeliverCallback(&deliver);
        store.UpdateRtt(100, 1000);
        for (uint16_t seq = 1; seq <= 40; ++seq) {
            PacketWrapper *wrapper = MakePacket(pool, {0, seq, 9000, 1200});
            store.InputPacket(wrapper);
            wrapper->Release();
        }
        std::vector<uint16_t> first;
        for (uint16_t seq = 1; seq <= c.packets; ++seq) {
            first.push_back(seq);
        }
        EXPECT_EQ(store.ResendArqPacket(first.data(), static_cast<uint32_t>(first.size()), 0, false, 0), 0);
        clock.Advance(200);
        const uint16_t next = 30;
        EXPECT_EQ(store.ResendArqPacket(&next, 1, 0, false, 0), c.result);
        VrtpSendStatistic stat{};
        store.GetStreamNackStatistic(stat);
        EXPECT_EQ(stat.nackOverBandwidth, c.result == 0 ? 0U : 1U);
    }
    EXPECT_TRUE(TestLog::Get().Contains("Too many arq bw 960, sn 30"));
}

TEST_F(NackResponseTest, SameNumberTwiceKeepsTheNewerPacketFindable)
{
    // When a sequence number comes round again, releasing the older packet
    // must not unindex the newer one.
    nack.UpdateRtt(100, 10000);
    Input(5, 5);
    clock.Advance(10);
    EXPECT_EQ(Request({}), 0);  // moves the first packet into the history
    clock.Advance(590);
    InputOne({0, 5, 9999, 1000});
    clock.Advance(500);  // the first is 1100 ms old, the second 500 ms
    EXPECT_EQ(Request({5}), 0);
    EXPECT_EQ(deliver.resent, std::vector<uint16_t>{5});
    EXPECT_EQ(nack.KeptCount(), 1U);
}

TEST_F(NackResponseTest, IncomingListShedsAgedPackets)
{
    nack.UpdateRtt(100, 10000);
    Input(1, 10);
    EXPECT_EQ(nack.KeptCount(), 10U);
    clock.Advance(1000);
    Input(11, 11);  // the ten older ones have been there for the time-out
    EXPECT_EQ(nack.KeptCount(), 1U);
    EXPECT_EQ(pool.FreeCount() + 1, pool.AllocatedCount());
}

TEST_F(NackResponseTest, BeDroppedFrequencies)
{
    vrtp::RtpPacket packet{};
    vrtp::ResetRtpPacket(packet);
    const uint32_t longAgo = static_cast<uint32_t>(clock.Ms()) - 5000;
    g_seeded.seed(20261214);
    vrtp::SetRandomSourceForTest(&SeededSource);
    TestLog::Install(VRTP_LOG_INFO);  // 20,000 debug lines are not needed
    struct Case {
        float loss;
        uint32_t expected;   // drops in 10,000 draws
        uint32_t tolerance;  // six standard deviations of the binomial count
    };
    const Case cases[] = {{0.2F, 0, 0}, {0.25F, 0, 0}, {0.5F, 6000, 300}, {0.8F, 7500, 260}};
    for (const Case &c : cases) {
        uint32_t drops = 0;
        for (int i = 0; i < 10000; ++i) {
            drops += nack.BeDropped(packet, c.loss, true, longAgo) ? 1 : 0;
        }
        EXPECT_LE(drops, c.expected + c.tolerance) << c.loss;
        EXPECT_GE(drops + c.tolerance, c.expected) << c.loss;
    }

    // The boundary with a fixed draw: p = 60 drops r = 59, not r = 60; p = 0
    // never drops, not even r = 0.
    vrtp::SetRandomSourceForTest(&FixedSource);
    struct Draw {
        uint64_t value;
        float loss;
        bool drop;
    };
    const Draw draws[] = {{59, 0.5F, true}, {60, 0.5F, false}, {0, 0.2F, false}, {100, 0.5F, true}, {0, 0.5F, true}};
    for (const Draw &d : draws) {
        g_fixedValue = d.value;
        EXPECT_EQ(nack.BeDropped(packet, d.loss, true, longAgo), d.drop) << d.value << " " << d.loss;
    }

    // Every other condition blocks the drop.
    g_fixedValue = 0;
    EXPECT_FALSE(nack.BeDropped(packet, 0.9F, false, longAgo));
    EXPECT_FALSE(nack.BeDropped(packet, 0.9F, true, static_cast<uint32_t>(clock.Ms()) - 2000));
    packet.firstPkt = 1;
    EXPECT_FALSE(nack.BeDropped(packet, 0.9F, true, longAgo));
    packet.firstPkt = 0;
    packet.isMarkLtrf = 1;
    EXPECT_FALSE(nack.BeDropped(packet, 0.9F, true, longAgo));
}

TEST_F(NackResponseTest, DroppedPacketIsSkippedInTheList)
{
    g_fixedValue = 0;
    vrtp::SetRandomSourceForTest(&FixedSource);
    nack.UpdateRtt(100, 10000);
    Input(10, 11);
    clock.Advance(10);
    const uint32_t longAgo = static_cast<uint32_t>(clock.Ms()) - 5000;
    EXPECT_EQ(Request({10, 11}, 0.9F, true, longAgo), 0);
    EXPECT_TRUE(deliver.resent.empty());
    EXPECT_TRUE(TestLog::Get().Contains("Ops! sn 10"));
}

TEST(VmeRandomTest, SourceBytesAndFallback)
{
    g_fixedValue = 0x0102030405060708ULL;
    vrtp::SetRandomSourceForTest(&FixedSource);
    EXPECT_EQ(vrtp::VME_Random(), 0x0102030405060708ULL);
    // A failing generator falls back to the time of day, never 0.
    vrtp::SetRandomSourceForTest(&FailingSource);
    EXPECT_NE(vrtp::VME_Random(), 0U);
    // The crypto library's generator: 64 draws are not all equal.
    vrtp::SetRandomSourceForTest(nullptr);
    const uint64_t first = vrtp::VME_Random();
    bool differs = false;
    for (int i = 0; i < 64 && !differs; ++i) {
        differs = vrtp::VME_Random() != first;
    }
    EXPECT_TRUE(differs);
}

TEST_F(NackResponseTest, StatisticsLineAtMostOncePerSecond)
{
    nack.UpdateRtt(800, 10000);  // guard 400 ms, time-out 3000 ms
    Input(10, 12);
    clock.Advance(10);
    EXPECT_EQ(Request({10}), 0);
    clock.Advance(50);
    EXPECT_EQ(Request({10}), 0);  // too soon, and no line
    EXPECT_EQ(Request({50}), -1);
    clock.Advance(949);
    EXPECT_EQ(Request({11}), 0);
    EXPECT_EQ(TestLog::Get().Count("RequestCnt"), 1U);
    clock.Advance(1);
    EXPECT_EQ(Request({12}), 0);
    EXPECT_EQ(TestLog::Get().Count("RequestCnt"), 2U);
    EXPECT_TRUE(TestLog::Get().Contains("RequestCnt 1, Response 1|1|0|0|0|0|0"));
    // Sum, resent, before key, not found, timed out, over bandwidth, too soon.
    EXPECT_TRUE(TestLog::Get().Contains("RequestCnt 5, Response 5|3|0|1|0|0|1"));
    const VrtpSendStatistic stat = Stats();
    EXPECT_EQ(stat.nackResent, 3U);
    EXPECT_EQ(stat.nackNotFound, 1U);
    EXPECT_EQ(stat.nackTooSoon, 1U);
}

}  // namespace
