// The C++ host program's sequence in-process over the real service (the
// room session still refuses joins): engine, a second room with its own
// handler, both joins answered, leave, give the connection up, release;
// twice, so a second engine cycle starts from a clean state. Leaks are
// checked at exit.
#include <gtest/gtest.h>

#include <string>

#include "api_fixture.h"

namespace {

using namespace api_test;

[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

VRTCJoinParam Join(const char *roomId)
{
    VRTCJoinParam param;
    param.roomId = roomId;
    param.userId = "host-user";
    param.userName = "Host";
    return param;
}

void RunCycle(int cycle)
{
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    EngineHandler engineEvents;
    ConnectionHandler roomEvents;
    IVRTCEngine *engine = createVRtcEngine();
    ASSERT_NE(engine, nullptr);
    VRTCEngineConfig config;
    config.appId = "api-host-test";
    config.eventHandler = &engineEvents;
    ASSERT_EQ(engine->initialize(&config), 0U);

    IVRTCConnection *connection = engine->createConnection("host-room-2", &roomEvents);
    ASSERT_NE(connection, nullptr);
    const VRTCJoinParam first = Join("host-room-1");
    const VRTCJoinParam second = Join("host-room-2");
    EXPECT_EQ(engine->joinRoom(&first), 0U);
    EXPECT_EQ(connection->joinRoom(&second), 0U);
    // The room session is not built: each join is answered by its failure.
    EXPECT_TRUE(engineEvents.log.Wait("onJoinRoomFailure(90000001,"));
    EXPECT_TRUE(roomEvents.log.Wait("onJoinRoomFailure(90000001,"));
    EXPECT_TRUE(engineEvents.log.Calls("onJoinSuccess").empty());

    EXPECT_EQ(engine->leaveRoom(), 0U);
    EXPECT_EQ(connection->leaveRoom(), 0U);
    connection->destroyConnection();
    engine->release();
    EXPECT_EQ(getVRtcEngine(), nullptr);
    EXPECT_EQ(roomEvents.released, 1);
}

TEST(HostProgram, TwoEngineCyclesOverTheRealService)
{
    RunCycle(1);
    RunCycle(2);
}

}  // namespace
