// Tests of trace names, rounding, hex encoding and folder size and removal.
#include "control_base/rtc_service_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/case_name.h"
#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "service/rtc_folder_util.h"

namespace {

// Checks the order of the parts, with the function name ahead of the direction, and then what
// happens when the text does not fit.
TEST(FunctionNameTest, FormatsApiAndDirection)
{
    char name[128];
    RtcFunctionName(name, sizeof(name), "APP^SDK", "VL_RTC_JoinRoom");
    EXPECT_STREQ(name, "API^C#VL_RTC_JoinRoom^APP^SDK");
    dodada_test::LogCapture log;
    // The function name and the direction alone need 18 characters, while 10 bytes hold 9 and the
    // terminator. The failure is logged, and the buffer must still end in a terminator within its
    // size, since std::string reads up to the first zero byte.
    char small[10];
    RtcFunctionName(small, sizeof(small), "SDK^VME", "MEDIA_Start");
    EXPECT_TRUE(log.Contains("RTC_INFOLOG_SPRINT_FAIL"));
    EXPECT_LT(std::string(small).size(), sizeof(small));
}

// One rounding: the number of decimal places to keep, the input and the result.
struct RoundCase {
    uint32_t decimals;
    double value;
    double expected;
};

class RoundTest : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundTest, RoundsToDecimals)
{
    // Compares within a few units in the last place, because values such as 1.3 have no exact
    // binary form.
    EXPECT_DOUBLE_EQ(RtcDoubleRound(GetParam().decimals, GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Values, RoundTest,
                         ::testing::Values(RoundCase{1, 1.26, 1.3}, RoundCase{0, 2.6, 3.0}, RoundCase{2, 0.126, 0.13},
                                           RoundCase{1, -1.26, -1.3}, RoundCase{3, 5.0, 5.0}),
    [](const ::testing::TestParamInfo<RoundCase> &info) {
        [[maybe_unused]] const auto &c = info.param;
        // The test name is built from the value and the places, so two rows with the same pair
        // would clash.
        return dodada_test::CaseName(c.value, "To", c.decimals, "Places");
    });

// Written out in full, 1e30 has 31 digits before the decimal point. Only the log line is checked;
// the returned number is ignored.
TEST(RoundTest, ValueTooWideForTheTextIsLogged)
{
    dodada_test::LogCapture log;
    (void)RtcDoubleRound(1, 1e30);
    EXPECT_TRUE(log.Contains("RTC_INFOLOG_SPRINT_FAIL"));
}

TEST(StringToHexTest, EncodesLowerCaseWithRoomForTheTerminator)
{
    // Two digits for each of the three bytes and one terminator: 2 * 3 + 1 = 7. With 6 the digits
    // alone would fit, but the call is refused.
    char dst[7];
    ASSERT_EQ(RtcStringToHex("abc", dst, sizeof(dst)), 0U);
    EXPECT_STREQ(dst, "616263");
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcStringToHex("abc", dst, 6), 1U);
    EXPECT_TRUE(log.Contains("dst len is not enough"));
    char high[5];
    // 0xff catches a sign extension of char, which would print more than two digits, and 0x0a
    // catches a lost leading zero.
    ASSERT_EQ(RtcStringToHex("\xff\x0a", high, sizeof(high)), 0U);
    EXPECT_STREQ(high, "ff0a");
    char empty[1];
    ASSERT_EQ(RtcStringToHex("", empty, 1), 0U);
    EXPECT_STREQ(empty, "");
}

// Builds a small tree whose file sizes all differ, so a wrong total hints at the file that was
// missed. The 5000 bytes behind the link would stand out at once if the link were followed.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(mkdir(root_.Join("logs").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(root_.Join("logs/run1").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(root_.Join("logs/run1/deep").c_str(), 0700), 0);
        ASSERT_TRUE(dodada_test::WriteFileText(root_.Join("logs/a.log"), std::string(100, 'a')));
        ASSERT_TRUE(dodada_test::WriteFileText(root_.Join("logs/run1/b.log"), std::string(250, 'b')));
        ASSERT_TRUE(dodada_test::WriteFileText(root_.Join("logs/run1/deep/c.log"), std::string(7, 'c')));
        // Outside the log folder, reachable through a link inside it.
        ASSERT_EQ(mkdir(root_.Join("keep").c_str(), 0700), 0);
        ASSERT_TRUE(dodada_test::WriteFileText(root_.Join("keep/precious.txt"), std::string(5000, 'p')));
        ASSERT_EQ(symlink(root_.Join("keep").c_str(), root_.Join("logs/run1/link").c_str()), 0);
    }

    bool Exists(const std::string &relative) const
    {
        // Uses lstat so that a link counts as present by itself, whatever has become of its
        // target.
        struct stat st {};
        return lstat(root_.Join(relative).c_str(), &st) == 0;
    }

    dodada_test::TempDir root_{"svc-folder"};
};

TEST_F(FolderTest, SizeCountsFilesBelowTheFolderWithoutFollowingLinks)
{
    // Starts at 1 so that adding to the caller's value instead of overwriting it would give a
    // total one too high.
    uint64_t size = 1;
    ASSERT_EQ(RtcServiceGetFolderSize(root_.Join("logs").c_str(), &size), 0U);
    const uint64_t linkSize = root_.Join("keep").size();  // a link's size is its target text
    EXPECT_EQ(size, 100U + 250U + 7U + linkSize);
    // A missing folder fails and also resets the size, which still held the earlier total.
    EXPECT_EQ(RtcServiceGetFolderSize(root_.Join("missing").c_str(), &size), 1U);
    EXPECT_EQ(size, 0U);
}

TEST_F(FolderTest, RemovalStaysInsideTheFolder)
{
    // This call empties the folder but leaves the folder itself in place; RtcRemoveFolder below
    // takes the folder away too.
    EXPECT_EQ(folderRemoveRecur(root_.Join("logs/run1").c_str()), 0U);
    EXPECT_TRUE(Exists("logs/run1"));
    EXPECT_FALSE(Exists("logs/run1/b.log"));
    EXPECT_FALSE(Exists("logs/run1/deep"));
    EXPECT_FALSE(Exists("logs/run1/link"));
    EXPECT_TRUE(Exists("keep/precious.txt")) << "a link is removed, never followed";
    RtcRemoveFolder(root_.Join("logs").c_str());
    EXPECT_FALSE(Exists("logs"));
    EXPECT_TRUE(Exists("keep/precious.txt"));
    EXPECT_EQ(folderRemoveRecur(root_.Join("logs").c_str()), 1U);
}

// Here the path handed in is itself the link, not an entry met on the way down.
TEST_F(FolderTest, RemovingALinkedFolderRemovesOnlyTheLink)
{
    ASSERT_EQ(symlink(root_.Join("keep").c_str(), root_.Join("alias").c_str()), 0);
    RtcRemoveFolder(root_.Join("alias").c_str());
    EXPECT_FALSE(Exists("alias"));
    EXPECT_TRUE(Exists("keep/precious.txt"));
}

}  // namespace
