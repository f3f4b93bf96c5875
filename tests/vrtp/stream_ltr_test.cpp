// Long-term-reference feedback: the receive side's loss windows (bit
// layout, late packets, completion) and the send side's decision to use
// long-term references from the reports (bandwidth floor, hold time,
// oversized reports).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "vrtp/stream/stream_ltr.h"

namespace {

using vrtp::LtrAnalysis;
using vrtp::LtrInputs;
using vrtp::LtrLossWindow;

TEST(LtrLossWindow, InOrderLateAndCompletedWindows)
{
    LtrLossWindow w;
    const int64_t t0 = 1000000;
    w.Open(100, 5000, t0);
    for (uint16_t s : {100, 101, 102}) {
        w.Record(s, 5000 + s, 0, t0 + 10);
    }
    // 106 then 105: the late one is still recorded.
    w.Record(106, 5106, 0, t0 + 20);
    w.Record(105, 5105, 0, t0 + 21);
    uint16_t begin = 0;
    uint16_t end = 0;
    LtrLossWindow::Bitmap bits{};
    EXPECT_FALSE(w.TakeReport(t0 + 500, begin, end, bits));  // not complete yet
    // A newer packet more than 1000 ms after the window began completes it.
    w.Record(110, 5110, 0, t0 + 1001);
    ASSERT_TRUE(w.TakeReport(t0 + 1001, begin, end, bits));
    EXPECT_EQ(begin, 100);
    EXPECT_EQ(end, 106);
    // Offsets 0, 1, 2 in the first byte (0x70), 5 and 6 below them (0x03).
    EXPECT_EQ(bits[0], 0x73);
    EXPECT_EQ(bits[1], 0x00);
    // Sent again only 200 ms later, until replaced.
    EXPECT_FALSE(w.TakeReport(t0 + 1100, begin, end, bits));
    EXPECT_TRUE(w.TakeReport(t0 + 1201, begin, end, bits));
    // The new window began at 107: 110 sits at offset 3.
    w.Record(111, 5111, 0, t0 + 2002);
    ASSERT_TRUE(w.TakeReport(t0 + 2002, begin, end, bits));
    EXPECT_EQ(begin, 107);
    EXPECT_EQ(end, 110);
    EXPECT_EQ(bits[0], 0x08);
}

TEST(LtrLossWindow, FreshWindowBits)
{
    LtrLossWindow w;
    w.Open(100, 1, 5000);
    for (uint16_t s : {100, 101, 102}) {
        w.Record(s, 1, 0, 5000);
    }
    w.Record(200, 2, 0, 6001);
    uint16_t begin = 0;
    uint16_t end = 0;
    LtrLossWindow::Bitmap bits{};
    ASSERT_TRUE(w.TakeReport(6001, begin, end, bits));
    EXPECT_EQ(bits[0], 0x70);
    EXPECT_EQ(bits[1], 0x00);
}

// Chunks of an XR bit vector for n packets with the given offsets lost.
std::vector<uint8_t> Chunks(uint32_t n, const std::set<uint32_t> &lost)
{
    std::vector<uint8_t> bytes(((n + 14) / 15) * 2, 0);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t chunk = k / 15;
        bytes[2 * chunk] |= 0x80;
        if (lost.count(k) != 0) {
            continue;
        }
        const uint32_t bit = k % 15;
        if (bit < 7) {
            bytes[2 * chunk] |= static_cast<uint8_t>(1U << (6 - bit));
        } else {
            bytes[2 * chunk + 1] |= static_cast<uint8_t>(1U << (14 - bit));
        }
    }
    return bytes;
}

TEST(LtrAnalysis, BandwidthFloorHoldAndOversizedReports)
{
    struct Case {
        uint32_t mediaBandwidth;
        bool switched;
    };
    for (const Case c : {Case{200, true}, Case{120, false}}) {
        LtrAnalysis a;
        const int64_t t0 = 1000000;
        const std::vector<uint8_t> bad = Chunks(150, {20, 21, 22, 23, 24, 25});
        LtrInputs in{30, 150, t0, c.mediaBandwidth, t0};
        EXPECT_FALSE(a.Analyse(1000, 1149, bad.data(), static_cast<uint32_t>(bad.size()), in));
        EXPECT_EQ(a.OverThresholdTimes(), 1U);
        EXPECT_EQ(a.Analyse(1150, 1299, bad.data(), static_cast<uint32_t>(bad.size()), in), c.switched)
            << c.mediaBandwidth;
        EXPECT_EQ(a.OverThresholdTimes(), 2U);
        EXPECT_EQ(a.UseLtrf(), c.switched);
        EXPECT_NEAR(a.AvgLossRate(), 12.0F / 300.0F, 1e-6);
        if (!c.switched) {
            continue;
        }
        // A repeated range is not analysed again.
        EXPECT_FALSE(a.Analyse(1150, 1299, bad.data(), static_cast<uint32_t>(bad.size()), in));
        // Good reports (low RTT, fresh receiver report) clear the switch
        // only once 60001 ms have passed.
        const std::vector<uint8_t> good = Chunks(150, {});
        LtrInputs later{30, 100, t0 + 60000, 200, t0 + 60000};
        EXPECT_FALSE(a.Analyse(1300, 1449, good.data(), static_cast<uint32_t>(good.size()), later));
        EXPECT_TRUE(a.UseLtrf());
        later.nowMs = t0 + 60001;
        later.lastReportMs = t0 + 60001;
        EXPECT_TRUE(a.Analyse(1450, 1599, good.data(), static_cast<uint32_t>(good.size()), later));
        EXPECT_FALSE(a.UseLtrf());
        // A report of more than 300 chunk bytes is ignored.
        const std::vector<uint8_t> huge(600, 0x80);
        EXPECT_FALSE(a.Analyse(2000, 6499, huge.data(), static_cast<uint32_t>(huge.size()), in));
    }
}

}  // namespace
