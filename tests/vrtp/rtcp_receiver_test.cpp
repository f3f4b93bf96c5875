// The RTCP receiver on the test clock: report handling and round-trip
// times, report-block selection, NACK and ARQ lists, FIR de-duplication,
// bit-rate limits, feedback after an RTPFB of format 5, and a sender and a
// receiver on each side exchanging compounds.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "vrtp/base/byte_order.h"
#include "vrtp/base/clock.h"
#include "vrtp/rtcp/rtcp_receiver.h"
#include "vrtp_test_log.h"

namespace {

// Appends bytes one by one (an initializer-list insert trips GCC 12's
// array-bounds check at -O3).
inline void Append(std::vector<uint8_t> &out, std::initializer_list<uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        out.push_back(b);
    }
}


using Bytes = std::vector<uint8_t>;
using vrtp::RtcpPacketInfo;
using vrtp::RtcpReceiver;
using vrtp::RtcpSender;

int64_t g_now = 10000;
int64_t Clock()
{
    return g_now;
}

void Put32(Bytes &b, uint32_t v)
{
    Append(b, {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                       static_cast<uint8_t>(v)});
}

Bytes Packet(uint8_t count, uint8_t type, const Bytes &body)
{
    const auto words = static_cast<uint16_t>(body.size() / 4);
    Bytes p;
    p.reserve(4 + body.size());
    Append(p, {static_cast<uint8_t>(0x80 | count), type, static_cast<uint8_t>(words >> 8), static_cast<uint8_t>(words)});
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

Bytes Block(uint32_t ssrc, uint8_t fraction, uint32_t lsr, uint32_t dlsr)
{
    Bytes b;
    Put32(b, ssrc);
    Append(b, {fraction, 0, 0, 9});
    Put32(b, 70000);
    Put32(b, 450);
    Put32(b, lsr);
    Put32(b, dlsr);
    return b;
}

Bytes Rr(uint32_t sender, const std::vector<Bytes> &blocks, uint8_t count)
{
    Bytes body;
    Put32(body, sender);
    for (const Bytes &b : blocks) {
        body.insert(body.end(), b.begin(), b.end());
    }
    return Packet(count, 201, body);
}

Bytes Fb(uint8_t type, uint8_t format, const Bytes &fci = {})
{
    Bytes body;
    Put32(body, 0x2222);
    Put32(body, 0x1111);
    body.insert(body.end(), fci.begin(), fci.end());
    return Packet(format, type, body);
}

Bytes Join(const std::vector<Bytes> &parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class RtcpReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vrtp_test::TestLog::Install(VRTP_LOG_DEBUG);
        g_now = 10000;
        vrtp::SetClockForTest(&Clock);
        sender.SetLocalSsrc(0x1111);
        sender.SetRemoteSsrc(0x2222);
        receiver.RegisterRtcpSender(&sender);
        receiver.SetSSRC(0x1111);
    }
    void TearDown() override
    {
        vrtp::SetClockForTest(nullptr);
        vrtp_test::TestLog::Install(VRTP_LOG_NONE);
    }
    int32_t Input(const Bytes &bytes, RtcpPacketInfo &info)
    {
        return receiver.InputPacket(bytes.data(), static_cast<uint32_t>(bytes.size()), info);
    }
    // The NTP middle word of an SR our sender builds now.
    uint32_t SendSr()
    {
        sender.SendSr();
        vrtp::RtpPacket packet{};
        vrtp::ResetRtpPacket(packet);
        EXPECT_EQ(sender.BuildRtcp(1, 1, packet), 0);
        return vrtp::BufferToUWord32(packet.data + 10);
    }

    RtcpSender sender{1};
    RtcpReceiver receiver;
};

TEST_F(RtcpReceiverTest, SenderReportNeedsARemoteSsrc)
{
    Bytes srBody;
    Put32(srBody, 0x2222);
    for (uint32_t v : {0x83AA8000U, 0x40000000U, 1U, 2U, 3U}) {
        Put32(srBody, v);
    }
    const Bytes sr = Packet(0, 200, srBody);
    RtcpPacketInfo info;
    ASSERT_EQ(Input(sr, info), 0);
    EXPECT_EQ(info.flags, static_cast<uint32_t>(vrtp::RTCP_INFO_RR));
    EXPECT_EQ(info.senderSsrc, 0x2222U);
    uint32_t lsr = 1;
    uint32_t arrival = 1;
    receiver.LastReceivedSR(lsr, arrival);
    EXPECT_EQ(lsr, 0U);
    EXPECT_EQ(arrival, 0U);

    receiver.SetRemoteSSRC(0x2222);
    RtcpPacketInfo second;
    ASSERT_EQ(Input(sr, second), 0);
    EXPECT_EQ(second.flags, static_cast<uint32_t>(vrtp::RTCP_INFO_SR));
    receiver.LastReceivedSR(lsr, arrival);
    EXPECT_EQ(lsr, 0x80004000U);
    uint32_t s = 0;
    uint32_t f = 0;
    vrtp::CurrentNTP(s, f);
    EXPECT_EQ(arrival, (s << 16) | (f >> 16));
    // An invalid buffer leaves the record as it was.
    RtcpPacketInfo untouched;
    const Bytes bad = {1, 2, 3};
    EXPECT_EQ(Input(bad, untouched), -1);
    EXPECT_EQ(untouched.flags, 0U);
}

TEST_F(RtcpReceiverTest, RoundTripFromLsrAndDlsr)
{
    struct Case {
        int64_t after;  // ms between our SR and the report's arrival
        uint16_t rtt;
    };
    const Case cases[] = {{600, 100}, {450, 1}, {501, 1}, {1500, 1000}};
    for (const Case &c : cases) {
        g_now = 20000;
        const uint32_t lsr = SendSr();
        g_now += c.after;
        RtcpPacketInfo info;
        ASSERT_EQ(Input(Rr(0x2222, {Block(0x1111, 51, lsr, 0x00008000)}, 1), info), 0);
        ASSERT_EQ(info.reportPresent, 1U);
        EXPECT_NEAR(info.reportRtt, c.rtt, 1) << c.after;
        EXPECT_EQ(info.lastRtt, info.reportRtt);
        EXPECT_EQ(info.fractionLost, 51);
        EXPECT_EQ(info.cumulativeLost, 9U);
        EXPECT_EQ(info.extendedHighestSeq, 70000U);
        EXPECT_EQ(info.jitter, 450U);
        EXPECT_EQ(info.relativeDelay, 0);
    }
    EXPECT_EQ(receiver.GetLossRate(), 51U * 100 / 255);
    uint16_t last = 0;
    uint16_t smallest = 0;
    uint16_t largest = 0;
    EXPECT_EQ(receiver.rtt(0, &last, nullptr, &smallest, &largest), 0);
    EXPECT_NEAR(last, 1000, 1);
    EXPECT_EQ(smallest, 1);
    EXPECT_NEAR(largest, 1000, 1);
    // An LSR matching no SR: no RTT from this report, the last one stays.
    RtcpPacketInfo info;
    ASSERT_EQ(Input(Rr(0x2222, {Block(0x1111, 0, 0xDEAD, 0)}, 1), info), 0);
    EXPECT_EQ(info.reportRtt, 0);
    EXPECT_NEAR(info.lastRtt, 1000, 1);
    // A block about another source is kept but gives no report.
    RtcpPacketInfo other;
    ASSERT_EQ(Input(Rr(0x2222, {Block(0x9999, 0, 0, 0)}, 1), other), 0);
    EXPECT_EQ(other.reportPresent, 0U);
}

TEST_F(RtcpReceiverTest, CountThreeReportTakesTheLocalBlock)
{
    Bytes ext;
    Put32(ext, 0x1111);
    Append(ext, {7, 0x3A, 0xBC, 9});
    // Two standard blocks and one extended block (the stack's own layout).
    const Bytes rr = Rr(0x2222, {Block(0x5555, 200, 0, 0), Block(0x1111, 25, 0, 0), ext}, 3);
    RtcpPacketInfo info;
    ASSERT_EQ(Input(rr, info), 0);
    EXPECT_EQ(info.reportPresent, 1U);
    EXPECT_EQ(info.fractionLost, 25);
    EXPECT_EQ(info.matchedLocalSsrc, 0x1111U);
    EXPECT_EQ(receiver.GetLossRate(), 25U * 100 / 255);
    EXPECT_EQ(info.extReportPresent, 1U);
    EXPECT_EQ(info.extValue1, 7);
    EXPECT_EQ(info.extValue2, 3);
    EXPECT_EQ(info.extValue3, 0xABC);
    EXPECT_EQ(info.extValue4, 9);
}

TEST_F(RtcpReceiverTest, RetransmissionRequests)
{
    Bytes fci;
    Put32(fci, 0xFFFF0001);  // PID 65535, BLP 1
    Put32(fci, 0x00640005);  // PID 100, BLP 0x5
    RtcpPacketInfo info;
    ASSERT_EQ(Input(Join({Rr(0x2222, {}, 0), Fb(205, 1, fci)}), info), 0);
    EXPECT_NE(info.flags & vrtp::RTCP_INFO_NACK, 0U);
    EXPECT_EQ(std::vector<uint16_t>(info.nackList, info.nackList + info.nackCount),
              (std::vector<uint16_t>{65535, 0, 100, 101, 103}));

    // The ARQ block behind a PLI: base 0 and mask 3 request 0 and 1.
    Bytes arq = {0x01, 'A', 'R', 'Q', 0, 84};
    arq.resize(32, 0);
    Put32(arq, 0);
    Put32(arq, 3);
    Put32(arq, 0x1111);
    arq.resize(84, 0);
    RtcpPacketInfo arqInfo;
    ASSERT_EQ(Input(Join({Rr(0x2222, {}, 0), Fb(206, 1, arq)}), arqInfo), 0);
    EXPECT_NE(arqInfo.flags & vrtp::RTCP_INFO_ARQ, 0U);
    EXPECT_NE(arqInfo.flags & vrtp::RTCP_INFO_PLI, 0U);
    EXPECT_NE(arqInfo.flags & vrtp::RTCP_INFO_NACK, 0U);
    EXPECT_EQ(std::vector<uint16_t>(arqInfo.nackList, arqInfo.nackList + arqInfo.nackCount),
              (std::vector<uint16_t>{0, 1}));

    // The list stops at 256 numbers.
    Bytes many;
    for (uint32_t i = 0; i < 40; ++i) {
        Put32(many, (i * 100) << 16 | 0xFFFF);
    }
    RtcpPacketInfo full;
    ASSERT_EQ(Input(Fb(205, 1, many), full), 0);
    EXPECT_EQ(full.nackCount, 256);
}

TEST_F(RtcpReceiverTest, FirDeduplication)
{
    Bytes twoSame;
    for (int i = 0; i < 2; ++i) {
        Put32(twoSame, 0x1111);
        Append(twoSame, {4, 0, 0, 0});
    }
    RtcpPacketInfo info;
    ASSERT_EQ(Input(Fb(206, 4, twoSame), info), 0);
    EXPECT_NE(info.flags & vrtp::RTCP_INFO_FIR, 0U);
    EXPECT_EQ(receiver.GetFirType(), 0x40U);
    struct Step {
        int64_t after;
        uint8_t seq;
        bool accepted;
    };
    const Step steps[] = {{10, 5, false}, {18, 4, false}, {18, 5, true}, {100, 5, false}};
    for (const Step &s : steps) {
        g_now += s.after;
        Bytes fci;
        Put32(fci, 0x1111);
        Append(fci, {s.seq, 0, 0, 0});
        RtcpPacketInfo step;
        ASSERT_EQ(Input(Fb(206, 4, fci), step), 0);
        EXPECT_EQ((step.flags & vrtp::RTCP_INFO_FIR) != 0, s.accepted) << static_cast<int>(s.seq);
    }
    // The initial flag lets the first FIR in whatever its number.
    receiver.InitFirSeq(1);
    Bytes again;
    Put32(again, 0x1111);
    Append(again, {5, 0, 0, 0});
    RtcpPacketInfo first;
    ASSERT_EQ(Input(Fb(206, 4, again), first), 0);
    EXPECT_NE(first.flags & vrtp::RTCP_INFO_FIR, 0U);
    // H.261 FIR: accepted when 17 ms have passed since the last one.
    const Bytes h261 = Packet(0, 192, {0, 0, 0x22, 0x22});
    RtcpPacketInfo a;
    RtcpPacketInfo b;
    ASSERT_EQ(Input(h261, a), 0);
    ASSERT_EQ(Input(h261, b), 0);
    EXPECT_NE(a.flags & vrtp::RTCP_INFO_H261_FIR, 0U);
    EXPECT_EQ(b.flags & vrtp::RTCP_INFO_H261_FIR, 0U);
    EXPECT_EQ(receiver.GetFirType(), 0x10000U);
}

TEST_F(RtcpReceiverTest, FeedbackAfterFormatFiveAndBitRates)
{
    RtcpPacketInfo info;
    ASSERT_EQ(Input(Join({Rr(0x2222, {}, 0), Fb(205, 5), Fb(206, 1)}), info), 0);
    EXPECT_NE(info.flags & vrtp::RTCP_INFO_PLI, 0U);

    auto tmmb = [](uint8_t format, uint32_t ssrc) {
        Bytes fci;
        Put32(fci, ssrc);
        Put32(fci, (3U << 26) | (125000U << 9));
        return Fb(205, format, fci);
    };
    RtcpPacketInfo other;
    ASSERT_EQ(Input(tmmb(3, 0x7777), other), 0);
    EXPECT_EQ(other.flags & vrtp::RTCP_INFO_TMMBR, 0U);
    RtcpPacketInfo mine;
    ASSERT_EQ(Input(Join({tmmb(3, 0x1111), tmmb(4, 0x7777)}), mine), 0);
    EXPECT_NE(mine.flags & vrtp::RTCP_INFO_TMMBR, 0U);
    EXPECT_EQ(mine.tmmbrKbps, 1000U);
    EXPECT_NE(mine.flags & vrtp::RTCP_INFO_TMMBN, 0U);
    EXPECT_EQ(mine.tmmbnKbps, 1000U);
}

TEST_F(RtcpReceiverTest, WhatOurSenderBuildsIsUnderstood)
{
    RtcpSender far(2);
    far.SetLocalSsrc(0x2222);
    far.SetRemoteSsrc(0x1111);
    far.SetRecvLtrfTs(3000);
    far.OnReceivedRPSI(6000);
    far.SendBweParamForRl(vrtp::NetRecvStateForRl{1, 2, 3, 4, 5});
    uint8_t bits[300] = {0x12, 0x34};
    far.SetPktBitList(10, 40, bits);
    far.SendTmmbn(640);
    vrtp::RtpPacket packet{};
    vrtp::ResetRtpPacket(packet);
    ASSERT_EQ(far.BuildRtcp(1, 1, packet), 0);
    RtcpPacketInfo info;
    ASSERT_EQ(receiver.InputPacket(packet.data, packet.length, info), 0);
    const uint32_t expected = vrtp::RTCP_INFO_RR | vrtp::RTCP_INFO_TMMBN | vrtp::RTCP_INFO_RPSI |
                              vrtp::RTCP_INFO_RPSI_ACK | vrtp::RTCP_INFO_APP | vrtp::RTCP_INFO_XR_LOSS_RLE;
    EXPECT_EQ(info.flags, expected);
    EXPECT_EQ(info.tmmbnKbps, 640U);
    EXPECT_EQ(info.rpsiValue, 3000U);
    EXPECT_EQ(info.rpsiAckValue, 6000U);
    EXPECT_EQ(info.appSubType, 21);
    EXPECT_EQ(info.appName, 0x564C524CU);
    EXPECT_EQ(info.appLength, 12);
    EXPECT_EQ(info.xrBegin, 10);
    EXPECT_EQ(info.xrEnd, 40);
    EXPECT_EQ(info.xrChunks[0], 0x92);
    char cname[300];
    receiver.GetRemoteRTCPCName(cname, sizeof(cname));
    EXPECT_STREQ(cname, "VME");
    EXPECT_EQ(RtcpReceiver::FindSsrc(packet.data, packet.length), 0x2222U);
    EXPECT_EQ(RtcpReceiver::FindSsrc(packet.data, 7), 0U);
}

TEST_F(RtcpReceiverTest, XrHeadersAreNotTakenForLossReports)
{
    // An APP item leaves large values in the parser's item area first.
    Bytes appBody;
    Put32(appBody, 0x2222);
    Append(appBody, {'V', 'L', 'G', 'G'});
    appBody.insert(appBody.end(), 1200, 0xFF);
    Bytes badXr;
    Put32(badXr, 0x2222);
    Append(badXr, {4, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes bareXr;
    Put32(bareXr, 0x2222);
    Bytes goodXr;
    Put32(goodXr, 0x2222);
    Append(goodXr, {1, 0, 0, 3, 0, 0, 0x11, 0x11, 0, 5, 0, 20, 0xC0, 0x01, 0x80, 0x00});
    RtcpPacketInfo stale;
    ASSERT_EQ(Input(Join({Rr(0x2222, {}, 0), Packet(23, 204, appBody), Packet(0, 207, badXr),
                          Packet(0, 207, bareXr)}),
                    stale),
              0);
    EXPECT_EQ(stale.flags & vrtp::RTCP_INFO_XR_LOSS_RLE, 0U);
    EXPECT_EQ(stale.appLength, 1200);
    RtcpPacketInfo good;
    ASSERT_EQ(Input(Join({Rr(0x2222, {}, 0), Packet(0, 207, badXr), Packet(0, 207, goodXr)}), good), 0);
    EXPECT_NE(good.flags & vrtp::RTCP_INFO_XR_LOSS_RLE, 0U);
    EXPECT_EQ(good.xrBegin, 5);
    EXPECT_EQ(good.xrEnd, 20);
    EXPECT_EQ(good.xrChunkBytes, 4);
}

// The RTCP pair of a receiving stream that watches 0x5555 and reports
// under 0x1111 (the SSRC of our sent stream, as the media layer sets it).
struct ReceivingStream {
    ReceivingStream()
    {
        sender.SetLocalSsrc(0x1111);
        sender.SetRemoteSsrc(0x5555);
        receiver.RegisterRtcpSender(&sender);
        receiver.SetSSRC(0x5555);
        receiver.SetRemoteSSRC(0x5555);
    }
    RtcpSender sender{3};
    RtcpReceiver receiver;
};

struct ReceiveRttCase {
    const char *name;
    bool sending;     // the stream's reports go under its own SSRC (a sent stream)
    uint32_t about;   // the block's SSRC
    bool echo;        // the block's LSR is our sent stream's SR (else 0)
    int64_t after;    // ms from that SR to the report's arrival
    uint32_t dlsr;    // 1/65536 s
    uint16_t receiveRtt;
    uint16_t reportRtt;
};

class RtcpReceiveRtt : public RtcpReceiverTest, public ::testing::WithParamInterface<ReceiveRttCase> {};

// A receiving stream's reports go under the SSRC of our sent stream (0x1111;
// its own is the peer's stream, 0x5555): the peer's block about 0x1111
// echoes our sent stream's SR, so arrival - LSR - DLSR is the receiving
// stream's round trip to the peer (RFC 3550), taken on the one NTP clock.
// Only that is taken from such a block: no report (loss, jitter, the send
// side's round trip) for the receiving stream. A sent stream keeps its own
// round trip from its SR history; other blocks, a block without an LSR and
// an LSR more than a minute old give none.
TEST_P(RtcpReceiveRtt, TheReceivingStreamTakesItsRoundTripFromTheBlockAboutOurSentStream)
{
    const ReceiveRttCase &c = GetParam();
    ReceivingStream recv;
    RtcpReceiver &into = c.sending ? receiver : recv.receiver;
    g_now = 100000;
    const uint32_t lsr = c.echo ? SendSr() : 0;
    g_now += c.after;
    RtcpPacketInfo info;
    ASSERT_EQ(into.InputPacket(Rr(0x2222, {Block(c.about, 51, lsr, c.dlsr)}, 1).data(), 32, info), 0);
    EXPECT_NEAR(info.receiveRtt, c.receiveRtt, 1);
    EXPECT_NEAR(info.reportRtt, c.reportRtt, 1);
    if (!c.sending) {
        EXPECT_EQ(info.reportPresent, 0U);
    }
    if (!c.sending && c.about == 0x1111) {
        EXPECT_EQ(into.GetLossRate(), 0U) << "the peer's loss of our sent stream is not the receiving stream's";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtcpReceiveRtt,
    ::testing::Values(ReceiveRttCase{"EchoOfOurSr", false, 0x1111, true, 600, 0x8000, 100, 0},
                      ReceiveRttCase{"EchoHeldLong", false, 0x1111, true, 4100, 0x30000, 1100, 0},
                      ReceiveRttCase{"NearZeroWithinTheDlsrRounding", false, 0x1111, true, 500, 0x8010, 1, 0},
                      ReceiveRttCase{"NoSrEchoedYet", false, 0x1111, false, 600, 0, 0, 0},
                      ReceiveRttCase{"EchoMoreThanAMinuteOld", false, 0x1111, true, 70600, 0x8000, 0, 0},
                      ReceiveRttCase{"BlockAboutAnotherStream", false, 0x9999, true, 600, 0x8000, 0, 0},
                      ReceiveRttCase{"SentStreamKeepsItsOwn", true, 0x1111, true, 600, 0x8000, 0, 100}),
    [](const auto &info) { return std::string(info.param.name); });

// Each side has a sender and a receiver; A's SR reaches B after 40 ms, B
// answers 60 ms later with a report echoing it, which reaches A after 40 ms
// more: A measures 80 ms.
TEST_F(RtcpReceiverTest, TwoSidesExchangeReports)
{
    RtcpSender senderB(2);
    RtcpReceiver receiverB;
    senderB.SetLocalSsrc(0x2222);
    senderB.SetRemoteSsrc(0x1111);
    receiverB.RegisterRtcpSender(&senderB);
    receiverB.SetSSRC(0x2222);
    receiverB.SetRemoteSSRC(0x1111);
    receiver.SetRemoteSSRC(0x2222);
    for (int round = 0; round < 3; ++round) {
        g_now = 30000 + round * 1000;
        sender.SendSr();
        vrtp::RtpPacket packet{};
        vrtp::ResetRtpPacket(packet);
        ASSERT_EQ(sender.BuildRtcp(100, 12000, packet), 0);
        g_now += 40;
        RtcpPacketInfo atB;
        ASSERT_EQ(receiverB.InputPacket(packet.data, packet.length, atB), 0);
        EXPECT_NE(atB.flags & vrtp::RTCP_INFO_SR, 0U);
        g_now += 60;
        uint32_t lsr = 0;
        uint32_t arrival = 0;
        receiverB.LastReceivedSR(lsr, arrival);
        uint32_t s = 0;
        uint32_t f = 0;
        vrtp::CurrentNTP(s, f);
        const uint32_t dlsr = ((s << 16) | (f >> 16)) - arrival;
        senderB.SendRrBlockInfo({0, 0, 500, 2, lsr, dlsr});
        vrtp::ResetRtpPacket(packet);
        ASSERT_EQ(senderB.BuildRtcp(0, 0, packet), 0);
        g_now += 40;
        RtcpPacketInfo atA;
        ASSERT_EQ(receiver.InputPacket(packet.data, packet.length, atA), 0);
        ASSERT_EQ(atA.reportPresent, 1U);
        EXPECT_NEAR(atA.reportRtt, 80, 1) << round;
        EXPECT_EQ(atA.jitter, 180U);
    }
}

// A receiving stream's reports go under 0x1111 and it watches 0x5555: it
// sends RRTRs (its sender's history keeps their NTP middle words) and the
// peer's DLRR answer gives arrival - LRR - DLRR (RFC 3611) in 1/65536 s on
// the one NTP clock, as ms. The answer must come from the stream it
// watches and echo one of its last 16 RRTRs; a hold longer than the trip
// (beyond the rounding), a trip of more than a minute, an LRR of 0 give
// none. The middle word wraps every 65536 s: a trip across the wrap is
// still its length.
struct XrRttCase {
    const char *name;
    int64_t startMs;    // when the answered RRTR goes
    uint32_t later;     // RRTRs sent after it, 1 s apart
    int64_t arrivesMs;  // after the answered RRTR
    uint32_t dlrr;      // 1/65536 s
    uint32_t from;      // the XR's sender
    int32_t lrrDelta;   // added to the echoed LRR
    bool zeroLrr;
    uint16_t xrRtt;
};

class RtcpXrRtt : public RtcpReceiverTest, public ::testing::WithParamInterface<XrRttCase> {};

// NTP seconds wrap their low 16 bits at this steady-clock time (ms): the
// epoch offset 2208988800 is 32384 modulo 65536.
constexpr int64_t kMiddleWrapMs = (65536LL - 32384LL) * 1000LL;

TEST_P(RtcpXrRtt, TheAnswerToOurRrtrGivesTheRoundTrip)
{
    const XrRttCase &c = GetParam();
    ReceivingStream recv;
    RtcpSender &recvSender = recv.sender;
    RtcpReceiver &recvReceiver = recv.receiver;
    const auto sendRrtr = [&recvSender] {
        recvSender.SendRrtr();
        vrtp::RtpPacket packet{};
        vrtp::ResetRtpPacket(packet);
        EXPECT_EQ(recvSender.BuildRtcp(0, 0, packet), 0);
        // RR (8 bytes), SDES "VME" (16), then the XR: its NTP time at 12.
        EXPECT_EQ(packet.data[25], 207);
        const uint32_t seconds = vrtp::BufferToUWord32(packet.data + 24 + 12);
        const uint32_t fraction = vrtp::BufferToUWord32(packet.data + 24 + 16);
        return (seconds << 16) | (fraction >> 16);
    };
    g_now = c.startMs;
    const uint32_t lrr = sendRrtr();
    for (uint32_t i = 0; i < c.later; ++i) {
        g_now += 1000;
        (void)sendRrtr();
    }
    g_now = c.startMs + c.arrivesMs;
    Bytes body;
    Put32(body, c.from);
    Append(body, {5, 0, 0, 3});
    Put32(body, 0x9999);  // the SSRC a relay showed the sender: not asked for
    Put32(body, c.zeroLrr ? 0U : lrr + static_cast<uint32_t>(c.lrrDelta));
    Put32(body, c.dlrr);
    Bytes srBody;
    Put32(srBody, c.from);
    for (uint32_t v : {1U, 2U, 3U, 4U, 5U}) {
        Put32(srBody, v);
    }
    RtcpPacketInfo info;
    ASSERT_EQ(recvReceiver.InputPacket(Join({Packet(0, 200, srBody), Packet(0, 207, body)}).data(), 52, info), 0);
    EXPECT_NEAR(info.xrRtt, c.xrRtt, 1);
    EXPECT_EQ(info.receiveRtt, 0);
    EXPECT_EQ(info.reportPresent, 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtcpXrRtt,
    ::testing::Values(XrRttCase{"Answer", 100000, 0, 600, 0x8000, 0x5555, 0, false, 100},
                      XrRttCase{"AnswerHeldLong", 100000, 0, 4100, 0x30000, 0x5555, 0, false, 1100},
                      XrRttCase{"AnswerToAnOlderRrtr", 100000, 3, 3600, 0x30000, 0x5555, 0, false, 600},
                      XrRttCase{"NearZeroWithinTheRounding", 100000, 0, 500, 0x8010, 0x5555, 0, false, 1},
                      XrRttCase{"HeldLongerThanTheTrip", 100000, 0, 500, 0x8000 + 1310, 0x5555, 0, false, 0},
                      XrRttCase{"AcrossTheMiddleWordsWrap", kMiddleWrapMs - 300, 0, 600, 0x4000, 0x5555, 0, false,
                                350},
                      XrRttCase{"RrtrPastTheHistory", 100000, 16, 16600, 0x8000, 0x5555, 0, false, 0},
                      XrRttCase{"LrrNotOurs", 100000, 0, 600, 0x8000, 0x5555, 1, false, 0},
                      XrRttCase{"LrrZero", 100000, 0, 600, 0x8000, 0x5555, 0, true, 0},
                      XrRttCase{"FromAnotherSource", 100000, 0, 600, 0x8000, 0x7777, 0, false, 0},
                      XrRttCase{"MoreThanAMinute", 100000, 0, 70600, 0x8000, 0x5555, 0, false, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// A watcher's receiving stream and the sender it watches, each with its own
// RTCP sender and receiver: the watcher's RR compound carries an RRTR that
// reaches the sender after 40 ms; the sender's SR compound 300 ms later
// answers it (and only once) and reaches the watcher after 40 ms more: the
// watcher measures 80 ms, without ever having sent an SR.
TEST_F(RtcpReceiverTest, AWatcherMeasuresItsRoundTripThroughTheSendersDlrr)
{
    RtcpSender watcherSender(2);
    RtcpReceiver watcherReceiver;
    watcherSender.SetLocalSsrc(0x3333);
    watcherSender.SetRemoteSsrc(0x1111);
    watcherReceiver.RegisterRtcpSender(&watcherSender);
    watcherReceiver.SetSSRC(0x1111);
    watcherReceiver.SetRemoteSSRC(0x1111);
    for (int round = 0; round < 3; ++round) {
        g_now = 50000 + round * 1000;
        watcherSender.SendRrBlockInfo({0, 0, 500, 2, 0, 0});
        watcherSender.SendRrtr();
        vrtp::RtpPacket packet{};
        vrtp::ResetRtpPacket(packet);
        ASSERT_EQ(watcherSender.BuildRtcp(0, 0, packet), 0);
        g_now += 40;
        RtcpPacketInfo atSender;
        ASSERT_EQ(receiver.InputPacket(packet.data, packet.length, atSender), 0);
        g_now += 300;
        for (int sr = 0; sr < 2; ++sr) {
            sender.SendSr();
            vrtp::ResetRtpPacket(packet);
            ASSERT_EQ(sender.BuildRtcp(10, 1000, packet), 0);
            g_now += 40;
            RtcpPacketInfo atWatcher;
            ASSERT_EQ(watcherReceiver.InputPacket(packet.data, packet.length, atWatcher), 0);
            EXPECT_NE(atWatcher.flags & vrtp::RTCP_INFO_SR, 0U);
            if (sr == 0) {
                EXPECT_NEAR(atWatcher.xrRtt, 80, 1) << round;
            } else {
                EXPECT_EQ(atWatcher.xrRtt, 0) << "answered once";
            }
        }
    }
}

}  // namespace
