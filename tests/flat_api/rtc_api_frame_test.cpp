// Tests of the frame shared by every flat function: the order of time
// stamps, argument object, helper and trace; the three result forms; and
// the shared checks of the helpers.
#include "flat_api/rtc_api_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "common/log_capture.h"
#include "control_base/rtc_room_handle.h"
#include "flat_api_fixture.h"

namespace {

using flat_api_test::Recorder;

class FrameTest : public ::testing::Test {
protected:
    flat_api_test::Neighbours neighbours_;
};

TEST_F(FrameTest, ArgumentsAreTakenBeforeTheHelperRunsAndTimesEncloseIt)
{
    RtcCaptureParam param{1, 90};
    uint64_t helperTime = 0;
    const uint32_t result = RtcApiCall(
        "VL_RTC_Example",
        [&] { return rtc_api::Struct("captureParam", rtc_api::Num(param.captureIndex)); },
        [&] {
            helperTime = KAVO_GetTimeMs();
            param.captureIndex = 2;  // what the helper changes is not in the trace
            return 90000005U;
        });
    EXPECT_EQ(result, 90000005U);
    const auto traces = Recorder::Get().TracesOf("VL_RTC_Example");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].params, R"({"captureParam":1})");
    EXPECT_EQ(traces[0].result, "90000005");
    EXPECT_LE(traces[0].startMs, helperTime);
    EXPECT_GE(traces[0].endMs, helperTime);
}

TEST_F(FrameTest, ResultForms)
{
    bool ran = false;
    RtcApiCallVoid(
        "VL_RTC_Void", [] { return rtc_api::Struct("handle", rtc_api::Num(1)); }, [&] { ran = true; });
    EXPECT_TRUE(ran);

    uint32_t volume = 0;
    auto getter = [&](uint32_t *out) {
        return RtcApiCallGetter(
            "VL_RTC_Getter", [] { return static_cast<RtcJson *>(nullptr); },
            [&] {
                if (out == nullptr) {
                    return 90000005U;
                }
                *out = 40;
                return 0U;
            },
            [&](uint32_t ret) { return RtcApiGetterResult(ret, "volumeRet", RtcApiFilledNum(out)); });
    };
    EXPECT_EQ(getter(&volume), 0U);
    EXPECT_EQ(volume, 40U);
    EXPECT_EQ(getter(nullptr), 90000005U);

    EXPECT_EQ(Recorder::Get().TracesOf("VL_RTC_Void")[0].result, "\"void\"");
    const auto getters = Recorder::Get().TracesOf("VL_RTC_Getter");
    ASSERT_EQ(getters.size(), 2U);
    EXPECT_EQ(getters[0].result, R"({"ret":0,"volumeRet":40})") << "values read after the helper returned";
    EXPECT_EQ(getters[1].result, R"({"ret":90000005,"volumeRet":0})") << "a null output is traced as 0";
    EXPECT_FALSE(getters[0].hasParams);
}

TEST(FrameCheckTest, UserIds)
{
    struct Case {
        const char *userId;
        uint32_t result;
    };
    const std::string longest(64, 'u');
    const std::string tooLong(65, 'u');
    for (const Case &c : {Case{"a", 0}, Case{"A-b_c.9", 0}, Case{longest.c_str(), 0}, Case{tooLong.c_str(), 90000005},
                          Case{"", 90000005}, Case{"a b", 90000005}, Case{"a/b", 90000005}}) {
        EXPECT_EQ(JudgeValidUserid(c.userId), c.result) << c.userId;
    }
    dodada_test::LogCapture log;
    EXPECT_EQ(JudgeValidUserid(nullptr), 90000005U);
    ASSERT_FALSE(log.Records().empty());
    EXPECT_EQ(log.Records()[0].text, "Invalid param, userId NULL");
    EXPECT_EQ(log.Records()[0].func, "JudgeValidUserid");
    EXPECT_EQ(log.Records()[0].level, 0U);
}

TEST(FrameCheckTest, HandleLivenessIsLoggedUnderTheHelpersName)
{
    ASSERT_EQ(RtcRoomHandleInit(), 0U);
    const RtcRoomHandle live = RtcRoomHandleCreate(nullptr, nullptr);
    EXPECT_EQ(RtcApiCheckHandle("VL_RTC_X_Real", live), 0U);
    (void)RtcRoomHandleDestroy(live);
    dodada_test::LogCapture log;
    for (RtcRoomHandle handle : {live, 0, 99, 108, -1}) {
        log.Clear();
        EXPECT_EQ(RtcApiCheckHandle("VL_RTC_X_Real", handle), 90000005U) << handle;
        ASSERT_EQ(log.Records().size(), 1U);
        EXPECT_EQ(log.Records()[0].text, "handle invalid");
        EXPECT_EQ(log.Records()[0].func, "VL_RTC_X_Real");
        EXPECT_EQ(log.Records()[0].level, 0U);
    }
    RtcRoomHandleUnInit();
}

}  // namespace
