// The RTCP sender: every builder's output read back by the parser, the
// order of a compound, the request gates, NACK packing, the SR history, and
// a compound that runs out of room.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vrtp/base/byte_order.h"
#include "vrtp/base/clock.h"
#include "vrtp/rtcp/rtcp_parser.h"
#include "vrtp/rtcp/rtcp_sender.h"
#include "vrtp_test_log.h"

namespace {

using vrtp::RtcpSender;
using vrtp::RtpPacket;

int64_t g_now = 1000;
int64_t Clock()
{
    return g_now;
}

struct Item {
    uint32_t type;
    vrtp::RTCPPacket packet;
};

std::vector<Item> ParseAll(const RtpPacket &packet)
{
    std::vector<Item> items;
    vrtp::RTCPParserV2 parser(packet.data, packet.length, true);
    EXPECT_TRUE(parser.IsValid());
    for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE; t = parser.Iterate()) {
        items.push_back({t, parser.Packet()});
    }
    return items;
}

std::vector<uint32_t> Types(const std::vector<Item> &items)
{
    std::vector<uint32_t> types;
    for (const Item &i : items) {
        types.push_back(i.type);
    }
    return types;
}

class RtcpSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vrtp_test::TestLog::Install(VRTP_LOG_DEBUG);
        g_now = 1000;
        vrtp::SetClockForTest(&Clock);
        sender.SetLocalSsrc(0x1111);
        sender.SetRemoteSsrc(0x2222);
        vrtp::ResetRtpPacket(packet);
    }
    void TearDown() override
    {
        vrtp::SetClockForTest(nullptr);
        vrtp_test::TestLog::Install(VRTP_LOG_NONE);
    }
    std::vector<Item> Build()
    {
        vrtp::ResetRtpPacket(packet);
        EXPECT_EQ(sender.BuildRtcp(10, 1000, packet), 0);
        return ParseAll(packet);
    }

    RtcpSender sender{7};
    RtpPacket packet{};
};

TEST_F(RtcpSenderTest, NothingPendingLeavesThePacket)
{
    memset(packet.data, 0xAB, sizeof(packet.data));
    packet.length = 33;
    EXPECT_FALSE(sender.EventExist());
    EXPECT_EQ(sender.BuildRtcp(1, 2, packet), -1);
    EXPECT_EQ(packet.length, 33U);
    EXPECT_EQ(packet.data[0], 0xAB);
    EXPECT_EQ(packet.data[1499], 0xAB);
    // A long-term reference held alone is not a request of its own once sent.
    sender.SetRecvLtrfTs(5);
    EXPECT_TRUE(sender.EventExist());
    Build();
    EXPECT_FALSE(sender.EventExist());
}

TEST_F(RtcpSenderTest, TmmbnAloneGoesBehindReceiverReportAndCname)
{
    sender.SendRrBlockInfo({12, 345, 70000, 20, 0xAAAA, 0xBBBB});
    sender.SendTmmbn(1000);
    const std::vector<Item> items = Build();
    EXPECT_EQ(Types(items), (std::vector<uint32_t>{vrtp::RTCP_ITEM_RR, vrtp::RTCP_ITEM_REPORT_BLOCK,
                                                   vrtp::RTCP_ITEM_SDES, vrtp::RTCP_ITEM_SDES_CHUNK,
                                                   vrtp::RTCP_ITEM_TMMBN, vrtp::RTCP_ITEM_TMMBN_ITEM}));
    EXPECT_EQ(items[0].packet.rr.senderSsrc, 0x1111U);
    const vrtp::RtcpReportBlockItem &block = items[1].packet.reportBlock;
    EXPECT_EQ(block.ssrc, 0x2222U);
    EXPECT_EQ(block.fractionLost, 12);
    EXPECT_EQ(block.cumulativeLost, 345U);
    EXPECT_EQ(block.extendedHighestSeq, 70000U);
    EXPECT_EQ(block.jitter, 20U * 90);
    EXPECT_EQ(block.lastSr, 0xAAAAU);
    EXPECT_EQ(block.delaySinceLastSr, 0xBBBBU);
    EXPECT_EQ(std::string(items[3].packet.sdesChunk.cname, items[3].packet.sdesChunk.cnameLength), "VME");
    EXPECT_EQ(items[3].packet.sdesChunk.ssrc, 0x1111U);
    EXPECT_EQ(items[5].packet.tmmb.ssrc, 0x2222U);
    EXPECT_EQ(items[5].packet.tmmb.bitrateKbps, 1000U);
    EXPECT_TRUE(vrtp_test::TestLog::Get().Contains("Send TMMBN 1000"));
}

TEST_F(RtcpSenderTest, TmmbrExponentAndMantissa)
{
    sender.SendTmmbr(1000);
    Build();
    // RR (8) + SDES (16) + TMMBR: FCI at 24 + 12.
    const uint8_t *fci = packet.data + 24 + 12;
    EXPECT_EQ(packet.data[24], 0x83);
    EXPECT_EQ(vrtp::BufferToUWord32(fci), 0x2222U);
    const uint32_t word = vrtp::BufferToUWord32(fci + 4);
    EXPECT_EQ(word >> 26, 3U);
    EXPECT_EQ((word >> 9) & 0x1FFFF, 125000U);
    EXPECT_EQ(word & 0x1FF, 0U);
    // Small and large rates; the 17-bit mantissa drops low bits of large
    // ones (100 Mbit/s: exponent 10, mantissa 97656).
    const uint32_t rates[][2] = {{0, 0}, {1, 1}, {131, 131}, {5000, 5000}, {100000, 99999}};
    for (const auto &rate : rates) {
        sender.SendTmmbr(rate[0]);
        const std::vector<Item> items = Build();
        ASSERT_EQ(items.back().type, vrtp::RTCP_ITEM_TMMBR_ITEM);
        EXPECT_EQ(items.back().packet.tmmb.bitrateKbps, rate[1]);
    }
}

TEST_F(RtcpSenderTest, SenderReportWithBlockAndHistory)
{
    sender.SendRrBlockInfo({1, 2, 3, 4, 5, 6});
    Build();  // the RR that carries the block
    std::vector<uint32_t> middles;
    std::vector<int64_t> times;
    for (int i = 0; i < 4; ++i) {
        g_now = 5000 + i * 1000 + i * 7;
        sender.SendSr();
        const std::vector<Item> items = Build();
        ASSERT_EQ(Types(items), (std::vector<uint32_t>{vrtp::RTCP_ITEM_SR, vrtp::RTCP_ITEM_REPORT_BLOCK,
                                                       vrtp::RTCP_ITEM_SDES, vrtp::RTCP_ITEM_SDES_CHUNK}));
        const vrtp::RtcpSrItem &sr = items[0].packet.sr;
        EXPECT_EQ(sr.packetCount, 10U);
        EXPECT_EQ(sr.octetCount, 1000U);
        EXPECT_EQ(sr.reportCount, 1);
        EXPECT_EQ(sr.rtpTimestamp, sr.ntpSeconds * 90000U + (sr.ntpFraction / 429496U) * 9U);
        // The last block given rides along.
        EXPECT_EQ(items[1].packet.reportBlock.delaySinceLastSr, 6U);
        middles.push_back((sr.ntpSeconds << 16) | (sr.ntpFraction >> 16));
        times.push_back(vrtp::ConvertNTPTimeToMS(sr.ntpSeconds, sr.ntpFraction));
    }
    // The LSR of the SR of three reports ago gives its send time.
    EXPECT_EQ(sender.GetLastSrSendTime(middles[0]), times[0]);
    EXPECT_EQ(sender.GetLastSrSendTime(middles[3]), times[3]);
    EXPECT_NEAR(static_cast<double>(times[3] - times[0]), 3021.0, 1.0);
    EXPECT_EQ(sender.GetLastSrSendTime(0), 0);
    EXPECT_EQ(sender.GetLastSrSendTime(12345), 0);
    RtcpSender fresh(1);
    EXPECT_EQ(fresh.GetLastSrSendTime(middles[0]), 0);
}

TEST_F(RtcpSenderTest, FirRequestsAreGatedAndNumbered)
{
    sender.SendFirRequest();
    std::vector<Item> items = Build();
    ASSERT_EQ(items.back().type, vrtp::RTCP_ITEM_FIR_ITEM);
    EXPECT_EQ(items.back().packet.fir.ssrc, 0x2222U);
    EXPECT_EQ(items.back().packet.fir.sequenceNumber, 1);
    g_now += 50;
    sender.SendFirRequest();  // 50 ms after the accepted one: ignored
    EXPECT_FALSE(sender.EventExist());
    g_now += 100;
    sender.SendFirRequest();  // 150 ms after
    sender.SendTmmbr(300);    // stays pending behind the FIR
    items = Build();
    EXPECT_EQ(items.back().packet.fir.sequenceNumber, 2);
    EXPECT_EQ(sender.GetSndFirRequestCount(), 2U);
    items = Build();
    EXPECT_EQ(items.back().type, vrtp::RTCP_ITEM_TMMBR_ITEM);
    // Within 3 ms of the last FIR nothing is written; within 17 ms the
    // number repeats.
    g_now += 200;
    sender.SendFirRequest();
    items = Build();
    EXPECT_EQ(items.back().packet.fir.sequenceNumber, 3);
    g_now += 101;
    sender.SendH261Request();
    items = Build();
    EXPECT_EQ(items.back().type, vrtp::RTCP_ITEM_H261_FIR);
    EXPECT_EQ(sender.GetSndFirRequestCount(), 4U);
    g_now += 1;  // 1 ms after the H.261 FIR renewed the time
    sender.SendTmmbn(1);
    g_now += 101;
    sender.SendFirRequest();
    g_now -= 100;  // the FIR goes 1 ms after the last one sent
    items = Build();
    EXPECT_EQ(Types(items).back(), vrtp::RTCP_ITEM_SDES_CHUNK);
    EXPECT_EQ(sender.GetSndFirRequestCount(), 5U);
}

TEST_F(RtcpSenderTest, NackPacking)
{
    sender.SendNack({100, 101, 103, 116, 117});
    std::vector<Item> items = Build();
    std::vector<vrtp::RtcpNackItem> fcis;
    for (const Item &i : items) {
        if (i.type == vrtp::RTCP_ITEM_NACK_ITEM) {
            fcis.push_back(i.packet.nack);
        }
    }
    ASSERT_EQ(fcis.size(), 2U);
    EXPECT_EQ(fcis[0].pid, 100);
    EXPECT_EQ(fcis[0].blp, 0x0005);
    EXPECT_EQ(fcis[1].pid, 116);
    EXPECT_EQ(fcis[1].blp, 0x0001);
    EXPECT_FALSE(sender.EventExist());

    // 600 numbers 20 apart: 253 FCIs (from the first 450), then cleared.
    std::vector<uint16_t> many;
    for (uint16_t i = 0; i < 600; ++i) {
        many.push_back(static_cast<uint16_t>(65000 + i * 20));
    }
    sender.SendNack(many);
    items = Build();
    size_t count = 0;
    for (const Item &i : items) {
        count += i.type == vrtp::RTCP_ITEM_NACK_ITEM ? 1 : 0;
    }
    EXPECT_EQ(count, 253U);
    EXPECT_FALSE(sender.EventExist());
    EXPECT_EQ(sender.NackPacketsBuilt(), 2U);
    // Across the wrap: 65534, 65535, 0, 1 in one FCI.
    sender.SendNack({65534, 65535, 0, 1});
    items = Build();
    EXPECT_EQ(items.back().packet.nack.pid, 65534);
    EXPECT_EQ(items.back().packet.nack.blp, 0x0007);
}

TEST_F(RtcpSenderTest, NackThatDoesNotFitGoesInParts)
{
    // A compound filled by a long CNAME, a full loss bitmap and the other
    // requests leaves room for only part of 200 separate FCIs.
    sender.SetRtcpCName(std::string(255, 'c'));
    sender.SendRrBlockInfo({1, 2, 3, 4, 5, 6});
    sender.SendTmmbr(100);
    sender.SendTmmbn(200);
    sender.SetRecvLtrfTs(3000);
    sender.OnReceivedRPSI(6000);
    sender.SendBweParamForRl(vrtp::NetRecvStateForRl{1, 2, 3, 4, 5});
    std::vector<uint8_t> bits(300, 0x55);
    sender.SetPktBitList(0, 4499, bits.data());
    std::vector<uint16_t> spread;
    for (uint16_t i = 0; i < 200; ++i) {
        spread.push_back(static_cast<uint16_t>(i * 20));
    }
    sender.SendNack(spread);
    std::vector<Item> items = Build();
    std::vector<uint16_t> pids;
    for (const Item &i : items) {
        if (i.type == vrtp::RTCP_ITEM_NACK_ITEM) {
            pids.push_back(i.packet.nack.pid);
        }
    }
    EXPECT_EQ(packet.length, 1500U);
    EXPECT_EQ(Types(items).back(), vrtp::RTCP_ITEM_NACK_ITEM);
    EXPECT_GT(pids.size(), 0U);
    EXPECT_LT(pids.size(), 200U);
    // The rest goes in the next compound.
    EXPECT_TRUE(sender.EventExist());
    items = Build();
    for (const Item &i : items) {
        if (i.type == vrtp::RTCP_ITEM_NACK_ITEM) {
            pids.push_back(i.packet.nack.pid);
        }
    }
    EXPECT_EQ(pids, spread);
    EXPECT_FALSE(sender.EventExist());
}

TEST_F(RtcpSenderTest, LongTermReferenceRepeatsUntilAcknowledged)
{
    sender.SetRecvLtrfTs(9000);
    for (int i = 0; i < 3; ++i) {
        sender.SendSr();
        const std::vector<Item> items = Build();
        ASSERT_EQ(items.back().type, vrtp::RTCP_ITEM_RPSI) << i;
        EXPECT_EQ(items.back().packet.rpsi.value, 9000U);
    }
    sender.OnReceivedRpsiAck();
    sender.SendSr();
    EXPECT_EQ(Build().back().type, vrtp::RTCP_ITEM_SDES_CHUNK);
    sender.SetRecvLtrfTs(9000);  // the same timestamp: nothing new
    EXPECT_FALSE(sender.EventExist());
    sender.SetRecvLtrfTs(12000);
    EXPECT_EQ(Build().back().packet.rpsi.value, 12000U);
    sender.SendSr();
    EXPECT_EQ(Build().back().packet.rpsi.value, 12000U);
    // The far end's RPSI is acknowledged once.
    sender.OnReceivedRPSI(4444);
    sender.OnReceivedRpsiAck();
    std::vector<Item> items = Build();
    EXPECT_EQ(items.back().type, vrtp::RTCP_ITEM_RPSI_ACK);
    EXPECT_EQ(items.back().packet.rpsi.value, 4444U);
}

TEST_F(RtcpSenderTest, AppAndXrLayouts)
{
    vrtp::NetRecvStateForRl state{0x0102, 0x0304, 5, -2, 300};
    sender.SendBweParamForRl(state);
    std::vector<Item> items = Build();
    ASSERT_EQ(items[items.size() - 2].type, vrtp::RTCP_ITEM_APP);
    EXPECT_EQ(items[items.size() - 2].packet.app.subType, 21);
    EXPECT_EQ(items[items.size() - 2].packet.app.name, 0x564C524CU);  // "VLRL"
    const vrtp::RtcpAppDataItem &data = items.back().packet.appData;
    ASSERT_EQ(data.length, 12);  // 10 bytes padded to 12
    EXPECT_EQ(0, memcmp(data.data, &state, 10));
    EXPECT_EQ(data.data[0], 0x02);  // little-endian fields
    EXPECT_EQ(data.data[10], 0);
    EXPECT_EQ(packet.length, 8U + 16 + 24);

    // 31 packets: 2 full chunks and one more byte: 5 bytes, 2 words, 4 chunks.
    uint8_t bits[300] = {};
    for (int i = 0; i < 300; ++i) {
        bits[i] = static_cast<uint8_t>(i);
    }
    sender.SetPktBitList(100, 130, bits);
    items = Build();
    const vrtp::RtcpLossRleItem &rle = items.back().packet.lossRle;
    EXPECT_EQ(rle.sourceSsrc, 0x2222U);
    EXPECT_EQ(rle.beginSeq, 100);
    EXPECT_EQ(rle.endSeq, 130);
    ASSERT_EQ(rle.chunkBytes, 8);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(rle.chunks[2 * c], bits[2 * c] | 0x80);
        EXPECT_EQ(rle.chunks[2 * c + 1], bits[2 * c + 1]);
    }
    // A list that ends before it begins carries no chunk.
    sender.SetPktBitList(130, 100, bits);
    items = Build();
    EXPECT_EQ(items.back().packet.lossRle.chunkBytes, 0);
}

// The bytes of the packet from offset on, as 32-bit words.
std::vector<uint32_t> Words(const RtpPacket &packet, uint32_t offset)
{
    std::vector<uint32_t> words;
    for (uint32_t at = offset; at + 4 <= packet.length; at += 4) {
        words.push_back(vrtp::BufferToUWord32(packet.data + at));
    }
    return words;
}

// Extended reports byte by byte (RFC 3611): an RRTR request rides in its
// own XR packet (V=2, PT 207, length 4, our SSRC, block type 4, length 2,
// the NTP time it was built), and is remembered; an RRTR received is
// answered in the next compound by a DLRR block (length 3 per receiver:
// its SSRC, its LRR and the time since it arrived) and only once. An RRTR
// asks for a compound of its own; an answer rides the next one.
TEST_F(RtcpSenderTest, ReceiverReferenceTimeAndDlrrLayouts)
{
    g_now = 5250;  // NTP: 2208988805 s and a quarter
    sender.SendRrtr();
    EXPECT_TRUE(sender.EventExist());
    std::vector<Item> items = Build();
    ASSERT_EQ(items.back().type, vrtp::RTCP_ITEM_XR_RRTR);
    const uint32_t seconds = 2208988805U;
    EXPECT_EQ(Words(packet, packet.length - 20),
              (std::vector<uint32_t>{0x80CF0004U, 0x1111U, 0x04000002U, seconds, 0x40000000U}));
    const uint32_t lrr = (seconds << 16) | 0x4000U;
    EXPECT_TRUE(sender.SentRrtr(lrr));
    EXPECT_FALSE(sender.SentRrtr(lrr + 1));
    EXPECT_FALSE(sender.SentRrtr(0));
    EXPECT_FALSE(sender.EventExist());

    sender.OnReceivedRrtr(0xAAAA, 0x12345678, lrr);
    sender.OnReceivedRrtr(0xBBBB, 0x0000FFFF, lrr + 0x8000);  // half a second later
    EXPECT_FALSE(sender.EventExist()) << "an answer waits for the next compound";
    g_now += 1000;
    sender.SendSr();
    items = Build();
    ASSERT_EQ(items.back().type, vrtp::RTCP_ITEM_XR_DLRR);
    EXPECT_EQ(Words(packet, packet.length - 36),
              (std::vector<uint32_t>{0x80CF0008U, 0x1111U, 0x05000006U, 0xAAAAU, 0x12345678U, 0x10000U, 0xBBBBU,
                                     0x0000FFFFU, 0x8000U}));
    sender.SendSr();
    items = Build();
    EXPECT_EQ(items.back().type, vrtp::RTCP_ITEM_SDES_CHUNK) << "answered once";
}

// Eight receivers are remembered: a receiver's newer RRTR replaces its
// older one, and a ninth receiver takes the place of the one heard from
// longest ago.
TEST_F(RtcpSenderTest, DlrrAnswersEightReceiversAtMost)
{
    for (uint32_t r = 0; r < 8; ++r) {
        sender.OnReceivedRrtr(0x100 + r, 1000 + r, 0x10000 + r);
    }
    sender.OnReceivedRrtr(0x103, 2003, 0x20000);  // newer from 0x103
    sender.OnReceivedRrtr(0x200, 3000, 0x20001);  // the ninth: 0x100 goes
    sender.SendSr();
    std::vector<Item> items = Build();
    std::vector<uint32_t> ssrcs;
    std::vector<uint32_t> lrrs;
    for (const Item &i : items) {
        if (i.type == vrtp::RTCP_ITEM_XR_DLRR) {
            ssrcs.push_back(i.packet.dlrr.receiverSsrc);
            lrrs.push_back(i.packet.dlrr.lastRr);
        }
    }
    EXPECT_EQ(ssrcs, (std::vector<uint32_t>{0x200, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107}));
    EXPECT_EQ(lrrs, (std::vector<uint32_t>{3000, 1001, 1002, 2003, 1004, 1005, 1006, 1007}));
}

TEST_F(RtcpSenderTest, ArqBlockCarriesOneGroup)
{
    struct Case {
        std::vector<uint16_t> list;
        uint32_t base;
        uint32_t mask;
    };
    const Case cases[] = {
        {{0, 1}, 0, 0x3},
        {{500, 501, 531, 532}, 500, 0x80000003},
        {{65534, 65535, 0, 3}, 65534, 0x3},  // the wrap ends the group
        {{7}, 7, 0x1},
    };
    for (const Case &c : cases) {
        sender.SendNackMcu(c.list);
        vrtp::ResetRtpPacket(packet);
        ASSERT_EQ(sender.BuildRtcp(1, 1, packet), 0);
        // RR (8) + SDES (16), then the 84-byte block.
        ASSERT_EQ(packet.length, 24U + 84);
        const uint8_t *block = packet.data + 24;
        EXPECT_EQ(0, memcmp(block, vrtp::kArqMagic, 4));
        EXPECT_EQ(vrtp::BufferToUWord16(block + 4), 84);
        EXPECT_EQ(vrtp::BufferToUWord32(block + 32), c.base);
        EXPECT_EQ(vrtp::BufferToUWord32(block + 36), c.mask);
        EXPECT_EQ(vrtp::BufferToUWord32(block + 40), 0x2222U);
        EXPECT_FALSE(sender.EventExist());
    }
}

TEST_F(RtcpSenderTest, TalkItemsAndCname)
{
    for (uint32_t i = 0; i < 6; ++i) {
        sender.SetSIPAppItem(7, 0x534343, nullptr, 0);
    }
    EXPECT_FALSE(sender.EventExist());  // the talk APP is never requested
    sender.ClearSipAppItems();
    sender.SetRtcpCName("abcd");  // (L + 2) % 4 == 2: two zero bytes
    sender.SendSr();
    const std::vector<Item> items = Build();
    EXPECT_EQ(std::string(items.back().packet.sdesChunk.cname), "abcd");
    EXPECT_EQ(packet.length, 28U + 24 + 16);
}

}  // namespace
