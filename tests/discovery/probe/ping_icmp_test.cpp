// The echo request's bytes, the Internet checksum and the reading of
// replies (which ones count).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/log_capture.h"
#include "discovery/probe/rtc_ping_internal.h"
#include "support/rtc_log.h"
#include "support/kavo_time.h"

namespace {

uint32_t g_fakeNow = 0;
uint32_t FakeUpMs() { return g_fakeNow; }

class PingIcmp : public ::testing::Test {
protected:
    void SetUp() override { KAVO_TimeSetTestHooks(nullptr, FakeUpMs); }
    void TearDown() override { KAVO_TimeResetTestHooks(); }
};

uint16_t Host16(const uint8_t *p)
{
    uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// An echo reply as the socket hands it: optionally behind a 20-byte IPv4
// header (raw socket), or behind a 24-byte one (header with options).
std::vector<uint8_t> Reply(uint8_t type, uint16_t id, uint16_t seq, uint32_t sendMs, uint32_t ipHeaderLen)
{
    std::vector<uint8_t> d(ipHeaderLen + RTC_PING_PACKET_LEN, 0);
    if (ipHeaderLen != 0) {
        d[0] = static_cast<uint8_t>(0x40 | (ipHeaderLen / 4));
    }
    uint8_t *icmp = d.data() + ipHeaderLen;
    icmp[0] = type;
    std::memcpy(icmp + 4, &id, 2);
    std::memcpy(icmp + 6, &seq, 2);
    std::memcpy(icmp + 8, &sendMs, 4);
    return d;
}

TEST_F(PingIcmp, ChecksumMatchesRfc1071)
{
    // RFC 1071's example: the one's complement sum of these words is
    // ddf2 (on the wire order 00 01 f2 03 f4 f5 f6 f7), checksum ~ = 220d.
    const uint8_t rfc[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    uint16_t sum = RtcPingCheckSum(rfc, sizeof(rfc));
    uint8_t wire[2];
    std::memcpy(wire, &sum, 2);
    EXPECT_EQ(wire[0], 0x22);
    EXPECT_EQ(wire[1], 0x0d);

    // Odd length: the last byte is the high-order (first) byte of a word.
    const uint8_t odd[] = {0x00, 0x01, 0xf2};
    sum = RtcPingCheckSum(odd, sizeof(odd));
    std::memcpy(wire, &sum, 2);
    // 0001 + f200 = f201 -> ~ = 0dfe
    EXPECT_EQ(wire[0], 0x0d);
    EXPECT_EQ(wire[1], 0xfe);

    // A message with its checksum in place sums to zero.
    uint8_t packet[RTC_PING_PACKET_LEN];
    RtcPingFillIcmpData(packet);
    RtcPingStampIcmpData(packet, 7, 0x12345678U);
    EXPECT_EQ(RtcPingCheckSum(packet, sizeof(packet)), 0);

    dodada_test::LogCapture log;
    EXPECT_EQ(RtcPingCheckSum(nullptr, 4), 1);
    EXPECT_TRUE(log.Contains("invalid paraments!"));
}

TEST_F(PingIcmp, RequestBytesAreGolden)
{
    uint8_t packet[RTC_PING_PACKET_LEN];
    std::memset(packet, 0xAA, sizeof(packet));
    RtcPingFillIcmpData(packet);
    RtcPingStampIcmpData(packet, 3, 0x01020304U);
    std::vector<uint8_t> expect(RTC_PING_PACKET_LEN, 0);
    expect[0] = 8;
    uint16_t id = static_cast<uint16_t>(static_cast<uint32_t>(getpid()) & 0xFFFFU);
    uint16_t seq = 3;
    uint32_t t = 0x01020304U;
    std::memcpy(&expect[4], &id, 2);
    std::memcpy(&expect[6], &seq, 2);
    std::memcpy(&expect[8], &t, 4);
    uint16_t sum = RtcPingCheckSum(expect.data(), RTC_PING_PACKET_LEN);
    std::memcpy(&expect[2], &sum, 2);
    EXPECT_EQ(std::vector<uint8_t>(packet, packet + RTC_PING_PACKET_LEN), expect);
    EXPECT_EQ(Host16(packet + 2), sum);
}

TEST_F(PingIcmp, ParseCountsOnlyThisMeasurementsReplies)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> data;
        RtcPingExpect expect;
        uint32_t result;
        uint32_t rtt;
        const char *logged;
        // The level of the line logged: another program's ICMP traffic
        // reaches the socket in normal use and is no error.
        uint32_t level;
    };
    constexpr uint32_t kDebug = RTC_LOG_DEBUG;
    constexpr uint32_t kError = RTC_LOG_ERROR;
    g_fakeNow = 1006;
    const Case cases[] = {
        {"raw reply 6 ms old", Reply(0, 0x1234, 2, 1000, 20), {1, 1, 0x1234, 3}, 0, 6, nullptr, 0},
        {"raw header with options", Reply(0, 0x1234, 0, 1000, 24), {1, 1, 0x1234, 1}, 0, 6, nullptr, 0},
        {"datagram: no IP header", Reply(0, 0x1234, 0, 1000, 0), {0, 1, 0x1234, 1}, 0, 6, nullptr, 0},
        {"datagram kernel-filtered", Reply(0, 0x9999, 0, 1000, 0), {0, 0, 0, 1}, 0, 6, nullptr, 0},
        {"send time not earlier", Reply(0, 0x1234, 0, 1006, 0), {0, 1, 0x1234, 1}, 0, 0, nullptr, 0},
        {"destination unreachable", Reply(3, 0x1234, 0, 1000, 20), {1, 1, 0x1234, 1}, 1, 0, "non-echo type 3 recvd.", kDebug},
        {"own request on loopback", Reply(8, 0x1234, 0, 1000, 20), {1, 1, 0x1234, 1}, 1, 0, "non-echo type 8 recvd.", kDebug},
        {"another identifier", Reply(0, 0x4321, 0, 1000, 20), {1, 1, 0x1234, 1}, 1, 0, "another ping", kDebug},
        {"unsent sequence", Reply(0, 0x1234, 5, 1000, 20), {1, 1, 0x1234, 5}, 1, 0, "another ping", kDebug},
        {"raw read as datagram", Reply(0, 0x1234, 0, 1000, 20), {0, 1, 0x1234, 1}, 1, 0, "non-echo type 69", kDebug},
        {"short datagram", std::vector<uint8_t>{0, 0, 0, 0}, {0, 0, 0, 1}, 1, 0, "short datagram", kError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dodada_test::LogCapture log;
        struct sockaddr_in from = {};
        uint32_t rtt = 77;
        uint32_t r = RtcPingParseIcmpHeader(c.data.data(), static_cast<uint32_t>(c.data.size()), &from, &c.expect,
                                            &rtt, nullptr);
        EXPECT_EQ(r, c.result);
        if (c.result == 0) {
            EXPECT_EQ(rtt, c.rtt);
        }
        if (c.logged != nullptr) {
            bool found = false;
            for (const dodada_test::LogRecord &record : log.Records()) {
                if (record.text.find(c.logged) != std::string::npos) {
                    found = true;
                    EXPECT_EQ(record.level, c.level) << record.text;
                }
            }
            EXPECT_TRUE(found) << c.logged;
        }
    }
}

}  // namespace
