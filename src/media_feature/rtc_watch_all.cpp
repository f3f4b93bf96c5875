// Subscriptions and media features: setting up all remote views at once,
// requests for users not yet in the room, and the automatic watching and
// subscribing of remote users.
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_error.h"
#include "media_ctrl/stream/media_ctrl_audio_subscribe.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_watch.h"
#include "media_feature/rtc_audio_subscribe.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_pull_stats.h"
#include "media_feature/rtc_watch.h"
#include "room/rtc_room_timer.h"
#include "room/rtc_room_users.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Applies a whole set of remote views in one request and watches or subscribes users as they come
// online or begin to publish. A set-up-all request is resolved against the online users; when some
// are missing, the full request stays in the room's watch state and is applied again on their
// arrival or at the timeout. Status updates enter through the automatic watch and subscribe
// methods, new streams through RtcServiceWatchNewPushUsers. Users without a stream are remembered
// in waiting lists until one is published.
constexpr uint32_t kMaxStreamType = 4;
// Sizes the array of users gathered from one status update, so it also limits how many are
// subscribed at once.
constexpr uint32_t kMaxSubscribed = MEDIA_CTRL_AUDIO_DOWN_STREAMS;

// Size and stream uid text of the stand-in stream of the default user "0",
// by resolution class.
struct ClassStream {
    uint16_t width;
    uint16_t height;
    const char *uid;
};
// Indexed by stream type, so the five rows must stay in ascending order for types 0 to 4: type 3
// gives 1280x720 with uid "-2".
const ClassStream kClassStreams[kMaxStreamType + 1] = {
    {160, 90, "-999"}, {320, 180, "-4"}, {640, 360, "-3"}, {1280, 720, "-2"}, {1920, 1080, "-1"}};

// An exact match of the text: "0" is the default user, "00" is not.
bool IsDefaultUser(const char *userId)
{
    return strcmp(userId, "0") == 0;
}

// Cuts a text that is too long and leaves room for the end: a size of 4 turns "abcdef" into "abc".
// The size must be at least 1, because size - 1 would wrap at 0.
void CopyText(char *dest, size_t size, const char *src)
{
    (void)strncpy_s(dest, size, src, strnlen(src, size - 1));
}

// RtcServiceSetupAllRemoteViews may be called without a message, in which case there is nothing to
// answer.
void Reply(void *msg, uint32_t result)
{
    if (msg != nullptr) {
        RtcServiceMsgSendResp(msg, RtcServiceMsgFromRecv(msg)->msgId, result, 0, 0, 0, nullptr, 0, 0);
    }
}

// Applies resolved view infos with media control and sends the watch in the
// form of the last set-up-all request.
uint32_t ApplyAll(const char *roomId, uint32_t count, const MediaCtrlWatchViewInfo *infos, uint32_t batch)
{
    char *json = nullptr;
    // Only the value 1 selects the batch form with its digest; any other value takes the plain
    // form.
    if (batch == 1) {
        char *digestText = nullptr;
        const uint32_t ret = MediaCtrlSetAllRemoteViewForBatch(roomId, count, infos, &json, &digestText);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlSetAllRemoteViewForBatch fail, ret:%u, streamStr:%p", ret,
                        static_cast<void *>(json));
            // Both pointers start as null and may have been set before the failure, so both are
            // released.
            KAVO_FREE(json);
            KAVO_FREE(digestText);
            // Media control's code goes to the log only; the caller gets one common error.
            return RTC_ERR_CODE_START_REMOTE_VIEW_FAIL;
        }
        (void)RtcServiceStartVideoPullStreamstatsForBatch(roomId, count, infos);
        // Both texts now belong to the callee and must not be freed here.
        return RtcServiceSendBatchWatchMsg(json, digestText);
    }
    const uint32_t ret = MediaCtrlSetAllRemoteView(roomId, count, infos, &json);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlSetAndGetWatchJson fail, ret:%u, streamStr:%p", ret, static_cast<void *>(json));
        KAVO_FREE(json);
        return RTC_ERR_CODE_START_REMOTE_VIEW_FAIL;
    }
    (void)RtcServiceStartAllVideoPullStreamstats(roomId, count, infos);
    return RtcServiceSendWatchMsg(json);
}

// Runs as the timer's callback and leaves the room state alone. It only posts a message with the
// room handle, and the retry work follows when that message is handled.
void SetupAllRetryTimeoutFunc(uint64_t param)
{
    // Undoes the widening done when the timer was started: a handle of -2 travels as 4294967294
    // and becomes -2 again through the signed 32-bit cast.
    const auto handle = static_cast<RtcRoomHandle>(static_cast<int32_t>(static_cast<uint32_t>(param)));
    const uint32_t ret =
        RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_SETUP_REMOTE_ALL_VIEW_TIMEOUT_FUNC, handle, 1, 0, 0, nullptr, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgAsynSend fail, ret:%u", ret);
    }
}

// Requests of a set-up-all wait for their users at most this long; then
// the users present are watched and the rest forgotten.
void StartSetupAllRetryTimer(RtcRoomCtrlCB *cb)
{
    // A failure is only logged, because the request itself has already been stored and applied as
    // far as possible by the caller's own steps.
    if (RtcRoomTimerStart(&cb->watch.setupAllViewRetryTimer, SetupAllRetryTimeoutFunc, KAVO_TIMER_ONESHOT,
                          RTC_WATCH_SETUP_ALL_RETRY_MS, static_cast<uint64_t>(static_cast<uint32_t>(cb->handle)),
                          "setup all view retry Timer") != 0) {
        RTC_LOG_ERR("CreateRelTimer setup all view retry Timer failed!");
    }
}

// Turns the message's packed records into requests for RtcServiceSetupAllRemoteViews, which then
// also answers the message.
uint32_t SetupAllFromMsg(void *msg, uint32_t batch)
{
    const RtcServiceMsgHead *head = msg != nullptr ? RtcServiceMsgFromRecv(msg) : nullptr;
    if (head == nullptr) {
        return 1;
    }
    // Limiting the count first keeps the size check below and the loop within the fixed array. A
    // larger count is cut to the maximum, and only that many records need to be present.
    const uint32_t count = head->param1 < RTC_WATCH_MAX_VIEWS ? head->param1 : RTC_WATCH_MAX_VIEWS;
    if (head->payloadLen < count * sizeof(RtcRemoteViewInfo)) {
        Reply(msg, RTC_ERR_CODE_START_REMOTE_VIEW_FAIL);
        return 1;
    }
    RtcVideoRemoteView views[RTC_WATCH_MAX_VIEWS];
    // The message record supplies no minimum resolution, so that field stays 0 from this clearing.
    memset(views, 0, sizeof(views));
    const uint8_t *payload = RtcServiceMsgPayload(head);
    for (uint32_t i = 0; i < count; ++i) {
        RtcRemoteViewInfo record;
        // Records are copied out one by one, so the payload needs no particular alignment.
        memcpy(&record, payload + i * sizeof(RtcRemoteViewInfo), sizeof(record));
        views[i].view = reinterpret_cast<uintptr_t>(record.view);
        views[i].streamType = record.streamType;
        CopyText(views[i].userId, sizeof(views[i].userId), record.userId);
        views[i].disableAdjustRes = record.disableAdjustRes;
    }
    return RtcServiceSetupAllRemoteViews(msg, count, views, batch);
}

}  // namespace

extern "C" {

// Stops at the first bad request but may already have corrected the minimum resolution of earlier
// ones, so the array must be writable.
uint32_t RtcServiceCheckRemoteView(uint32_t count, RtcVideoRemoteView *views)
{
    for (uint32_t i = 0; i < count && views != nullptr; ++i) {
        // The search is bounded by the array size: a length equal to RTC_WATCH_USER_ID_LEN means
        // that no end was found, and the id is refused.
        const size_t len = strnlen(views[i].userId, RTC_WATCH_USER_ID_LEN);
        if (len == 0 || len >= RTC_WATCH_USER_ID_LEN) {
            RTC_LOG_ERR("userId length is error");
            return RTC_ERR_CODE_PARAM_ERROR;
        }
        if (views[i].streamType > kMaxStreamType) {
            RTC_LOG_ERR("streamType[%u] is error", views[i].streamType);
            return RTC_ERR_CODE_PARAM_ERROR;
        }
        // An unusable minimum only loses its effect, while an unusable stream type rejects the
        // request: a 5 here becomes 0, a 5 above fails the whole set.
        if (views[i].minResolution > kMaxStreamType) {
            RTC_LOG_WARN("invalid minResolution:%u", views[i].minResolution);
            views[i].minResolution = 0;
        }
    }
    return 0;
}

// Writes the resolved users without gaps, so the result can be smaller than count and positions in
// out need not match those in views. With A and C online and B missing, out holds A and C and the
// result is 2.
uint32_t RtcServiceGetWatchViewInfo(uint32_t count, const RtcVideoRemoteView *views, MediaCtrlWatchViewInfo *out)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || views == nullptr || out == nullptr) {
        return 0;
    }
    count = count < RTC_WATCH_MAX_VIEWS ? count : RTC_WATCH_MAX_VIEWS;
    RtcRoomWatchState &state = cb->watch;
    uint32_t written = 0;
    // Starts at 0 on each call, so the offline list is rewritten from its beginning and not
    // extended.
    uint32_t recorded = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const RtcVideoRemoteView &view = views[i];
        MediaCtrlWatchViewInfo &info = out[written];
        if (IsDefaultUser(view.userId)) {
            info = MediaCtrlWatchViewInfo{};
            // An out-of-range type falls back to the highest class, which keeps the table index
            // valid for callers that skipped the check.
            const uint32_t cls = view.streamType <= kMaxStreamType ? view.streamType : kMaxStreamType;
            MediaCtrlUpStreamCap &cap = info.caps.entries[0];
            cap.width = kClassStreams[cls].width;
            cap.height = kClassStreams[cls].height;
            CopyText(cap.streamUid, sizeof(cap.streamUid), kClassStreams[cls].uid);
            cap.fps = 10;
            cap.maxFs = 10;
            cap.minMbps = 500;
            cap.maxMbps = 4000;
            cap.streamType = cls;
            CopyText(info.roomId, sizeof(info.roomId), cb->joinInfo.roomId);
        } else {
            const RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(view.userId);
            if (user == nullptr) {
                // Once RtcServiceWatchArrivedViewUsers has frozen the list, a new pass must not
                // record users again, or it would overwrite the entries cleared for arrived users.
                if (state.offlineViewsFrozen == 0 && recorded < RTC_WATCH_MAX_VIEWS) {
                    RTC_LOG_INF("RtcServiceGetWatchViewInfo user is not exist, record it.");
                    state.offlineViews[recorded++] = view;
                    state.offlineViewCount = recorded;
                    state.offlineViewTotal = recorded;
                }
                // The output slot is not advanced, so the next resolved user takes it.
                continue;
            }
            info = MediaCtrlWatchViewInfo{};
            RtcServiceCopyVideoStreams(&info.caps, user);
            // The room id of the user record is preferred; an empty one is replaced by the id from
            // the join.
            CopyText(info.roomId, sizeof(info.roomId), user->roomId[0] != '\0' ? user->roomId : cb->joinInfo.roomId);
        }
        info.view = view.view;
        info.streamType = view.streamType;
        CopyText(info.userId, sizeof(info.userId), view.userId);
        info.adjustRes = view.disableAdjustRes;
        info.minReceiveContent = view.minResolution;
        ++written;
    }
    return written;
}

// Starts a new set-up-all and replaces the previous one. Users already online are watched at once;
// if others are missing, the complete request is kept for later passes.
uint32_t RtcServiceSetupAllRemoteViews(void *msg, uint32_t count, const RtcVideoRemoteView *views, uint32_t batch)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || (count != 0 && views == nullptr)) {
        Reply(msg, RTC_ERR_CODE_START_REMOTE_VIEW_FAIL);
        return 1;
    }
    count = count < RTC_WATCH_MAX_VIEWS ? count : RTC_WATCH_MAX_VIEWS;
    RtcRoomWatchState &state = cb->watch;
    (void)RtcRoomTimerRelease(&state.setupAllViewRetryTimer, "setup all view retry Timer");
    // Cleared before the new request is checked, so even a rejected request ends the waiting of
    // the previous one. Unfreezing lets the resolving step record offline users again.
    state.pendingViewCount = 0;
    state.offlineViewCount = 0;
    state.offlineViewTotal = 0;
    state.offlineViewsFrozen = 0;
    // Remembered so that later passes, which have no message, send in the same form.
    state.batchWatch = batch;
    // The check may correct entries and the caller's array is const, so the work is done on a
    // copy.
    RtcVideoRemoteView checked[RTC_WATCH_MAX_VIEWS];
    memset(checked, 0, sizeof(checked));
    if (count != 0) {
        memcpy(checked, views, sizeof(RtcVideoRemoteView) * count);
    }
    if (RtcServiceCheckRemoteView(count, checked) != 0) {
        Reply(msg, RTC_ERR_CODE_START_REMOTE_VIEW_FAIL);
        return 1;
    }
    auto *infos = static_cast<MediaCtrlWatchViewInfo *>(
        KAVO_MALLOC_ZERO(sizeof(MediaCtrlWatchViewInfo) * RTC_WATCH_MAX_VIEWS));
    if (infos == nullptr) {
        RTC_LOG_ERR("malloc failed %u", count);
        Reply(msg, RTC_ERR_CODE_START_REMOTE_VIEW_FAIL);
        return 1;
    }
    uint32_t resolved = 0;
    // A count of 0 skips the resolving and goes on to ApplyAll with an empty set.
    if (count != 0) {
        resolved = RtcServiceGetWatchViewInfo(count, checked, infos);
        // The whole request is stored, not just the missing part, because later passes apply the
        // complete set again. With 5 requested and 3 online, 3 are watched now and all 5 are kept.
        if (resolved < count) {
            memcpy(state.pendingViews, checked, sizeof(RtcVideoRemoteView) * count);
            state.pendingViewCount = count;
        }
        // With nobody online the request is answered as failed and no timer starts. The stored
        // request remains, so an arriving user can still cause it to be applied.
        if (resolved == 0) {
            KAVO_FREE(infos);
            Reply(msg, RTC_ERR_CODE_START_REMOTE_VIEW_FAIL);
            return 1;
        }
        if (resolved < count) {
            StartSetupAllRetryTimer(cb);
        }
    }
    const uint32_t ret = ApplyAll(cb->joinInfo.roomId, resolved, infos, batch);
    KAVO_FREE(infos);
    Reply(msg, ret);
    return ret;
}

uint32_t RtcServiceSetupAllRemoteView(void *msg)
{
    return SetupAllFromMsg(msg, 0);
}

// The 1 also reaches state.batchWatch, so later passes for this request use the digest form too.
uint32_t RtcServiceSetupAllRemoteViewForBatch(void *msg)
{
    return SetupAllFromMsg(msg, 1);
}

// Applies the stored request again. A retry value of 1 marks the last attempt and accepts missing
// users; with 0 the request waits until all of them are resolved.
uint32_t RtcServiceSetupRemoteAllViewRetryProcessFunc(uint32_t retry)
{
    RTC_LOG_INF("RtcServiceSetupRemoteAllViewSingleFunc");
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    RtcRoomWatchState &state = cb->watch;
    auto *infos = static_cast<MediaCtrlWatchViewInfo *>(
        KAVO_MALLOC_ZERO(sizeof(MediaCtrlWatchViewInfo) * RTC_WATCH_MAX_VIEWS));
    if (infos == nullptr) {
        RTC_LOG_ERR("malloc failed %u", state.pendingViewCount);
        return 1;
    }
    uint32_t resolved = 0;
    if (state.pendingViewCount != 0) {
        resolved = RtcServiceGetWatchViewInfo(state.pendingViewCount, state.pendingViews, infos);
        // With 5 stored and 4 online, retry 0 leaves the timer running and applies nothing, while
        // retry 1 releases the timer and applies the 4.
        const bool stop = resolved == state.pendingViewCount || retry == 1;
        if (stop) {
            (void)RtcRoomTimerRelease(&state.setupAllViewRetryTimer, "setup all view retry Timer");
        }
        // Also covers a last attempt that found nobody: the timer is gone by then and nothing is
        // sent.
        if (!stop || resolved == 0) {
            KAVO_FREE(infos);
            return 0;
        }
    }
    const uint32_t ret = ApplyAll(cb->joinInfo.roomId, resolved, infos, state.batchWatch);
    KAVO_FREE(infos);
    return ret;
}

// Strikes arrived users off the offline list, then applies the stored request again, through the
// retry method while the timer exists and directly afterwards.
void RtcServiceWatchArrivedViewUsers(const RtcAdaptNotifyStatusParam *status)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (status == nullptr || cb == nullptr) {
        return;
    }
    RtcRoomWatchState &state = cb->watch;
    // With no user awaited and no timer there is no request to complete, so ordinary status
    // updates end here.
    if (state.offlineViewCount == 0 && state.setupAllViewRetryTimer == nullptr) {
        return;
    }
    // Set before any resolving below and kept until the next set-up-all, so the entries cleared in
    // the loop are not recorded anew.
    state.offlineViewsFrozen = 1;
    bool matched = false;
    for (uint32_t i = 0; i < status->userCount; ++i) {
        const RtcRoomUser &entry = status->users[i];
        if (entry.status != RTC_ROOM_USER_ONLINE) {
            continue;
        }
        // The loop runs over the recorded total, not the remaining count, because struck entries
        // leave holes: after one of 3 users has arrived the count is 2, but the third slot must
        // still be searched.
        const uint32_t total = state.offlineViewTotal < RTC_WATCH_MAX_VIEWS ? state.offlineViewTotal
                                                                            : RTC_WATCH_MAX_VIEWS;
        for (uint32_t k = 0; k < total; ++k) {
            RtcVideoRemoteView &waiting = state.offlineViews[k];
            if (waiting.userId[0] != '\0' && strncmp(waiting.userId, entry.userId, RTC_WATCH_USER_ID_LEN) == 0) {
                // The empty id marks the entry as done. The search goes on, so a user requested
                // twice is struck off in both places.
                waiting.userId[0] = '\0';
                state.offlineViewCount = state.offlineViewCount > 0 ? state.offlineViewCount - 1 : 0;
                matched = true;
            }
        }
    }
    // While the retry timer runs, the requests are applied once all their
    // users are here (or when it fires); after it, each arrival applies them.
    if (state.setupAllViewRetryTimer != nullptr) {
        (void)RtcServiceSetupRemoteAllViewRetryProcessFunc(0);
        return;
    }
    // Without the timer, only the arrival of an awaited user is a reason to send again.
    if (!matched || state.pendingViewCount == 0) {
        return;
    }
    auto *infos = static_cast<MediaCtrlWatchViewInfo *>(
        KAVO_MALLOC_ZERO(sizeof(MediaCtrlWatchViewInfo) * RTC_WATCH_MAX_VIEWS));
    if (infos == nullptr) {
        RTC_LOG_ERR("malloc failed %u", state.pendingViewCount);
        return;
    }
    // Resolves the complete stored request, so users who were already watched stay part of the set
    // that is applied.
    const uint32_t resolved = RtcServiceGetWatchViewInfo(state.pendingViewCount, state.pendingViews, infos);
    if (resolved != 0) {
        (void)ApplyAll(cb->joinInfo.roomId, resolved, infos, state.batchWatch);
    }
    KAVO_FREE(infos);
}

// Handles waiting set-up-all requests first, then watches the online remote users of the update
// unless remote video is muted.
uint32_t RtcServiceAutoWatchRemoteUsers(const RtcAdaptNotifyStatusParam *status)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (status == nullptr || cb == nullptr) {
        return 1;
    }
    // Comes before the mute checks, so views the application asked for are applied even when
    // automatic watching is off.
    RtcServiceWatchArrivedViewUsers(status);
    const uint32_t defaultMuted = RtcRoomConfigGetDefaultMuteAllRemoteVideo();
    if (defaultMuted != 0 || cb->isMuteAllRemoteVideo != 0) {
        RTC_LOG_INF("default is muted: defaultMuteAllRemoteVideo[%u], isMuteAllRemoteVideo[%u]", defaultMuted,
                    cb->isMuteAllRemoteVideo);
        return 0;
    }
    if (status->userCount == 0) {
        return 0;
    }
    auto *infos =
        static_cast<MediaCtrlWatchViewInfo *>(KAVO_MALLOC_ZERO(sizeof(MediaCtrlWatchViewInfo) * status->userCount));
    if (infos == nullptr) {
        RTC_LOG_ERR("malloc failed %u", status->userCount);
        return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
    }
    // Advances only for users who have a stream; a slot filled for a user without one is reused by
    // the next.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < status->userCount; ++i) {
        const RtcRoomUser &entry = status->users[i];
        if (entry.status != RTC_ROOM_USER_ONLINE) {
            continue;
        }
        // The update's entry is only a copy of the user's state; the watch time has to be set on
        // the room's own record.
        RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(entry.userId);
        if (user == nullptr || RtcServiceIsLocalUser(entry.userId) != 0) {
            continue;
        }
        MediaCtrlWatchViewInfo &info = infos[kept];
        info = MediaCtrlWatchViewInfo{};
        (void)RtcServiceSetMediaRemoteView(&info, user);
        // The update's stream count decides between watching now and waiting, while the streams
        // themselves were copied from the room's record.
        if (entry.videoStreamCount != 0) {
            user->videoWatchTime = KAVO_GetTimeMs();
            ++kept;
            continue;
        }
        // Nothing to watch yet: the request is remembered with no platform view, and
        // RtcServiceWatchNewPushUsers takes it up once the user publishes.
        RtcVideoRemoteView view{};
        CopyText(view.userId, sizeof(view.userId), user->userId);
        view.streamType = info.streamType;
        view.disableAdjustRes = info.adjustRes;
        RtcServiceAddVideoWatchUser(user->userId, &view, sizeof(view));
    }
    const uint32_t ret = kept != 0 ? RtcServiceBatchWatch(infos, kept) : 0;
    KAVO_FREE(infos);
    return ret;
}

// Subscribes the audio of the online remote users of an update, but only in the subscribe mode and
// while remote audio is not muted.
uint32_t RtcServiceAutoSubscribeRemoteUsers(const RtcAdaptNotifyStatusParam *status)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (status == nullptr || cb == nullptr) {
        return 1;
    }
    // The getter's result is ignored, so this starting value decides if it sets nothing, and then
    // no one is subscribed.
    uint32_t mode = MEDIA_CTRL_AUDIO_MODE_TOP_THREE;
    (void)MediaCtrlGetRemoteAudioMode(cb->joinInfo.roomId, &mode);
    if (mode != MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE) {
        RTC_LOG_INF("remote audio mode not RTC_REMOTE_AUDIO_SUBSCRIBED, no need auto subscribe.");
        return 0;
    }
    const uint32_t defaultMuted = RtcRoomConfigGetDefaultMuteAllRemoteAudio();
    if (cb->isMuteAllRemoteAudio != 0 || defaultMuted != 0) {
        RTC_LOG_INF("isMuteAllRemoteAudio[%u], defaultMuteAllRemoteAudio[%u]", cb->isMuteAllRemoteAudio,
                    defaultMuted);
        return 0;
    }
    // Holds pointers to the room's own user records, so there is nothing to free.
    RtcRoomUser *users[kMaxSubscribed] = {};
    uint32_t n = 0;
    for (uint32_t i = 0; i < status->userCount; ++i) {
        const RtcRoomUser &entry = status->users[i];
        if (entry.status != RTC_ROOM_USER_ONLINE || RtcServiceIsLocalUser(entry.userId) != 0) {
            continue;
        }
        RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(entry.userId);
        if (user == nullptr) {
            continue;
        }
        // Users without an audio source are put on the waiting list. This test precedes the limit,
        // so they are remembered even when the array is already full.
        if (entry.audioSsrc == 0) {
            RtcServiceAddAudioSubscribeUser(user->userId);
            continue;
        }
        if (n >= kMaxSubscribed) {
            // The audio table holds 17 streams: further users of this
            // update are left for a later update.
            RTC_LOG_WARN("user beyond %u in one status update is not subscribed", kMaxSubscribed);
            continue;
        }
        user->audioSubscribeTime = KAVO_GetTimeMs();
        users[n++] = user;
    }
    RTC_LOG_INF("Auto subscribe user number[%u]", n);
    return n != 0 ? RtcServiceSubscribeRemoteAudio(users, n, 0, 0, 0) : 0;
}

// Starts the watches that were waiting for a stream. A user is taken only if a request was
// remembered, the entry reports at least one stream and the user is not watched yet.
uint32_t RtcServiceWatchNewPushUsers(const RtcAdaptStreamNotifyParam *entries, uint32_t count)
{
    if (entries == nullptr || count == 0) {
        return 0;
    }
    const char *roomId = RtcServiceGetRoomId();
    auto *infos = static_cast<MediaCtrlWatchViewInfo *>(KAVO_MALLOC_ZERO(sizeof(MediaCtrlWatchViewInfo) * count));
    if (infos == nullptr) {
        RTC_LOG_ERR("malloc failed %u", count);
        return RTC_ERR_CODE_MEMORY_NOT_ENOUGH;
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const RtcAdaptStreamNotifyParam &entry = entries[i];
        const char *userId = entry.head.userId;
        if (RtcServiceIsLocalUser(userId) != 0) {
            continue;
        }
        RTC_LOG_INF("check user[%.3s***] watch state, num[%d]", userId, entry.videoStreamNum);
        if (entry.videoStreamNum <= 0) {
            RTC_LOG_INF("no new video stream published!");
            continue;
        }
        RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(userId);
        const auto *request = static_cast<const RtcVideoRemoteView *>(RtcServiceFindVideoWatchUser(userId));
        if (user == nullptr || request == nullptr) {
            continue;
        }
        // Copied before the delete below, because the request pointer leads into the list entry
        // that is about to be removed.
        const RtcVideoRemoteView view = *request;
        // The request is used up here, even when the next check finds that the user is already
        // being watched.
        RtcServiceDeleteVideoWatchUser(userId);
        if (MediaCtrlUserInWatchStream(roomId, userId) != 0) {
            continue;
        }
        // The slot is taken only after the last check, so the kept infos lie without gaps at the
        // start of the array.
        MediaCtrlWatchViewInfo &info = infos[kept++];
        info.view = view.view;
        info.streamType = view.streamType;
        CopyText(info.userId, sizeof(info.userId), view.userId);
        info.adjustRes = view.disableAdjustRes;
        info.minReceiveContent = view.minResolution;
        // The streams come from the room's user record, not from the entry, so that record must
        // already hold the new streams when this method is called.
        RtcServiceCopyVideoStreams(&info.caps, user);
        CopyText(info.roomId, sizeof(info.roomId), user->roomId[0] != '\0' ? user->roomId : roomId);
        user->videoWatchTime = KAVO_GetTimeMs();
    }
    RTC_LOG_INF("start watch new push user, num[%u]", kept);
    // With nobody kept the result is 0 and no signal is sent.
    const uint32_t ret = kept != 0 ? RtcServiceBatchWatch(infos, kept) : 0;
    KAVO_FREE(infos);
    return ret;
}

}  // extern "C"
