// Tests of the video encoding, enhancement and model functions: each
// function's checks, result, posted message (id, values, payload), trace
// and media calls; the model path check against real files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/temp_dir.h"
#include "flat_media_fixture.h"

namespace {

using flat_api_test::Recorder;
using flat_media_test::Bytes;
using flat_media_test::MediaHarness;
using flat_media_test::MediaRecorder;
using flat_media_test::Post;
using flat_media_test::Reply;
using flat_media_test::ReplyOf;
using flat_media_test::Replying;
using flat_media_test::Row;
using flat_media_test::WithTerminator;

// Runs during static initialization, before main and the first test: the comma operator makes the
// call first and then yields true. The bool only carries the call, which is why it is marked
// maybe_unused.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// The service's answer in the rows that use Replying. It differs from 0 and 90000005, so a row
// that expects it shows that the function handed the reply's code through instead of giving a
// result of its own.
constexpr uint32_t kReply = 777;

// Files of the path checks, made once in a folder of their own.
const char *FixturePath(const std::string &name)
{
    // Built at the first call, which comes while kRows is being initialized, and kept until exit.
    // The rows call FixturePath again when they run, and LoadModelUpperCaseBin compares the
    // address found in the trace, so the same name has to give the same pointer each time.
    static flat_media_test::FixtureFiles files("flat-models", "model");
    return files.Path(name);
}

std::string Address(const void *p)
{
    // The trace of VL_RTC_LoadModel shows the path argument as a decimal pointer value instead of
    // text; a null path comes out as 0 in LoadModelNull.
    return std::to_string(reinterpret_cast<uintptr_t>(p));
}

// Each maximum comes before its minimum here, while the log prints the minimum first: Dual(15, 20,
// 500, 0) is refused with frameRate[20-15].
RtcVideoEncParam Dual(int32_t frameRate, int32_t minFrameRate, int32_t bitrate, int32_t minBitrate)
{
    // Zeroed first, so that any field not assigned below has a known value when the record is
    // compared with a posted payload.
    RtcVideoEncParam p{};
    p.streamType = 0;
    p.width = 1280;
    p.height = 720;
    p.frameRate = frameRate;
    p.minFrameRate = minFrameRate;
    p.bitrate = bitrate;
    p.minBitrate = minBitrate;
    p.disableAdjustRes = 1;
    // Absent from the trace that DualEdgeValues expects, so only the payload comparison covers it
    // there.
    p.dualStreamKind = 1;
    return p;
}

// The records of this group sit at namespace scope because the rows pass their addresses when the
// tests run, long after kRows was built. The order is frame rate, width, height, bitrate; zero is
// accepted for both the frame rate and the bitrate.
const RtcSubStreamEncParam kSubZero{0, 1280, 720, 0};
const RtcSubStreamEncParam kSub31{31, 1280, 720, 100};
// The field is unsigned, so a caller's -1 arrives as 4294967295, and the refusal logs that number.
const RtcSubStreamEncParam kSubNegativeRate{0xFFFFFFFFU, 1280, 720, 100};
// 0x80000000 is 2147483648, the lowest 32-bit value with the top bit set, which would be negative
// if read as signed. The expected log names the bitrate, not the frame rate of 15.
const RtcSubStreamEncParam kSubNegativeBitrate{15, 1280, 720, 0x80000000U};
// The lowest accepted values, with each minimum equal to its maximum: 10 and 64 pass, while 9 and
// 63 in the records below are refused.
const RtcVideoEncParam kDualEdge = Dual(10, 10, 64, 64);
// The minimum of 0 lies below the rate, so the rate itself causes the refusal; the log shows the
// pair as [0-9].
const RtcVideoEncParam kDualRate9 = Dual(9, 0, 500, 0);
const RtcVideoEncParam kDualRate31 = Dual(31, 0, 500, 0);
// A rate of 15 is no obstacle in kDualBitrate63, whose log names the bitrate. Here the minimum of
// 20 lies above it, and that is refused.
const RtcVideoEncParam kDualMinAboveRate = Dual(15, 20, 500, 0);
// As a signed number -1 is below 15, yet it has to be refused. The log prints it unsigned, as
// [4294967295-15].
const RtcVideoEncParam kDualNegativeMinRate = Dual(15, -1, 500, 0);
const RtcVideoEncParam kDualBitrate63 = Dual(15, 0, 63, 0);
const RtcVideoEncParam kDualMinAboveBitrate = Dual(15, 0, 500, 501);
// A bitrate of 64 is accepted in kDualEdge, so the negative minimum is what causes the refusal.
const RtcVideoEncParam kDualNegativeMinBitrate = Dual(15, 0, 64, -1);

Row DualRefused(const char *name, const RtcVideoEncParam *param, const std::string &log)
{
    // The lambda keeps the pointer and not a copy, so param has to point to a record that lives
    // until the test runs, as the constants above do. Enable 1 turns the range checks on, and the
    // empty list expects no post.
    return {name, "VL_RTC_SetVideoEncoderParam", [param](RtcRoomHandle) { return VL_RTC_SetVideoEncoderParam(1, param); },
            90000005, {}, "", log};
}

// With the setting disabled nothing is range-checked: the record goes as it
// is.
Row DualDisabled(const char *name, const RtcVideoEncParam *param)
{
    // Takes the same records as the DualRefused rows, so the enable value alone separates refusal
    // from posting. A null record is still refused with enable 0, as DualNull shows.
    return {name, "VL_RTC_SetVideoEncoderParam", [param](RtcRoomHandle) { return VL_RTC_SetVideoEncoderParam(0, param); },
            kReply, {{RTC_SERVICE_MSG_SET_VIDEO_ENCODER_FOR_DUALSTREAM, 0, 0, 0, Bytes(*param)}}, "",
            "VL_RTC_SetVideoEncoderParam interface called, enable: 0", {}, Replying(kReply)};
}

const std::vector<Row> kRows = {
    {"SubStreamZero", "VL_RTC_SetSubStreamEncParam", [](RtcRoomHandle) { return VL_RTC_SetSubStreamEncParam(&kSubZero); },
     0, {{RTC_SERVICE_MSG_SET_SUBSTREAM_ENCODER, 0, 0, 0, Bytes(kSubZero)}},
     R"({"encoderParams":{"frameRate":0,"width":1280,"height":720,"bitrate":0}})",
     "VL_RTC_SetSubStreamEncParam[0] [1280] [720] [0] interface called"},
    {"SubStreamRate31", "VL_RTC_SetSubStreamEncParam", [](RtcRoomHandle) { return VL_RTC_SetSubStreamEncParam(&kSub31); },
     90000005, {}, "", "encoderParams frameRate[31] is err"},
    {"SubStreamNegativeRate", "VL_RTC_SetSubStreamEncParam",
     [](RtcRoomHandle) { return VL_RTC_SetSubStreamEncParam(&kSubNegativeRate); }, 90000005, {}, "",
     "encoderParams frameRate[4294967295] is err"},
    {"SubStreamNegativeBitrate", "VL_RTC_SetSubStreamEncParam",
     [](RtcRoomHandle) { return VL_RTC_SetSubStreamEncParam(&kSubNegativeBitrate); }, 90000005, {}, "",
     "encoderParams bitrate[2147483648] is err"},
    {"SubStreamNull", "VL_RTC_SetSubStreamEncParam", [](RtcRoomHandle) { return VL_RTC_SetSubStreamEncParam(nullptr); },
     90000005, {}, R"({"encoderParams":"null"})", "encoderParams is null"},
    {"DualEdgeValues", "VL_RTC_SetVideoEncoderParam",
     [](RtcRoomHandle) { return VL_RTC_SetVideoEncoderParam(1, &kDualEdge); }, kReply,
     {{RTC_SERVICE_MSG_SET_VIDEO_ENCODER_FOR_DUALSTREAM, 1, 0, 0, Bytes(kDualEdge)}},
     R"({"enable":1,"encoderParams":{"streamType":0,"width":1280,"height":720,"frameRate":10,"minFrameRate":10,)"
     R"("bitrate":64,"minBitrate":64,"disableAdjustRes":1}})",
     "VL_RTC_SetVideoEncoderParam interface called, enable: 1", {}, Replying(kReply)},
    DualRefused("DualRate9", &kDualRate9, "encoderParams frameRate[0-9] is err"),
    DualRefused("DualRate31", &kDualRate31, "encoderParams frameRate[0-31] is err"),
    DualRefused("DualMinAboveRate", &kDualMinAboveRate, "encoderParams frameRate[20-15] is err"),
    DualRefused("DualNegativeMinRate", &kDualNegativeMinRate, "encoderParams frameRate[4294967295-15] is err"),
    DualRefused("DualBitrate63", &kDualBitrate63, "encoderParams bitrate[0-63] is err"),
    DualRefused("DualMinAboveBitrate", &kDualMinAboveBitrate, "encoderParams bitrate[501-500] is err"),
    DualRefused("DualNegativeMinBitrate", &kDualNegativeMinBitrate, "encoderParams bitrate[4294967295-64] is err"),
    DualDisabled("DualDisabledRate9", &kDualRate9),
    DualDisabled("DualDisabledBitrate63", &kDualBitrate63),
    {"DualNull", "VL_RTC_SetVideoEncoderParam", [](RtcRoomHandle) { return VL_RTC_SetVideoEncoderParam(0, nullptr); },
     90000005, {}, R"({"enable":0,"encoderParams":"null"})", "encoderParams is null"},
    {"VideoBeauty", "VL_RTC_SetVideoBeauty", [](RtcRoomHandle) { return VL_RTC_SetVideoBeauty(1); }, 0,
     {{RTC_SERVICE_MSG_SET_VIDEO_BEAUTY, 1}}, R"({"enable":1})", "VL_RTC_SetVideoBeauty interface called"},
    {"AudioTNR", "VL_RTC_SetAudioTNR", [](RtcRoomHandle) { return VL_RTC_SetAudioTNR(0); }, 0,
     {{RTC_SERVICE_MSG_SET_AUDIO_TNR, 0}}, R"({"enable":0})", "VL_RTC_EnableAudioTNR interface called"},
    {"HowlingDetect", "VL_RTC_EnableHowlingDetect", [](RtcRoomHandle) { return VL_RTC_EnableHowlingDetect(1); }, 0,
     {{RTC_SERVICE_MSG_ENABLE_HOWLING_DETECT, 1}}, R"({"enabled":1})",
     "VL_RTC_EnableHowlingDetect interface called, enabled:1"},
    {"EncodeResolutionMode", "VL_RTC_SetVideoEncodeResolutionMode",
     [](RtcRoomHandle) { return VL_RTC_SetVideoEncodeResolutionMode(2); }, 0,
     {{RTC_SERVICE_MSG_SET_VIDEO_ENCODE_RESOLUTION_MODE, 2}}, R"({"resolutionMode":2})",
     "VL_RTC_SetVideoEncodeResolutionMode interface called, resolutionMode[2]"},
    {"VideoBrighten", "VL_RTC_SetVideoBrighten", [](RtcRoomHandle) { return VL_RTC_SetVideoBrighten(1); }, 0,
     {{RTC_SERVICE_MSG_SET_VIDEO_BRIGHTEN, 1}}, R"({"enable":1})", "VL_RTC_SetVideoBrighten interface called, enable[1]"},
    {"SuperResolutionAbilityNull", "VL_RTC_GetVideoSuperResolutionAbility",
     [](RtcRoomHandle) { return VL_RTC_GetVideoSuperResolutionAbility(nullptr); }, 90000005, {}, "",
     "invalid param, ability is null!"},
    {"LoadSuperResolutionModel", "VL_RTC_LoadVideoSuperResolutionModel",
     [](RtcRoomHandle) { return VL_RTC_LoadVideoSuperResolutionModel("/m/sr.bin", 2, 4); }, 0,
     {{RTC_SERVICE_MSG_LOAD_VIDEO_SUPER_RESOLUTION_MODEL, 2, 4, 0, WithTerminator("/m/sr.bin")}},
     R"({"modelPath":"/m/sr.bin","ability":2,"nums":4})",
     "VL_RTC_LoadVideoSuperResolutionModel interface called, path:/m/sr.bin ability:2 nums:4"},
    {"LoadSuperResolutionModelNull", "VL_RTC_LoadVideoSuperResolutionModel",
     [](RtcRoomHandle) { return VL_RTC_LoadVideoSuperResolutionModel(nullptr, 2, 4); }, 90000005, {},
     R"({"modelPath":"void","ability":2,"nums":4})", "invalid param, path is null!"},
    {"UnloadSuperResolutionModel", "VL_RTC_UnloadVideoSuperResolutionModel",
     [](RtcRoomHandle) { return VL_RTC_UnloadVideoSuperResolutionModel(); }, 0,
     {{RTC_SERVICE_MSG_UNLOAD_VIEO_SUPER_RESLUTION_MODEL}}, "",
     "VL_RTC_UnloadVideoSuperResolutionModel interface called"},
    {"EnableSuperResolution", "VL_RTC_EnableVideoSuperResolution",
     [](RtcRoomHandle) { return VL_RTC_EnableVideoSuperResolution(1); }, 0,
     {{RTC_SERVICE_MSG_ENABLE_VIDEO_SUPER_RESLUTION, 1}}, R"({"enable":1})",
     "VL_RTC_EnableVideoSuperResolution interface called,enable:1"},
    {"LoadModelUpperCaseBin", "VL_RTC_LoadModel", [](RtcRoomHandle) { return VL_RTC_LoadModel(3, FixturePath("m.BIN")); },
     0, {{RTC_SERVICE_MSG_LOAD_MODEL, 3, 0, 0, WithTerminator(FixturePath("m.BIN"))}},
     "{\"modelType\":3,\"modelPath\":" + Address(FixturePath("m.BIN")) + "}",
     "VL_RTC_LoadModel_Real interface called, modelType[3], path[" + std::string(FixturePath("m.BIN")) + "]"},
    {"LoadModelMissing", "VL_RTC_LoadModel",
     [](RtcRoomHandle) { return VL_RTC_LoadModel(3, FixturePath("missing.bin")); }, 90000005, {}, "",
     "Invalid param, path not exist. "},
    {"LoadModelWrongExtension", "VL_RTC_LoadModel", [](RtcRoomHandle) { return VL_RTC_LoadModel(3, FixturePath("m.txt")); },
     90000005, {}, "", "LoadModel err, path format is not correct "},
    {"LoadModelEmpty", "VL_RTC_LoadModel", [](RtcRoomHandle) { return VL_RTC_LoadModel(3, ""); }, 90000005, {}, "",
     "LoadModel err, invalid model path"},
    {"LoadModelNull", "VL_RTC_LoadModel", [](RtcRoomHandle) { return VL_RTC_LoadModel(-1, nullptr); }, 90000005, {},
     R"({"modelType":-1,"modelPath":0})", "LoadModel err, invalid model path"},
    {"UnloadModel", "VL_RTC_UnloadModel", [](RtcRoomHandle) { return VL_RTC_UnloadModel(4); }, 0,
     {{RTC_SERVICE_MSG_UNLOAD_MODEL, 4}}, R"({"modelType":4})",
     "VL_RTC_UnloadModel_Real interface called, modelType[4]"},
    {"EnableModel", "VL_RTC_EnableModel", [](RtcRoomHandle) { return VL_RTC_EnableModel(4, 1); }, 0,
     {{RTC_SERVICE_MSG_ENABLE_MODEL, 4, 1}}, R"({"modelType":4,"enabled":1})",
     "VL_RTC_EnableModel_Real interface called, modelType[4], enable[1]"},
    {"AuxWaterMark", "VL_RTC_SetAuxWaterMark",
     [](RtcRoomHandle) { return VL_RTC_SetAuxWaterMark(1, 0.5F, 0.25F, 0.125F, "/w.png"); }, 0, {},
     R"({"enabled":1,"widthRatio":0.500,"xOffset":0.250,"yOffset":0.125,"imagePath":"/w.png"})",
     "VL_RTC_SetAuxWaterMark interface called, enabled:1",
     {"setAuxWaterMark(1,0.500000,0.250000,0.125000,\"/w.png\")"}},
    {"AuxWaterMarkWithoutImage", "VL_RTC_SetAuxWaterMark",
     [](RtcRoomHandle) { return VL_RTC_SetAuxWaterMark(0, 0.0F, 0.0F, 0.0F, nullptr); }, 0, {},
     R"({"enabled":0,"widthRatio":0.000,"xOffset":0.000,"yOffset":0.000,"imagePath":"void"})", "",
     {"setAuxWaterMark(0,0.000000,0.000000,0.000000,\"<null>\")"}},
};

// The empty class only names the suite and fixes Row as its parameter type.
class VideoEncRowTest : public ::testing::TestWithParam<Row> {};

TEST_P(VideoEncRowTest, ChecksPostsAndTraces)
{
    // Setup and comparison are left to the shared runner, so a new case needs just another row in
    // kRows.
    flat_media_test::RunRow(GetParam());
}

// The row's name ends the test name, as in
// Rows/VideoEncRowTest.ChecksPostsAndTraces/SubStreamZero. GoogleTest wants letters, digits and
// underscores there, and no duplicates.
INSTANTIATE_TEST_SUITE_P(Rows, VideoEncRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// The ability comes back in the reply's payload; the trace is that of a
// result code, without arguments.
TEST(SuperResolutionAbilityTest, AnsweredValueIsStored)
{
    MediaHarness harness;
    const uint32_t ability = 3;
    // Code 0 with a payload of four bytes holding 3, the size of the uint32_t that the function
    // fills in.
    harness.SetReply(ReplyOf(0, Bytes(ability)));
    // The start values of value and result differ from the expected 3 and 0, so a call that writes
    // nothing fails the test.
    uint32_t value = 0;
    uint32_t result = 1;
    // PostsOf hands back the messages posted while the lambda runs and writes the function's own
    // return value through the pointer.
    const auto posts = harness.PostsOf([&] { return VL_RTC_GetVideoSuperResolutionAbility(&value); }, &result);
    EXPECT_EQ(result, 0U);
    EXPECT_EQ(value, 3U);
    // ASSERT ends the test on a wrong count, since posts[0] on an empty list would read out of
    // bounds.
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_GET_SUPER_RESOLUTION_ABILITY));
    // The request carries no data; the ability travels in the reply alone.
    EXPECT_EQ(posts[0].head.payloadLen, 0U);
    const auto traces = Recorder::Get().TracesOf("VL_RTC_GetVideoSuperResolutionAbility");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_FALSE(traces[0].hasParams);
    EXPECT_EQ(traces[0].result, "0");
}

TEST(ModelPathTest, BadPathLogsTheReasonThenTheRefusal)
{
    flat_api_test::Neighbours neighbours;
    // 1 + 251 + 4 gives 256 characters, or 257 with the terminating zero. The extension is an
    // accepted one, so the ending is not the cause here, although the refusal text speaks of the
    // format.
    const std::string tooLong = "/" + std::string(251, 'm') + ".bin";
    dodada_test::LogCapture log;
    EXPECT_EQ(VL_RTC_LoadModel(1, tooLong.c_str()), 90000005U);
    std::vector<std::string> lines;
    for (const auto &r : log.Records()) {
        // Records of other levels are dropped, so that they cannot disturb the exact list compared
        // below.
        if (r.level == 0) {
            lines.push_back(r.func + ": " + r.text);
        }
    }
    // Compares the whole list in order: the inner check gives its reason first, then the caller
    // logs the refusal with the same text as for a wrong extension. A missing file is logged
    // differently, as LoadModelMissing shows. The trailing space belongs to the text.
    EXPECT_EQ(lines, (std::vector<std::string>{"JudgeValidModelPath: Invalid model path",
                                               "VL_RTC_LoadModel_Real: LoadModel err, path format is not correct "}));
}

}  // namespace
