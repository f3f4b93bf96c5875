// The engine's lifecycle over the real service: the singleton, initialise,
// the default connection, further connections, release, and what release
// frees.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "api_fixture.h"
#include "common/log_capture.h"
#include "control_base/rtc_room_handle.h"

namespace {

using namespace api_test;
using dodada_test::OpRecorder;
using flat_api_test::Recorder;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// The room session's join as far as the engine sees it: the room becomes
// joined.
uint32_t JoinMarksJoined(const RtcJoinRoomInfo *, uint32_t)
{
    RtcRoomCtrlCBSetStatus(&RtcRoomHandleGetLiveCtx(RtcRoomGetThreadLocalHandle())->roomCtrlCB, RTC_ROOM_STATUS_JOINED);
    Glue().Add(Call("serviceJoin"));
    return 0;
}

// Releases the engine when it goes: declared after the handlers a test
// gives the engine, so they outlive it.
struct ReleaseAtEnd {
    ~ReleaseAtEnd()
    {
        if (getVRtcEngine() != nullptr) {
            getVRtcEngine()->release();
        }
    }
};

VRTCJoinParam Join(const char *roomId)
{
    VRTCJoinParam param;
    param.roomId = roomId;
    param.userId = "user-1";
    param.userName = "Alice";
    param.authorization = "token";
    return param;
}

using EngineLifecycle = EngineTest;

TEST_F(EngineLifecycle, CreateGivesOneEngineAndGetFindsIt)
{
    EXPECT_EQ(getVRtcEngine(), nullptr);
    IVRTCEngine *first = createVRtcEngine();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(createVRtcEngine(), first);
    EXPECT_EQ(getVRtcEngine(), first);
    EXPECT_STREQ(getVersion(), "2.0.1.300");
}

TEST_F(EngineLifecycle, InitializeWithoutHandlerChangesNothing)
{
    IVRTCEngine *engine = createVRtcEngine();
    VRTCEngineConfig config;
    config.appId = "api-test-app";
    config.enableLog = true;
    config.logPath = "/tmp";
    dodada_test::LogCapture log;
    EXPECT_EQ(engine->initialize(&config), 90000005U);
    EXPECT_EQ(engine->initialize(nullptr), 90000005U);
    EXPECT_TRUE(log.Contains("eventHandler is null"));
    EXPECT_TRUE(Recorder::Get().TracesOf("VL_RTC_SetLogParam").empty()) << "no log parameters set";
    EXPECT_TRUE(Recorder::Get().TracesOf("VL_RTC_InitWithConfig").empty());
}

TEST_F(EngineLifecycle, InitializeStartsServiceWithDefaultConnection)
{
    IVRTCEngine *engine = Engine();
    const RtcRoomHandle handle = DefaultHandle();
    ASSERT_NE(handle, RTC_ROOM_HANDLE_NONE);
    EXPECT_NE(VL_RTC_GetConnectionInfoData(handle), nullptr);
    const auto init = Recorder::Get().TracesOf("VL_RTC_InitWithConfig");
    ASSERT_EQ(init.size(), 1U);
    EXPECT_NE(init[0].params.find("\"config->appId\":\"api-test-app\""), std::string::npos) << init[0].params;
    EXPECT_EQ(Glue().Calls("initPlatformPara").size(), 1U);
    EXPECT_EQ(Glue().Calls("setMuteAudioRoute").size(), 1U);

    // A second initialise finds the service running and keeps the first
    // default connection.
    EXPECT_EQ(engine->initialize([this] {
        static VRTCEngineConfig again;
        again.appId = "api-test-app";
        again.eventHandler = &handler_;
        return &again;
    }()), 0U);
    EXPECT_EQ(DefaultHandle(), handle);
}

// Operations that act on the default connection, called before there is
// one.
struct ForwardingRow {
    const char *name;
    std::function<uint32_t(IVRTCEngine *)> call;
};

TEST_F(EngineLifecycle, RoomOperationsNeedTheDefaultConnection)
{
    IVRTCEngine *engine = createVRtcEngine();
    const VRTCJoinParam join = Join("room-a");
    const VRTCEncryptionConfig encryption{1, "0123456789abcdef"};
    const ForwardingRow rows[] = {
        {"joinRoom", [&](IVRTCEngine *e) { return e->joinRoom(&join); }},
        {"leaveRoom", [](IVRTCEngine *e) { return e->leaveRoom(); }},
        {"setupRemoteView", [](IVRTCEngine *e) { return e->setupRemoteView("u1", nullptr); }},
        {"muteRemoteAudio", [](IVRTCEngine *e) { return e->muteRemoteAudio("u1", true); }},
        {"pullAllRemoteVideo", [](IVRTCEngine *e) { return e->pullAllRemoteVideo(false); }},
        {"adjustPlaybackVolume of a user", [](IVRTCEngine *e) { return e->adjustPlaybackVolume("u1", 50); }},
        {"changeUserRole", [](IVRTCEngine *e) { return e->changeUserRole(1, nullptr, 0); }},
        {"setEncrytionParam", [&](IVRTCEngine *e) { return e->setEncrytionParam(&encryption); }},
        {"changeUserName", [](IVRTCEngine *e) { return e->changeUserName("Bob"); }},
        {"renewAuthorization", [](IVRTCEngine *e) { return e->renewAuthorization("sig", 1); }},
        {"updateRemoteRenderMode", [](IVRTCEngine *e) { return e->updateRemoteRenderMode("u1", 1, 1); }},
        {"updateRemoteRenderMode without user", [](IVRTCEngine *e) { return e->updateRemoteRenderMode(nullptr, 1, 1); }},
    };
    for (const ForwardingRow &row : rows) {
        EXPECT_EQ(row.call(engine), 90000006U) << row.name;
    }
    EXPECT_EQ(OpRecorder::Get().Calls().size(), 0U) << "nothing reached the service";
}

TEST_F(EngineLifecycle, ReleaseEndsTheEngineAndANewOneStartsClean)
{
    IVRTCEngine *engine = Engine();
    engine->release();
    EXPECT_EQ(getVRtcEngine(), nullptr);
    EXPECT_EQ(Glue().Calls("releasePlatformPara").size(), 1U);
    EXPECT_EQ(VL_RTC_GetDeviceId()[0], '\0') << "the service stopped";

    IVRTCEngine *fresh = createVRtcEngine();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->leaveRoom(), 90000006U) << "not initialised";
    EXPECT_EQ(Engine(), fresh);
    EXPECT_NE(DefaultHandle(), RTC_ROOM_HANDLE_NONE);
}

TEST_F(EngineLifecycle, ReleaseFreesEveryConnectionOnce)
{
    ConnectionHandler destroyed;
    ConnectionHandler kept;
    const ReleaseAtEnd releaseFirst;
    IVRTCEngine *engine = Engine();
    IVRTCConnection *first = engine->createConnection("room-b", &destroyed);
    IVRTCConnection *second = engine->createConnection("room-c", &kept);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->getRoomId(), "room-c");

    // Destroying drops the last reference: the service releases it.
    first->destroyConnection();
    EXPECT_EQ(destroyed.released, 1);
    EXPECT_EQ(kept.released, 0);

    // The service's shutdown discards the other handles without their
    // release callbacks; release frees them (the default connection with
    // its relay, leak-checked at exit) after telling their handlers.
    engine->release();
    EXPECT_EQ(destroyed.released, 1) << "not released twice";
    EXPECT_EQ(kept.released, 1);
}

TEST_F(EngineLifecycle, CreateConnectionFailsWhenNoHandleIsFreeOrTheRoomIsRefused)
{
    ConnectionHandler handlers[9];
    const ReleaseAtEnd releaseFirst;  // before the handlers go
    IVRTCEngine *engine = Engine();
    std::vector<IVRTCConnection *> made;
    for (int i = 0; i < 6; ++i) {
        const std::string room = "room-" + std::to_string(i);
        made.push_back(engine->createConnection(room.c_str(), &handlers[i]));
        ASSERT_NE(made.back(), nullptr) << i;
    }
    dodada_test::LogCapture log;
    EXPECT_EQ(engine->createConnection("room-6", &handlers[6]), nullptr) << "six bound rooms at most";
    EXPECT_TRUE(log.Contains("bind room id failed, roomId["));
    EXPECT_EQ(handlers[6].released, 1) << "the refused connection is given back to its handler";

    // The default connection and six rooms hold seven handles; the eighth
    // goes to a flat caller.
    const RtcRoomHandle flat = VL_RTC_CreateConnection(nullptr, nullptr);
    ASSERT_NE(flat, RTC_ROOM_HANDLE_NONE);
    log.Clear();
    EXPECT_EQ(engine->createConnection("room-7", &handlers[7]), nullptr) << "eight handles in use";
    EXPECT_TRUE(log.Contains("create handle failed, roomId["));
    EXPECT_EQ(handlers[7].released, 0) << "never attached, never reported";
    VL_RTC_DestroyConnection(flat);

    made.back()->destroyConnection();
    EXPECT_EQ(handlers[5].released, 1);
    EXPECT_EQ(engine->createConnection("bad room!", &handlers[8]), nullptr) << "room id refused";
    EXPECT_EQ(handlers[8].released, 1);
}

TEST_F(EngineLifecycle, JoinBindsTheDefaultConnectionToOneRoomAtATime)
{
    RtcServiceOps ops = EngineTable();
    ops.RtcServiceJoinRoom = &JoinMarksJoined;
    RtcServiceSetOps(&ops);
    IVRTCEngine *engine = Engine();

    const VRTCJoinParam roomA = Join("room-a");
    ASSERT_EQ(engine->joinRoom(&roomA), 0U);
    ASSERT_TRUE(Glue().Wait("serviceJoin"));
    ASSERT_TRUE(Glue().Wait("afterJoinRoom(room-a)"));
    const auto order = Glue().Calls();
    EXPECT_NE(std::find(order.begin(), order.end(), "rtcPrepareforJoinroom()"), order.end());

    const VRTCJoinParam roomB = Join("room-b");
    EXPECT_EQ(engine->joinRoom(&roomB), 90000005U) << "in room-a";
    EXPECT_EQ(Glue().Calls("afterJoinRoom").size(), 1U) << "nothing posted for room-b";
    EXPECT_EQ(engine->joinRoom(&roomA), 0U) << "the same room binds again";
}

}  // namespace
