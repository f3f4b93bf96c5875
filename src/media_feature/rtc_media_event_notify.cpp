// Subscriptions and media features: media-control events turned into the
// application's notifies — first decoded frames with the time since the
// watch or subscription, decoded size changes, rendering, volumes of the
// room's speakers and of the local user, the loudest speaker, first local
// frames, SEI messages and the media connection state — and the volume
// report interval.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "dodada/rtc_msg_id.h"
#include "control_base/rtc_service_calls.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/events/media_ctrl_conn_state.h"
#include "control_base/media_ctrl_notify_records.h"
#include "control_base/rtc_stats_sink.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_media_state.h"
#include "room/rtc_room_neighbours.h"
#include "control_base/rtc_media_cfg_state.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Handlers take a raw record or value from media control, work out which user or room it concerns,
// fill a zeroed notify body and pass it to Post or PostWithoutRoom. Records that name a speaker
// just by audio stream uid are resolved by walking the active rooms. The walk copies room data
// under the handle lock, then moves the thread's current room from one to the next, because the
// user lookups work on that room. Elapsed times are counted from the watch and subscribe times
// kept in the user records.
constexpr uint32_t kBadRecord = 3U;
constexpr uint32_t kAllOnes = 0xFFFFFFFFU;
// While an echo test runs, a volume entry with this uid is taken as the local user's.
constexpr uint64_t kEchoTestStreamUid = 65535U;
// Sizes the pointer array in CopyActiveRooms and the ActiveRoom array its caller hands in.
// CopyActiveRooms is given no length, so the two must stay equal.
constexpr uint32_t kMaxRooms = 8U;
// Until the local user is seen, a volume report takes at most three users, which keeps the last of
// its kMaxEntries slots free for the local one.
constexpr uint32_t kMaxOthers = 3U;
constexpr uint32_t kMaxEntries = 4U;
// Payload bytes copied from an SEI record after its 8-byte stream uid, so a record must be
// readable for 8 + 501 = 509 bytes however short its message is.
constexpr size_t kSeiBytes = 501U;

// A failed post is logged here, at a level chosen from its code, and the code is still returned.
// Callers that drop the result rely on this log.
uint32_t Post(uint32_t id, const void *body, uint32_t len)
{
    const uint32_t ret = RtcServiceRoomMsgNotify(id, 0, body, len);
    if (ret != 0) {
        RTC_LOG(RtcServiceMsgFailLevel(ret), "RtcServiceMsgNotify fail, ret:%u", ret);
    }
    return ret;
}

// Same contract as Post, but through the call without a room; used for notifies about the local
// user and for SEI messages.
uint32_t PostWithoutRoom(uint32_t id, const void *body, uint32_t len)
{
    const uint32_t ret = RtcServiceMsgNotify(id, 0, body, len);
    if (ret != 0) {
        RTC_LOG(RtcServiceMsgFailLevel(ret), "RtcServiceMsgNotify fail, ret:%u", ret);
    }
    return ret;
}

// Disabled local audio counts as muted whatever the stream's own mute says: localAudioEnabled 0
// with localAudioStreamMuted 0 gives 1. Without a media configuration the answer is 0, not muted.
uint32_t LocalMuted()
{
    const RtcMediaConfig *cfg = RtcMediaConfigGet();
    if (cfg == nullptr) {
        return 0;
    }
    return cfg->localAudioEnabled == 0 ? 1U : cfg->localAudioStreamMuted;
}

// A muted user is reported with volume 0 whatever energy was measured: energy 40 with local audio
// disabled goes out as muted 1, volume 0.
void PostLocalVolume(uint8_t volume)
{
    RtcNotifyLocalVolumeChangeInfo info{};
    info.muted = LocalMuted();
    info.volume = info.muted != 0 ? 0U : volume;
    (void)PostWithoutRoom(RTC_NOTIFY_LOCAL_VOLUME_CHANGE, &info, sizeof(info));
}

// The remote user of the current room publishing the audio stream uid.
RtcRoomUser *FindByAudioStreamUid(uint64_t streamUid)
{
    RtcRoomUser **users = nullptr;
    uint16_t count = 0;
    RtcRoomUser *found = nullptr;
    // Uid 0 is refused before the lookup, since it would match a user whose audioStreamUid is
    // still 0.
    if (streamUid == 0 || RtcServiceGetAllRemoteUser(&users, &count) != 0 || count == 0) {
        return nullptr;
    }
    for (uint16_t i = 0; i < count && found == nullptr; i++) {
        if (users[i]->audioStreamUid == streamUid) {
            found = users[i];
        }
    }
    // The pointer array belongs to this function and is freed here. found points at a user record,
    // not into the array, so the free does not touch it.
    KAVO_FREE(users);
    return found;
}

// What a walk over the active rooms needs of each room's control block.
struct ActiveRoom {
    RtcRoomHandle handle;
    uint32_t role;
    char roomId[RTC_MAX_ROOM_ID_LEN];
    char userId[RTC_MAX_USER_ID_LEN];
};

// The rooms that are not idle, in slot order, copied under the handle
// lock: a connection destroyed on the application's thread clears its
// block under that lock while a media thread walks the rooms.
uint32_t CopyActiveRooms(ActiveRoom *active)
{
    RtcRoomHandleLock();
    RtcRoomCtrlCB *rooms[kMaxRooms] = {};
    const uint32_t n = RtcServiceGetAllRoomCtrlCB(rooms, kMaxRooms);
    uint32_t count = 0;
    for (uint32_t r = 0; r < n; r++) {
        // Skipped slots leave no gaps, because count advances just for rooms that are kept: with
        // slot 0 idle and slots 1 and 2 in use, the copies land at 0 and 1.
        if (rooms[r] == nullptr || rooms[r]->status == RTC_ROOM_STATUS_IDLE) {
            continue;
        }
        ActiveRoom &room = active[count++];
        room.handle = rooms[r]->handle;
        room.role = rooms[r]->joinInfo.userInfo.role;
        (void)strncpy_s(room.roomId, sizeof(room.roomId), rooms[r]->joinInfo.roomId, sizeof(room.roomId) - 1);
        (void)strncpy_s(room.userId, sizeof(room.userId), rooms[r]->joinInfo.userInfo.userId,
                        sizeof(room.userId) - 1);
    }
    RtcRoomHandleUnlock();
    return count;
}

// Makes every active room current in slot order and calls visit(room)
// until it returns true; the room then stays current. The visits run
// without the handle lock, on the copies.
template <typename Visit>
bool ForEachActiveRoom(Visit visit)
{
    ActiveRoom rooms[kMaxRooms] = {};
    const uint32_t n = CopyActiveRooms(rooms);
    for (uint32_t r = 0; r < n; r++) {
        // The lookups a visit makes take no room argument and work on the thread's current room,
        // so the handle has to be set before the visit.
        RtcRoomSetThreadLocalHandleNoLog(rooms[r].handle);
        if (visit(rooms[r])) {
            return true;
        }
    }
    // When no visit returned true, the thread stays on the last room visited, not the one it came
    // with. A caller that needs its old room must save and restore it, as
    // RtcServiceUserVolumeNotify does.
    return false;
}

// The user with the audio stream uid in any active room; that room is
// made current.
RtcRoomUser *FindInAllRooms(uint64_t streamUid)
{
    RtcRoomUser *user = nullptr;
    (void)ForEachActiveRoom([&](const ActiveRoom &) {
        user = FindByAudioStreamUid(streamUid);
        return user != nullptr;
    });
    return user;
}

// The volume report of one room; marks the entries found in it.
void ReportRoomVolumes(const ActiveRoom &room, const MediaCtrlUserVolumeInfo &record, uint32_t count, bool *found)
{
    RtcNotifyUsersVolumeReportInfo report{};
    uint32_t n = 0;
    bool localSeen = false;
    for (uint32_t i = 0; i < count; i++) {
        const MediaCtrlUserVolumeEntry &entry = record.entries[i];
        const RtcRoomUser *user = FindByAudioStreamUid(entry.userNo);
        // The lookup above covers remote users, so a miss may still be the local user. The uid
        // must be non-zero to match, as a local user without an audio stream uid must not claim an
        // entry.
        if (user == nullptr) {
            // The local user's own record, when the server listed it.
            const RtcRoomUser *self = RtcServiceFindLocalUserByUserId(room.userId);
            user = self != nullptr && self->audioStreamUid != 0 && self->audioStreamUid == entry.userNo ? self : nullptr;
        }
        // Last resort: no user record carries the uid, but media control may know it as an audio
        // stream of this room. The entry then counts as the local user's and is listed under
        // room.userId.
        const bool localStream = user == nullptr && MediaCtrlCheckAudioStreamUid(room.roomId, entry.userNo);
        if (user == nullptr && !localStream) {
            continue;
        }
        // Set before the slot limits apply, so an entry dropped for lack of space is not logged by
        // the caller as unknown. The array is shared by the whole walk: a uid missing in one room
        // may be found in another.
        found[i] = true;
        const bool local = localStream || (user != nullptr && (user->isLocal != 0 || RtcServiceIsLocalUser(user->userId) != 0));
        // A room joined as player posts no local volume notify, though its local entry can still
        // take a slot in the report.
        if (local && room.role != RTC_ROOM_ROLE_PLAYER) {
            PostLocalVolume(entry.energy);
        }
        if (n < kMaxEntries) {
            localSeen = localSeen || local;
            // localSeen is updated first, so the local entry itself may take the fourth slot.
            // Entries A, B, C, D, local give A, B, C, local, with D dropped at n = 3; entries
            // local, A, B, C, D give local, A, B, C.
            if ((!localSeen && n < kMaxOthers) || (localSeen && n < kMaxEntries)) {
                RtcUserVolumeInfo &slot = report.userVolumeInfo[n];
                const char *id = user != nullptr ? user->userId : room.userId;
                (void)strncpy_s(slot.userId, sizeof(slot.userId), id, sizeof(slot.userId) - 1);
                slot.volume = entry.energy;
                n++;
            }
        }
    }
    report.userNumber = n;
    // Copied from the record, not summed over the slots filled above. The report is posted even
    // when userNumber is 0.
    report.totalVolume = record.totalVolume;
    (void)Post(RTC_NOTIFY_USERS_VOLUME_REPORT, &report, sizeof(report));
}

// The pull record of a stream's first decoded frame (action 1).
void TrackFirstDataPull(const MediaCtrlVideoDecodeInfo &record)
{
    MediaCtrlDownStream stream{};
    stream.ssrc = record.ssrc;
    (void)strncpy_s(stream.userId, sizeof(stream.userId), record.userId,
                    strnlen(record.userId, sizeof(stream.userId) - 1));
    // An aux stream is recorded by ssrc and user id alone; streamUid and streamType stay zero and
    // are filled just for the video call below.
    if (record.isAux != 0) {
        if (RTC_SERVICE_CALL(RtcServiceTrackPullStreamAuxStats)(RTC_STATS_ACTION_FIRST_DATA, &stream) != 0) {
            RTC_LOG_ERR("call RtcServiceTrackPullStreamAuxStats fail");
        }
        return;
    }
    (void)snprintf(stream.streamUid, sizeof(stream.streamUid), "%" PRIu64, record.streamId);
    stream.streamType = record.streamType;
    if (RTC_SERVICE_CALL(RtcServiceTrackPullStreamVideoStats)(RTC_STATS_ACTION_FIRST_DATA, &stream) != 0) {
        RTC_LOG_ERR("call RtcServiceTrackPullStreamVideoStats fail");
    }
}

}  // namespace

extern "C" {

// The statistics calls come before the user lookup, so they are made even when the user is unknown
// (result 1) or no watch time is pending (result 0). The application is told once per recorded
// watch time.
uint32_t RtcServiceRecvVideoDecodeSuccess(void *data)
{
    const auto *record = static_cast<const MediaCtrlVideoDecodeInfo *>(data);
    if (record == nullptr) {
        return kBadRecord;
    }
    // Read before the statistics work, so the time that work takes is not counted in elapsed.
    const uint64_t now = KAVO_GetTimeMs();
    if (record->isAux == 0) {
        // Closes the join's wait for its first remote frame (once per join call).
        (void)RTC_STATS_SINK(RtcServiceTrackFirstFrameDecoded)(now);
    }
    TrackFirstDataPull(*record);
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    RtcNotifyFirstRemoteVideoDecodedInfo info{};
    (void)strncpy_s(info.roomId, sizeof(info.roomId), cb == nullptr ? "" : cb->joinInfo.roomId,
                    sizeof(info.roomId) - 1);
    (void)strncpy_s(info.userId, sizeof(info.userId), record->userId, sizeof(info.userId) - 1);
    info.width = record->width;
    info.height = record->height;
    if (record->isAux == 0) {
        // The two spans from the watch of the main stream to this frame.
        MediaCtrlDownStream down{};
        // Uses the room id copied into info above, so that copy must come first. The id is empty
        // when the thread has no room control block.
        MediaCtrlGetFirstFrameDownStreamInfo(info.roomId, record->userId, &down);
        (void)RTC_STATS_SINK(RtcServiceTrackFirstFrame)(&down);
    }
    RtcRoomUser *user = RtcServiceFindLocalUserByUserId(record->userId);
    if (user == nullptr) {
        RTC_LOG_ERR("RtcServiceGetUserInfoByUserId fail, handle:%d", (int)RtcRoomGetThreadLocalHandle());
        return 1;
    }
    // Main and aux streams have separate watch times, so the first frame of one does not use up
    // the other's. The reference lets the chosen field be cleared in place.
    uint64_t &start = record->isAux != 0 ? user->subStreamWatchTime : user->videoWatchTime;
    const uint64_t startTime = start;
    // Clearing the time marks this watch as answered; a later record finds 0 and returns without a
    // notify until a new watch time is stored.
    start = 0;
    if (startTime == 0) {
        RTC_LOG_INF("subscribeTime is zero, do not need notify APP first remote video decode, isAux:%d, height:%u, "
                    "width:%u",
                    (int)record->isAux, record->height, record->width);
        return 0;
    }
    // A watch time of 10000 and a frame at 10350 give 350. The 64-bit difference is narrowed to
    // the 32-bit field.
    info.elapsed = (uint32_t)(now - startTime);
    const uint32_t ret = Post(record->isAux != 0 ? RTC_NOTIFY_FIRST_REMOTE_SUBSTREAM_DECODED
                                                 : RTC_NOTIFY_FIRST_REMOTE_VIDEO_DECODED,
                              &info, sizeof(info));
    RTC_LOG_INF("remote decode success, width:%u, height:%u, elapsed:%u, isAux:%d", info.width, info.height,
                info.elapsed, (int)record->isAux);
    return ret;
}

uint32_t RtcServiceVideoSizeChanged(void *data)
{
    const auto *record = static_cast<const MediaCtrlVideoDecodeInfo *>(data);
    if (record == nullptr) {
        return kBadRecord;
    }
    // Size changes of the aux stream are not told to the application; 0 reports them as handled.
    if (record->isAux != 0) {
        return 0;
    }
    RtcNotifyVideoSizeChangedInfo info{};
    // The count of size - 1 makes an overlong id get cut to fit instead of refused. A copy that
    // fails all the same ends the handler without a notify.
    const int copied = strncpy_s(info.userId, sizeof(info.userId), record->userId, sizeof(info.userId) - 1);
    if (copied != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", copied);
        return kBadRecord;
    }
    info.width = record->width;
    info.height = record->height;
    RTC_LOG_INF("video size changed, width:%u, height:%u", info.width, info.height);
    return Post(RTC_NOTIFY_VIDEO_SIZE_CHANGED, &info, sizeof(info));
}

uint32_t RtcServiceRenderSuccess(void *data)
{
    const auto *record = static_cast<const MediaCtrlRenderInfo *>(data);
    if (record == nullptr) {
        // A null record answers all ones here, where the decode handlers answer 3 and the volume
        // and SEI handlers 1.
        return kAllOnes;
    }
    RtcNotifyRenderSuccessInfo info{};
    const int copied = strncpy_s(info.userId, sizeof(info.userId), record->userId, sizeof(info.userId) - 1);
    // Unlike in RtcServiceVideoSizeChanged, a failed copy is just logged and the notify is still
    // posted.
    if (copied != 0) {
        RTC_LOG_ERR("secure func strcpy_s failed, %d", copied);
    }
    info.isAux = record->isAux;
    const uint32_t ret = Post(RTC_NOTIFY_RENDER_SUCCESS, &info, sizeof(info));
    RTC_LOG_INF("RtcServiceRenderSuccess");
    return ret;
}

// The notify body is the bare 32-bit elapsed value, with no struct around it.
uint32_t RtcServiceFirstLocalAudioFrameNotify(uint32_t elapsed)
{
    RTC_LOG_INF("RtcServiceFirstLocalAudioFrameNotify, elapsed[%u]", elapsed);
    return PostWithoutRoom(RTC_NOTIFY_FIRST_LOCAL_AUDIO_FRAME, &elapsed, sizeof(elapsed));
}

uint32_t RtcServiceFirstLocalVideoFrameNotify(uint32_t elapsed)
{
    return PostWithoutRoom(RTC_NOTIFY_FIRST_LOCAL_VIDEO_FRAME, &elapsed, sizeof(elapsed));
}

uint32_t RtcServiceUserVolumeNotify(void *data)
{
    const auto *record = static_cast<const MediaCtrlUserVolumeInfo *>(data);
    if (record == nullptr) {
        return 1;
    }
    // The count comes with the record and later indexes found, which has
    // MEDIA_CTRL_USER_VOLUME_ENTRIES slots, so it is capped at that number.
    const uint32_t count = record->count < MEDIA_CTRL_USER_VOLUME_ENTRIES ? record->count : MEDIA_CTRL_USER_VOLUME_ENTRIES;
    // During an echo test no room is consulted: the entry with the echo uid goes out as the local
    // volume and no per-room report is posted.
    if (MediaCtrlIsEchoTestRunning() != 0) {
        for (uint32_t i = 0; i < count; i++) {
            if (record->entries[i].userNo == kEchoTestStreamUid) {
                PostLocalVolume(record->entries[i].energy);
            } else {
                RTC_LOG_WARN("cannot found userInfo streamUid:%llu", (unsigned long long)record->entries[i].userNo);
            }
        }
        return 0;
    }
    bool found[MEDIA_CTRL_USER_VOLUME_ENTRIES] = {};
    const RtcRoomHandle current = RtcRoomGetThreadLocalHandle();
    (void)ForEachActiveRoom([&](const ActiveRoom &room) {
        ReportRoomVolumes(room, *record, count, found);
        // Returning false keeps the walk going, since one record may hold speakers of several
        // rooms and each active room gets its own report.
        return false;
    });
    // The walk has changed the thread's current room; the caller's room is put back before
    // returning.
    RtcRoomSetThreadLocalHandleNoLog(current);
    for (uint32_t i = 0; i < count; i++) {
        if (!found[i]) {
            RTC_LOG_WARN("cannot found userInfo streamUid:%llu", (unsigned long long)record->entries[i].userNo);
        }
    }
    return 0;
}

uint32_t RtcServiceFirstRemoteAudioDecodedNotify(uint64_t streamUid)
{
    RtcRoomUser *user = FindInAllRooms(streamUid);
    if (user == nullptr) {
        RTC_LOG_ERR("cannot found userInfo streamUid:%llu", (unsigned long long)streamUid);
        return 1;
    }
    // Without a subscribe time there is nothing to measure from, so no notify is posted. Unlike
    // the video watch times, this one is not cleared here: a second call for the same stream posts
    // again with a longer span.
    if (user->audioSubscribeTime == 0) {
        RTC_LOG_INF("user not subscribe audio, not match right AudioMode");
        return 1;
    }
    const uint64_t now = KAVO_GetTimeMs();
    RtcNotifyFirstRemoteAudioDecodedInfo info{};
    (void)strncpy_s(info.userId, sizeof(info.userId), user->userId, sizeof(info.userId) - 1);
    info.elapsed = (uint32_t)(now - user->audioSubscribeTime);
    RTC_LOG_INF("user streamUid[%llu] audio subscribe time: %llu, first audio notify time: %llu",
                (unsigned long long)streamUid, (unsigned long long)user->audioSubscribeTime, (unsigned long long)now);
    const uint32_t ret = Post(RTC_NOTIFY_FIRST_REMOTE_AUDIO_DECODED, &info, sizeof(info));
    RTC_LOG_INF("RtcServiceFirstRemoteAudioDecodedNotify leave, ret = %d", (int)ret);
    return ret;
}

// Connected and failed states are told to the application. The value passed on to the signal
// channel tracking is 1 for connected and for state 3, and 0 otherwise.
uint32_t RtcServiceMediaConnStateChangeNotify(uint32_t state, uint32_t)
{
    RtcNotifyMediaConnStateChangeInfo info{};
    bool notify = false;
    uint32_t tracking = 0;
    uint32_t ret = 0;
    if (state == MEDIA_CTRL_CONN_CONNECTED) {
        notify = true;
        tracking = 1;
        info.reason = 0;
        (void)strncpy_s(info.desc, sizeof(info.desc), "media connected", sizeof(info.desc) - 1);
    } else if (state == MEDIA_CTRL_CONN_FAILED) {
        notify = true;
        info.reason = 1;
        (void)strncpy_s(info.desc, sizeof(info.desc), "connect media failed, no reasponse",
                        sizeof(info.desc) - 1);
    } else if (state == 3) {
        // Tracked like the connected state, but notify stays false, so the application hears
        // nothing of it.
        tracking = 1;
    }
    info.state = state;
    if (notify) {
        ret = Post(RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE, &info, sizeof(info));
    }
    if (state == MEDIA_CTRL_CONN_FAILED) {
        // The rejoin is sent as an asynchronous message for the current room's handle, after the
        // application's notify. Its result replaces that of the post, whose failure Post has
        // already logged.
        ret = RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_START_REJOIN, RtcRoomGetThreadLocalHandle(), 0, 0, 0,
                                              nullptr, 0);
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceMsgAsynSend RTC_SERVICE_MSG_START_REJOIN fail, ret:%u", ret);
        }
    }
    (void)RTC_ROOM_CALL(RtcServiceTrackSignalChannel)(1, tracking);
    RTC_LOG_INF("RtcServiceMediaConnStateChangeNotify end, state[%u] needNotify[%u]", state, notify ? 1U : 0U);
    return ret;
}

uint32_t RtcServiceStartEncoderNotify(void *data)
{
    // A thread with no current room takes the joiner's before the statistics call. The handle is
    // not reset afterwards, so later calls on this thread keep that room.
    if (RtcRoomGetThreadLocalHandle() == RTC_ROOM_HANDLE_NONE) {
        RtcRoomSetThreadLocalHandle(RtcRoomHandleFindJoiner());
    }
    return RTC_STATS_SINK(RtcServiceTrackStartEncoder)(data);
}

uint32_t RtcServiceSeiSendMsgSuccess(void *data, uint32_t length)
{
    return PostWithoutRoom(RTC_NOTIFY_SEISENDMSGSUCCESS, data, length);
}

uint32_t RtcServiceSEIRecvMsg(void *data)
{
    const auto *record = static_cast<const uint8_t *>(data);
    if (record == nullptr) {
        return 1;
    }
    // The record opens with the stream uid in host byte order. It is copied out because a byte
    // buffer need not be aligned for a uint64_t read.
    uint64_t streamUid = 0;
    (void)memcpy_s(&streamUid, sizeof(streamUid), record, sizeof(streamUid));
    const RtcRoomUser *user = FindInAllRooms(streamUid);
    if (user == nullptr) {
        RTC_LOG_ERR("cannot found userInfo streamUid:%llu", (unsigned long long)streamUid);
        return 1;
    }
    RtcNotifySeiRecvMsgInfo info{};
    (void)strncpy_s(info.userId, sizeof(info.userId), user->userId, sizeof(info.userId) - 1);
    (void)memcpy_s(info.data, sizeof(info.data), record + sizeof(streamUid), kSeiBytes);
    return PostWithoutRoom(RTC_NOTIFY_SEIRECVMSG, &info, sizeof(info));
}

uint32_t RtcServiceVoiceActivatedStreamIdChanged(void *data)
{
    if (data == nullptr) {
        return 1;
    }
    uint64_t streamId = 0;
    (void)memcpy_s(&streamId, sizeof(streamId), data, sizeof(streamId));
    // The lookups below take the stream id as decimal text. A 64-bit value has at most 20 digits,
    // so it fits with its terminator.
    char text[65] = {};
    (void)snprintf(text, sizeof(text), "%" PRIu64, streamId);
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    const RtcRoomUser *user = RtcServiceFindOnLineLocalUserByStreamId(text);
    RTC_LOG_INF("RtcServiceFindOnLineLocalUserByStreamId  streamId:%llu,streamIdStr:%s", (unsigned long long)streamId,
                text);
    const char *userId = nullptr;
    if (user != nullptr) {
        userId = user->userId;
    } else if (MediaCtrlUpStreamCapsExistStreamId(cb->joinInfo.roomId, text) != 0) {
        userId = cb->joinInfo.userInfo.userId;
    } else {
        // The stream belongs to neither a known user nor this room's own up streams: no notify,
        // and the stored voiceActivatedUserId keeps its last value.
        return 0;
    }
    (void)strncpy_s(cb->voiceActivatedUserId, sizeof(cb->voiceActivatedUserId), userId,
                    sizeof(cb->voiceActivatedUserId) - 1);
    // The body is the id text with its terminator, hence the + 1: "alice" is posted as 6 bytes.
    return Post(RTC_NOTIFY_VOICE_ACTIVATED_USERID_CHANGED, cb->voiceActivatedUserId,
                (uint32_t)strlen(cb->voiceActivatedUserId) + 1);
}

// The interval is passed on unchecked and not stored here; the result is media control's own.
uint32_t RtcServiceSetVolumeNotifyInterval(uint32_t intervalMs)
{
    return MediaCtrlSetVolumeNofityInterval(intervalMs);
}

}  // extern "C"
