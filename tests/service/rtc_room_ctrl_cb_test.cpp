// Tests of the room control block's life, the room queries and the per-room
// configuration, including what a thread without a live room may and may
// not do.
#include "control_base/rtc_room_ctrl_cb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "common/case_name.h"
#include "common/log_capture.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_event.h"

namespace {

// Drives a room's control block through join, rejoin and clear, and checks the queries and
// settings that go with it. Most calls under test take no handle and find their room through the
// calling thread's current handle, so a test picks a room by setting that handle first. Tests read
// results through Block() and also write status or role there, to reach states such as joined
// without any signalling. The last fixture makes the current handle a released one or none, then
// compares whole contexts byte by byte to show that refused calls change neither the live room nor
// the scratch room.
RtcJoinRoomInfo MakeJoin(const char *roomId, const char *userId, uint32_t role)
{
    RtcJoinRoomInfo info{};
    // Copying at most size - 1 bytes keeps the last byte of the zero-filled struct as terminator,
    // since strncpy writes none when the text fills the space.
    std::strncpy(info.roomId, roomId, sizeof(info.roomId) - 1);
    std::strncpy(info.userInfo.userId, userId, sizeof(info.userInfo.userId) - 1);
    std::strncpy(info.userInfo.userName, "name", sizeof(info.userInfo.userName) - 1);
    info.userInfo.role = role;
    info.mediaType = 2;
    return info;
}

class RoomCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RtcRoomHandleInit(), 0U);
        // The room is created but not joined, so a test begins with an idle room and the default
        // settings.
        handle_ = RtcRoomHandleCreate(nullptr, nullptr);
        ASSERT_NE(handle_, RTC_ROOM_HANDLE_NONE);
        RtcRoomSetThreadLocalHandleNoLog(handle_);
    }
    void TearDown() override
    {
        // Clearing acts on the thread's current room, so it has to run before the handle is reset
        // and before the table is taken down.
        RtcRoomCtrlCBClear();
        RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        RtcRoomHandleUnInit();
    }
    // Refers to the block inside the handle's slot, not to a copy, so a value written here is what
    // the next service call reads. The handle must be live, because RtcRoomHandleGetLiveCtx gives
    // null for others.
    RtcRoomCtrlCB &Block() { return RtcRoomHandleGetLiveCtx(handle_)->roomCtrlCB; }

    RtcRoomHandle handle_ = RTC_ROOM_HANDLE_NONE;
};

TEST_F(RoomCtrlTest, InitStartsTheJoin)
{
    const RtcJoinRoomInfo join = MakeJoin("room-a", "user-1", RTC_ROOM_ROLE_JOINER);
    // A leftover value is planted before the join, so that reading 0 afterwards proves the block
    // was wiped and not merely untouched.
    Block().signalLinkId = 9;
    ASSERT_EQ(RtcRoomCtrlCBInit(&join), 0U);
    EXPECT_EQ(RtcServiceGetRoomStatus(), RTC_ROOM_STATUS_JOINING);
    EXPECT_EQ(Block().requestCounter, 11111U);
    EXPECT_EQ(Block().lastAudioPushAction, RTC_PUSH_ACTION_NONE);
    EXPECT_EQ(Block().lastAuxPushAction, RTC_PUSH_ACTION_NONE);
    EXPECT_EQ(Block().signalLinkId, 0U) << "the whole block starts from zero";
    EXPECT_EQ(std::memcmp(&Block().joinInfo, &join, sizeof(join)), 0);
    EXPECT_EQ(RtcServiceRequestListCount(&Block().requestList), 0U);
    EXPECT_STREQ(RtcServiceGetRoomId(), "room-a");
    EXPECT_EQ(RtcRoomCtrlCBInit(nullptr), 90000005U);
}

TEST_F(RoomCtrlTest, SecondJoinIsRefusedAndChangesNothing)
{
    const RtcJoinRoomInfo join = MakeJoin("room-a", "user-1", 0);
    ASSERT_EQ(RtcRoomCtrlCBInit(&join), 0U);
    // With a request pending, the byte comparison also covers the list's links: a refused join
    // must not reset the list along with status, join data or counter.
    RtcServiceRequestListAddNode(1, "t11111", 6, &Block().requestList, nullptr, 0);
    std::vector<uint8_t> before(sizeof(RtcRoomCtrlCB));
    std::memcpy(before.data(), &Block(), before.size());
    dodada_test::LogCapture log;
    const RtcJoinRoomInfo other = MakeJoin("room-b", "user-2", 1);
    EXPECT_EQ(RtcRoomCtrlCBInit(&other), 90000005U);
    EXPECT_TRUE(log.Contains("room status not right, status:1"));
    EXPECT_EQ(std::memcmp(before.data(), &Block(), before.size()), 0);
}

TEST_F(RoomCtrlTest, ReInitKeepsJoinAndConfigurationButDropsRequests)
{
    const RtcJoinRoomInfo join = MakeJoin("room-a", "user-1", 0);
    ASSERT_EQ(RtcRoomCtrlCBInit(&join), 0U);
    // The default mode is 2, so reading 1 after the rejoin shows that the setting survived.
    ASSERT_EQ(RtcRoomConfigSetRemoteAudioMode(1), 0U);
    Block().status = RTC_ROOM_STATUS_JOINED;
    // Nonzero marks in the fields that a rejoin must reset; without them the checks below could
    // pass on values left from the join.
    Block().pingRetryTime = 3000;
    Block().lastAudioPushAction = 1;
    RtcServiceRequestListAddNode(1, "t11111", 6, &Block().requestList, "abc", 3);
    RtcServiceRequestListAddNode(2, "t11112", 6, &Block().requestList, nullptr, 0);
    ASSERT_EQ(RtcRoomCtrlCBReInit(), 0U);
    EXPECT_EQ(Block().status, RTC_ROOM_STATUS_REJOINING);
    EXPECT_EQ(Block().pingRetryTime, 0U);
    EXPECT_EQ(Block().lastAudioPushAction, RTC_PUSH_ACTION_NONE);
    EXPECT_EQ(RtcServiceRequestListCount(&Block().requestList), 0U);
    EXPECT_EQ(std::memcmp(&Block().joinInfo, &join, sizeof(join)), 0);
    EXPECT_EQ(RtcRoomConfigGetRemoteAudioMode(), 1U);
    EXPECT_EQ(IsRtcServiceJoiningRoom(), 1U);
}

TEST_F(RoomCtrlTest, ClearReturnsTheRoomToIdle)
{
    const RtcJoinRoomInfo join = MakeJoin("room-a", "user-1", 0);
    ASSERT_EQ(RtcRoomCtrlCBInit(&join), 0U);
    RtcServiceRequestListAddNode(1, "t11111", 6, &Block().requestList, "abc", 3);
    RtcRoomCtrlCBClear();
    EXPECT_EQ(RtcServiceGetRoomStatus(), RTC_ROOM_STATUS_IDLE);
    EXPECT_STREQ(RtcServiceGetRoomId(), "");
    EXPECT_EQ(RtcServiceRequestListCount(&Block().requestList), 0U);
    EXPECT_EQ(Block().lastAuxPushAction, RTC_PUSH_ACTION_NONE);
    EXPECT_EQ(RtcRoomCtrlCBInit(&join), 0U) << "an idle room can be joined again";
}

TEST_F(RoomCtrlTest, QueriesOfTheCurrentRoom)
{
    const RtcJoinRoomInfo join = MakeJoin("room-a", "user-1", RTC_ROOM_ROLE_PLAYER);
    ASSERT_EQ(RtcRoomCtrlCBInit(&join), 0U);
    dodada_test::LogCapture log;
    // Being a player takes both the role and the joined status. The role is right from the start
    // here, so the first answer of 0 comes from the status alone, and the later one from the
    // changed role.
    EXPECT_EQ(RtcServiceIsPlayer(), 0U) << "still joining";
    EXPECT_TRUE(log.Contains("incorrect room status:1"));
    Block().status = RTC_ROOM_STATUS_JOINED;
    EXPECT_EQ(RtcServiceIsPlayer(), 1U);
    Block().joinInfo.userInfo.role = RTC_ROOM_ROLE_JOINER;
    EXPECT_EQ(RtcServiceIsPlayer(), 0U);
    EXPECT_TRUE(log.Contains("not player in room:room-a"));

    EXPECT_EQ(RtcServiceIsLocalUser("user-1"), 1U);
    EXPECT_EQ(RtcServiceIsLocalUser("user-2"), 0U);
    EXPECT_EQ(RtcServiceIsLocalUser(nullptr), 0U);
    EXPECT_TRUE(log.Contains("userId is NULL"));

    EXPECT_EQ(RtcServiceIsUserStatusReported(), 0U);
    RtcServiceSetUserStatusReported();
    EXPECT_EQ(RtcServiceIsUserStatusReported(), 1U);
    EXPECT_EQ(RtcServiceIsAllRoomIdle(), 0U);
    EXPECT_EQ(IsRtcServiceJoiningRoom(), 0U);
}

TEST_F(RoomCtrlTest, JoinerRoomAmongSeveral)
{
    const RtcJoinRoomInfo player = MakeJoin("player-room", "user-1", RTC_ROOM_ROLE_PLAYER);
    ASSERT_EQ(RtcRoomCtrlCBInit(&player), 0U);
    Block().status = RTC_ROOM_STATUS_JOINED;
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcServiceGetJoinerRoomId(), nullptr);
    EXPECT_TRUE(log.Contains("RtcRoomHandleFindJoiner not found joiner, joinerHandle:-1"));

    // The second room needs its own handle made current before the join, or RtcRoomCtrlCBInit
    // would act on the first room and be refused.
    const RtcRoomHandle second = RtcRoomHandleCreate(nullptr, nullptr);
    RtcRoomSetThreadLocalHandleNoLog(second);
    const RtcJoinRoomInfo joiner = MakeJoin("joiner-room", "user-1", RTC_ROOM_ROLE_JOINER);
    ASSERT_EQ(RtcRoomCtrlCBInit(&joiner), 0U);
    // With the player room current again, finding the joiner shows that the lookup searches the
    // table's rooms, not just the current one. A room that is still joining already counts.
    RtcRoomSetThreadLocalHandleNoLog(handle_);
    EXPECT_STREQ(RtcServiceGetJoinerRoomId(), "joiner-room");
    ASSERT_NE(RtcServiceGetJoinerRoomCtrlCB(), nullptr);
    EXPECT_STREQ(RtcServiceGetJoinerRoomCtrlCB()->joinInfo.roomId, "joiner-room");

    RtcRoomCtrlCB *blocks[8] = {};
    // The second argument is the capacity of the array: two rooms exist, so 8 gives 2 and 1 gives
    // 1, filled from the lowest slot.
    EXPECT_EQ(RtcServiceGetAllRoomCtrlCB(blocks, 8), 2U);
    EXPECT_EQ(RtcServiceGetAllRoomCtrlCB(blocks, 1), 1U);
    EXPECT_EQ(blocks[0], &Block());
    RtcRoomSetThreadLocalHandleNoLog(second);
    RtcRoomCtrlCBClear();
}

TEST_F(RoomCtrlTest, ConfigurationDefaultsAndSetters)
{
    // The pointer leads to the room's own settings, so the setters' effects can be read through it
    // further down without fetching it again. No join is needed: the defaults are there from
    // creation.
    const RtcRoomCfg *cfg = RtcServiceGetRoomCfg();
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg->encryption, 1U);
    EXPECT_EQ(cfg->remoteVideoAdjustRes, 1U);
    EXPECT_EQ(cfg->disableRejoin, 0U);
    EXPECT_EQ(cfg->defaultMuteAllRemoteVideo, 1U);
    EXPECT_EQ(cfg->defaultMuteAllRemoteAudio, 0U);
    EXPECT_EQ(cfg->remoteAudioMode, 2U);
    EXPECT_EQ(cfg->topNVoice, 17U);

    dodada_test::LogCapture log;
    // Each new value differs from its default, so a setter that did nothing would be noticed.
    EXPECT_EQ(RtcRoomConfigSetEncryption(0), 0U);
    EXPECT_EQ(RtcRoomConfigSetRemoteVideoAdjustResolution(0), 0U);
    EXPECT_EQ(RtcRoomConfigSetDefaultMuteAllRemoteVideo(0), 0U);
    EXPECT_EQ(RtcRoomConfigSetDefaultMuteAllRemoteAudio(1), 0U);
    EXPECT_EQ(RtcRoomConfigSetRemoteAudioMode(3), 0U);
    EXPECT_EQ(cfg->encryption, 0U);
    EXPECT_EQ(RtcRoomConfigGetRemoteVideoAdjustResolution(), 0U);
    EXPECT_EQ(RtcRoomConfigGetDefaultMuteAllRemoteVideo(), 0U);
    EXPECT_EQ(RtcRoomConfigGetDefaultMuteAllRemoteAudio(), 1U);
    EXPECT_EQ(RtcRoomConfigGetRemoteAudioMode(), 3U);
    EXPECT_TRUE(log.Contains("RtcRoomConfigSetRemoteAudioMode audioMode:3"));
    EXPECT_TRUE(log.Contains("RtcRoomConfigSetDefaultMuteAllRemoteAudio enable:1"));
}

// A thread whose current handle is not a live room reads the zero-filled
// scratch room, and every write fails without touching any room.
class NoRoomTest : public RoomCtrlTest, public ::testing::WithParamInterface<bool> {
protected:
    // true: a handle that was released (stale generation); false: none.
    void EnterNoRoom()
    {
        if (GetParam()) {
            // The live room keeps its slot, so this handle gets another one. Destroying it drops
            // its sole reference and releases it at once, which leaves a well-formed number that
            // no longer names a room.
            const RtcRoomHandle stale = RtcRoomHandleCreate(nullptr, nullptr);
            ASSERT_EQ(RtcRoomHandleDestroy(stale), 0U);
            RtcRoomSetThreadLocalHandleNoLog(stale);
        } else {
            RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        }
    }
};

TEST_P(NoRoomTest, ReadsTheScratchRoomAndWritesNothing)
{
    const RtcJoinRoomInfo join = MakeJoin("room-a", "user-1", RTC_ROOM_ROLE_PLAYER);
    ASSERT_EQ(RtcRoomCtrlCBInit(&join), 0U);  // the live room of this test
    Block().status = RTC_ROOM_STATUS_JOINED;
    // The snapshot spans the whole context, settings included, and is taken after the last direct
    // write to the live room, so a later difference can only come from the calls made without a
    // room.
    std::vector<uint8_t> liveBefore(sizeof(RtcRoomHandleCtx));
    std::memcpy(liveBefore.data(), RtcRoomHandleGetLiveCtx(handle_), liveBefore.size());
    EnterNoRoom();

    dodada_test::LogCapture log;
    EXPECT_EQ(RtcServiceGetRoomStatus(), RTC_ROOM_STATUS_IDLE);
    EXPECT_EQ(RtcServiceIsPlayer(), 0U);
    EXPECT_TRUE(log.Contains("incorrect room status:0"));
    EXPECT_EQ(RtcRoomConfigGetRemoteAudioMode(), 0U) << "every switch of the scratch room reads 0";

    // The value 5 differs from the scratch room's 0 and from the live room's defaults, so a write
    // that got through to either would show up in the comparisons below.
    EXPECT_EQ(RtcRoomConfigSetEncryption(5), 1U);
    EXPECT_EQ(RtcRoomConfigSetRemoteVideoAdjustResolution(5), 1U);
    EXPECT_EQ(RtcRoomConfigSetDefaultMuteAllRemoteVideo(5), 1U);
    EXPECT_EQ(RtcRoomConfigSetDefaultMuteAllRemoteAudio(5), 1U);
    EXPECT_EQ(RtcRoomConfigSetRemoteAudioMode(5), 1U);
    EXPECT_EQ(RtcRoomCtrlCBInit(&join), 90000005U);
    EXPECT_EQ(RtcRoomCtrlCBReInit(), 90000005U);
    RtcRoomCtrlCBClear();
    RtcServiceSetUserStatusReported();
    char requestId[RTC_REQUEST_ID_LEN];
    // Filling the buffer with x first shows that the failing call itself writes the empty string,
    // so a caller that ignores the result still holds a terminated id.
    std::memset(requestId, 'x', sizeof(requestId));
    EXPECT_EQ(CreateRequestId("trace", requestId), 1U);
    EXPECT_STREQ(requestId, "");
    EXPECT_TRUE(log.Contains("room not exists, handle:"));

    const RtcRoomHandleCtx zero{};
    // For a handle that is not live, RtcRoomHandleGetCtx returns this thread's scratch context,
    // the same one that the reads above used.
    EXPECT_EQ(std::memcmp(RtcRoomHandleGetCtx(RtcRoomGetThreadLocalHandle()), &zero, sizeof(zero)), 0)
        << "the scratch room is still all zero";
    EXPECT_EQ(RtcServiceIsUserStatusReported(), 0U);
    EXPECT_EQ(RtcRoomConfigGetRemoteAudioMode(), 0U);
    EXPECT_EQ(std::memcmp(liveBefore.data(), RtcRoomHandleGetLiveCtx(handle_), liveBefore.size()), 0)
        << "no live room was touched";
    // The live room is made current again so that the clear in TearDown reaches it.
    RtcRoomSetThreadLocalHandleNoLog(handle_);
}

// Both ways of having no room run the same test: false leaves the thread with no handle, true with
// a released one.
INSTANTIATE_TEST_SUITE_P(Kinds, NoRoomTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool> &info) {
        [[maybe_unused]] const auto &c = info.param;
        return dodada_test::CaseName(c ? "ReleasedHandle" : "NoHandle");
    });

}  // namespace
