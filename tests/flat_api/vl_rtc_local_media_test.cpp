// Tests of the local media and external source functions: each function's
// checks, result, posted message (id, values, payload), trace and media
// calls; the frame pushes, which reach external media untraced and refuse
// a buffer shorter than the frame it declares.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "flat_media_fixture.h"

namespace {

using flat_api_test::Recorder;
using flat_media_test::Bytes;
using flat_media_test::MediaHarness;
using flat_media_test::MediaRecorder;
using flat_media_test::Post;
using flat_media_test::Reply;
using flat_media_test::Replying;
using flat_media_test::Row;

// The comma expression runs the call while the file's globals are initialised, before any test
// starts; the bool exists only to give the call a place.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// Answer handed to Replying in the rows that expect it back. Being neither 0 nor an error code
// used here, it shows that the function returns the handler's reply; rows without Replying expect
// 0 for a successful post.
constexpr uint32_t kReply = 777;

// Builds one valid encoder record. Fields not set here stay zero through the empty braces, which
// is why EncTrace can spell out minFrameRate, minBitrate and disableAdjustRes as 0.
RtcVideoEncParam Enc(uint32_t streamType)
{
    RtcVideoEncParam p{};
    p.streamType = streamType;
    p.width = 640;
    p.height = 360;
    p.frameRate = 15;
    p.bitrate = 800;
    // Set to a nonzero value although EncTrace has no such field: it is expected in the posted
    // bytes but not in the trace text.
    p.dualStreamKind = 2;
    return p;
}

// The four values differ so that swapped fields would show up in the trace. This record and those
// below are globals because the row lambdas capture nothing, and they stand above kRows because
// its initialiser already reads some of them.
const RtcSwitchCameraParam kCamera{1, 90, 2, 180};
const std::vector<RtcVideoEncParam> kFiveEnc = {Enc(0), Enc(1), Enc(2), Enc(3), Enc(4)};
// One record more than the accepted maximum of five. The sixth has a valid stream type, so the
// count is the only ground for refusal.
const std::vector<RtcVideoEncParam> kSixEnc = {Enc(0), Enc(1), Enc(2), Enc(3), Enc(4), Enc(0)};
// Stream types 0 to 4 pass in kFiveEnc, so 5 is the first value beyond them. It sits last, which
// makes the check walk past two valid records to find it.
const std::vector<RtcVideoEncParam> kBadThird = {Enc(0), Enc(1), Enc(5)};
// Only the address matters in this test: it is stored in kOutput and expected in the trace.
void OutputCallback() {}
const RtcExtMediaFrameOutParam kOutput{1, 1, 0, 0, 0, reinterpret_cast<void *>(&OutputCallback)};
// With everything zero a null callback is accepted, so output can be switched off without one.
const RtcExtMediaFrameOutParam kOutputOff{0, 0, 0, 0, 0, nullptr};
// The counterpart of kOutputOff: here localEnable is 1 and the media type is set, so the null
// callback is refused.
const RtcExtMediaFrameOutParam kOutputNoCallback{2, 0, 1, 0, 0, nullptr};
// The trace prints the callback as a decimal number. The address can change from run to run, so
// the expected text is computed and not written out.
const std::string kOutputAddr = std::to_string(reinterpret_cast<uintptr_t>(&OutputCallback));

// Expected trace text of the record Enc(streamType). The numbers repeat those in Enc, so a change
// there must be made here too.
std::string EncTrace(uint32_t streamType)
{
    return "{\"streamType\":" + std::to_string(streamType) +
           ",\"width\":640,\"height\":360,\"frameRate\":15,\"minFrameRate\":0,\"bitrate\":800,\"minBitrate\":0,"
           "\"disableAdjustRes\":0}";
}

// Expected payload: the first count records as raw memory. The explicit length keeps the zero
// bytes that would otherwise end the string. The count must not exceed the size of the vector.
std::string EncPayload(const std::vector<RtcVideoEncParam> &params, size_t count)
{
    return std::string(reinterpret_cast<const char *>(params.data()), count * sizeof(RtcVideoEncParam));
}

// Each row gives the test name, function, call, expected result and posts, then where needed the
// trace parameters, log text, media calls and a setup step. Signed arguments are posted as their
// 32-bit pattern but traced with their sign: -1 is posted as 0xFFFFFFFF. A null camera parameter
// is still posted, as 16 zero bytes, while null encoder or output parameters return 90000005 and
// post nothing. Six encoder records are refused, yet the trace lists the first five and reports
// counts 6. SetAudioConfig posts only the level; the scene goes to media control, whose result 5
// is not returned.
const std::vector<Row> kRows = {
    {"SwitchCamera", "VL_RTC_SwitchCamera", [](RtcRoomHandle) { return VL_RTC_SwitchCamera(&kCamera); }, 0,
     {{RTC_SERVICE_MSG_SWITCH_CAMERA, 0, 0, 0, Bytes(kCamera)}},
     R"({"rotationParam":{"captureIndex":1,"captureRotation":90,"wndType":2,"displayRotation":180}})",
     "VL_RTC_SwitchCamera interface called"},
    {"SwitchCameraNull", "VL_RTC_SwitchCamera", [](RtcRoomHandle) { return VL_RTC_SwitchCamera(nullptr); }, 0,
     {{RTC_SERVICE_MSG_SWITCH_CAMERA, 0, 0, 0, std::string(16, '\0')}}, R"({"rotationParam":"null"})"},
    {"SetSpeakerModel", "VL_RTC_SetSpeakerModel", [](RtcRoomHandle) { return VL_RTC_SetSpeakerModel(-1); }, 0,
     {{RTC_SERVICE_MSG_SET_SPEAKER_MODEL, 0xFFFFFFFFU}}, R"({"speakerModel":-1})",
     "VL_RTC_SetSpeakerModel interface called"},
    {"SetDefaultSpeakerModel", "VL_RTC_SetDefaultSpeakerModel",
     [](RtcRoomHandle) { return VL_RTC_SetDefaultSpeakerModel(1); }, 0, {{RTC_SERVICE_MSG_SET_DEFAULT_SPEAKER_MODEL, 1}},
     R"({"defaultToSpeaker":1})", "VL_RTC_SetDefaultSpeakerModel interface called defaultToSpeaker:1"},
    {"EnableLocalVideo", "VL_RTC_EnableLocalVideo", [](RtcRoomHandle) { return VL_RTC_EnableLocalVideo(0); }, 0,
     {{RTC_SERVICE_MSG_ENABLE_LOCAL_VIDEO, 0}}, R"({"enabled":0})", "VL_RTC_EnableLocalVideo interface called, enabled:0"},
    {"EnableLocalAudio", "VL_RTC_EnableLocalAudio", [](RtcRoomHandle) { return VL_RTC_EnableLocalAudio(1); }, 0,
     {{RTC_SERVICE_MSG_ENABLE_LOCAL_AUDIO, 1}}, R"({"enabled":1})", "VL_RTC_EnableLocalAudio interface called, enabled:1"},
    {"SetVideoEncParamOne", "VL_RTC_SetVideoEncParam",
     [](RtcRoomHandle) { return VL_RTC_SetVideoEncParam(1000, kFiveEnc.data(), 1); }, kReply,
     {{RTC_SERVICE_MSG_SET_VIDEO_ENCODER, 1000, 1, 0, EncPayload(kFiveEnc, 1)}},
     "{\"totalBitRate\":1000,\"encoderParams\":[" + EncTrace(0) + "],\"counts\":1}",
     "VL_RTC_SetVideoEncParam interface called", {}, Replying(kReply)},
    {"SetVideoEncParamFive", "VL_RTC_SetVideoEncParam",
     [](RtcRoomHandle) { return VL_RTC_SetVideoEncParam(-2, kFiveEnc.data(), 5); }, 0,
     {{RTC_SERVICE_MSG_SET_VIDEO_ENCODER, 0xFFFFFFFEU, 5, 0, EncPayload(kFiveEnc, 5)}}},
    {"SetVideoEncParamSix", "VL_RTC_SetVideoEncParam",
     [](RtcRoomHandle) { return VL_RTC_SetVideoEncParam(1000, kSixEnc.data(), 6); }, 90000005, {},
     "{\"totalBitRate\":1000,\"encoderParams\":[" + EncTrace(0) + "," + EncTrace(1) + "," + EncTrace(2) + "," +
         EncTrace(3) + "," + EncTrace(4) + "],\"counts\":6}",
     "set video enc param error, counts = 6"},
    {"SetVideoEncParamZero", "VL_RTC_SetVideoEncParam",
     [](RtcRoomHandle) { return VL_RTC_SetVideoEncParam(1000, kFiveEnc.data(), 0); }, 90000005, {},
     R"({"totalBitRate":1000,"encoderParams":"void","counts":0})", "set video enc param error, counts = 0"},
    {"SetVideoEncParamNull", "VL_RTC_SetVideoEncParam",
     [](RtcRoomHandle) { return VL_RTC_SetVideoEncParam(1000, nullptr, 2); }, 90000005, {},
     R"({"totalBitRate":1000,"encoderParams":"void","counts":2})", "Invalid param, videoEncoder NULL"},
    {"SetVideoEncParamBadStream", "VL_RTC_SetVideoEncParam",
     [](RtcRoomHandle) { return VL_RTC_SetVideoEncParam(1000, kBadThird.data(), 3); }, 90000005, {}, "",
     "streamType[5] is error"},
    {"StartLocalPreview", "VL_RTC_StartLocalPreview", [](RtcRoomHandle) { return VL_RTC_StartLocalPreview(); }, 0,
     {{RTC_SERVICE_MSG_START_PREVIEW}}, "", "VL_RTC_StartLocalPreview interface called"},
    {"StopLocalPreview", "VL_RTC_StopLocalPreview", [](RtcRoomHandle) { return VL_RTC_StopLocalPreview(); }, 0,
     {{RTC_SERVICE_MSG_STOP_PREVIEW}}, "", "VL_RTC_StopLocalPreview interface called"},
    {"StartScreenShare", "VL_RTC_StartScreenShare", [](RtcRoomHandle) { return VL_RTC_StartScreenShare(); }, 0,
     {{RTC_SERVICE_MSG_SCREENSHARE_START}}, "", "VL_RTC_StartScreenShare interface called"},
    {"StopScreenShare", "VL_RTC_StopScreenShare", [](RtcRoomHandle) { return VL_RTC_StopScreenShare(); }, 0,
     {{RTC_SERVICE_MSG_SCREENSHARE_STOP}}, "", "VL_RTC_StopScreenShare interface called"},
    {"SetAudioConfig", "VL_RTC_SetAudioConfig", [](RtcRoomHandle) { return VL_RTC_SetAudioConfig(3, 7); }, 0,
     {{RTC_SERVICE_MSG_SET_AUDIO_CONFIG, 3}}, R"({"level":3,"scene":7})", "VL_RTC_SetAudioConfig_Real level 3, scene 7",
     {"setScenario(7)"},
     [](MediaHarness &, RtcRoomHandle) { MediaRecorder::Get().result = 5; }},
    {"SetExternalAudioCapture", "VL_RTC_SetExternalAudioCapture",
     [](RtcRoomHandle) { return VL_RTC_SetExternalAudioCapture(1, 48000, 2); }, 0,
     {{RTC_SERVICE_MSG_SET_EXTAUDIO_CAPTURE, 1, 48000, 2}}, R"({"enabled":1,"sampleRate":48000,"channels":2})",
     "VL_RTC_SetExternalAudioCapture interface called"},
    {"SetExternalVideoCapture", "VL_RTC_SetExternalVideoCapture",
     [](RtcRoomHandle) { return VL_RTC_SetExternalVideoCapture(1, 5); }, 0,
     {{RTC_SERVICE_MSG_SET_EXTVIDEO_CAPTURE, 1, 5}}, R"({"enabled":1,"format":5})",
     "VL_RTC_SetExternalVideoCapture interface called"},
    {"SetAuxExternalVideoCapture", "VL_RTC_SetAuxExternalVideoCapture",
     [](RtcRoomHandle) { return VL_RTC_SetAuxExternalVideoCapture(0, 3); }, 0,
     {{RTC_SERVICE_MSG_SET_EXTDATA_CAPTURE, 0, 3}}, R"({"enabled":0,"format":3})",
     "VL_RTC_SetAuxExternalVideoCapture interface called"},
    {"SetExternalMediaFrameOutput", "VL_RTC_SetExternalMediaFrameOutput",
     [](RtcRoomHandle) { return VL_RTC_SetExternalMediaFrameOutput(&kOutput); }, kReply,
     {{RTC_SERVICE_MSG_SET_EXTMEDIAFRAME_OUTPUT, 0, 0, 0, Bytes(kOutput)}},
     "{\"extMediaFrameOutParam\":{\"mediaType\":1,\"remoteEnable\":1,\"localEnable\":0,\"extMediaFrameOutFun\":" +
         kOutputAddr + "}}",
     "mediaType[1] remoteEnable[1] localEnable[0] callback[", {}, Replying(kReply)},
    {"SetExternalMediaFrameOutputOff", "VL_RTC_SetExternalMediaFrameOutput",
     [](RtcRoomHandle) { return VL_RTC_SetExternalMediaFrameOutput(&kOutputOff); }, 0,
     {{RTC_SERVICE_MSG_SET_EXTMEDIAFRAME_OUTPUT, 0, 0, 0, Bytes(kOutputOff)}}, "",
     "VL_RTC_SetExternalMediaFrameOutput interface called"},
    {"SetExternalMediaFrameOutputNoCallback", "VL_RTC_SetExternalMediaFrameOutput",
     [](RtcRoomHandle) { return VL_RTC_SetExternalMediaFrameOutput(&kOutputNoCallback); }, 90000005, {}, "",
     "extMediaFrameOutFun is null!"},
    {"SetExternalMediaFrameOutputNull", "VL_RTC_SetExternalMediaFrameOutput",
     [](RtcRoomHandle) { return VL_RTC_SetExternalMediaFrameOutput(nullptr); }, 90000005, {},
     R"({"extMediaFrameOutParam":"null"})", "extMediaFrameOutParam is null!"},
};

class LocalMediaRowTest : public ::testing::TestWithParam<Row> {};

TEST_P(LocalMediaRowTest, ChecksPostsAndTraces)
{
    flat_media_test::RunRow(GetParam());
}

// The row name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rows, LocalMediaRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// The scenario reaches media control even when the level cannot be posted
// (no service running).
TEST(SetAudioConfigTest, ScenarioIsSetWhenThePostFails)
{
    // Only the fakes are set up, without the MediaHarness used by the push tests, so the post has
    // nowhere to go.
    flat_api_test::Neighbours neighbours;
    flat_media_test::MediaNeighbours media;
    // The failed post decides the result, although the scenario was set.
    EXPECT_EQ(VL_RTC_SetAudioConfig(1, 4), 90000004U);
    const auto calls = MediaRecorder::Get().CallsOf("setScenario");
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].values, (std::vector<int64_t>{4}));
}

// The frame pushes: untraced, unposted, the frame handed over as given, and
// a frame whose data is shorter than its format and size need refused.
struct FrameCase {
    const char *name;
    // As the case names show, 0 is I420, 1 YUY2, 2 RGB24, 3 RGBA, 4 BGRA and 5 a texture. An
    // unknown value such as 9 is measured as I420.
    uint32_t format;
    uint32_t width;
    uint32_t height;
    // The length the frame declares, not the size of the test's real buffer.
    uint32_t dataLen;
    // False leaves the data pointer null while dataLen keeps its value.
    bool withData;
    bool accepted;
};

// Exact lengths are paired with lengths one byte short. I420 at 640x480 needs 307200 + 2 * 76800 =
// 460800 bytes; at 3x3 the chroma sides round up to 2, giving 9 + 2 * 4 = 17. YUY2 at 3x2 takes 8
// bytes per row, so 16. RGB24 rows are not padded: 2 * 2 * 3 = 12. A texture passes with neither
// data nor length. In HugeSizeShort the needed size, wrapped to 32 bits, would be just 4 and the
// frame would pass, so the size must be computed without such a wrap.
const std::vector<FrameCase> kFrameCases = {
    {"I420Exact", 0, 640, 480, 460800, true, true},
    {"I420Short", 0, 640, 480, 460799, true, false},
    {"I420OddSize", 0, 3, 3, 17, true, true},
    {"I420OddSizeShort", 0, 3, 3, 16, true, false},
    {"Yuy2", 1, 3, 2, 16, true, true},
    {"Yuy2Short", 1, 3, 2, 15, true, false},
    {"Rgb24", 2, 2, 2, 12, true, true},
    {"Rgb24Short", 2, 2, 2, 11, true, false},
    {"Rgba", 3, 2, 2, 16, true, true},
    {"BgraShort", 4, 2, 2, 15, true, false},
    {"UnknownFormatReadAsI420", 9, 2, 2, 6, true, true},
    {"UnknownFormatShort", 9, 2, 2, 5, true, false},
    {"LongerThanNeeded", 3, 2, 2, 1000, true, true},
    {"NoData", 0, 2, 2, 6, false, false},
    {"TextureWithoutData", 5, 1920, 1080, 0, false, true},
    {"HugeSizeShort", 3, 0xFFFFFFFFU, 0xFFFFFFFFU, 0xFFFFFFFFU, true, false},
};

class VideoFramePushTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(VideoFramePushTest, LengthIsCheckedAgainstTheDeclaredFrame)
{
    const FrameCase &c = GetParam();
    MediaHarness harness;
    MediaRecorder::Get().result = 4321;
    // One byte is enough because the check goes by the declared length alone. Nothing reached from
    // this test may read the pixels, since dataLen claims up to 460800 bytes and more.
    static uint8_t pixels[1];
    RtcVideoFrame frame{};
    frame.format = c.format;
    frame.width = c.width;
    frame.height = c.height;
    frame.data = c.withData ? pixels : nullptr;
    frame.dataLen = c.dataLen;
    // Both pushes must behave alike: pass 0 is the main video source, pass 1 the auxiliary one.
    for (int aux = 0; aux < 2; ++aux) {
        // Emptied on each pass, so the second push is judged by its own calls and traces. The
        // result is set after the reset so that it holds for this pass.
        MediaRecorder::Get().Reset();
        MediaRecorder::Get().result = 4321;
        Recorder::Get().Clear();
        dodada_test::LogCapture log;
        uint32_t result = 0;
        const auto posts = harness.PostsOf(
            [&] { return aux == 0 ? VL_RTC_PushExternalVideoFrame(&frame) : VL_RTC_PushAuxExternalVideoFrame(&frame); },
            &result);
        EXPECT_TRUE(posts.empty());
        EXPECT_TRUE(Recorder::Get().ApiTraces().empty());
        const auto calls = MediaRecorder::Get().Calls();
        if (c.accepted) {
            EXPECT_EQ(result, 4321U);
            ASSERT_EQ(calls.size(), 1U);
            EXPECT_EQ(calls[0].what, aux == 0 ? "pushVideo" : "pushData");
            // The same address, not an equal copy: the caller's frame itself is handed on.
            EXPECT_EQ(calls[0].pointer, &frame);
        } else {
            EXPECT_EQ(result, 90000005U);
            EXPECT_TRUE(calls.empty());
            // Also expected for NoData, whose declared length of 6 would suffice for 2x2 I420 but
            // whose pointer is null.
            EXPECT_TRUE(log.Contains("is less than the frame size"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, VideoFramePushTest, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

TEST(VideoFramePushTest, NullFrameIsLeftToExternalMedia)
{
    flat_media_test::MediaNeighbours media;
    MediaRecorder::Get().result = 90000005;
    EXPECT_EQ(VL_RTC_PushExternalVideoFrame(nullptr), 90000005U);
    EXPECT_EQ(VL_RTC_PushAuxExternalVideoFrame(nullptr), 90000005U);
    // The length check refuses with 90000005 as well, so the result alone proves nothing; two
    // recorded calls show that both null frames got through to external media.
    EXPECT_EQ(MediaRecorder::Get().Calls().size(), 2U);
}

struct AudioCase {
    const char *name;
    uint32_t frameLen;  // one frame of the configured source, 0 for none
    // Length passed with the buffer; it is at most the 4000 bytes the test really holds.
    uint32_t bufLen;
    bool withBuffer;
    bool accepted;
};

// Only a real buffer with a nonzero length below the configured frame is refused, as with 1919
// against 1920. A frame length of 0 turns the comparison off, so 10 bytes pass. Unlike video, a
// null buffer is passed on, and so is a length of 0 although it is below 1920.
const std::vector<AudioCase> kAudioCases = {
    {"WholeFrame", 1920, 1920, true, true},
    {"LongerBuffer", 1920, 4000, true, true},
    {"ShortBuffer", 1920, 1919, true, false},
    {"NoSourceConfigured", 0, 10, true, true},
    {"NullBufferLeftToExternalMedia", 1920, 1920, false, true},
    {"ZeroLengthLeftToExternalMedia", 1920, 0, true, true},
};

class AudioFramePushTest : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioFramePushTest, LengthIsCheckedAgainstTheConfiguredFrame)
{
    const AudioCase &c = GetParam();
    MediaHarness harness;
    // The check takes its frame length from the configured source, which the recorder stands in
    // for, so this must be set before the push.
    MediaRecorder::Get().audioFrameLen = c.frameLen;
    MediaRecorder::Get().result = 1234;
    static uint8_t samples[4000];
    Recorder::Get().Clear();
    dodada_test::LogCapture log;
    uint32_t result = 0;
    const auto posts = harness.PostsOf(
        [&] { return VL_RTC_PushExternalAudioFrame(c.withBuffer ? samples : nullptr, c.bufLen); }, &result);
    EXPECT_TRUE(posts.empty());
    EXPECT_TRUE(Recorder::Get().ApiTraces().empty());
    const auto calls = MediaRecorder::Get().CallsOf("pushAudio");
    if (c.accepted) {
        EXPECT_EQ(result, 1234U);
        ASSERT_EQ(calls.size(), 1U);
        // The full length is passed on: for LongerBuffer it is 4000, not cut down to one frame of
        // 1920.
        EXPECT_EQ(calls[0].values, (std::vector<int64_t>{c.bufLen}));
        EXPECT_EQ(calls[0].pointer, c.withBuffer ? samples : nullptr);
    } else {
        EXPECT_EQ(result, 90000005U);
        EXPECT_TRUE(calls.empty());
        // The numbers are those of ShortBuffer, the one refused case. Another refused case would
        // need this text built from its own values.
        EXPECT_TRUE(log.Contains("bufLen[1919] is less than the frame size[1920]"));
    }
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioFramePushTest, ::testing::ValuesIn(kAudioCases),
                         [](const ::testing::TestParamInfo<AudioCase> &info) { return std::string(info.param.name); });

}  // namespace
