// Tests of the local media settings: each function's checks, result,
// posted message (id, values, payload), trace and media calls; the padding
// image path check against real files; the recorded-frame window; the
// direct setters of the notify type and the audio scheme.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "common/temp_dir.h"
#include "flat_media_fixture.h"
#include "service/rtc_config.h"
#include "service/rtc_media_cfg.h"

namespace {

using flat_api_test::Recorder;
using flat_media_test::Bytes;
using flat_media_test::MediaHarness;
using flat_media_test::MediaRecorder;
using flat_media_test::Post;
using flat_media_test::Reply;
using flat_media_test::Replying;
using flat_media_test::Row;
using flat_media_test::WithTerminator;

// The comma operator runs StopTimerTaskAtExit() during static initialization, before any test
// starts, and then yields true so that there is a value to store. Nothing reads the constant,
// hence maybe_unused.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// Files of the path checks, made once in a folder of their own.
const char *FixturePath(const std::string &name)
{
    // A function-local static is built on the first call. That call comes while kRows is
    // initialized, because expected payloads in the table already name these paths. The same
    // object serves the calls made later by the rows, so expected and passed paths lie in the same
    // folder.
    static flat_media_test::FixtureFiles files("flat-settings", "BM");
    return files.Path(name);
}

// Returns a preparation step for a row. It ignores the harness and the handle and changes only the
// media configuration: reset for local audio on, cleared for local audio off. The SEI rows need
// this because a send with local audio off is expected to give 90000056 instead of reaching the
// media.
auto LocalAudio(bool enabled)
{
    return [enabled](MediaHarness &, RtcRoomHandle) {
        if (enabled) {
            RtcMediaConfigReset();
        } else {
            RtcMediaConfigClear();
        }
    };
}

// Never called by these tests. Only its address matters, as a non-null value to post and to trace.
void RawCallback() {}
// The posted payload is expected to be the bytes of this record, so the row compares against
// Bytes(kRaw) and not against the function's address alone.
const RtcRawDataCallback kRaw{reinterpret_cast<void *>(&RawCallback)};
const RtcRawDataCallback kRawNull{nullptr};
// The trace shows the callback pointer cut to its low 32 bits and read as signed. An address
// ending in 0x90000000, for example, is expected as -1879048192. The address differs between
// builds and runs, so the text is worked out here and not written as a literal.
const std::string kRawLow32 =
    std::to_string(static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&RawCallback))));
// The members have different values, so a trace or log line that swapped two of them would not
// match. kRender does the same with 1 to 5.
const RtcCaptureParam kCapture{1, 90};
const RtcRenderParam kRender{1, 2, 3, 4, 5};
// One byte longer than the longest accepted message of 500, so the row that passes length 501
// still points at that many real bytes. Bytes after the first three are zero.
const uint8_t kSei[501] = {1, 2, 3};
// The slash, 250 letters and the four characters of ".bmp" give 255. This length passes the length
// check, so the row expects the later refusal, "path not exist".
const std::string kLongPath = "/" + std::string(250, 'p') + ".bmp";  // 255 characters
// One character more is refused by the length check itself, with the log line "Invalid image
// path". The two rows return the same code, so the log line is what tells the two checks apart.
const std::string kTooLongPath = "/" + std::string(251, 'p') + ".bmp";  // 256 characters

// Builds one row for the volume interval. The rows made with it pin the accepted values to 0 and
// the range 100 to 10000: 1, 99, 10001 and -100 are refused, so 0 is a special value and not the
// start of the range.
Row Interval(const char *name, int32_t interval, bool accepted)
{
    const std::string value = std::to_string(interval);
    // An accepted interval is posted as the message's first value, converted to unsigned, and
    // appears again in the trace and in the log line.
    if (accepted) {
        return {name,
                "VL_RTC_SetVolumeNotifyInterval",
                [interval](RtcRoomHandle) { return VL_RTC_SetVolumeNotifyInterval(interval); },
                0,
                {{RTC_SERVICE_MSG_SET_VOL_NOTIFY_INTERVAL, static_cast<uint32_t>(interval)}},
                "{\"volInterval\":" + value + "}",
                "SetVolumeNotifyInterval interface called, interval=" + value};
    }
    // A refused interval expects an empty message list: the check comes before the post, and the
    // log line names the value that failed.
    return {name, "VL_RTC_SetVolumeNotifyInterval",
            [interval](RtcRoomHandle) { return VL_RTC_SetVolumeNotifyInterval(interval); }, 90000005, {}, "",
            "SetVolumeNotifyInterval error interval=" + value};
}

Row Window(const char *name, int32_t rate, int32_t channel, int32_t samples, int32_t max, int32_t min,
           bool accepted)
{
    // The media call as the recorder writes it. The third number is the mode, which the call below
    // fixes at 1.
    const std::string media = "setRecordingAudioFrameParameters(" + std::to_string(rate) + "," +
                              std::to_string(channel) + ",1," + std::to_string(samples) + ")";
    // Captures by value because the lambda is stored in the row and runs long after this function
    // has returned.
    const auto call = [=](RtcRoomHandle) { return VL_RTC_SetRecordingAudioFrameParams(rate, channel, 1, samples); };
    // The preparation step makes the media recorder answer 42. A row that then gets 42 from the
    // API shows that the media's own result is handed back and not replaced by 0.
    if (accepted) {
        return {name, "VL_RTC_SetRecordingAudioFrameParams", call, 42, {},
                "{\"sampleRate\":" + std::to_string(rate) + ",\"channel\":" + std::to_string(channel) +
                    ",\"mode\":1,\"samplesPerCall\":" + std::to_string(samples) + "}",
                "sampleRate " + std::to_string(rate) + " channel " + std::to_string(channel) + " mode 1 samplesPerCall " +
                    std::to_string(samples),
                {media}, [](MediaHarness &, RtcRoomHandle) { MediaRecorder::Get().result = 42; }};
    }
    // No media call is listed for a refusal. The log line carries both bounds, so a wrong window
    // is noticed even where the value is refused anyway: 961 at 16000 mono must report 960 and
    // 106.
    return {name, "VL_RTC_SetRecordingAudioFrameParams", call, 90000005, {}, "",
            "not support samplesPerTime " + std::to_string(samples) + " maxSamplePerTime " + std::to_string(max) +
                " minSamplePerTime " + std::to_string(min)};
}

// Builds one row for an SEI message. The rows place the limits at 1 to 500 bytes and 1 to 10
// repeats, and also refuse a null data pointer with a valid length. The data pointer is captured
// as it is, which works because kSei lives as long as the program.
Row Sei(const char *name, const uint8_t *data, uint32_t length, uint32_t repeat, uint32_t result, const char *log,
        bool enabled = true)
{
    std::vector<std::string> media;
    // The result doubles as the marker for an accepted message. 42 is what the recorder is told to
    // answer below, so a row expecting it must also see the send reach the media, with its length
    // and repeat count.
    if (result == 42) {
        media.push_back("sendAudioSEIMsg(" + std::to_string(length) + "," + std::to_string(repeat) + ")");
    }
    return {name,
            "VL_RTC_SendAudioSEIMsg",
            [=](RtcRoomHandle) { return VL_RTC_SendAudioSEIMsg(data, length, repeat); },
            result,
            {},
            "",
            log,
            media,
            [enabled](MediaHarness &h, RtcRoomHandle handle) {
                // Local audio is set for each row, since the media configuration is shared state
                // and an earlier row may have cleared it.
                LocalAudio(enabled)(h, handle);
                // Set for refused rows too: if a check let a bad message through, the row would
                // get 42 instead of its error code.
                MediaRecorder::Get().result = 42;
            },
            "",
            false};
}

// Rows are built in file order after the constants above, which they use. Padding rows show the
// frame rate rule: 5 and 20 are kept, while 3 and 21 are replaced by 5 and still succeed. Their
// trace keeps the rate as passed and the message carries the replaced one. A null or empty path is
// posted as a single zero byte. The value -1 for the audio route manager travels as 0xFFFFFFFF,
// and a media texture answer of 5 is expected back as 1.
const std::vector<Row> kRows = {
    {"AuxiliaryVideoEncodeSmooth", "VL_RTC_SetAuxiliaryVideoEncodeSmooth",
     [](RtcRoomHandle) { return VL_RTC_SetAuxiliaryVideoEncodeSmooth(1); }, 0,
     {{RTC_SERVICE_MSG_SET_PERENCE_SMOOTH, 1}}, R"({"enabled":1})",
     "VL_RTC_SetAuxiliaryVideoEncodeSmooth interface called, enabled[1]"},
    {"ShareComputerSound", "VL_RTC_SetShareComputerSound", [](RtcRoomHandle) { return VL_RTC_SetShareComputerSound(0); },
     0, {{RTC_SERVICE_MSG_SET_SHARE_SOUND, 0}}, R"({"enabled":0})",
     "VL_RTC_SetShareComputerSound interface called, enabled[0]"},
    {"LocalViewMirror", "VL_RTC_SetLocalViewMirror", [](RtcRoomHandle) { return VL_RTC_SetLocalViewMirror(2); }, 0,
     {{RTC_SERVICE_MSG_SET_LOCAL_VIEW_MIRROR, 2}}, R"({"mirrorType":2})",
     "VL_RTC_SetLocalViewMirror interface called, mirrorType[2]"},
    {"VideoEncoderMirror", "VL_RTC_SetVideoEncoderMirror", [](RtcRoomHandle) { return VL_RTC_SetVideoEncoderMirror(1); },
     0, {{RTC_SERVICE_MSG_SET_VIDEO_ENCODER_MIRROR, 1}}, R"({"mirrorType":1})",
     "VL_RTC_SetVideoEncoderMirror interface called, mirrorType[1]"},
    {"LocalViewDisplayMode", "VL_RTC_SetLocalViewDisplayMode",
     [](RtcRoomHandle) { return VL_RTC_SetLocalViewDisplayMode(0); }, 0,
     {{RTC_SERVICE_MSG_SET_LOCAL_VIEW_DISPLAYMODE, 0}}, R"({"displayMode":0})",
     "VL_RTC_SetLocalViewDisPlayMode interface called, displayMode[0]"},
    {"RawDataCallback", "VL_RTC_SetRawDataCallback", [](RtcRoomHandle) { return VL_RTC_SetRawDataCallback(&kRaw); }, 0,
     {{RTC_SERVICE_MSG_SET_RAW_DATA_CALLBACK, 0, 0, 0, Bytes(kRaw)}},
     "{\"(GIX_INTPTR_T)callback->callback\":" + kRawLow32 + "}",
     "VL_RTC_SetRawDataCallback interface called, callback="},
    {"RawDataCallbackNullRecord", "VL_RTC_SetRawDataCallback",
     [](RtcRoomHandle) { return VL_RTC_SetRawDataCallback(nullptr); }, 90000005, {},
     R"({"(GIX_INTPTR_T)callback->callback":"void"})", "param callback is null"},
    {"RawDataCallbackNullCallback", "VL_RTC_SetRawDataCallback",
     [](RtcRoomHandle) { return VL_RTC_SetRawDataCallback(&kRawNull); }, 90000005, {},
     R"({"(GIX_INTPTR_T)callback->callback":0})", "param callback is null"},
    Interval("Interval0", 0, true),
    Interval("Interval100", 100, true),
    Interval("Interval10000", 10000, true),
    Interval("Interval1", 1, false),
    Interval("Interval99", 99, false),
    Interval("Interval10001", 10001, false),
    Interval("IntervalNegative", -100, false),
    {"CaptureParam", "VL_RTC_SetCaptureParam", [](RtcRoomHandle) { return VL_RTC_SetCaptureParam(&kCapture); }, 0,
     {{RTC_SERVICE_MSG_SET_CAPTURE_PARAM, 0, 0, 0, Bytes(kCapture)}},
     R"({"captureParam":{"captureIndex":1,"captureRotation":90}})",
     "VL_RTC_SetCaptureParam interface called, captureIndex:1, captureRotation:90"},
    {"CaptureParamNull", "VL_RTC_SetCaptureParam", [](RtcRoomHandle) { return VL_RTC_SetCaptureParam(nullptr); },
     90000005, {}, R"({"captureParam":"null"})"},
    {"RenderParam", "VL_RTC_SetRenderParam", [](RtcRoomHandle) { return VL_RTC_SetRenderParam(&kRender); }, 0,
     {{RTC_SERVICE_MSG_SET_DISPLAY_PARAM, 0, 0, 0, Bytes(kRender)}},
     R"({"renderParam":{"wndType":1,"displayType":2,"rotation":3,"mirrorType":4,"devideOrientation":5}})",
     "VL_RTC_SetRenderParam interface called, wndType:1, displayType:2, rotation:3,         mirrorType:4, "
     "devideOrientation:5"},
    {"RenderParamNull", "VL_RTC_SetRenderParam", [](RtcRoomHandle) { return VL_RTC_SetRenderParam(nullptr); }, 90000005,
     {}, R"({"renderParam":"null"})"},
    {"MuteLocalAudio", "VL_RTC_MuteLocalAudio", [](RtcRoomHandle) { return VL_RTC_MuteLocalAudio(1); }, 0,
     {{RTC_SERVICE_MSG_SET_LOCAL_AUDIO_MUTE, 1}}, R"({"mute":1})", "VL_RTC_MuteLocalAudio interface called mute 1"},
    {"MuteLocalAudioRefused", "VL_RTC_MuteLocalAudio", [](RtcRoomHandle) { return VL_RTC_MuteLocalAudio(0); },
     90000041, {{RTC_SERVICE_MSG_SET_LOCAL_AUDIO_MUTE, 0}}, "", "mute local audio error, result = 0x5", {},
     Replying(5)},
    {"MuteLocalVideo", "VL_RTC_MuteLocalVideo", [](RtcRoomHandle) { return VL_RTC_MuteLocalVideo(0); }, 0,
     {{RTC_SERVICE_MSG_SET_LOCAL_VIDEO_MUTE, 0}}, R"({"mute":0})", "VL_RTC_MuteLocalVideo interface called"},
    {"MuteLocalVideoRefused", "VL_RTC_MuteLocalVideo", [](RtcRoomHandle) { return VL_RTC_MuteLocalVideo(1); },
     90000042, {{RTC_SERVICE_MSG_SET_LOCAL_VIDEO_MUTE, 1}}, "", "mute local video error, result = 0x2", {},
     Replying(2)},
    {"PaddingNullPathLowFps", "VL_RTC_SetVideoPaddingImage",
     [](RtcRoomHandle) { return VL_RTC_SetVideoPaddingImage(nullptr, 3); }, 0,
     {{RTC_SERVICE_MSG_SET_VIDEO_PADDING_IMAGE, 5, 0, 0, std::string(1, '\0')}}, R"({"imagePath":"void","fps":3})",
     "Invalid param, fps=5, change fps to default value"},
    {"PaddingEmptyPathHighFps", "VL_RTC_SetVideoPaddingImage",
     [](RtcRoomHandle) { return VL_RTC_SetVideoPaddingImage("", 21); }, 0,
     {{RTC_SERVICE_MSG_SET_VIDEO_PADDING_IMAGE, 5, 0, 0, std::string(1, '\0')}}, R"({"imagePath":"","fps":21})",
     "VL_RTC_SetVideoPaddingImage interface called, imagePath null, fps=5"},
    {"PaddingUpperCaseBmp", "VL_RTC_SetVideoPaddingImage",
     [](RtcRoomHandle) { return VL_RTC_SetVideoPaddingImage(FixturePath("pad.BMP"), 20); }, 0,
     {{RTC_SERVICE_MSG_SET_VIDEO_PADDING_IMAGE, 20, 0, 0, WithTerminator(FixturePath("pad.BMP"))}},
     "{\"imagePath\":\"" + std::string(FixturePath("pad.BMP")) + "\",\"fps\":20}",
     "VL_RTC_SetVideoPaddingImage interface called, imagePath: , fps=20"},
    {"PaddingBmpFps5", "VL_RTC_SetVideoPaddingImage",
     [](RtcRoomHandle) { return VL_RTC_SetVideoPaddingImage(FixturePath("pad.bmp"), 5); }, 0,
     {{RTC_SERVICE_MSG_SET_VIDEO_PADDING_IMAGE, 5, 0, 0, WithTerminator(FixturePath("pad.bmp"))}}},
    {"PaddingPng", "VL_RTC_SetVideoPaddingImage",
     [](RtcRoomHandle) { return VL_RTC_SetVideoPaddingImage(FixturePath("pad.png"), 3); }, 90000005, {}, "",
     "Invalid param, path format is not correct "},
    {"PaddingNoExtension", "VL_RTC_SetVideoPaddingImage",
     [](RtcRoomHandle) { return VL_RTC_SetVideoPaddingImage(FixturePath("padbmp"), 10); }, 90000005, {}, "",
     "Invalid param, path format is not correct "},
    {"PaddingMissingFile", "VL_RTC_SetVideoPaddingImage",
     [](RtcRoomHandle) { return VL_RTC_SetVideoPaddingImage(FixturePath("missing.bmp"), 10); }, 90000005, {}, "",
     "Invalid param, path not exist. "},
    {"PaddingPath255", "VL_RTC_SetVideoPaddingImage",
     [](RtcRoomHandle) { return VL_RTC_SetVideoPaddingImage(kLongPath.c_str(), 10); }, 90000005, {}, "",
     "Invalid param, path not exist. "},
    {"PaddingPath256", "VL_RTC_SetVideoPaddingImage",
     [](RtcRoomHandle) { return VL_RTC_SetVideoPaddingImage(kTooLongPath.c_str(), 10); }, 90000005, {}, "",
     "Invalid image path"},
    {"DefaultImage", "VL_RTC_SetDefaultImage", [](RtcRoomHandle) { return VL_RTC_SetDefaultImage("/x.bmp"); },
     90000001, {}, R"({"defaultImagePath":"/x.bmp"})",
     "VL_RTC_SetDefaultImage interface called not support, defaultImagePath: "},
    {"EnableDefaultImage", "VL_RTC_EnableDefaultImage", [](RtcRoomHandle) { return VL_RTC_EnableDefaultImage(1); },
     90000001, {}, R"({"enabled":1})", "VL_RTC_EnableDefaultImage interface called, enable[1]"},
    {"DefaultMuteLocalVideo", "VL_RTC_SetDefaultMuteLocalVideoStreams",
     [](RtcRoomHandle) { return VL_RTC_SetDefaultMuteLocalVideoStreams(1); }, 0,
     {{RTC_SERVICE_MSG_SET_DEFAULT_MUTE_LOCAL_VIDEO, 1}}, R"({"enable":1})",
     "VL_RTC_SetDefaultMuteLocalVideoStreams interface called, enable[1]"},
    {"AudioRouteManager", "VL_RTC_SetEnableAudioRouteManager",
     [](RtcRoomHandle) { return VL_RTC_SetEnableAudioRouteManager(-1); }, 0,
     {{RTC_SERVICE_MSG_SET_ENABLE_AUDIO_ROUTE_MANAGER, 0xFFFFFFFFU}}, R"({"enable":-1})",
     "VL_RTC_SetEnableAudioRouteManager interface called,enable:-1"},
    {"AudioScheme0", "VL_RTC_SetAudioScheme", [](RtcRoomHandle) { return VL_RTC_SetAudioScheme(0); }, 90000005, {}, "",
     "VL_RTC_SetAudioScheme Invalid param", {}, nullptr, "", false},
    {"AudioScheme3", "VL_RTC_SetAudioScheme", [](RtcRoomHandle) { return VL_RTC_SetAudioScheme(3); }, 90000005, {}, "",
     "VL_RTC_SetAudioScheme Invalid param", {}, nullptr, "", false},
    Window("Window16kMonoMax", 16000, 1, 960, 960, 106, true),
    Window("Window16kMonoMin", 16000, 1, 106, 960, 106, true),
    Window("Window16kMonoAboveMax", 16000, 1, 961, 960, 106, false),
    Window("Window16kMonoBelowMin", 16000, 1, 105, 960, 106, false),
    Window("Window44kStereoMax", 44100, 2, 5292, 5292, 588, true),
    Window("Window44kStereoBelowMin", 44100, 2, 587, 5292, 588, false),
    Window("Window48kMonoMin", 48000, 1, 320, 2880, 320, true),
    Window("Window48kMonoAboveMax", 48000, 1, 2881, 2880, 320, false),
    Window("Window8kStereo", 8000, 2, 960, 960, 104, true),
    Sei("SeiLongest", kSei, 500, 10, 42, ""),
    Sei("SeiShortest", kSei, 1, 1, 42, ""),
    Sei("SeiTooLong", kSei, 501, 1, 90000005, "message msglen=501 fail"),
    Sei("SeiEmpty", kSei, 0, 1, 90000005, "message msglen=0 fail"),
    Sei("SeiNoData", nullptr, 10, 1, 90000005, "message msglen=10 fail"),
    Sei("SeiNoRepeat", kSei, 10, 0, 90000005, "repeatCount=0"),
    Sei("SeiTooManyRepeats", kSei, 10, 11, 90000005, "repeatCount=11"),
    Sei("SeiLocalAudioOff", kSei, 10, 1, 90000056, "RTC_ERR_CODE_LOCAL_AUDIO_DISABLE_FAIL", false),
    {"TextureSupported", "VL_RTC_GetTextureSupport", [](RtcRoomHandle) { return VL_RTC_GetTextureSupport(); }, 1, {},
     "", "", {}, [](MediaHarness &, RtcRoomHandle) { MediaRecorder::Get().textureSupport = 5; }, "", false},
    {"TextureNotSupported", "VL_RTC_GetTextureSupport", [](RtcRoomHandle) { return VL_RTC_GetTextureSupport(); }, 0,
     {}, "", "", {}, nullptr, "", false},
};

// Adds nothing to the base class; it gives the suite its name and fixes the parameter type.
class LocalSettingsRowTest : public ::testing::TestWithParam<Row> {};

TEST_P(LocalSettingsRowTest, ChecksPostsAndTraces)
{
    // The checks live in RunRow, so a new setting normally needs only a new row in the table.
    flat_media_test::RunRow(GetParam());
}

// The row's name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and wants each name once, which limits what a new row may be called.
INSTANTIATE_TEST_SUITE_P(Rows, LocalSettingsRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// Covers the check that comes before the window check: with a rate or channel count that is not
// supported there is no window to compare with, so the refusal must not print one.
TEST(RecordingFrameParamsTest, UnsupportedRateOrChannelsAreRefusedWithoutTheWindowLine)
{
    flat_api_test::Neighbours neighbours;
    flat_media_test::MediaNeighbours media;
    // One unsupported rate with a valid channel count, then a supported rate with too many
    // channels and with none. The 320 samples fit the 16000 mono window of 106 to 960, so the size
    // cannot be the reason for the refusal.
    for (const auto &[rate, channel] : {std::pair{22050, 1}, std::pair{16000, 3}, std::pair{16000, 0}}) {
        // A fresh capture for each pair, so a line logged for one pair cannot satisfy the check of
        // the next.
        dodada_test::LogCapture log;
        EXPECT_EQ(VL_RTC_SetRecordingAudioFrameParams(rate, channel, 0, 320), 90000005U);
        EXPECT_FALSE(log.Contains("not support samplesPerTime"));
        // The line with the parameters is written before the check, so it appears for refused
        // calls as well.
        EXPECT_TRUE(log.Contains("sampleRate " + std::to_string(rate) + " channel " + std::to_string(channel)));
    }
    // Checked once after the loop: none of the three calls may have reached the media.
    EXPECT_TRUE(MediaRecorder::Get().Calls().empty());
}

// A mute call waits for the main thread's answer. A refusing answer gives 90000041 for audio and
// 90000042 for video, as the rows show; no answer gives the same 90000004 for both.
TEST(MuteLocalTest, UnansweredRequestGives90000004)
{
    MediaHarness harness;
    // Without a handler nobody answers the request, so the call can end only by its timeout.
    harness.Api().Bus().SetMainHandler(nullptr);
    // Shortens the wait, which two calls in a row have to sit out. The value is shared by the
    // process, so it goes back to 0 after the calls.
    RtcServiceMsgSetSynTimeout(100);
    dodada_test::LogCapture log;
    EXPECT_EQ(VL_RTC_MuteLocalAudio(1), 90000004U);
    EXPECT_EQ(VL_RTC_MuteLocalVideo(1), 90000004U);
    RtcServiceMsgSetSynTimeout(0);
    // The log prints the code in hexadecimal: 0x55d4a80 is 90000000, so 0x55d4a84 is the 90000004
    // returned above.
    EXPECT_TRUE(log.Contains("send msg error, Ret = 0x55d4a84"));
}

// The setter writes straight into the global configuration, so its result depends on whether
// RtcConfigInit has run.
TEST(UserNotifyTypeTest, OnlyTypeOneTurnsTheFlagOn)
{
    flat_api_test::Neighbours neighbours;
    EXPECT_EQ(VL_RTC_SetUserNotifyType(1), 1U) << "no global configuration yet";
    RtcInitConfig init{};
    init.domain = "route.example.org";
    init.appId = "app-1";
    // An ASSERT, because the calls below mean something only with a configuration in place.
    ASSERT_EQ(RtcConfigInit(&init), 0U);
    EXPECT_EQ(VL_RTC_SetUserNotifyType(1), 0U);
    EXPECT_EQ(RtcGetUserNotifyType(), 1U);
    // Type 7 is not an error: the call succeeds and the flag goes back to 0. Type 1 was set just
    // before, so the 0 read next must come from this call.
    EXPECT_EQ(VL_RTC_SetUserNotifyType(7), 0U);
    EXPECT_EQ(RtcGetUserNotifyType(), 0U);
    // Done before the trace checks, whose ASSERT could leave the test early and let the
    // configuration leak into later tests.
    RtcConfigUnInit();
    const auto traces = Recorder::Get().TracesOf("VL_RTC_SetUserNotifyType");
    // Three calls, three traces: the first call failed and is traced all the same, with its result
    // 1. The traces are in call order, so index 2 is the call with type 7.
    ASSERT_EQ(traces.size(), 3U);
    EXPECT_EQ(traces[0].params, R"({"type":1})");
    EXPECT_EQ(traces[0].result, "1");
    EXPECT_EQ(traces[2].params, R"({"type":7})");
}

// Schemes 1 and 2 are accepted here; the rows for 0 and 3 show the refusals on both sides.
TEST(AudioSchemeTest, SchemeReachesMediaControlUntraced)
{
    flat_api_test::Neighbours neighbours;
    // Puts recording fakes in place of the service's operations for the length of this test.
    dodada_test::ScopedServiceOps ops(dodada_test::FakeServiceOps());
    EXPECT_EQ(VL_RTC_SetAudioScheme(1), 0U);
    EXPECT_EQ(VL_RTC_SetAudioScheme(2), 0U);
    const auto calls = dodada_test::OpRecorder::Get().Calls("MediaCtrlSetAudioScheme");
    // Guards the two index accesses below.
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].args, (std::vector<dodada_test::OpArg>{dodada_test::OpArg::Int(1)}));
    EXPECT_EQ(calls[1].args, (std::vector<dodada_test::OpArg>{dodada_test::OpArg::Int(2)}));
    // The accepted calls leave no API trace at all, unlike most setters in the table.
    EXPECT_TRUE(Recorder::Get().ApiTraces().empty());
}

}  // namespace
