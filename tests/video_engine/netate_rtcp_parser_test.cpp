// The network adaptation's RTCP pull parser: the validity rule, the packet
// table (SR/RR extension items, SDES rules, TMMBR, APP data, NACK-MCU,
// skipped formats), compounds written by GStreamer, round trips of every
// kind the own sender builds, datagrams cut at every length, and the RTP
// header check and demultiplex test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netate_rtcp_bytes.h"
#include "netate_rtcp_gst.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_rtcp_sender.h"
#include "video_engine/netate/netate_rtcp_utility.h"

namespace {

using netate_gst::Bytes;
using namespace vme_v_netate;
using namespace netate_bytes;

// Feeds datagrams from three sources to the RTCP parser: bytes written by hand, compounds written
// by GStreamer and output of the own sender. Walk runs the parser to its end and records the kind
// and fields of each item, and the tests compare that flat list with what went in. RoundTripTest
// adds a sender and a fixed clock, and the last test covers the RTP helpers without the parser.
// This initialiser runs before main, so GStreamer is initialised before the first test; googletest
// takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment *const kGstEnv =
    ::testing::AddGlobalTestEnvironment(new netate_gst::GstRtcpEnvironment);

// Six words, 24 bytes, with only the SSRC left to the caller. The size matters as much as the
// content, since extension items of 8 bytes can share the same report.
Bytes ReportBlock(uint32_t ssrc)
{
    Bytes b;
    Put32(b, ssrc);
    Put32(b, 0x40000102);  // fraction 64, cumulative 258
    Put32(b, 0x00010005);
    Put32(b, 900);
    Put32(b, 0x12345678);
    Put32(b, 0x00008000);
    return b;
}

// SDES with one chunk of raw items (zero byte and alignment added).
Bytes Sdes(uint32_t ssrc, Bytes items)
{
    Bytes body;
    Put32(body, ssrc);
    // The zero byte ends the item list and is needed even when the items are already aligned. "cn"
    // makes an item of 4 bytes, which becomes 5 and is padded to 8; "user@host" makes 11, and the
    // zero alone completes 12. Packet counts whole words, so its body must be a multiple of 4.
    items.push_back(0);
    while (items.size() % 4 != 0) {
        items.push_back(0);
    }
    body.insert(body.end(), items.begin(), items.end());
    return Packet(0x81, 202, body);
}

// The length byte counts the text alone, without the two header bytes, and the text has no
// terminator. It must stay within 255 bytes to fit.
Bytes Item(uint8_t type, const std::string &text)
{
    Bytes b = {type, static_cast<uint8_t>(text.size())};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

Bytes Priv(const std::string &prefix, const std::string &value)
{
    // The item length covers the prefix length byte, the prefix and the value: "RTT" with "120"
    // gives 1 + 3 + 3 = 7, and the whole item takes 9 bytes.
    Bytes b = {8, static_cast<uint8_t>(1 + prefix.size() + value.size()), static_cast<uint8_t>(prefix.size())};
    b.insert(b.end(), prefix.begin(), prefix.end());
    b.insert(b.end(), value.begin(), value.end());
    return b;
}

// Both vectors grow together, so types[i] and items[i] describe the same step of the walk.
struct Walked {
    std::vector<int32_t> types;
    std::vector<NetATERtcpItemFields> items;
};

// Begin gives the first item and Iterate the following ones until kRtcpItemNone, so a refused
// datagram gives an empty result. The default accepts any packet type first, which lets a test
// pass a single feedback packet; 0 asks for the strict rule.
Walked Walk(const Bytes &datagram, int32_t acceptAnyFirst = 1)
{
    NetATERtcpParser parser(datagram.data(), static_cast<uint32_t>(datagram.size()), acceptAnyFirst);
    Walked walked;
    for (int32_t type = parser.Begin(); type != kRtcpItemNone; type = parser.Iterate()) {
        walked.types.push_back(type);
        walked.items.push_back(parser.Item());
    }
    return walked;
}

TEST(RtcpParserTest, ValidityNeedsAReportFirstUnlessAnyIsAccepted)
{
    const Bytes nack = Feedback(1, 205, 1, 2, {0, 5, 0, 0});
    NetATERtcpParser strict(nack.data(), static_cast<uint32_t>(nack.size()), 0);
    EXPECT_FALSE(strict.IsValid());
    EXPECT_EQ(strict.Begin(), kRtcpItemNone);
    NetATERtcpParser any(nack.data(), static_cast<uint32_t>(nack.size()), 1);
    EXPECT_TRUE(any.IsValid());
    // A single feedback packet gives two steps, one for its header with the SSRCs and one for the
    // PID and BLP pair.
    EXPECT_EQ(Walk(nack).types, (std::vector<int32_t>{kRtcpItemNack, kRtcpItemNackItem}));

    const Bytes rr = Rr(1, 0, {});
    EXPECT_TRUE(NetATERtcpParser(rr.data(), static_cast<uint32_t>(rr.size()), 0).IsValid());
    const struct {
        const char *name;
        Bytes data;
    } invalid[] = {
        {"version 1", {0x41, 201, 0, 1, 0, 0, 0, 1}},
        {"PT 210", {0x80, 210, 0, 1, 0, 0, 0, 1}},
        {"length 0 (field 0xFFFF)", {0x80, 201, 0xFF, 0xFF, 0, 0, 0, 1}},
        {"padding count too big", {0xA0, 201, 0, 1, 0, 0, 0, 9}},
        {"three bytes", {0x80, 201, 0}},
    };
    // The lenient flag is on, so the rule about the first packet cannot be what refuses these
    // rows. In the length row, 0xFFFF plus one word wraps to 0 in 16 bits; in the padding row, the
    // last byte claims 9 bytes of an 8-byte packet.
    for (const auto &row : invalid) {
        NetATERtcpParser parser(row.data.data(), static_cast<uint32_t>(row.data.size()), 1);
        EXPECT_FALSE(parser.IsValid()) << row.name;
        EXPECT_EQ(parser.Begin(), kRtcpItemNone) << row.name;
    }
    // The size is not zero here, so the null pointer itself has to be caught.
    NetATERtcpParser null(nullptr, 10, 1);
    EXPECT_FALSE(null.IsValid());
}

TEST(RtcpParserTest, ReportCountSplitsIntoBlocksAndExtensionItems)
{
    Bytes extension;
    Put32(extension, 0xABCD0001);
    // After the SSRC come one byte, a 16-bit value split into 4 and 12 bits, and one more byte:
    // 0x9ABC is expected back as 0x9 and 0xABC. The item takes 8 bytes against 24 for a report
    // block.
    extension.insert(extension.end(), {0x11, 0x9A, 0xBC, 0x22});
    const Walked w = Walk(Rr(0x77, 2, Cat({ReportBlock(0xABCD0001), extension})));
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemRr, kRtcpItemReportBlock, kRtcpItemReportExtension}));
    EXPECT_EQ(w.items[0].report.senderSsrc, 0x77u);
    // The header count covers both sorts of item. Two items in 32 bytes can only be one block of
    // 24 and one extension of 8, and the four items in 64 bytes further down can only be two of
    // each.
    EXPECT_EQ(w.items[0].report.itemCount, 2u);
    EXPECT_EQ(w.items[0].report.firstBlockSsrc, 0xABCD0001u);
    EXPECT_EQ(w.items[1].reportBlock.fractionLost, 64);
    EXPECT_EQ(w.items[1].reportBlock.cumulativeLost, 258u);
    EXPECT_EQ(w.items[1].reportBlock.lastSr, 0x12345678u);
    EXPECT_EQ(w.items[2].extension.firstByte, 0x11);
    EXPECT_EQ(w.items[2].extension.value4, 0x9);
    EXPECT_EQ(w.items[2].extension.value12, 0xABC);
    EXPECT_EQ(w.items[2].extension.secondByte, 0x22);

    // Count 4: two blocks and two extension items; a short packet stops its
    // items and the next packet is still read.
    const Walked four = Walk(Cat({Rr(1, 4, Cat({ReportBlock(1), ReportBlock(2), extension, extension})),
                                  Rr(2, 1, {}), Rr(3, 0, {})}));
    // The second RR announces one block but carries none, so it appears without items and the
    // third RR follows it.
    EXPECT_EQ(four.types, (std::vector<int32_t>{kRtcpItemRr, kRtcpItemReportBlock, kRtcpItemReportBlock,
                                                 kRtcpItemReportExtension, kRtcpItemReportExtension, kRtcpItemRr,
                                                 kRtcpItemRr}));
}

TEST(RtcpParserTest, SdesRules)
{
    // This RR closes each datagram, to show that the walk finds the next packet whether or not the
    // SDES chunk was accepted.
    const Bytes after = Rr(9, 0, {});
    const struct {
        const char *name;
        Bytes items;
        bool chunk;
        uint32_t rtt;
    } table[] = {
        {"plain CNAME", Item(1, "user@host"), true, 0},
        {"CNAME with %", Item(1, "us%er"), false, 0},
        {"CNAME with backslash", Item(1, "a\\b"), false, 0},
        {"CNAME with |", Item(1, "a|b"), false, 0},
        {"PRIV RTT 120 after the CNAME", Cat({Item(1, "cn"), Priv("RTT", "120")}), true, 120},
        {"PRIV RTT 12a", Cat({Item(1, "cn"), Priv("RTT", "12a")}), false, 0},
        {"PRIV RTT before the CNAME is reset", Cat({Priv("RTT", "77"), Item(1, "cn")}), true, 0},
        {"other PRIV prefix", Cat({Item(1, "cn"), Priv("XYZ", "abc")}), true, 0},
        {"other item skipped", Cat({Item(2, "name"), Item(1, "cn")}), true, 0},
        {"no CNAME", Item(2, "name"), false, 0},
    };
    // The SDES packet itself is reported in each case; only the chunk item depends on the rules. A
    // malformed RTT value drops the whole chunk and not just the RTT, while an RTT placed before
    // the CNAME is lost but leaves the chunk in place.
    for (const auto &row : table) {
        const Walked w = Walk(Cat({Rr(1, 0, {}), Sdes(0x5555, row.items), after}));
        std::vector<int32_t> expected = {kRtcpItemRr, kRtcpItemSdes};
        if (row.chunk) {
            expected.push_back(kRtcpItemSdesChunk);
        }
        expected.push_back(kRtcpItemRr);
        ASSERT_EQ(w.types, expected) << row.name;
        if (row.chunk) {
            EXPECT_EQ(w.items[2].sdesChunk.ssrc, 0x5555u) << row.name;
            EXPECT_EQ(w.items[2].sdesChunk.rttValue, row.rtt) << row.name;
        }
    }
    // An item running past the packet ends it without a chunk.
    Bytes broken = Sdes(0x5555, Item(1, "abc"));
    // Bytes 0 to 3 are the packet header, 4 to 7 the SSRC, 8 the item type and 9 the item length.
    // Raising the length from 3 to 40 takes the item past the 16 bytes of the packet.
    broken[9] = 40;
    EXPECT_EQ(Walk(Cat({broken, after})).types, (std::vector<int32_t>{kRtcpItemSdes, kRtcpItemRr}));
}

TEST(RtcpParserTest, FeedbackItems)
{
    // TMMBR exponent 3, mantissa 125000, overhead 0x155 (1000 kbit/s; a
    // mantissa of 250000 does not fit the 17 bits).
    const uint32_t mxtbr = 3u << 26 | 125000u << 9 | 0x155u;
    Bytes fci;
    Put32(fci, 0xAA);
    Put32(fci, mxtbr);
    Walked w = Walk(Feedback(3, 205, 1, 0, fci));
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemTmmbr, kRtcpItemTmmbrItem}));
    EXPECT_EQ(w.items[1].tmmbItem.ssrc, 0xAAu);
    // 125000 shifted left by the exponent 3 is 1000000 bit/s, which the parser reports in kbit/s.
    EXPECT_EQ(w.items[1].tmmbItem.bitrateKbit, 1000u);
    EXPECT_EQ(w.items[1].tmmbItem.measuredOverhead, 0x155u);

    // Skipped formats: RTPFB 2, PSFB 5; RTPFB 5 gives its item.
    w = Walk(Cat({Rr(1, 0, {}), Feedback(2, 205, 1, 2, {0, 0, 0, 0}), Feedback(5, 206, 1, 2, {0, 0, 0, 0}),
                  Feedback(5, 205, 1, 2, {}), Rr(2, 0, {})}));
    // The skipped formats leave no step at all, not even one for their header, while RTPFB 5 gives
    // its item with an empty FCI.
    EXPECT_EQ(w.types, (std::vector<int32_t>{kRtcpItemRr, kRtcpItemRtpfbType5, kRtcpItemRr}));

    // SLI, RPSI, FIR, PLI.
    Bytes sli;
    // The word holds 13 bits of first macroblock, 13 bits of count and 6 bits of picture id. 8191
    // fills its field completely, so a wrong shift or mask would spill into the neighbours.
    Put32(sli, 100u << 19 | 8191u << 6 | 33u);
    // The first byte is the number of unused bits at the end and the second the payload type. The
    // two zeros added below bring the FCI to 8 bytes.
    Bytes rpsi = {3, 96, 0xDE, 0xAD, 0xBE, 0xEF};
    rpsi.push_back(0);
    rpsi.push_back(0);
    Bytes fir;
    Put32(fir, 0xF1F1);
    // The sequence number is the top byte of the entry's second word; the other three bytes are
    // reserved.
    fir.insert(fir.end(), {9, 0, 0, 0});
    w = Walk(Cat({Feedback(2, 206, 1, 2, sli), Feedback(3, 206, 1, 2, rpsi), Feedback(4, 206, 1, 0, fir),
                  Feedback(1, 206, 1, 2, {})}));
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemSli, kRtcpItemSliItem, kRtcpItemRpsi, kRtcpItemFir,
                                              kRtcpItemFirItem, kRtcpItemPli}));
    EXPECT_EQ(w.items[1].sliItem.firstMb, 100);
    EXPECT_EQ(w.items[1].sliItem.number, 8191);
    EXPECT_EQ(w.items[1].sliItem.pictureId, 33);
    EXPECT_EQ(w.items[2].rpsi.payloadType, 96);
    // The six bytes after the payload type are counted, the two zeros included, less the 3 unused
    // bits: 45.
    EXPECT_EQ(w.items[2].rpsi.validBits, 6 * 8 - 3);
    EXPECT_EQ(w.items[4].firItem.ssrc, 0xF1F1u);
    EXPECT_EQ(w.items[4].firItem.sequence, 9);
    // A PLI has no FCI, so its target is the media SSRC of the feedback header; a FIR names its
    // target in each entry.
    EXPECT_EQ(w.items[5].feedback.mediaSsrc, 2u);
}

TEST(RtcpParserTest, AppDataRunsToTheDatagramEnd)
{
    Bytes app;
    Put32(app, 0x1234);
    Put32(app, 0x564C4747);
    app.insert(app.end(), {1, 2, 3, 4});
    const Bytes rr = Rr(0x99, 0, {});
    const Bytes datagram = Cat({Packet(0x80 | 15, 204, app), rr});
    const Walked w = Walk(datagram);
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemApp, kRtcpItemAppData, kRtcpItemRr}));
    EXPECT_EQ(w.items[0].app.subtype, 15);
    EXPECT_EQ(w.items[0].app.name, 0x564C4747u);
    // The size reaches past the end of the APP packet: 4 bytes of its own data plus the 8 bytes of
    // the RR behind it. Code that uses appData must not take the size for the length of the APP
    // payload.
    ASSERT_EQ(w.items[1].appData.size, 4u + rr.size());
    EXPECT_EQ(Bytes(w.items[1].appData.data + 4, w.items[1].appData.data + w.items[1].appData.size), rr);
    // The overlap does not move the walk, which goes on at the APP packet's own end and reads the
    // RR as a packet.
    EXPECT_EQ(w.items[2].report.senderSsrc, 0x99u);
}

TEST(RtcpParserTest, NackMcuEndsTheWalkAndIsReadOnlyWhenWhole)
{
    // This block is not laid out as an RTCP packet: its first byte has 0 in the version bits, and
    // it is known by its first four bytes. The base stands at offset 32 and the mask at 36, both
    // in network byte order.
    Bytes mcu(84, 0);
    mcu[0] = 0x01;
    mcu[1] = 0x41;
    mcu[2] = 0x52;
    mcu[3] = 0x51;
    NetATE_Write32(mcu.data() + 32, 500);
    NetATE_Write32(mcu.data() + 36, 0x80000003);
    Walked w = Walk(Cat({Rr(1, 0, {}), mcu, Rr(2, 0, {})}), 0);
    // The RR placed behind the block is not reported, so nothing that still has to be read may
    // follow a NACK-MCU.
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemRr, kRtcpItemNackMcu}));
    EXPECT_EQ(w.items[1].nackMcu.base, 500u);
    EXPECT_EQ(w.items[1].nackMcu.mask, 0x80000003u);
    // Alone it is valid even for the strict check; cut before byte 40 it
    // gives no item.
    EXPECT_EQ(Walk(mcu, 0).types, (std::vector<int32_t>{kRtcpItemNackMcu}));
    // Validity needs just the first four bytes, while the item needs base and mask complete, which
    // is 36 + 4 = 40 bytes. A valid datagram can therefore give no items at all.
    for (size_t cut = 4; cut < 40; ++cut) {
        const Bytes shortBlock(mcu.begin(), mcu.begin() + static_cast<std::ptrdiff_t>(cut));
        NetATERtcpParser parser(shortBlock.data(), static_cast<uint32_t>(cut), 0);
        EXPECT_TRUE(parser.IsValid()) << cut;
        EXPECT_EQ(parser.Begin(), kRtcpItemNone) << cut;
    }
}

TEST(RtcpParserTest, PaddingAndOtherPackets)
{
    // An RR with 4 bytes of padding, BYE, XR VoIP metrics, H.261 FIR, PT 195.
    Bytes rr = Rr(5, 0, {0, 0, 0, 4});
    // Sets the padding bit; the last byte of the RR, 4, then says how many bytes at the end are
    // padding.
    rr[0] |= 0x20;
    Bytes bye;
    Put32(bye, 0xB0B0);
    Bytes xr;
    Put32(xr, 0x5151);
    // Block type 7 with a length of 8 words: the SSRC and the 28 metric bytes written below make
    // 32 bytes.
    xr.insert(xr.end(), {7, 0, 0, 8});
    Put32(xr, 0x6161);
    for (uint8_t i = 0; i < 28; ++i) {
        // Each byte holds its own position counted from 1, so an expected value shows where its
        // field lies: 0x0506 is read from bytes 5 and 6, and 0x1B1C from the last two.
        xr.push_back(static_cast<uint8_t>(i + 1));
    }
    Bytes h261;
    Put32(h261, 0x2610);
    const Walked w = Walk(Cat({rr, Packet(0x81, 203, bye), Packet(0x80, 207, xr), Packet(0x80, 192, h261),
                               Packet(0x80, 195, {0, 0, 0, 0}), Rr(6, 0, {})}));
    // The packet of type 195 leaves no step, and the RR behind it is still reached.
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemRr, kRtcpItemBye, kRtcpItemXrVoipMetrics, kRtcpItemH261Fir,
                                              kRtcpItemRr}));
    EXPECT_EQ(w.items[1].byeSsrc, 0xB0B0u);
    EXPECT_EQ(w.items[2].xrVoipMetrics.ssrc, 0x6161u);
    EXPECT_EQ(w.items[2].xrVoipMetrics.lossRate, 1);
    EXPECT_EQ(w.items[2].xrVoipMetrics.burstDuration, 0x0506);
    EXPECT_EQ(w.items[2].xrVoipMetrics.jbAbsMax, 0x1B1C);
    EXPECT_EQ(w.items[3].h261FirSsrc, 0x2610u);
    // An XR block of another type is skipped.
    xr[4] = 4;
    // Byte 4 of the body is the block type, right after the sender SSRC. Packet copies the body,
    // so the change has to be made before this second packet is built.
    EXPECT_EQ(Walk(Cat({Rr(1, 0, {}), Packet(0x80, 207, xr), Rr(2, 0, {})})).types,
              (std::vector<int32_t>{kRtcpItemRr, kRtcpItemRr}));
}

// Compounds GStreamer writes, read by the parser.
TEST(RtcpParserTest, ReadsCompoundsGstreamerWrites)
{
    // The callbacks run in this order, which is also the order of the packets. A failed ASSERT
    // leaves only its own lambda and the later ones still run, so the full list of types below is
    // what shows a lost packet.
    const Bytes compound = netate_gst::GstWrite({
        [](GstRTCPBuffer *rtcp) {
            GstRTCPPacket p;
            ASSERT_TRUE(gst_rtcp_buffer_add_packet(rtcp, GST_RTCP_TYPE_SR, &p));
            gst_rtcp_packet_sr_set_sender_info(&p, 0x1001, 0xE1000000ABCD0000ull, 90000, 12, 3456);
            ASSERT_TRUE(gst_rtcp_packet_add_rb(&p, 0x2002, 25, 77, 0x00030010, 450, 0xAAAABBBB, 0x00020000));
        },
        [](GstRTCPBuffer *rtcp) {
            GstRTCPPacket p;
            ASSERT_TRUE(gst_rtcp_buffer_add_packet(rtcp, GST_RTCP_TYPE_SDES, &p));
            // This opens the chunk for the SSRC; the entry added next goes into it.
            ASSERT_TRUE(gst_rtcp_packet_sdes_add_item(&p, 0x1001));
            const std::string cname = "gst@127.0.0.1";
            ASSERT_TRUE(gst_rtcp_packet_sdes_add_entry(&p, GST_RTCP_SDES_CNAME, static_cast<guint8>(cname.size()),
                                                       reinterpret_cast<const guint8 *>(cname.data())));
        },
        [](GstRTCPBuffer *rtcp) {
            GstRTCPPacket p;
            ASSERT_TRUE(gst_rtcp_buffer_add_packet(rtcp, GST_RTCP_TYPE_RTPFB, &p));
            gst_rtcp_packet_fb_set_type(&p, GST_RTCP_RTPFB_TYPE_NACK);
            gst_rtcp_packet_fb_set_sender_ssrc(&p, 0x1001);
            gst_rtcp_packet_fb_set_media_ssrc(&p, 0x2002);
            // The FCI must be given its size before its pointer is fetched and written to. One
            // word holds one NACK pair.
            ASSERT_TRUE(gst_rtcp_packet_fb_set_fci_length(&p, 1));
            guint8 *fci = gst_rtcp_packet_fb_get_fci(&p);
            // PID 65535 with the lowest BLP bit set stands for 65535 and, after the 16-bit wrap,
            // 0. The parser is expected to hand back the raw pair without expanding it.
            NetATE_Write16(fci, 65535);
            NetATE_Write16(fci + 2, 0x0001);
        },
        [](GstRTCPBuffer *rtcp) {
            GstRTCPPacket p;
            ASSERT_TRUE(gst_rtcp_buffer_add_packet(rtcp, GST_RTCP_TYPE_RTPFB, &p));
            gst_rtcp_packet_fb_set_type(&p, GST_RTCP_RTPFB_TYPE_TMMBR);
            gst_rtcp_packet_fb_set_sender_ssrc(&p, 0x1001);
            // The media SSRC is zero because the FCI entry names the target; the FIR below does
            // the same.
            gst_rtcp_packet_fb_set_media_ssrc(&p, 0);
            ASSERT_TRUE(gst_rtcp_packet_fb_set_fci_length(&p, 2));
            guint8 *fci = gst_rtcp_packet_fb_get_fci(&p);
            NetATE_Write32(fci, 0x2002);
            NetATE_Write32(fci + 4, 3u << 26 | 125000u << 9);
        },
        [](GstRTCPBuffer *rtcp) {
            GstRTCPPacket p;
            ASSERT_TRUE(gst_rtcp_buffer_add_packet(rtcp, GST_RTCP_TYPE_PSFB, &p));
            gst_rtcp_packet_fb_set_type(&p, GST_RTCP_PSFB_TYPE_FIR);
            gst_rtcp_packet_fb_set_sender_ssrc(&p, 0x1001);
            gst_rtcp_packet_fb_set_media_ssrc(&p, 0);
            ASSERT_TRUE(gst_rtcp_packet_fb_set_fci_length(&p, 2));
            guint8 *fci = gst_rtcp_packet_fb_get_fci(&p);
            NetATE_Write32(fci, 0x2002);
            NetATE_Write32(fci + 4, 0x2A000000);
        },
        [](GstRTCPBuffer *rtcp) {
            GstRTCPPacket p;
            ASSERT_TRUE(gst_rtcp_buffer_add_packet(rtcp, GST_RTCP_TYPE_PSFB, &p));
            gst_rtcp_packet_fb_set_type(&p, GST_RTCP_PSFB_TYPE_PLI);
            gst_rtcp_packet_fb_set_sender_ssrc(&p, 0x1001);
            gst_rtcp_packet_fb_set_media_ssrc(&p, 0x2002);
        },
        [](GstRTCPBuffer *rtcp) {
            GstRTCPPacket p;
            ASSERT_TRUE(gst_rtcp_buffer_add_packet(rtcp, GST_RTCP_TYPE_BYE, &p));
            ASSERT_TRUE(gst_rtcp_packet_bye_add_ssrc(&p, 0x1001));
        },
    });
    // An empty result means that GstWrite could not map its buffer, which would make the walk
    // below pointless.
    ASSERT_FALSE(compound.empty());
    const Walked w = Walk(compound, 0);
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemSr, kRtcpItemReportBlock, kRtcpItemSdes, kRtcpItemSdesChunk,
                                              kRtcpItemNack, kRtcpItemNackItem, kRtcpItemTmmbr,
                                              kRtcpItemTmmbrItem, kRtcpItemFir, kRtcpItemFirItem, kRtcpItemPli,
                                              kRtcpItemBye}));
    EXPECT_EQ(w.items[0].report.senderSsrc, 0x1001u);
    // The 64-bit NTP time is read as two halves, 0xE1000000 for the seconds and 0xABCD0000 for the
    // fraction.
    EXPECT_EQ(w.items[0].report.ntpSeconds, 0xE1000000u);
    EXPECT_EQ(w.items[0].report.ntpFraction, 0xABCD0000u);
    EXPECT_EQ(w.items[0].report.rtpTimestamp, 90000u);
    EXPECT_EQ(w.items[0].report.packetCount, 12u);
    EXPECT_EQ(w.items[0].report.octetCount, 3456u);
    EXPECT_EQ(w.items[0].report.firstBlockSsrc, 0x2002u);
    EXPECT_EQ(w.items[1].reportBlock.fractionLost, 25);
    EXPECT_EQ(w.items[1].reportBlock.cumulativeLost, 77u);
    EXPECT_EQ(w.items[1].reportBlock.extendedHighestSeq, 0x00030010u);
    EXPECT_EQ(w.items[1].reportBlock.jitter, 450u);
    EXPECT_EQ(w.items[1].reportBlock.lastSr, 0xAAAABBBBu);
    EXPECT_EQ(w.items[1].reportBlock.delaySinceLastSr, 0x00020000u);
    EXPECT_STREQ(w.items[3].sdesChunk.cname, "gst@127.0.0.1");
    EXPECT_EQ(w.items[5].nackItem.pid, 65535);
    EXPECT_EQ(w.items[5].nackItem.blp, 1);
    EXPECT_EQ(w.items[7].tmmbItem.ssrc, 0x2002u);
    EXPECT_EQ(w.items[7].tmmbItem.bitrateKbit, 1000u);
    EXPECT_EQ(w.items[9].firItem.sequence, 0x2A);
    EXPECT_EQ(w.items[11].byeSsrc, 0x1001u);

    // Cut at every length: what is read is always a prefix of the whole walk
    // (a packet reaching past the end is never read).
    for (size_t cut = 0; cut <= compound.size(); ++cut) {
        // Each prefix gets a vector of its own, so the bytes behind the cut are not there to be
        // read by accident. Cut 0 covers the empty datagram.
        const Bytes part(compound.begin(), compound.begin() + static_cast<std::ptrdiff_t>(cut));
        const Walked partial = Walk(part);
        // Checked before the loop, because the loop uses the same index for both lists.
        ASSERT_LE(partial.types.size(), w.types.size()) << cut;
        for (size_t i = 0; i < partial.types.size(); ++i) {
            ASSERT_EQ(partial.types[i], w.types[i]) << "cut " << cut << " item " << i;
        }
    }
}

// Runs the own sender under a fixed clock and reads its datagrams back, with 0xA1 as the local and
// 0xB2 as the remote SSRC. Tests set values on sender_, then call Build with the flags of the
// packets they want.
class RoundTripTest : public ::testing::Test {
protected:
    static uint32_t Tick() { return 345678; }
    void SetUp() override
    {
        // The tick function is shared with the other tests in the binary, so the old one is saved
        // before it is replaced. TearDown puts it back even after a fatal failure in the test
        // body.
        previous_ = NetATE_ProcessTick();
        NetATE_SetProcessTick(&Tick);
        sender_.Init(0xA1);
        sender_.SetRemoteSsrc(0xB2);
    }
    void TearDown() override { NetATE_SetProcessTick(previous_); }
    // The sender writes into a local buffer and reports the length. The 17 comes back as the
    // picture id of an SLI. EXPECT is used because the function returns a value, so a failed send
    // is recorded and the walk is still made.
    Walked Build(uint32_t flags, const std::vector<uint16_t> &nack = {}, const NetATEReportStats *stats = nullptr)
    {
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 0;
        EXPECT_EQ(sender_.SendRTCP(buffer, &length, flags, static_cast<uint16_t>(nack.size()),
                                   nack.empty() ? nullptr : nack.data(), 200, 17, 0, stats),
                  0);
        // Kept in the fixture so that the bytes outlive this call, for any item field that points
        // into them.
        datagram_.assign(buffer, buffer + length);
        return Walk(datagram_, 0);
    }
    VMEVideoNATERtcpSender sender_;
    NetATETickFunc previous_ = nullptr;
    Bytes datagram_;
};

// Every kind the own sender builds, read back with the values it was given.
TEST_F(RoundTripTest, EveryKindTheSenderBuilds)
{
    const NetATEReportStats stats{12, 345, 0x10005, 7, 0x1111, 0x2222};
    sender_.SetPacketCounts(10, 2000);
    Walked w = Build(kRtcpFlagSr, {}, &stats);
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemSr, kRtcpItemReportBlock, kRtcpItemSdes, kRtcpItemSdesChunk}));
    EXPECT_EQ(w.items[0].report.senderSsrc, 0xA1u);
    EXPECT_EQ(w.items[0].report.packetCount, 10u);
    EXPECT_EQ(w.items[0].report.octetCount, 2000u);
    EXPECT_EQ(w.items[1].reportBlock.ssrc, 0xB2u);
    EXPECT_EQ(w.items[1].reportBlock.fractionLost, 12);
    EXPECT_EQ(w.items[1].reportBlock.cumulativeLost, 345u);
    // The stats give 7 and the report carries 7 * 90 = 630, since one millisecond is 90 ticks of a
    // 90 kHz RTP clock.
    EXPECT_EQ(w.items[1].reportBlock.jitter, 7u * 90u);
    EXPECT_EQ(w.items[1].reportBlock.lastSr, 0x1111u);
    EXPECT_EQ(w.items[1].reportBlock.delaySinceLastSr, 0x2222u);
    EXPECT_STREQ(w.items[3].sdesChunk.cname, "vme");

    sender_.SetTmmbrBitrate(777);
    sender_.SetTmmbnBitrate(333);
    // No report is asked for, yet the datagram starts with an RR and an SDES, which the strict
    // walk in Build needs. The packets come in the sender's own order and not in that of the
    // flags.
    w = Build(kRtcpFlagPli | kRtcpFlagTmmbr | kRtcpFlagTmmbn | kRtcpFlagSli | kRtcpFlagBye | kRtcpFlagNack,
              {40, 41, 42, 60});
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemRr, kRtcpItemSdes, kRtcpItemSdesChunk, kRtcpItemPli,
                                              kRtcpItemTmmbr, kRtcpItemTmmbrItem, kRtcpItemTmmbn,
                                              kRtcpItemTmmbnItem, kRtcpItemSli, kRtcpItemSliItem, kRtcpItemBye,
                                              kRtcpItemNack, kRtcpItemNackItem, kRtcpItemNackItem}));
    EXPECT_EQ(w.items[3].feedback.mediaSsrc, 0xB2u);
    // The TMMBR entry names the remote side and the TMMBN entry the local one, so exchanged SSRCs
    // would show up here.
    EXPECT_EQ(w.items[5].tmmbItem.ssrc, 0xB2u);
    EXPECT_EQ(w.items[5].tmmbItem.bitrateKbit, 777u);
    EXPECT_EQ(w.items[7].tmmbItem.ssrc, 0xA1u);
    EXPECT_EQ(w.items[7].tmmbItem.bitrateKbit, 333u);
    EXPECT_EQ(w.items[9].sliItem.pictureId, 17);
    EXPECT_EQ(w.items[9].sliItem.number, 8191);
    EXPECT_EQ(w.items[10].byeSsrc, 0xA1u);
    EXPECT_EQ(w.items[12].nackItem.pid, 40);
    // PID 40 covers the 16 numbers after it: bit 0 is 41 and bit 1 is 42, which gives 3. 60 is 20
    // away and needs a pair of its own.
    EXPECT_EQ(w.items[12].nackItem.blp, 0x0003);
    EXPECT_EQ(w.items[13].nackItem.pid, 60);

    w = Build(kRtcpFlagFir);
    // Also guards the indexes 3 and 4 used below: RR, SDES and chunk come first, then the FIR and
    // its entry.
    ASSERT_EQ(w.types.size(), 5u);
    EXPECT_EQ(w.types[3], kRtcpItemFir);
    EXPECT_EQ(w.items[4].firItem.ssrc, 0xB2u);
    EXPECT_EQ(w.items[4].firItem.sequence, sender_.FirSequence());
    w = Build(kRtcpFlagH261Fir);
    EXPECT_EQ(w.types.back(), kRtcpItemH261Fir);
    EXPECT_EQ(w.items.back().h261FirSsrc, 0xA1u);

    JitterReportBlock block{{0, 3, 2, 1}, 640};
    sender_.SetExtendAppData(block);
    w = Build(kRtcpFlagApp);
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemRr, kRtcpItemSdes, kRtcpItemSdesChunk, kRtcpItemApp,
                                              kRtcpItemAppData}));
    EXPECT_EQ(w.items[3].app.subtype, kExtendAppSubtype);
    ExtendAppReport extend{};
    ASSERT_EQ(NetATE_ReadExtendAppData(w.items[4].appData.data, w.items[4].appData.size, &extend), 0);
    EXPECT_EQ(extend.lostNum, 3);
    EXPECT_EQ(extend.remoteReceivedBitrate, 640);
    // The same flag now sends the jitter payload in place of the extended one, so the setter
    // called last decides what the APP packet carries.
    sender_.SetJitterAppData(65526);
    w = Build(kRtcpFlagApp);
    JitterAppReport jitter{};
    ASSERT_EQ(NetATE_ReadJitterAppData(w.items[4].appData.data, w.items[4].appData.size, &jitter), 0);
    EXPECT_EQ(jitter.jitter, 65526);

    // With this flag the datagram is the bare block, without RR or SDES in front.
    w = Build(kRtcpFlagNackMcu, {1000, 1001, 1031});
    ASSERT_EQ(w.types, (std::vector<int32_t>{kRtcpItemNackMcu}));
    EXPECT_EQ(w.items[0].nackMcu.base, 1000u);
    // Bit n stands for base + n, the base included: 1000 sets bit 0, 1001 bit 1 and 1031 bit 31.
    // This differs from the BLP of a NACK, where bit 0 is the number after the PID.
    EXPECT_EQ(w.items[0].nackMcu.mask, 0x80000003u);
}

TEST(RtpUtilityTest, DemultiplexAndHeaderCheck)
{
    const struct {
        uint8_t type;
        int32_t rtcp;
    } demux[] = {{192, 1}, {193, 0}, {199, 0}, {200, 1}, {207, 1}, {208, 0}, {96, 0}, {0xE0, 0}};
    // The rows sit on both sides of each limit: 192 alone and 200 to 207 count as RTCP. 0xE0 is
    // payload type 96 with the marker bit set, which must stay RTP.
    for (const auto &row : demux) {
        const uint8_t packet[2] = {0x80, row.type};
        EXPECT_EQ(NetATE_IsRtcpPacket(packet, 2), row.rtcp) << static_cast<int>(row.type);
    }
    EXPECT_EQ(NetATE_IsRtcpPacket(nullptr, 2), 0);

    // Two CSRCs, an extension of one word, padding 3.
    Bytes rtp = {0xB2, 0xE0, 0x12, 0x34, 0, 0, 0x10, 0, 0, 0, 0, 0x42};
    // The first byte, 0xB2, is version 2 with the padding and extension bits set and a CSRC count
    // of 2, so exactly two words have to follow the 12 fixed bytes.
    Put32(rtp, 0xC1);
    Put32(rtp, 0xC2);
    rtp.insert(rtp.end(), {0xBE, 0xDE, 0, 1, 0x10, 0xAA, 0, 0});
    // Three payload bytes and three of padding; the last byte gives the padding length and counts
    // itself.
    rtp.insert(rtp.end(), {1, 2, 3, 0, 0, 3});
    NetATERtpHeader header{};
    ASSERT_EQ(NetATE_RtpHeaderCheck(rtp.data(), static_cast<uint32_t>(rtp.size()), &header), 1);
    EXPECT_EQ(header.marker, 1);
    EXPECT_EQ(header.payloadType, 96);
    EXPECT_EQ(header.sequenceNumber, 0x1234);
    EXPECT_EQ(header.timestamp, 0x1000u);
    EXPECT_EQ(header.ssrc, 0x42u);
    EXPECT_EQ(header.csrcCount, 2);
    EXPECT_EQ(header.csrcs[1], 0xC2u);
    EXPECT_EQ(header.paddingLength, 3);
    // 12 fixed bytes, two CSRCs of 4 bytes, and an extension made of a 4-byte header and one word:
    // 28 in all, the limit of the cuts below.
    EXPECT_EQ(header.headerLength, 12u + 8u + 8u);
    // Every shorter cut that loses part of the header is refused.
    for (size_t cut = 0; cut < 28; ++cut) {
        EXPECT_EQ(NetATE_RtpHeaderCheck(rtp.data(), static_cast<uint32_t>(cut), &header), 0) << cut;
    }
    // This clears the padding, extension and CSRC bits as well, so the remaining bytes are more
    // than enough for a header and only the version can cause the refusal.
    rtp[0] = 0x40;
    EXPECT_EQ(NetATE_RtpHeaderCheck(rtp.data(), static_cast<uint32_t>(rtp.size()), &header), 0) << "version 1";
}

}  // namespace
