// Compounds our RTCP sender builds, written to a pcap as UDP datagrams on
// 127.0.0.1 and dissected by tshark: the standard packets (extended
// reports' receiver reference time and DLRR among them) must read with the
// values they were built with and without a malformed or error mark.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "tshark_fields.h"
#include "vrtp/base/clock.h"
#include "vrtp/rtcp/rtcp_sender.h"
#include "vrtp_test_log.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kPort = 5005;

int64_t g_now = 50000;
int64_t Clock()
{
    return g_now;
}

// A pcap of raw IPv4 frames (link type 228), one UDP datagram each.
class PcapWriter {
public:
    explicit PcapWriter(const std::string &path) : m_out(path, std::ios::binary)
    {
        Put32(0xA1B2C3D4);
        Put16(2);
        Put16(4);
        Put32(0);
        Put32(0);
        Put32(65535);
        Put32(228);
    }
    void Add(const uint8_t *payload, size_t length)
    {
        Bytes ip = {0x45, 0, 0, 0, 0, 1, 0x40, 0, 64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1};
        const size_t total = 20 + 8 + length;
        ip[2] = static_cast<uint8_t>(total >> 8);
        ip[3] = static_cast<uint8_t>(total);
        uint32_t sum = 0;
        for (size_t i = 0; i < 20; i += 2) {
            sum += static_cast<uint32_t>(ip[i] << 8 | ip[i + 1]);
        }
        while (sum > 0xFFFF) {
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        const auto checksum = static_cast<uint16_t>(~sum);
        ip[10] = static_cast<uint8_t>(checksum >> 8);
        ip[11] = static_cast<uint8_t>(checksum);
        const Bytes udp = {0x13, 0x8C, static_cast<uint8_t>(kPort >> 8), static_cast<uint8_t>(kPort & 0xFF),
                           static_cast<uint8_t>((8 + length) >> 8), static_cast<uint8_t>(8 + length), 0, 0};
        Put32(++m_seconds);
        Put32(0);
        Put32(static_cast<uint32_t>(total));
        Put32(static_cast<uint32_t>(total));
        m_out.write(reinterpret_cast<const char *>(ip.data()), 20);
        m_out.write(reinterpret_cast<const char *>(udp.data()), 8);
        m_out.write(reinterpret_cast<const char *>(payload), static_cast<std::streamsize>(length));
    }
    void Close() { m_out.close(); }

private:
    void Put32(uint32_t v) { m_out.write(reinterpret_cast<const char *>(&v), 4); }
    void Put16(uint16_t v) { m_out.write(reinterpret_cast<const char *>(&v), 2); }
    std::ofstream m_out;
    uint32_t m_seconds = 1700000000;
};

TEST(RtcpTsharkTest, StandardPeerReadsOurCompounds)
{
    vrtp_test::TestLog::Install(VRTP_LOG_WARNING);
    vrtp::SetClockForTest(&Clock);
    dodada_scratch::ScratchDir dir("vrtp_tshark");
    const std::string pcap = dir.Path() + "/rtcp.pcap";
    PcapWriter writer(pcap);
    vrtp::RtcpSender sender(1);
    sender.SetLocalSsrc(0x11223344);
    sender.SetRemoteSsrc(0x55667788);
    vrtp::RtpPacket packet{};
    auto add = [&](auto request) {
        g_now += 1000;
        request();
        vrtp::ResetRtpPacket(packet);
        ASSERT_EQ(sender.BuildRtcp(321, 45678, packet), 0);
        writer.Add(packet.data, packet.length);
    };
    sender.SendRrBlockInfo({64, 1234, 0x00010064, 10, 0xABCD1234, 0x00018000});
    add([] {});                                      // 1: RR with its block, SDES
    add([&] { sender.SendSr(); });                   // 2: SR with the block, SDES
    add([&] { sender.SendNack({100, 101, 103, 116, 117}); });  // 3: NACK
    add([&] { sender.SendFirRequest(); });           // 4: FIR
    add([&] { sender.SendTmmbr(1000); });            // 5: TMMBR
    add([&] { sender.SendTmmbn(512); });             // 6: TMMBN
    uint8_t bits[300] = {0x7F, 0xFF, 0x40, 0x01};
    add([&] { sender.SetPktBitList(200, 229, bits); });  // 7: XR Loss RLE
    // RR (8, its block went with the first report) and SDES (16) come first.
    const Bytes lossXr(packet.data + 24, packet.data + packet.length);
    add([&] { sender.SendRrtr(); });  // 8: XR receiver reference time, at 58 s
    // 9: SR, SDES, XR DLRR answering 0x0A0B0C0D's RRTR 250 ms after it came.
    add([&] {
        sender.OnReceivedRrtr(0x0A0B0C0D, 0x12345678, ((2208988800U + 59U) << 16) - 0x4000U);
        sender.SendSr();
    });
    writer.Close();
    vrtp::SetClockForTest(nullptr);

    const std::vector<std::string> fields = {
        "frame.number",          "rtcp.pt",                   "rtcp.senderssrc",       "rtcp.ssrc.identifier",
        "rtcp.ssrc.fraction",    "rtcp.ssrc.cum_nr",          "rtcp.ssrc.ext_high",    "rtcp.ssrc.jitter",
        "rtcp.ssrc.lsr",         "rtcp.ssrc.dlsr",            "rtcp.sender.packetcount", "rtcp.sender.octetcount",
        "rtcp.sdes.text",        "rtcp.rtpfb.nack_pid",      "rtcp.rtpfb.nack_blp",         "rtcp.psfb.fir.fci.ssrc",
        "rtcp.psfb.fir.fci.csn", "rtcp.rtpfb.tmmbr.fci.ssrc", "rtcp.rtpfb.tmmbr.fci.exp", "rtcp.rtpfb.tmmbr.fci.mantissa",
        "rtcp.rtpfb.fmt",        "rtcp.xr.bt",                "rtcp.xr.beginseq",      "rtcp.xr.endseq",
        "rtcp.xr.bl",            "rtcp.xr.timestamp",         "rtcp.xr.lrr",           "rtcp.xr.dlrr",
        "_ws.malformed",         "rtcp.length_check.bad",     "_ws.expert.severity",   "_ws.expert.message"};
    const dodada_fixture::TsharkResult tshark =
        dodada_fixture::TsharkFields(pcap, "udp.port==5005,rtcp", fields, dir.Path());
    ASSERT_EQ(tshark.status, 0) << tshark.error;
    const std::vector<dodada_fixture::TsharkFrame> &frames = tshark.frames;
    ASSERT_EQ(frames.size(), 9U) << tshark.output;
    for (const auto &frame : frames) {
        SCOPED_TRACE("frame " + frame.at("frame.number"));
        if (frame.at("rtcp.xr.bt") == "1") {
            // This tshark marks every Loss RLE block malformed, even one
            // written by hand to RFC 3611; the XR bytes are compared with
            // such a block below instead.
            continue;
        }
        EXPECT_EQ(frame.at("_ws.malformed"), "");
        EXPECT_EQ(frame.at("rtcp.length_check.bad"), "");
        // Errors (0x00800000) and warnings (0x00600000) only; notes are fine.
        const std::string severity = frame.at("_ws.expert.severity");
        EXPECT_EQ(severity.find("8388608"), std::string::npos) << frame.at("_ws.expert.message");
        EXPECT_EQ(severity.find("6291456"), std::string::npos) << frame.at("_ws.expert.message");
        EXPECT_NE(frame.at("rtcp.sdes.text").find("VME"), std::string::npos);
    }
    EXPECT_EQ(frames[0].at("rtcp.pt"), "201,202");
    EXPECT_EQ(frames[0].at("rtcp.senderssrc"), "0x11223344");
    // The report block's source, then the SDES chunk's.
    EXPECT_EQ(frames[0].at("rtcp.ssrc.identifier"), "0x55667788,0x11223344");
    EXPECT_EQ(frames[0].at("rtcp.ssrc.fraction"), "64");
    EXPECT_EQ(frames[0].at("rtcp.ssrc.cum_nr"), "1234");
    EXPECT_EQ(frames[0].at("rtcp.ssrc.ext_high"), "65636");
    EXPECT_EQ(frames[0].at("rtcp.ssrc.jitter"), "900");
    EXPECT_EQ(frames[0].at("rtcp.ssrc.lsr"), std::to_string(0xABCD1234U));
    EXPECT_EQ(frames[0].at("rtcp.ssrc.dlsr"), "98304");
    EXPECT_EQ(frames[1].at("rtcp.pt"), "200,202");
    EXPECT_EQ(frames[1].at("rtcp.sender.packetcount"), "321");
    EXPECT_EQ(frames[1].at("rtcp.sender.octetcount"), "45678");
    EXPECT_EQ(frames[1].at("rtcp.ssrc.identifier"), "0x55667788,0x11223344");
    EXPECT_EQ(frames[2].at("rtcp.pt"), "201,202,205");
    // tshark lists every lost number the FCIs carry.
    EXPECT_EQ(frames[2].at("rtcp.rtpfb.nack_pid"), "100,101,103,116,117");
    EXPECT_EQ(frames[2].at("rtcp.rtpfb.nack_blp"), "0x0005,0x0001");
    EXPECT_EQ(frames[3].at("rtcp.pt"), "201,202,206");
    EXPECT_EQ(frames[3].at("rtcp.psfb.fir.fci.ssrc"), "0x55667788");
    EXPECT_EQ(frames[3].at("rtcp.psfb.fir.fci.csn"), "1");
    EXPECT_EQ(frames[4].at("rtcp.rtpfb.fmt"), "3");
    EXPECT_EQ(frames[4].at("rtcp.rtpfb.tmmbr.fci.exp"), "3");
    EXPECT_EQ(frames[4].at("rtcp.rtpfb.tmmbr.fci.mantissa"), "125000");
    EXPECT_EQ(frames[5].at("rtcp.rtpfb.fmt"), "4");
    EXPECT_EQ(frames[5].at("rtcp.rtpfb.tmmbr.fci.exp"), "2");
    EXPECT_EQ(frames[5].at("rtcp.rtpfb.tmmbr.fci.mantissa"), "128000");  // 512000 >> 2
    EXPECT_EQ(frames[6].at("rtcp.pt"), "201,202,207");
    EXPECT_EQ(frames[6].at("rtcp.xr.bt"), "1");
    EXPECT_EQ(frames[6].at("rtcp.xr.beginseq"), "200");
    EXPECT_EQ(frames[6].at("rtcp.xr.endseq"), "229");
    // The XR packet as RFC 3611 lays it out: 30 packets in two bit-vector
    // chunks, block length 3 (16 bytes), packet length 5 (24 bytes).
    const Bytes rfc3611 = {0x80, 207, 0, 5, 0x11, 0x22, 0x33, 0x44, 1, 0, 0, 3, 0x55, 0x66, 0x77, 0x88,
                           0, 200, 0, 229, 0xFF, 0xFF, 0xC0, 0x01};
    EXPECT_EQ(lossXr, rfc3611);
    // The receiver reference time block (type 4, length 2) with the NTP
    // time it was built (58 s on the test clock), and the DLRR block (type
    // 5, length 3: one sub-block) echoing the receiver's LRR with the
    // quarter second it was held.
    EXPECT_EQ(frames[7].at("rtcp.pt"), "201,202,207");
    EXPECT_EQ(frames[7].at("rtcp.xr.bt"), "4");
    EXPECT_EQ(frames[7].at("rtcp.xr.bl"), "2");
    // tshark shows it as a date (58 s after 1970 in UTC): the seconds and
    // fraction hold in any time zone.
    EXPECT_NE(frames[7].at("rtcp.xr.timestamp").find(":58.000000000"), std::string::npos)
        << frames[7].at("rtcp.xr.timestamp");
    EXPECT_EQ(frames[8].at("rtcp.pt"), "200,202,207");
    EXPECT_EQ(frames[8].at("rtcp.xr.bt"), "5");
    EXPECT_EQ(frames[8].at("rtcp.xr.bl"), "3");
    EXPECT_EQ(frames[8].at("rtcp.xr.lrr"), std::to_string(0x12345678U));
    EXPECT_EQ(frames[8].at("rtcp.xr.dlrr"), "16384");
    vrtp_test::TestLog::Install(VRTP_LOG_NONE);
}

}  // namespace
