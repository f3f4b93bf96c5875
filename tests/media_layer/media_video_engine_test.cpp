// Loading, unloading and re-initialisation of the video engine over the
// recording fake engine: the call order and the initialisation record, the
// log settings, MEDIA_Init and MEDIA_Uninit with video, the capability
// read, the external codec engine, and the re-initialisation asked from
// another thread with its bounded wait stepped by a test sleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/strategy/media_strategy_codec.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/session/media_video_member.h"
#include "media_layer_test_env.h"

namespace {

using media_test::FakeVideoEngine;
using media_test::FakeVme;
using media_test::RecordingAudioSide;
using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

// The last field is the net-adapt mode. It is 0 here, so a session created after this
// initialisation has no engine connections until a re-initialisation asks for mode 1.
constexpr MediaInitParam kVideoOnly{0, 1, "", 0};

// One codec entry of the fake engine's list, with every field but the type and the instance count
// zero. In these tests the list 1000, 2000 gives software H.264 coding, and adding 1001 makes a
// hardware encoder appear.
VME_V_CODEC_INFO Codec(uint32_t type)
{
    VME_V_CODEC_INFO info{};
    info.eCodecType = static_cast<VME_V_CODEC_TYPE>(type);
    info.uiMaxInstanceNum = 1;
    return info;
}

// The engine calls that name one of the given functions, in order.
Calls Only(const Calls &calls, const std::vector<std::string> &prefixes)
{
    // Matching is by prefix, so asking for "VME_V_Engine_Exit" also returns
    // "VME_V_Engine_Exit_Light". A test can therefore tell which of the two exits ran, and that
    // the other did not.
    Calls out;
    for (const auto &call : calls) {
        for (const auto &prefix : prefixes) {
            if (call.rfind(prefix, 0) == 0) {
                out.push_back(call);
                // A call that matches two prefixes is still listed once.
                break;
            }
        }
    }
    return out;
}

// Runs the media layer over fakes. A test either loads the engine directly with LoadVideo or goes
// through MEDIA_Init, and TearDown has to undo both kinds, including after a test that stopped
// halfway at a failed assertion.
class VideoEngineTest : public ::testing::Test {
protected:
    void SetUp() override { engine_.SetCodecs({Codec(1000), Codec(2000)}); }
    void TearDown() override
    {
        // A test that stops between Hold and Release leaves the video thread held inside the fake
        // engine. It is let go first, so that the deletions and the tear-down below do not run
        // against a held thread.
        engine_.Release();
        for (MediaSessionId id : sessions_) {
            (void)MEDIA_DeleteSession(id);
        }
        (void)MEDIA_Uninit();
        // MEDIA_Uninit is refused when MEDIA_Init set nothing up, so an engine loaded directly by
        // LoadVideo is still loaded here and needs its own unload.
        if (VideoEngineLoaded() != 0) {
            (void)UninitVideo();
        }
        // The sleep hook, the net-adapt mode and the codec queries are not held by the fixture, so
        // a value left by one test would reach the next.
        MediaVideoSetSleepHook(nullptr);
        MediaVideoSetNetAdaptMode(0);
        MediaStrategySetCodecQueries(nullptr);
    }
    // The defaults give engine log level 3 and a log size of 1 * 1048576 + 1 = 1048577 bytes. The
    // mode is the net-adapt mode handed to the engine.
    static VideoInitParam Param(const char *path, uint32_t level = 2, uint32_t size = 1, uint32_t mode = 0)
    {
        return VideoInitParam{path, level, size, mode};
    }
    // Remembers the session so that TearDown deletes it before MEDIA_Uninit. Tests that only need
    // a session to exist can ignore the result.
    MediaSessionId NewSession()
    {
        MediaSessionId id = 0;
        EXPECT_EQ(MEDIA_CreateSession(&id), 0U);
        sessions_.push_back(id);
        return id;
    }

    // Members are destroyed in reverse order and only after TearDown has run, so the fakes are
    // still there while the sessions are deleted and the engine is unloaded.
    FakeVme audioEngine_;
    FakeVideoEngine engine_;
    RecordingAudioSide audio_;
    std::vector<MediaSessionId> sessions_;
};

TEST_F(VideoEngineTest, LoadInitialisesTheEngineInOrderAndASecondLoadIsRefused)
{
    // The path has no closing slash, and size and mode differ from the defaults of Param, so each
    // value can be recognised in the initialisation record below.
    const VideoInitParam param = Param("/var/log/rtc", 2, 5, 1);
    ASSERT_EQ(LoadVideo(&param), 0U);
    EXPECT_EQ(VideoEngineLoaded(), 1U);
    // The whole list is compared, so order and absence both count: the net-adapt mode is set
    // before the engine's Init, the callbacks are registered after it, and no codec is read during
    // the load.
    EXPECT_EQ(engine_.Calls(),
              (Calls{"VME_V_Engine_GetVersion(100)", "VME_V_Engine_SetNetAdaptMode(1)", "VME_V_Engine_Init",
                     "VME_V_Engine_SetOptimalFlowEnable(0)", "VME_V_Engine_SetMsgCallback(100)",
                     "VME_V_Engine_SetMsgCallback(103)", "VME_V_Engine_SetMsgCallback(700)",
                     "VME_V_Engine_GetCameraCount"}));
    // The codec list (whose hardware probe opens the codec libraries) is
    // asked for by the first question about the coders, once.
    engine_.ClearCalls();
    VideoCodecCapsEntry caps[2] = {};
    ASSERT_EQ(RTCVideoCodecConfig().GetVideoCodecCaps(caps), 0);
    ASSERT_EQ(RTCVideoCodecConfig().GetVideoCodecCaps(caps), 0);
    EXPECT_EQ(engine_.Calls(),
              (Calls{"VME_V_Engine_GetCodecCount", "VME_V_Engine_EnumCodec(0)", "VME_V_Engine_EnumCodec(1)"}));
    // The record holds converted values: level 2 becomes 3, size 5 becomes 5 * 1048576 + 1 =
    // 5242881, and the path gains its closing slash.
    const auto records = engine_.Records<VME_V_ENGINE_INIT_PARAMS>("VME_V_Engine_Init");
    ASSERT_EQ(records.size(), 1U);
    const VME_V_ENGINE_INIT_PARAMS &init = records[0];
    EXPECT_EQ(init.eLogLevel, 3U);
    EXPECT_EQ(init.uiLogSize, 5242881U);
    EXPECT_STREQ(init.szLogPath, "/var/log/rtc/");
    EXPECT_EQ(init.bEnableOnlineDebug, 0U);
    EXPECT_EQ(init.uiCpuLoadOptimization, 0U);
    EXPECT_EQ(init.uiCpuLoadThreshold, 95U);
    EXPECT_EQ(init.bEnableAutoTestLog, 1U);
    EXPECT_EQ(MediaVideoNetAdaptMode(), 1U) << "kept for the sessions";
    EXPECT_TRUE(engine_.MessageRegistered(nullptr, VME_V_MSG_LOG_REPORT));
    char kept[VME_V_LOG_PATH_LEN] = {};
    VideoEngineLogPath(kept, sizeof(kept));
    EXPECT_STREQ(kept, "/var/log/rtc/");

    // Cleared so that the empty list after the second load proves the refusal comes before any
    // engine call, not after a partial set-up.
    engine_.ClearCalls();
    EXPECT_EQ(LoadVideo(&param), MEDIA_ERR_INVALID);
    EXPECT_TRUE(engine_.Calls().empty()) << "the loaded engine is left alone";
    EXPECT_EQ(VideoEngineLoaded(), 1U);

    // The callbacks are removed before the engine exits. The list is exact, so a further removal
    // or a changed order fails here.
    ASSERT_EQ(UnloadVideoBase(0), 0U);
    EXPECT_EQ(engine_.Calls(), (Calls{"VME_V_Engine_SetMsgCallback(100)", "VME_V_Engine_SetMsgCallback(103)",
                                      "VME_V_Engine_Exit"}));
    EXPECT_FALSE(engine_.MessageRegistered(nullptr, VME_V_MSG_CAMERA_CHANGED));
    // An unload needs a loaded engine, so a caller cannot simply repeat it; the second one is an
    // error, not a quiet success.
    EXPECT_EQ(UnloadVideoBase(0), MEDIA_ERR_INVALID) << "not loaded";
    EXPECT_EQ(LoadVideo(nullptr), MEDIA_ERR_INVALID);
    EXPECT_EQ(VideoEngineLoaded(), 0U);
}

TEST_F(VideoEngineTest, TheStrategiesReadTheLoadedCodecConfiguration)
{
    engine_.SetCodecs({Codec(1001), Codec(1000), Codec(2000)});
    bool present = false;
    // The return value and the flag are separate answers. The query returns 1 both before and
    // after the load, and only the flag says whether a hardware encoder exists.
    ASSERT_EQ(MediaStrategyCodec().QueryHardwareEncoder(0, &present), 1);
    EXPECT_FALSE(present) << "before a load: the empty configuration";
    const VideoInitParam param = Param("/logs");
    ASSERT_EQ(LoadVideo(&param), 0U);
    ASSERT_EQ(MediaStrategyCodec().QueryHardwareEncoder(0, &present), 1);
    EXPECT_TRUE(present) << "the engine lists a hardware H.264 encoder";
    EXPECT_FALSE(MediaStrategyCodec().IsH265EncoderAvailable());
    EXPECT_EQ(MediaStrategyCodec().H265TableVariant(), 0U);
}

TEST_F(VideoEngineTest, LogSettingsOfTheInitialisationRecord)
{
    // 259 characters are accepted, but the record's field keeps 235 of them plus the terminator,
    // so the added slash is lost in the cut. One character more and the whole path is dropped,
    // leaving an empty string.
    const std::string exact(259, 'p');
    const std::string tooLong(260, 'p');
    struct Case {
        const char *name;
        const char *path;
        uint32_t level;
        uint32_t size;
        uint32_t engineLevel;
        uint32_t engineSize;
        std::string enginePath;
    };
    // The engine level is not the given level: 0 and 1 stay, 2 becomes 3, 3 becomes 4, and the
    // out-of-range 7 gets the same 3 as level 2. The engine size is size * 1048576 + 1, so size 0
    // gives 1.
    const Case cases[] = {
        {"level 0", "/logs/", 0, 0, 0, 1, "/logs/"},
        {"level 1", "/logs", 1, 1, 1, 1048577, "/logs/"},
        {"level 2", "/logs", 2, 2, 3, 2097153, "/logs/"},
        {"level 3", "relative", 3, 5, 4, 5242881, "relative/"},
        {"level 7", "/logs", 7, 5, 3, 5242881, "/logs/"},
        {"no path", nullptr, 1, 1, 1, 1048577, ""},
        {"empty path", "", 1, 1, 1, 1048577, ""},
        {"259 characters: cut to the field", exact.c_str(), 1, 1, 1, 1048577, std::string(235, 'p')},
        {"260 characters: none", tooLong.c_str(), 1, 1, 1, 1048577, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoInitParam param = Param(c.path, c.level, c.size);
        VME_V_ENGINE_INIT_PARAMS record{};
        // The field starts without a terminator. A path that is never written, or is cut without a
        // terminator, then shows up as a length equal to the field size.
        std::memset(record.szLogPath, 'x', sizeof(record.szLogPath));
        RTCSetLogParams(&param, &record);
        EXPECT_EQ(record.eLogLevel, c.engineLevel);
        EXPECT_EQ(record.uiLogSize, c.engineSize);
        // Has to stop the test, because building the string on the next line would read past the
        // field if no terminator were there.
        ASSERT_LT(strnlen(record.szLogPath, sizeof(record.szLogPath)), sizeof(record.szLogPath));
        EXPECT_EQ(std::string(record.szLogPath), c.enginePath);
    }
}

TEST_F(VideoEngineTest, AFailedEngineInitialisationFailsMediaInitAndARetryWorks)
{
    // A scripted result stays in force until it is scripted back to 0, so the retry below has to
    // reset it first.
    engine_.Script("VME_V_Engine_Init", VME_V_ERR_NO_MEMORY);
    EXPECT_EQ(MEDIA_Init(&kVideoOnly), MEDIA_ERR_FAIL);
    EXPECT_EQ(VideoEngineLoaded(), 0U);
    // The load stops at the failed Init; the step that normally follows it is not reached.
    EXPECT_EQ(engine_.Count("VME_V_Engine_SetOptimalFlowEnable(0)"), 0U);
    EXPECT_EQ(MEDIA_Uninit(), MEDIA_ERR_INVALID) << "nothing was set up";

    engine_.Script("VME_V_Engine_Init", 0);
    // The counts below then cover the retry alone, without the failed attempt.
    engine_.ClearCalls();
    ASSERT_EQ(MEDIA_Init(&kVideoOnly), 0U);
    EXPECT_EQ(VideoEngineLoaded(), 1U);
    EXPECT_EQ(engine_.Count("VME_V_Engine_Init"), 1U);
    ASSERT_EQ(MEDIA_Uninit(), 0U);
    EXPECT_EQ(VideoEngineLoaded(), 0U);
    EXPECT_EQ(engine_.Count("VME_V_Engine_Exit"), 1U);

    // An engine that cannot be torn down keeps the engine loaded; the
    // tear-down says so.
    ASSERT_EQ(MEDIA_Init(&kVideoOnly), 0U);
    engine_.Script("VME_V_Engine_Exit", VME_V_ERR_FAILED);
    // The engine's own code comes through here, whereas a failed engine Init was reported by
    // MEDIA_Init as the general MEDIA_ERR_FAIL.
    EXPECT_EQ(MEDIA_Uninit(), VME_V_ERR_FAILED);
    EXPECT_EQ(VideoEngineLoaded(), 1U);
    // Without this the unload in TearDown would fail too, and the engine would stay loaded for the
    // next test.
    engine_.Script("VME_V_Engine_Exit", 0);
}

TEST_F(VideoEngineTest, UnloadStopsAtARefusedCallbackRemovalAndTheLightExitKeepsTheGlobalState)
{
    const VideoInitParam param = Param("/logs");
    ASSERT_EQ(LoadVideo(&param), 0U);
    engine_.Script("VME_V_Engine_SetMsgCallback(100)", VME_V_ERR_NOT_INITED);
    // The engine's refusal is returned unchanged and the engine still counts as loaded, so the
    // same unload can be tried again once the cause is gone.
    EXPECT_EQ(UnloadVideoBase(1), VME_V_ERR_NOT_INITED);
    EXPECT_EQ(VideoEngineLoaded(), 1U);
    engine_.Script("VME_V_Engine_SetMsgCallback(100)", 0);
    engine_.ClearCalls();
    EXPECT_EQ(UnloadVideoBase(1), 0U);
    // Argument 1 selects the light exit. The prefix matches both exits, so the single entry also
    // shows that the full one was not called.
    EXPECT_EQ(Only(engine_.Calls(), {"VME_V_Engine_Exit"}), (Calls{"VME_V_Engine_Exit_Light"}));
}

TEST_F(VideoEngineTest, CapabilityReadFillsTheAskedPartsAndOnlyLogsFailures)
{
    const VideoInitParam param = Param("/logs");
    ASSERT_EQ(LoadVideo(&param), 0U);
    EXPECT_EQ(GetVideoCaps(nullptr), MEDIA_ERR_INVALID);

    // Super resolution is 3 and background processing 5. The different values show which ability
    // landed in which field.
    engine_.SetAlgoAbility(3, 5);
    engine_.Script("VME_V_Engine_GetAlgoAbility", VME_V_ERR_NOT_INITED);
    MediaVideoCapsInfo caps{};
    caps.uiParamMask = MEDIA_VIDEO_CAPS_SUPER_RESOLUTION_MASK;
    // 77 marks the field as untouched. Since a failed read still returns 0, a caller can only
    // notice it by presetting the field.
    caps.uiSuperResolutionAbility = 77;
    EXPECT_EQ(GetVideoCaps(&caps), 0U) << "a failed engine read is only logged";
    EXPECT_EQ(caps.uiSuperResolutionAbility, 77U);
    engine_.Script("VME_V_Engine_GetAlgoAbility", 0);

    engine_.ClearCalls();
    caps = MediaVideoCapsInfo{};
    caps.uiParamMask = MEDIA_VIDEO_CAPS_SUPER_RESOLUTION_MASK;
    EXPECT_EQ(GetVideoCaps(&caps), 0U);
    EXPECT_EQ(caps.uiSuperResolutionAbility, 3U);
    // The fake engine has 5 for this ability, but its mask bit was not set, so the field keeps its
    // zero.
    EXPECT_EQ(caps.uiBackgroundProcessAbility, 0U);
    EXPECT_EQ(engine_.Calls(), (Calls{"VME_V_Engine_GetAlgoAbility(1)"}));

    caps = MediaVideoCapsInfo{};
    caps.uiParamMask = MEDIA_VIDEO_CAPS_BACKGROUND_MASK | MEDIA_VIDEO_CAPS_CODEC_MASK |
                       MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK | MEDIA_VIDEO_CAPS_CAMERA_NAME_MASK;
    // No camera exists, so the id matches nothing and the name already in the record must survive
    // the read.
    caps.stCameraInfo.uiDeviceID = 12345;
    std::strcpy(caps.stCameraInfo.strName, "kept");
    EXPECT_EQ(GetVideoCaps(&caps), 0U);
    EXPECT_EQ(caps.uiBackgroundProcessAbility, 5U);
    EXPECT_EQ(caps.uiSuperResolutionAbility, 0U);
    EXPECT_EQ(caps.stDeviceInfo.uiCaptureNum, 0U) << "no camera";
    EXPECT_EQ(caps.stDeviceInfo.pstCapture, nullptr);
    EXPECT_STREQ(caps.stCameraInfo.strName, "kept") << "no camera has the id";
    const MediaVideoCodecCaps &h264 = caps.stVideoCapInfo.stVideoCodec[0];
    EXPECT_EQ(h264.isValid, 1U);
    EXPECT_EQ(h264.isSupportEncoder, 1U);
    EXPECT_EQ(h264.isSupportTexture, 0U) << "the hard-encoder word lands in the fourth field";
    EXPECT_EQ(h264.isSupportDecoder, 1U);
    EXPECT_EQ(h264.uiMaxEncWidth, 1280U);
    EXPECT_EQ(h264.uiMaxDecHeight, 720U);
    EXPECT_EQ(h264.uiMaxEncFramesize, 30U);
    EXPECT_EQ(caps.stVideoCapInfo.stVideoCodec[1].isValid, 0U);

    // Through the interface.
    (void)UninitVideo();
    // A second load is refused while the engine is loaded, so the directly loaded one had to go
    // before MEDIA_Init.
    ASSERT_EQ(MEDIA_Init(&kVideoOnly), 0U);
    caps = MediaVideoCapsInfo{};
    caps.uiParamMask = MEDIA_VIDEO_CAPS_SUPER_RESOLUTION_MASK;
    EXPECT_EQ(MEDIA_GetVideoCaps(&caps), 0U);
    EXPECT_EQ(caps.uiSuperResolutionAbility, 3U);
}

TEST_F(VideoEngineTest, CodecPartThroughTheInterfaceCarriesTheSessionsResolutionTable)
{
    ASSERT_EQ(MEDIA_Init(&kVideoOnly), 0U);
    const MediaSessionId id = NewSession();
    MediaVideoCapsInfo caps{};
    caps.uiSessionID = id;
    caps.uiParamMask = MEDIA_VIDEO_CAPS_CODEC_MASK;
    ASSERT_EQ(MEDIA_GetVideoCaps(&caps), 0U);
    const MediaVideoCodecCaps &h264 = caps.stVideoCapInfo.stVideoCodec[0];
    EXPECT_EQ(h264.isValid, 1U);
    EXPECT_EQ(h264.isSupportEncoder, 1U);
    const MediaResolutionTbl &table = h264.stVideoResolutionTbl;
    // Guards the access to the first table row below.
    ASSERT_GT(table.usTblNum, 0U) << "the strategy's table for the encoding entry";
    const MediaResolutionCaps &top = table.stResolutionCaps[0];
    // The reported maximum is the smaller of the engine's limit and the table's top row: a row
    // 1920 wide would leave 1280, a row 640 wide would lower it to 640.
    EXPECT_EQ(h264.uiMaxEncWidth, std::min<uint32_t>(1280U, top.usWidth));
    EXPECT_EQ(h264.uiMaxEncHeight, std::min<uint32_t>(720U, top.usHeight));
    EXPECT_EQ(h264.uiMaxEncFramesize, std::min<uint32_t>(30U, top.ucMaxFramerate));
    EXPECT_EQ(caps.stVideoCapInfo.stVideoCodec[1].stVideoResolutionTbl.usTblNum, 0U) << "no H.265 entry";
}

TEST_F(VideoEngineTest, ExternalCodecEngineRegistersOnceAndReloadsTheCodecList)
{
    int codecEngine = 0;
    EXPECT_EQ(MEDIA_RegisterExtCodecEngine(&codecEngine), MEDIA_ERR_FAIL) << "not initialised";
    ASSERT_EQ(MEDIA_Init(&kVideoOnly), 0U);
    EXPECT_EQ(MEDIA_UnRegisterExtCodecEngine(), 0U) << "none registered: nothing to do";
    EXPECT_EQ(engine_.Count("VME_V_Engine_UnRegisterCodecEngine"), 0U);

    // A refusal by the engine must not be remembered as a registration; otherwise the valid
    // attempt further down would be turned away as a second one.
    engine_.Script("VME_V_Engine_RegisterCodecEngine", VME_V_ERR_INVALID_PARAM);
    EXPECT_EQ(MEDIA_RegisterExtCodecEngine(&codecEngine), MEDIA_ERR_INVALID);
    EXPECT_EQ(VideoExtCodecEngineRegistered(), 0U);
    engine_.Script("VME_V_Engine_RegisterCodecEngine", 0);

    // The external engine brings a hardware encoder.
    engine_.SetCodecs({Codec(1001), Codec(1000), Codec(2000)});
    engine_.ClearCalls();
    EXPECT_EQ(MEDIA_RegisterExtCodecEngine(&codecEngine), 0U);
    // Registering only drops the codec list held so far. The next capability question reads it
    // again, and that is when the new hardware encoder becomes visible.
    EXPECT_EQ(engine_.Count("VME_V_Engine_GetCodecCount"), 0U) << "the list is asked for by the next question";
    VideoCodecCapsEntry caps[2] = {};
    ASSERT_EQ(RTCVideoCodecConfig().GetVideoCodecCaps(caps), 0);
    EXPECT_EQ(engine_.Count("VME_V_Engine_GetCodecCount"), 1U);
    EXPECT_EQ(caps[0].isSupportHardEncoder, 1U);
    EXPECT_EQ(MEDIA_RegisterExtCodecEngine(&codecEngine), MEDIA_ERR_INVALID) << "already registered";
    // Still one call since the clearing above, so the second registration was refused without
    // asking the engine.
    EXPECT_EQ(engine_.Count("VME_V_Engine_RegisterCodecEngine"), 1U);

    engine_.Script("VME_V_Engine_UnRegisterCodecEngine", VME_V_ERR_NOT_INITED);
    EXPECT_EQ(MEDIA_UnRegisterExtCodecEngine(), MEDIA_ERR_INVALID);
    // A failed removal keeps the registration, so it can be tried again.
    EXPECT_EQ(VideoExtCodecEngineRegistered(), 1U);
    engine_.Script("VME_V_Engine_UnRegisterCodecEngine", 0);

    engine_.SetCodecs({Codec(1000), Codec(2000)});
    EXPECT_EQ(MEDIA_UnRegisterExtCodecEngine(), 0U);
    ASSERT_EQ(RTCVideoCodecConfig().GetVideoCodecCaps(caps), 0);
    EXPECT_EQ(caps[0].isSupportHardEncoder, 0U) << "reloaded without it";

    // The tear-down forgets a registered engine.
    EXPECT_EQ(MEDIA_RegisterExtCodecEngine(&codecEngine), 0U);
    ASSERT_EQ(MEDIA_Uninit(), 0U);
    EXPECT_EQ(VideoExtCodecEngineRegistered(), 0U);
}

TEST_F(VideoEngineTest, ReInitialisationWithoutASessionRunsDirectly)
{
    // Re-initialisation starts with an unload, and that fails when no engine is loaded.
    EXPECT_EQ(MEDIA_ReInitVideo(1), MEDIA_ERR_INVALID) << "nothing loaded to unload";
    ASSERT_EQ(MEDIA_Init(&kVideoOnly), 0U);
    engine_.ClearCalls();
    EXPECT_EQ(MEDIA_ReInitVideo(1), 0U);
    // The exit is the light one, and the new mode is again set before the engine's Init.
    EXPECT_EQ(Only(engine_.Calls(), {"VME_V_Engine_Exit", "VME_V_Engine_Init", "VME_V_Engine_SetNetAdaptMode"}),
              (Calls{"VME_V_Engine_Exit_Light", "VME_V_Engine_SetNetAdaptMode(1)", "VME_V_Engine_Init"}));
    EXPECT_EQ(MediaVideoNetAdaptMode(), 1U);
    EXPECT_EQ(VideoEngineLoaded(), 1U);

    engine_.Script("VME_V_Engine_Init", VME_V_ERR_FAILED);
    EXPECT_EQ(MEDIA_ReInitVideo(0), MEDIA_ERR_INVALID) << "the load failed";
    // The old engine is already gone when the load fails and is not brought back, so a failed
    // re-initialisation can leave video unloaded.
    EXPECT_EQ(VideoEngineLoaded(), 0U);
    engine_.Script("VME_V_Engine_Init", 0);
}

// Atomic because the sleep hook is not tied to one thread: the waiting caller and the video thread
// may both come through it.
std::atomic<uint32_t> g_waitTicks{0};

// The waiting caller's 10 ms ticks pass at once; other pauses are short
// real sleeps.
void SteppedSleep(uint32_t ms)
{
    // The length of 10 ms is what identifies a wait tick. Yielding gives the video thread a chance
    // to run, although no real time has to pass.
    if (ms == 10) {
        g_waitTicks.fetch_add(1);
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(1ms);
    }
}

TEST_F(VideoEngineTest, ReInitialisationFromAnotherThreadWaitsForTheVideoThread)
{
    ASSERT_EQ(MEDIA_Init(&kVideoOnly), 0U);
    NewSession();
    NewSession();
    EXPECT_TRUE(engine_.Connections().empty()) << "net-adapt mode 0";

    // Mode 1: the video thread reloads the engine and every session gets
    // its RTP-stack connections before the caller returns.
    engine_.ClearCalls();
    // With sessions present the work goes to the video thread and this call waits for it, so the
    // checks below need no drain.
    EXPECT_EQ(MEDIA_ReInitVideo(1), 0U);
    EXPECT_EQ(Only(engine_.Calls(), {"VME_V_Engine_Exit", "VME_V_Engine_Init"}),
              (Calls{"VME_V_Engine_Exit_Light", "VME_V_Engine_Init"}));
    EXPECT_EQ(engine_.Connections().size(), 4U) << "send and receive of both sessions";
    EXPECT_EQ(MediaVideoNetAdaptMode(), 1U);

    // Mode 0 deletes them again.
    EXPECT_EQ(MEDIA_ReInitVideo(0), 0U);
    EXPECT_TRUE(engine_.Connections().empty());
    EXPECT_EQ(MediaVideoNetAdaptMode(), 0U);
}

TEST_F(VideoEngineTest, ReInitialisationThatOutlastsTheBoundAnswersMinusOne)
{
    ASSERT_EQ(MEDIA_Init(&kVideoOnly), 0U);
    NewSession();
    g_waitTicks.store(0);
    // Set before the call, so that the full wait of 1000 * 10 ms = 10 s passes in a fraction of
    // that time.
    MediaVideoSetSleepHook(&SteppedSleep);
    // The video thread stops at the first step of the unload, so the re-initialisation cannot
    // finish before the caller's wait runs out.
    engine_.Hold("VME_V_Engine_Exit_Light");
    EXPECT_EQ(MEDIA_ReInitVideo(1), MEDIA_ERR_INVALID);
    EXPECT_EQ(g_waitTicks.load(), 1000U) << "1000 waits of 10 ms";
    // The stepped ticks take hardly any real time, so the video thread may not have reached the
    // held call yet; this waits for it in real time.
    ASSERT_TRUE(engine_.Held(10s)) << "the video thread is inside the engine";

    // Released, the re-initialisation still completes on the video thread.
    engine_.Release();
    // Running out of time does not cancel the work. A caller that got the error must expect the
    // engine to be reloaded later, in the new mode, here with 1 session * 2 directions = 2
    // connections.
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0);
    EXPECT_EQ(VideoEngineLoaded(), 1U);
    EXPECT_EQ(engine_.Connections().size(), 2U);
}

TEST_F(VideoEngineTest, PlatformWindowInformationReachesTheCodecConfigurationOnTheVideoThread)
{
    ASSERT_EQ(MEDIA_Init(&kVideoOnly), 0U);
    const MediaSessionId id = NewSession();
    // The codec configuration is shared beyond this fixture, so the value is put to 0 before the
    // test and again at its end.
    RTCVideoCodecConfig().SetAndroidNativeSurface(0);
    MediaVideoCaps caps{};
    caps.uiSessionID = id;
    caps.uiParamMask = VIDEOCAPS_EXTRA_INFO_MASK;
    // Two masks work together: the outer one selects the extra information, the inner one the
    // fields valid within it. With the inner mask 0 the window flag of 1 must be ignored.
    caps.stVideoExtraInfo.uiParamMask = 0;
    caps.stVideoExtraInfo.bIsAndroidNativeWnd = 1;
    ASSERT_EQ(MEDIA_SetVideoCaps(&caps), 0U);
    // The value is applied on the video thread. Without the drain the check for 0 could pass
    // merely because the message had not been handled yet.
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0);
    EXPECT_EQ(RTCVideoCodecConfig().AndroidNativeSurface(), 0U) << "its bit was not set";

    caps.stVideoExtraInfo.uiParamMask = 0x1;
    ASSERT_EQ(MEDIA_SetVideoCaps(&caps), 0U);
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0);
    EXPECT_EQ(RTCVideoCodecConfig().AndroidNativeSurface(), 1U);
    RTCVideoCodecConfig().SetAndroidNativeSurface(0);
}

TEST_F(VideoEngineTest, EngineWideMessagesRaiseTheirEvents)
{
    media_test::EventSink sink;
    const VideoInitParam param = Param("/logs");
    ASSERT_EQ(LoadVideo(&param), 0U);

    // A capture failure carries its code in the data argument.
    ASSERT_TRUE(engine_.FireMessage(nullptr, VME_V_MSG_CAPTURE_FAIL,
                                    reinterpret_cast<const void *>(static_cast<uintptr_t>(101))));
    auto state = sink.Of(RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE);
    ASSERT_EQ(state.size(), 1U);
    // The message belongs to the engine and not to a session, hence session id 0.
    EXPECT_EQ(state[0].sessionId, 0U);
    EXPECT_EQ(state[0].As<MediaLocalStateInfo>().state, 3U);
    EXPECT_EQ(state[0].As<MediaLocalStateInfo>().error, 101U);

    // A log report becomes alarm 504 with its texts cut to their fields.
    const std::string key(40, 'k');
    const std::string text(600, 't');
    // The message data is an array of two string pointers, first the one for the type description,
    // then the one for the error text.
    const char *const texts[2] = {key.c_str(), text.c_str()};
    ASSERT_TRUE(engine_.FireMessage(nullptr, VME_V_MSG_LOG_REPORT, texts));
    auto alarms = sink.Of(RTC_MEDIA_NTF_V_ALARM);
    ASSERT_EQ(alarms.size(), 1U);
    const MediaAlarmInfo alarm = alarms[0].As<MediaAlarmInfo>();
    EXPECT_EQ(alarm.type, 504U);
    EXPECT_EQ(alarm.ssrc, 0U);
    EXPECT_EQ(alarm.errCode, 0);
    EXPECT_EQ(std::string(alarm.typeDesc), std::string(sizeof(alarm.typeDesc) - 1, 'k'));
    EXPECT_EQ(std::string(alarm.errInfo), std::string(sizeof(alarm.errInfo) - 1, 't'));

    VME_V_CAMERA_INFO camera{};
    std::strcpy(camera.szCameraName, "front");
    ASSERT_TRUE(engine_.FireMessage(nullptr, VME_V_MSG_CAMERA_CHANGED, &camera));
    // The two events are the state change and the alarm from above, so the camera message added
    // none.
    EXPECT_EQ(sink.All().size(), 2U) << "a camera change is only logged";

    // Unloaded, the capture failure is no longer heard.
    ASSERT_EQ(UnloadVideoBase(0), 0U);
    // The result tells whether a callback took the message; after the unload there is none for it.
    EXPECT_FALSE(engine_.FireMessage(nullptr, VME_V_MSG_CAPTURE_FAIL, nullptr));
}

}  // namespace
