// Media log, header readers, counter limiter, CRC-32 and the guarded
// counter.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "media_layer/common/media_counter_limiter.h"
#include "media_layer/common/media_crc32.h"
#include "media_layer/common/media_log.h"
#include "media_layer/packet/media_rtp.h"
#include "media_layer/common/media_utils.h"

namespace {

using dodada_test::ReadFileText;
using dodada_test::TempDir;

// Time in milliseconds that TestClock hands to the code under test. Tests move it by plain
// assignment, so a whole limiter window passes without waiting. It outlives each test, which is
// why TestClockScope sets it again at every start.
int64_t g_testNow = 0;
int64_t TestClock()
{
    return g_testNow;
}

// Puts the fake clock in place for one scope and takes it out again with nullptr. The limiter
// tests declare it before their limiter, so the clock stays installed for as long as the limiter
// exists.
class TestClockScope {
public:
    explicit TestClockScope(int64_t start)
    {
        // The start value is stored before the clock is installed; otherwise a first reading could
        // return the time left by an earlier test.
        g_testNow = start;
        MediaSetClockForTest(&TestClock);
    }
    ~TestClockScope() { MediaSetClockForTest(nullptr); }
};

TEST(MediaLogTest, ModuleNumbersNameTheirTags)
{
    // Numbers 0 to 4 and 6 have a tag of their own. 7, the first number after "HB", and 1000 are
    // both expected to fall back to "common", the tag of module 5.
    const std::vector<std::pair<uint32_t, std::string>> cases = {
        {0, "audio"}, {1, "video"}, {2, "data"}, {3, "statistic"}, {4, "strategy"},
        {5, "common"}, {6, "HB"}, {7, "common"}, {1000, "common"}};
    for (const auto &[number, tag] : cases) {
        EXPECT_EQ(MediaLogModuleName(number), tag) << "module " << number;
    }
}

TEST(MediaLogTest, RecordsCarryTheirOwnTagAndNothingIsWrittenWhileClosed)
{
    TempDir dir("media_log");
    const std::string file = dir.Join("rtc_media.log");
    // Logged with no file open. The search at the end of the test also shows that such a line is
    // not kept and written once the log opens.
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "before the log is open");
    ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 1024, file.c_str()), 0);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "line of the audio module");
    MEDIA_LOGI(MEDIA_MODULE_HB, "line of the heartbeat");
    CheckSafeFuncRet("label not printed", "memcpy_s", 0, MEDIA_MODULE_AUDIO);
    // The result 34 makes a record with the function name and the code, under the tag of the
    // module given. The call before it passes 0, which counts as success and leaves no trace.
    CheckSafeFuncRet("label not printed", "strcpy_s", 34, MEDIA_MODULE_STRATEGY);
    ASSERT_EQ(MediaLogExit(), 0);
    // Comes after the exit but before the file is read, so a late write would show up in the text.
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "after the log is closed");

    const std::string text = ReadFileText(file);
    EXPECT_NE(text.find("[audio]"), std::string::npos) << text;
    EXPECT_NE(text.find("line of the audio module"), std::string::npos);
    EXPECT_NE(text.find("[HB]"), std::string::npos);
    EXPECT_NE(text.find("[strategy]"), std::string::npos);
    EXPECT_NE(text.find("err>> strcpy_s failed, err=34"), std::string::npos);
    EXPECT_EQ(text.find("memcpy_s"), std::string::npos) << "a 0 result writes nothing";
    EXPECT_EQ(text.find("label not printed"), std::string::npos);
    EXPECT_EQ(text.find("before the log is open"), std::string::npos);
    EXPECT_EQ(text.find("after the log is closed"), std::string::npos);
}

TEST(MediaLogTest, APathLongerThanItsBufferIsRefused)
{
    const std::string longPath(300, 'a');
    EXPECT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 1024, longPath.c_str()), -1);
    EXPECT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 1024, nullptr), -1);
    // A refused init must leave the log closed; with an open log the refused path would have had a
    // side effect.
    EXPECT_FALSE(MediaLogIsOpen());
}

// One packet length and what the three readers must return for it. An expected 0 means that the
// packet is too short for that field.
struct HeaderCase {
    const char *name;
    uint32_t length;
    uint32_t rtpSsrc;
    uint32_t rtcpSsrc;
    uint8_t rtcpType;
};

class HeaderReaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderReaderTest, ReadsOnlyWhatThePacketHolds)
{
    // One buffer serves both header layouts: bytes 4 to 7 are the RTCP sender SSRC, bytes 8 to 11
    // the RTP SSRC, both most significant byte first. 0xC9 in byte 1 is the RTCP packet type.
    const std::array<uint8_t, 12> packet = {0x80, 0xC9, 0x00, 0x01, 0x11, 0x22, 0x33, 0x44,
                                            0xAA, 0xBB, 0xCC, 0xDD};
    const HeaderCase &c = GetParam();
    // The buffer holds 12 bytes whatever length is passed, so a reader that ignores the length
    // returns a visible non-zero value instead of reading outside the array.
    EXPECT_EQ(GetRtpPacketSsrc(packet.data(), c.length), c.rtpSsrc);
    EXPECT_EQ(GetRtcpPacketSsrc(packet.data(), c.length), c.rtcpSsrc);
    EXPECT_EQ(GetRtcpPacketPtType(packet.data(), c.length), c.rtcpType);
}

// The lengths sit on both sides of each limit: 7 and 8 for the RTCP readers, 11 and 12 for the RTP
// one. At 7 bytes the type is 0 although byte 1 is there, because the reader wants the whole
// 8-byte header.
INSTANTIATE_TEST_SUITE_P(Lengths, HeaderReaderTest,
                         ::testing::Values(HeaderCase{"Empty", 0, 0, 0, 0},
                                           HeaderCase{"SevenBytes", 7, 0, 0, 0},
                                           HeaderCase{"RtcpHeaderOnly", 8, 0, 0x11223344U, 0xC9},
                                           HeaderCase{"ElevenBytes", 11, 0, 0x11223344U, 0xC9},
                                           HeaderCase{"FullRtpHeader", 12, 0xAABBCCDDU, 0x11223344U, 0xC9}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HeaderReaderNullTest, NullPacketsReadAsZero)
{
    // Length 12 would be enough for every reader, so the zeros come from the null check alone.
    EXPECT_EQ(GetRtpPacketSsrc(nullptr, 12), 0U);
    EXPECT_EQ(GetRtcpPacketSsrc(nullptr, 12), 0U);
    EXPECT_EQ(GetRtcpPacketPtType(nullptr, 12), 0U);
}

TEST(ByteOrderTest, SwapsUnconditionally)
{
    // The swap is expected on any host, unlike the system's htons, which leaves the value alone on
    // a big-endian machine. Swapping twice gives the value back.
    EXPECT_EQ(MediaHtons(0x1234), 0x3412);
    EXPECT_EQ(MediaNtohl(0x11223344U), 0x44332211U);
    EXPECT_EQ(MediaHtonl(MediaNtohl(0xDEADBEEFU)), 0xDEADBEEFU);
}

TEST(CounterLimiterTest, ThirtyPerSecondInFiveSubWindowsRotatesOut)
{
    TestClockScope clock(50000);
    CounterLimiter limiter;
    // A window of 1000 ms, at most 30 events, split into 5 sub-windows of 200 ms. The last of the
    // 30 events falls at 50174, still in the first sub-window.
    ASSERT_EQ(limiter.Init(1000, 30, 5), 0);
    for (int i = 0; i < 30; ++i) {
        g_testNow = 50000 + i * 6;  // all within 200 ms
        ASSERT_EQ(limiter.CheckLimiter(1), 1) << "event " << i;
    }
    EXPECT_EQ(limiter.CheckLimiter(1), 0) << "the 31st within the window";
    g_testNow = 50000 + 999;
    EXPECT_EQ(limiter.CheckLimiter(1), 0) << "the first sub-window has not rotated out yet";
    g_testNow = 50000 + 1000;
    // At 51000 the first sub-window leaves with its 30 events. That 30 more fit also shows that
    // refused events are not counted: the one refused at 50999 would otherwise still occupy a
    // place.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(limiter.CheckLimiter(1), 1) << "after a whole window, event " << i;
    }
    EXPECT_EQ(limiter.CheckLimiter(1), 0);
}

TEST(CounterLimiterTest, OnlyTheSubWindowsThatPassedAreCleared)
{
    TestClockScope clock(0);
    CounterLimiter limiter;
    ASSERT_EQ(limiter.Init(1000, 10, 5), 0);  // sub-windows of 200 ms
    EXPECT_EQ(limiter.CheckLimiter(6), 1);   // sub-window 0
    g_testNow = 200;
    EXPECT_EQ(limiter.CheckLimiter(4), 1);   // sub-window 1
    EXPECT_EQ(limiter.CheckLimiter(1), 0);   // 10 already counted
    g_testNow = 1000;                        // sub-window 0 rotated out, 1 not yet
    // The 4 events of sub-window 1 still count, so 4 + 7 = 11 is over the limit of 10 and is
    // refused as a whole. The next call brings 4 + 6 = 10, and reaching the limit exactly is
    // allowed.
    EXPECT_EQ(limiter.CheckLimiter(7), 0);
    EXPECT_EQ(limiter.CheckLimiter(6), 1);
}

TEST(CounterLimiterTest, SubWindowCountsAndAnUninitialisedLimiter)
{
    TestClockScope clock(0);
    CounterLimiter never;
    // Without Init even a request for 0 events is refused.
    EXPECT_EQ(never.CheckLimiter(0), 0);
    CounterLimiter tooMany;
    EXPECT_EQ(tooMany.Init(1000, 5, 21), -1);
    CounterLimiter zero;
    // A count of 0 is taken as one sub-window as long as the window. The 5 events of time 0
    // therefore block until 999 and all leave together at 1000.
    ASSERT_EQ(zero.Init(1000, 5, 0), 0);  // one sub-window
    EXPECT_EQ(zero.CheckLimiter(5), 1);
    g_testNow = 999;
    EXPECT_EQ(zero.CheckLimiter(1), 0);
    g_testNow = 1000;
    EXPECT_EQ(zero.CheckLimiter(5), 1);
}

TEST(MediaCrc32Test, HasNoInversionAndTheStandardTable)
{
    const uint8_t abc[] = {'a', 'b', 'c'};
    // The function returns the bare register: the caller passes the starting value and inverts the
    // result itself, as the next check does to get the usual CRC-32 of "abc".
    EXPECT_EQ(MediaCrc32(abc, 3, 0xFFFFFFFFU), 0xCADBBE3DU);
    EXPECT_EQ(~MediaCrc32(abc, 3, 0xFFFFFFFFU), 0x352441C2U);
    const std::string check = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for these nine digits.
    EXPECT_EQ(~MediaCrc32(reinterpret_cast<const uint8_t *>(check.data()), 9, 0xFFFFFFFFU), 0xCBF43926U);
    // A null buffer gives the starting value back, whatever the length says.
    EXPECT_EQ(MediaCrc32(nullptr, 5, 0x1234U), 0x1234U);
}

TEST(MediaRwValueTest, TwoThreadsDroppingOneReferenceEachSeeOneAndZero)
{
    // A race shows only in some interleavings, hence the many rounds.
    for (int round = 0; round < 200; ++round) {
        MediaRwValue value;
        value.Set(2);
        int32_t seen[2] = {-1, -1};
        std::thread a([&] { seen[0] = value.Decrease(); });
        std::thread b([&] { seen[1] = value.Decrease(); });
        a.join();
        b.join();
        // Decrease must return the value its own decrement produced. The threads then see 1 and 0
        // in either order; a lost update would give 1 + 1, and reading the count again afterwards
        // could give 0 + 0.
        ASSERT_EQ(seen[0] + seen[1], 1) << "round " << round;
        ASSERT_EQ(value.Get(), 0);
    }
}

// A reference is taken only while the count is above 0; a count at or
// below 0 stays as it was.
TEST(MediaRwValueTest, TryIncreaseTakesAReferenceOnlyOnALiveCount)
{
    const struct {
        int32_t start;
        bool taken;
        int32_t after;
    } cases[] = {{0, false, 0}, {-1, false, -1}, {1, true, 2}, {5, true, 6}};
    for (const auto &c : cases) {
        MediaRwValue value;
        value.Set(c.start);
        EXPECT_EQ(value.TryIncrease(), c.taken) << "start " << c.start;
        EXPECT_EQ(value.Get(), c.after) << "start " << c.start;
    }
}

// The last holder drops its reference while another thread tries to take
// one: either the take came first (and the count ends at 1) or it failed
// (and the count ends at 0); never a reference taken after the drop to 0.
TEST(MediaRwValueTest, ATakeRacingTheLastDropNeverRevivesTheCount)
{
    for (int round = 0; round < 200; ++round) {
        MediaRwValue value;
        value.Set(1);
        int32_t dropped = -1;
        bool taken = false;
        std::thread a([&] { dropped = value.Decrease(); });
        std::thread b([&] { taken = value.TryIncrease(); });
        // Both joins come before the results are read: dropped and taken are plain variables, and
        // the join is what makes the other thread's write visible.
        a.join();
        b.join();
        if (taken) {
            // With the take first the count goes 1, 2, 1 and the drop returns 1. A take that
            // tested the count and added in two separate steps could land after the drop, giving
            // taken together with a dropped of 0, which fails here.
            ASSERT_EQ(dropped, 1) << "round " << round;
            ASSERT_EQ(value.Get(), 1);
        } else {
            ASSERT_EQ(dropped, 0) << "round " << round;
            ASSERT_EQ(value.Get(), 0);
        }
    }
}

}  // namespace
