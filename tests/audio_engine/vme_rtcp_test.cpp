// RTCP between two sessions in one process: reports and round trip,
// SDES with the round-trip item, BYE, APP, rejections, the report schedule
// on a test clock and the time-out of silent sources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/rtp/vme_rtp_internal.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "vme_test_env.h"

namespace {

uint32_t g_now = 0;

uint32_t TestClock()
{
    return g_now;
}

struct AppSeen {
    int32_t channel;
    uint8_t subtype;
    std::string name;
    std::vector<uint8_t> data;
};
std::vector<AppSeen> g_apps;

void RecordApp(int32_t channel, const VME_APP_DATA_STRU *app, void *)
{
    AppSeen seen {channel, app->ucSubtype, std::string(reinterpret_cast<const char *>(app->aucName), 4), {}};
    if (app->pucData != nullptr) {
        seen.data.assign(app->pucData, app->pucData + app->uiLength);
    }
    g_apps.push_back(seen);
}

class RtcpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 10000;
        VME_OS_SetTickHook(TestClock);
        ASSERT_EQ(GenerateCNAME(&a_, 1, 0xA0A0A0A0), 0U);
        ASSERT_EQ(GenerateCNAME(&b_, 2, 0xB0B0B0B0), 0U);
        g_apps.clear();
    }
    void TearDown() override
    {
        VME_Rtp_SessionDestroy(a_);
        VME_Rtp_SessionDestroy(b_);
        VME_OS_SetTickHook(nullptr);
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0);
    }

    // An RTP packet from one session into the other at time now; drop
    // leaves it unsent (the sequence number is used all the same).
    void Rtp(VME_RTP_SESSION_STRU *from, VME_RTP_SESSION_STRU *to, uint32_t offset, bool drop = false)
    {
        VME_PACKET_STRU packet {};
        packet.u.stRtp.pucPayload = packet.aucData + 500;
        packet.u.stRtp.uiPayloadLen = 40;
        packet.u.stRtp.uiTsOffset = offset;
        packet.u.stRtp.uiAdvanceSeq = 1;
        ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(from, &packet, nullptr, 0, 0), 0U);
        if (!drop) {
            ASSERT_EQ(ParseRtpUpdateSource(to, &packet, g_now), 0U);
        }
    }
    // A report built by one session and parsed by the other.
    void Report(VME_RTP_SESSION_STRU *from, VME_RTP_SESSION_STRU *to, uint32_t sentAt, uint32_t receivedAt)
    {
        VME_PACKET_STRU packet {};
        ASSERT_EQ(VME_RtpRtcp_PackRtcpPacket(from, &packet, sentAt), 0U);
        ASSERT_EQ(VME_RtpRtcp_ParseRtcpPacket(to, &packet, receivedAt), 0U);
    }

    VME_RTP_SESSION_STRU *a_ = nullptr;
    VME_RTP_SESSION_STRU *b_ = nullptr;
};

TEST_F(RtcpTest, ReportBlocksCarryLossAndTheRoundTripFollowsFromLsrAndDlsr)
{
    for (uint32_t i = 0; i < 10; ++i) {
        Rtp(a_, b_, 160 * i, i == 3 || i == 7);
        Rtp(b_, a_, 160 * i);
        g_now += 20;
    }
    Report(a_, b_, 20000, 20050);  // A's SR reaches B after 50 ms
    Report(b_, a_, 20150, 20200);  // B answers 100 ms later
    const VME_RTCP_REMOTE_REPORT_STRU &report = a_->stRemoteReport;
    EXPECT_EQ(report.uiCumulative, 2U);
    EXPECT_EQ(report.ucFraction, 2 * 256 / 10);
    EXPECT_EQ(report.uiExtSeq & 0xFFFF, (a_->pstOwn->uiMaxSeq) & 0xFFFF);
    EXPECT_NE(report.uiLsr, 0U);
    EXPECT_NEAR(static_cast<double>(report.uiDlsr) / 65.536, 100.0, 1.0);
    ASSERT_EQ(report.uiRttCount, 1U);
    EXPECT_NEAR(report.uiRttLast, 100.0, 1.0);
}

TEST_F(RtcpTest, AReceiverReportOfAPeerThatOnlyReceivesGivesTheRoundTripToo)
{
    for (uint32_t i = 0; i < 10; ++i) {
        Rtp(a_, b_, 160 * i, i == 5);
        g_now += 20;
    }
    Report(a_, b_, 20000, 20030);  // A's SR reaches B after 30 ms
    VME_PACKET_STRU packet {};
    ASSERT_EQ(VME_RtpRtcp_PackRtcpPacket(b_, &packet, 20100), 0U);
    ASSERT_EQ(packet.aucData[1], 201) << "B sends nothing: its report is an RR";
    ASSERT_EQ(VME_RtpRtcp_ParseRtcpPacket(a_, &packet, 20160), 0U);  // and reaches A 60 ms later
    const VME_RTCP_REMOTE_REPORT_STRU &report = a_->stRemoteReport;
    EXPECT_EQ(report.uiCumulative, 1U);
    EXPECT_NEAR(static_cast<double>(report.uiDlsr) / 65.536, 70.0, 1.0);
    ASSERT_EQ(report.uiRttCount, 1U);
    EXPECT_NEAR(report.uiRttLast, 90.0, 1.0);
}

TEST_F(RtcpTest, ReportBlocksTakeTheNetworkLossWhileItFollowsThePeerAndTheStatsReadBoth)
{
    ASSERT_EQ(VME_NetStat_Create(), 0U);
    // B's channel statistics saw every packet but the fourth (the engine's
    // receive path counts what the adaptation rebuilt); B's RTP layer
    // missed the fourth and the eighth.
    for (uint32_t i = 0; i < 10; ++i) {
        VME_PACKET_STRU packet {};
        packet.u.stRtp.pucPayload = packet.aucData + 500;
        packet.u.stRtp.uiPayloadLen = 40;
        packet.u.stRtp.uiTsOffset = 160 * i;
        packet.u.stRtp.uiAdvanceSeq = 1;
        ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(a_, &packet, nullptr, 0, 0), 0U);
        const uint16_t seq = static_cast<uint16_t>(VmeBe16(packet.aucData + 2));
        // A's send statistics count what left (the send schedule's part).
        VME_NetStat_UpdateSendStatistics(a_->iChannel, a_->pstOwn->uiSsrc, packet.uiLength, g_now);
        if (i != 3) {
            VME_NetStat_Update_Statistics(b_->iChannel, seq, VmeBe32(packet.aucData + 4), a_->pstOwn->uiSsrc,
                                          packet.uiLength, 16000, g_now);
        }
        if (i != 3 && i != 7) {
            ASSERT_EQ(ParseRtpUpdateSource(b_, &packet, g_now), 0U);
        }
        Rtp(b_, a_, 160 * i);
        g_now += 20;
    }
    Report(a_, b_, 20000, 20050);
    Report(b_, a_, 20150, 20200);
    const VME_RTP_SOURCE_STRU *sender = LookupSource(b_, a_->pstOwn->uiSsrc);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->uiPackets, 10U) << "the sender report counts the packets sent";
    EXPECT_EQ(sender->uiOctets, 10U * 40U) << "and their payload bytes";
    EXPECT_EQ(a_->stRemoteReport.uiCumulative, 1U);
    EXPECT_EQ(a_->stRemoteReport.ucFraction, 256 / 10);

    VME_CHANNEL_STATS_STRU peer {};
    ASSERT_EQ(VME_RtpRtcpGetStats(b_, 20300, &peer), 0U);
    EXPECT_EQ(peer.PktRecv, 9U);
    EXPECT_EQ(peer.NetPktLos, 1U);
    EXPECT_EQ(peer.NetLos, 256 / 10 * 100 / 256);
    EXPECT_EQ(peer.RtpPktLos, 2U) << "the RTP layer counts its own loss";
    EXPECT_EQ(peer.RtpLos, 2 * 256 / 10 * 100 / 256);
    EXPECT_EQ(peer.ActTime, 20300U - 10000U);
    EXPECT_EQ(peer.auiPktLosHist[0], 1U) << "one run of one lost packet";

    VME_CHANNEL_STATS_STRU own {};
    ASSERT_EQ(VME_RtpRtcpGetStats(a_, 20300, &own), 0U);
    EXPECT_NEAR(own.Rtt, 100.0, 1.0);
    EXPECT_EQ(own.RttMax, own.Rtt);
    EXPECT_EQ(own.SntLosFormRtcp, (25U * 100U + 77U) >> 8) << "the peer's fraction in percent, rounded";
    VME_NetStat_Free();
}

TEST_F(RtcpTest, WithoutAnSrTheBlocksCarryNoLsrAndNoRoundTripIsTaken)
{
    for (uint32_t i = 0; i < 5; ++i) {
        Rtp(a_, b_, 160 * i);
        Rtp(b_, a_, 160 * i);
    }
    Report(b_, a_, 20000, 20100);
    EXPECT_EQ(a_->stRemoteReport.uiLsr, 0U);
    EXPECT_EQ(a_->stRemoteReport.uiDlsr, 0U);
    EXPECT_EQ(a_->stRemoteReport.uiRttCount, 0U);
}

TEST_F(RtcpTest, LsrLaterThanNowIsADelayExceptionAndLeavesTheRoundTrip)
{
    for (uint32_t i = 0; i < 5; ++i) {
        Rtp(a_, b_, 160 * i);
        Rtp(b_, a_, 160 * i);
    }
    Report(a_, b_, 50000, 50010);  // A's clock at 50 s when it sent
    Report(b_, a_, 50020, 30000);  // A parses with an earlier now
    EXPECT_EQ(a_->stRemoteReport.uiRttCount, 0U);
}

// An RTCP packet from words.
VME_PACKET_STRU Rtcp(const std::vector<uint8_t> &bytes)
{
    VME_PACKET_STRU packet {};
    memcpy(packet.aucData, bytes.data(), bytes.size());
    packet.uiLength = static_cast<uint32_t>(bytes.size());
    return packet;
}

TEST_F(RtcpTest, SdesItemsGoToTheRemoteSourceAndThePrivItemCarriesTheRoundTrip)
{
    Rtp(b_, a_, 0);  // A knows B as its remote
    VME_PACKET_STRU packet = Rtcp({0x81, 202, 0x00, 0x05, 0xB0, 0xB0, 0xB0, 0xB0, 1, 4, 'p', 'e', 'e', 'r', 8, 7, 3,
                                   'R', 'T', 'T', '1', '2', '3', 0});
    ASSERT_EQ(VME_RtpRtcp_ParseRtcpPacket(a_, &packet, 20000), 0U);
    VME_RTP_SOURCE_STRU *remote = LookupSource(a_, 0xB0B0B0B0);
    ASSERT_NE(remote, nullptr);
    EXPECT_STREQ(remote->aszSdes[0], "peer");
    EXPECT_EQ(a_->stRemoteReport.uiRttLast, 123U);
}

TEST_F(RtcpTest, ByeMarksEveryListedSource)
{
    VME_PACKET_STRU packet = Rtcp({0x82, 203, 0x00, 0x02, 0, 0, 0, 1, 0, 0, 0, 2});
    ASSERT_EQ(VME_RtpRtcp_ParseRtcpPacket(a_, &packet, 20000), 0U);
    EXPECT_EQ(a_->uiByeCount, 2U);
    ASSERT_NE(LookupSource(a_, 2), nullptr);
    EXPECT_EQ(LookupSource(a_, 2)->ucBye, 1);
}

TEST_F(RtcpTest, PendingAppGoesAtTheNextCallAndReachesTheCallback)
{
    Rtp(b_, a_, 0);
    VME_Rtp_SetAppCallback(b_, RecordApp, nullptr);
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    VME_APP_DATA_STRU app {5, {'S', 'T', 'A', 'T'}, sizeof(data), data};
    ASSERT_EQ(VME_Rtp_SendApp(a_, &app), 0U);
    EXPECT_EQ(VME_Rtp_SendApp(a_, &app), VME_RTP_NOT_DONE);  // one at a time
    VME_PACKET_STRU packet {};
    ASSERT_EQ(VME_RtpRtcp_RTCPCtrl(a_, &packet, g_now), VME_RTCP_APP_BUILT);
    EXPECT_EQ(VmeBe32(packet.aucData), 0x80C90001U);
    ASSERT_EQ(VME_RtpRtcp_ParseRtcpPacket(b_, &packet, g_now), 0U);
    ASSERT_EQ(g_apps.size(), 1U);
    EXPECT_EQ(g_apps[0].channel, 2);
    EXPECT_EQ(g_apps[0].subtype, 5);
    EXPECT_EQ(g_apps[0].name, "STAT");
    ASSERT_EQ(g_apps[0].data.size(), 8U);  // padded to whole words
    EXPECT_EQ(memcmp(g_apps[0].data.data(), data, sizeof(data)), 0);
    EXPECT_EQ(VME_RtpRtcp_RTCPCtrl(a_, &packet, g_now), VME_RTCP_NOT_CHECKED);
}

struct RejectCase {
    const char *name;
    std::vector<uint8_t> bytes;
};

class RtcpReject : public RtcpTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(RtcpReject, MalformedCompoundEndsTheParseWithOne)
{
    Rtp(b_, a_, 0);
    VME_PACKET_STRU packet = Rtcp(GetParam().bytes);
    EXPECT_EQ(VME_RtpRtcp_ParseRtcpPacket(a_, &packet, 20000), VME_RTP_NOT_DONE);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, RtcpReject,
    ::testing::Values(
        RejectCase {"LengthPastTotal", {0x80, 201, 0x00, 0x05, 0, 0, 0, 9}},
        RejectCase {"VersionOne", {0x40, 201, 0x00, 0x01, 0, 0, 0, 9}},
        RejectCase {"UnknownType", {0x80, 205, 0x00, 0x01, 0, 0, 0, 9}},
        RejectCase {"BlocksPastPacket", {0x82, 201, 0x00, 0x01, 0, 0, 0, 9}},
        RejectCase {"SdesItemPastChunk", {0x81, 202, 0x00, 0x02, 0xB0, 0xB0, 0xB0, 0xB0, 1, 9, 'a', 'b'}},
        RejectCase {"SdesTypeNine", {0x81, 202, 0x00, 0x02, 0xB0, 0xB0, 0xB0, 0xB0, 9, 0, 0, 0}},
        RejectCase {"PrivRttPastItem", {0x81, 202, 0x00, 0x02, 0xB0, 0xB0, 0xB0, 0xB0, 8, 2, 5, 'R'}},
        RejectCase {"TrailingBytes", {0x80, 201, 0x00, 0x01, 0, 0, 0, 9, 0x80}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RtcpTest, FirstReportAfterAboutThreeSecondsThenAboutSixApart)
{
    g_now = 0;
    VME_RTP_SESSION_STRU *s = nullptr;
    ASSERT_EQ(GenerateCNAME(&s, 7, 0xC0C0C0C0), 0U);
    std::vector<uint32_t> reports;
    for (uint32_t now = 0; now < 25000; ++now) {
        g_now = now;
        if (now % 20 == 0) {
            Rtp(s, b_, now / 20 * 160);
            Rtp(b_, s, now / 20 * 160);
        }
        VME_PACKET_STRU packet {};
        if (VME_RtpRtcp_RTCPCtrl(s, &packet, now) == VME_RTP_OK) {
            reports.push_back(now);
            EXPECT_EQ(packet.aucData[1], 200);  // a sender reports with an SR
            uint32_t scheduled = s->pstOwn->uiTn - s->pstOwn->uiTp;
            EXPECT_GE(scheduled, 5873U);
            EXPECT_LE(scheduled, 6156U);
        }
    }
    ASSERT_GE(reports.size(), 3U);
    // A check runs on every 49th call (one call per ms here): up to 48 ms late.
    EXPECT_GE(reports[0], 2937U);
    EXPECT_LE(reports[0], 3078U + 48U);
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i] - reports[i - 1], 5873U - 48U);
        EXPECT_LE(reports[i] - reports[i - 1], 6156U + 48U);
    }
    VME_Rtp_SessionDestroy(s);
}

struct FirstSrCase {
    const char *name;
    uint32_t srAt;     // when A's first SR leaves (it reaches B 15 ms later), ms
    bool answered;     // B's second report answers that SR at once
};

class RtcpFirstSr : public RtcpTest, public ::testing::WithParamInterface<FirstSrCase> {};

// B only receives A's stream and reports on a test clock (a check on every
// 49th call, one call a millisecond). Its first report, at about 3 s, has
// no LSR when A's first SR has not reached it yet: then B reports again as
// soon as that SR has come, once, and A has its round trip from the answer
// (15 ms out, 25 ms back, B's hold in the DLSR), after which B's reports
// keep their interval. Before, the answer waited for B's next interval,
// about 6 s, so a call's first round trip came some 9 s into the stream.
TEST_P(RtcpFirstSr, AReportWithoutLsrIsAnsweredOnceTheFirstSrComes)
{
    const FirstSrCase &c = GetParam();
    g_now = 0;
    VME_RTP_SESSION_STRU *a = nullptr;
    VME_RTP_SESSION_STRU *b = nullptr;
    ASSERT_EQ(GenerateCNAME(&a, 8, 0xA1A1A1A1), 0U);
    ASSERT_EQ(GenerateCNAME(&b, 9, 0xB1B1B1B1), 0U);
    struct Sent {
        uint32_t at;
        uint32_t lsr;
    };
    std::vector<Sent> reports;
    uint32_t firstRtt = 0;
    for (uint32_t now = 0; now < 16000; ++now) {
        g_now = now;
        if (now % 20 == 0) {
            Rtp(a, b, now / 20 * 160);
        }
        if (now == c.srAt) {
            Report(a, b, c.srAt, c.srAt + 15);
        }
        VME_PACKET_STRU packet {};
        if (VME_RtpRtcp_RTCPCtrl(b, &packet, now) == VME_RTP_OK) {
            ASSERT_EQ(packet.aucData[1], 201);
            ASSERT_EQ(packet.aucData[0] & 0x1F, 1) << "one block, about A";
            reports.push_back({now, VmeBe32(packet.aucData + 24)});
            ASSERT_EQ(VME_RtpRtcp_ParseRtcpPacket(a, &packet, now + 25), 0U);
            if (firstRtt == 0 && a->stRemoteReport.uiRttCount != 0) {
                firstRtt = a->stRemoteReport.uiRttLast;
            }
        }
    }
    ASSERT_GE(reports.size(), 2U);
    EXPECT_GE(reports[0].at, 2937U);
    EXPECT_LE(reports[0].at, 3078U + 48U);
    EXPECT_EQ(reports[0].lsr == 0, c.answered) << "the first report's LSR";
    EXPECT_NE(reports[1].lsr, 0U);
    EXPECT_NEAR(firstRtt, 40.0, 1.0);
    if (c.answered) {
        EXPECT_GE(reports[1].at, c.srAt + 15);
        EXPECT_LE(reports[1].at, c.srAt + 15 + 48U) << "answered at the next check";
        ASSERT_GE(reports.size(), 3U);
        EXPECT_GE(reports[2].at - reports[1].at, 5873U - 48U);
        EXPECT_LE(reports[2].at - reports[1].at, 6156U + 48U);
    } else {
        EXPECT_GE(reports[1].at - reports[0].at, 5873U - 48U) << "no extra report";
        EXPECT_LE(reports[1].at - reports[0].at, 6156U + 48U);
    }
    // The answer is given once: later reports keep the interval.
    for (size_t i = 2; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].at - reports[i - 1].at, 5873U - 48U);
    }
    VME_Rtp_SessionDestroy(a);
    VME_Rtp_SessionDestroy(b);
}

INSTANTIATE_TEST_SUITE_P(Cases, RtcpFirstSr,
                         ::testing::Values(FirstSrCase{"SrAfterTheFirstReport", 4000, true},
                                           FirstSrCase{"SrLongAfterTheFirstReport", 7500, true},
                                           FirstSrCase{"SrBeforeTheFirstReport", 1500, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// One session used the way the engine's threads use it: the playout pull
// parses what arrives (RTP and the peer's reports), the process thread packs
// what it sends and reads the user id, the send thread runs the RTCP
// control. Every packet is counted once on each side.
TEST_F(RtcpTest, ReceiveSendAndControlThreadsShareOneSession)
{
    constexpr uint32_t kPackets = 400;
    std::vector<VME_PACKET_STRU> arriving(kPackets);
    for (uint32_t i = 0; i < kPackets; ++i) {
        arriving[i].u.stRtp.pucPayload = arriving[i].aucData + 500;
        arriving[i].u.stRtp.uiPayloadLen = 40;
        arriving[i].u.stRtp.uiTsOffset = i * 160;
        arriving[i].u.stRtp.uiAdvanceSeq = 1;
        ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(a_, &arriving[i], nullptr, 0, 0), 0U);
    }
    VME_PACKET_STRU report {};
    ASSERT_EQ(VME_RtpRtcp_PackRtcpPacket(a_, &report, g_now), 0U);
    // The first packet makes the remote source known to the control.
    ASSERT_EQ(ParseRtpUpdateSource(b_, &arriving[0], g_now), 0U);
    std::thread playout([&] {
        for (uint32_t i = 1; i < kPackets; ++i) {
            ASSERT_EQ(ParseRtpUpdateSource(b_, &arriving[i], g_now), 0U);
            if (i % 50 == 0) {
                VME_PACKET_STRU copy = report;
                ASSERT_EQ(VME_RtpRtcp_ParseRtcpPacket(b_, &copy, g_now), 0U);
            }
        }
    });
    std::thread process([&] {
        for (uint32_t i = 0; i < kPackets; ++i) {
            VME_PACKET_STRU packet {};
            packet.u.stRtp.pucPayload = packet.aucData + 500;
            packet.u.stRtp.uiPayloadLen = 40;
            packet.u.stRtp.uiTsOffset = i * 160;
            packet.u.stRtp.uiAdvanceSeq = 1;
            ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(b_, &packet, nullptr, 0, 0), 0U);
            (void)VME_Rtp_UserId(b_);
        }
    });
    std::thread send([&] {
        for (uint32_t i = 0; i < kPackets; ++i) {
            VME_PACKET_STRU packet {};
            (void)VME_RtpRtcp_RTCPCtrl(b_, &packet, g_now + i * 20);
        }
    });
    playout.join();
    process.join();
    send.join();
    const VME_RTP_SOURCE_STRU *remote = LookupSource(b_, a_->pstOwn->uiSsrc);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->uiReceived, kPackets);
    EXPECT_EQ(b_->uiRecvPackets, kPackets);
    EXPECT_EQ(b_->pstOwn->uiPackets, kPackets);
}

TEST_F(RtcpTest, DisabledOrWithoutRemoteNothingIsSent)
{
    VME_PACKET_STRU packet {};
    EXPECT_EQ(VME_RtpRtcp_RTCPCtrl(a_, &packet, g_now), VME_RTP_NOT_DONE);
    Rtp(b_, a_, 0);
    VME_Rtp_SetRtcpEnabled(a_, 0);
    EXPECT_EQ(VME_RtpRtcp_RTCPCtrl(a_, &packet, g_now), VME_RTP_NOT_DONE);
    EXPECT_EQ(VME_RtpRtcp_RTCPCtrl(nullptr, &packet, g_now), VME_RTP_NULL);
}

TEST_F(RtcpTest, LeavingSendsByeAfterTheReport)
{
    Rtp(a_, b_, 0);
    Rtp(b_, a_, 0);
    VME_Rtp_Leave(a_);
    VME_PACKET_STRU packet {};
    ASSERT_EQ(VME_RtpRtcp_PackRtcpPacket(a_, &packet, g_now), 0U);
    EXPECT_EQ(packet.aucData[1], 201);  // leaving: an RR, not an SR
    ASSERT_EQ(VME_RtpRtcp_ParseRtcpPacket(b_, &packet, g_now), 0U);
    ASSERT_NE(LookupSource(b_, 0xA0A0A0A0), nullptr);
    EXPECT_EQ(LookupSource(b_, 0xA0A0A0A0)->ucBye, 1);
}

TEST_F(RtcpTest, DeletingASourceBringsTheNextReportCloser)
{
    for (uint32_t ssrc = 1; ssrc <= 3; ++ssrc) {
        ASSERT_NE(CreateSource(a_, ssrc, g_now), nullptr);
    }
    ASSERT_EQ(a_->uiMembers, 4U);
    a_->uiPrevMembers = 4;
    a_->pstOwn->uiTp = g_now - 1000;
    a_->pstOwn->uiTn = g_now + 4000;
    VmeRtpDeleteSourceAt(a_, 2, g_now);
    EXPECT_EQ(a_->uiMembers, 3U);
    EXPECT_EQ(a_->pstOwn->uiTn, g_now + 3000);
    EXPECT_EQ(a_->pstOwn->uiTp, g_now - 750);
}

// A receive reset before the peer's first packet deletes a source that is
// not there: nothing changes, and a working call meets it at each start, so
// the line is info.
TEST_F(RtcpTest, DeletingAnUnknownSourceChangesNothingOnAnInfoLine)
{
    vme_test::LogFolder log;
    VME_Log_UnInit();
    ASSERT_EQ(VME_Log_Init(), 0U);
    ASSERT_EQ(VME_Log_SetPath(log.Path().c_str()), 0U);
    ASSERT_NE(CreateSource(a_, 1, g_now), nullptr);
    const uint32_t members = a_->uiMembers;
    a_->uiPrevMembers = members;
    a_->pstOwn->uiTn = g_now + 4000;
    VmeRtpDeleteSourceAt(a_, 9, g_now);
    EXPECT_EQ(a_->uiMembers, members);
    EXPECT_EQ(a_->pstOwn->uiTn, g_now + 4000);
    EXPECT_NE(LookupSource(a_, 1), nullptr);
    VME_Log_CloseAll();
    const std::string rtp = log.Slot("VME_Rtp");
    EXPECT_EQ(vme_test::LevelOfLine(rtp, "DeleteSource call LookupSource,then return NULL"),
              static_cast<int>(VME_LOG_INFO))
        << rtp;
}

TEST_F(RtcpTest, SilentSourcesAreDeletedAfterFiveIntervals)
{
    Rtp(b_, a_, 0);
    ASSERT_NE(CreateSource(a_, 77, g_now), nullptr);
    const uint32_t start = g_now;
    VME_PACKET_STRU packet {};
    // Five intervals: 5 x 2500 ms before the first report, 5 x 5000 after.
    for (uint32_t now = start; now <= start + 5 * 5000 + 2000; now += 10) {
        g_now = now;
        (void)VME_RtpRtcp_RTCPCtrl(a_, &packet, now);
        if (now - start < 5 * 2500) {
            ASSERT_NE(LookupSource(a_, 77), nullptr) << now - start;
        }
    }
    EXPECT_EQ(LookupSource(a_, 77), nullptr);
    EXPECT_EQ(LookupSource(a_, 0xB0B0B0B0), nullptr);  // the remote went silent as well
    EXPECT_NE(LookupSource(a_, 0xA0A0A0A0), nullptr);  // the own record stays
}

VME_RTP_CHANNEL_INFO_STRU Info(uint32_t flags, uint32_t ssrc, const char *cname, const char *name)
{
    VME_RTP_CHANNEL_INFO_STRU info {};
    info.uiFlags = flags;
    info.uiSsrc = ssrc;
    (void)snprintf(info.aszText[0], VME_RTP_SDES_LEN, "%s", cname);
    (void)snprintf(info.aszText[1], VME_RTP_SDES_LEN, "%s", name);
    return info;
}

TEST_F(RtcpTest, LocalTextsTravelInSdesAndAPeersCnameIsNotTaken)
{
    VME_RTP_CHANNEL_INFO_STRU remote {};
    EXPECT_EQ(VME_Rtp_GetRemoteInfo(b_, &remote), VME_RTP_NOT_DONE);
    VME_RTP_CHANNEL_INFO_STRU mine = Info(VME_RTP_INFO_CNAME | (VME_RTP_INFO_CNAME << 1), 0, "a-cname", "alice");
    ASSERT_EQ(VME_RtcpSetChannelInfo(a_, &mine), 0U);
    Rtp(a_, b_, 0);
    Rtp(b_, a_, 0);
    Report(a_, b_, 20000, 20010);
    ASSERT_EQ(VME_Rtp_GetRemoteInfo(b_, &remote), 0U);
    EXPECT_EQ(remote.uiSsrc, 0xA0A0A0A0U);
    EXPECT_STREQ(remote.aszText[0], "a-cname");
    EXPECT_STREQ(remote.aszText[1], "alice");
    // B may not take A's CNAME; its NAME is applied all the same.
    VME_RTP_CHANNEL_INFO_STRU copy = Info(VME_RTP_INFO_CNAME | (VME_RTP_INFO_CNAME << 1), 0, "a-cname", "bob");
    ASSERT_EQ(VME_RtcpSetChannelInfo(b_, &copy), 0U);
    VME_RTP_CHANNEL_INFO_STRU local {};
    ASSERT_EQ(VME_Rtp_GetLocalInfo(b_, &local), 0U);
    EXPECT_STREQ(local.aszText[0], VME_Rtp_ProcessCname());
    EXPECT_STREQ(local.aszText[1], "bob");
}

TEST_F(RtcpTest, NewSsrcRestartsTheSenderCounts)
{
    Rtp(a_, b_, 0);
    Rtp(a_, b_, 160);
    EXPECT_EQ(a_->pstOwn->uiPackets, 2U);
    VME_RTP_CHANNEL_INFO_STRU info = Info(VME_RTP_INFO_SSRC, 0x77777777, "", "");
    ASSERT_EQ(VME_RtcpSetChannelInfo(a_, &info), 0U);
    EXPECT_EQ(a_->pstOwn->uiSsrc, 0x77777777U);
    EXPECT_EQ(a_->pstOwn->uiPackets, 0U);
}

TEST_F(RtcpTest, ReportReadersGiveTheLastReportsBothWays)
{
    VME_RTCP_SENDER_REPORT_STRU sender {};
    VME_RTCP_REMOTE_REPORT_STRU aboutUs {};
    EXPECT_EQ(VME_Rtp_GetLocalReport(a_, g_now, &sender), VME_RTP_NOT_DONE);
    EXPECT_EQ(VME_Rtp_GetRemoteReports(b_, g_now, &sender, &aboutUs), VME_RTP_NOT_DONE);
    for (uint32_t i = 0; i < 5; ++i) {
        Rtp(a_, b_, 160 * i);
        Rtp(b_, a_, 160 * i);
    }
    const uint32_t due = g_now + 4000;
    VME_PACKET_STRU packet {};
    uint32_t result = VME_RTP_NOT_DONE;
    for (int call = 0; call < 49 && result != VME_RTP_OK; ++call) {
        result = VME_RtpRtcp_RTCPCtrl(a_, &packet, due);
    }
    ASSERT_EQ(result, VME_RTP_OK);
    ASSERT_EQ(VME_RtpRtcp_ParseRtcpPacket(b_, &packet, due + 30), 0U);
    ASSERT_EQ(VME_Rtp_GetLocalReport(a_, due + 100, &sender), 0U);
    EXPECT_EQ(sender.uiSinceMs, 100U);
    EXPECT_EQ(sender.uiPackets, 5U);
    ASSERT_EQ(VME_Rtp_GetRemoteReports(b_, due + 130, &sender, &aboutUs), 0U);
    EXPECT_EQ(sender.uiSinceMs, 100U);
    EXPECT_EQ(sender.uiPackets, 5U);
    EXPECT_EQ(sender.uiOctets, 5U * 40U);
}

TEST_F(RtcpTest, ResetSendStateContinuesSequenceAndTimestamp)
{
    VME_PACKET_STRU packet {};
    packet.u.stRtp.pucPayload = packet.aucData + 500;
    packet.u.stRtp.uiPayloadLen = 10;
    packet.u.stRtp.uiAdvanceSeq = 1;
    for (uint32_t i = 0; i < 3; ++i) {
        packet.u.stRtp.uiTsOffset = 320 * i;
        ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(a_, &packet, nullptr, 0, 0), 0U);
    }
    const uint16_t lastSeq = packet.u.stRtp.usSeq;
    const uint32_t lastTs = packet.u.stRtp.uiTimeStamp;
    VME_Rtp_ResetSendState(a_, 960);
    EXPECT_EQ(a_->pstOwn->uiPackets, 0U);
    packet.u.stRtp.uiTsOffset = 0;
    ASSERT_EQ(VME_RtpRtcp_PackRtpPacket(a_, &packet, nullptr, 0, 0), 0U);
    EXPECT_EQ(packet.u.stRtp.usSeq, static_cast<uint16_t>(lastSeq + 1));
    EXPECT_EQ(packet.u.stRtp.uiTimeStamp, lastTs + 960);
}

}  // namespace
