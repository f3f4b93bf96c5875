/*
 * Checks that logging works with no function installed, and that an installed one receives the
 * module, level, calling function and formatted text.
 */
#include "support/rtc_log.h"

#include <gtest/gtest.h>

#include "common/log_capture.h"

TEST(RtcLogFunc, DefaultWritesNothingAndInstalledFunctionReceivesRecords)
{
    RtcLogSetLogFunc(nullptr);
    ASSERT_NE(RtcLogGetLogFunc(), nullptr);
    RTC_LOG_ERR("dropped %d", 1);  // must not crash with no log installed

    dodada_test::LogCapture capture;
    RTC_LOG_WARN("value %d of %s", 7, "x");
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].module, "rtc");
    EXPECT_EQ(records[0].level, RTC_LOG_WARNING);
    // googletest turns the body of a TEST into a method named TestBody.
    EXPECT_EQ(records[0].func, "TestBody");
    EXPECT_EQ(records[0].text, "value 7 of x");
}
