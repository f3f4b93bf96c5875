// The network adaptation's APP messages: byte-exact packets of every
// subtype, their readers, and the framing checks.
#include <gtest/gtest.h>

#include <vector>

#include "video_engine/netate/netate_app.h"
#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {
namespace {

// Returns the packet cut to the length the builder reports. The buffer has 4 spare bytes because
// data whose size is not a multiple of 4 gets up to 3 bytes of padding. A builder that returns 0
// leaves an empty vector, which the callers' comparisons then catch.
std::vector<uint8_t> Build(uint8_t subtype, uint32_t ssrc, const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> out(kAppHeaderSize + data.size() + 4);
    uint32_t n = NetATE_BuildApp(out.data(), static_cast<uint32_t>(out.size()), subtype, ssrc, data.data(),
                                 static_cast<uint32_t>(data.size()));
    out.resize(n);
    return out;
}

TEST(NetateApp, NetAppBothFormsByteExact)
{
    // Multi-byte fields hold two different bytes, so a swapped byte order shows up in the expected
    // packets.
    NetAppReport report{};
    report.netState = 0x0102;
    report.stateType = 3;
    report.lostRate = 0x0405;
    report.curRecvBR = 800;
    report.maxRecvBR = 1200;
    report.longTermLossRate = 7;
    report.lostTimes = 0x0809;
    report.lostSize = 0xA0B0;
    uint8_t data[kNetAppLongSize] = {};
    ASSERT_EQ(NetATE_WriteNetAppData(report, false, data), 16u);
    std::vector<uint8_t> packet = Build(kNetAppSubtype, 0x11223344, {data, data + 16});
    // The header is in network order but this report's fields are little-endian: netState 0x0102
    // is sent as 02 01 and 800 (0x0320) as 20 03. The length field counts 32-bit words minus one:
    // 12 header bytes plus 16 of data are 7 words, so 6.
    const std::vector<uint8_t> expectedLong = {
        0x8F, 204,  0x00, 0x06, 0x11, 0x22, 0x33, 0x44, 'V',  'L',  'G',  'G',  0x02, 0x01,
        0x03, 0x00, 0x05, 0x04, 0x20, 0x03, 0xB0, 0x04, 0x07, 0x00, 0x09, 0x08, 0xB0, 0xA0,
    };
    EXPECT_EQ(packet, expectedLong);

    // The short form keeps netState, lostRate and the two bitrates. Reusing the array is fine, as
    // the long packet already has its own copy. The total is 20 bytes, so the length field becomes
    // 4.
    ASSERT_EQ(NetATE_WriteNetAppData(report, true, data), 8u);
    std::vector<uint8_t> shortPacket = Build(kNetAppSubtype, 0x11223344, {data, data + 8});
    const std::vector<uint8_t> expectedShort = {
        0x8F, 204, 0x00, 0x04, 0x11, 0x22, 0x33, 0x44, 'V', 'L', 'G', 'G', 0x02, 0x01, 0x05, 0x04, 0x20, 0x03, 0xB0, 0x04,
    };
    EXPECT_EQ(shortPacket, expectedShort);

    // Read back; the form follows from the length alone.
    for (const auto *p : {&packet, &shortPacket}) {
        NetATEAppMessage message{};
        ASSERT_EQ(NetATE_ParseApp(p->data(), static_cast<uint32_t>(p->size()), &message), 0);
        EXPECT_EQ(message.subtype, kNetAppSubtype);
        EXPECT_EQ(message.ssrc, 0x11223344u);
        NetAppReport read{};
        bool shortForm = false;
        ASSERT_EQ(NetATE_ReadNetAppData(message.data, message.dataLength, &read, &shortForm), 0);
        EXPECT_EQ(shortForm, p == &shortPacket);
        EXPECT_EQ(read.netState, report.netState);
        EXPECT_EQ(read.lostRate, report.lostRate);
        EXPECT_EQ(read.curRecvBR, report.curRecvBR);
        EXPECT_EQ(read.maxRecvBR, report.maxRecvBR);
        // Fields the short form does not carry must read as 0; the report is zeroed anew for each
        // packet, so nothing carries over from the long one.
        EXPECT_EQ(read.stateType, shortForm ? 0 : report.stateType);
        EXPECT_EQ(read.longTermLossRate, shortForm ? 0 : report.longTermLossRate);
        EXPECT_EQ(read.lostTimes, shortForm ? 0 : report.lostTimes);
        EXPECT_EQ(read.lostSize, shortForm ? 0 : report.lostSize);
    }
    NetAppReport read{};
    bool shortForm = false;
    // Just 8 and 16 bytes are valid. A length between the two forms or beyond the long one is
    // refused, not read in part.
    for (uint32_t length : {0u, 4u, 12u, 20u}) {
        EXPECT_EQ(NetATE_ReadNetAppData(data, length, &read, &shortForm), NETATE_ERR_PACKET) << length;
    }
}

TEST(NetateApp, JitterAndExtendReportsByteExact)
{
    JitterAppReport jitter{0, 0x1234, 0, 0};
    uint8_t data[8] = {};
    NetATE_WriteJitterAppData(jitter, data);
    std::vector<uint8_t> packet = Build(kJitterAppSubtype, 0xCAFEBABE, {data, data + 8});
    // Unlike the report above, this one is big-endian: jitter 0x1234 goes out as 12 34 in data
    // bytes 2-3.
    const std::vector<uint8_t> expectedJitter = {0x8A, 204,  0x00, 0x04, 0xCA, 0xFE, 0xBA, 0xBE, 'V', 'L',
                                                 'G',  'G',  0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(packet, expectedJitter);
    NetATEAppMessage message{};
    ASSERT_EQ(NetATE_ParseApp(packet.data(), static_cast<uint32_t>(packet.size()), &message), 0);
    JitterAppReport readJitter{};
    ASSERT_EQ(NetATE_ReadJitterAppData(message.data, message.dataLength, &readJitter), 0);
    EXPECT_EQ(readJitter.jitter, 0x1234);
    EXPECT_EQ(readJitter.level, 0);

    JitterReportBlock block{{0, 0x0105, 0x0203, 0x0004}, 950};
    NetATE_WriteExtendAppData(block, data);
    packet = Build(kExtendAppSubtype, 1, {data, data + 8});
    // Values 1 to 3 are cut to their low byte: 0x0105 is sent as 05 and so reads back as 5, not
    // 261. The bitrate keeps 16 bits in network order, 950 being 03 B6.
    const std::vector<uint8_t> expectedExtend = {0x94, 204,  0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 'V', 'L',
                                                 'G',  'G',  0x00, 0x00, 0x00, 0x05, 0x03, 0x04, 0x03, 0xB6};
    EXPECT_EQ(packet, expectedExtend);
    ASSERT_EQ(NetATE_ParseApp(packet.data(), static_cast<uint32_t>(packet.size()), &message), 0);
    ExtendAppReport extend{};
    ASSERT_EQ(NetATE_ReadExtendAppData(message.data, message.dataLength, &extend), 0);
    EXPECT_EQ(extend.count1, 0);  // bytes 1-2 zero: two counts of 0
    EXPECT_EQ(extend.count2, 0);
    EXPECT_EQ(extend.lostNum, 5);
    EXPECT_EQ(extend.lostNumIn2Frm, 3);
    EXPECT_EQ(extend.lostNumIn3Frm, 4);
    EXPECT_EQ(extend.remoteReceivedBitrate, 950);

    // A first value written little-endian reads as two byte counts.
    block.values[0] = 0x0201;
    NetATE_WriteExtendAppData(block, data);
    EXPECT_EQ(data[1], 0x01);
    EXPECT_EQ(data[2], 0x02);
    ASSERT_EQ(NetATE_ReadExtendAppData(data, 8, &extend), 0);
    EXPECT_EQ(extend.count1, 1);
    EXPECT_EQ(extend.count2, 2);
    EXPECT_EQ(NetATE_ReadExtendAppData(data, 7, &extend), NETATE_ERR_PACKET);
    EXPECT_EQ(NetATE_ReadJitterAppData(data, 7, &readJitter), NETATE_ERR_PACKET);
}

TEST(NetateApp, NackDataCarriesWholeRtpPacketsOfAnyLength)
{
    // The lengths cover every remainder modulo 4, from the bare 12-byte RTP header up to packets
    // of about full size.
    for (size_t length : {12u, 13u, 14u, 15u, 16u, 1200u, 1201u}) {
        std::vector<uint8_t> rtp(length);
        for (size_t i = 0; i < length; ++i) {
            // The step of 7 is odd, so the bytes repeat only after 256 positions and a shifted or
            // missing byte breaks the final comparison.
            rtp[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        std::vector<uint8_t> packet = Build(kNackDataSubtype, 77, rtp);
        ASSERT_EQ(packet.size() % 4, 0u) << length;
        // Rounds the data up to whole words: 13 becomes (13 + 3) / 4 * 4 = 16, for a packet of 28
        // bytes.
        ASSERT_EQ(packet.size(), kAppHeaderSize + (length + 3) / 4 * 4) << length;
        EXPECT_EQ(packet[0] & 0x1F, kNackDataSubtype);
        // Bit 0x20 is the RTCP padding flag, set just when the length is not a multiple of 4.
        EXPECT_EQ((packet[0] & 0x20) != 0, length % 4 != 0) << length;
        NetATEAppMessage message{};
        ASSERT_EQ(NetATE_ParseApp(packet.data(), static_cast<uint32_t>(packet.size()), &message), 0);
        // The parser has to take the padding off again, or a 13-byte RTP packet would come back as
        // 16 bytes.
        EXPECT_EQ(message.dataLength, length);
        EXPECT_EQ(std::vector<uint8_t>(message.data, message.data + message.dataLength), rtp);
    }
}

TEST(NetateApp, FramingChecks)
{
    uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> good = Build(kJitterAppSubtype, 5, {data, data + 8});
    NetATEAppMessage message{};
    // Each entry spoils one byte of a valid 20-byte packet. 0x4A keeps the subtype of 0x8A but
    // changes the version bits from 2 to 1; a length field of 5 claims (5 + 1) * 4 = 24 bytes.
    const struct {
        const char *name;
        size_t index;
        uint8_t value;
    } faults[] = {
        {"version 1", 0, 0x4A},       {"type 203", 1, 203},      {"length past the buffer", 3, 0x05},
        {"name", 11, 'H'},
    };
    for (const auto &f : faults) {
        std::vector<uint8_t> bad = good;
        bad[f.index] = f.value;
        EXPECT_EQ(NetATE_ParseApp(bad.data(), static_cast<uint32_t>(bad.size()), &message), NETATE_ERR_PACKET)
            << f.name;
    }
    // With the padding flag set, the last byte counts the padding including itself, so 0 is
    // impossible.
    std::vector<uint8_t> padZero = good;
    padZero[0] |= 0x20;
    padZero.back() = 0;
    EXPECT_EQ(NetATE_ParseApp(padZero.data(), static_cast<uint32_t>(padZero.size()), &message), NETATE_ERR_PACKET);
    // Only 8 data bytes follow the header, so 9 bytes of padding would reach into it.
    std::vector<uint8_t> padTooLong = good;
    padTooLong[0] |= 0x20;
    padTooLong.back() = 9;
    EXPECT_EQ(NetATE_ParseApp(padTooLong.data(), static_cast<uint32_t>(padTooLong.size()), &message),
              NETATE_ERR_PACKET);
    // One byte less than the fixed header.
    EXPECT_EQ(NetATE_ParseApp(good.data(), 11, &message), NETATE_ERR_PACKET);
    // A longer buffer (a compound) reads only the first packet.
    std::vector<uint8_t> compound = good;
    compound.insert(compound.end(), good.begin(), good.end());
    ASSERT_EQ(NetATE_ParseApp(compound.data(), static_cast<uint32_t>(compound.size()), &message), 0);
    // The reported length is 20 of the 40 bytes given, which is the offset where the second packet
    // starts.
    EXPECT_EQ(message.packetLength, good.size());

    // One byte short of the 20 that 8 data bytes need; the builder signals failure by a length of
    // 0.
    uint8_t small[19];
    EXPECT_EQ(NetATE_BuildApp(small, sizeof(small), kJitterAppSubtype, 1, data, 8), 0u);
    EXPECT_EQ(NetATE_BuildApp(small, sizeof(small), kJitterAppSubtype, 1, nullptr, 8), 0u);
}

}  // namespace
}  // namespace vme_v_netate
