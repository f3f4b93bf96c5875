// The wrappers of the media-layer calls: what each traces (label, parameter
// and result texts, times, trace id), that every wrapper reaches its
// function with its arguments and returns its result unchanged, and that
// the forwarding ones trace nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/fake_media_layer.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "media_ctrl/trace/media_trace_ops.h"
#include "common/media_trace_recorder.h"
#include "support/kavo_time.h"
#include "named_cases.h"

namespace {

// Cases print as their names.
using dodada_test::PrintTo;

using dodada_test::FakeMediaLayer;
using dodada_test::MediaCallTrace;
using dodada_test::MediaTraceRecorder;

// A result no function gives by itself, to see it handed back unchanged.
constexpr uint32_t kScriptedResult = 0xFFFFFFF0U;

// Writes a pointer the way the traces do, as a signed decimal number; null gives 0.
std::string Address(const void *pointer)
{
    return std::to_string(static_cast<long long>(reinterpret_cast<uintptr_t>(pointer)));
}

// The recorder is cleared on both sides of a test, since its list is reached through static
// functions and would otherwise carry calls over from one test to the next. The fake is a member,
// so each test gets a new one with no scripted results or recorded calls.
class MediaTraceCallersTest : public ::testing::Test {
protected:
    void SetUp() override { MediaTraceRecorder::Clear(); }
    void TearDown() override { MediaTraceRecorder::Clear(); }

    FakeMediaLayer fake_;
    MediaTraceRecorder recorder_;
};

// One row for each traced wrapper: how to call it, and what the trace must say afterwards.
struct TracedCase {
    std::string name;
    std::string wrapper;
    // Kept apart from the wrapper's name because one cannot always be made from the other:
    // MEDIA_UpdateAudioBeforeEncodeCallBack_Caller reaches MEDIA_UpdataAudioBeforeEncodeCallBack.
    // The spelling must match the fake's, or SetResult and Count look at the wrong function.
    std::string function;  // as the fake records it
    std::function<uint32_t()> invoke;
    // Called while the test runs, so it can build in addresses that differ from run to run. An
    // empty optional stands for a call traced without any parameter text, which is not the same as
    // an empty text.
    std::function<std::optional<std::string>()> params;
};

// Records the wrappers below hand on; static so their addresses stay put.
MediaInitParam g_init = {1, 1, "OPENSLES", 1};
// Stays zero until the body of TracedWrapperTest fills it; the SetMediaLog row depends on those
// values.
MediaFullLogParam g_log{};
// Every one of these values appears in the text expected by the AudioFilePlay row, so a change
// here needs the same change there.
MediaAudioFilePlayParam g_filePlay = {0, 7, MEDIA_FILE_PLAY_STOP, 1, 0, 1.0F, "/tmp/effect.wav"};
MediaCameraParam g_camera = {1280, 720, 30, 401, nullptr, nullptr, 1};
// Only its address is used, as a pointer that is not null and can be recognised in a trace.
int g_context = 0;

// Does nothing; the SetCallback row needs a real function of this type whose address it can look
// for in the trace.
void NoEvent(void *, const MediaEventRecord *, uint32_t, void *, uint32_t) {}

// Marks a parameter text as present, against the empty optional that the Uninit row returns.
std::optional<std::string> Text(std::string text)
{
    return text;
}

std::vector<TracedCase> TracedCases()
{
    // Two forms of null occur in the rows. Where a wrapper writes out the record's fields, a
    // missing record reads "null" in quotes; where it traces the pointer itself, as for ReleaseMem
    // or SetStrategyCaps, null reads 0. The last row shows that a 32-bit value is written as
    // signed: 3000000000 less 4294967296 gives -1294967296.
    return {
        {"Init", "MEDIA_Init_Caller", "MEDIA_Init", [] { return MEDIA_Init_Caller(&g_init); },
         [] {
             // The fourth value of g_init, also 1, is not part of the traced text.
             return Text(
                 R"({"pstMediaInit":{"bEnableAudio":1,"bEnableVideo":1,"szDeviceName":"OPENSLES"}})");
         }},
        {"Uninit", "MEDIA_Uninit_Caller", "MEDIA_Uninit", [] { return MEDIA_Uninit_Caller(); },
         [] { return std::optional<std::string>(); }},
        {"SetMediaLog", "MEDIA_SetMediaLog_Caller", "MEDIA_SetMediaLog",
         [] { return MEDIA_SetMediaLog_Caller(&g_log); },
         [] {
             // The texts are compared character by character, so the order of the keys counts as
             // well as their values. The log level of -1 keeps its sign, and the callback, left
             // null, reads 0.
             return Text(R"({"pstFullLog":{"acLogPath":"/var/log/media","iAudioLogLevel":2,"iAudioLogSize":1024,)"
                         R"("iAudioTraceMode":0,"iVideoLogLevel":3,"iVideoLogSize":2048,"bMediaLogSwitch":1,)"
                         R"("SonaraLogMode":0,"pMediaLogCallback":0,"SonaraLogLevel":-1,"uSonaraLogSize":512,)"
                         R"("uSonaraLogCount":2}})");
         }},
        {"DeleteSession", "MEDIA_DeleteSession_Caller", "MEDIA_DeleteSession",
         [] { return MEDIA_DeleteSession_Caller(7); }, [] { return Text(R"({"uiSessionId":7})"); }},
        {"OpenStreamWithoutRecord", "MEDIA_OpenStream_Caller", "MEDIA_OpenStream",
         [] { return MEDIA_OpenStream_Caller(2, nullptr); },
         [] { return Text(R"({"uiSessionId":2,"pstChanParam":"null"})"); }},
        {"CloseStream", "MEDIA_CloseStream_Caller", "MEDIA_CloseStream",
         [] { return MEDIA_CloseStream_Caller(2, MEDIA_STREAM_VIDEO); },
         [] { return Text(R"({"uiSessionId":2,"enMediaType":1})"); }},
        {"UpdateStreamWithoutRecord", "MEDIA_UpdateStream_Caller", "MEDIA_UpdateStream",
         [] { return MEDIA_UpdateStream_Caller(2, nullptr); },
         [] { return Text(R"({"uiSessionId":2,"pstMediaStream":"null"})"); }},
        {"UpdateBeforeEncodeCallback", "MEDIA_UpdateAudioBeforeEncodeCallBack_Caller",
         "MEDIA_UpdataAudioBeforeEncodeCallBack", [] { return MEDIA_UpdateAudioBeforeEncodeCallBack_Caller(3); },
         [] { return Text(R"({"uiSessionId":3})"); }},
        {"SetCallback", "MEDIA_SetCallback_Caller", "MEDIA_SetCallback",
         [] { return MEDIA_SetCallback_Caller(&NoEvent, &g_context); },
         [] {
             // The function and the context are traced as addresses, which are known only at run
             // time, so the text is put together here instead of being written out.
             return Text(R"({"pFunc":)" + Address(reinterpret_cast<const void *>(&NoEvent)) + R"(,"pUserContext":)" +
                         Address(&g_context) + "}");
         }},
        {"SetAudioCapsWithoutRecord", "MEDIA_SetAudioCaps_Caller", "MEDIA_SetAudioCaps",
         [] { return MEDIA_SetAudioCaps_Caller(nullptr); }, [] { return Text(R"({"pstAudioCaps":"null"})"); }},
        {"AudioEnableEncoding", "MEDIA_AudioEnableEncoding_Caller", "MEDIA_AudioEnableEncoding",
         [] { return MEDIA_AudioEnableEncoding_Caller(4, 1); },
         [] { return Text(R"({"uiSessionId":4,"bEnable":1})"); }},
        {"AudioFilePlay", "MEDIA_AudioFilePlay_Caller", "MEDIA_AudioFilePlay",
         [] { return MEDIA_AudioFilePlay_Caller(&g_filePlay); },
         [] {
             // Enumerators are traced as numbers, so MEDIA_FILE_PLAY_STOP reads 3, and the scaling
             // is written with three decimals.
             return Text(R"({"pstAudioFilePlay":{"playType":0,"iPlayIndex":7,"operType":3,"iLoop":1,)"
                         R"("iMixWithMic":0,"fVolumeScaling":1.000,"fileName":"/tmp/effect.wav"}})");
         }},
        {"AudioMicCheckWithoutRecord", "MEDIA_AudioMicCheck_Caller", "MEDIA_AudioMicCheck",
         [] { return MEDIA_AudioMicCheck_Caller(nullptr); },
         [] { return Text(R"({"pstAudioMicCheck":"null"})"); }},
        {"SetVideoCapsWithoutRecord", "MEDIA_SetVideoCaps_Caller", "MEDIA_SetVideoCaps",
         [] { return MEDIA_SetVideoCaps_Caller(nullptr); }, [] { return Text(R"({"pstVideoCaps":"null"})"); }},
        {"ReleaseMem", "MEDIA_ReleaseMem_Caller", "MEDIA_ReleaseMem",
         [] { return MEDIA_ReleaseMem_Caller(nullptr, ENUM_FREE_VIDEO_CAPS); },
         [] { return Text(R"({"pFreeMem":0,"eFreeType":2})"); }},
        {"SetAndroidObjects", "MEDIA_SetAndroidObjects_Caller", "MEDIA_SetAndroidObjects",
         [] { return MEDIA_SetAndroidObjects_Caller(nullptr, &g_context, 1); },
         [] { return Text(R"({"javaVM":0,"context":)" + Address(&g_context) + R"(,"enMediaType":1})"); }},
        {"OpenCapture", "MEDIA_OpenCapture_Caller", "MEDIA_OpenCapture",
         [] { return MEDIA_OpenCapture_Caller(2, &g_camera); },
         [] {
             // Only four members of the record are traced: the width, the height, the frame size
             // and the output callback, null here. The 401 and the closing 1 of g_camera do not
             // show.
             return Text(R"({"uiSessionId":2,"pstCameraParam":{"uiWidth":1280,"uiHeight":720,"uiFramesize":30,)"
                         R"("pfnPreprocessingOutput":0}})");
         }},
        {"UpdateCaptureWithoutRecord", "MEDIA_UpdateCapture_Caller", "MEDIA_UpdateCapture",
         [] { return MEDIA_UpdateCapture_Caller(2, nullptr); },
         [] { return Text(R"({"uiSessionId":2,"pstCameraParam":"null"})"); }},
        {"CloseCaptureLeavesOutTheFlag", "MEDIA_CloseCapture_Caller", "MEDIA_CloseCapture",
         [] { return MEDIA_CloseCapture_Caller(2, 1); }, [] { return Text(R"({"uiSessionId":2})"); }},
        {"SetStrategyCapsShowsTheRecordAddress", "MEDIA_SetStrategyCaps_Caller", "MEDIA_SetStrategyCaps",
         [] { return MEDIA_SetStrategyCaps_Caller(2, MEDIA_STREAM_DIR_UP, nullptr); },
         [] { return Text(R"({"sessionId":2,"streamDir":0,"prams":0})"); }},
        {"SetTmmbrAboveTwoToThe31ReadsNegative", "MEDIA_SetTmmbr_Caller", "MEDIA_SetTmmbr",
         [] { return MEDIA_SetTmmbr_Caller(2, MEDIA_STREAM_DIR_DOWN, 3000000000U); },
         [] { return Text(R"({"uiSessionId":2,"enStreamDir":1,"ulTmmbr":-1294967296})"); }},
    };
}

// Takes the fake and the recorder from the fixture and its row from the table, so a new traced
// wrapper needs only a new row.
class TracedWrapperTest : public MediaTraceCallersTest, public ::testing::WithParamInterface<TracedCase> {};

TEST_P(TracedWrapperTest, TracesItsCallAndReturnsTheResultUnchanged)
{
    const TracedCase &c = GetParam();
    (void)std::snprintf(g_log.acLogPath, sizeof(g_log.acLogPath), "/var/log/media");
    // Filled for every row, though only SetMediaLog reads it, so that no row depends on another
    // having run first. Members not set here, such as iAudioTraceMode and SonaraLogMode, stay
    // zero, and the expected text shows them so.
    g_log.iAudioLogLevel = 2;
    g_log.iAudioLogSize = 1024;
    g_log.iVideoLogLevel = 3;
    g_log.iVideoLogSize = 2048;
    g_log.bMediaLogSwitch = 1;
    g_log.SonaraLogLevel = -1;
    g_log.uSonaraLogSize = 512;
    g_log.uSonaraLogCount = 2;
    // Scripted under the function's own name, so the value can come back only if the wrapper
    // reaches that function and hands its result on.
    fake_.SetResult(c.function, kScriptedResult);

    // The clock is read just before and just after the call, so the two times in the trace must
    // fall between these readings.
    const uint64_t before = KAVO_GetTimeMs();
    EXPECT_EQ(c.invoke(), kScriptedResult);
    const uint64_t after = KAVO_GetTimeMs();

    EXPECT_EQ(fake_.Count(c.function), 1u);
    const std::vector<MediaCallTrace> traces = MediaTraceRecorder::Calls();
    // An ASSERT, because the next line takes the first element. It also rules out a second trace
    // for the same call.
    ASSERT_EQ(traces.size(), 1u);
    const MediaCallTrace &trace = traces[0];
    EXPECT_EQ(trace.label, "API^C#" + c.wrapper + "^SDK^VME");
    EXPECT_EQ(trace.params, c.params());
    // The result is traced as a signed number: 0xFFFFFFF0 is 16 below two to the 32nd and reads
    // -16. The caller still gets the unsigned value unchanged.
    EXPECT_EQ(trace.result, std::optional<std::string>("-16"));
    // regex_match has to match the whole id: five groups of 8, 4, 4, 4 and 12 hexadecimal digits
    // in lower case. The id differs from call to call, so only its form is checked.
    EXPECT_TRUE(std::regex_match(trace.traceId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << trace.traceId;
    // Less or equal, not less, as the whole call can fall within one millisecond.
    EXPECT_LE(before, trace.startMs);
    EXPECT_LE(trace.startMs, trace.endMs);
    EXPECT_LE(trace.endMs, after);
}

INSTANTIATE_TEST_SUITE_P(Wrappers, TracedWrapperTest, ::testing::ValuesIn(TracedCases()),
                         [](const ::testing::TestParamInfo<TracedCase> &info) { return info.param.name; });

// Here the fake gives its own result instead of a scripted one, so a plain success is seen to read
// "0". The parameter text is absent, not an empty string.
TEST_F(MediaTraceCallersTest, UninitTracesANullParameterTextAndItsResult)
{
    EXPECT_EQ(MEDIA_Uninit_Caller(), 0u);
    const std::vector<MediaCallTrace> traces = MediaTraceRecorder::Calls();
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_FALSE(traces[0].params.has_value());
    EXPECT_EQ(traces[0].result, std::optional<std::string>("0"));
}

// The id is known only after the call, so it is traced with the result, while the parameters show
// just the address it is written to.
TEST_F(MediaTraceCallersTest, CreateSessionTracesTheResultAndTheSessionIdWritten)
{
    // Sets the id the fake gives out next, so that the 41 in the trace can only come from what the
    // call wrote.
    fake_.SetNextSessionId(41);
    MediaSessionId id = 0;
    EXPECT_EQ(MEDIA_CreateSession_Caller(&id), 0u);
    EXPECT_EQ(id, 41u);
    // An empty out-pointer: the media layer refuses it and the trace shows
    // session id 0.
    EXPECT_EQ(MEDIA_CreateSession_Caller(nullptr), MEDIA_ERR_NULL_PARAM);

    const std::vector<MediaCallTrace> traces = MediaTraceRecorder::Calls();
    // One trace for each of the two calls, the refused one included. They are kept in the order of
    // the calls, which the indexes below rely on.
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[0].label, "API^C#MEDIA_CreateSession_Caller^SDK^VME");
    EXPECT_EQ(traces[0].params, std::optional<std::string>(R"({"puiSessionId":)" + Address(&id) + "}"));
    EXPECT_EQ(traces[0].result, std::optional<std::string>(R"({"ret":0,"puiSessionIdRet":41})"));
    EXPECT_EQ(traces[1].params, std::optional<std::string>(R"({"puiSessionId":0})"));
    // The 3 is MEDIA_ERR_NULL_PARAM, the same result the caller got. With no place to read an id
    // from, the wrapper writes 0 for it.
    EXPECT_EQ(traces[1].result, std::optional<std::string>(R"({"ret":3,"puiSessionIdRet":0})"));
}

TEST_F(MediaTraceCallersTest, UpdateStreamTellsTheStreamHookBeforeTheMediaLayer)
{
    // Static because the two lambdas below become plain function pointers: they cannot capture,
    // and so reach only objects of static storage.
    static std::vector<std::string> order;
    static const MediaStreamUpdateParam *seen = nullptr;
    static MediaCtrlMediaOps fakeOps;
    // The list survives a run of the test, so a repeated run would otherwise find the old entries
    // in front of its own.
    order.clear();
    // Keeps a copy of the table in force before the change. The replaced MEDIA_UpdateStream calls
    // on through this copy; going through the table in force then would lead back to itself.
    fakeOps = *MediaCtrlGetMediaOps();
    MediaCtrlMediaOps ops = fakeOps;
    // Both replacements write to the same list, so their entries give the order in which the
    // wrapper called them.
    ops.MediaCtrlUpdateStreamHook = [](MediaSessionId sessionId, const MediaStreamUpdateParam *update) {
        order.push_back("hook " + std::to_string(sessionId));
        seen = update;
    };
    ops.MEDIA_UpdateStream = [](MediaSessionId sessionId, MediaStreamUpdateParam *update) {
        order.push_back("media " + std::to_string(sessionId));
        return fakeOps.MEDIA_UpdateStream(sessionId, update);
    };
    // Installed only once both entries are replaced; the others still lead where they led before.
    MediaCtrlSetMediaOps(&ops);

    MediaAudioStreamParam up{};
    up.uiStreamNum = 1;
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO, &up};
    EXPECT_EQ(MEDIA_UpdateStream_Caller(9, &update), 0u);

    EXPECT_EQ(order, (std::vector<std::string>{"hook 9", "media 9"}));
    // Compares pointers, not contents: the hook is given the caller's own record and not a copy of
    // it.
    EXPECT_EQ(seen, &update);
    // Shows that the call passed through the replaced entry to the fake, and did so once.
    EXPECT_EQ(fake_.Count("MEDIA_UpdateStream"), 1u);
}

struct ForwardCase {
    std::string name;
    std::string function;
    std::function<uint32_t()> invoke;
    // Holds plain values only, widened to 64 bits, in the order of the parameters. Buffers and
    // records are left out: the RecvPacket row lists the session, the packet type and the size,
    // but not the packet. For AdjustTmmbr the 4 is the value held in g_status, not its address.
    std::vector<uint64_t> args;  // as the fake records them
};

// Twelve bytes, of which the last eight are zero as they are not given. The SEI row passes a
// length of 4 and so sends just the first four.
uint8_t g_packet[12] = {0x80, 0x60, 0, 1};
MediaAudioStreamStatList g_stats{};
MediaTmmbrAdjustParam g_adjust = {1, MEDIA_TMMBR_ADJUST_SEND_FAILURE, MEDIA_TMMBR_ADJUST_DOWN};
uint32_t g_status = 4;

// The wrappers that must leave no trace. One that starts to trace has to move from here to
// TracedCases, since the test on these rows fails as soon as anything is recorded.
std::vector<ForwardCase> ForwardCases()
{
    return {
        {"GetAudioCaps", "MEDIA_GetAudioCaps", [] { return MEDIA_GetAudioCaps_Caller(nullptr); }, {}},
        {"GetVideoCaps", "MEDIA_GetVideoCaps", [] { return MEDIA_GetVideoCaps_Caller(nullptr); }, {}},
        {"RecvPacket", "MEDIA_RecvPacket",
         [] { return MEDIA_RecvPacket_Caller(3, MEDIA_PACKET_VIDEO_RTCP, g_packet, sizeof(g_packet)); },
         {3, MEDIA_PACKET_VIDEO_RTCP, sizeof(g_packet)}},
        {"CaptureInput", "MEDIA_CaptureInput", [] { return MEDIA_CaptureInput_Caller(3, nullptr); }, {3}},
        {"IsStreamClosed", "MEDIA_IsStreamClosed", [] { return MEDIA_IsStreamClosed_Caller(3, MEDIA_STREAM_DATA); },
         {3, MEDIA_STREAM_DATA}},
        {"IsCaptureClosed", "MEDIA_IsCaptureClosed", [] { return MEDIA_IsCaptureClosed_Caller(3); }, {3}},
        {"ReInitVideo", "MEDIA_ReInitVideo", [] { return MEDIA_ReInitVideo_Caller(2); }, {2}},
        {"GetSessionStat", "MEDIA_GetSessionStat", [] { return MEDIA_GetSessionStat_Caller(3, 0, 0, &g_stats); },
         {3, 0, 0}},
        {"SetCategoryByVME", "MEDIA_SetCategoryByVME", [] { return MEDIA_SetCategoryByVME_Caller(1); }, {1}},
        {"AdjustTmmbr", "MEDIA_AdjustTmmbr", [] { return MEDIA_AdjustTmmbr_Caller(3, &g_adjust, &g_status); },
         {3, 4}},
        {"RemoteStreamStatusNotify", "MEDIA_RemoteStreamStatusNotify",
         [] { return MEDIA_RemoteStreamStatusNotify_Caller(3, nullptr); }, {3}},
        {"AudioSendAudioSEIMsg", "MEDIA_AudioSendAudioSEIMsg",
         [] { return MEDIA_AudioSendAudioSEIMsg_Caller(g_packet, 4, 2); }, {4, 2}},
        {"SetRecordingAudioFrameParameters", "MEDIA_SetRecordingAudioFrameParameters",
         [] { return MEDIA_SetRecordingAudioFrameParameters_Caller(48000, 2, 1, 960); }, {48000, 2, 1, 960}},
        {"SetScenario", "MEDIA_SetScenario", [] { return MEDIA_SetScenario_Caller(5); }, {5}},
        {"AdjustPlaybackVolume", "MEDIA_AdjustPlaybackVolume", [] { return MEDIA_AdjustPlaybackVolume_Caller(80); },
         {80}},
        {"AdjustRecordingVolume", "MEDIA_AdjustRecordingVolume",
         [] { return MEDIA_AdjustRecordingVolume_Caller(60); }, {60}},
    };
}

class ForwardingWrapperTest : public MediaTraceCallersTest, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(ForwardingWrapperTest, ForwardsWithoutTracing)
{
    const ForwardCase &c = GetParam();
    fake_.SetResult(c.function, kScriptedResult);
    // The scripted value shows two things at once: the wrapper reached the named function, and it
    // returned the result as it was.
    EXPECT_EQ(c.invoke(), kScriptedResult);
    const std::vector<dodada_test::MediaCall> calls = fake_.Calls(c.function);
    ASSERT_EQ(calls.size(), 1u);
    // Compares number, order and values of the arguments together, so two swapped parameters would
    // show wherever their values differ, as in 48000, 2, 1, 960.
    EXPECT_EQ(calls[0].args, c.args);
    EXPECT_TRUE(MediaTraceRecorder::Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Wrappers, ForwardingWrapperTest, ::testing::ValuesIn(ForwardCases()),
                         [](const ::testing::TestParamInfo<ForwardCase> &info) { return info.param.name; });

// Adds what the RecvPacket row leaves open: that row checks the size of the packet, this test its
// bytes, with another packet type.
TEST_F(MediaTraceCallersTest, ForwardedPacketReachesTheMediaLayerUnchanged)
{
    EXPECT_EQ(MEDIA_RecvPacket_Caller(3, MEDIA_PACKET_AUDIO_RTP, g_packet, sizeof(g_packet)), 0u);
    const std::vector<dodada_test::MediaCall> calls = fake_.Calls("MEDIA_RecvPacket");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bytes, std::vector<uint8_t>(g_packet, g_packet + sizeof(g_packet)));
}

// Without registered callbacks a traced call still reaches the media layer,
// reports nothing and leaks nothing (the sanitizer run checks the leak).
TEST(MediaTraceWithoutCallbacksTest, TracedCallsReportNothing)
{
    // Not on the fixture, so no recorder object is made here. Only the recorder's static functions
    // are used: to start from an empty list and to see that it stays empty.
    FakeMediaLayer fake;
    MediaTraceRecorder::Clear();
    // Takes away both callbacks explicitly, so the test does not depend on what ran before it in
    // the same process.
    MediaCtrlSetTraceCallbacks(nullptr, nullptr);
    MediaSessionId id = 0;
    // The three calls cover the different forms of traced text: a result that includes the written
    // id, a record written out field by field, and plain numbers.
    EXPECT_EQ(MEDIA_CreateSession_Caller(&id), 0u);
    EXPECT_EQ(MEDIA_Init_Caller(&g_init), 0u);
    EXPECT_EQ(MEDIA_SetTmmbr_Caller(id, 0, 100), 0u);
    // Names gives the functions in the order they were reached, so this one check covers that each
    // call arrived, arrived once and in order.
    EXPECT_EQ(fake.Names(), (std::vector<std::string>{"MEDIA_CreateSession", "MEDIA_Init", "MEDIA_SetTmmbr"}));
    EXPECT_TRUE(MediaTraceRecorder::Calls().empty());
}

}  // namespace
