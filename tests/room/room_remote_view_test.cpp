// Asking which view shows a remote user, against the loopback signalling
// server: the synchronous question travels to the service main thread and
// its answer carries the view handle back to the application's thread.
#include <gtest/gtest.h>

#include <cstring>

#include "room_harness.h"
#include "signal_messages.h"

namespace {

using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr char kRoom[] = "view-room";

class RemoteViewLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h_.Up());
        handle_ = h_.Join(kRoom, "alice");
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS));
        signal_server::UserStatus bob;
        bob.userId = "bob";
        bob.userUid = 42;
        h_.Server().Push(0, signal_server::NotifyStatus("n-1", {bob}));
        signal_server::VideoStream video;
        video.ssrc = 5001;
        video.streamUid = 77;
        h_.Server().Push(0, signal_server::StreamNotify("PUSH_STREAM_NOTIFY", "n-2", "bob", {video}, {}));
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_USER_JOINED));
    }
    // The view the service names for the user; the call's result in ret.
    void *ViewOf(const char *userId, uint32_t isAux, uint32_t *ret)
    {
        void *view = reinterpret_cast<void *>(0x1);  // overwritten by the answer
        *ret = VL_RTC_GetRemoteViewFromUserId(handle_, userId, isAux, &view);
        return view;
    }

    RoomHarness h_;
    RtcRoomHandle handle_ = -1;
};

TEST_F(RemoteViewLookup, AnswersTheBoundViewAndZeroWhereNoneIsBound)
{
    uint32_t ret = 99;
    EXPECT_EQ(ViewOf("bob", 0, &ret), nullptr) << "no view bound yet";
    EXPECT_EQ(ret, 0U);

    int surface = 0;
    RtcRemoteViewInfo info{};
    info.view = &surface;
    info.streamType = 4;
    std::strncpy(info.userId, "bob", sizeof(info.userId) - 1);
    ASSERT_EQ(VL_RTC_StartRemoteStreamView(handle_, &info), 0U);
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] {
            uint32_t r = 0;
            return ViewOf("bob", 0, &r) == &surface;
        },
        5000));
    EXPECT_EQ(ViewOf("bob", 1, &ret), nullptr) << "bob shares no screen";
    EXPECT_EQ(ret, 0U);
    EXPECT_EQ(ViewOf("carol", 0, &ret), nullptr);
    EXPECT_EQ(ret, 0U);
}

}  // namespace
