// Work of the main thread that reaches its room through the room's
// signalling link (a link event, a link timer) holds the room while it
// runs: when the application destroys the connection meanwhile, the room's
// context stays whole for the running work, and the room is released once
// the work ends.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/service_fakes.h"
#include "control_base/rtc_room_handle.h"
#include "dodada/rtc_msg_id.h"
#include "service/rtc_service_dispatch.h"
#include "service/rtc_service_entry.h"
#include "signalling/rtc_adapter.h"

namespace {

using dodada_test::ScopedServiceOps;
using dodada_test::TestMessage;

constexpr uint32_t kLink = 0x4E210007;
constexpr const char *kRoomId = "room-held";

// What the handler saw of its room.
struct Seen {
    bool ran = false;
    uint32_t destroyResult = 99;  // RtcRoomHandleDestroy's result inside the handler
    bool contextWhole = false;    // the current room's context still its own after the destroy
    int releasesInside = -1;
};

RtcRoomHandle g_room = RTC_ROOM_HANDLE_NONE;
bool g_destroyInside = false;
Seen g_seen;
int g_releases = 0;

void CountRelease(void *)
{
    ++g_releases;
}

// The handler's body: the application's destroy of the connection (as if
// from its own thread while the handler runs), then the handler reads its
// room as the real handlers do.
void Handle()
{
    g_seen.ran = true;
    if (g_destroyInside) {
        g_seen.destroyResult = RtcRoomHandleDestroy(g_room);
    }
    const RtcRoomHandleCtx *ctx = RtcRoomHandleGetLiveCtx(RtcRoomGetThreadLocalHandle());
    g_seen.contextWhole = ctx != nullptr && ctx->roomCtrlCB.signalLinkId == kLink &&
                          std::strcmp(ctx->roomId, kRoomId) == 0 && ctx->releaseFunc == &CountRelease;
    g_seen.releasesInside = g_releases;
}

uint32_t ConnClosed(uint32_t, const RtcAdaptConnEventInfo *)
{
    Handle();
    return 0;
}

uint32_t TransTimer(uint32_t, uint32_t, uint32_t)
{
    Handle();
    return 0;
}

struct EntryCase {
    const char *name;
    std::function<void()> run;
};

const std::vector<EntryCase> &Entries()
{
    static const std::vector<EntryCase> entries = {
        {"link event",
         [] {
             RtcAdaptConnEventInfo event{};
             (void)RtcServiceProcessTransNotify(RTC_ADAPT_CATEGORY_LINK, kLink, 0, &event, sizeof(event));
         }},
        {"link timer",
         [] {
             TestMessage msg(RTC_SERVICE_MSG_TRANS_TIMER_NOTIFY, RTC_ROOM_HANDLE_NONE, 0, kLink, 1);
             const RtcServiceMsgRowFunc row = RtcServiceFindMsgRow(RTC_SERVICE_MSG_TRANS_TIMER_NOTIFY);
             ASSERT_NE(row, nullptr);
             (void)row(msg.Recv(), RtcServiceMsgFromRecv(msg.Recv()));
         }},
    };
    return entries;
}

class SignalRoomHold : public ::testing::Test {
protected:
    static RtcServiceOps Table()
    {
        RtcServiceOps ops = ScopedServiceOps::DefaultTable();
        ops.RtcServiceProConnClosed = &ConnClosed;
        ops.RtcServiceProcessTransTimerMsg = &TransTimer;
        return ops;
    }

    void SetUp() override { ASSERT_EQ(RtcRoomHandleInit(), 0u); }
    void TearDown() override
    {
        RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        (void)RtcRoomHandleUnInit();
    }

    // A room bound to kRoomId on kLink, with nothing seen yet.
    void MakeRoom(bool destroyInside)
    {
        g_releases = 0;
        g_seen = Seen{};
        g_destroyInside = destroyInside;
        g_room = RtcRoomHandleCreate(nullptr, &CountRelease);
        ASSERT_NE(g_room, RTC_ROOM_HANDLE_NONE);
        ASSERT_EQ(RtcRoomHandleBindRoomId(g_room, kRoomId), 0);
        RtcRoomHandleGetLiveCtx(g_room)->roomCtrlCB.signalLinkId = kLink;
    }

    const RtcServiceOps table_ = Table();
    ScopedServiceOps ops_{table_};
};

TEST_F(SignalRoomHold, ADestroyDuringTheWorkReleasesTheRoomWhenTheWorkEnds)
{
    for (const EntryCase &entry : Entries()) {
        SCOPED_TRACE(entry.name);
        MakeRoom(true);
        entry.run();
        ASSERT_TRUE(g_seen.ran);
        // The work's reference outlives the creator's.
        EXPECT_EQ(g_seen.destroyResult, 1u);
        EXPECT_TRUE(g_seen.contextWhole);
        EXPECT_EQ(g_seen.releasesInside, 0);
        EXPECT_EQ(g_releases, 1);
        EXPECT_EQ(RtcRoomHandleIsValid(g_room), 0u);
    }
}

TEST_F(SignalRoomHold, TheWorkLeavesNoReferenceBehind)
{
    for (const EntryCase &entry : Entries()) {
        SCOPED_TRACE(entry.name);
        MakeRoom(false);
        entry.run();
        ASSERT_TRUE(g_seen.ran);
        EXPECT_TRUE(g_seen.contextWhole);
        EXPECT_EQ(g_releases, 0);
        // Only the creator's reference is left: the destroy releases the room.
        EXPECT_EQ(RtcRoomHandleDestroy(g_room), 0u);
        EXPECT_EQ(g_releases, 1);
    }
}

}  // namespace
