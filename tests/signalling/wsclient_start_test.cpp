// Start and stop of the WebSocket client thread. A start whose library
// context is not up within the wait (a busy machine) fails, and leaves no
// client behind: the next start must succeed instead of finding a client
// "already running".
#include <gtest/gtest.h>

#include "signalling/wsclient.h"
#include "signalling/wsclient_internal.h"

namespace {

struct DefaultStartWait {
    ~DefaultStartWait() { WsClientSetStartWaitSteps(WSCLIENT_START_WAIT_STEPS); }
};

TEST(WsClientStart, AStartThatTimedOutLeavesNoClientBehind)
{
    DefaultStartWait restore;
    // No wait at all: the check comes right after the thread is created,
    // long before its TLS and library contexts are made.
    WsClientSetStartWaitSteps(0);
    EXPECT_EQ(WSCLIENT_Init(), 0xFFFFFFFFU);
    WsClientSetStartWaitSteps(WSCLIENT_START_WAIT_STEPS);
    ASSERT_EQ(WSCLIENT_Init(), 0U);
    EXPECT_NE(WsClientContext(), nullptr);
    EXPECT_EQ(WSCLIENT_UnInit(), 0U);
    // Started and stopped again as usual.
    ASSERT_EQ(WSCLIENT_Init(), 0U);
    EXPECT_EQ(WSCLIENT_UnInit(), 0U);
    EXPECT_EQ(WsClientContext(), nullptr);
}

}  // namespace
