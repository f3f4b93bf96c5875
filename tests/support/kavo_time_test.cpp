/*
 * Tests the clock functions of kavo_time.h against the real clocks and against fake ones.
 * FakeWallMs and FakeUpMs return two globals, so a test moves time by assigning to them after
 * installing the hook; a null hook leaves that clock real. The fixture removes the hooks after
 * each test.
 */
#include "support/kavo_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/time_zone.h"

namespace {

uint64_t g_wallMs = 0;
uint32_t g_upMs = 0;

uint64_t FakeWallMs()
{
    return g_wallMs;
}

uint32_t FakeUpMs()
{
    return g_upMs;
}

class KavoTimeTest : public ::testing::Test {
protected:
    void TearDown() override { KAVO_TimeResetTestHooks(); }
};

TEST_F(KavoTimeTest, WallClockReadingsAgree)
{
    auto systemMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    uint64_t ms = KAVO_GetTimeMs();
    int64_t us = KAVO_GetTimeUs();
    uint32_t sec = KAVO_GetTimeSec();
    EXPECT_LT(std::llabs(static_cast<long long>(ms) - systemMs), 1000);
    EXPECT_LT(std::llabs(us / 1000 - static_cast<long long>(ms)), 1000);
    // The readings are taken one after another and a second may turn between them, so one second
    // of difference is allowed either way.
    EXPECT_LE(static_cast<uint64_t>(sec), ms / 1000 + 1);
    EXPECT_GE(static_cast<uint64_t>(sec) + 1, ms / 1000);
}

TEST_F(KavoTimeTest, UptimeIsMonotonicAcrossAWallClockJump)
{
    uint32_t before = KAVO_GetUpTimeMs();
    EXPECT_NE(before, 0U);
    uint64_t realWall = KAVO_GetTimeMs();

    // The wall clock is set back one hour; uptime must keep counting forward.
    g_wallMs = realWall - 3600 * 1000;
    // Only the wall clock is faked; the uptime must go on from its real source.
    KAVO_TimeSetTestHooks(FakeWallMs, nullptr);
    EXPECT_EQ(KAVO_GetTimeMs(), g_wallMs);
    EXPECT_EQ(KAVO_GetTimeSec(), static_cast<uint32_t>(g_wallMs / 1000));
    EXPECT_EQ(KAVO_GetTimeUs(), static_cast<int64_t>(g_wallMs) * 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    uint32_t after = KAVO_GetUpTimeMs();
    // Unsigned subtraction gives the right distance even if the 32-bit counter wraps between the
    // readings.
    uint32_t elapsed = after - before;
    EXPECT_GE(elapsed, 55U);
    EXPECT_LT(elapsed, 5000U);

    // And forward one day: no leap in uptime either.
    g_wallMs = realWall + 24ULL * 3600 * 1000;
    uint32_t later = KAVO_GetUpTimeMs();
    EXPECT_LT(later - after, 5000U);
}

TEST_F(KavoTimeTest, UptimeHookDrivesTheClockAcrossTheWrap)
{
    // 16 ms before the 32-bit wrap, so adding 100 ends at 100 - 16 = 84.
    g_upMs = 0xFFFFFFF0U;
    KAVO_TimeSetTestHooks(nullptr, FakeUpMs);
    uint32_t first = KAVO_GetUpTimeMs();
    g_upMs += 100; // wraps past zero
    EXPECT_EQ(KAVO_GetUpTimeMs(), 84U);
    EXPECT_EQ(static_cast<uint32_t>(KAVO_GetUpTimeMs() - first), 100U);
    KAVO_TimeResetTestHooks();
    EXPECT_NE(KAVO_GetUpTimeMs(), 84U);
}

TEST_F(KavoTimeTest, BrokenDownTimesAndZone)
{
    // POSIX zone strings count hours west of UTC, so the -8 lies east of it.
    dodada_test::ScopedTimeZone zone("CST-8"); // UTC+8, no daylight saving
    time_t zero = 0;
    struct tm local {};
    ASSERT_EQ(KAVO_GmTime_S(&local, &zero), 0);
    EXPECT_EQ(local.tm_year, 70);
    EXPECT_EQ(local.tm_mon, 0);
    EXPECT_EQ(local.tm_mday, 1);
    // The epoch is 00:00 UTC, so hour 8 shows that KAVO_GmTime_S converts to local time, unlike
    // KAVO_UtcTime_S below.
    EXPECT_EQ(local.tm_hour, 8);
    EXPECT_EQ(local.tm_min, 0);

    struct tm utc {};
    ASSERT_EQ(KAVO_UtcTime_S(&utc, &zero), 0);
    EXPECT_EQ(utc.tm_hour, 0);
    EXPECT_EQ(utc.tm_mday, 1);

    // Minutes west of UTC, hence negative for an eastern zone: -8 * 60 = -480.
    EXPECT_EQ(KAVO_GetTimeZoneMinutes(), -480);

    EXPECT_EQ(KAVO_GmTime_S(nullptr, &zero), -1);
    EXPECT_EQ(KAVO_GmTime_S(&local, nullptr), -1);
    EXPECT_EQ(KAVO_UtcTime_S(nullptr, &zero), -1);
    EXPECT_EQ(KAVO_UtcTime_S(&utc, nullptr), -1);
}

TEST_F(KavoTimeTest, CurrentUtcTimeAndTimeOfDay)
{
    // Two full days lead to 3 January, and 3661 s is 1 h, 1 min and 1 s.
    g_wallMs = 86400ULL * 1000 * 2 + 3661 * 1000; // 3 Jan 1970 01:01:01 UTC
    KAVO_TimeSetTestHooks(FakeWallMs, nullptr);
    struct tm now {};
    EXPECT_EQ(KAVO_GetUtcTime(&now), static_cast<time_t>(86400 * 2 + 3661));
    EXPECT_EQ(now.tm_mday, 3);
    EXPECT_EQ(now.tm_hour, 1);
    EXPECT_EQ(now.tm_min, 1);
    EXPECT_EQ(now.tm_sec, 1);
    EXPECT_EQ(now.tm_isdst, 0);
    // The broken-down output is optional; the seconds are returned without it.
    EXPECT_EQ(KAVO_GetUtcTime(nullptr), static_cast<time_t>(86400 * 2 + 3661));
    KAVO_TimeResetTestHooks();

    struct timeval tv {};
    EXPECT_EQ(KAVO_GetTimeOfDay(&tv, nullptr), 0);
    // Far above the 176461 s of the fake clock, so the reading must come from the real one again.
    EXPECT_GT(tv.tv_sec, 1600000000);
    EXPECT_EQ(KAVO_GetTimeOfDay(nullptr, nullptr), 0);
}

}  // namespace
