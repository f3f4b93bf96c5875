// The engine's operations as the service sees them: each conversion reaches
// the service's handler with the converted values, refusals reach nothing,
// and the user ids of log lines are masked.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "common/log_capture.h"
#include "service/rtc_service_lifecycle.h"

namespace {

using namespace api_test;
using dodada_test::OpArg;
using dodada_test::OpCall;
using dodada_test::OpRecorder;
using flat_api_test::Recorder;

// Drives the public engine interface and compares what arrives below it with expected text. Each
// table row holds an engine call, its return code and the service calls it must cause; the row
// test joins a room, runs the call and reads the recorder up to a marker call. The single tests
// look at what that text cannot show: the copied encoder records, the flat layer's traces, the log
// lines and the stored proxy record. The initializer here exists for its side effect, run through
// the comma operator during static initialization.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// Renders a recorded call as one string, so that a row can state name, arguments and their order
// as plain text: "u1" and 0 give RtcServiceSetRemoteVideoMute(u1,0). A pointer shows as ptr, since
// its address differs between runs.
std::string Text(const OpCall &call)
{
    std::string text = call.name + "(";
    for (size_t i = 0; i < call.args.size(); ++i) {
        const OpArg &a = call.args[i];
        text += i == 0 ? "" : ",";
        text += a.kind == OpArg::kInt ? std::to_string(a.value) : a.kind == OpArg::kText ? a.text : "ptr";
    }
    return text + ")";
}

// The encoder settings the service received.
std::mutex g_mutex;
// Holds the last batch, not a history: RecordEncoders replaces the content. Guarded by g_mutex.
std::vector<RtcVideoEncParam> g_encoders;

// Copies the records while the call runs, so nothing here depends on how long the caller's array
// lives. The recorder gets the count alone, which is why a row expects
// RtcServiceSetVideoEncoder(5).
uint32_t RecordEncoders(uint32_t value, const void *records, uint32_t count)
{
    (void)value;
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto *r = static_cast<const RtcVideoEncParam *>(records);
    g_encoders.assign(r, r + count);
    OpRecorder::Get().Add({"RtcServiceSetVideoEncoder", {OpArg::Int(count)}, -1});
    return 0;
}

// result is what the caller gets back, atService the service calls in order as Text renders them.
// A refused call has an empty list, and that is compared too, so a refusal that still posted
// something fails.
struct OpRow {
    const char *name;
    std::function<uint32_t(IVRTCEngine *)> call;
    uint32_t result;
    std::vector<std::string> atService;
};

// gtest finds this by argument-dependent lookup and prints the name in failure messages; without
// it the row would be dumped as raw bytes.
void PrintTo(const OpRow &row, std::ostream *os)
{
    *os << row.name;
}

// The index shows in two fields, streamFlag counting up and disableAdjustRes alternating, so a
// swapped or repeated record is noticed. The count is not limited here: a list of 6 really has 6
// elements when the engine refuses it.
std::vector<VRTCVideoEncParam> Encoders(size_t count)
{
    std::vector<VRTCVideoEncParam> list(count);
    for (size_t i = 0; i < count; ++i) {
        list[i].streamFlag = static_cast<int32_t>(i);
        list[i].width = 640;
        list[i].height = 360;
        list[i].frameRate = 15;
        list[i].bitrate = 500;
        list[i].disableAdjustRes = i % 2 == 1;
    }
    return list;
}

// Arguments for the publishing calls, with counts that may lie outside the accepted range. The
// records live inside the object, so it has to outlast the engine call that gets their addresses.
struct Publish {
    explicit Publish(uint32_t urls, int32_t users)
    {
        list.count = urls;
        // Bounded by kVRTCMaxPublishUrls and not by urls: a count of 0 or 6 changes what the list
        // claims, not how many slots are written.
        for (uint32_t i = 0; i < kVRTCMaxPublishUrls; ++i) {
            std::snprintf(list.urls[i], sizeof(list.urls[i]), "rtmp://live.example/app/%u?key=secret", i);
        }
        transcode.userList.count = users;
        for (auto &u : transcode.userList.users) {
            std::memset(u.userId, 'a', sizeof(u.userId));  // 64 characters, no terminator
            u.main = true;
        }
    }
    VRTCPublishUrlList list;
    VRTCTranscodeConfig transcode;
};

// The expected text holds the values after conversion. Pull turns into its opposite, mute, so true
// sends 0. In RtcServiceSetRemoteRenderMode the second argument picks the setting (1 display, 2
// mirror), the third is its value and the last is 1 for the auxiliary stream: display 3 with
// mirror 1 on the main stream gives (u1,1,3,0), then (u1,2,1,0).
const OpRow kRows[] = {
    {"pulling a user's video unmutes it", [](IVRTCEngine *e) { return e->pullRemoteVideo("u1", true); }, 0,
     {"RtcServiceSetRemoteVideoMute(u1,0)"}},
    {"not pulling a user's video mutes it", [](IVRTCEngine *e) { return e->pullRemoteVideo("u1", false); }, 0,
     {"RtcServiceSetRemoteVideoMute(u1,1)"}},
    {"pulling all video unmutes it", [](IVRTCEngine *e) { return e->pullAllRemoteVideo(true); }, 0,
     {"RtcServiceSetAllRemoteVideoMute(0)"}},
    {"remote mirror mode 1 stays 1", [](IVRTCEngine *e) { return e->updateRemoteRenderMode("u1", 3, 1); }, 0,
     {"RtcServiceSetRemoteRenderMode(u1,1,3,0)", "RtcServiceSetRemoteRenderMode(u1,2,1,0)"}},
    {"auxiliary stream mirror goes before display",
     [](IVRTCEngine *e) { return e->updateRemoteAuxiliaryStreamRenderMode("u1", 3, 1); }, 0,
     {"RtcServiceSetRemoteRenderMode(u1,2,1,1)", "RtcServiceSetRemoteRenderMode(u1,1,3,1)"}},
    {"local mirror mode other than 1 becomes 2", [](IVRTCEngine *e) { return e->updateLocalRenderMode(4, 7); }, 0,
     {"RtcServiceSetLocalViewDisplayMode(4)", "RtcServiceSetLocalViewMirror(2)"}},
    {"mute all remote audio", [](IVRTCEngine *e) { return e->muteAllRemoteAudio(true); }, 0,
     {"RtcServiceSetAllRemoteAudioMute(1)"}},
    {"prior remote stream type", [](IVRTCEngine *e) { return e->setPriorRemoteVideoStreamType(1); }, 0,
     {"RtcServiceSetDefaultRemoteStreamType(1)"}},
    {"one user's stream type", [](IVRTCEngine *e) { return e->setRemoteVideoStreamType("u1", 1); }, 0,
     {"RtcServiceSetUserRemoteStreamType(1,u1)"}},
    {"disable rejoin", [](IVRTCEngine *e) { return e->disableRejoinRoom(true); }, 0,
     {"RtcServiceDisableRejoinRoom(1)"}},
    {"enable local video", [](IVRTCEngine *e) { return e->enableLocalVideo(true); }, 0,
     {"RtcServiceEnableLocalVideo(1)"}},
    {"sound effect position", [](IVRTCEngine *e) { return e->setAudioClipPosition(3, 500); }, 0,
     {"RtcServiceSetEffectPosition(3,500)"}},
    {"five encoder settings go together",
     [](IVRTCEngine *e) {
         // Five settings are still accepted and the next row's six are not. They arrive as one
         // service call, not as five.
         const auto list = Encoders(5);
         return e->setVideoEncoderConfig(900, list.data(), 5);
     },
     0, {"RtcServiceSetVideoEncoder(5)"}},
    {"six encoder settings are refused",
     [](IVRTCEngine *e) {
         const auto list = Encoders(6);
         return e->setVideoEncoderConfig(900, list.data(), 6);
     },
     90000005, {}},
    {"no encoder setting is refused", [](IVRTCEngine *e) { return e->setVideoEncoderConfig(900, nullptr, 1); },
     90000005, {}},
    {"publishing to one address", [](IVRTCEngine *e) {
         // The service gets a pointer, so this row proves that the call arrives and says nothing
         // about its contents.
         const Publish p(1, 1);
         return e->startPublishStream("task-1", &p.list, &p.transcode);
     },
     0, {"RtcServiceStartRtmp(ptr)"}},
    {"publishing to six addresses is refused", [](IVRTCEngine *e) {
         const Publish p(6, 1);
         return e->startPublishStream("task-1", &p.list, &p.transcode);
     },
     90000005, {}},
    {"publishing to no address is refused", [](IVRTCEngine *e) {
         const Publish p(0, 1);
         return e->startPublishStream("task-1", &p.list, &p.transcode);
     },
     90000005, {}},
    {"publishing 51 users is refused", [](IVRTCEngine *e) {
         const Publish p(1, 51);
         return e->startPublishStream("task-1", &p.list, &p.transcode);
     },
     90000005, {}},
    {"transcoding update of 51 users is refused", [](IVRTCEngine *e) {
         // This call takes no address list; the limit on users has to hold on this path as well as
         // on the start.
         const Publish p(1, 51);
         return e->updateTransCoding("task-1", &p.transcode);
     },
     90000005, {}},
    {"a null frame is refused", [](IVRTCEngine *e) { return e->pushExternalVideoFrame(nullptr); }, 90000005, {}},
    {"a null network test is refused", [](IVRTCEngine *e) { return e->startNetworkTest(nullptr); }, 90000005, {}},
    {"a null proxy is refused", [](IVRTCEngine *e) { return e->setNetProxy(true, nullptr); }, 90000005, {}},
    {"a null camera setting is refused", [](IVRTCEngine *e) { return e->setCameraConfig(nullptr); }, 90000005, {}},
    {"a view needs a user id", [](IVRTCEngine *e) { return e->setupRemoteView(nullptr, nullptr); }, 90000005, {}},
    {"hiding a window needs the window", [](IVRTCEngine *e) { return e->addHiddenShareWindow(nullptr); }, 90000005,
     {}},
};

// Serves the rows and the plain tests alike. GetParam works in the TEST_P test alone; gtest aborts
// a TEST_F test that calls it.
class EngineOps : public EngineTest, public ::testing::WithParamInterface<OpRow> {
protected:
    void SetUp() override
    {
        // Starting from EngineTable keeps its other handlers; the encoder entry is swapped because
        // the settings themselves are needed.
        RtcServiceOps ops = EngineTable();
        ops.RtcServiceSetVideoEncoder = &RecordEncoders;
        RtcServiceSetOps(&ops);
    }
};

TEST_P(EngineOps, ReachTheServiceConverted)
{
    const OpRow &row = GetParam();
    IVRTCEngine *engine = Engine();
    const VRTCJoinParam join{"token", "user-1", "Alice", "room-o"};
    ASSERT_EQ(engine->joinRoom(&join), 0U);
    // The join has to be handled before the recorder is cleared, or it could arrive after Clear
    // and turn up among the row's own calls.
    ASSERT_TRUE(OpRecorder::Get().WaitCount("RtcServiceJoinRoom", 1));
    OpRecorder::Get().Clear();

    EXPECT_EQ(row.call(engine), row.result);
    // A marker after the row: every call the row caused is handled before
    // it.
    ASSERT_EQ(engine->stopAudioClip(99), 0U);
    // No row calls stopAudioClip, so the first RtcServiceStopEffect is the marker. Waiting for it
    // also settles the rows that must cause nothing, without a sleep.
    ASSERT_TRUE(OpRecorder::Get().WaitCount("RtcServiceStopEffect", 1));
    std::vector<std::string> seen;
    for (const OpCall &c : OpRecorder::Get().Calls()) {
        if (c.name == "RtcServiceStopEffect") {
            break;
        }
        seen.push_back(Text(c));
        // Calls with Remote in their name must run with the default room's handle current; for
        // others, such as RtcServiceSetEffectPosition, the room is not checked.
        if (c.name.find("Remote") != std::string::npos) {
            EXPECT_EQ(c.room, DefaultHandle()) << c.name << " runs with the default room current";
        }
    }
    EXPECT_EQ(seen, row.atService);
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineOps, ::testing::ValuesIn(kRows), RowNamer());

// The row with five settings proves just the count; this one reads the copied records. streamFlag
// arrives as streamType and the bool disableAdjustRes as a number: 0, 1, 0, 1, 0.
TEST_F(EngineOps, EncoderSettingsAreConvertedFieldByField)
{
    IVRTCEngine *engine = Engine();
    const auto list = Encoders(5);
    ASSERT_EQ(engine->setVideoEncoderConfig(900, list.data(), 5), 0U);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Fatal on purpose, since the loop below indexes five elements.
    ASSERT_EQ(g_encoders.size(), 5U);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g_encoders[i].streamType, i);
        EXPECT_EQ(g_encoders[i].width, 640);
        EXPECT_EQ(g_encoders[i].bitrate, 500);
        EXPECT_EQ(g_encoders[i].disableAdjustRes, i % 2);
        EXPECT_EQ(g_encoders[i].dualStreamKind, 0U);
    }
}

// The call takes cycle before replace, while the trace lists replace first. The numbers differ (3
// and 7, then 4 and 8), so a mix-up would show. Without a start position the trace has 0.
TEST_F(EngineOps, AudioFileTakesReplaceBeforeCycle)
{
    IVRTCEngine *engine = Engine();
    (void)engine->startAudioFile("/tmp/a.wav", 1, 3, 7);
    (void)engine->startAudioFile("/tmp/a.wav", 1, 4, 8, 250);
    const auto traces = Recorder::Get().TracesOf("VL_RTC_StartAudioMixing");
    ASSERT_EQ(traces.size(), 2U);
    EXPECT_NE(traces[0].params.find("\"replace\":7,\"cycle\":3,\"startPos\":0"), std::string::npos) << traces[0].params;
    EXPECT_NE(traces[1].params.find("\"replace\":8,\"cycle\":4,\"startPos\":250"), std::string::npos)
        << traces[1].params;
}

TEST_F(EngineOps, LogLinesMaskUserIdsAndPublishingSecrets)
{
    IVRTCEngine *engine = Engine();
    dodada_test::LogCapture log;
    (void)engine->setupRemoteView("user-secret", nullptr);
    const Publish p(1, 1);
    (void)engine->startPublishStream("task-1", &p.list, &p.transcode);
    (void)engine->updateTransCoding("task-1", &p.transcode);
    // The same 64 letters that Publish writes without a terminator, here as a C string that
    // maskUserId can read.
    const std::string id64(64, 'a');
    char masked[80];
    maskUserId(id64.c_str(), masked, sizeof(masked));
    // Eleven characters: the last one stays and every second one before it is starred, so an odd
    // length begins with a clear letter.
    EXPECT_TRUE(log.Contains("setupRemoteView:userId=u*e*-*e*r*t"));
    EXPECT_TRUE(log.Contains(std::string("user_0: userId=") + masked));
    EXPECT_TRUE(log.Contains(std::string("userId_0=") + masked));
    EXPECT_TRUE(log.Contains("url_0=rtmp://live.example/app/0?***"));
    // The clear forms must be in no captured record. This half alone would also pass on an empty
    // log, hence the positive checks before it.
    for (const auto &r : log.Records()) {
        EXPECT_EQ(r.text.find("user-secret"), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find("key=secret"), std::string::npos) << r.text;
        EXPECT_EQ(r.text.find(id64), std::string::npos) << r.text;
    }
}

// The stored proxy is built up over several calls: a call overwrites the fields it gives, a
// refused one overwrites nothing. stored is a copy, so it is fetched again after a call before it
// is checked.
TEST_F(EngineOps, ProxyKeepsWhatALaterCallDoesNotGive)
{
    IVRTCEngine *engine = Engine();
    VRTCNetProxyConfig first;
    first.addr = "10.0.0.1";
    first.port = 8080;
    first.name = "proxy-user";
    EXPECT_EQ(engine->setNetProxy(false, &first), 0U);
    VRTCNetProxyConfig second;
    second.pwd = "new-password";
    EXPECT_EQ(engine->setNetProxy(false, &second), 0U);
    RtcNetProxyConfig stored{};
    RtcServiceCopyNetProxyConfig(&stored);
    EXPECT_STREQ(stored.addr, "10.0.0.1");
    EXPECT_EQ(stored.port, 8080U);
    EXPECT_STREQ(stored.name, "proxy-user");
    EXPECT_STREQ(stored.pwd, "new-password");
    const std::string tooLong(65, 'p');
    VRTCNetProxyConfig third;
    third.addr = "10.0.0.9";
    // The password is too long, but the call also gives a new address. Finding the old address
    // afterwards shows that a refused record is not stored in part.
    third.pwd = tooLong.c_str();
    EXPECT_EQ(engine->setNetProxy(false, &third), 90000005U);
    RtcServiceCopyNetProxyConfig(&stored);
    EXPECT_STREQ(stored.addr, "10.0.0.1") << "a refused call changes nothing";
    EXPECT_STREQ(stored.pwd, "new-password");
    // Switched on, the record's type is the switch (the signalling links
    // take it) and what the call does not give stays.
    VRTCNetProxyConfig fourth;
    fourth.addr = "10.0.0.7";
    fourth.port = 3128;
    EXPECT_EQ(engine->setNetProxy(true, &fourth), 0U);
    RtcServiceCopyNetProxyConfig(&stored);
    EXPECT_EQ(stored.type, 1U);
    EXPECT_STREQ(stored.addr, "10.0.0.7");
    EXPECT_EQ(stored.port, 3128U);
    EXPECT_STREQ(stored.name, "proxy-user");
    EXPECT_STREQ(stored.pwd, "new-password");
    // An empty record with the switch off changes the type and leaves the address in place.
    VRTCNetProxyConfig off;
    EXPECT_EQ(engine->setNetProxy(false, &off), 0U);
    RtcServiceCopyNetProxyConfig(&stored);
    EXPECT_EQ(stored.type, 0U);
    EXPECT_STREQ(stored.addr, "10.0.0.7");
}

TEST_F(EngineOps, MirrorModesReachTheFlatLayerAsOneOrTwo)
{
    IVRTCEngine *engine = Engine();
    const VRTCJoinParam join{"token", "user-1", "Alice", "room-o"};
    ASSERT_EQ(engine->joinRoom(&join), 0U);
    for (int mode : {1, 0, 5}) {
        (void)engine->updateRemoteRenderMode("u1", 3, mode);
        (void)engine->updateRemoteAuxiliaryStreamRenderMode("u1", 3, mode);
        (void)engine->updateLocalRenderMode(3, mode);
    }
    const char *const apis[] = {"VL_RTC_SetRemoteViewMirrorMode", "VL_RTC_SetRemoteSubStreamViewMirrorMode",
                                "VL_RTC_SetLocalViewMirror"};
    for (const char *api : apis) {
        std::vector<std::string> values;
        for (const auto &t : Recorder::Get().TracesOf(api)) {
            // Cuts after the last colon, so the closing brace stays on and 2 is compared as "2}".
            // This needs the mirror value to be the last parameter in the trace.
            values.push_back(t.params.substr(t.params.rfind(':') + 1));
        }
        EXPECT_EQ(values, (std::vector<std::string>{"1}", "2}", "2}"})) << api;
    }
}

TEST_F(EngineOps, VideoPushesLogEveryThirtiethFrameWithTextureFieldsOnlyForTextures)
{
    IVRTCEngine *engine = Engine();
    std::vector<uint8_t> pixels(640 * 360 * 3 / 2);
    VRTCExternalVideoFrame frame;
    frame.width = 640;
    frame.height = 360;
    frame.data = pixels.data();
    frame.dataLen = static_cast<uint32_t>(pixels.size());
    frame.textureId = 77;  // not a texture frame: not passed on
    dodada_test::LogCapture log;
    for (int i = 0; i < 60; ++i) {
        (void)engine->pushExternalVideoFrame(&frame);
    }
    // Counts records that contain the piece, not occurrences. The two push calls log different
    // words, so their counts do not mix.
    const auto lines = [&log](const std::string &piece) {
        size_t n = 0;
        for (const auto &r : log.Records()) {
            n += r.text.find(piece) != std::string::npos ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(lines("tex2d pushExtenalVideo textureId = 0 , width = 640"), 2U) << "one line per 30 frames";
    // Format 5 makes the same record a texture frame, so the 77 set above is now logged instead of
    // 0.
    frame.format = 5;
    for (int i = 0; i < 30; ++i) {
        (void)engine->pushAuxExternalVideoFrame(&frame);
    }
    EXPECT_EQ(lines("tex2d pushExtenalData textureId = 77"), 1U) << "a texture frame carries its texture";
}

struct MaskRow {
    const char *name;
    const char *in;
    const char *out;
};

class MaskUserId : public ::testing::TestWithParam<MaskRow> {};

TEST_P(MaskUserId, HidesEveryOtherCharacter)
{
    char out[16];
    EXPECT_STREQ(maskUserId(GetParam().in, out, sizeof(out)), GetParam().out);
}

// Counted from the end, the last character is kept, the one before it starred, and so on: abcd
// gives *b*d. A single character would be kept by that rule but is starred, and an empty or null
// id also gives one star.
const MaskRow kMasks[] = {
    {"empty", "", "*"}, {"one character", "a", "*"}, {"two characters", "ab", "*b"},
    {"three characters", "abc", "a*c"}, {"four characters", "abcd", "*b*d"}, {"null", nullptr, "*"},
};

INSTANTIATE_TEST_SUITE_P(Rows, MaskUserId, ::testing::ValuesIn(kMasks), RowNamer());

}  // namespace
