// FEC framework: the per-frame group layout (units cut into packets, groups
// of at most 24, Sec3's rounding to a multiple of 12, multi-frame groups),
// the grouping of a stream's packets, and the redundancy rate of both
// schemes with its loss window and smoothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vrtp/base/clock.h"
#include "vrtp/fec/fec_enc_base.h"
#include "vrtp/fec/fec_enc_sec3.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::FecEncBase;
using vrtp::FrameFecInfo;
using vrtp::NalInfo;
using vrtp::NetworkStatus;

int64_t g_nowMs = 0;
int64_t TestNow()
{
    return g_nowMs;
}

class FecFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vrtp_test::TestLog::Install(VRTP_LOG_DEBUG);
        g_nowMs = 100000;
        vrtp::SetClockForTest(&TestNow);
    }
    void TearDown() override { vrtp::SetClockForTest(nullptr); }

    static std::unique_ptr<FecEncBase> Make(VrtpFecType type, uint32_t redRate, int enableArq = 1,
                                            int enableMulti = 0)
    {
        auto enc = FecEncBase::Create(type, 0, VrtpPacketId{1, 2});
        enc->SetCodecType(VRTP_CODEC_H264);
        enc->SetFecType(type, enableArq);
        enc->SetFecInfo(redRate, true, enableMulti, 0);
        return enc;
    }

    // A frame of one slice unit of the given size (plus parameter sets for
    // a key frame).
    struct Frame {
        VrtpFrameInfo info{};
        std::vector<uint8_t> bytes;
        std::vector<NalInfo> nals;
    };
    static Frame MakeFrame(uint32_t sliceSize, bool key, uint32_t height = 720)
    {
        Frame f;
        f.bytes.assign(sliceSize + 64, 0x55);
        if (key) {
            f.nals.push_back(NalInfo{f.bytes.data(), 20, 7, vrtp::NAL_TYPE_SPS});
            f.nals.push_back(NalInfo{f.bytes.data(), 6, 8, vrtp::NAL_TYPE_PPS});
        }
        f.nals.push_back(NalInfo{f.bytes.data(), sliceSize, key ? 5U : 1U,
                                 key ? vrtp::NAL_TYPE_IDR : vrtp::NAL_TYPE_SLICE});
        f.info.data = f.bytes.data();
        f.info.length = sliceSize + (key ? 26 : 0);
        f.info.frameType = key ? 1 : 0;
        f.info.height = height;
        f.info.width = height * 16 / 9;
        return f;
    }
    static uint32_t Packets(const FrameFecInfo &info, const std::vector<NalInfo> &nals)
    {
        uint32_t total = 0;
        for (size_t i = 0; i < nals.size(); ++i) {
            total += (nals[i].size + info.pktLen[i] - 1) / info.pktLen[i];
        }
        return total;
    }
};

TEST_F(FecFrameTest, Sec3RoundsLargeFramesToTwelves)
{
    struct Case {
        uint32_t packets;  // the slice's packets at 1350 bytes
        uint32_t total;
        uint32_t pktNum;
    };
    // 30 -> 36 (two groups of 18), 36 -> 48 (two of 24), 24 stays, 25 -> 36.
    for (const Case c : {Case{30, 36, 18}, Case{36, 48, 24}, Case{24, 24, 24}, Case{25, 36, 18}, Case{12, 12, 12}}) {
        auto enc = Make(VRTP_FEC_SEC3, 50);
        Frame f = MakeFrame(c.packets * 1350 - 100, false);
        FrameFecInfo info;
        ASSERT_EQ(enc->CalcFecInfo(f.info, f.nals, info, false), 0);
        EXPECT_EQ(Packets(info, f.nals), c.total) << c.packets;
        EXPECT_EQ(info.pktNum, c.pktNum) << c.packets;
        EXPECT_EQ(info.fecNum, std::min(12U, (50 * c.pktNum + 99) / 100)) << c.packets;
        EXPECT_EQ(info.redRate, 50);
    }
}

TEST_F(FecFrameTest, MinimumPacketsSplitSmallFrames)
{
    struct Case {
        uint32_t rate;
        uint32_t length;
        uint32_t height;
        bool ltrf;
        uint32_t expected;
    };
    for (const Case c : {Case{0, 900, 720, false, 1}, Case{20, 900, 720, false, 6}, Case{50, 1400, 720, false, 6},
                         Case{50, 1600, 720, false, 8}, Case{100, 3200, 270, false, 12},
                         Case{100, 3200, 269, false, 8}, Case{100, 3200, 720, true, 6}}) {
        auto enc = Make(VRTP_FEC_SEC3, c.rate);
        Frame f = MakeFrame(c.length, false, c.height);
        EXPECT_EQ(enc->CalcMinPktNum(f.info, c.rate, c.ltrf), c.expected) << c.rate << " " << c.length;
        FrameFecInfo info;
        ASSERT_EQ(enc->CalcFecInfo(f.info, f.nals, info, c.ltrf), 0);
        const uint32_t expectPackets = std::max(c.expected, (c.length + 1349) / 1350);
        EXPECT_EQ(Packets(info, f.nals), expectPackets);
    }
}

TEST_F(FecFrameTest, UnitListLimits)
{
    auto enc = Make(VRTP_FEC_SEC3, 30);
    Frame f = MakeFrame(500, false);
    FrameFecInfo info;
    std::vector<NalInfo> none;
    EXPECT_EQ(enc->CalcFecInfo(f.info, none, info, false), -1);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("No nal"));
    std::vector<NalInfo> many(129, f.nals[0]);
    EXPECT_EQ(enc->CalcFecInfo(f.info, many, info, false), -1);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("no expect nalInfoVec.size:129"));
    std::vector<NalInfo> full(128, NalInfo{f.bytes.data(), 100, 1, vrtp::NAL_TYPE_SLICE});
    EXPECT_EQ(enc->CalcFecInfo(f.info, full, info, false), 0);
}

TEST_F(FecFrameTest, RersKeyFrameProtectedAtQuarter)
{
    auto enc = Make(VRTP_FEC_RERS, 0);
    Frame key = MakeFrame(20000, true);
    FrameFecInfo info;
    ASSERT_EQ(enc->CalcFecInfo(key.info, key.nals, info, false), 0);
    EXPECT_EQ(info.redRate, 25);
    // 2 parameter sets + 15 slice packets = 17 in one group: 25 % -> 5, even 6.
    EXPECT_EQ(info.pktNum, 17);
    EXPECT_EQ(info.fecNum, 5);
    EXPECT_EQ(enc->FecNum(), 6u);
    // 40 packets -> two groups of 20.
    Frame big = MakeFrame(40 * 1350 - 10, false);
    ASSERT_EQ(enc->CalcFecInfo(big.info, big.nals, info, false), 0);
    EXPECT_EQ(enc->GroupsInFrame(), 2u);
    EXPECT_EQ(info.pktNum, 20);
}

TEST_F(FecFrameTest, RersRateFromLoss)
{
    struct Case {
        uint32_t lost;
        uint32_t rtt;
        uint32_t rate;
        uint32_t pktNum;
    };
    // 0 % -> 0. 40 % at rtt 300 -> adj 0.4 -> no column -> 100 % in 24.
    // 10 % at rtt 40 (n = 2): 0.1^3 = 0.001 -> column 0; the best efficiency
    // at 12000 bytes is p = 16, f = 2 (0.811 against 0.799 for 12/2 and
    // 0.777 for 24/3) -> 12 %.
    // 30 % at rtt 140 (n = 1): 0.3 - 0.175 = 0.125 -> column 5; p = 20, f = 8
    // (0.634 against 0.632 for 16/7 and 24/9) -> 40 %.
    for (const Case c : {Case{0, 100, 0, 0}, Case{40, 300, 100, 24}, Case{10, 40, 12, 16}, Case{30, 140, 40, 20}}) {
        auto enc = Make(VRTP_FEC_RERS, 0);
        NetworkStatus status{1000, c.lost, c.rtt, 100000};
        uint32_t out = 99;
        enc->UpdateNetworkStatus(status, out);
        EXPECT_EQ(out, c.rate) << c.lost << " " << c.rtt;
        if (c.pktNum != 0) {
            EXPECT_EQ(enc->PktNum(), c.pktNum);
        }
    }
    EXPECT_FLOAT_EQ(FecEncBase::CalcRersBWAvailRate(12000, 24, 3), 12000.0f / (590 * 3 + 570 * 24));
    EXPECT_FLOAT_EQ(FecEncBase::CalcRersBWAvailRate(0, 0, 0), 1000.0f);
}

TEST_F(FecFrameTest, Sec3RateFollowsNetworkOnlyWithRetransmission)
{
    struct Case {
        uint32_t rtt;
        uint32_t lost;
        uint32_t rate;
    };
    // n = floor(200 / (rtt + 60)) + 1; a = (lost / 100)^n: n = 1 above rtt
    // 140, 2 from 41 to 140, 3 from 20 to 40.
    for (const Case c : {Case{40, 0, 0}, Case{150, 5, 30}, Case{250, 6, 40}, Case{350, 12, 66}, Case{400, 8, 40},
                         Case{400, 15, 66}, Case{400, 30, 100}, Case{100, 30, 50}, Case{100, 12, 10},
                         Case{120, 5, 10}, Case{20, 20, 0}, Case{100, 14, 20}}) {
        auto enc = Make(VRTP_FEC_SEC3, 0);
        enc->CalcRsRedRate(c.rtt, c.lost);
        EXPECT_EQ(enc->RedRate(), c.rate) << c.rtt << " " << c.lost;
    }
    auto noArq = Make(VRTP_FEC_SEC3, 40, 0);
    uint32_t out = 0;
    noArq->UpdateNetworkStatus(NetworkStatus{1000, 30, 400, 100000}, out);
    EXPECT_EQ(out, 40u);
}

TEST_F(FecFrameTest, LossWindowAddsDeviation)
{
    // Samples 0 then 20: before the second update the window holds {0} with
    // mean 0, n = 2: deviation sqrt(0 / 2) = 0; mean becomes 10. Third (20):
    // window {0, 20} mean 10, n = 3: sqrt((100 + 100) / 3) = 8.16; mean
    // 13.3 -> adjusted 21.5 % (rtt 300: n = 0, adj = 0.215 -> column 7).
    auto enc = Make(VRTP_FEC_RERS, 0);
    uint32_t out = 0;
    for (uint32_t lost : {0U, 20U, 20U}) {
        enc->UpdateNetworkStatus(NetworkStatus{1000, lost, 300, 100000}, out);
    }
    EXPECT_NEAR(enc->AdjLost(), 0.2149f, 0.0005f);
}

TEST_F(FecFrameTest, SmoothingHoldsHigherRate)
{
    struct Step {
        uint64_t at;
        uint32_t rtt;
        uint32_t expected;
    };
    // 100 % set (and held) at 100000 ms; a zero-loss report calculates 0:
    // held for 6 s, then averaged (rtt >= 100) or taken (rtt < 100) until
    // 12 s, then taken.
    for (const Step s : {Step{105999, 300, 100}, Step{106000, 300, 50}, Step{111999, 300, 50},
                         Step{111999, 50, 0}, Step{112000, 300, 0}}) {
        auto enc = Make(VRTP_FEC_RERS, 100);
        uint32_t out = 99;
        enc->UpdateNetworkStatus(NetworkStatus{1000, 0, s.rtt, s.at}, out);
        EXPECT_EQ(out, s.expected) << s.at << " rtt " << s.rtt;
    }
    // Once taken, the lower rate is the new reference; a higher one is
    // taken at once.
    auto enc = Make(VRTP_FEC_RERS, 100);
    uint32_t out = 0;
    enc->UpdateNetworkStatus(NetworkStatus{1000, 0, 300, 112000}, out);
    enc->UpdateNetworkStatus(NetworkStatus{1000, 0, 300, 112001}, out);
    EXPECT_EQ(out, 0u);
    // Window {0, 0, 60}: mean 20 %, adj 0.2 -> column 8 (p 20, f 11: 55 %).
    enc->UpdateNetworkStatus(NetworkStatus{1000, 60, 300, 112002}, out);
    EXPECT_EQ(out, 55u);
}

TEST_F(FecFrameTest, MultiFrameGrouping)
{
    auto enc = Make(VRTP_FEC_SEC3, 50, 1, 1);
    FrameFecInfo info;
    // A small frame stays unprotected in an open group, the next one joins.
    Frame a = MakeFrame(2000, false, 240);
    ASSERT_EQ(enc->CalcFecInfo(a.info, a.nals, info, false), 0);
    EXPECT_EQ(info.pktNum, 8);
    EXPECT_EQ(info.fecNum, 0);
    Frame b = MakeFrame(2000, false, 240);
    ASSERT_EQ(enc->CalcFecInfo(b.info, b.nals, info, false), 0);
    EXPECT_EQ(info.pktNum, 16);
    EXPECT_EQ(info.fecNum, 8);
    // A large frame is grouped by 24 with the group count of 50 %.
    Frame big = MakeFrame(30 * 1350, false, 240);
    ASSERT_EQ(enc->CalcFecInfo(big.info, big.nals, info, false), 0);
    EXPECT_EQ(info.pktNum, 24);
    EXPECT_EQ(info.fecNum, 12);
    EXPECT_EQ(enc->CalcGroupFecNum(), 12u);
}

// Packets that arrive already packetised (forwarding): a group closes at a
// marker or at the largest group the scheme codes (40 for Sec3, the 24
// media columns for RERS); the FEC count is the rate of the group's size,
// even.
class CountingSink : public vrtp::PacketDeliverCallback {
public:
    int32_t DeliverRawPacket(vrtp::VideoRawPacket &) override { return 0; }
    int32_t DeliverFecPacket(vrtp::PacketWrapper *) override
    {
        ++fec;
        return 0;
    }
    int32_t DeliverArqPacket(vrtp::PacketWrapper *) override { return 0; }
    uint32_t fec = 0;
};

TEST_F(FecFrameTest, ForwardedPacketsGroupAtMarkerOrLimit)
{
    struct Case {
        VrtpFecType type;
        uint32_t packets;
        bool marker;  // on the last packet
        uint32_t fec;
    };
    // 30 % of 10 -> 3 -> 4; 40 -> 12; RERS 48 -> two groups of 24 -> 8 + 8
    // (rounded even, then at most the group size).
    for (const Case c : {Case{VRTP_FEC_SEC3, 10, true, 4}, Case{VRTP_FEC_SEC3, 45, false, 12},
                         Case{VRTP_FEC_RERS, 48, false, 16}, Case{VRTP_FEC_RERS, 10, true, 4}}) {
        vrtp::PacketPool pool;
        pool.CreateStreamLock(0);
        CountingSink sink;
        auto enc = Make(c.type, 30);
        enc->RegisterDeliverCallback(&sink);
        enc->RegisterPacketPool(&pool);
        enc->SetPacketSource(vrtp::PACKET_SOURCE_FORWARD);
        std::vector<uint8_t> payload(300, 0x41);
        for (uint32_t i = 0; i < c.packets; ++i) {
            vrtp::PacketWrapper *w = pool.AcquireBuffer(0);
            ASSERT_NE(w, nullptr);
            w->AddRef();
            vrtp::RtpPacket &p = *w->m_buffer;
            vrtp::ResetRtpPacket(p);
            p.data[0] = 0x80;
            p.data[1] = 96;
            p.sequenceNumber = static_cast<uint16_t>(100 + i);
            std::memcpy(p.data + 12, payload.data(), payload.size());
            p.length = 12 + static_cast<uint32_t>(payload.size());
            p.payloadLength = static_cast<uint32_t>(payload.size());
            p.marker = c.marker && i + 1 == c.packets ? 1 : 0;
            enc->InputPacket(w);
            w->Release();
        }
        EXPECT_EQ(sink.fec, c.fec) << c.type << " " << c.packets;
        // Only a group without its close stays held.
        const uint32_t held = c.marker ? 0 : c.packets % (c.type == VRTP_FEC_RERS ? 24 : 40);
        EXPECT_EQ(enc->GroupPktCount(), held);
        enc.reset();
        EXPECT_EQ(pool.FreeCount(), pool.AllocatedCount());
    }
}

}  // namespace
