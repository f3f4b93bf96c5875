// The room's user lists: incremental and full user-status records with the
// joined, offline and users-state reports they cause, early media states,
// the first-N and remote-user queries, and the watch and subscribe lists.
#include "room/rtc_room_users.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/service_fakes.h"
#include "service/rtc_config.h"
#include "support/kavo_mem.h"

namespace {

using dodada_test::TestRoom;

struct Report {
    std::string kind;  // "join", "offline", "state", "upstream"
    std::string userId;
    uint32_t incremental = 0;
    uint32_t count = 0;
};

std::vector<Report> g_reports;

uint32_t OnJoin(const char *, const RtcRoomUser *user, uint32_t incremental)
{
    g_reports.push_back({"join", user->userId, incremental, 0});
    return 0;
}
uint32_t OnOffline(const char *, const RtcRoomUser *user, uint32_t incremental)
{
    g_reports.push_back({"offline", user->userId, incremental, 0});
    return 0;
}
uint32_t OnState(uint32_t count, RtcUserStateInfo *users)
{
    std::string ids;
    for (uint32_t i = 0; i < count; i++) {
        ids += std::string(i == 0 ? "" : ",") + users[i].userId + ":" + std::to_string(users[i].status);
    }
    g_reports.push_back({"state", ids, 0, count});
    KAVO_FREE(users);
    return 0;
}
uint32_t OnUpStream(const RtcRoomUser *user, const RtcRoomUserVideoStream *, uint32_t)
{
    g_reports.push_back({"upstream", user->userId, 0, user->videoStreamCount});
    return 0;
}
uint32_t OnPullStop(const RtcRoomUser *, const RtcRoomUserVideoStream *)
{
    return 0;
}

// A user-status record with users "id:status" (status 0 online, 1 offline).
std::shared_ptr<RtcAdaptNotifyStatusParam> Status(const std::vector<std::pair<std::string, uint32_t>> &users,
                                                  uint32_t incremental, uint8_t streams = 0)
{
    const size_t size = sizeof(RtcAdaptNotifyStatusParam) + sizeof(RtcRoomUser) * users.size();
    auto *raw = static_cast<RtcAdaptNotifyStatusParam *>(calloc(1, size));
    std::strcpy(raw->head.roomId, "room-u");
    raw->isIncremental = incremental;
    raw->userCount = (uint32_t)users.size();
    for (size_t i = 0; i < users.size(); i++) {
        std::strncpy(raw->users[i].userId, users[i].first.c_str(), sizeof(raw->users[i].userId) - 1);
        raw->users[i].status = users[i].second;
        raw->users[i].userUid = 100 + i;
        raw->users[i].trigger = RTC_ROOM_USER_TRIGGER_NOTIFY;
        raw->users[i].videoStreamCount = streams;
    }
    return std::shared_ptr<RtcAdaptNotifyStatusParam>(raw, free);
}

class RoomUsers : public ::testing::Test {
protected:
    void SetUp() override
    {
        service_ = std::make_unique<dodada_test::RunningService>();
        ASSERT_EQ(service_->InitResult(), 0U);
        room_ = std::make_unique<TestRoom>("room-u");
        RtcRoomUserHooks hooks{OnJoin, OnOffline, OnState, OnUpStream, OnPullStop, nullptr, nullptr};
        RtcRoomUserSetHooks(&hooks);
        (void)RtcSetUserNotifyType(0);
        g_reports.clear();
    }
    void TearDown() override
    {
        RtcServiceClearUsers();
        RtcServiceClearEarlyUsers();
        RtcServiceClearVideoWatchUsers();
        RtcServiceClearAudioSubscribeUsers();
        RtcRoomUserSetHooks(nullptr);
        (void)RtcSetUserNotifyType(0);
        room_.reset();
        service_.reset();
    }
    static uint32_t Incremental(const std::vector<std::pair<std::string, uint32_t>> &users, uint8_t streams = 0)
    {
        uint32_t watch = 0;
        return RtcServiceReportUserStatusByNotifyUsers(Status(users, 1, streams).get(), &watch);
    }
    static std::vector<std::string> Kinds()
    {
        std::vector<std::string> out;
        for (const Report &r : g_reports) {
            out.push_back(r.kind + ":" + r.userId);
        }
        return out;
    }

    std::unique_ptr<dodada_test::RunningService> service_;
    std::unique_ptr<TestRoom> room_;
};

TEST_F(RoomUsers, IncrementalRecordsReportChangesOnly)
{
    Incremental({{"bob", 0}});
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"join:bob"}));
    g_reports.clear();
    // The same status again takes the new stream table over and refreshes
    // the up streams, without a report.
    Incremental({{"bob", 0}}, 2);
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"upstream:bob"}));
    EXPECT_EQ(RtcServiceFindLocalUserByUserId("bob")->videoStreamCount, 2);
    g_reports.clear();
    Incremental({{"bob", 1}});
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"offline:bob"}));
    // Gone but kept: found by id, not among the online users.
    EXPECT_NE(RtcServiceFindLocalUserByUserId("bob"), nullptr);
    EXPECT_EQ(RtcServiceFindOnLineLocalUserByUserId("bob"), nullptr);
    EXPECT_EQ(RtcServiceFindLocalUserByUserId("bob")->videoStreamCount, 0);
}

TEST_F(RoomUsers, OfflineOfAnUnknownUserAddsNothing)
{
    Incremental({{"ghost", 1}});
    EXPECT_EQ(RtcServiceGetUserCount(), 0);
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"upstream:ghost"}));
}

TEST_F(RoomUsers, FullListReportsOmittedOnlineUsersOffline)
{
    Incremental({{"bob", 0}, {"carol", 0}, {"dave", 0}});
    Incremental({{"dave", 1}});
    g_reports.clear();
    uint32_t watch = 0;
    RtcServiceReportUserStatusByLocalUsers(Status({{"carol", 0}, {"erin", 0}}, 0).get(), &watch);
    // bob (online, omitted) goes offline, dave (already offline) is left
    // alone, the listed carol has her up streams refreshed, erin is new.
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"offline:bob", "upstream:carol", "join:erin"}));
    EXPECT_EQ(RtcServiceFindLocalUserByUserId("bob")->status, RTC_ROOM_USER_OFFLINE);
    EXPECT_EQ(RtcServiceGetUserCount(), 4);
}

TEST_F(RoomUsers, ReportAllModeReportsEveryRecordOnceThenIncrements)
{
    ASSERT_EQ(RtcSetUserNotifyType(1), 0U);
    Incremental({{"local-user", 0}});
    g_reports.clear();
    uint32_t watch = 0;
    // A response list (not incremental) before anything was reported.
    RtcServiceReportUserStatusByNotifyUsers(Status({{"bob", 0}, {"carol", 1}}, 0).get(), &watch);
    // The unknown offline carol is not added (only its streams refreshed).
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"join:bob", "upstream:carol", "state:local-user:0,bob:0"}));
    EXPECT_EQ(g_reports[0].incremental, 0U);
    g_reports.clear();
    RtcServiceReportUserStatusByNotifyUsers(Status({{"dave", 0}}, 0).get(), &watch);
    ASSERT_EQ(g_reports.size(), 1U);
    EXPECT_EQ(g_reports[0].kind, "join");
    EXPECT_EQ(g_reports[0].incremental, 1U);
}

TEST_F(RoomUsers, MediaStatesOfUsersNotOnlineWaitInTheEarlyList)
{
    RtcMediaStatusDetail details[2] = {};
    std::strcpy(details[0].userId, "late");
    details[0].type = 2;
    details[0].status = 2;
    details[0].streamStatus = 1;
    std::strcpy(details[1].userId, "late");
    details[1].type = 3;
    details[1].status = 1;
    RtcMediaStatusInfo info{2, details};
    ASSERT_EQ(RtcServiceRefreshMediaStatusInUserList(&info), 0U);
    EXPECT_EQ(details[0].statusChanged, 0U);
    const RtcRoomUser *early = RtcServiceFindEarlyUserByUserId("late");
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->audioStatus, 2U);
    EXPECT_EQ(early->audioStreamStatus, 1U);
    EXPECT_EQ(early->videoStatus, 1U);
    // Online users see the change marked.
    Incremental({{"bob", 0}});
    std::strcpy(details[0].userId, "bob");
    info.count = 1;
    ASSERT_EQ(RtcServiceRefreshMediaStatusInUserList(&info), 0U);
    EXPECT_EQ(details[0].statusChanged, 1U);
    EXPECT_EQ(details[0].streamStatusChanged, 1U);
    RtcServiceRemoveEarlyUserByUserId("late");
    EXPECT_EQ(RtcServiceFindEarlyUserByUserId("late"), nullptr);
}

TEST_F(RoomUsers, FirstNTakesOnlineRemoteUsersInListOrder)
{
    std::vector<std::pair<std::string, uint32_t>> users = {{"local-user", 0}};
    for (int i = 0; i < 30; i++) {
        std::string name = "u";
        name += std::to_string(i);
        users.push_back({name, i == 3 ? 1U : 0U});
    }
    Incremental(users);
    RtcRoomUser *out[17] = {};
    uint32_t count = 17;
    ASSERT_EQ(RtcServiceGetFirstNRemoteOnlineUser(out, &count, "local-user", "room-u"), 0U);
    ASSERT_EQ(count, 17U);
    EXPECT_STREQ(out[0]->userId, "u0");
    EXPECT_STREQ(out[3]->userId, "u4") << "the offline u3 is skipped";
    EXPECT_STREQ(out[16]->userId, "u17");
    EXPECT_EQ(RtcServiceGetRemoteUserOnlineCount(), 29);
}

TEST_F(RoomUsers, AllRemoteUsersOfARoomWithOnlyTheLocalUserIsEmpty)
{
    Incremental({{"local-user", 0}});
    RtcRoomUser **list = reinterpret_cast<RtcRoomUser **>(0x1);
    uint16_t count = 9;
    ASSERT_EQ(RtcServiceGetAllRemoteUser(&list, &count), 0U);
    EXPECT_EQ(count, 0U);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(RtcServiceIsOnlyLocalUser(), 1U);
    EXPECT_EQ(RtcServiceFindLocalUserByUserId("local-user")->isLocal, 1U);
}

TEST_F(RoomUsers, WatchRequestsAreReplacedAndSubscriptionsKeptOnce)
{
    RtcServiceAddVideoWatchUser("bob", "first", 6);
    RtcServiceAddVideoWatchUser("carol", "other", 6);
    RtcServiceAddVideoWatchUser("bob", "second", 7);
    EXPECT_EQ(RtcServiceGetVideoWatchUserCount(), 2U);
    EXPECT_STREQ(static_cast<const char *>(RtcServiceFindVideoWatchUser("bob")), "second");
    RtcServiceAddAudioSubscribeUser("bob");
    RtcServiceAddAudioSubscribeUser("bob");
    EXPECT_EQ(RtcServiceGetAudioSubscribeUserCount(), 1U);
    RtcServiceDeleteAudioSubscribeUser("bob");
    EXPECT_EQ(RtcServiceFindAudioSubscribeUser("bob"), 0U);
}

TEST_F(RoomUsers, OfflineAllReportsEachPresentUserOnceAndEmptiesTheList)
{
    Incremental({{"bob", 0}, {"carol", 0}, {"dave", 0}});
    Incremental({{"carol", 1}});
    RtcRoomUser dflt{};
    std::strcpy(dflt.userId, "erin");
    dflt.status = RTC_ROOM_USER_DEFAULT;
    ASSERT_EQ(RtcServiceUpdateDefaultUser(&dflt, &dflt, 0), 1U);
    g_reports.clear();
    RtcServiceOfflineAllUser();
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"offline:bob", "offline:dave", "offline:erin"}));
    EXPECT_EQ(RtcServiceGetUserCount(), 0);
}

TEST_F(RoomUsers, FrozenTimesAccumulatePerUser)
{
    Incremental({{"bob", 0}});
    int32_t pair[2] = {30, 1000};
    ASSERT_EQ(RtcServiceAddVideoFrozenTime("bob", pair), 1U);
    pair[0] = 20;
    pair[1] = 1000;
    ASSERT_EQ(RtcServiceAddVideoFrozenTime("bob", pair), 1U);
    EXPECT_EQ(pair[0], 50);
    EXPECT_EQ(pair[1], 2000);
    EXPECT_EQ(RtcServiceAddAudioFrozenTime("nobody", pair), 0U);
}

}  // namespace
