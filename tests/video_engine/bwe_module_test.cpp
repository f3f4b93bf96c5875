// The bandwidth estimator module: the estimator element of the RTP header
// extension, and scripted packet traces through IncomingPacket and Process
// every 500 ms on a test clock, checked at the observer.
#include <gtest/gtest.h>

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "impairment.h"
#include "module_trace_lines.h"
#include "video_engine/coding/bwe/bwe_clock.h"
#include "video_engine/coding/bwe/vme_bandwidth_estimator.h"

namespace vme_engine {
namespace {

using vme_test::ModuleTraceLines;

uint32_t g_now = 0;
uint32_t TestClock()
{
    return g_now;
}

int CountTraces(const std::string &needle)
{
    return static_cast<int>(ModuleTraceLines::With(needle).size());
}

void Put16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void Put32(std::vector<uint8_t> &out, uint32_t v)
{
    Put16(out, static_cast<uint16_t>(v >> 16));
    Put16(out, static_cast<uint16_t>(v));
}

// The estimator element: id and L, then L + 1 data bytes (flags, network
// sequence, send time, byte counter, cut to L + 1).
std::vector<uint8_t> EstimatorElement(uint8_t id, uint8_t L, bool withNetSeq, uint16_t netSeq, uint32_t sendTime,
                                      uint32_t bytes)
{
    std::vector<uint8_t> data;
    data.push_back(withNetSeq ? 1 : 0);
    Put16(data, netSeq);
    Put32(data, sendTime);
    Put32(data, bytes);
    data.resize(L + 1u, 0);
    std::vector<uint8_t> out{static_cast<uint8_t>((id << 4) | L)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// An RTP packet; with a non-empty element area, the X bit and a 0xBEDE
// block padded to whole words.
std::vector<uint8_t> RtpPacket(uint16_t seq, uint32_t timestamp, std::vector<uint8_t> elements, size_t payload)
{
    std::vector<uint8_t> p;
    p.push_back(static_cast<uint8_t>(0x80 | (elements.empty() ? 0 : 0x10)));
    p.push_back(96);
    Put16(p, seq);
    Put32(p, timestamp);
    Put32(p, 0xCAFE0001u);
    if (!elements.empty()) {
        while (elements.size() % 4 != 0) {
            elements.push_back(0);
        }
        Put16(p, 0xBEDE);
        Put16(p, static_cast<uint16_t>(elements.size() / 4));
        p.insert(p.end(), elements.begin(), elements.end());
    }
    p.insert(p.end(), payload, 0x5A);
    return p;
}

constexpr uint8_t kExtId = 5;

TEST(BweExtensionTest, ParseTable)
{
    const std::vector<uint8_t> estimator = EstimatorElement(kExtId, 10, true, 777, 123456, 99999);
    std::vector<uint8_t> foreignFirst = {0x31, 0xAA, 0xBB};  // id 3, two data bytes
    foreignFirst.insert(foreignFirst.end(), estimator.begin(), estimator.end());
    struct Case {
        const char *name;
        std::vector<uint8_t> elements;
        uint8_t skipId;
        uint8_t extId;
        bool has;
        uint16_t netSeq;
        uint32_t sendTime;
    };
    const Case cases[] = {
        {"no extension: timestamp / 90 and the RTP sequence", {}, 0, kExtId, false, 40, 900000 / 90},
        {"estimator element", estimator, 0, kExtId, true, 777, 123456},
        {"flag clear keeps the RTP sequence", EstimatorElement(kExtId, 10, false, 777, 123456, 1), 0, kExtId, true,
         40, 123456},
        {"L below 10 counts as none", EstimatorElement(kExtId, 9, true, 777, 123456, 1), 0, kExtId, false, 40,
         10000},
        {"foreign element first", foreignFirst, 0, kExtId, true, 777, 123456},
        {"skip id steps over the element", estimator, kExtId, kExtId, false, 40, 10000},
        {"skip id 0 matches nothing", EstimatorElement(0, 10, true, 777, 123456, 1), 0, 0, true, 777, 123456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> p = RtpPacket(40, 900000, c.elements, 100);
        BwePacketInfo info{};
        bool has = true;
        ASSERT_GE(BweParseRtpPacket(p.data(), static_cast<uint32_t>(p.size()), c.skipId, c.extId, &info, &has), 0);
        EXPECT_EQ(has, c.has);
        EXPECT_EQ(info.netSequence, c.netSeq);
        EXPECT_EQ(info.rtpSequence, 40);
        EXPECT_EQ(info.sendTime, c.sendTime);
        EXPECT_EQ(info.ssrc, 0xCAFE0001u);
        if (c.has) {
            EXPECT_EQ(info.byteCounter, c.extId == 0 || c.netSeq == 40 ? 1u : 99999u);
        }
    }
}

TEST(BweExtensionTest, RefusedPackets)
{
    ModuleTraceLines::Clear();
    VMEBandwidthEstimator module(&ModuleTraceLines::Capture);
    const std::vector<uint8_t> full = RtpPacket(1, 90, EstimatorElement(kExtId, 10, true, 1, 1, 1), 0);
    std::vector<uint8_t> overlong = RtpPacket(1, 90, EstimatorElement(kExtId, 10, true, 1, 1, 1), 8);
    overlong[15] = 40;  // declares 160 bytes of elements
    const std::vector<uint8_t> plain = RtpPacket(1, 90, {}, 0);
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"header only", plain},
        {"shorter than the header", std::vector<uint8_t>(plain.begin(), plain.begin() + 11)},
        {"extension fills the packet", full},
        {"extension header cut", std::vector<uint8_t>(full.begin(), full.begin() + 14)},
        {"extension runs past the end", overlong},
    };
    int refused = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(module.IncomingPacket(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 0, kExtId, false), -1);
        EXPECT_EQ(CountTraces("Recv_Err NULL Packet"), ++refused);
    }
    const std::vector<uint8_t> ok = RtpPacket(1, 90, EstimatorElement(kExtId, 10, true, 1, 1, 1), 1);
    EXPECT_EQ(module.IncomingPacket(ok.data(), static_cast<uint32_t>(ok.size()), 0, kExtId, false), 0);
}

class Observer : public BweEstimateObserver {
public:
    void OnBWEChanged(uint32_t bitrate, const char *history) override
    {
        rates.push_back(bitrate);
        lastHistory = history;
    }
    std::vector<uint32_t> rates;
    std::string lastHistory;
};

class BweModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 100000;
        ModuleTraceLines::Clear();
        BweSetTestClock(&TestClock);
        module_ = new VMEBandwidthEstimator(&ModuleTraceLines::Capture);
        module_->RegisterBWEChangedCallback(&observer_);
        VME_V_BWE_PARAMS params{0, 300, 64, 5000};
        module_->SetParams(params);
    }
    void TearDown() override
    {
        delete module_;
        BweSetTestClock(nullptr);
        ModuleTraceLines::Clear();
    }

    // One packet of 1000 bytes with the estimator element.
    void Send(uint16_t seq, uint32_t sendTime, bool dataStream = false)
    {
        byteCounter_ += 1000;
        const std::vector<uint8_t> p =
            RtpPacket(seq, sendTime * 90, EstimatorElement(kExtId, 10, true, seq, sendTime, byteCounter_), 1000 - 28);
        ASSERT_EQ(module_->IncomingPacket(p.data(), static_cast<uint32_t>(p.size()), 0, kExtId, dataStream), 0);
    }

    // Runs until `until`: a video packet every 10 ms sent at t + offset(t)
    // ms earlier arrival; Process on every 500 ms boundary.
    template <typename Delay>
    void Run(uint32_t until, Delay extraDelay)
    {
        for (; g_now < until; g_now += 10) {
            const uint32_t sendTime = g_now - 50 - extraDelay(g_now);
            Send(seq_++, sendTime);
            if (g_now % 500 == 0) {
                module_->Process();
            }
        }
    }

    VMEBandwidthEstimator *module_ = nullptr;
    Observer observer_;
    uint16_t seq_ = 1000;
    uint32_t byteCounter_ = 0;
};

TEST_F(BweModuleTest, SteadyTraceRisesInReportedSteps)
{
    EXPECT_EQ(module_->TimeUntilNextProcess(), 500);
    Run(106000, [](uint32_t) { return 0u; });
    // The first report reports the start rate (nothing was reported yet);
    // clean reports at position 0 count the rise wait down by two: a rise
    // every second report, rapid (the largest receive rate is still the
    // initial 50000 >= the maximum): 120 % at most +125.
    const std::vector<uint32_t> expected = {300, 360, 432, 518, 621, 745};
    ASSERT_GE(observer_.rates.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(observer_.rates[k], expected[k]) << k;
    }
    // Every call is a change, and only changes are traced.
    EXPECT_EQ(CountTraces("VME_BWE TMMBR CHANGE"), static_cast<int>(observer_.rates.size()));
    for (size_t k = 1; k < observer_.rates.size(); ++k) {
        EXPECT_NE(observer_.rates[k], observer_.rates[k - 1]);
    }
    EXPECT_NE(observer_.lastHistory.find("netState: 1, stateType:0"), std::string::npos);
    BweNetStateSummary summary{};
    module_->GetNetState(&summary);
    EXPECT_EQ(summary.netState, 1);
    EXPECT_NEAR(summary.recvBR, 800, 20);
}

TEST_F(BweModuleTest, DelayRampReduces)
{
    Run(110000, [](uint32_t) { return 0u; });
    ASSERT_FALSE(observer_.rates.empty());
    const uint32_t before = observer_.rates.back();
    const size_t calls = observer_.rates.size();
    // The queue builds up: each packet waits 4 ms longer than the one before.
    const uint32_t start = g_now;
    Run(114000, [start](uint32_t t) { return (t - start) * 4 / 10; });
    ASSERT_GT(observer_.rates.size(), calls);
    uint32_t lowest = before;
    for (size_t k = calls; k < observer_.rates.size(); ++k) {
        lowest = std::min(lowest, observer_.rates[k]);
    }
    EXPECT_LT(lowest, before);
    EXPECT_GE(CountTraces("Reduce <= delay"), 1);
}

TEST_F(BweModuleTest, AbnormalRunHoldsInConnectModeOne)
{
    module_->SetConnectMode(1);
    Run(103000, [](uint32_t) { return 0u; });
    const size_t calls = observer_.rates.size();
    const uint32_t rate = module_->controller().GetCurBitrate();
    // Six jumps of 100 sequence numbers in a row.
    for (int k = 0; k < 6; ++k) {
        seq_ = static_cast<uint16_t>(seq_ + 100);
        Send(seq_, g_now - 50);
        g_now += 10;
    }
    ModuleTraceLines::Clear();
    module_->Process();
    EXPECT_EQ(CountTraces("Reduce <= abnormal_count_ > 5, netState: 2"), 1);
    EXPECT_EQ(module_->controller().GetCurBitrate(), static_cast<int32_t>(rate));
    EXPECT_EQ(observer_.rates.size(), calls);
    EXPECT_EQ(module_->controller().riseCount(), 4);
}

TEST_F(BweModuleTest, ReduceWithinTwoSecondsIsNeutralised)
{
    Run(105000, [](uint32_t) { return 0u; });
    const int32_t before = module_->controller().GetCurBitrate();
    auto abnormalRun = [this]() {
        for (int k = 0; k < 7; ++k) {
            seq_ = static_cast<uint16_t>(seq_ + 100);
            Send(seq_, g_now - 50);
            g_now += 10;
        }
    };
    abnormalRun();
    module_->Process();  // accepted: net state 10 on the video stream
    const uint32_t accepted = g_now;
    EXPECT_LT(module_->controller().GetCurBitrate(), before);
    const int afterFirst = module_->controller().GetCurBitrate();
    // Normal packets, then another abnormal run reported 1500 ms later.
    while (g_now < accepted + 1430) {
        Send(seq_++, g_now - 50);
        g_now += 10;
    }
    abnormalRun();
    ASSERT_EQ(g_now - accepted, 1500u);
    module_->Process();
    const int last = (module_->historyIndex() + kBweHistoryLines - 1) % kBweHistoryLines;
    EXPECT_NE(std::string(module_->historyLine(last)).find("netState: 0, stateType:0"), std::string::npos)
        << module_->historyLine(last);
    EXPECT_GE(module_->controller().GetCurBitrate(), afterFirst);
}

TEST_F(BweModuleTest, DataChannelWithoutFreshReportAddsCachedRates)
{
    module_->SetDataChannelStatus(1);
    uint16_t dataSeq = 5000;
    uint32_t dataBytes = 0;
    // Video every 10 ms, data every 20 ms (400 kbit/s).
    for (; g_now <= 104000; g_now += 10) {
        Send(seq_++, g_now - 50);
        if (g_now % 20 == 0) {
            dataBytes += 1000;
            const std::vector<uint8_t> p = RtpPacket(
                dataSeq, (g_now - 50) * 90, EstimatorElement(kExtId, 10, true, dataSeq, g_now - 50, dataBytes), 972);
            ++dataSeq;
            ASSERT_EQ(module_->IncomingPacket(p.data(), static_cast<uint32_t>(p.size()), 0, kExtId, true), 0);
        }
        if (g_now % 500 == 0) {
            module_->Process();
        }
    }
    BweNetStateSummary merged{};
    module_->GetNetState(&merged);
    EXPECT_NEAR(merged.recvBR, 1200, 40);
    // The data stream falls silent: its next report is not due yet (no
    // packet and under a second), the cached one stands in.
    for (; g_now <= 104500; g_now += 10) {
        Send(seq_++, g_now - 50);
    }
    g_now -= 10;
    const int holds = CountTraces("HOLD <= window_receive_count_ == 0");
    module_->Process();
    EXPECT_EQ(CountTraces("HOLD <= window_receive_count_ == 0"), holds);
    BweNetStateSummary cached{};
    module_->GetNetState(&cached);
    EXPECT_NEAR(cached.recvBR, 1200, 40);
    // A data packet while the status is 0 is ignored.
    module_->SetDataChannelStatus(0);
    const std::vector<uint8_t> p = RtpPacket(1, 90, EstimatorElement(kExtId, 10, true, 1, 1, 1), 10);
    EXPECT_EQ(module_->IncomingPacket(p.data(), static_cast<uint32_t>(p.size()), 0, kExtId, true), 0);
}

// Seeded loss from the impairment stage: after a clean run, a loss burst
// far above the long-term loss reduces the rate.
// The data stream's share of the rate: the data estimator gets the TMMBR
// and maximum given, the video estimator what is left of the module's
// current (300 from the parameters) and maximum (5000) rate; a share above
// the total leaves the video estimator 0 rather than a wrapped rate.
TEST_F(BweModuleTest, DataChannelShareSplitsTheRates)
{
    struct Case {
        const char *name;
        uint32_t tmmbr, maximum;
        int32_t videoCurrent;
        uint32_t videoMaximum;
    };
    const Case cases[] = {
        {"a share of both", 100, 1000, 200, 4000},
        {"the whole current rate", 300, 5000, 0, 0},
        {"more than the current rate", 400, 1000, 0, 4000},
        {"more than the maximum", 100, 6000, 200, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        module_->SetDataChannelTMMBRandmaxBR(c.tmmbr, c.maximum);
        EXPECT_EQ(module_->dataEstimator().currentBitrate(), static_cast<int32_t>(c.tmmbr));
        EXPECT_EQ(module_->dataEstimator().maxBitrate(), c.maximum);
        EXPECT_EQ(module_->videoEstimator().currentBitrate(), c.videoCurrent);
        EXPECT_EQ(module_->videoEstimator().maxBitrate(), c.videoMaximum);
    }
    EXPECT_GE(CountTraces("_iCurBitrate:300,tmmbr:100,_iMaxbitrate:5000,maxbirtate:1000"), 1);
}

TEST_F(BweModuleTest, SeededLossBurstReduces)
{
    Run(110000, [](uint32_t) { return 0u; });
    const uint32_t before = module_->controller().GetCurBitrate();
    const size_t calls = observer_.rates.size();
    impairment::Settings settings;
    settings.lossRate = 0.5;
    impairment::Stage stage(settings, 7);
    for (; g_now < 116000; g_now += 10) {
        byteCounter_ += 1000;
        const uint16_t seq = seq_++;
        const uint32_t sendTime = g_now - 50;
        if (stage.Offer(1000, static_cast<uint64_t>(g_now) * 1000).fate == impairment::Fate::kDeliver) {
            const std::vector<uint8_t> p = RtpPacket(
                seq, sendTime * 90, EstimatorElement(kExtId, 10, true, seq, sendTime, byteCounter_), 1000 - 28);
            ASSERT_EQ(module_->IncomingPacket(p.data(), static_cast<uint32_t>(p.size()), 0, kExtId, false), 0);
        }
        if (g_now % 500 == 0) {
            module_->Process();
        }
    }
    BweNetStateSummary summary{};
    module_->GetNetState(&summary);
    EXPECT_NEAR(summary.lostRate, 50, 15);
    EXPECT_GE(CountTraces("LostRate are continue exceeding") + CountTraces("net constraned"), 1);
    ASSERT_GT(observer_.rates.size(), calls);
    uint32_t lowest = before;
    for (size_t k = calls; k < observer_.rates.size(); ++k) {
        lowest = std::min(lowest, observer_.rates[k]);
    }
    EXPECT_LT(lowest, before);
}

}  // namespace
}  // namespace vme_engine

namespace vme_engine {
namespace {

// Seeded random packets (random lengths, extension blocks and elements)
// with reports every 500 ms: refused or taken, never read past their end
// (the sanitizers watch).
TEST_F(BweModuleTest, RandomPacketsAreReadWithinTheirLength)
{
    impairment::Random random(11);
    int refused = 0;
    for (int k = 0; k < 3000; ++k) {
        const size_t length = random.Next() % 64;
        std::vector<uint8_t> p(length);
        for (uint8_t &b : p) {
            b = static_cast<uint8_t>(random.Next());
        }
        if (length > 0 && (k % 2) == 0) {
            p[0] |= 0x10;  // often an extension
        }
        if (length > 16 && (k % 4) == 0) {
            p[12] = 0xBE;
            p[13] = 0xDE;
            p[14] = 0;
        }
        // An exact-size copy, so that a read past the end is caught.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[length == 0 ? 1 : length]);
        std::copy(p.begin(), p.end(), exact.get());
        if (module_->IncomingPacket(exact.get(), static_cast<uint32_t>(length), 0, kExtId, (k % 3) == 0) < 0) {
            ++refused;
        }
        g_now += 7;
        if (k % 70 == 0) {
            module_->SetDataChannelStatus(k % 140 == 0 ? 1 : 0);
            module_->Process();
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 3000);
}

}  // namespace
}  // namespace vme_engine
