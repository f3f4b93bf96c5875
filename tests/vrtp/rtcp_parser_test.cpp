// The RTCP parser over compounds written byte by byte here (independently of
// the stack's builders): every packet type, both report-block layouts,
// padding, the private ARQ block, malformed packets skipped or ending the
// walk, and the packet walker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "vrtp/rtcp/rtcp_parser.h"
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
using vrtp::RTCPParserV2;

// Writes the highest byte first, the network order of RTCP fields: 0x01020304 becomes 01 02 03 04.
void Put32(Bytes &b, uint32_t v)
{
    Append(b, {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                       static_cast<uint8_t>(v)});
}
void Put16(Bytes &b, uint16_t v)
{
    Append(b, {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

// One RTCP packet: header with count, type and length, then the body;
// with padding, that many bytes are added, the last holding the count.
Bytes Packet(uint8_t count, uint8_t type, const Bytes &body, uint8_t padding = 0)
{
    Bytes p;
    p.reserve(4 + body.size() + padding);
    // The first byte is version 2 (0x80), the padding flag (0x20) and five bits of count: count 1
    // with padding gives 0xA1. The two length bytes stay zero until the size is known.
    Append(p, {static_cast<uint8_t>(0x80 | (padding != 0 ? 0x20 : 0) | (count & 0x1F)), type, 0, 0});
    p.insert(p.end(), body.begin(), body.end());
    for (uint8_t i = 0; i < padding; ++i) {
        p.push_back(i + 1 == padding ? padding : 0);
    }
    // RTCP gives the length in 32-bit words less one: a packet of 8 bytes says 1, a bare header 0.
    // Body plus padding must be a multiple of four, or the division cuts the remainder off and the
    // length is short.
    const auto words = static_cast<uint16_t>(p.size() / 4 - 1);
    p[2] = static_cast<uint8_t>(words >> 8);
    p[3] = static_cast<uint8_t>(words);
    return p;
}

Bytes Join(const std::vector<Bytes> &parts)
{
    Bytes out;
    for (const Bytes &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Builds a standard block of 24 bytes. The lost count takes three bytes after the one-byte
// fraction, so the top byte of the argument is dropped.
Bytes ReportBlock(uint32_t ssrc, uint8_t fraction, uint32_t lost, uint32_t highest, uint32_t jitter, uint32_t lsr,
                  uint32_t dlsr)
{
    Bytes b;
    Put32(b, ssrc);
    b.push_back(fraction);
    Append(b, {static_cast<uint8_t>(lost >> 16), static_cast<uint8_t>(lost >> 8), static_cast<uint8_t>(lost)});
    Put32(b, highest);
    Put32(b, jitter);
    Put32(b, lsr);
    Put32(b, dlsr);
    return b;
}

// A receiver report takes its count from the number of blocks. Without blocks it is 8 bytes: the
// header and the sender's SSRC.
Bytes Rr(uint32_t sender, const std::vector<Bytes> &blocks, uint8_t padding = 0)
{
    Bytes body;
    Put32(body, sender);
    for (const Bytes &b : blocks) {
        body.insert(body.end(), b.begin(), b.end());
    }
    return Packet(static_cast<uint8_t>(blocks.size()), 201, body, padding);
}

// The five fixed words are the sender information: NTP seconds and fraction, RTP timestamp, packet
// count, octet count. Without blocks the packet is 4 + 4 + 20 = 28 bytes, the least the parser
// accepts for an SR. The header count comes from the caller.
Bytes Sr(uint32_t sender, const std::vector<Bytes> &blocks, uint8_t count)
{
    Bytes body;
    Put32(body, sender);
    for (uint32_t v : {0x83AA7E80U, 0x80000000U, 90000U, 10U, 12000U}) {
        Put32(body, v);
    }
    for (const Bytes &b : blocks) {
        body.insert(body.end(), b.begin(), b.end());
    }
    return Packet(count, 200, body);
}

// Feedback packets carry their format where reports carry the count. Without further data they are
// 12 bytes: header, sender and media SSRC.
Bytes Feedback(uint8_t type, uint8_t format, uint32_t sender, uint32_t media, const Bytes &fci = {})
{
    Bytes body;
    Put32(body, sender);
    Put32(body, media);
    body.insert(body.end(), fci.begin(), fci.end());
    return Packet(format, type, body);
}

// Builds the private block of 84 bytes: 0x01, the letters ARQ, the length 84 in two bytes, and
// from offset 32 base, mask and SSRC, highest byte first; the rest is zero. The leading 0x01 has
// version bits 0, so an ordinary RTCP header check refuses it.
Bytes Arq(uint32_t base, uint32_t mask, uint32_t ssrc)
{
    Bytes b(84, 0);
    const uint8_t head[] = {0x01, 'A', 'R', 'Q', 0, 84};
    std::copy(head, head + sizeof(head), b.begin());
    const uint32_t words[] = {base, mask, ssrc};
    for (size_t w = 0; w < 3; ++w) {
        for (size_t k = 0; k < 4; ++k) {
            b[32 + 4 * w + k] = static_cast<uint8_t>(words[w] >> (24 - 8 * k));
        }
    }
    return b;
}

// Collects the item types of a whole walk. The limit of 1000 turns a parser that stops advancing
// into a failed comparison instead of an endless loop. Tests read Packet() afterwards for the
// fields of the last item.
std::vector<uint32_t> Walk(RTCPParserV2 &parser)
{
    std::vector<uint32_t> types;
    for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE && types.size() < 1000; t = parser.Iterate()) {
        types.push_back(t);
    }
    return types;
}

// Installs a searchable debug log for each test. Lines gather over the whole test, so those that
// loop over cases and check a text per case clear the log first.
class RtcpParserTest : public ::testing::Test {
protected:
    void SetUp() override { vrtp_test::TestLog::Install(VRTP_LOG_DEBUG); }
    void TearDown() override { vrtp_test::TestLog::Install(VRTP_LOG_NONE); }
    static bool Logged(const std::string &text) { return vrtp_test::TestLog::Get().Contains(text); }
};

TEST_F(RtcpParserTest, Validation)
{
    const Bytes rr = Rr(7, {});
    // An APP packet of 12 bytes. It appears in the cases twice, since it can open a buffer only
    // when the reduced form is allowed.
    const Bytes app = Packet(1, 204, {0, 0, 0, 7, 'T', 'E', 'S', 'T'});
    struct Case {
        Bytes bytes;
        bool reduced;
        bool valid;
    };
    // The reduced flag lifts just the rule that an SR or RR comes first; the version and type
    // checks still apply with it set. An ARQ block is accepted even with the flag off, and three
    // bytes are too few for a header.
    const Case cases[] = {
        {{0x80, 201, 0}, true, false},
        {rr, false, true},
        {app, false, false},
        {app, true, true},
        {Arq(5, 1, 9), false, true},
        {{0x40, 201, 0, 1, 0, 0, 0, 7}, true, false},  // version 1
        {{0x80, 191, 0, 1, 0, 0, 0, 7}, true, false},  // type below 192
    };
    for (const Case &c : cases) {
        RTCPParserV2 parser(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.reduced);
        EXPECT_EQ(parser.IsValid(), c.valid) << ::testing::PrintToString(c.bytes);
        if (!c.valid) {
            // Walking a refused buffer must give nothing, so a caller that skips IsValid gets an
            // empty walk.
            EXPECT_EQ(parser.Begin(), vrtp::RTCP_ITEM_NONE);
        }
    }
    EXPECT_TRUE(Logged("Check fail PT:191 "));
    EXPECT_TRUE(Logged("INVALID, header.PT:204 != RTCP_PT_SR:200 && != RTCP_PT_RR:201"));
    // A null pointer is refused even though the length claims 10 bytes.
    RTCPParserV2 none(nullptr, 10, true);
    EXPECT_FALSE(none.IsValid());
    EXPECT_TRUE(Logged("INVALID, m_rtcpData == NULL"));
    // A buffer that is one ARQ block yields it.
    const Bytes arq = Arq(1000, 0x5, 0xAB);
    RTCPParserV2 parser(arq.data(), static_cast<uint32_t>(arq.size()), true);
    EXPECT_EQ(Walk(parser), (std::vector<uint32_t>{vrtp::RTCP_ITEM_ARQ}));
    EXPECT_EQ(parser.Packet().arq.base, 1000U);
    EXPECT_EQ(parser.Packet().arq.mask, 5U);
}

TEST_F(RtcpParserTest, CommonHeaderPadding)
{
    Bytes bad = Rr(7, {}, 4);
    // The packet is 4 + 4 + 4 = 12 bytes, so a padding of 12 would cover its own header.
    bad.back() = 12;  // not below the packet length
    vrtp::RTCPCommonHeader header{};
    // Preset to 99 to show that the parser writes the padding even when it refuses the packet.
    uint16_t padding = 99;
    EXPECT_FALSE(vrtp::RTCPParseCommonHeader(bad.data(), bad.data() + bad.size(), padding, 1500, header));
    EXPECT_EQ(padding, 0);
    EXPECT_TRUE(Logged("Check fail len is abnormal."));
    // The packet is 40 bytes: header 4, sender 4, one block of 24, padding 8. The length field
    // counts the padding, so lengthInOctets is 40 too.
    const Bytes good = Rr(7, {ReportBlock(1, 2, 3, 4, 5, 6, 7)}, 8);
    ASSERT_TRUE(vrtp::RTCPParseCommonHeader(good.data(), good.data() + good.size(), padding, 1500, header));
    EXPECT_EQ(padding, 8);
    EXPECT_EQ(header.lengthInOctets, good.size());
    EXPECT_EQ(header.count, 1);
    EXPECT_EQ(header.padding, 1U);
    // Fewer bytes than the length says, more than the maximum, too short.
    EXPECT_FALSE(vrtp::RTCPParseCommonHeader(good.data(), good.data() + good.size() - 1, padding, 1500, header));
    // The maximum passed here is 10, below the 40 bytes of the packet.
    EXPECT_FALSE(vrtp::RTCPParseCommonHeader(good.data(), good.data() + good.size(), padding, 10, header));
    // Three bytes cannot hold the common header of four.
    EXPECT_FALSE(vrtp::RTCPParseCommonHeader(good.data(), good.data() + 3, padding, 1500, header));
    // A padded receiver report still gives its block.
    RTCPParserV2 parser(good.data(), static_cast<uint32_t>(good.size()), true);
    EXPECT_EQ(Walk(parser), (std::vector<uint32_t>{vrtp::RTCP_ITEM_RR, vrtp::RTCP_ITEM_REPORT_BLOCK}));
    EXPECT_EQ(parser.Packet().reportBlock.delaySinceLastSr, 7U);
}

TEST_F(RtcpParserTest, ReportBlocksInBothLayouts)
{
    // One to four blocks, so that the split into full and short blocks below is tried with even
    // and odd counts.
    for (uint8_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(static_cast<int>(n));
        std::vector<Bytes> blocks;
        for (uint8_t i = 0; i < n; ++i) {
            // The values differ per block, and 0x010203 has three different bytes, so a swapped
            // byte order or a block read twice shows up.
            blocks.push_back(ReportBlock(100 + i, i, 0x010203 + i, 5000 + i, 30 + i, 0xAABB0000 + i, 65536U * i));
        }
        // Standard blocks, as any peer sends them, then a PLI that must still be read.
        for (bool sr : {false, true}) {
            const Bytes compound =
                Join({sr ? Sr(7, blocks, n) : Rr(7, blocks), Feedback(206, 1, 7, 8)});
            RTCPParserV2 parser(compound.data(), static_cast<uint32_t>(compound.size()), true);
            std::vector<uint32_t> expected = {sr ? vrtp::RTCP_ITEM_SR : vrtp::RTCP_ITEM_RR};
            expected.insert(expected.end(), n, vrtp::RTCP_ITEM_REPORT_BLOCK);
            // The PLI is found only if the parser has used up exactly the bytes of the report
            // before it.
            expected.push_back(vrtp::RTCP_ITEM_PLI);
            std::vector<vrtp::RtcpReportBlockItem> seen;
            std::vector<uint32_t> types;
            for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE; t = parser.Iterate()) {
                types.push_back(t);
                if (t == vrtp::RTCP_ITEM_REPORT_BLOCK) {
                    // Copied at once, because the next Iterate moves the parser on to another
                    // item.
                    seen.push_back(parser.Packet().reportBlock);
                } else if (t == vrtp::RTCP_ITEM_SR) {
                    EXPECT_EQ(parser.Packet().sr.ntpSeconds, 0x83AA7E80U);
                    EXPECT_EQ(parser.Packet().sr.octetCount, 12000U);
                    EXPECT_EQ(parser.Packet().sr.reportCount, n);
                }
            }
            EXPECT_EQ(types, expected);
            // Guards the indexing below, should fewer blocks have been reported.
            ASSERT_EQ(seen.size(), n);
            for (uint8_t i = 0; i < n; ++i) {
                EXPECT_EQ(seen[i].ssrc, 100U + i);
                EXPECT_EQ(seen[i].fractionLost, i);
                EXPECT_EQ(seen[i].cumulativeLost, 0x010203U + i);
                EXPECT_EQ(seen[i].extendedHighestSeq, 5000U + i);
                EXPECT_EQ(seen[i].jitter, 30U + i);
                EXPECT_EQ(seen[i].lastSr, 0xAABB0000U + i);
                EXPECT_EQ(seen[i].delaySinceLastSr, 65536U * i);
            }
        }
        // The stack's own layout: the last half of the count as 8-byte blocks.
        const uint8_t ext = n / 2;
        std::vector<Bytes> mixed(blocks.begin(), blocks.begin() + (n - ext));
        for (uint8_t i = 0; i < ext; ++i) {
            Bytes e;
            // SSRCs from 900 up keep the short blocks apart from the full ones, which start at
            // 100.
            Put32(e, 900 + i);
            // Four values packed in 32 bits, 8 + 4 + 12 + 8 of them: 11 A2 34 56 reads as 0x11,
            // 0xA, 0x234 and 0x56.
            Append(e, {0x11, 0xA2, 0x34, 0x56});
            mixed.push_back(e);
        }
        // The header count is n as in the standard layout, but the body is shorter: for n = 2 the
        // blocks take 24 + 8 = 32 bytes instead of 48.
        const Bytes compound = Join({Sr(7, mixed, n), Feedback(206, 1, 7, 8)});
        RTCPParserV2 parser(compound.data(), static_cast<uint32_t>(compound.size()), true);
        std::vector<uint32_t> expected = {vrtp::RTCP_ITEM_SR};
        expected.insert(expected.end(), n - ext, vrtp::RTCP_ITEM_REPORT_BLOCK);
        expected.insert(expected.end(), ext, vrtp::RTCP_ITEM_EXT_REPORT_BLOCK);
        expected.push_back(vrtp::RTCP_ITEM_PLI);
        std::vector<uint32_t> types;
        for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE; t = parser.Iterate()) {
            types.push_back(t);
            if (t == vrtp::RTCP_ITEM_EXT_REPORT_BLOCK) {
                const vrtp::RtcpExtReportBlockItem &e = parser.Packet().extReportBlock;
                EXPECT_GE(e.ssrc, 900U);
                EXPECT_EQ(e.value1, 0x11);
                EXPECT_EQ(e.value2, 0xA);
                EXPECT_EQ(e.value3, 0x234);
                EXPECT_EQ(e.value4, 0x56);
            }
        }
        EXPECT_EQ(types, expected);
    }
}

TEST_F(RtcpParserTest, ShortPacketsAreSkippedOrEndTheWalk)
{
    const Bytes pli = Feedback(206, 1, 1, 2);
    struct Case {
        Bytes first;
        std::vector<uint32_t> types;
        const char *log;
    };
    // Header plus 20 bytes, four short of the sender information an SR must hold.
    Bytes shortSr = Packet(0, 200, Bytes(20, 0));  // 24 bytes
    // Each packet's length field agrees with its bytes; what is wrong is the content. Apart from
    // SR and RR, the parser steps over such a packet by that length and still reports the PLI
    // behind it.
    const Case cases[] = {
        {shortSr, {}, "INVALID, length 24 < 28"},                  // a failed SR ends the walk
        {Packet(0, 201, {}), {}, "INVALID, length 4 < 8"},          // so does a failed RR
        {Packet(1, 202, {}), {vrtp::RTCP_ITEM_PLI}, "ParseSDES Packet fail!"},
        {Packet(1, 205, {0, 0, 0, 1}), {vrtp::RTCP_ITEM_PLI}, "INVALID, length 8 < 12"},
        {Packet(1, 207, {}), {vrtp::RTCP_ITEM_PLI}, "Parse XR Packet fail!"},
        {Packet(1, 204, {0, 0, 0, 1}), {vrtp::RTCP_ITEM_PLI}, "ParseAPP Packet fail!"},
        {Packet(0, 192, {}), {vrtp::RTCP_ITEM_PLI}, "parse FIR Packet fail!"},
        {Packet(0, 203, {}), {vrtp::RTCP_ITEM_PLI}, "ParseBYE Packet fail!"},
        {Packet(0, 195, {1, 2, 3, 4}), {vrtp::RTCP_ITEM_PLI}, ""},  // an unknown type is passed over
        {Feedback(205, 2, 1, 2), {vrtp::RTCP_ITEM_PLI}, "INVALID, header.IC 2"},
        {Feedback(206, 5, 1, 2), {vrtp::RTCP_ITEM_PLI}, "INVALID, header.IC 5"},
        {Feedback(205, 6, 1, 2), {vrtp::RTCP_ITEM_PLI}, "INVALID, header.IC 6"},
    };
    for (const Case &c : cases) {
        // Without this, a line logged by an earlier case could satisfy the check of a later one.
        vrtp_test::TestLog::Get().Clear();
        const Bytes compound = Join({c.first, pli});
        RTCPParserV2 parser(compound.data(), static_cast<uint32_t>(compound.size()), true);
        // Validity rests on the first header, so a packet too short for its type still passes here
        // and fails during the walk.
        ASSERT_TRUE(parser.IsValid()) << c.log;
        std::vector<uint32_t> types = Walk(parser);
        // An item for the report itself is tolerated but not required; the comparison covers what
        // comes after it.
        if (!types.empty() && (types[0] == vrtp::RTCP_ITEM_SR || types[0] == vrtp::RTCP_ITEM_RR)) {
            types.erase(types.begin());
        }
        EXPECT_EQ(types, c.types) << c.log;
        EXPECT_TRUE(std::string(c.log).empty() || Logged(c.log)) << c.log;
    }
}

TEST_F(RtcpParserTest, SdesChunks)
{
    // Ends the items with a zero byte and fills up to a multiple of four. The SSRC is four bytes
    // itself and need not be counted: the item "VME" is 5 bytes, 6 with the end byte, 8 after
    // filling.
    auto chunk = [](uint32_t ssrc, const std::vector<Bytes> &items) {
        Bytes c;
        Put32(c, ssrc);
        size_t itemBytes = 0;
        for (const Bytes &i : items) {
            c.insert(c.end(), i.begin(), i.end());
            itemBytes += i.size();
        }
        c.push_back(0);
        ++itemBytes;
        while (itemBytes % 4 != 0) {
            c.push_back(0);
            ++itemBytes;
        }
        return c;
    };
    // An SDES item is type, text length and text. Type 1 is the CNAME, the one a chunk needs to be
    // reported.
    auto item = [](uint8_t type, const std::string &text) {
        Bytes i;
        i.reserve(2 + text.size());
        Append(i, {type, static_cast<uint8_t>(text.size())});
        i.insert(i.end(), text.begin(), text.end());
        return i;
    };
    // A private item (type 8) has a prefix with its own length byte, which the item length
    // includes: "RTT" with "120" has length 1 + 3 + 3 = 7.
    auto priv = [](const std::string &prefix, const std::string &value) {
        Bytes i;
        i.reserve(3 + prefix.size() + value.size());
        Append(i, {8, static_cast<uint8_t>(1 + prefix.size() + value.size()), static_cast<uint8_t>(prefix.size())});
        i.insert(i.end(), prefix.begin(), prefix.end());
        i.insert(i.end(), value.begin(), value.end());
        return i;
    };
    auto sdes = [](const std::vector<Bytes> &chunks) {
        return Packet(static_cast<uint8_t>(chunks.size()), 202, Join(chunks));
    };
    const Bytes rr = Rr(3, {});
    struct Case {
        Bytes sdes;
        std::vector<uint32_t> ssrcs;  // chunks reported
        std::vector<std::string> cnames;
        uint32_t rtt;                 // of the last chunk
    };
    // The "RTT" item is read as decimal text, empty meaning 0 and other prefixes being ignored. A
    // stray letter in the number, or a percent sign, backslash or vertical bar in the CNAME, costs
    // the whole chunk, while the brace, 0x7B, still passes.
    const Case cases[] = {
        {sdes({chunk(11, {item(1, "VME")})}), {11}, {"VME"}, 0},
        // Several chunks; one without a CNAME is passed over.
        {sdes({chunk(11, {item(1, "a@b")}), chunk(12, {item(2, "name")}), chunk(13, {item(1, "c{d")})}),
         {11, 13}, {"a@b", "c{d"}, 0},
        {sdes({chunk(11, {item(1, "VME"), priv("RTT", "120")})}), {11}, {"VME"}, 120},
        {sdes({chunk(11, {item(1, "VME"), priv("RTT", "")})}), {11}, {"VME"}, 0},
        {sdes({chunk(11, {item(1, "VME"), priv("XYZ", "9")})}), {11}, {"VME"}, 0},
        {sdes({chunk(11, {item(1, "VME"), priv("RTT", "12a")})}), {}, {}, 0},
        {sdes({chunk(11, {item(1, "50%")})}), {}, {}, 0},
        {sdes({chunk(11, {item(1, "a\\b")})}), {}, {}, 0},
        {sdes({chunk(11, {item(1, "x|y")})}), {}, {}, 0},  // 0x7C is above the range
        {sdes({chunk(11, {item(1, std::string(200, 'q'))})}), {11}, {std::string(200, 'q')}, 0},
    };
    for (const Case &c : cases) {
        // The report in front makes the compound valid without the reduced form; the one behind
        // shows that the walk goes on after a refused chunk.
        const Bytes compound = Join({rr, c.sdes, rr});
        RTCPParserV2 parser(compound.data(), static_cast<uint32_t>(compound.size()), false);
        std::vector<uint32_t> ssrcs;
        std::vector<std::string> cnames;
        uint32_t rtt = 0;
        int rrs = 0;
        for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE; t = parser.Iterate()) {
            if (t == vrtp::RTCP_ITEM_SDES_CHUNK) {
                const vrtp::RtcpSdesChunkItem &ch = parser.Packet().sdesChunk;
                ssrcs.push_back(ch.ssrc);
                // Built from pointer and length, so the comparison does not depend on a
                // terminating zero.
                cnames.emplace_back(ch.cname, ch.cnameLength);
                rtt = ch.rtt;
            }
            rrs += t == vrtp::RTCP_ITEM_RR ? 1 : 0;
        }
        EXPECT_EQ(ssrcs, c.ssrcs) << ::testing::PrintToString(c.sdes);
        EXPECT_EQ(cnames, c.cnames);
        EXPECT_EQ(rtt, c.rtt);
        EXPECT_EQ(rrs, 2) << "the packet after the SDES is read";
    }
}

TEST_F(RtcpParserTest, ByeReportsTheFirstSsrc)
{
    Bytes body;
    Put32(body, 0x1111);
    Put32(body, 0x2222);
    // The BYE names two sources in its count and body, yet the walk gives a single item for it.
    const Bytes compound = Join({Rr(1, {}), Packet(2, 203, body), Feedback(206, 1, 1, 2)});
    RTCPParserV2 parser(compound.data(), static_cast<uint32_t>(compound.size()), false);
    EXPECT_EQ(Walk(parser), (std::vector<uint32_t>{vrtp::RTCP_ITEM_RR, vrtp::RTCP_ITEM_BYE, vrtp::RTCP_ITEM_PLI}));
    // The walk above ended on the PLI, so it is started again and stopped at the BYE, while the
    // parser still holds that item.
    parser.Begin();
    EXPECT_EQ(parser.Iterate(), vrtp::RTCP_ITEM_BYE);
    EXPECT_EQ(parser.Packet().bye.ssrc, 0x1111U);
}

TEST_F(RtcpParserTest, FeedbackMessages)
{
    Bytes nackFci;
    // The packet numbers pass 65535 and wrap: entry 3 is 65500 + 51 - 65536 = 15, and entry 39 is
    // 65500 + 663 - 65536 = 627 with the mask 39 * 3 = 117.
    for (uint16_t i = 0; i < 40; ++i) {
        Put16(nackFci, static_cast<uint16_t>(65500 + i * 17));
        Put16(nackFci, static_cast<uint16_t>(i * 3));
    }
    Bytes tmmbr;
    Put32(tmmbr, 0xDEAD);
    // exponent 3, mantissa 125000, overhead 300
    const uint32_t word = (3U << 26) | (125000U << 9) | 300U;
    // The rate is mantissa times two to the exponent: 125000 * 8 = 1000000 bit/s, reported as 1000
    // kbit/s. The fields take 6, 17 and 9 bits. The same bytes serve the TMMBR and the TMMBN.
    Put32(tmmbr, word);
    Bytes sli;
    // One slice entry in 32 bits: 13 for the first macroblock, 13 for the number, 6 for the
    // picture.
    Put32(sli, (1000U << 19) | (77U << 6) | 9U);
    Bytes rpsi;
    Put32(rpsi, 90000);
    Put32(rpsi, 93000);
    Bytes rpsiAck;
    Put32(rpsiAck, 90000);
    Bytes fir;
    Put32(fir, 0xBEEF);
    // Each FIR entry is 8 bytes: the SSRC, a sequence number of one byte and three zero bytes.
    Append(fir, {5, 0, 0, 0});
    Put32(fir, 0xCAFE);
    Append(fir, {6, 0, 0, 0});
    // The order here is the order expected below. The last PLI has the media SSRC 0x21 instead of
    // 0x20, so its value at the end of the list proves the walk got past everything before it.
    const Bytes compound = Join({Rr(1, {}), Feedback(205, 1, 0x10, 0x20, nackFci), Feedback(205, 3, 0x10, 0x20, tmmbr),
                                 Feedback(205, 4, 0x10, 0x20, tmmbr), Feedback(205, 5, 0x10, 0x20),
                                 Feedback(206, 1, 0x10, 0x20), Feedback(206, 2, 0x10, 0x20, sli),
                                 Feedback(206, 3, 0x10, 0x20, rpsi), Feedback(206, 6, 0x10, 0x20, rpsiAck),
                                 Feedback(206, 4, 0x10, 0x20, fir), Packet(0, 192, {0, 0, 0x12, 0x34}),
                                 Feedback(206, 1, 0x10, 0x21)});
    RTCPParserV2 parser(compound.data(), static_cast<uint32_t>(compound.size()), false);
    std::vector<uint32_t> types;
    std::vector<vrtp::RtcpNackItem> nacks;
    std::vector<uint32_t> values;
    for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE; t = parser.Iterate()) {
        types.push_back(t);
        const vrtp::RTCPPacket &p = parser.Packet();
        switch (t) {
            case vrtp::RTCP_ITEM_NACK:
                // The NACK header carries the sender in both fields.
                EXPECT_EQ(p.feedback.senderSsrc, 0x10U);
                EXPECT_EQ(p.feedback.mediaSsrc, 0x10U);
                break;
            case vrtp::RTCP_ITEM_NACK_ITEM:
                nacks.push_back(p.nack);
                break;
            case vrtp::RTCP_ITEM_TMMBR_ITEM:
            case vrtp::RTCP_ITEM_TMMBN_ITEM:
                EXPECT_EQ(p.tmmb.ssrc, 0xDEADU);
                EXPECT_EQ(p.tmmb.bitrateKbps, 1000U);
                EXPECT_EQ(p.tmmb.overhead, 300U);
                break;
            case vrtp::RTCP_ITEM_SLI_ITEM:
                EXPECT_EQ(p.sli.first, 1000);
                EXPECT_EQ(p.sli.number, 77);
                EXPECT_EQ(p.sli.pictureId, 9);
                break;
            case vrtp::RTCP_ITEM_PLI:
            case vrtp::RTCP_ITEM_FIR:
                values.push_back(p.feedback.mediaSsrc);
                break;
            case vrtp::RTCP_ITEM_RPSI:
            case vrtp::RTCP_ITEM_RPSI_ACK:
                // The header step of these messages has the same type as the steps for their
                // values, so RPSI comes three times for two values. The threshold keeps the header
                // steps out of the list.
                if (parser.Packet().rpsi.value >= 90000) {
                    values.push_back(p.rpsi.value);
                }
                break;
            case vrtp::RTCP_ITEM_FIR_ITEM:
                // Adding the sequence number to the SSRC lets one list entry check both: 0xBEEF +
                // 5 and 0xCAFE + 6.
                values.push_back(p.fir.ssrc + p.fir.sequenceNumber);
                break;
            case vrtp::RTCP_ITEM_H261_FIR:
                values.push_back(p.h261Fir.ssrc);
                break;
            default:
                break;
        }
    }
    // Messages with entries give one item for the header and one per entry. The RTPFB of format 5
    // and the PLI give the header item alone.
    std::vector<uint32_t> expected = {vrtp::RTCP_ITEM_RR, vrtp::RTCP_ITEM_NACK};
    expected.insert(expected.end(), 40, vrtp::RTCP_ITEM_NACK_ITEM);
    expected.insert(expected.end(),
                    {vrtp::RTCP_ITEM_TMMBR, vrtp::RTCP_ITEM_TMMBR_ITEM, vrtp::RTCP_ITEM_TMMBN,
                     vrtp::RTCP_ITEM_TMMBN_ITEM, vrtp::RTCP_ITEM_RTPFB_FMT5, vrtp::RTCP_ITEM_PLI, vrtp::RTCP_ITEM_SLI,
                     vrtp::RTCP_ITEM_SLI_ITEM, vrtp::RTCP_ITEM_RPSI, vrtp::RTCP_ITEM_RPSI, vrtp::RTCP_ITEM_RPSI,
                     vrtp::RTCP_ITEM_RPSI_ACK, vrtp::RTCP_ITEM_RPSI_ACK, vrtp::RTCP_ITEM_FIR,
                     vrtp::RTCP_ITEM_FIR_ITEM, vrtp::RTCP_ITEM_FIR_ITEM, vrtp::RTCP_ITEM_H261_FIR,
                     vrtp::RTCP_ITEM_PLI});
    EXPECT_EQ(types, expected);
    ASSERT_EQ(nacks.size(), 40U);
    EXPECT_EQ(nacks[0].pid, 65500);
    EXPECT_EQ(nacks[39].pid, static_cast<uint16_t>(65500 + 39 * 17));
    EXPECT_EQ(nacks[39].blp, 117);
    EXPECT_EQ(values, (std::vector<uint32_t>{0x20, 90000, 93000, 90000, 0x20, 0xBEEF + 5, 0xCAFE + 6, 0x1234, 0x21}));
    EXPECT_TRUE(Logged("RecRTCP_Nack_Log:PacketID[65500] BitMask[0x0]"));
    EXPECT_TRUE(Logged("Incoming Rtcp FIR Packet!"));
    EXPECT_TRUE(Logged("not support ParseH261FirItem"));
}

TEST_F(RtcpParserTest, ArqBlockBehindShortPackets)
{
    // Inside the PLI's declared length: PLI, ARQ, end.
    Bytes pliArq = Feedback(206, 1, 1, 2, Arq(4000, 0x3, 0x77));
    // This report does not appear in the expected types: the ARQ block ends the walk although a
    // well-formed packet follows.
    const Bytes after = Rr(9, {});
    Bytes compound = Join({Rr(1, {}), pliArq, after});
    RTCPParserV2 parser(compound.data(), static_cast<uint32_t>(compound.size()), false);
    EXPECT_EQ(Walk(parser), (std::vector<uint32_t>{vrtp::RTCP_ITEM_RR, vrtp::RTCP_ITEM_PLI, vrtp::RTCP_ITEM_ARQ}));
    EXPECT_EQ(parser.Packet().arq.base, 4000U);
    EXPECT_EQ(parser.Packet().arq.mask, 3U);
    // Asking again after the end still gives no item.
    EXPECT_EQ(parser.Iterate(), vrtp::RTCP_ITEM_NONE);
    // Behind an RTPFB of format 5 and an H.261 FIR too.
    for (const Bytes &first : {Feedback(205, 5, 1, 2, Arq(7, 1, 2)), Packet(0, 192, [] {
             // The body of the H.261 FIR is a 4-byte SSRC; the ARQ block follows it inside the
             // same declared length.
             Bytes b = {0, 0, 0, 5};
             const Bytes a = Arq(8, 1, 2);
             b.insert(b.end(), a.begin(), a.end());
             return b;
         }())}) {
        RTCPParserV2 p(first.data(), static_cast<uint32_t>(first.size()), true);
        const std::vector<uint32_t> types = Walk(p);
        // The first item differs between the two packets, so only the second is compared. The
        // assertion makes sure it exists.
        ASSERT_EQ(types.size(), 2U);
        EXPECT_EQ(types[1], vrtp::RTCP_ITEM_ARQ);
    }
    // Outside any declared length: the magic fails the version check.
    compound = Join({Rr(1, {}), Feedback(206, 1, 1, 2), Arq(4000, 3, 0x77)});
    // The ARQ block now stands where a packet header is expected. Its first byte 0x01 carries
    // version 0 instead of 2, so the walk stops after the PLI.
    RTCPParserV2 outside(compound.data(), static_cast<uint32_t>(compound.size()), false);
    EXPECT_EQ(Walk(outside), (std::vector<uint32_t>{vrtp::RTCP_ITEM_RR, vrtp::RTCP_ITEM_PLI}));
    // A short ARQ block inside the declared length ends the walk without an item.
    Bytes shortArq = Arq(1, 1, 1);
    // 40 of the 84 bytes: the magic and the length field are there, but the block ends before its
    // SSRC at offset 40.
    shortArq.resize(40);
    compound = Join({Feedback(206, 1, 1, 2, shortArq), after});
    RTCPParserV2 cut(compound.data(), static_cast<uint32_t>(compound.size()), true);
    EXPECT_EQ(Walk(cut), (std::vector<uint32_t>{vrtp::RTCP_ITEM_PLI}));
    // Other bytes inside a PLI's length are read as the next header.
    compound = Join({Feedback(206, 1, 1, 2, Rr(5, {}))});
    // The PLI declares 12 + 8 = 20 bytes, yet the walk goes on right after its 12 fixed ones and
    // finds the receiver report there.
    RTCPParserV2 inner(compound.data(), static_cast<uint32_t>(compound.size()), true);
    EXPECT_EQ(Walk(inner), (std::vector<uint32_t>{vrtp::RTCP_ITEM_PLI, vrtp::RTCP_ITEM_RR}));
}

TEST_F(RtcpParserTest, XrLossRle)
{
    Bytes body;
    Put32(body, 0x55);
    // A loss block of type 1 with the length 4. Its 16 bytes are 4 of block header, 4 of source
    // SSRC, 4 of sequence range and 4 of chunks, hence the chunkBytes of 4 below.
    Append(body, {1, 0, 0, 4});
    Put32(body, 0x66);
    Put16(body, 100);
    Put16(body, 130);
    Put16(body, 0xFFFF);
    Put16(body, 0xC000);
    const Bytes xr = Packet(0, 207, body);
    Bytes wrongType = body;
    // Offset 4 is the block type, right after the sender's SSRC. With type 4 the length 4 is read
    // as four words behind the block header.
    wrongType[4] = 4;
    const Bytes compound = Join({Rr(1, {}), xr, Packet(0, 207, wrongType), Rr(2, {})});
    RTCPParserV2 parser(compound.data(), static_cast<uint32_t>(compound.size()), false);
    std::vector<uint32_t> types;
    int items = 0;
    for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE; t = parser.Iterate()) {
        types.push_back(t);
        // The first XR gives two steps of the same type, its header and then the loss block. The
        // counter picks the second; the third belongs to the next packet, whose block is refused.
        if (t == vrtp::RTCP_ITEM_XR && items++ == 1) {
            const vrtp::RtcpLossRleItem &rle = parser.Packet().lossRle;
            EXPECT_EQ(rle.sourceSsrc, 0x66U);
            EXPECT_EQ(rle.beginSeq, 100);
            EXPECT_EQ(rle.endSeq, 130);
            ASSERT_EQ(rle.chunkBytes, 4);
            EXPECT_EQ(rle.chunks[0], 0xFF);
            EXPECT_EQ(rle.chunks[2], 0xC0);
        }
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{vrtp::RTCP_ITEM_RR, vrtp::RTCP_ITEM_XR, vrtp::RTCP_ITEM_XR,
                                            vrtp::RTCP_ITEM_XR, vrtp::RTCP_ITEM_RR}));
    // The second XR's block of type 4 claims 20 bytes where 16 are left.
    EXPECT_TRUE(Logged("INVALID, blockLength 4 "));
}

// One XR block: type, type-specific byte, the length field in words (or
// the body's own), the body.
Bytes XrBlock(uint8_t type, const Bytes &body, int words = -1)
{
    // The length counts the words behind the 4-byte block header, so a body of 8 bytes says 2.
    // Passing words makes the field disagree with the body, for the malformed cases.
    Bytes b = {type, 0};
    Put16(b, static_cast<uint16_t>(words >= 0 ? words : static_cast<int>(body.size() / 4)));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// A receiver reference time block: an NTP time in two words, 12 bytes with the block header.
Bytes Rrtr(uint32_t seconds, uint32_t fraction)
{
    Bytes body;
    Put32(body, seconds);
    Put32(body, fraction);
    return XrBlock(4, body);
}

// Serves both ways: to build the DLRR blocks and to hold what the parser reports, so the two can
// be compared field by field.
struct SubBlock {
    uint32_t ssrc, lastRr, delay;
};

// Packs all sub-blocks into one block of three words each: two of them give the length 6, an empty
// list the length 0.
Bytes Dlrr(const std::vector<SubBlock> &subs)
{
    Bytes body;
    for (const SubBlock &s : subs) {
        Put32(body, s.ssrc);
        Put32(body, s.lastRr);
        Put32(body, s.delay);
    }
    return XrBlock(5, body);
}

// An XR packet has no block count, so the header count is 0 and the parser must find the blocks by
// their own lengths.
Bytes Xr(uint32_t sender, const std::vector<Bytes> &blocks, uint8_t padding = 0)
{
    Bytes body;
    Put32(body, sender);
    for (const Bytes &b : blocks) {
        body.insert(body.end(), b.begin(), b.end());
    }
    return Packet(0, 207, body, padding);
}

// One packet with the items and the log text expected for it. An empty text means that the log is
// not checked.
struct XrCase {
    const char *name;
    Bytes xr;
    std::vector<uint32_t> items;  // after the XR header item
    std::vector<SubBlock> dlrr;   // the DLRR items, in order
    const char *log;
};

// Extended reports (RFC 3611) written byte by byte: the receiver reference
// time block (type 4, 12 bytes) is one item, a DLRR block (type 5) one item
// per 12-byte sub-block, each carrying the XR packet's sender; other block
// types, and RRTR or DLRR blocks of a length their type does not have, are
// stepped over by their length; a block longer than its packet (less its
// padding) ends the packet; the packets after it are still read.
TEST_F(RtcpParserTest, XrReceiverReferenceTimeAndDlrr)
{
    using vrtp::RTCP_ITEM_XR_DLRR;
    using vrtp::RTCP_ITEM_XR_RRTR;
    const Bytes rrtr = Rrtr(0x83AA7E80, 0x80000000);
    // The delay is in units of 1/65536 s: 0x00018000 = 98304 stands for 1.5 s. The other sub-block
    // has the delay 0 and must be reported just the same.
    const SubBlock a{0xAAAA, 0x7E808000, 0x00018000};
    const SubBlock b{0xBBBB, 0x12345678, 0};
    const Bytes unknown = XrBlock(9, {1, 2, 3, 4});
    // In the case of padding that is no room, the block claims 6 words = 24 bytes but has 12. With
    // the 16 bytes of padding there would be 28, so it is refused only if the parser takes the
    // padding off first.
    const XrCase cases[] = {
        {"Rrtr", Xr(0x55, {rrtr}), {RTCP_ITEM_XR_RRTR}, {}, ""},
        {"DlrrWithTwoSubBlocks", Xr(0x55, {Dlrr({a, b})}), {RTCP_ITEM_XR_DLRR, RTCP_ITEM_XR_DLRR}, {a, b}, ""},
        {"RrtrThenDlrr", Xr(0x55, {rrtr, Dlrr({b})}), {RTCP_ITEM_XR_RRTR, RTCP_ITEM_XR_DLRR}, {b}, ""},
        {"DlrrThenRrtr", Xr(0x55, {Dlrr({a}), rrtr}), {RTCP_ITEM_XR_DLRR, RTCP_ITEM_XR_RRTR}, {a}, ""},
        {"UnknownTypeSteppedOver", Xr(0x55, {unknown, rrtr, unknown}), {RTCP_ITEM_XR_RRTR}, {},
         "XR block type 9 length 1 skipped"},
        {"RrtrOfAnotherLengthSteppedOver", Xr(0x55, {XrBlock(4, Bytes(12, 7)), Dlrr({a})}), {RTCP_ITEM_XR_DLRR}, {a},
         "XR block type 4 length 3 skipped"},
        {"DlrrNotThreeWordsASubBlock", Xr(0x55, {XrBlock(5, Bytes(8, 7)), rrtr}), {RTCP_ITEM_XR_RRTR}, {},
         "XR block type 5 length 2 skipped"},
        {"EmptyDlrr", Xr(0x55, {XrBlock(5, {}), rrtr}), {RTCP_ITEM_XR_RRTR}, {}, "XR block type 5 length 0 skipped"},
        {"BlockLongerThanThePacket", Xr(0x55, {XrBlock(4, Bytes(8, 0), 200)}), {}, {}, "INVALID, blockLength 200 "},
        {"DlrrLongerThanThePacketAfterAnRrtr", Xr(0x55, {rrtr, XrBlock(5, Bytes(12, 0), 6)}), {RTCP_ITEM_XR_RRTR}, {},
         "INVALID, blockLength 6 "},
        {"PaddingIsNoBlock", Xr(0x55, {rrtr}, 4), {RTCP_ITEM_XR_RRTR}, {}, ""},
        {"PaddingIsNotRoomForABlock", Xr(0x55, {XrBlock(5, Bytes(12, 0), 6)}, 16), {}, {}, "INVALID, blockLength 6 "},
        {"HeaderOnly", Xr(0x55, {}), {}, {}, ""},
    };
    for (const XrCase &c : cases) {
        SCOPED_TRACE(c.name);
        vrtp_test::TestLog::Get().Clear();
        const Bytes compound = Join({Rr(1, {}), c.xr, Rr(2, {})});
        RTCPParserV2 parser(compound.data(), static_cast<uint32_t>(compound.size()), false);
        ASSERT_TRUE(parser.IsValid());
        std::vector<uint32_t> types;
        std::vector<SubBlock> subs;
        // The limit ends the loop if the parser stops advancing; the type list then fails to
        // match.
        for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE && types.size() < 100; t = parser.Iterate()) {
            types.push_back(t);
            const vrtp::RTCPPacket &item = parser.Packet();
            if (t == RTCP_ITEM_XR_RRTR) {
                EXPECT_EQ(item.rrtr.ssrc, 0x55U);
                EXPECT_EQ(item.rrtr.ntpSeconds, 0x83AA7E80U);
                EXPECT_EQ(item.rrtr.ntpFraction, 0x80000000U);
            } else if (t == RTCP_ITEM_XR_DLRR) {
                EXPECT_EQ(item.dlrr.ssrc, 0x55U);
                subs.push_back({item.dlrr.receiverSsrc, item.dlrr.lastRr, item.dlrr.delaySinceLastRr});
            } else if (t == vrtp::RTCP_ITEM_RR) {
                // The type was added just before, so the size is 1 exactly for the report in
                // front, from sender 1. The report behind the XR comes from sender 2.
                EXPECT_EQ(item.rr.senderSsrc, types.size() == 1 ? 1U : 2U);
            }
        }
        std::vector<uint32_t> expected = {vrtp::RTCP_ITEM_RR, vrtp::RTCP_ITEM_XR};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        // Expected in each case, the malformed ones included: a bad block costs the rest of its
        // own packet but not the next packet.
        expected.push_back(vrtp::RTCP_ITEM_RR);
        EXPECT_EQ(types, expected);
        // The counts must agree before the loop indexes both lists.
        ASSERT_EQ(subs.size(), c.dlrr.size());
        for (size_t i = 0; i < subs.size(); ++i) {
            EXPECT_EQ(subs[i].ssrc, c.dlrr[i].ssrc);
            EXPECT_EQ(subs[i].lastRr, c.dlrr[i].lastRr);
            EXPECT_EQ(subs[i].delay, c.dlrr[i].delay);
        }
        EXPECT_TRUE(std::string(c.log).empty() || Logged(c.log)) << c.log;
    }
}

TEST_F(RtcpParserTest, AppItemHoldsOnlyItsPacketsData)
{
    Bytes body;
    Put32(body, 0x99);
    Append(body, {'V', 'L', 'R', 'L'});
    for (uint8_t i = 0; i < 12; ++i) {
        // The values 1 to 12 contain no zero, so data cut short or shifted shows in the first and
        // last byte.
        body.push_back(static_cast<uint8_t>(i + 1));
    }
    // 4 + 8 + 12 + 4 = 28 bytes. The 4 bytes of padding are inside the packet length but must not
    // be in the item, whose length is 12 and not 16.
    const Bytes app = Packet(21, 204, body, 4);  // with 4 bytes of padding
    const Bytes compound = Join({Rr(1, {}), app, Rr(2, {})});
    RTCPParserV2 parser(compound.data(), static_cast<uint32_t>(compound.size()), false);
    std::vector<uint32_t> types;
    for (uint32_t t = parser.Begin(); t != vrtp::RTCP_ITEM_NONE; t = parser.Iterate()) {
        types.push_back(t);
        if (t == vrtp::RTCP_ITEM_APP) {
            EXPECT_EQ(parser.Packet().app.subType, 21);
            EXPECT_EQ(parser.Packet().app.name, 0x564C524CU);
        } else if (t == vrtp::RTCP_ITEM_APP_ITEM) {
            const vrtp::RtcpAppDataItem &data = parser.Packet().appData;
            ASSERT_EQ(data.length, 12);
            EXPECT_EQ(data.data[0], 1);
            EXPECT_EQ(data.data[11], 12);
        } else if (t == vrtp::RTCP_ITEM_RR) {
            // Holds for both reports, whose senders are 1 and 2.
            EXPECT_NE(parser.Packet().rr.senderSsrc, 0U);
        }
    }
    EXPECT_EQ(types, (std::vector<uint32_t>{vrtp::RTCP_ITEM_RR, vrtp::RTCP_ITEM_APP, vrtp::RTCP_ITEM_APP_ITEM,
                                            vrtp::RTCP_ITEM_RR}));
    // An APP without data gives no item; the next packet is read.
    const Bytes empty = Join({Rr(1, {}), Packet(2, 204, {0, 0, 0, 1, 'T', 'A', 'L', 'K'}), Rr(2, {})});
    RTCPParserV2 bare(empty.data(), static_cast<uint32_t>(empty.size()), false);
    // A header and 8 bytes of SSRC and name are a complete APP, so the walk reports it and goes
    // on.
    EXPECT_EQ(Walk(bare), (std::vector<uint32_t>{vrtp::RTCP_ITEM_RR, vrtp::RTCP_ITEM_APP, vrtp::RTCP_ITEM_RR}));
}

TEST_F(RtcpParserTest, PacketWalker)
{
    const Bytes compound = Join({Rr(1, {ReportBlock(1, 2, 3, 4, 5, 6, 7)}), Feedback(206, 1, 1, 2),
                                 Packet(0, 203, {0, 0, 0, 1})});
    // Unlike the parser, this walker goes from header to header and does not look into the bodies:
    // 32 + 12 + 8 bytes give three steps.
    vrtp::RTCPPacketIterator walker(compound.data(), static_cast<uint16_t>(compound.size()));
    std::vector<uint8_t> seen;
    for (const vrtp::RTCPCommonHeader *h = walker.Begin(); h != nullptr; h = walker.Iterate()) {
        seen.push_back(h->packetType);
        EXPECT_EQ(walker.Current(), h);
    }
    EXPECT_EQ(seen, (std::vector<uint8_t>{201, 206, 203}));
    // Once the walk has ended there is no current packet, so a caller must not use Current()
    // without a null check.
    EXPECT_EQ(walker.Current(), nullptr);
    // A packet claiming more than the buffer holds ends the walk.
    Bytes cut = compound;
    // The BYE still declares 8 bytes, but 6 are left. The two packets before it are whole and are
    // still returned.
    cut.resize(cut.size() - 2);
    vrtp::RTCPPacketIterator short_(cut.data(), static_cast<uint16_t>(cut.size()));
    seen.clear();
    for (const vrtp::RTCPCommonHeader *h = short_.Begin(); h != nullptr; h = short_.Iterate()) {
        seen.push_back(h->packetType);
    }
    EXPECT_EQ(seen, (std::vector<uint8_t>{201, 206}));
}

}  // namespace
