// The network adaptation's common functions: byte order, wrap-aware
// arithmetic, NTP time, the trend slope and the packet classifiers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {
namespace {

// Single bytes are checked besides the round trip, because a writer and a reader that both used
// little endian order would still agree with each other.
TEST(NetateByteOrder, WritesAndReadsBigEndian)
{
    uint8_t b[8] = {};
    NetATE_Write16(b, 0x1234);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[1], 0x34);
    EXPECT_EQ(NetATE_Read16(b), 0x1234);
    NetATE_Write24(b, 0xABCDEF);
    EXPECT_EQ(b[0], 0xAB);
    EXPECT_EQ(b[2], 0xEF);
    EXPECT_EQ(NetATE_Read24(b), 0xABCDEFu);
    NetATE_Write32(b, 0xDEADBEEF);
    EXPECT_EQ(b[0], 0xDE);
    EXPECT_EQ(b[3], 0xEF);
    EXPECT_EQ(NetATE_Read32(b), 0xDEADBEEFu);
    NetATE_Write64(b, 0x0102030405060708ull);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b[i], i + 1);
    }
}

TEST(NetateSequence, DifferenceNewerAndTimestampTables)
{
    // diff is a - b folded back by 65536: 0 - 65535 = -65535 becomes 1. A distance of exactly
    // 32768 is not folded and keeps the sign of the plain subtraction, so 32768 is newer than 0
    // but 0 is not newer than 32768.
    const struct {
        uint16_t a, b;
        int32_t diff, newer;
    } cases[] = {
        {0, 65535, 1, 1},      {65535, 0, -1, 0},     {32768, 0, 32768, 1}, {0, 32768, -32768, 0},
        {100, 100, 0, 0},      {5, 3, 2, 1},          {3, 5, -2, 0},        {32767, 0, 32767, 1},
        {0, 32769, 32767, 1},  {32769, 0, -32767, 0}, {1, 65534, 3, 1},     {65534, 1, -3, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NetATE_SeqDiff(c.a, c.b), c.diff) << c.a << " - " << c.b;
        EXPECT_EQ(NetATE_SeqNewer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(NetATE_TsDiff(10, 0xFFFFFFF6u), 20);
    EXPECT_EQ(NetATE_TsDiff(0xFFFFFFF6u, 10), -20);
    // Half the 32-bit range comes out negative here, whereas the 16-bit difference of 32768 and 0
    // above stays positive.
    EXPECT_EQ(NetATE_TsDiff(0x80000000u, 0), INT32_MIN);
    EXPECT_EQ(NetATE_Abs(-7), 7);
    // The magnitude of INT32_MIN does not fit an int32_t, so the result saturates.
    EXPECT_EQ(NetATE_Abs(INT32_MIN), INT32_MAX);
    EXPECT_EQ(NetATE_Pow2(0), 1u);
    EXPECT_EQ(NetATE_Pow2(31), 0x80000000u);
    EXPECT_EQ(NetATE_Pow2(32), 0u);
}

uint32_t g_fakeTick = 0;
uint32_t FakeTick()
{
    return g_fakeTick;
}

TEST(NetateNtp, FromTheTickAndBack)
{
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    // 1500 ms is 1 s plus 500 ms, and half a second is 2^32 / 2 = 2147483648 in the NTP fraction.
    // 2208988800 is the number of seconds between the NTP epoch of 1900 and 1970.
    NetATE_NtpFromTick(1500, &seconds, &fraction);
    EXPECT_EQ(seconds, 2208988800u + 1);
    EXPECT_EQ(fraction, 2147483648u);
    // The millisecond value is kept modulo 2^32: 2208988801500 wraps to 1375611356.
    EXPECT_EQ(NetATE_NtpToMs(seconds, fraction), (2208988801ull * 1000 + 500) % 4294967296ull);

    NetATE_NtpFromTick(0, &seconds, &fraction);
    EXPECT_EQ(seconds, 2208988800u);
    EXPECT_EQ(fraction, 0u);
    NetATE_NtpFromTick(999, &seconds, &fraction);
    EXPECT_NEAR(static_cast<double>(fraction), 999.0 / 1000 * 4294967296.0, 512.0);

    // The process-wide tick drives the current time.
    NetATETickFunc previous = NetATE_ProcessTick();
    g_fakeTick = 12250;
    NetATE_SetProcessTick(FakeTick);
    NetATE_NtpNow(&seconds, &fraction);
    EXPECT_EQ(seconds, 2208988800u + 12);
    EXPECT_EQ(fraction, 1073741824u);
    // The tick is shared by the whole process, so leaving FakeTick in place would freeze the time
    // for tests that run later. The checks above are EXPECTs, so a failure still gets here.
    NetATE_SetProcessTick(previous);
}

TEST(NetateTrend, SlopeAndItsRefusals)
{
    float slope = 99;
    std::vector<int32_t> equal(24, 500);
    EXPECT_EQ(NetATE_Trend(equal.data(), 24, false, &slope), -1);
    EXPECT_EQ(NetATE_Trend(equal.data(), 24, true, &slope), -1);
    // One sample more than the 24 accepted above. The odd value keeps the samples unequal, so the
    // refusal cannot come from the equal-samples rule.
    std::vector<int32_t> many(25, 1);
    many[3] = 9;
    EXPECT_EQ(NetATE_Trend(many.data(), 25, false, &slope), -1);
    EXPECT_EQ(NetATE_Trend(many.data(), 0, false, &slope), -1);
    EXPECT_EQ(NetATE_Trend(many.data(), 1, false, &slope), -1);  // no spread of x

    // Samples rising by 10 per step while x falls by 1: slope -10.
    std::vector<int32_t> rising;
    for (int i = 0; i < 24; ++i) {
        rising.push_back(2000 + 10 * i);
    }
    ASSERT_EQ(NetATE_Trend(rising.data(), 24, false, &slope), 0);
    EXPECT_FLOAT_EQ(slope, -10.0f);
    // A mean of 2115 is not normalised: the same slope.
    ASSERT_EQ(NetATE_Trend(rising.data(), 24, true, &slope), 0);
    EXPECT_FLOAT_EQ(slope, -10.0f);

    // Mean 100: samples become thousandths off the mean (truncated).
    const int32_t small[4] = {90, 95, 105, 110};
    // (90 - 100) * 1000 / 100 = -100, and so on. Around the mean x of 22.5 the products sum to
    // -150 - 25 - 25 - 150 = -350, and the squares of x to 5, giving -70. Unscaled, the sum is -35
    // and the slope -7.
    ASSERT_EQ(NetATE_Trend(small, 4, true, &slope), 0);
    // (-100, -50, 50, 100) against x = 24..21.
    EXPECT_FLOAT_EQ(slope, -70.0f);
    ASSERT_EQ(NetATE_Trend(small, 4, false, &slope), 0);
    EXPECT_FLOAT_EQ(slope, -7.0f);

    // A zero mean is not scaled (no division by zero).
    const int32_t centred[4] = {-6, -2, 2, 6};
    ASSERT_EQ(NetATE_Trend(centred, 4, true, &slope), 0);
    EXPECT_TRUE(std::isfinite(slope));
    EXPECT_FLOAT_EQ(slope, -4.0f);
}

TEST(NetatePacketKind, FrameTypesOfKinds)
{
    // Indexed by kind. The parameter-set and IDR kinds 1, 2, 3, 7 and 9 share frame type 3, while
    // 4 gives 6 and 5 gives 4. The unused kinds in between, and those out of range, give 0.
    const int32_t expected[11] = {0, 3, 3, 3, 6, 4, 0, 3, 0, 3, 0};
    for (int32_t kind = 0; kind <= 10; ++kind) {
        EXPECT_EQ(NetATE_PacketKindToFrameType(kind), expected[kind]) << kind;
    }
    EXPECT_EQ(NetATE_PacketKindToFrameType(-1), 0);
}

struct KindCase {
    const char *name;
    std::vector<uint8_t> payload;
    int32_t kind;
};

// The type is the low five bits of the first byte and NRI the two bits above: 0x41 is type 1 with
// NRI 2. For aggregated and fragmented slices the outer byte's NRI decides between kinds 4 and 5,
// whatever the inner unit says. After a leading delimiter the next aggregated unit is looked at,
// but there a PPS still yields 0.
TEST(NetatePacketKind, H264Payloads)
{
    const KindCase cases[] = {
        {"SPS", {0x67, 0x42}, 1},
        {"PPS", {0x68, 0xCE}, 2},
        {"IDR", {0x65, 0x88}, 3},
        {"referenced slice", {0x41, 0x9A}, 4},
        {"unreferenced slice", {0x01, 0x9A}, 5},
        {"SEI", {0x06, 0x05}, 0},
        {"STAP-A with SPS", {0x78, 0x00, 0x02, 0x67, 0x42}, 7},
        {"STAP-A with IDR", {0x78, 0x00, 0x02, 0x65, 0x88}, 3},
        {"STAP-A with slice, NRI 3", {0x78, 0x00, 0x02, 0x01, 0x9A}, 4},
        {"STAP-A with slice, NRI 0", {0x18, 0x00, 0x02, 0x41, 0x9A}, 5},
        {"STAP-A delimiter then SPS", {0x78, 0x00, 0x02, 0x09, 0xF0, 0x00, 0x02, 0x67, 0x42}, 7},
        {"STAP-A delimiter then PPS", {0x78, 0x00, 0x02, 0x09, 0xF0, 0x00, 0x02, 0x68, 0xCE}, 0},
        {"STAP-A delimiter, next outside", {0x78, 0x00, 0x02, 0x09, 0xF0, 0x00, 0x02}, 0},
        {"STAP-A delimiter, size past the end", {0x78, 0x00, 0x40, 0x09, 0xF0}, 0},
        {"STAP-A with PPS", {0x78, 0x00, 0x02, 0x68, 0xCE}, 0},
        {"STAP-A cut", {0x78, 0x00, 0x02}, 0},
        {"FU-A IDR", {0x7C, 0x85, 0x88}, 3},
        {"FU-A slice NRI 2", {0x5C, 0x81, 0x9A}, 4},
        {"FU-A slice NRI 0", {0x1C, 0x81, 0x9A}, 5},
        {"FU-A SPS", {0x7C, 0x87}, 0},
        {"FU-A cut", {0x7C}, 0},
    };
    for (const KindCase &c : cases) {
        // Behind a 12-byte header, to check the offset is honoured.
        std::vector<uint8_t> packet(12, 0xEE);
        packet.insert(packet.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(NetATE_H264PacketKind(packet.data(), 12, static_cast<uint32_t>(packet.size())), c.kind) << c.name;
    }
    // The byte would be an SPS if it were read, so a result of 0 shows that an offset equal to the
    // length stops the classifier first.
    const uint8_t one = 0x67;
    EXPECT_EQ(NetATE_H264PacketKind(&one, 1, 1), 0);  // no payload
    EXPECT_EQ(NetATE_H264PacketKind(nullptr, 0, 10), 0);
}

// The type is in bits 1 to 6 of the first byte, so 0x26 is 19, and the low three bits of the
// second byte are t. In aggregates t comes from the outer header: 0x60 0x03 around a unit with t=1
// gives kind 5. Their size field claims 16 bytes where two follow, and the unit is classified all
// the same.
TEST(NetatePacketKind, H265Payloads)
{
    const KindCase cases[] = {
        {"SPS", {0x42, 0x01}, 1},
        {"PPS", {0x44, 0x01}, 2},
        {"VPS", {0x40, 0x01}, 9},
        {"IDR_W_RADL", {0x26, 0x01}, 3},
        {"TRAIL_R t=1", {0x02, 0x01}, 4},
        {"TRAIL_R t=3", {0x02, 0x03}, 5},
        {"other type", {0x00, 0x01}, 4},
        {"aggregation with VPS", {0x60, 0x01, 0x00, 0x10, 0x40, 0x01}, 9},
        {"aggregation with SPS", {0x60, 0x01, 0x00, 0x10, 0x42, 0x01}, 3},
        {"aggregation with IDR", {0x60, 0x01, 0x00, 0x10, 0x26, 0x01}, 3},
        {"aggregation with slice t=3", {0x60, 0x03, 0x00, 0x10, 0x02, 0x01}, 5},
        {"aggregation with slice t=1", {0x60, 0x01, 0x00, 0x10, 0x02, 0x01}, 4},
        {"aggregation cut", {0x60, 0x01, 0x00, 0x10}, 0},
        {"FU IDR", {0x62, 0x01, 0x93}, 3},
        {"FU slice t=3", {0x62, 0x03, 0x81}, 5},
        {"FU slice t=1", {0x62, 0x01, 0x81}, 4},
        {"FU cut", {0x62, 0x01}, 0},
        {"one byte", {0x42}, 0},
    };
    for (const KindCase &c : cases) {
        // A different offset from the 12 bytes of the H.264 test, so a fixed header length would
        // be noticed.
        std::vector<uint8_t> packet(16, 0xEE);
        packet.insert(packet.end(), c.payload.begin(), c.payload.end());
        EXPECT_EQ(NetATE_H265PacketKind(packet.data(), 16, static_cast<uint32_t>(packet.size())), c.kind) << c.name;
    }
}

}  // namespace
}  // namespace vme_v_netate
