// Room session: the steps of a successful join answer that follow the
// media: the join bookkeeping that makes the room joined, the completion of
// a rejoin, the media-state signals an anchor sends, and the default users
// whose streams the server agrees to deliver before they are seen online.
#include <cstring>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_conn_state_record.h"
#include "control_base/rtc_service_calls.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_users.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kMediaKindAudio = 2U;
constexpr uint32_t kMediaKindVideo = 3U;
constexpr uint32_t kStateOn = 1U;
constexpr uint32_t kStateOff = 2U;
// Exceeding this count only logs a warning. RtcServiceDefaultUserNotify still walks the whole
// list, so 5 entries give one warning and 5 notification attempts.
constexpr uint32_t kMaxDefaultUsers = 3U;
// The camera record of a join names the camera last switched to; before any
// switch the front camera, which captures by default.
constexpr uint32_t kDefaultCamera = 1U;
constexpr uint32_t kReportCurrentCamera = 0U;

}  // namespace

extern "C" {

// Returns 1 only when the room has no live control block. The tracking and route calls are best
// effort: their results are dropped or logged, so a failed one does not undo the join. This has to
// run before RtcServiceSendStateSignalOnJoinRoomRsp, which refuses a room that is not yet JOINED.
uint32_t RtcServiceProcessRecvJoinRspSucessDeal(const char *requestId)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    (void)RTC_ROOM_CALL(RtcServiceTrackDeviceList)();
    (void)RTC_ROOM_CALL(RtcServiceTrackDnsQuery)();
    (void)RTC_ROOM_CALL(RtcServiceTrackTCPTLSEstablished)();
    cb->joinTime = KAVO_GetTimeMs();
    (void)RTC_ROOM_CALL(RtcServiceTrackJoinRoom)(0, requestId == nullptr ? "" : requestId, "");
    uint32_t route = 0;
    const uint32_t ret = RTC_ROOM_CALL(RtcServiceGetMobileRoute)(&route);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceGetMobileRoute failed! Ret:%u", ret);
    }
    (void)RTC_ROOM_CALL(RtcServiceTrackMobileRoute)(route);
    (void)RTC_ROOM_CALL(RtcServiceTrackSwithCamera)(kDefaultCamera, kReportCurrentCamera, 0);
    // From here on RtcServiceSendPing and the media-state signals get past their status checks.
    RtcRoomCtrlCBSetStatus(cb, RTC_ROOM_STATUS_JOINED);
    if (cb->shareSoundEnabled != 0) {
        (void)RTC_ROOM_CALL(RtcServiceNotifyShareSound)(cb->joinInfo.roomId, 1);
    }
    return 0;
}

// Restores the watched streams, the remote audio and the screen share, in that order, before it
// reports the connection as up again. Failures of the first two are logged and do not stop the
// rest. The return value is that of the last call alone.
uint32_t RtcServiceProcessForReJoinSuccess(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr) {
        return 1;
    }
    if (cb->skipWatchAgain == 0) {
        const uint32_t ret = RTC_ROOM_CALL(RtcServiceWatchAgain)();
        if (ret != 0) {
            RTC_LOG_ERR("RtcServiceWatchAgain fail, Ret:%u", ret);
        }
    }
    // The skip holds for one rejoin: it is cleared whether or not the watch was skipped, so the
    // next rejoin watches again unless the flag is set anew.
    cb->skipWatchAgain = 0;
    const uint32_t ret = RTC_ROOM_CALL(RtcServiceSetRemoteAudioForRejoin)();
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetRemoteAudioForRejoin fail, Ret:%u", ret);
    }
    // The old status is saved and the field set to IDLE first, so the start call does not meet a
    // share that looks already running. A STARTED or START_PENDING share is started again; a
    // STOP_PENDING one simply ends at IDLE.
    const uint32_t share = cb->screenShareStatus;
    cb->screenShareStatus = RTC_SCREEN_SHARE_IDLE;
    if (share == RTC_SCREEN_SHARE_START_PENDING || share == RTC_SCREEN_SHARE_STARTED) {
        (void)RTC_ROOM_CALL(RtcServiceStartScreenShare)();
    }
    RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_CONNECTED, RTC_CONN_REASON_RECONNECTED);
    return RTC_ROOM_CALL(RtcSerivceRejoinSuccess)();
}

// Returns 1 outside JOINED, 0 for a player without sending anything, and otherwise the result of
// the video signal. The result of the audio signal is dropped.
uint32_t RtcServiceSendStateSignalOnJoinRoomRsp(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || cb->status != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_ERR("incorrect room status:%u", cb == nullptr ? 0U : cb->status);
        return 1;
    }
    if (cb->joinInfo.userInfo.role == RTC_ROOM_ROLE_PLAYER) {
        RTC_LOG_INF("player in rooms, no need to send media state signal!");
        return 0;
    }
    const uint32_t localAudio = g_mediaCfg.localAudioEnabled;
    const uint32_t localVideo = g_mediaCfg.localVideoEnabled;
    // Both device values are fixed at 1 and feed the log line only; the states sent below do not
    // depend on them.
    const uint32_t recordingDevice = 1;
    const uint32_t captureDevice = 1;
    RTC_LOG_INF("audio sending:%u, local audio:%u, recording device:%u, video sending:%u, local video:%u, "
                "capture device:%u",
                cb->isAudioSending, localAudio, recordingDevice, cb->isVideoSending, localVideo, captureDevice);
    (void)memset_s(cb->mediaStatusSent, sizeof(cb->mediaStatusSent), 0, sizeof(cb->mediaStatusSent));
    // On needs both the sending flag and the local switch. With isAudioSending 1 and
    // localAudioEnabled 0 the signal carries kStateOff, which is 2.
    const uint32_t audioState = (cb->isAudioSending != 0 && localAudio != 0) ? kStateOn : kStateOff;
    (void)RTC_ROOM_CALL(RtcServiceSendMediaStateSignal)(kMediaKindAudio, audioState);
    const uint32_t videoState = (cb->isVideoSending != 0 && localVideo != 0) ? kStateOn : kStateOff;
    const uint32_t ret = RTC_ROOM_CALL(RtcServiceSendMediaStateSignal)(kMediaKindVideo, videoState);
    // The flag follows the last video state that was sent successfully; a failed send leaves it as
    // it was.
    if (ret == 0) {
        cb->isVideoStoppedSentLastTime = videoState == kStateOff ? 1U : 0U;
    }
    return ret;
}

uint32_t RtcServiceDefaultUserStreamNotify(const char *roomId, const RtcDefaultUser *entry)
{
    if (roomId == nullptr || entry == nullptr) {
        return 1;
    }
    RtcNotifyAgreedStreamAvailableInfo info{};
    RtcRoomCopyText(info.roomId, sizeof(info.roomId), roomId);
    RtcRoomCopyText(info.userId, sizeof(info.userId), entry->userId);
    info.streamType = entry->streamType;
    RTC_ROOM_CALL(RtcServiceStatsSetInRoom)(1);
    RTC_LOG_INF("[user]default user, roomid:%s, streamType:%u", roomId, entry->streamType);
    return RtcServiceRoomMsgNotify(RTC_NOTIFY_AGREED_STREAM_AVAILABLE, 0, &info, sizeof(info));
}

// Takes over list->users: past the null check the array is freed and the count zeroed on both
// paths, so the caller must not use the entries afterwards. The list struct itself stays with the
// caller. A failed notification for one user does not keep that user from being recorded.
void RtcServiceDefaultUserNotify(const char *roomId, RtcDefaultUserList *list)
{
    if (list == nullptr) {
        RTC_LOG_INF("defaultUserList null");
        return;
    }
    if (list->count == 0 || list->users == nullptr) {
        RTC_LOG_INF("No default userList");
        KAVO_FREE_SET_NULL(&list->users);
        list->count = 0;
        return;
    }
    if (list->count > kMaxDefaultUsers) {
        RTC_LOG_WARN("Recv default userCount(%u) beyond MAX_DEFAULT_USER_NUM(%u)", list->count, kMaxDefaultUsers);
    }
    for (uint32_t i = 0; i < list->count; i++) {
        const RtcDefaultUser &entry = list->users[i];
        (void)RtcServiceDefaultUserStreamNotify(roomId, &entry);
        RtcRoomUser user{};
        RtcRoomCopyText(user.userId, sizeof(user.userId), entry.userId);
        RtcRoomCopyText(user.userName, sizeof(user.userName), entry.userName);
        RtcRoomCopyText(user.roomId, sizeof(user.roomId), entry.roomId);
        user.status = RTC_ROOM_USER_DEFAULT;
        (void)RtcServiceUpdateDefaultUser(&user, &user, 0);
    }
    // The entries are read by reference inside the loop, so the array can be freed only once the
    // loop has ended.
    KAVO_FREE_SET_NULL(&list->users);
    list->count = 0;
}

}  // extern "C"
