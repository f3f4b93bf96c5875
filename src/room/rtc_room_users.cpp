// Room session: the room's user lists and the application of user-status
// records. Lists live per room handle and are only touched on the service
// main thread; the status-rejoin timers post a message naming the room and
// the user, so an expiry never reads a record that may have gone.
#include "room/rtc_room_users.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "control_base/rtc_stats_sink.h"
#include "dodada/rtc_msg_id.h"
#include "media_ctrl/session/media_ctrl_room_lookup.h"
#include "room/rtc_room_timer.h"
#include "signalling/rtc_sig_msg.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kAllocFailed = 90000003U;
constexpr uint32_t kMaxWatchRequest = 4096U;
constexpr uint32_t kNoAudioStream = 2U;

struct WatchEntry {
    std::string userId;
    std::vector<uint8_t> request;
};

struct RoomLists {
    std::vector<RtcRoomUser *> users;
    std::vector<RtcRoomUser *> earlyUsers;
    std::vector<WatchEntry> watch;
    std::vector<std::string> subscribe;
    bool usersMade = false;
};

std::map<RtcRoomHandle, RoomLists> g_lists;
RtcRoomUserHooks g_hooks = {};

// Status-rejoin timers: the expiry finds the room and user by the timer's
// token, under a lock because it runs on the timer task.
struct RejoinTarget {
    std::string roomId;
    std::string userId;
};
std::mutex g_rejoinLock;
std::map<uint64_t, RejoinTarget> g_rejoinTargets;
std::map<KAVO_RelTimer, uint64_t> g_rejoinTokens;
uint64_t g_nextRejoinToken = 1;

const RtcRoomUserHooks &Hooks()
{
    static const RtcRoomUserHooks defaults = {RtcServiceRecvUserJoin,          RtcServiceRecvUserOffline,
                                              RtcServiceUsersStateNotify,      RtcServiceUpdateUpStream,
                                              RtcServiceAppsetPullStreamStopstats, MediaCtrlUserInWatchStream,
                                              &RtcStatsSinkForward<&RtcStatsSink::RtcServiceStatsUserchanged>::Call};
    static RtcRoomUserHooks merged;
    merged = defaults;
    if (g_hooks.recvUserJoin != nullptr) merged.recvUserJoin = g_hooks.recvUserJoin;
    if (g_hooks.recvUserOffline != nullptr) merged.recvUserOffline = g_hooks.recvUserOffline;
    if (g_hooks.usersStateNotify != nullptr) merged.usersStateNotify = g_hooks.usersStateNotify;
    if (g_hooks.updateUpStream != nullptr) merged.updateUpStream = g_hooks.updateUpStream;
    if (g_hooks.pullStreamStopStats != nullptr) merged.pullStreamStopStats = g_hooks.pullStreamStopStats;
    if (g_hooks.userInWatchStream != nullptr) merged.userInWatchStream = g_hooks.userInWatchStream;
    if (g_hooks.statsUserChanged != nullptr) merged.statsUserChanged = g_hooks.statsUserChanged;
    return merged;
}

void StatsUserChanged(uint32_t status, const RtcRoomUser *user)
{
    const RtcRoomUserHooks &hooks = Hooks();
    if (hooks.statsUserChanged != nullptr) {
        hooks.statsUserChanged(status, user);
    }
}

// The lists of the current room; null (logged) when its handle has no
// context.
RoomLists *CurrentLists()
{
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    if (RtcRoomHandleGetCtx(handle) == nullptr || handle == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("room not exists, handle:%d", handle);
        return nullptr;
    }
    return &g_lists[handle];
}

std::vector<RtcRoomUser *> *Users()
{
    RoomLists *lists = CurrentLists();
    if (lists == nullptr) {
        return nullptr;
    }
    lists->usersMade = true;
    return &lists->users;
}

// The users list only when it was made (a cleared list is absent).
std::vector<RtcRoomUser *> *ExistingUsers()
{
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    auto it = g_lists.find(handle);
    if (it == g_lists.end() || !it->second.usersMade) {
        return Users();
    }
    return &it->second.users;
}

const char *LocalUserId()
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    return cb == nullptr ? "" : cb->joinInfo.userInfo.userId;
}

const char *CurrentRoomId()
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    return cb == nullptr ? "" : cb->joinInfo.roomId;
}

bool SameId(const char *a, const char *b)
{
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

RtcRoomUser *FindIn(std::vector<RtcRoomUser *> &list, const char *userId)
{
    for (RtcRoomUser *user : list) {
        if (user != nullptr && SameId(user->userId, userId)) {
            return user;
        }
    }
    return nullptr;
}

void ResetMediaFields(RtcRoomUser *user)
{
    user->recvShareBgm = 0;
    user->audioStatus = 0;
    user->videoStatus = 0;
    user->lastNtfVideoStatus = 0;
    user->remoteStreamType = RTC_ROOM_USER_NO_STREAM_TYPE;
    user->videoFrozenTime = 0;
    user->videoFrozenStatTime = 0;
    user->audioFrozenTime = 0;
    user->audioFrozenStatTime = 0;
}

void ClearGoneUser(RtcRoomUser *user)
{
    user->recvShareBgm = 0;
    user->remoteStreamType = RTC_ROOM_USER_NO_STREAM_TYPE;
    user->videoFrozenTime = 0;
    user->videoFrozenStatTime = 0;
    user->audioFrozenTime = 0;
    user->audioFrozenStatTime = 0;
}

void CopyStreams(RtcRoomUser *to, const RtcRoomUser *from)
{
    to->videoStreamCount = from->videoStreamCount > RTC_ROOM_USER_MAX_VIDEO_STREAMS
                               ? (uint8_t)RTC_ROOM_USER_MAX_VIDEO_STREAMS
                               : from->videoStreamCount;
    (void)memcpy_s(to->videoStreams, sizeof(to->videoStreams), from->videoStreams, sizeof(from->videoStreams));
}

// Stops and frees a record's status-rejoin timer; an expiry already on
// its way finds no target any more.
void StopOwnRejoinTimer(RtcRoomUser *user)
{
    if (user->userStatusRejoinTimer == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_rejoinLock);
        auto it = g_rejoinTokens.find(user->userStatusRejoinTimer);
        if (it != g_rejoinTokens.end()) {
            g_rejoinTargets.erase(it->second);
            g_rejoinTokens.erase(it);
        }
    }
    (void)RtcRoomTimerRelease(&user->userStatusRejoinTimer, "rejoinStatusTimer");
}

void FreeUsers(std::vector<RtcRoomUser *> &list)
{
    for (RtcRoomUser *user : list) {
        if (user != nullptr) {
            StopOwnRejoinTimer(user);
            KAVO_FREE(user);
        }
    }
    list.clear();
}

// Appends a copy of the notified record (the add of the incremental
// update); null when it cannot be allocated.
RtcRoomUser *AddUser(std::vector<RtcRoomUser *> &list, const RtcRoomUser *notified)
{
    auto *user = static_cast<RtcRoomUser *>(KAVO_MALLOC_ZERO(sizeof(RtcRoomUser)));
    if (user == nullptr) {
        RTC_LOG_ERR("[userIn]RtcServiceUpdateUserByIncrementUsers KAVO_MemMallocSetNull fail");
        return nullptr;
    }
    (void)memcpy_s(user, sizeof(*user), notified, sizeof(*notified));
    user->userStatusRejoinTimer = nullptr;
    user->isLocal = SameId(user->userId, LocalUserId()) ? 1U : 0U;
    const int ret = strncpy_s(user->roomId, sizeof(user->roomId), CurrentRoomId(), sizeof(user->roomId) - 1);
    if (ret != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
    }
    user->remoteStreamType = RTC_ROOM_USER_NO_STREAM_TYPE;
    list.push_back(user);
    RTC_LOG_INF("[userIn] changed add, roomid:%s, status :%u, userno: %llu, trigger:%u, capsCount:%u", user->roomId,
                user->status, (unsigned long long)user->userUid, user->trigger, user->videoStreamCount);
    return user;
}

// Report mode: 1 report-all, 0 otherwise; *incremental the flag of the
// joined and offline reports.
bool ReportAllMode(const RtcAdaptNotifyStatusParam *status, uint32_t *incremental)
{
    if (RtcGetUserNotifyType() != 1) {
        *incremental = 0;
        return false;
    }
    const bool inc = status->isIncremental != 0 || RtcServiceIsUserStatusReported() != 0;
    *incremental = inc ? 1U : 0U;
    return !inc;
}

uint32_t ReportChange(const char *roomId, const RtcRoomUser *user, uint32_t status, uint32_t incremental)
{
    if (status == RTC_ROOM_USER_ONLINE) {
        return Hooks().recvUserJoin(roomId, user, incremental);
    }
    if (status == RTC_ROOM_USER_OFFLINE) {
        return Hooks().recvUserOffline(roomId, user, incremental);
    }
    RTC_LOG_WARN("userStatus join type error, type:%u", status);
    return 0;
}

void RejoinTimeoutFunc(uint64_t token)
{
    RejoinTarget target;
    {
        std::lock_guard<std::mutex> lock(g_rejoinLock);
        auto it = g_rejoinTargets.find(token);
        if (it == g_rejoinTargets.end()) {
            return;
        }
        target = it->second;
    }
    RtcRoomUser record{};
    (void)strncpy_s(record.roomId, sizeof(record.roomId), target.roomId.c_str(), sizeof(record.roomId) - 1);
    (void)strncpy_s(record.userId, sizeof(record.userId), target.userId.c_str(), sizeof(record.userId) - 1);
    const uint32_t ret =
        RtcServiceMsgAsynSend(RTC_SERVICE_MSG_USER_STATUS_REJOIN_TIMER_NOTIFY, 0, 0, 0, &record, sizeof(record));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgAsynSend fail, Ret:%u", ret);
    }
}

}  // namespace

extern "C" RtcRoomUser *RtcServiceFindLocalUserByUserId(const char *userId);

namespace {

// Adds (increment, observation) to a user's pair of counters and writes the
// new totals back; 1 when the user was found.
uint32_t AddFrozenTime(const char *userId, int32_t pair[2], int32_t RtcRoomUser::*time, int32_t RtcRoomUser::*stat,
                       const char *name)
{
    if (pair == nullptr) {
        RTC_LOG_ERR("%s[%p] is null!", name, (void *)pair);
        return 0;
    }
    RtcRoomUser *user = RtcServiceFindLocalUserByUserId(userId);
    if (user == nullptr) {
        return 0;
    }
    user->*time += pair[0];
    user->*stat += pair[1];
    pair[0] = user->*time;
    pair[1] = user->*stat;
    return 1;
}

}  // namespace

extern "C" {

void RtcRoomUserSetHooks(const RtcRoomUserHooks *hooks)
{
    g_hooks = hooks == nullptr ? RtcRoomUserHooks{} : *hooks;
}

int32_t RtcServiceGetUserCount(void)
{
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr) {
        RTC_LOG_ERR("rtcUsers is null");
        return -1;
    }
    return (int32_t)users->size();
}

RtcRoomUser *RtcServiceFindLocalUserByUserId(const char *userId)
{
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (userId == nullptr || users == nullptr) {
        return nullptr;
    }
    return FindIn(*users, userId);
}

RtcRoomUser *RtcServiceFindOnLineLocalUserByUserId(const char *userId)
{
    RtcRoomUser *user = RtcServiceFindLocalUserByUserId(userId);
    return user != nullptr && user->status == RTC_ROOM_USER_ONLINE ? user : nullptr;
}

RtcRoomUser *RtcServiceFindOnLineLocalUserByStreamId(const char *streamUid)
{
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (streamUid == nullptr || users == nullptr) {
        return nullptr;
    }
    for (RtcRoomUser *user : *users) {
        for (uint32_t i = 0; user != nullptr && i < user->videoStreamCount && i < RTC_ROOM_USER_MAX_VIDEO_STREAMS;
             i++) {
            if (strcmp(user->videoStreams[i].streamUid, streamUid) == 0) {
                return user;
            }
        }
    }
    return nullptr;
}

int64_t RtcServiceGetUserUidByUserId(const char *userId)
{
    const RtcRoomUser *user = RtcServiceFindLocalUserByUserId(userId);
    return user == nullptr ? -1 : (int64_t)user->userUid;
}

void RtcServiceSetUserUidByUserId(const char *userId, uint64_t userUid)
{
    RtcRoomUser *user = RtcServiceFindLocalUserByUserId(userId);
    if (user != nullptr) {
        user->userUid = userUid;
    }
}

uint32_t RtcServiceCheckUserIdExist(RtcRoomUser *const *users, uint32_t count, const RtcRoomUser *user)
{
    if (users == nullptr || count == 0 || user == nullptr) {
        RTC_LOG_ERR("invalid input param!");
        return 0;
    }
    for (uint32_t i = 0; i < count; i++) {
        if (users[i] != nullptr && SameId(users[i]->userId, user->userId)) {
            return 1;
        }
    }
    return 0;
}

uint32_t RtcServiceGetFirstNRemoteOnlineUser(RtcRoomUser **out, uint32_t *count, const char *excludedUserId,
                                             const char *roomId)
{
    if (out == nullptr || count == nullptr || excludedUserId == nullptr || roomId == nullptr) {
        RTC_LOG_ERR("invalid input param!");
        return 1;
    }
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr) {
        return 1;
    }
    RTC_LOG_DBG("input num:%u, user list size:%zu", *count, users->size());
    uint32_t taken = 0;
    for (RtcRoomUser *user : *users) {
        if (taken >= *count) {
            break;
        }
        if (user == nullptr || user->status != RTC_ROOM_USER_ONLINE || SameId(user->userId, excludedUserId)) {
            continue;
        }
        if (taken != 0 && RtcServiceCheckUserIdExist(out, taken, user) == 1) {
            continue;
        }
        out[taken++] = user;
    }
    *count = taken;
    RTC_LOG_DBG("get onlined user:%u", taken);
    return 0;
}

uint32_t RtcServiceGetAllRemoteUser(RtcRoomUser ***list, uint16_t *count)
{
    if (list == nullptr || count == nullptr) {
        RTC_LOG_ERR("invalid param, userList[%p], userCount[%p]", (void *)list, (void *)count);
        return 1;
    }
    *list = nullptr;
    *count = 0;
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr) {
        return 1;
    }
    if (users->empty()) {
        return 0;
    }
    auto **array = static_cast<RtcRoomUser **>(KAVO_MALLOC_ZERO(sizeof(RtcRoomUser *) * users->size()));
    if (array == nullptr) {
        RTC_LOG_ERR("malloc failed %zu", users->size());
        return kAllocFailed;
    }
    uint16_t n = 0;
    for (RtcRoomUser *user : *users) {
        if (user != nullptr && user->status == RTC_ROOM_USER_ONLINE && !SameId(user->userId, LocalUserId())) {
            array[n++] = user;
        }
    }
    if (n == 0) {
        KAVO_FREE(array);
        return 0;
    }
    *list = array;
    *count = n;
    return 0;
}

uint32_t RtcServiceIsOnlyLocalUser(void)
{
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr) {
        return 0;
    }
    for (const RtcRoomUser *user : *users) {
        if (user != nullptr && !SameId(user->userId, LocalUserId()) && user->status != RTC_ROOM_USER_OFFLINE) {
            return 0;
        }
    }
    return 1;
}

uint32_t RtcServiceIsRemoteUserNotOnline(const char *userId)
{
    if (SameId(userId, LocalUserId())) {
        return 0;
    }
    return RtcServiceFindOnLineLocalUserByUserId(userId) == nullptr ? 1U : 0U;
}

int32_t RtcServiceGetRemoteUserOnlineCount(void)
{
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr) {
        return -1;
    }
    int32_t n = 0;
    for (const RtcRoomUser *user : *users) {
        n += user != nullptr && user->status == RTC_ROOM_USER_ONLINE && !SameId(user->userId, LocalUserId()) ? 1 : 0;
    }
    return n;
}

int32_t RtcServiceGetRemoteUserAudioNoStreamCount(void)
{
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr) {
        return -1;
    }
    int32_t n = 0;
    for (const RtcRoomUser *user : *users) {
        n += user != nullptr && user->status == RTC_ROOM_USER_ONLINE && user->audioStreamStatus == kNoAudioStream &&
                     !SameId(user->userId, LocalUserId())
                 ? 1
                 : 0;
    }
    return n;
}

uint32_t RtcServiceIsStreamStatusSending(const char *userId)
{
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr || userId == nullptr) {
        return 0;
    }
    for (const RtcRoomUser *user : *users) {
        if (user != nullptr && SameId(user->userId, userId)) {
            return user->audioStreamStatus != kNoAudioStream ? 1U : 0U;
        }
    }
    return 0;
}

uint32_t RtcServiceAddVideoFrozenTime(const char *userId, int32_t pair[2])
{
    return AddFrozenTime(userId, pair, &RtcRoomUser::videoFrozenTime, &RtcRoomUser::videoFrozenStatTime,
                         "videoFrozenTime");
}

uint32_t RtcServiceAddAudioFrozenTime(const char *userId, int32_t pair[2])
{
    return AddFrozenTime(userId, pair, &RtcRoomUser::audioFrozenTime, &RtcRoomUser::audioFrozenStatTime,
                         "audioFrozenTime");
}

uint32_t RtcServiceUpdateUserByNotifyUser(const RtcRoomUser *lookup, const RtcRoomUser *notified, uint32_t *report)
{
    if (lookup == nullptr || notified == nullptr) {
        return 0;
    }
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr) {
        RTC_LOG_ERR("rtcUsers is null");
        return 0;
    }
    const char *roomId = CurrentRoomId();
    RtcRoomUser *user = FindIn(*users, lookup->userId);
    if (user != nullptr && (user->status == RTC_ROOM_USER_OFFLINE || notified->trigger != RTC_ROOM_USER_TRIGGER_REJOIN)) {
        CopyStreams(user, notified);
        user->audioSsrc = notified->audioSsrc;
        user->audioStreamUid = notified->audioStreamUid;
        if (user->status == notified->status) {
            RTC_LOG_INF("[user]  nochange, roomid:%s, status :%u, trigger:%u", roomId, user->status, notified->trigger);
            return 0;
        }
        RTC_LOG_INF("[user] changed update, roomid:%s, status :%u, userno: %llu, trigger:%u", roomId, notified->status,
                    (unsigned long long)notified->userUid, notified->trigger);
        user->userUid = notified->userUid;
        user->status = notified->status;
        user->trigger = notified->trigger;
        if (user->status == RTC_ROOM_USER_OFFLINE) {
            ResetMediaFields(user);
            user->audioSubscribeTime = 0;
            user->videoWatchTime = 0;
            user->subStreamWatchTime = 0;
            user->audioSsrc = 0;
            user->audioStreamUid = 0;
            user->videoStreamCount = 0;
            (void)memset_s(user->videoStreams, sizeof(user->videoStreams), 0, sizeof(user->videoStreams));
        }
        return 1;
    }
    if (user != nullptr) {
        RTC_LOG_INF("[user]Ignore user status notify, roomId:%s, status:%u, userno:%llu, trigger:%u, capsCount:%u",
                    roomId, notified->status, (unsigned long long)notified->userUid, notified->trigger,
                    notified->videoStreamCount);
        if (notified->status == RTC_ROOM_USER_ONLINE) {
            user->userUid = notified->userUid;
            user->trigger = notified->trigger;
            if (notified->videoStreamCount > 0) {
                CopyStreams(user, notified);
                (void)Hooks().updateUpStream(notified, notified->videoStreams, 1);
            }
        }
        if (report != nullptr) {
            *report = 0;
        }
        return 1;
    }
    if (notified->status == RTC_ROOM_USER_OFFLINE) {
        RTC_LOG_INF("[user]Ignore  user status notify, roomId:%s, status:%u, trigger:%u", roomId, notified->status,
                    notified->trigger);
        if (report != nullptr) {
            *report = 0;
        }
        return 0;
    }
    return AddUser(*users, notified) == nullptr ? 0U : 1U;
}

uint32_t RtcServiceUpdateDefaultUser(const RtcRoomUser *lookup, const RtcRoomUser *notified, uint32_t unused)
{
    (void)unused;
    uint32_t report = 1;
    return RtcServiceUpdateUserByNotifyUser(lookup, notified, &report);
}

uint32_t RtcServiceReportUserStatusByNotifyUsers(const RtcAdaptNotifyStatusParam *status, uint32_t *needWatch)
{
    if (status == nullptr) {
        return 1;
    }
    uint32_t incremental = 0;
    const bool reportAll = ReportAllMode(status, &incremental);
    for (uint32_t i = 0; i < status->userCount; i++) {
        const RtcRoomUser *notified = &status->users[i];
        uint32_t report = 1;
        const uint32_t changed = RtcServiceUpdateUserByNotifyUser(notified, notified, &report);
        if (changed == 0) {
            (void)Hooks().pullStreamStopStats(notified, notified->videoStreams);
            (void)Hooks().updateUpStream(notified, notified->videoStreams, 0);
        } else if (report == 1) {
            StatsUserChanged(notified->status, notified);
            (void)ReportChange(status->head.roomId, notified, notified->status, incremental);
        } else {
            (void)RtcServiceDealUserStatusByTriggerType(status->head.roomId, notified, needWatch);
        }
    }
    if (reportAll) {
        RtcServiceSetUserStatusReported();
        return RtcServiceAllUserReport();
    }
    return 0;
}

const RtcRoomUser *RtcServiceFindUserInNotifyUsers(const RtcRoomUser *user, const RtcAdaptNotifyStatusParam *status)
{
    if (user == nullptr || status == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < status->userCount; i++) {
        if (SameId(status->users[i].userId, user->userId)) {
            return &status->users[i];
        }
    }
    return nullptr;
}

uint32_t RtcServiceReportUserStatusByLocalUsers(const RtcAdaptNotifyStatusParam *status, uint32_t *needWatch)
{
    (void)needWatch;
    RTC_LOG_DBG("enter");
    if (status == nullptr) {
        return 1;
    }
    uint32_t incremental = 0;
    const bool reportAll = ReportAllMode(status, &incremental);
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr) {
        RTC_LOG_ERR("rtcUsers is null");
        return 1;
    }
    uint32_t result = 0;
    for (RtcRoomUser *user : *users) {
        const RtcRoomUser *notified = RtcServiceFindUserInNotifyUsers(user, status);
        if (notified != nullptr) {
            CopyStreams(user, notified);
            if (notified->status == RTC_ROOM_USER_ONLINE) {
                user->userUid = notified->userUid;
                (void)RtcServicStopUserStatusRejoinTimer(user);
                if (user->status == RTC_ROOM_USER_ONLINE) {
                    (void)Hooks().updateUpStream(user, user->videoStreams, 0);
                }
            }
            if (notified->status != user->status) {
                user->status = notified->status;
                RTC_LOG_INF("[user]status changed update, roomId:%s, status :%u, trigger:%u", status->head.roomId,
                            notified->status, notified->trigger);
                if (notified->status == RTC_ROOM_USER_OFFLINE) {
                    StatsUserChanged(RTC_ROOM_USER_OFFLINE, notified);
                    result = ReportChange(status->head.roomId, notified, RTC_ROOM_USER_OFFLINE, incremental);
                    ClearGoneUser(user);
                } else {
                    result = ReportChange(status->head.roomId, notified, notified->status, incremental);
                }
            }
        } else if (user->status != RTC_ROOM_USER_OFFLINE) {
            RTC_LOG_INF("[user]status changed, roomId:%s, userid, status :%u -> %u, trigger:%u", status->head.roomId,
                        user->status, RTC_ROOM_USER_OFFLINE, user->trigger);
            (void)RtcServicStopUserStatusRejoinTimer(user);
            result = Hooks().recvUserOffline(status->head.roomId, user, incremental);
            user->status = RTC_ROOM_USER_OFFLINE;
            ClearGoneUser(user);
        }
    }
    for (uint32_t i = 0; i < status->userCount; i++) {
        const RtcRoomUser *notified = &status->users[i];
        RtcRoomUser *user = FindIn(*users, notified->userId);
        if (user != nullptr) {
            user->userUid = notified->userUid;
            user->trigger = notified->trigger;
            CopyStreams(user, notified);
            RTC_LOG_DBG("[user] update roomId:%s, userno:%llu, status :%u, trigger:%u", status->head.roomId,
                        (unsigned long long)user->userUid, user->status, user->trigger);
            continue;
        }
        RtcRoomUser *added = AddUser(*users, notified);
        if (added == nullptr) {
            RTC_LOG_ERR("[userIn]RtcServiceReportUserStatusByLocalUsers malloc fail");
            return 0;
        }
        if (notified->status == RTC_ROOM_USER_ONLINE) {
            StatsUserChanged(RTC_ROOM_USER_ONLINE, added);
            result = ReportChange(status->head.roomId, notified, RTC_ROOM_USER_ONLINE, incremental);
        } else {
            RTC_LOG_WARN("userStatus join type error, type:%u", notified->status);
        }
    }
    RTC_LOG_DBG("leave");
    if (reportAll) {
        RtcServiceSetUserStatusReported();
        return RtcServiceAllUserReport();
    }
    return result;
}

uint32_t RtcServiceDealUserStatusByTriggerType(const char *roomId, const RtcRoomUser *notified, uint32_t *needWatch)
{
    if (notified == nullptr) {
        return 0;
    }
    if (notified->status == RTC_ROOM_USER_ONLINE) {
        if (Hooks().userInWatchStream(notified->roomId, notified->userId) != 0 && needWatch != nullptr) {
            *needWatch = 1;
        }
        (void)RtcServicStopUserStatusRejoinTimer(notified);
        RTC_LOG_INF("Ignore online, because trigger by rejoin, roomid:%s, userid, needwatch:%u", roomId,
                    needWatch == nullptr ? 0U : *needWatch);
    } else if (notified->status == RTC_ROOM_USER_OFFLINE) {
        (void)RtcServiceStartUserStatusRejoinTimer(notified);
        RTC_LOG_INF("Ignore offline, because trigger by rejoin, roomid:%s, userid", roomId);
    } else {
        RTC_LOG_WARN("userStatus type error");
    }
    return 0;
}

uint32_t RtcServiceStartUserStatusRejoinTimer(const RtcRoomUser *record)
{
    RtcRoomUser *user = record == nullptr ? nullptr : RtcServiceFindLocalUserByUserId(record->userId);
    if (user == nullptr) {
        RTC_LOG_ERR("not found, userno:%llu", record == nullptr ? 0ULL : (unsigned long long)record->userUid);
        return 1;
    }
    if (user->userStatusRejoinTimer != nullptr) {
        RTC_LOG_INF("rejoinStatusTimer already start, roomId:%s", user->roomId);
        return 0;
    }
    uint64_t token = 0;
    {
        std::lock_guard<std::mutex> lock(g_rejoinLock);
        token = g_nextRejoinToken++;
        g_rejoinTargets[token] = RejoinTarget{user->roomId, user->userId};
    }
    const uint32_t ret = RtcRoomTimerStart(&user->userStatusRejoinTimer, RejoinTimeoutFunc, KAVO_TIMER_ONESHOT,
                                           RTC_ROOM_USER_STATUS_REJOIN_MS, token, "rejoinStatusTimer");
    {
        std::lock_guard<std::mutex> lock(g_rejoinLock);
        if (user->userStatusRejoinTimer != nullptr) {
            g_rejoinTokens[user->userStatusRejoinTimer] = token;
        } else {
            g_rejoinTargets.erase(token);
        }
    }
    if (ret != 0) {
        return user->userStatusRejoinTimer == nullptr ? 0U : ret;
    }
    RTC_LOG_INF("start rejoinStatusTimer success.  roomId:%s", user->roomId);
    return 0;
}

uint32_t RtcServicStopUserStatusRejoinTimer(const RtcRoomUser *record)
{
    RtcRoomUser *user = record == nullptr ? nullptr : RtcServiceFindLocalUserByUserId(record->userId);
    if (user == nullptr) {
        RTC_LOG_ERR("not found, roomId:%s", record == nullptr ? "" : record->roomId);
        return 1;
    }
    if (user->userStatusRejoinTimer != nullptr) {
        StopOwnRejoinTimer(user);
        RTC_LOG_INF("stop rejoinStatusTimer success. roomId:%s", user->roomId);
    }
    return 0;
}

uint32_t RtcSericeUserStatusRejoinTimeOut(const void *payload)
{
    const auto *copy = static_cast<const RtcRoomUser *>(payload);
    if (copy == nullptr) {
        RTC_LOG_ERR("user is nullptr");
        return 1;
    }
    const RtcRoomHandle handle = RtcRoomHandleFindByRoomId(copy->roomId);
    if (handle == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("handle is invalid");
        return 1;
    }
    RtcRoomSetThreadLocalHandle(handle);
    RTC_LOG_INF("roomid: %s", copy->roomId);
    RtcRoomUser *user = RtcServiceFindLocalUserByUserId(copy->userId);
    if (user == nullptr) {
        return Hooks().recvUserOffline(copy->roomId, copy, 1);
    }
    (void)RtcServicStopUserStatusRejoinTimer(user);
    user->status = RTC_ROOM_USER_OFFLINE;
    ResetMediaFields(user);
    return Hooks().recvUserOffline(copy->roomId, user, 1);
}

uint32_t RtcServiceAllUserReport(void)
{
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr) {
        RTC_LOG_ERR("rtcUsers is null");
        return 1;
    }
    const uint32_t count = (uint32_t)users->size();
    RTC_LOG_INF("RtcServiceAllUserReport UserCount[%u]", count);
    if (count == 0) {
        return Hooks().usersStateNotify(0, nullptr);
    }
    auto *array = static_cast<RtcUserStateInfo *>(KAVO_MALLOC_ZERO(sizeof(RtcUserStateInfo) * count));
    if (array == nullptr) {
        return kAllocFailed;
    }
    uint32_t n = 0;
    for (const RtcRoomUser *user : *users) {
        if (user == nullptr || n >= count) {
            continue;
        }
        (void)strncpy_s(array[n].userId, sizeof(array[n].userId), user->userId, sizeof(array[n].userId) - 1);
        (void)strncpy_s(array[n].userName, sizeof(array[n].userName), user->userName, sizeof(array[n].userName) - 1);
        array[n].status = user->status;
        n++;
    }
    const uint32_t ret = Hooks().usersStateNotify(n, array);
    if (ret != 0) {
        KAVO_FREE(array);
    }
    return ret;
}

uint32_t RtcServiceRefreshMediaStatusInUserList(RtcMediaStatusInfo *info)
{
    if (info == nullptr || info->details == nullptr) {
        RTC_LOG_ERR("mediaStatusInfo or mediaStatusDetail is null!");
        return 1;
    }
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    RoomLists *lists = CurrentLists();
    if (users == nullptr || lists == nullptr) {
        return 1;
    }
    for (uint32_t i = 0; i < info->count; i++) {
        RtcMediaStatusDetail &d = info->details[i];
        RtcRoomUser *user = nullptr;
        for (RtcRoomUser *u : *users) {
            if (u != nullptr && u->status != RTC_ROOM_USER_OFFLINE && SameId(u->userId, d.userId)) {
                user = u;
                break;
            }
        }
        if (user != nullptr) {
            RTC_LOG_DBG("remote user media status notify! type:%u, status:%u, roomId:%s", d.type, d.status,
                        user->roomId);
            if (d.type == 2) {
                if (user->audioStreamStatus != d.streamStatus) {
                    d.streamStatusChanged = 1;
                    user->audioStreamStatus = d.streamStatus;
                }
                if (user->audioStatus == d.status) {
                    RTC_LOG_DBG("remote user audio status unchanged! status:%u, roomId:%s", d.status, user->roomId);
                } else {
                    d.statusChanged = 1;
                    user->audioStatus = d.status;
                }
            } else if (d.type == 3) {
                if (user->videoStatus == d.status) {
                    RTC_LOG_DBG("remote user video status unchanged! status:%u, roomId:%s", d.status, user->roomId);
                } else {
                    d.statusChanged = 1;
                    user->videoStatus = d.status;
                }
            }
            continue;
        }
        RtcRoomUser *early = FindIn(lists->earlyUsers, d.userId);
        if (early == nullptr) {
            early = static_cast<RtcRoomUser *>(KAVO_MALLOC_ZERO(sizeof(RtcRoomUser)));
            if (early == nullptr) {
                RTC_LOG_ERR("[userInfo]RtcServiceUpdateUserByIncrementUsers KAVO_MemMallocSetNull fail");
                return 0;
            }
            (void)strncpy_s(early->userId, sizeof(early->userId), d.userId, sizeof(early->userId) - 1);
            lists->earlyUsers.push_back(early);
        }
        if (d.type == 2) {
            early->audioStatus = d.status;
            early->audioStreamStatus = d.streamStatus;
        } else if (d.type == 3) {
            early->videoStatus = d.status;
        }
        RTC_LOG_DBG("[userInfo] changed add when receive media notify, status:%u", d.status);
        d.statusChanged = 0;
    }
    return 0;
}

RtcRoomUser *RtcServiceFindEarlyUserByUserId(const char *userId)
{
    RoomLists *lists = CurrentLists();
    return lists == nullptr ? nullptr : FindIn(lists->earlyUsers, userId);
}

void RtcServiceRemoveEarlyUserByUserId(const char *userId)
{
    RoomLists *lists = CurrentLists();
    if (lists == nullptr) {
        return;
    }
    for (auto it = lists->earlyUsers.begin(); it != lists->earlyUsers.end(); ++it) {
        if (*it != nullptr && SameId((*it)->userId, userId)) {
            KAVO_FREE(*it);
            lists->earlyUsers.erase(it);
            return;
        }
    }
}

void RtcServiceOfflineAllUser(void)
{
    std::vector<RtcRoomUser *> *users = ExistingUsers();
    if (users == nullptr) {
        RTC_LOG_ERR("rtcUsers is null");
        return;
    }
    for (RtcRoomUser *user : *users) {
        if (user != nullptr && user->status != RTC_ROOM_USER_OFFLINE) {
            (void)Hooks().recvUserOffline(user->roomId, user, 1);
        }
    }
    FreeUsers(*users);
    RTC_LOG_INF("offline all room user, end");
}

void RtcServiceClearUsers(void)
{
    RoomLists *lists = CurrentLists();
    if (lists == nullptr) {
        return;
    }
    if (!lists->usersMade) {
        RTC_LOG_INF("room [%s] userctrl null", CurrentRoomId());
        return;
    }
    FreeUsers(lists->users);
    lists->usersMade = false;
    RTC_LOG_INF("room [%s] user clear end", CurrentRoomId());
}

void RtcServiceClearEarlyUsers(void)
{
    RoomLists *lists = CurrentLists();
    if (lists == nullptr) {
        return;
    }
    for (RtcRoomUser *user : lists->earlyUsers) {
        KAVO_FREE(user);
    }
    lists->earlyUsers.clear();
    RTC_LOG_INF("room [%s] early user clear end", CurrentRoomId());
}

void RtcServiceClearVideoWatchUsers(void)
{
    RoomLists *lists = CurrentLists();
    if (lists != nullptr) {
        lists->watch.clear();
        RTC_LOG_INF("clear all watch users");
    }
}

void RtcServiceClearAudioSubscribeUsers(void)
{
    RoomLists *lists = CurrentLists();
    if (lists != nullptr) {
        lists->subscribe.clear();
    }
}

void RtcServiceAddVideoWatchUser(const char *userId, const void *request, uint32_t length)
{
    RoomLists *lists = CurrentLists();
    if (lists == nullptr || userId == nullptr || (request == nullptr && length != 0) || length > kMaxWatchRequest) {
        RTC_LOG_ERR("video watch user vector is null");
        return;
    }
    RtcServiceDeleteVideoWatchUser(userId);
    WatchEntry entry;
    entry.userId = userId;
    const auto *bytes = static_cast<const uint8_t *>(request);
    entry.request.assign(bytes, bytes + length);
    lists->watch.push_back(std::move(entry));
}

const void *RtcServiceFindVideoWatchUser(const char *userId)
{
    RoomLists *lists = CurrentLists();
    if (lists == nullptr || userId == nullptr) {
        RTC_LOG_ERR("video watch users vector is null");
        return nullptr;
    }
    for (const WatchEntry &entry : lists->watch) {
        if (entry.userId == userId) {
            return entry.request.data();
        }
    }
    return nullptr;
}

void RtcServiceDeleteVideoWatchUser(const char *userId)
{
    RoomLists *lists = CurrentLists();
    if (lists == nullptr || userId == nullptr) {
        return;
    }
    for (auto it = lists->watch.begin(); it != lists->watch.end(); ++it) {
        if (it->userId == userId) {
            lists->watch.erase(it);
            return;
        }
    }
}

uint32_t RtcServiceGetVideoWatchUserCount(void)
{
    RoomLists *lists = CurrentLists();
    return lists == nullptr ? 0U : (uint32_t)lists->watch.size();
}

void RtcServiceAddAudioSubscribeUser(const char *userId)
{
    RoomLists *lists = CurrentLists();
    if (lists == nullptr || userId == nullptr) {
        RTC_LOG_ERR("audio subscribe vector is null");
        return;
    }
    if (RtcServiceFindAudioSubscribeUser(userId) == 0) {
        lists->subscribe.emplace_back(userId, strnlen(userId, RTC_ROOM_USER_ID_LEN - 1));
    }
}

uint32_t RtcServiceFindAudioSubscribeUser(const char *userId)
{
    RoomLists *lists = CurrentLists();
    if (lists == nullptr || userId == nullptr) {
        return 0;
    }
    for (const std::string &id : lists->subscribe) {
        if (id == userId) {
            return 1;
        }
    }
    return 0;
}

void RtcServiceDeleteAudioSubscribeUser(const char *userId)
{
    RoomLists *lists = CurrentLists();
    if (lists == nullptr || userId == nullptr) {
        return;
    }
    for (auto it = lists->subscribe.begin(); it != lists->subscribe.end(); ++it) {
        if (*it == userId) {
            lists->subscribe.erase(it);
            return;
        }
    }
}

uint32_t RtcServiceGetAudioSubscribeUserCount(void)
{
    RoomLists *lists = CurrentLists();
    return lists == nullptr ? 0U : (uint32_t)lists->subscribe.size();
}

}  // extern "C"

namespace {

// Signalling's publish builders list the room's remote users through this
// query; installed when the library is loaded, before any request is built.
__attribute__((constructor)) void HandTheRemoteUserQueryToSignalling()
{
    RtcSigMsgSetRoomRemoteUserQuery(&RtcServiceGetAllRemoteUser);
}

// Media control's watch and subscribe JSON reads the room's users through
// these; given at the same time.
constexpr MediaCtrlRoomLookups kRoomLookups = {&RtcServiceFindLocalUserByUserId, &RtcServiceGetUserUidByUserId,
                                               nullptr, nullptr};

__attribute__((constructor)) void HandTheUserLookUpsToMediaControl()
{
    MediaCtrlProvideRoomLookups(&kRoomLookups);
}

}  // namespace
