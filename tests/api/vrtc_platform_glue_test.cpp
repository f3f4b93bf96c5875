// The platform glue's functions over a recording platform adaptor: the
// in-call count behind play-and-record, the muted audio route, one platform
// object per engine, the remote view list limits and the registered domain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/vrtc_platform_adaptor.h"
#include "api_fixture.h"

namespace {

using namespace api_test;
using flat_api_test::Recorder;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

CallLog &Platform()
{
    static CallLog log;
    return log;
}

VRTCPlatformAdaptor RecordingAdaptor()
{
    VRTCPlatformAdaptor a{};
    a.init = [] { Platform().Add(Call("init")); };
    a.release = [] { Platform().Add(Call("release")); };
    a.setPlatFormInit = [](IVRTCEngineEventHandler *) { Platform().Add(Call("setPlatFormInit")); };
    a.initAudioRoute = [] { Platform().Add(Call("initAudioRoute")); };
    a.setCategoryPlayAndRec = [] { Platform().Add(Call("setCategoryPlayAndRec")); };
    a.unsetCategoryPlayAndRec = [] { Platform().Add(Call("unsetCategoryPlayAndRec")); };
    a.setBasicTrackInfo = []() -> int32_t {
        Platform().Add(Call("setBasicTrackInfo"));
        return 0;
    };
    a.setSpeakerModel = [](int mode) -> uint32_t {
        Platform().Add(Call("setSpeakerModel", mode));
        return 0;
    };
    a.getKrsConfigPath = [](char *path, uint32_t len) { std::snprintf(path, len, "/tmp/ct-krs"); };
    return a;
}

class PlatformGlue : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform().Clear();
        const VRTCPlatformAdaptor a = RecordingAdaptor();
        VRTCSetPlatformAdaptor(&a);
        (void)setMuteAudioRoute(false);
        while (VRTCInCallCount() > 0) {
            enableAudioRouteInCall(false);
        }
        Platform().Clear();
    }
    void TearDown() override
    {
        (void)setMuteAudioRoute(false);
        releasePlatformPara();
        VRTCSetPlatformAdaptor(nullptr);
    }
};

TEST_F(PlatformGlue, PlayAndRecordLastsWhileAnyRoomIsJoined)
{
    enableAudioRouteInCall(true);
    enableAudioRouteInCall(true);
    enableAudioRouteInCall(false);
    EXPECT_EQ(VRTCInCallCount(), 1);
    EXPECT_EQ(Platform().Calls(), (std::vector<std::string>{"setCategoryPlayAndRec()"})) << "still in a room";
    enableAudioRouteInCall(false);
    EXPECT_EQ(Platform().Calls().back(), "unsetCategoryPlayAndRec()");
    Platform().Clear();
    enableAudioRouteInCall(false);
    EXPECT_EQ(VRTCInCallCount(), 0) << "a leave without a join stays at 0";
    EXPECT_TRUE(Platform().Calls().empty());
}

TEST_F(PlatformGlue, AMutedRouteLeavesTheAudioSessionAlone)
{
    (void)setMuteAudioRoute(true);
    EXPECT_EQ(setSpeakerModel(1), 90000055U);
    EXPECT_EQ(setDefaultSpeakerModel(1), 90000055U);
    enableAudioRouteInCall(true);
    EXPECT_EQ(rtcPrepareforJoinroom(), 0U);
    EXPECT_EQ(VRTCInCallCount(), 0);
    EXPECT_EQ(Platform().Calls(), (std::vector<std::string>{"setBasicTrackInfo()"})) << "track info only";

    (void)setMuteAudioRoute(false);
    Platform().Clear();
    EXPECT_EQ(rtcPrepareforJoinroom(), 0U);
    EXPECT_EQ(setSpeakerModel(1), 0U);
    EXPECT_EQ(Platform().Calls(),
              (std::vector<std::string>{"setBasicTrackInfo()", "initAudioRoute()", "setSpeakerModel(1)"}));
}

TEST_F(PlatformGlue, OnePlatformObjectPerEngine)
{
    char path[kVRTCPlatformPathLen] = {};
    EXPECT_EQ(initPlatformPara(nullptr, path, sizeof(path)), 0U);
    EXPECT_STREQ(path, "/tmp/ct-krs");
    EXPECT_EQ(initPlatformPara(nullptr, path, sizeof(path)), 0U);
    releasePlatformPara();
    releasePlatformPara();
    EXPECT_EQ(Platform().Calls(),
              (std::vector<std::string>{"init()", "setPlatFormInit()", "release()", "init()", "setPlatFormInit()",
                                        "unsetCategoryPlayAndRec()", "release()"}));
}

class GlueWithEngine : public EngineTest {
protected:
    void SetUp() override
    {
        // The engine runs on the glue itself, over the recording adaptor.
        VRTCSetPlatformPort(nullptr);
        Platform().Clear();
        const VRTCPlatformAdaptor a = RecordingAdaptor();
        VRTCSetPlatformAdaptor(&a);
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        VRTCSetPlatformAdaptor(nullptr);
    }
};

TEST_F(GlueWithEngine, TheRegisteredDomainReachesTheService)
{
    ASSERT_EQ(testConfig("glue.example"), 0);
    EXPECT_EQ(testConfig(nullptr), -1);
    (void)Engine();
    const auto init = Recorder::Get().TracesOf("VL_RTC_InitWithConfig");
    ASSERT_EQ(init.size(), 1U);
    EXPECT_NE(init[0].params.find("\"config->domain\":\"glue.example\""), std::string::npos) << init[0].params;
    getVRtcEngine()->release();
    EXPECT_EQ(Platform().Calls().back(), "release()") << "release ends the platform object";
}

TEST_F(GlueWithEngine, RemoteViewListsHoldUpTo25Views)
{
    IVRTCEngine *engine = Engine();
    std::vector<VRTCViewInfo> views(26);
    int surfaces[26] = {};
    for (size_t i = 0; i < views.size(); ++i) {
        views[i].userId = "u1";
        views[i].view = &surfaces[i];
    }
    EXPECT_EQ(engine->setupAllRemoteView(26, views.data()), 90000014U);
    EXPECT_EQ(engine->setupAllRemoteView(1, nullptr), 90000005U);
    EXPECT_TRUE(Recorder::Get().TracesOf("VL_RTC_SetupAllRemoteView").empty()) << "refused before the flat layer";
    views[3].userId = nullptr;
    EXPECT_EQ(engine->setupAllRemoteView(25, views.data()), 90000005U) << "a view without its user";
    views[3].userId = "u3";
    (void)engine->setupAllRemoteView(25, views.data());
    const auto traces = Recorder::Get().TracesOf("VL_RTC_SetupAllRemoteView");
    ASSERT_EQ(traces.size(), 1U) << "25 views reach the flat layer";
    EXPECT_NE(traces[0].params.find("\"counts\":25"), std::string::npos) << traces[0].params;
}

}  // namespace
