#include "overlay/qtn_pkt_hdl.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "qtn_fixture.h"

namespace {

using qtn_test::Ipv4;
using qtn_test::QtnTest;

using Bytes = std::vector<uint8_t>;

// The fields of a version-0 header a case may change.
struct V0 {
    uint16_t flags = QTN_FLAG_O;
    bool noDigest = true;
    uint8_t hmacId = 0;
    std::optional<uint16_t> payloadLen;  // declared; the real payload size when unset
    int8_t firstSegment = -1;
    int8_t segmentLeft = -1;
    uint64_t gid = 0;
    Bytes options;
    size_t payload = 10;
};

Bytes OverlayOption(const char *srcIp, uint16_t srcPort, const char *dstIp, uint16_t dstPort)
{
    Bytes opt(12);
    const struct sockaddr_in src = Ipv4(srcIp, srcPort);
    const struct sockaddr_in dst = Ipv4(dstIp, dstPort);
    std::memcpy(opt.data(), &src.sin_port, 2);
    std::memcpy(opt.data() + 2, &dst.sin_port, 2);
    std::memcpy(opt.data() + 4, &dst.sin_addr, 4);
    std::memcpy(opt.data() + 8, &src.sin_addr, 4);
    return opt;
}

Bytes ValidOverlay()
{
    return OverlayOption("192.168.1.7", 4000, "10.0.0.2", 5000);
}

Bytes MulticastOption(const char *srcIp, uint16_t srcPort)
{
    Bytes opt(14, 0);
    const struct sockaddr_in src = Ipv4(srcIp, srcPort);
    std::memcpy(opt.data(), &src.sin_port, 2);
    std::memcpy(opt.data() + 2, &src.sin_addr, 4);
    opt[13] = 1;
    return opt;
}

Bytes Concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Build(const V0 &v)
{
    Bytes head(20, 0);
    head[0] = 0x00;
    head[1] = 255;
    qtn_put_be16(&head[2], v.flags);
    head[7] = static_cast<uint8_t>((v.noDigest ? 0x80 : 0) | (v.hmacId & 0x7F));
    qtn_put_be16(&head[8], v.payloadLen.value_or(static_cast<uint16_t>(v.payload)));
    head[10] = static_cast<uint8_t>(v.firstSegment);
    head[11] = static_cast<uint8_t>(v.segmentLeft);
    qtn_put_be64(&head[12], v.gid);
    Bytes out = Concat(head, v.options);
    if (!v.noDigest) {
        out.resize(out.size() + 32, 0);
    }
    Bytes payload(v.payload, 0xAB);
    if (v.payload >= 40) {
        payload[32] = AF_INET;  // a measurement body's address family
        payload[33] = 3;
    }
    return Concat(out, payload);
}

Bytes V1(size_t payload, uint16_t flags = QTN_FLAG_O)
{
    Bytes out{0x01, 0xFF, 0, 0};
    qtn_put_be16(&out[2], flags);
    out.resize(4 + payload, 0x5A);
    return out;
}

struct ParseCase {
    const char *name;
    Bytes datagram;
    int relay;
    uint32_t result;                      // 0 rejected, QTN_MEASURE_CONSUMED, or the header length
    std::vector<const char *> logPieces;  // every one must appear
    std::optional<std::pair<const char *, uint16_t>> sender;
};

V0 With(void (*change)(V0 &))
{
    V0 v;
    v.options = ValidOverlay();
    change(v);
    return v;
}

std::vector<ParseCase> ParseCases()
{
    std::vector<ParseCase> cases;
    cases.push_back({"FourBytesRejectedBeforeTheVersion", Bytes{0x01, 0xFF, 0x00, 0x10}, 0, 0,
                     {"data len:4 too short or too long"}, std::nullopt});
    cases.push_back({"Datagram1501BytesRejected", V1(1497), 0, 0, {"data len:1501 too short or too long"},
                     std::nullopt});
    cases.push_back({"Version2Rejected", Bytes{0x02, 0xFF, 0x00, 0x10, 0x00}, 0, 0, {"version:2 not support"},
                     std::nullopt});
    cases.push_back({"Version1FiveBytesGivesOneBytePayload", V1(1), 0, 4, {}, std::nullopt});
    cases.push_back({"Version1RefusedWhenTheRelayNeedsADigest", V1(1), 1, 0,
                     {"recv qtnp packet with version 1 while digest is needed"}, std::nullopt});
    cases.push_back({"Version1MeasurementPacketConsumed", V1(40, 0x0012), 0, QTN_MEASURE_CONSUMED,
                     {"recv an measure request packet!"}, std::nullopt});
    cases.push_back({"Version0TooShortForItsFixedPart", Bytes{0x00, 0xFF, 0x00, 0x10, 0, 0, 0, 0x80, 0, 1}, 0, 0,
                     {"err, 0 or bigger than buf len:10"}, std::nullopt});
    cases.push_back({"PayloadLengthZero", Build(With([](V0 &v) { v.payloadLen = 0; })), 0, 0,
                     {"payload_len:0 err, 0 or bigger than buf len:42"}, std::nullopt});
    cases.push_back({"PayloadLengthNotSmallerThanDatagram", Build(With([](V0 &v) { v.payloadLen = 42; })), 0, 0,
                     {"payload_len:42 err, 0 or bigger than buf len:42"}, std::nullopt});
    cases.push_back({"PayloadOver1400", Build(With([](V0 &v) { v.payload = 1401; })), 0, 0,
                     {"payload_len:1401 err, threshold 1400"}, std::nullopt});
    cases.push_back({"HeaderArea61Rejected", Build(With([](V0 &v) { v.options.resize(41, 0); })), 0, 0,
                     {"head and option bigger than threshold:60"}, std::nullopt});
    cases.push_back({"HeaderArea60AcceptedWithExtraBytesNoted",
                     Build(With([](V0 &v) { v.options.resize(40, 0); })), 0, 60,
                     {"head options area has other unidentifiable data"}, std::make_pair("192.168.1.7", 4000)});
    cases.push_back({"HeaderShorterThanItsFixedPart", Build(With([](V0 &v) {
                         v.options.clear();
                         v.payload = 30;
                         v.payloadLen = 35;
                     })),
                     0, 0, {"payload_len:35 err, buf len:50"}, std::nullopt});
    cases.push_back({"SignedHeaderRejectedByHmacId", Build(With([](V0 &v) {
                         v.noDigest = false;
                         v.hmacId = 5;
                         v.options.clear();
                     })),
                     0, 0, {"hmac_id::5 not match"}, std::nullopt});
    cases.push_back({"OverlayAndMulticastTogether", Build(With([](V0 &v) { v.flags = 0x0030; })), 0, 0,
                     {"recv a pkt with error flags:O|G"}, std::nullopt});
    cases.push_back({"NeitherOverlayNorMulticast", Build(With([](V0 &v) { v.flags = 0; })), 0, 0,
                     {"no overlay info", "O option err"}, std::nullopt});
    cases.push_back({"OverlayOptionCutShort", Build(With([](V0 &v) { v.options.resize(8); })), 0, 0,
                     {"opt size is less than overlay size", "O option err"}, std::nullopt});
    cases.push_back({"OverlaySourceZero",
                     Build(With([](V0 &v) { v.options = OverlayOption("0.0.0.0", 4000, "10.0.0.2", 5000); })), 0,
                     0, {"invalid overlay src_ip error", "O option err"}, std::nullopt});
    cases.push_back(
        {"OverlayDestinationBroadcast",
         Build(With([](V0 &v) { v.options = OverlayOption("192.168.1.7", 4000, "255.255.255.255", 5000); })), 0, 0,
         {"invalid overlay dst_ip error"}, std::nullopt});
    cases.push_back({"OverlayPortZero",
                     Build(With([](V0 &v) { v.options = OverlayOption("192.168.1.7", 0, "10.0.0.2", 5000); })), 0,
                     0, {"invalid overlay port error"}, std::nullopt});
    cases.push_back({"OverlaySourceNamesTheSender", Build(With([](V0 &) {})), 0, 32, {},
                     std::make_pair("192.168.1.7", 4000)});
    cases.push_back({"OverlayBroadcastSourceKeepsTheArrivalAddress", Build(With([](V0 &v) {
                         v.options = OverlayOption("255.255.255.255", 4000, "10.0.0.2", 5000);
                     })),
                     0, 32, {}, std::make_pair("127.0.0.9", 9999)});
    cases.push_back({"SegmentsFirstBelowLeft", Build(With([](V0 &v) {
                         v.flags = 0x0011;
                         v.firstSegment = 0;
                         v.segmentLeft = 1;
                         v.options = Concat(Bytes(4, 0), ValidOverlay());
                     })),
                     0, 0, {"first_segment:0 shouldn't less than segment_left:1", "S option err"}, std::nullopt});
    cases.push_back({"SegmentsMoreThanFour", Build(With([](V0 &v) {
                         v.flags = 0x0011;
                         v.firstSegment = 4;
                         v.segmentLeft = 0;
                         v.options = Concat(Bytes(20, 0), Bytes(12, 1));
                     })),
                     0, 0, {"segment_left:0 err, threshold 3", "S option err"}, std::nullopt});
    cases.push_back({"TwoSegmentsThenOverlay", Build(With([](V0 &v) {
                         v.flags = 0x0011;
                         v.firstSegment = 1;
                         v.segmentLeft = 0;
                         v.options = Concat(Bytes(8, 0), ValidOverlay());
                     })),
                     0, 40, {}, std::make_pair("192.168.1.7", 4000)});
    cases.push_back({"MulticastGroupNotSubscribed", Build(With([](V0 &v) {
                         v.flags = QTN_FLAG_G;
                         v.gid = 77;
                         v.options = MulticastOption("192.168.1.8", 4100);
                     })),
                     0, 0, {"recv a multicast pkt with gid:77 is not in subscribing"}, std::nullopt});
    cases.push_back({"MulticastSourceZero", Build(With([](V0 &v) {
                         v.flags = QTN_FLAG_G;
                         v.options = MulticastOption("0.0.0.0", 4100);
                     })),
                     0, 0, {"invalid multicast src_ip error", "G option err"}, std::nullopt});
    cases.push_back({"MulticastPortZero", Build(With([](V0 &v) {
                         v.flags = QTN_FLAG_G;
                         v.options = MulticastOption("192.168.1.8", 0);
                     })),
                     0, 0, {"invalid multicast src_port error", "G option err"}, std::nullopt});
    cases.push_back({"MeasureResponseWithSegmentsNeedsZeroOverlay", Build(With([](V0 &v) {
                         v.flags = 0x0015;
                         v.payload = 40;
                     })),
                     0, 0, {"invalid measure overlay src_ip error"}, std::nullopt});
    cases.push_back({"MeasureBodyOf39BytesConsumedAndDropped", Build(With([](V0 &v) {
                         v.flags = 0x0014;
                         v.payload = 39;
                     })),
                     0, QTN_MEASURE_CONSUMED, {"measure packet length:39 err"}, std::nullopt});
    return cases;
}

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

class ParseTable : public QtnTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTable, ResultLogAndSender)
{
    const ParseCase &c = GetParam();
    struct sockaddr_in sender = Ipv4("127.0.0.9", 9999);
    uint8_t version = 0xEE;
    const uint32_t result = qtn_chk_and_parse_pkt_head(3, c.datagram.data(),
                                                       static_cast<uint32_t>(c.datagram.size()), &sender, &version,
                                                       c.relay);
    EXPECT_EQ(result, c.result);
    for (const char *piece : c.logPieces) {
        EXPECT_TRUE(Log().Contains(piece)) << "missing log line: " << piece;
    }
    if (c.sender) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &sender.sin_addr, text, sizeof(text));
        EXPECT_STREQ(text, c.sender->first);
        EXPECT_EQ(ntohs(sender.sin_port), c.sender->second);
    }
    if (c.result != 0 && c.result != QTN_MEASURE_CONSUMED) {
        EXPECT_EQ(version, c.datagram[0] & 0x0F);
        // The payload runs from the header length to the end.
        EXPECT_LE(c.result, c.datagram.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseTable, ::testing::ValuesIn(ParseCases()),
                         [](const ::testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

using BuildHead = QtnTest;

TEST_F(BuildHead, Version0DataHeaderCarriesTheOverlayOption)
{
    qtn_pkt_head_param head{};
    qtn_create_pkt_head_param(&head, QTN_FLAG_O, 0, 0, 100, 0, 0);
    head.version = 0;
    const struct sockaddr_in dst = Ipv4("10.0.0.2", 5000);
    const struct sockaddr_in src = Ipv4("255.255.255.255", 6000);
    uint8_t buf[1500];
    ASSERT_EQ(qtn_build_pkt_head(buf, sizeof(buf), &head, &dst, &src, 0), 32u);
    const Bytes expected{0x00, 0xFF, 0x00, 0x10, 0x00, 0x00, 0x00, 0x80, 0x00, 100,  0xFF, 0xFF, 0, 0, 0, 0,
                         0,    0,    0,    0,    0x17, 0x70, 0x13, 0x88, 10,   0,    0,    2,    255, 255, 255, 255};
    EXPECT_EQ(Bytes(buf, buf + 32), expected);
}

TEST_F(BuildHead, DefaultHeaderIsFourBytes)
{
    qtn_pkt_head_param head{};
    qtn_create_pkt_head_param(&head, QTN_FLAG_O, 0, 0, 100, 0, 0);
    const struct sockaddr_in dst = Ipv4("10.0.0.2", 5000);
    const struct sockaddr_in src = Ipv4("255.255.255.255", 6000);
    uint8_t buf[1500];
    ASSERT_EQ(qtn_build_pkt_head(buf, sizeof(buf), &head, &dst, &src, 0), 4u);
    EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{0x01, 0xFF, 0x00, 0x10}));
}

TEST_F(BuildHead, SegmentFlagsPutTwoZeroWordsBeforeTheOption)
{
    qtn_pkt_head_param head{};
    qtn_create_pkt_head_param(&head, 0x0013, 0, 0, 40, 0, 0);
    head.version = 0;
    EXPECT_EQ(head.first_segment, 1);
    EXPECT_EQ(head.segment_left, 0);
    const struct sockaddr_in dst = Ipv4("10.0.0.2", 5000);
    const struct sockaddr_in src = Ipv4("10.0.0.3", 6000);
    uint8_t buf[1500];
    ASSERT_EQ(qtn_build_pkt_head(buf, sizeof(buf), &head, &dst, &src, 0), 40u);
    EXPECT_EQ(Bytes(buf + 20, buf + 28), Bytes(8, 0));
    EXPECT_EQ(buf[28], 0x17);  // source port 6000 starts the option
}

TEST_F(BuildHead, MulticastHeaderCarriesGroupAndBitmap)
{
    qtn_pkt_head_param head{};
    qtn_create_pkt_head_param(&head, QTN_FLAG_G, 0, 0, 10, 0x0102030405060708ull, 0);
    head.version = 0;
    const struct sockaddr_in dst = Ipv4("10.0.0.2", 5000);
    const struct sockaddr_in src = Ipv4("10.0.0.3", 6000);
    uint8_t buf[1500];
    ASSERT_EQ(qtn_build_pkt_head(buf, sizeof(buf), &head, &dst, &src, 0xAABB), 34u);
    EXPECT_EQ(qtn_get_be64(buf + 12), 0x0102030405060708ull);
    EXPECT_EQ(qtn_get_be16(buf + 20), 6000);
    EXPECT_EQ(qtn_get_be64(buf + 26), 0xAABBull);
}

TEST_F(BuildHead, SignedHeaderIsNeverBuilt)
{
    qtn_pkt_head_param head{};
    qtn_create_pkt_head_param(&head, QTN_FLAG_O, 0, 0, 10, 0, 1);
    EXPECT_EQ(head.no_digest, 0);
    const struct sockaddr_in dst = Ipv4("10.0.0.2", 5000);
    const struct sockaddr_in src = Ipv4("10.0.0.3", 6000);
    uint8_t buf[1500];
    EXPECT_EQ(qtn_build_pkt_head(buf, sizeof(buf), &head, &dst, &src, 0), 0u);
    EXPECT_TRUE(Log().Contains("head digest cal failed"));
}

}  // namespace
