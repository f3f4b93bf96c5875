// The network adaptation's RTCP sender: byte-exact packets (MxTBR, NACK
// grouping, NACK-MCU, FIR spacing, SR NTP offset), its flag rules and
// failures, the SR history, every compound validated and read back by
// GStreamer's RTCP reader, and a pcap of its datagrams dissected by tshark.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "netate_rtcp_gst.h"
#include "scratch_dir.h"
#include "tshark_fields.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_rtcp_sender.h"
#include "video_engine/netate/netate_rtcp_utility.h"
#include "video_engine/utility/rtp_rtcp_save_to_pcap.h"

namespace {

using netate_gst::Bytes;
using netate_gst::GstPacket;
using netate_gst::GstRead;
using namespace vme_v_netate;

[[maybe_unused]] ::testing::Environment *const kGstEnv =
    ::testing::AddGlobalTestEnvironment(new netate_gst::GstRtcpEnvironment);

constexpr uint32_t kOwn = 0x11223344;
constexpr uint32_t kRemote = 0x55667788;

uint32_t g_tick = 0;
uint32_t TestTick()
{
    return g_tick;
}

class RtcpSenderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousTick_ = NetATE_ProcessTick();
        NetATE_SetProcessTick(&TestTick);
        g_tick = 100000;
        ASSERT_EQ(sender_.Init(kOwn), 0);
        sender_.SetRemoteSsrc(kRemote);
    }
    void TearDown() override { NetATE_SetProcessTick(previousTick_); }

    // 0 and the datagram, or the result with an empty one.
    int32_t Send(uint32_t flags, Bytes *out, const std::vector<uint16_t> &nack = {},
                 const NetATEReportStats *stats = nullptr, uint32_t firInterval = 200, uint32_t streamKey = 0)
    {
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 0;
        const int32_t result =
            sender_.SendRTCP(buffer, &length, flags, static_cast<uint16_t>(nack.size()),
                             nack.empty() ? nullptr : nack.data(), firInterval, 5, streamKey, stats);
        out->assign(buffer, buffer + length);
        return result;
    }

    // The feedback packet of the type in a compound read by GStreamer.
    static GstPacket Find(const std::vector<GstPacket> &packets, GstRTCPType type, uint32_t fmt)
    {
        for (const GstPacket &p : packets) {
            if (p.type == type && (fmt == 0 || p.count == fmt)) {
                return p;
            }
        }
        ADD_FAILURE() << "no packet of type " << type << " fmt " << fmt;
        return GstPacket{};
    }

    VMEVideoNATERtcpSender sender_;
    NetATETickFunc previousTick_ = nullptr;
};

uint32_t Read32(const Bytes &b, size_t at)
{
    return NetATE_Read32(b.data() + at);
}

TEST_F(RtcpSenderTest, TmmbrMantissaAndExponentAndTheLoneTmmbrRequest)
{
    Bytes out;
    EXPECT_EQ(Send(kRtcpFlagTmmbr, &out), static_cast<int32_t>(kRtcpNothingBuilt)) << "nothing pending";
    EXPECT_TRUE(out.empty());

    sender_.SetTmmbrBitrate(1000);
    sender_.SetMeasuredOverhead(0x123);
    ASSERT_EQ(Send(kRtcpFlagTmmbr, &out), 0);
    const std::vector<GstPacket> packets = GstRead(out);
    ASSERT_EQ(packets.size(), 3u) << "RR + SDES + TMMBR";
    EXPECT_EQ(packets[0].type, GST_RTCP_TYPE_RR);
    EXPECT_TRUE(packets[0].blocks.empty());
    EXPECT_EQ(packets[1].cname, "vme");
    const GstPacket tmmbr = Find(packets, GST_RTCP_TYPE_RTPFB, 3);
    EXPECT_EQ(tmmbr.ssrc, kOwn);
    EXPECT_EQ(tmmbr.mediaSsrc, 0u);
    ASSERT_EQ(tmmbr.fci.size(), 8u);
    EXPECT_EQ(NetATE_Read32(tmmbr.fci.data()), kRemote);
    const uint32_t word = NetATE_Read32(tmmbr.fci.data() + 4);
    EXPECT_EQ(word >> 26, 3u) << "exponent";
    EXPECT_EQ((word >> 9) & 0x1FFFF, 125000u) << "mantissa";
    EXPECT_EQ(word & 0x1FF, 0x123u) << "overhead";
    EXPECT_EQ(sender_.LastTmmbrSent(), 1000u);

    // Acknowledged within 75%..105%: the lone request builds nothing again.
    sender_.CheckTmmbrAcknowledged(1051);
    EXPECT_TRUE(sender_.TmmbrPending());
    sender_.CheckTmmbrAcknowledged(750);
    EXPECT_FALSE(sender_.TmmbrPending());
    EXPECT_EQ(Send(kRtcpFlagTmmbr, &out), static_cast<int32_t>(kRtcpNothingBuilt));
}

TEST_F(RtcpSenderTest, MxTbrTable)
{
    const struct {
        uint32_t kbit;
        uint32_t exponent;
        uint32_t mantissa;
    } table[] = {
        {0, 0, 0}, {100, 0, 100000}, {131, 0, 131000}, {132, 1, 66000}, {1000, 3, 125000}, {40000, 9, 78125},
    };
    for (const auto &row : table) {
        sender_.SetTmmbnBitrate(row.kbit);
        Bytes out;
        ASSERT_EQ(Send(kRtcpFlagTmmbn, &out), 0);
        const GstPacket tmmbn = Find(GstRead(out), GST_RTCP_TYPE_RTPFB, 4);
        ASSERT_EQ(tmmbn.fci.size(), 8u);
        EXPECT_EQ(NetATE_Read32(tmmbn.fci.data()), kOwn) << "TMMBN names the own SSRC";
        const uint32_t word = NetATE_Read32(tmmbn.fci.data() + 4);
        EXPECT_EQ(word >> 26, row.exponent) << row.kbit;
        EXPECT_EQ((word >> 9) & 0x1FFFF, row.mantissa) << row.kbit;
    }
}

TEST_F(RtcpSenderTest, NackListsGroupIntoItems)
{
    const struct {
        std::vector<uint16_t> list;
        std::vector<std::pair<uint16_t, uint16_t>> items;
    } table[] = {
        {{100, 101, 103, 200}, {{100, 0x0005}, {200, 0}}},
        {{65534, 65535, 0, 1}, {{65534, 0x0007}}},
        {{10, 25, 26}, {{10, 0x4000}, {26, 0}}},  // 26 is PID + 16: next item
        {{7}, {{7, 0}}},
        {{5, 5, 6}, {{5, 0}, {5, 0x0001}}},
    };
    for (const auto &row : table) {
        Bytes out;
        ASSERT_EQ(Send(kRtcpFlagNack, &out, row.list), 0);
        const GstPacket nack = Find(GstRead(out), GST_RTCP_TYPE_RTPFB, 1);
        EXPECT_EQ(nack.mediaSsrc, kRemote);
        ASSERT_EQ(nack.fci.size(), row.items.size() * 4) << row.list.front();
        for (size_t i = 0; i < row.items.size(); ++i) {
            EXPECT_EQ(NetATE_Read16(nack.fci.data() + 4 * i), row.items[i].first) << row.list.front();
            EXPECT_EQ(NetATE_Read16(nack.fci.data() + 4 * i + 2), row.items[i].second) << row.list.front();
        }
    }
    // At most 253 items: 256 numbers 16 apart.
    std::vector<uint16_t> spread;
    for (uint16_t i = 0; i < 256; ++i) {
        spread.push_back(static_cast<uint16_t>(i * 16));
    }
    Bytes out;
    ASSERT_EQ(Send(kRtcpFlagNack, &out, spread), 0);
    EXPECT_EQ(Find(GstRead(out), GST_RTCP_TYPE_RTPFB, 1).fci.size(), 253u * 4);
    EXPECT_EQ(sender_.NackPacketsBuilt(), 6u);
}

TEST_F(RtcpSenderTest, NackMcuBlockIsAloneAndByteExact)
{
    Bytes out;
    ASSERT_EQ(Send(kRtcpFlagNackMcu | kRtcpFlagNack, &out, {10, 11, 13, 41, 42}), 0);
    ASSERT_EQ(out.size(), 84u) << "only the NACK-MCU block";
    Bytes expected(84, 0);
    expected[0] = 0x01;
    expected[1] = 0x41;
    expected[2] = 0x52;
    expected[3] = 0x51;
    expected[5] = 0x54;
    NetATE_Write32(expected.data() + 32, 10);
    NetATE_Write32(expected.data() + 36, 1u | 1u << 1 | 1u << 3 | 1u << 31);  // 42 = 10 + 32 is out
    NetATE_Write32(expected.data() + 40, kRemote);
    EXPECT_EQ(out, expected);

    // Across the wrap only the first number is named.
    ASSERT_EQ(Send(kRtcpFlagNackMcu, &out, {65300, 5}), 0);
    EXPECT_EQ(Read32(out, 32), 65300u);
    EXPECT_EQ(Read32(out, 36), 1u);
    // With a FIR the NACK-MCU is dropped; without a list it fails.
    ASSERT_EQ(Send(kRtcpFlagNackMcu | kRtcpFlagFir, &out, {1, 2}), 0);
    EXPECT_NE(out.size(), 84u);
    EXPECT_EQ(Send(kRtcpFlagNackMcu, &out), -1);
}

TEST_F(RtcpSenderTest, FirSpacingWithTheIntervalFigure)
{
    Bytes out;
    ASSERT_EQ(Send(kRtcpFlagFir, &out), 0);
    const GstPacket first = Find(GstRead(out), GST_RTCP_TYPE_PSFB, 4);
    ASSERT_EQ(first.fci.size(), 8u);
    EXPECT_EQ(NetATE_Read32(first.fci.data()), kRemote);
    const uint8_t sequence = first.fci[4];
    const struct {
        uint32_t after;
        bool built;
        uint8_t sequenceStep;
    } table[] = {{50, false, 0}, {70, true, 0}, {100, true, 1}};  // 50, 120 and 220 ms after the first
    uint8_t expected = sequence;
    for (const auto &row : table) {
        g_tick += row.after;
        ASSERT_EQ(Send(kRtcpFlagFir, &out), 0);
        bool found = false;
        for (const GstPacket &p : GstRead(out)) {
            if (p.type == GST_RTCP_TYPE_PSFB && p.count == 4) {
                found = true;
                expected = static_cast<uint8_t>(expected + row.sequenceStep);
                EXPECT_EQ(p.fci[4], expected) << row.after;
            }
        }
        EXPECT_EQ(found, row.built) << row.after;
    }
    EXPECT_EQ(sender_.FirCount(), 4u) << "a FIR left out still counts";
}

TEST_F(RtcpSenderTest, CnameLimits)
{
    EXPECT_EQ(sender_.SetCNAME(std::string(254, 'a').c_str()), 0);
    EXPECT_EQ(std::string(sender_.CName()), std::string(254, 'a'));
    EXPECT_EQ(sender_.SetCNAME(std::string(255, 'b').c_str()), -1);
    EXPECT_EQ(sender_.SetCNAME(nullptr), -1);
    EXPECT_EQ(std::string(sender_.CName()), std::string(254, 'a'));
    sender_.SetRtcpCName("");
    EXPECT_EQ(std::string(sender_.CName()), std::string(254, 'a'));
    sender_.SetRtcpCName("peer@host");
    EXPECT_EQ(std::string(sender_.CName()), "peer@host");

    // A 254-character CNAME goes out whole and GStreamer reads it.
    ASSERT_EQ(sender_.SetCNAME(std::string(254, 'c').c_str()), 0);
    Bytes out;
    ASSERT_EQ(Send(kRtcpFlagRr, &out), 0);
    const std::vector<GstPacket> packets = GstRead(out);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1].cname, std::string(254, 'c'));
}

TEST_F(RtcpSenderTest, SenderReportNtpOffsetAndHistory)
{
    g_tick = 123456;  // 456 ms into the second
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    NetATE_NtpFromTick(g_tick, &seconds, &fraction);
    Bytes out;
    sender_.SetPacketCounts(77, 8800);
    ASSERT_EQ(Send(kRtcpFlagSr, &out), 0);
    GstPacket sr = GstRead(out).at(0);
    EXPECT_EQ(sr.type, GST_RTCP_TYPE_SR);
    EXPECT_EQ(sr.ntp, static_cast<uint64_t>(seconds) << 32 | fraction);
    EXPECT_EQ(sr.rtpTime, seconds * 90000u + fraction / 429496u * 9u);
    EXPECT_EQ(sr.packets, 77u);
    EXPECT_EQ(sr.octets, 8800u);
    const uint32_t compact = seconds << 16 | fraction >> 16;
    EXPECT_EQ(sender_.SrSendTime(compact), NetATE_NtpToMs(seconds, fraction));
    // A receiver report built later leaves the report's send time alone.
    g_tick += 400;
    const NetATEReportStats stats{1, 2, 3, 4, 5, 6};
    ASSERT_EQ(Send(kRtcpFlagRr, &out, {}, &stats), 0);
    EXPECT_EQ(sender_.SrSendTime(compact), NetATE_NtpToMs(seconds, fraction));
    g_tick -= 400;

    sender_.SetNtpOffset(1);
    ASSERT_EQ(Send(kRtcpFlagSr, &out), 0);
    sr = GstRead(out).at(0);
    EXPECT_EQ(sr.ntp, static_cast<uint64_t>(seconds) << 32 | (fraction - 4294967u));
    // At a whole second the subtraction borrows a second (and one more).
    g_tick = 200000;
    NetATE_NtpFromTick(g_tick, &seconds, &fraction);
    ASSERT_EQ(fraction, 0u);
    ASSERT_EQ(Send(kRtcpFlagSr, &out), 0);
    sr = GstRead(out).at(0);
    EXPECT_EQ(sr.ntp, static_cast<uint64_t>(seconds - 1) << 32 | (0u - 4294967u - 1u));
    sender_.SetNtpOffset(-5);
    ASSERT_EQ(Send(kRtcpFlagSr, &out), 0);
    EXPECT_EQ(GstRead(out).at(0).ntp, 0u);

    // 60 entries: the first report (now the fourth newest) falls out after
    // 57 more.
    sender_.SetNtpOffset(0);
    EXPECT_NE(sender_.SrSendTime(compact), 0u);
    for (int i = 0; i < 56; ++i) {
        g_tick += 1000;
        ASSERT_EQ(Send(kRtcpFlagSr, &out), 0);
    }
    EXPECT_NE(sender_.SrSendTime(compact), 0u);
    g_tick += 1000;
    ASSERT_EQ(Send(kRtcpFlagSr, &out), 0);
    EXPECT_EQ(sender_.SrSendTime(compact), 0u);
    EXPECT_EQ(sender_.SrSendTime(0), 0u);
}

// The receive thread looks reports up while the sending thread builds new
// ones: a hit always carries the time of the report it names.
TEST_F(RtcpSenderTest, HistoryLookupFromAnotherThreadSeesWholeEntries)
{
    constexpr uint32_t kReports = 3000;
    std::vector<uint32_t> compact(kReports);
    std::vector<uint32_t> sentMs(kReports);
    for (uint32_t i = 0; i < kReports; ++i) {
        uint32_t seconds = 0;
        uint32_t fraction = 0;
        NetATE_NtpFromTick(300000 + i * 1010, &seconds, &fraction);
        compact[i] = seconds << 16 | fraction >> 16;
        sentMs[i] = NetATE_NtpToMs(seconds, fraction);
    }
    std::atomic<uint32_t> built{0};
    std::atomic<uint32_t> hits{0};
    std::atomic<uint32_t> wrong{0};
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        reading.store(true);
        while (built.load() < kReports) {
            const uint32_t newest = built.load();
            for (uint32_t back = 0; back < 70 && back <= newest; ++back) {
                const uint32_t i = newest - back;
                if (i >= kReports) {
                    continue;
                }
                const uint32_t found = sender_.SrSendTime(compact[i]);
                if (found != 0) {
                    hits.fetch_add(1);
                    if (found != sentMs[i]) {
                        wrong.fetch_add(1);
                    }
                }
            }
        }
    });
    while (!reading.load()) {
        std::this_thread::yield();
    }
    Bytes out;
    for (uint32_t i = 0; i < kReports; ++i) {
        std::this_thread::yield();
        g_tick = 300000 + i * 1010;
        if (Send(kRtcpFlagSr, &out) != 0) {
            ADD_FAILURE() << "report " << i;
            built.store(kReports);
            break;
        }
        built.store(i + 1);
    }
    reader.join();
    EXPECT_GT(hits.load(), 0u);
    EXPECT_EQ(wrong.load(), 0u);
}

TEST_F(RtcpSenderTest, EveryKindReadsBackThroughGstreamer)
{
    const NetATEReportStats stats{64, 0x012345, 0x00020010, 30, 0xABCD1234, 0x00018000};
    Bytes out;
    // SR with a report block and SDES.
    ASSERT_EQ(Send(kRtcpFlagSr, &out, {}, &stats), 0);
    std::vector<GstPacket> packets = GstRead(out);
    ASSERT_EQ(packets.size(), 2u);
    ASSERT_EQ(packets[0].blocks.size(), 1u);
    const netate_gst::GstReportBlock &b = packets[0].blocks[0];
    EXPECT_EQ(b.ssrc, kRemote);
    EXPECT_EQ(b.fraction, 64);
    EXPECT_EQ(b.lost, 0x012345);
    EXPECT_EQ(b.extHighest, 0x00020010u);
    EXPECT_EQ(b.jitter, 30u * 90u) << "ms to 90 kHz units";
    EXPECT_EQ(b.lsr, 0xABCD1234u);
    EXPECT_EQ(b.dlsr, 0x00018000u);
    EXPECT_EQ(packets[1].ssrc, kOwn);
    // RR with its block; with APP the block is left out.
    ASSERT_EQ(Send(kRtcpFlagRr, &out, {}, &stats), 0);
    EXPECT_EQ(GstRead(out).at(0).blocks.size(), 1u);
    NetAppReport report{1, 2, 3, 400, 500, 6, 7, 8};
    ASSERT_EQ(sender_.SetNetAppData(report, 16), 0);
    ASSERT_EQ(Send(kRtcpFlagRr | kRtcpFlagApp, &out, {}, &stats), 0);
    packets = GstRead(out);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_TRUE(packets[0].blocks.empty());
    EXPECT_EQ(packets[2].type, GST_RTCP_TYPE_APP);
    EXPECT_EQ(packets[2].count, kNetAppSubtype);
    EXPECT_EQ(packets[2].appName, "VLGG");
    ASSERT_EQ(packets[2].appData.size(), 16u);
    NetAppReport back{};
    bool shortForm = true;
    ASSERT_EQ(NetATE_ReadNetAppData(packets[2].appData.data(), 16, &back, &shortForm), 0);
    EXPECT_FALSE(shortForm);
    EXPECT_EQ(back.curRecvBR, 400);
    EXPECT_EQ(back.lostSize, 8);
    EXPECT_EQ(sender_.SetNetAppData(report, 12), -1) << "other lengths leave the APP unchanged";

    // PLI, SLI and BYE.
    ASSERT_EQ(Send(kRtcpFlagPli | kRtcpFlagSli | kRtcpFlagBye, &out), 0);
    packets = GstRead(out);
    const GstPacket pli = Find(packets, GST_RTCP_TYPE_PSFB, 1);
    EXPECT_EQ(pli.ssrc, kOwn);
    EXPECT_EQ(pli.mediaSsrc, kRemote);
    const GstPacket sli = Find(packets, GST_RTCP_TYPE_PSFB, 2);
    ASSERT_EQ(sli.fci.size(), 4u);
    EXPECT_EQ(NetATE_Read32(sli.fci.data()), 0x0007FFC0u | 5u);
    const GstPacket bye = Find(packets, GST_RTCP_TYPE_BYE, 0);
    EXPECT_EQ(bye.ssrc, kOwn);
    EXPECT_EQ(bye.count, 2u);

    // H.261 FIR is not a packet GStreamer knows: checked by bytes.
    ASSERT_EQ(Send(kRtcpFlagH261Fir, &out), 0);
    const Bytes h261(out.end() - 8, out.end());
    EXPECT_EQ(h261, (Bytes{0x81, 192, 0, 1, 0x11, 0x22, 0x33, 0x44}));

    // RTCP off.
    VMEVideoNATERtcpSender off;
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 9;
    EXPECT_EQ(off.SendRTCP(buffer, &length, kRtcpFlagRr, 0, nullptr, 200, 0, 0, nullptr), -1);
    EXPECT_EQ(length, 0u);
}

TEST_F(RtcpSenderTest, RoomAndStreamMapFailures)
{
    // An APP that does not fit is left out with everything after it.
    std::vector<uint8_t> big(1480, 0x5A);
    ASSERT_EQ(sender_.PutNackdata(big.data(), static_cast<uint32_t>(big.size())), 0);
    Bytes out;
    ASSERT_EQ(Send(kRtcpFlagApp | kRtcpFlagNack, &out, {1, 2}), 0);
    std::vector<GstPacket> packets = GstRead(out);
    ASSERT_EQ(packets.size(), 2u) << "RR and SDES only";

    // Map mode: a stream key without an entry fails the whole call.
    sender_.SetRemoteStream(7, 0xCAFE0007);
    EXPECT_EQ(Send(kRtcpFlagPli, &out, {}, nullptr, 200, 8), -1);
    ASSERT_EQ(Send(kRtcpFlagPli, &out, {}, nullptr, 200, 7), 0);
    EXPECT_EQ(Find(GstRead(out), GST_RTCP_TYPE_PSFB, 1).mediaSsrc, 0xCAFE0007u);
    sender_.SetRemoteStreamTmmbnPending(7);
    sender_.SetTmmbnBitrate(300);
    ASSERT_EQ(Send(kRtcpFlagPli, &out, {}, nullptr, 200, 7), 0);
    Find(GstRead(out), GST_RTCP_TYPE_RTPFB, 4);
    ASSERT_EQ(Send(kRtcpFlagPli, &out, {}, nullptr, 200, 7), 0);
    for (const GstPacket &p : GstRead(out)) {
        EXPECT_FALSE(p.type == GST_RTCP_TYPE_RTPFB && p.count == 4) << "TMMBN went once";
    }
}

// A retransmitted RTP packet of 13 bytes rides in APP subtype 23, padded to
// whole words (which GStreamer's strict check refuses: APP data is to fill
// whole words itself); the APP reader gives the packet back exactly and a
// NACK behind it stays readable by the own parser.
TEST_F(RtcpSenderTest, RetransmissionInAppOfAnyLength)
{
    const Bytes rtp = {0x80, 0x60, 0, 7, 0, 0, 0, 9, 0, 0, 0, 1, 0xAB};
    ASSERT_EQ(sender_.PutNackdata(rtp.data(), static_cast<uint32_t>(rtp.size())), 0);
    Bytes out;
    ASSERT_EQ(Send(kRtcpFlagApp, &out), 0);
    ASSERT_EQ(out.size(), 24u + 12u + 16u) << "RR, SDES, APP with 3 bytes of padding";
    NetATEAppMessage message{};
    ASSERT_EQ(NetATE_ParseApp(out.data() + 24, static_cast<uint32_t>(out.size() - 24), &message), 0);
    EXPECT_EQ(message.subtype, kNackDataSubtype);
    EXPECT_EQ(Bytes(message.data, message.data + message.dataLength), rtp);

    ASSERT_EQ(Send(kRtcpFlagApp | kRtcpFlagNack, &out, {300}), 0);
    NetATERtcpParser parser(out.data(), static_cast<uint32_t>(out.size()), 0);
    std::vector<int32_t> types;
    uint16_t pid = 0;
    for (int32_t type = parser.Begin(); type != kRtcpItemNone; type = parser.Iterate()) {
        types.push_back(type);
        if (type == kRtcpItemNackItem) {
            pid = parser.Item().nackItem.pid;
        }
    }
    EXPECT_EQ(types, (std::vector<int32_t>{kRtcpItemRr, kRtcpItemSdes, kRtcpItemSdesChunk, kRtcpItemApp,
                                           kRtcpItemAppData, kRtcpItemNack, kRtcpItemNackItem}));
    EXPECT_EQ(pid, 300);
    EXPECT_EQ(sender_.PutNackdata(rtp.data(), 1501), -1) << "more than the APP buffer";
}

TEST_F(RtcpSenderTest, NackRequestLimits)
{
    std::vector<uint16_t> list(257, 1);
    EXPECT_EQ(sender_.RequestNack(list.data(), 257), -1);
    EXPECT_EQ(sender_.RequestNack(list.data(), 256), 0);
    sender_.SetNackSwitch(0);
    EXPECT_EQ(sender_.RequestNack(list.data(), 3), -1);
}

// The datagrams as tshark dissects them from a pcap.
TEST_F(RtcpSenderTest, TsharkReadsTheDatagramsAsWritten)
{
    dodada_scratch::ScratchDir dir("netate_rtcp_tshark");
    const std::string pcap = dir.Path() + "/rtcp.pcap";
    vme_engine::RtpRtcpSaveToPcap writer;
    ASSERT_EQ(writer.OpenFile(pcap.c_str()), 0);
    const NetATEReportStats stats{64, 1234, 0x00010064, 10, 0xABCD1234, 0x00018000};
    sender_.SetTmmbrBitrate(1000);
    sender_.SetTmmbnBitrate(512);
    const struct {
        uint32_t flags;
        std::vector<uint16_t> nack;
    } datagrams[] = {
        {kRtcpFlagSr, {}},                          // 1: SR with its block, SDES
        {kRtcpFlagRr, {}},                          // 2: RR with its block, SDES
        {kRtcpFlagNack, {100, 101, 103, 116}},      // 3: RR, SDES, NACK
        {kRtcpFlagPli, {}},                         // 4: PLI
        {kRtcpFlagFir, {}},                         // 5: FIR
        {kRtcpFlagTmmbr | kRtcpFlagTmmbn, {}},      // 6: TMMBR then TMMBN
    };
    for (const auto &d : datagrams) {
        g_tick += 1000;
        Bytes out;
        ASSERT_EQ(Send(d.flags, &out, d.nack, &stats), 0);
        ASSERT_EQ(writer.SavePacketToPcap(out.data(), static_cast<int32_t>(out.size()), true), 0);
    }
    const std::vector<std::string> fields = {
        "frame.number",          "rtcp.pt",                   "rtcp.senderssrc",      "rtcp.ssrc.identifier",
        "rtcp.ssrc.fraction",    "rtcp.ssrc.cum_nr",          "rtcp.ssrc.ext_high",   "rtcp.ssrc.jitter",
        "rtcp.ssrc.lsr",         "rtcp.ssrc.dlsr",            "rtcp.sdes.text",       "rtcp.rtpfb.nack_pid",
        "rtcp.rtpfb.nack_blp",   "rtcp.psfb.fir.fci.ssrc",    "rtcp.psfb.fir.fci.csn", "rtcp.rtpfb.tmmbr.fci.ssrc",
        "rtcp.rtpfb.tmmbr.fci.exp", "rtcp.rtpfb.tmmbr.fci.mantissa", "rtcp.rtpfb.fmt", "rtcp.psfb.fmt",
        "_ws.malformed",         "_ws.expert.severity"};
    const dodada_fixture::TsharkResult tshark =
        dodada_fixture::TsharkFields(pcap, "udp.port==4445,rtcp", fields, dir.Path());
    ASSERT_EQ(tshark.status, 0) << tshark.error;
    const std::vector<dodada_fixture::TsharkFrame> &frames = tshark.frames;
    SCOPED_TRACE(tshark.output);
    ASSERT_EQ(frames.size(), 6u);
    for (const auto &frame : frames) {
        EXPECT_EQ(frame.at("_ws.malformed"), "") << frame.at("frame.number");
        EXPECT_EQ(frame.at("_ws.expert.severity").find("8388608"), std::string::npos)
            << "error mark in frame " << frame.at("frame.number");
    }
    EXPECT_EQ(frames[0].at("rtcp.pt"), "200,202");
    EXPECT_EQ(frames[0].at("rtcp.senderssrc"), "0x11223344");
    EXPECT_EQ(frames[0].at("rtcp.ssrc.identifier"), "0x55667788,0x11223344") << "block, then the SDES chunk";
    EXPECT_EQ(frames[0].at("rtcp.ssrc.fraction"), "64");
    EXPECT_EQ(frames[0].at("rtcp.ssrc.cum_nr"), "1234");
    EXPECT_EQ(frames[0].at("rtcp.ssrc.ext_high"), "65636");
    EXPECT_EQ(frames[0].at("rtcp.ssrc.jitter"), "900");
    EXPECT_EQ(frames[0].at("rtcp.ssrc.lsr"), std::to_string(0xABCD1234u));
    EXPECT_EQ(frames[0].at("rtcp.ssrc.dlsr"), "98304");
    EXPECT_EQ(frames[0].at("rtcp.sdes.text"), "vme");
    EXPECT_EQ(frames[1].at("rtcp.pt"), "201,202");
    EXPECT_EQ(frames[2].at("rtcp.pt"), "201,202,205");
    // tshark lists every number the items name, then the items' masks.
    EXPECT_EQ(frames[2].at("rtcp.rtpfb.nack_pid"), "100,101,103,116");
    EXPECT_EQ(frames[2].at("rtcp.rtpfb.nack_blp"), "0x0005,0x0000");
    EXPECT_EQ(frames[3].at("rtcp.pt"), "201,202,206");
    EXPECT_EQ(frames[3].at("rtcp.psfb.fmt"), "1");
    EXPECT_EQ(frames[4].at("rtcp.psfb.fmt"), "4");
    EXPECT_EQ(frames[4].at("rtcp.psfb.fir.fci.ssrc"), "0x55667788");
    EXPECT_EQ(frames[4].at("rtcp.psfb.fir.fci.csn"), std::to_string(sender_.FirSequence()));
    EXPECT_EQ(frames[5].at("rtcp.rtpfb.fmt"), "3,4");
    EXPECT_EQ(frames[5].at("rtcp.rtpfb.tmmbr.fci.ssrc"), "0x55667788,0x11223344");
    EXPECT_EQ(frames[5].at("rtcp.rtpfb.tmmbr.fci.exp"), "3,2");
    EXPECT_EQ(frames[5].at("rtcp.rtpfb.tmmbr.fci.mantissa"), "125000,128000");
}

}  // namespace
