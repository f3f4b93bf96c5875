// Service initialisation on the main thread and the routing of transport,
// signalling and media-control events to their handlers.
#include "service/rtc_service_entry.h"

#include <atomic>
#include <cstring>

#include "control_base/rtc_request_list.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_body.h"
#include "service/rtc_media_notify_post.h"
#include "service/rtc_service_ops.h"
#include "service/rtc_user_name.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Up only between the end of RtcServiceInit and the end of RtcServiceUnInit. It is atomic so that
// RtcServiceGetSDKStatus can read it from another thread. Testing and changing it are separate
// steps, so init and uninit themselves count on running on one thread.
std::atomic<uint32_t> g_sdkStatus{RTC_SDK_STATUS_DOWN};

// Results of the routing that the handlers do not give.
constexpr uint32_t kRouteFailed = 1;
// Result of a subscription response that reports success yet lists neither video nor audio
// upstreams.
constexpr uint32_t kNoUpstreams = 7;

// Media-control event types.
enum MediaCtrlEvent : uint32_t {
    // The numbers are the event types the media layer passes in, so they are an interface:
    // renumbering one would route its event to another handler.
    kEvWatchResponse = 0,
    kEvVideoDecodeSuccess = 1,
    kEvSendWatch = 2,
    kEvDotdata0 = 3,
    kEvDotdata1 = 4,
    kEvDeviceState = 5,
    kEvAudioVolume = 6,
    kEvEarpieceMode = 7,
    kEvMobileDeviceState = 8,
    kEvDotdata2 = 9,
    // There is no enumerator for 10; an event of that type ends in the router's default and yields
    // 0.
    kEvMediaException = 11,
    kEvStartEncoder = 12,
    kEvStartCapture = 13,
    // The types 14 to 17 are also used as a range by IsQuietMediaEvent. A type placed between them
    // would lose its enter line as well.
    kEvAudioStat = 14,
    kEvVideoStat = 15,
    kEvDataStat = 16,
    kEvUserVolume = 17,
    kEvAudioDefaultDevice = 18,
    kEvAudioFilePlayFin = 19,
    kEvHowlFlag = 20,
    kEvVideoUpStreams = 21,
    kEvLocalAudioState = 22,
    kEvLocalVideoState = 23,
    kEvVoiceActivated = 24,
    kEvRenderSuccess = 25,
    kEvFirstRemoteAudio = 26,
    kEvFirstLocalAudio = 27,
    kEvFirstLocalVideo = 28,
    kEvMediaConnState = 29,
    kEvPushStream = 30,
    kEvPullStreamVideo = 31,
    kEvPullStreamAudio = 32,
    kEvVideoSize = 33,
    kEvSeiSendSuccess = 34,
    kEvSeiRecv = 35,
    kEvStartRtmp = 36,
    kEvUpdateRtmp = 37,
    kEvStopRtmp = 38,
};

// Events whose enter line is not written (the frequent statistics events).
bool IsQuietMediaEvent(uint32_t type)
{
    // Covers audio, video and data statistics and the user volume, 14 to 17 with both ends
    // included. Types 13 and 18 are logged.
    return type >= kEvAudioStat && type <= kEvUserVolume;
}

// Reads the first four bytes of an event's data, or 0 when there is none. Non-null data must hold
// at least four bytes, as no length is available to check.
uint32_t FirstWord(const void *data)
{
    // Copying bytewise avoids any demand on the alignment of the data.
    uint32_t word = 0;
    if (data != nullptr) {
        (void)memcpy_s(&word, sizeof(word), data, sizeof(word));
    }
    return word;
}

// Like FirstWord, but for a full eight-byte uid; a missing record gives uid 0.
uint64_t Uid64(const void *data)
{
    uint64_t uid = 0;
    if (data != nullptr) {
        (void)memcpy_s(&uid, sizeof(uid), data, sizeof(uid));
    }
    return uid;
}

// An array member of a response body with at least one element.
bool HasNonEmptyArray(const RtcJson *root, const char *key)
{
    // A response may come without a parsed document; it then counts as having no streams.
    if (root == nullptr) {
        return false;
    }
    const RtcJson *body = RtcJsonGetObjectItem(root, "body");
    // The array is looked up inside "body" when that member exists and at the top level otherwise.
    // A body without the key is not followed by a second try at the top level.
    const RtcJson *parent = body != nullptr ? body : root;
    const RtcJson *item = RtcJsonGetObjectItem(parent, key);
    // A member of another type and an empty array both count as absent, which lets the caller go
    // on to its next choice.
    return item != nullptr && item->type == RTC_JSON_ARRAY && RtcJsonGetArraySize(item) > 0;
}

// Hands a media event to its operation on the calling thread. The current room must be set
// beforehand, as RtcServiceProcessMediaCtrlNotify does, because no room is passed along. The
// router neither checks nor frees data.
uint32_t RouteMediaCtrlEvent(uint32_t type, uint32_t value, void *data, uint32_t extra)
{
    const RtcServiceOps *ops = RtcServiceGetOps();
    switch (type) {
        case kEvWatchResponse: return ops->RtcServiceWatchResponseNotify(data);
        case kEvVideoDecodeSuccess: return ops->RtcServiceRecvVideoDecodeSuccess(data);
        case kEvSendWatch: return ops->RtcServiceSendWatchMsg(data);
        // Three event types share one operation, told apart by its first argument: 3 gives 0, 4
        // gives 1 and 9 gives 2.
        case kEvDotdata0: return ops->RtcServiceMediaDotdataDispatch(0, data);
        case kEvDotdata1: return ops->RtcServiceMediaDotdataDispatch(1, data);
        case kEvDotdata2: return ops->RtcServiceMediaDotdataDispatch(2, data);
        case kEvDeviceState: return ops->RtcServiceDeviceStateChanged(data);
        case kEvAudioVolume: return ops->RtcServiceAudioVolumeChanged(data);
        case kEvEarpieceMode: return ops->RtcServiceEarpieceModeChanged(value);
        case kEvMobileDeviceState: return ops->RtcServiceMobileDeviceStateNotify(value);
        case kEvMediaException: return ops->RtcServiceTrackMediaException(data);
        case kEvStartEncoder: return ops->RtcServiceStartEncoderNotify(data);
        case kEvStartCapture: return ops->RtcServiceTrackStartCapture(data);
        case kEvAudioStat: return ops->RtcServiceAudioStatNotify(data);
        case kEvVideoStat: return ops->RtcServiceVideoStatNotifyDisPatch(data);
        case kEvDataStat: return ops->RtcServiceDataStatNotify(data);
        case kEvUserVolume: return ops->RtcServiceUserVolumeNotify(data);
        case kEvAudioDefaultDevice: return ops->RtcServiceAudioDefaultDeviceChanged(value, data);
        case kEvAudioFilePlayFin: return ops->RtcServiceAudioFilePlayFin(value);
        case kEvHowlFlag: return ops->RtcServiceHowlFlagNotify(data);
        case kEvVideoUpStreams: return ops->RtcServiceVideoUpStreamsChange(value, data);
        case kEvLocalAudioState: return ops->RtcServiceLocalAudioStateChanged(data);
        case kEvLocalVideoState: return ops->RtcServiceLocalVideoStateChanged(data);
        case kEvVoiceActivated: return ops->RtcServiceVoiceActivatedStreamIdChanged(data);
        case kEvRenderSuccess: return ops->RtcServiceRenderSuccess(data);
        // The whole 64-bit stream uid names the user: two users may share
        // its low word.
        case kEvFirstRemoteAudio: return ops->RtcServiceFirstRemoteAudioDecodedNotify(Uid64(data));
        case kEvFirstLocalAudio: return ops->RtcServiceFirstLocalAudioFrameNotify(value);
        case kEvFirstLocalVideo: return ops->RtcServiceFirstLocalVideoFrameNotify(value);
        // Two numbers arrive by different ways here, one as the event's value and one as the first
        // word of its data. Without data the second is 0.
        case kEvMediaConnState: return ops->RtcServiceMediaConnStateChangeNotify(value, FirstWord(data));
        case kEvPushStream: return ops->RtcServiceTrackPushStreamMsg(data);
        case kEvPullStreamVideo: return ops->RtcServiceTrackPullStreamVideoStats(1, data);
        case kEvPullStreamAudio: return ops->RtcServiceTrackPullStreamAudio(1, data);
        case kEvVideoSize: return ops->RtcServiceVideoSizeChanged(data);
        // The only case that uses extra; for the other events it is dropped.
        case kEvSeiSendSuccess: return ops->RtcServiceSeiSendMsgSuccess(data, extra);
        case kEvSeiRecv: return ops->RtcServiceSEIRecvMsg(data);
        // The three publish-stream events report 0 whatever their operation returns, so the media
        // layer does not see a failure of theirs.
        case kEvStartRtmp: (void)ops->RtcServiceStartRtmp(data); return 0;
        case kEvUpdateRtmp: (void)ops->RtcServiceUpdateRtmp(data); return 0;
        case kEvStopRtmp: (void)ops->RtcServiceStopRtmp(data); return 0;
        // An unknown type is ignored and looks like success to the sender.
        default: return 0;
    }
}

// Takes the pending request with the id out of the current room's list;
// RTC_REQUEST_KIND_NONE when there is none (then *body is null).
uint32_t TakePendingRequest(const char *requestId, void **body)
{
    *body = nullptr;
    // The list belongs to the current room, so the room has to be made current before a response
    // or timeout is looked up. Without a live room nothing can be pending.
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || requestId == nullptr) {
        return RTC_REQUEST_KIND_NONE;
    }
    // The length is bounded by RTC_REQUEST_ID_LEN, so an id without a terminator is not read
    // beyond that. The caller owns the body it receives and must free it. As the entry leaves the
    // list, a response and a timeout for the same id cannot both be handled.
    return RtcServiceGetTypeByRequestId(requestId, static_cast<uint32_t>(strnlen(requestId, RTC_REQUEST_ID_LEN)),
                                        &cb->requestList, body);
}

}  // namespace

extern "C" {

// Brings the layers up in order: media control, adapter, network, statistics, then the callbacks
// between them. Only the first two are essential; their failure returns 1 and leaves the status
// down, so init can be tried again.
uint32_t RtcServiceInit(void)
{
    const RtcServiceOps *ops = RtcServiceGetOps();
    RTC_LOG_DBG("RtcServiceInit enter");
    // A repeated call does no work and returns 0, so callers may treat it as success.
    if (g_sdkStatus.load() != RTC_SDK_STATUS_DOWN) {
        RTC_LOG_WARN("RTC SDK status(%d) not right", static_cast<int>(g_sdkStatus.load()));
        return 0;
    }
    // The first step, so a failure here has nothing to undo.
    uint32_t ret = ops->MediaCtrlInit(1);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlInit fail, ret:%u", ret);
        return 1;
    }
    RTC_LOG_DBG("MediaCtrlInit ok");
    ret = ops->RtcAdapterInit();
    // Media control is already up at this point and has to be taken down again, or a later attempt
    // would initialise it a second time.
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterInit fail, ret:%u", ret);
        (void)ops->MediaCtrlUnInit();
        return 1;
    }
    RTC_LOG_DBG("RtcAdapterInit ok");
    (void)ops->RtcServiceNetworkInit();
    ops->RtcServiceStatsResetGlobals();
    // Statistics are optional: a failure is logged and the service still comes up.
    ret = ops->rtcStatsInit();
    if (ret != 0) {
        RTC_LOG_ERR("rtcStatsInit fail, ret:%u", ret);
    } else {
        RTC_LOG_DBG("rtcStatsInit ok");
    }
    // Callbacks are registered only after both layers are initialised. The first two merely post
    // to the main thread; the third does the routing by room and category.
    ops->RtcAdapterRegisterNetWorkMsgNotify(&RtcServiceTransMsgSendCallBack);
    ops->RtcAdapterRegisterTimerMsgNotify(&RtcServiceTransTimerCallBack);
    ops->RtcAdapterRegisterServiceMsgNotiy(&RtcServiceProcessTransNotify);
    // Two different steps of a media event: the forward function posts it to the main thread, and
    // the service callback routes it to its handler with the event's room current.
    ops->MediaCtrlSetMediaNotifyForwardFunc(&RtcServiceMediaCtrlCallback);
    ops->MediaCtrlSetServiceNotifyCallback(&RtcServiceProcessMediaCtrlNotify);
    ops->MediaCtrlSetTraceCallbacks(&RtcServiceTrackCallMediaApi, &RtcServiceTrackMediaOnNotifyCallBack);
    // Set last, so that a status of up means the callbacks are in place.
    g_sdkStatus = RTC_SDK_STATUS_UP;
    RTC_LOG_DBG("RtcServiceInit leave");
    return 0;
}

// Takes the layers down. Unlike init it never stops halfway: a failing step is logged and the next
// one still runs, so that as much as possible is released.
uint32_t RtcServiceUnInit(void)
{
    const RtcServiceOps *ops = RtcServiceGetOps();
    // Covers both a call before init and a second uninit; neither touches the layers.
    if (g_sdkStatus.load() != RTC_SDK_STATUS_UP) {
        RTC_LOG_WARN("RTC SDK status(%d) not right", static_cast<int>(g_sdkStatus.load()));
        return 0;
    }
    RTC_LOG_DBG("RtcServiceUnInit enter");
    // The adapter goes down before media control, the reverse of the order in which they came up.
    uint32_t ret = ops->RtcAdapterUnInit();
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterUnInit fail, ret:%u", ret);
    } else {
        RTC_LOG_DBG("RtcAdapterUnInit OK");
    }
    (void)ops->RtcServiceNetworkUnInit();
    ret = ops->MediaCtrlUnInit();
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlUnInit fail, ret:%u", ret);
    } else {
        RTC_LOG_DBG("MediaCtrlUnInit OK");
    }
    ops->RtcServiceStatsClearDnsQueryTime();
    // Kept in a variable of its own because it becomes the return value at the end.
    const uint32_t statsRet = ops->rtcStatsUninit();
    if (statsRet != 0) {
        RTC_LOG_ERR("rtcStatsUninit fail, ret:%u", statsRet);
    } else {
        RTC_LOG_DBG("rtcStatsUninit OK");
    }
    (void)ops->RtcServiceClearDeviceInfo();
    // The status goes down even if a step failed, which allows a new RtcServiceInit.
    g_sdkStatus = RTC_SDK_STATUS_DOWN;
    RTC_LOG_DBG("RtcServiceUnInit leave");
    // Reports the statistics result alone; failures of the adapter and of media control appear in
    // the log only.
    return statsRet;
}

RtcErrorCode RtcServiceGetSDKStatus(uint32_t *status)
{
    // On null nothing is written and an error is returned; otherwise the value is a snapshot that
    // may change right after.
    if (status == nullptr) {
        RTC_LOG_ERR("status is null!");
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    *status = g_sdkStatus.load();
    return 0;
}

void RtcServiceSetAudioScheme(uint32_t scheme)
{
    // Passed straight through, without looking at the SDK status and without a result.
    RTC_OPS(MediaCtrlSetAudioScheme)(scheme);
}

// Moves a network event from the adapter to the main thread. The three numbers become param1 to
// param3, and the row for this id hands them in the same order to RtcServiceProcessTransNotifyMsg.
RtcErrorCode RtcServiceTransMsgSendCallBack(uint32_t msgType, uint32_t linkId, uint32_t eventKind,
                                            const void *payload, uint32_t length)
{
    const uint32_t ret =
        RtcServiceMsgAsynSend(RTC_SERVICE_MSG_TRANS_NOTIFY, msgType, linkId, eventKind, payload, length);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgAsynSend fail, ret:%u", ret);
    }
    return ret;
}

// Moves a signalling timer to the main thread. The link id has to travel as param2, because
// TransTimer finds the room to hold by that field.
RtcErrorCode RtcServiceTransTimerCallBack(uint32_t value, uint32_t signalLinkId, uint32_t timerKind)
{
    const uint32_t ret =
        RtcServiceMsgAsynSend(RTC_SERVICE_MSG_TRANS_TIMER_NOTIFY, value, signalLinkId, timerKind, nullptr, 0);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgAsynSend fail, ret:%u", ret);
    }
    return ret;
}

// Forwards a media event to the main thread in one of two forms: small data goes into the message
// itself, bulky data is copied to the heap and only the pointer is sent.
RtcErrorCode RtcServiceMediaCtrlCallback(uint32_t eventType, uint32_t value, void *data, uint32_t length)
{
    void *copy = nullptr;
    const uint32_t bulky = RTC_OPS(MediaCtrlCopyNotifyData)(eventType, data, length, &copy);
    // Telling bulky apart from copied is what reveals a failed allocation: bulky without a copy
    // means no memory. Nothing is posted then, since the receiver would take the raw data for a
    // pointer.
    if (bulky != 0 && copy == nullptr) {
        RTC_LOG_ERR("RtcServiceMediaCtrlCallback malloc fail");
        return 1;
    }
    uint32_t ret;
    // In the pointer form the payload is the address itself, so its length is the size of a
    // pointer, 8 bytes on a 64-bit platform, and not the length of the data.
    if (copy != nullptr) {
        // The handler on the main thread takes the copy over and frees it.
        ret = RtcServiceMediaNotifyPost(eventType, value, &copy, sizeof(copy));
    } else {
        ret = RtcServiceMediaNotifyPost(eventType, value, data, length);
    }
    if (ret != 0) {
        // After the service stopped its main thread (shutdown) the media
        // layer's last events are dropped.
        RTC_LOG_WARN("RtcServiceMsgAsynSend fail, ret:%u msgType:%u", ret, eventType);
        // No handler will run for a message that was not posted, so the copy is still owned here.
        // After a successful post it must not be touched any more.
        if (copy != nullptr) {
            KAVO_FREE(copy);
        }
    }
    return ret;
}

// Main-thread end of RtcServiceTransMsgSendCallBack: gives the event back to the adapter, now on
// the right thread. The adapter call yields no result used here, so it is always 0.
uint32_t RtcServiceProcessTransNotifyMsg(uint32_t msgType, uint32_t linkId, uint32_t eventKind, void *payload,
                                         uint32_t length)
{
    RTC_OPS(RtcAdapterDealNetWorkToMainThreadMsg)(msgType, linkId, eventKind, payload, length);
    return 0;
}

// Main-thread end of RtcServiceTransTimerCallBack, called by TransTimer while it holds the room of
// the link.
uint32_t RtcServiceProcessTransTimerMsg(uint32_t value, uint32_t signalLinkId, uint32_t timerKind)
{
    RTC_OPS(RtcAdapterDealNetWorkTimerToMainThreadMsg)(value, signalLinkId, timerKind);
    return 0;
}

// Entry for the adapter's signalling events. It finds the room by link id, makes it current and
// picks the handler by category; record has a different type in each category.
uint32_t RtcServiceProcessTransNotify(uint32_t category, uint32_t signalLinkId, uint32_t kind, const void *record,
                                      uint32_t length)
{
    (void)length;
    // The room is held while its event is handled: the application may
    // destroy the connection meanwhile, and the room's context is cleared
    // only when the last reference goes (here, if it is this one).
    const RtcRoomHandle handle = RtcRoomHandleRefBySignalConn(signalLinkId);
    // An event for a link without a room is dropped with 0. No reference was taken, so none is
    // released.
    if (handle == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_ERR("rtc trans notify can not find handle by singal %u", signalLinkId);
        return 0;
    }
    // The handlers below are not given the room; they reach its control block, room id and request
    // list through the current handle.
    RtcRoomSetThreadLocalHandle(handle);
    RTC_LOG_DBG("rtc trans notify enter, type :%u, handle :%d", category, handle);
    uint32_t ret = 0;
    switch (category) {
        case RTC_ADAPT_CATEGORY_LINK:
            // Link events of kind 2 are left out and give 0; all other kinds go to the
            // closed-connection handler.
            if (kind != 2) {
                ret = RTC_OPS(RtcServiceProConnClosed)(kind, static_cast<const RtcAdaptConnEventInfo *>(record));
            }
            break;
        case RTC_ADAPT_CATEGORY_RECV:
            // The const is cast away because the receive path writes into the record: it fills in
            // room and user id and marks a status notify as incremental.
            ret = RtcServiceProcessTransRecvMsg(kind, const_cast<void *>(record));
            break;
        case RTC_ADAPT_CATEGORY_TIMEOUT:
            // In this category the record is the text of the request id.
            ret = RtcServiceRrocessReqTimeOutMsg(kind, static_cast<const char *>(record));
            break;
        default:
            break;
    }
    RTC_LOG_DBG("rtc trans notify leave, msgType :%u, ret :%u", category, ret);
    (void)RtcRoomHandleUnref(handle);
    // The result was saved before the reference was dropped, so it does not depend on the room
    // still existing.
    return ret;
}

uint32_t RtcServiceProcessTransRecvMsg(uint32_t kind, void *record)
{
    const RtcServiceOps *ops = RtcServiceGetOps();
    // Tracking runs before the handler, which may alter the record. Its failure is logged and does
    // not stop the message; the result is returned only for kinds without a case.
    uint32_t ret = ops->RtcTaviTrackRecvSignal(kind, record);
    if (ret != 0) {
        RTC_LOG_WARN("RtcTaviTraceRecvSignal failed");
    }
    switch (kind) {
        case RTC_SIGNAL_RESPONSE:
            return RtcServiceProcessRecvResponse(static_cast<RtcAdaptResponseParam *>(record));
        case RTC_SIGNAL_WATCH_STREAM_NOTIFY:
            return ops->RtcServiceProcessRecvWatchStreamNotify(static_cast<RtcAdaptWatchParam *>(record));
        case RTC_SIGNAL_NOTIFY_STATUS: {
            auto *notify = static_cast<RtcAdaptNotifyStatusParam *>(record);
            // A pushed status carries changes, so the flag is set before the shared handler sees
            // it. A null record is passed on as it is.
            if (notify != nullptr) {
                notify->isIncremental = 1;
            }
            return ops->RtcServiceProcessNotifyStatus(notify);
        }
        // Five kinds share one handler, and the kind itself is not passed to it, so it has to tell
        // them apart by the record.
        case RTC_SIGNAL_DISCONNECT_NOTIFY:
        case RTC_SIGNAL_RECONNECT_NOTIFY:
        case RTC_SIGNAL_PUSH_STREAM_NOTIFY:
        case RTC_SIGNAL_STOP_PUSH_STREAM_NOTIFY:
        case RTC_SIGNAL_CHANGE_STREAM_STATUS_NOTIFY:
            return ops->RtcServiceProcessRecvStreamNotify(static_cast<RtcAdaptStreamNotifyParam *>(record), 1);
        case RTC_SIGNAL_APP_DATA_NOTIFY:
            return RtcServiceProcessAppDataNotify(static_cast<const RtcAdaptAppDataParam *>(record));
        case RTC_SIGNAL_NOTIFY_CONFIG:
            return ops->RtcServiceProcessRecvConfigNotify(static_cast<RtcAdaptNotifyConfigParam *>(record));
        case RTC_SIGNAL_START_PUBLISH:
            // The three publish results share one handler; 73, 74 and 75 tell it whether the
            // record belongs to start, update or stop.
            return ops->RtcServiceProcessRtmpStateNotify(73, record);
        case RTC_SIGNAL_UPDATE_PUBLISH:
            return ops->RtcServiceProcessRtmpStateNotify(74, record);
        case RTC_SIGNAL_STOP_PUBLISH:
            return ops->RtcServiceProcessRtmpStateNotify(75, record);
        case RTC_SIGNAL_PUBLISH_STATUS_NOTIFY:
            return ops->RtcServiceProcessRtmpNotify(static_cast<RtcAdaptRtmpStateParam *>(record));
        case RTC_SIGNAL_UPLOAD_LOG_NOTIFY:
            return ops->RtcServiceProcessRecvCommandLogUploadNotify(
                static_cast<RtcAdaptLogUploadNotifyParam *>(record));
        case RTC_SIGNAL_ROOM_CAPACITY:
            return ops->RtcServiceProcessRecvRoomCapacityNotify(static_cast<RtcAdaptRoomCapacityParam *>(record));
        default:
            return ret;
    }
}

// Matches a response to its request and runs the handler for the kind of that request. The kind
// comes from the current room's list, not from the response, so an unknown or already answered id
// is refused.
uint32_t RtcServiceProcessRecvResponse(RtcAdaptResponseParam *rsp)
{
    const RtcServiceOps *ops = RtcServiceGetOps();
    if (rsp == nullptr) {
        RTC_LOG_ERR("rspParam null");
        return kRouteFailed;
    }
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    // Room and user id are taken from the room's join data, at most RTC_EVENT_TEXT_LEN - 1
    // characters each. Without a control block the record keeps its own.
    if (cb != nullptr) {
        (void)strncpy_s(rsp->head.roomId, sizeof(rsp->head.roomId), cb->joinInfo.roomId, RTC_EVENT_TEXT_LEN - 1);
        (void)strncpy_s(rsp->head.userId, sizeof(rsp->head.userId), cb->joinInfo.userInfo.userId,
                        RTC_EVENT_TEXT_LEN - 1);
    }
    void *body = nullptr;
    const uint32_t kind = TakePendingRequest(rsp->head.requestId, &body);
    if (kind == RTC_REQUEST_KIND_NONE) {
        RTC_LOG_ERR("RtcServiceGetTypeByRequestId fail");
        KAVO_FREE(body);
        return kRouteFailed;
    }
    RTC_LOG_DBG("requestId:%s, rsponseType:%u", rsp->head.requestId, kind);
    uint32_t ret;
    switch (kind) {
        case RTC_SIGNAL_JOIN_ROOM:
            ret = ops->RtcServiceProcessRecvJoinRoomRsp(rsp);
            // A refused join is followed by leaving the room with reason 4; the join's result is
            // still what the caller gets.
            if (ret != 0) {
                (void)ops->RtcServiceLeaveRoom(4);
            }
            break;
        case RTC_SIGNAL_SWITCH_ROLE:
            ret = ops->RtcServiceProcessRecvRenegoRsp(rsp);
            break;
        case RTC_SIGNAL_PING:
            ret = ops->RtcServiceProcessRecvPingRsp();
            break;
        case RTC_SIGNAL_BYE:
            ret = ops->RtcServiceProcessRecvByeRsp();
            break;
        case RTC_SIGNAL_GET_ROOM_USERINFO:
            ret = ops->RtcServiceProcessRecvUserInfoRsp(rsp);
            break;
        case RTC_SIGNAL_PUSH_STREAM_RESULT:
        case RTC_SIGNAL_STOP_PUSH_STREAM:
            ret = ops->RtcServiceProcessRecvAuxRsp(rsp);
            break;
        case RTC_SIGNAL_PUSH_STREAM_RES_ALL:
            ret = ops->RtcServiceProcessRecvAppDataRsp(rsp);
            break;
        case RTC_SIGNAL_SUBS_STREAM:
            // The order of the tests decides: video streams go to the watch handler even if audio
            // streams are listed too, then audio, then a refusal. Result 0 with no streams at all
            // matches none of them and leaves 7.
            ret = kNoUpstreams;
            if (HasNonEmptyArray(rsp->root, "videoUpstreams")) {
                ret = ops->RtcServiceProcessRecvWatchRsp(rsp);
            } else if (HasNonEmptyArray(rsp->root, "audioUpstreams")) {
                ret = ops->RtcServiceProcessRecvSubscribeRsp(body, rsp);
            } else if (rsp->result != 0) {
                // A refusal carries no streams: an audio subscription was
                // registered with its tracking record, a watch without.
                ret = body != nullptr ? ops->RtcServiceProcessRecvSubscribeRsp(body, rsp)
                                      : ops->RtcServiceProcessRecvWatchRsp(rsp);
            }
            break;
        case RTC_SIGNAL_AUDIO_POLICY:
            // The request is taken off the list, but its response has no handler and yields 1.
            ret = kRouteFailed;
            break;
        case RTC_SIGNAL_UPDATE_USERNAME:
            // For this kind the stored body is the user name sent with the request.
            ret = RtcServiceProcessRecvUpdateLocalUserNameRsp(rsp, static_cast<const char *>(body));
            break;
        default:
            // A response with nothing to do here (the stream status change's
            // acknowledgement among them).
            RTC_LOG_WARN("rsponseType not correct, rsponseType:%u", kind);
            ret = kRouteFailed;
            break;
    }
    // The body is freed once for all cases, after the handler has used it. A handler must not free
    // it or keep the pointer.
    KAVO_FREE(body);
    return ret;
}

uint32_t RtcServiceRrocessReqTimeOutMsg(uint32_t kind, const char *requestId)
{
    const RtcServiceOps *ops = RtcServiceGetOps();
    void *body = nullptr;
    // Taking the request out first settles the race with the response: if that came earlier, the
    // id is gone and the timeout does nothing but return 1.
    if (TakePendingRequest(requestId, &body) == RTC_REQUEST_KIND_NONE) {
        RTC_LOG_ERR("RtcServiceGetTypeByRequestId fail");
        KAVO_FREE(body);
        return kRouteFailed;
    }
    uint32_t ret = 0;
    // Here the kind is the one the adapter reports; the kind found in the list only serves to show
    // that the request was still pending.
    switch (kind) {
        // Join, role switch and the stream requests discard their handler's result and give 0.
        // Only the bye and app data cases pass theirs on.
        case RTC_SIGNAL_JOIN_ROOM:
            (void)ops->RtcServiceProcessJoinRequestTimeOut();
            break;
        case RTC_SIGNAL_SWITCH_ROLE:
            (void)ops->RtcServiceProcessRenegoTimeOut();
            break;
        case RTC_SIGNAL_BYE:
            ret = ops->RtcServiceRrocessByeTimeOut(requestId);
            break;
        case RTC_SIGNAL_APP_DATA:
            ret = ops->RtcServiceProcessAppDataTimeOut();
            break;
        case RTC_SIGNAL_PUSH_STREAM_RESULT:
        case RTC_SIGNAL_STOP_PUSH_STREAM:
            (void)ops->RtcServiceProcessAuxTimeOut();
            break;
        default:
            break;
    }
    // The timeout handlers do not receive the body, so it is simply released here.
    KAVO_FREE(body);
    return ret;
}

uint32_t RtcServiceProcessAppDataNotify(const RtcAdaptAppDataParam *notify)
{
    if (notify == nullptr) {
        return kRouteFailed;
    }
    // Zero-filled, so a field that is not set below reads as an empty string.
    RtcNotifyUserJoinedInfo info{};
    const char *roomId = RtcServiceGetRoomId();
    // Without a room id the notify still goes out, with that field empty.
    if (roomId != nullptr) {
        (void)strncpy_s(info.roomId, sizeof(info.roomId), roomId, sizeof(info.roomId) - 1);
    }
    (void)strncpy_s(info.userId, sizeof(info.userId), notify->userId, sizeof(info.userId) - 1);
    (void)strncpy_s(info.userName, sizeof(info.userName), notify->nickname, sizeof(info.userName) - 1);
    // The application is told under the name-update id although the record has the type of a
    // joined user; a receiver must read it as that type.
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_UPDATE_REMOTE_USER_NAME, 0, &info, sizeof(info));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMsgNotify fail, ret:%u", ret);
    }
    return ret;
}

uint32_t RtcServiceProcessMediaCtrlNotify(uint32_t eventType, int32_t handle, uint32_t value, void *data,
                                          uint32_t extra)
{
    if (!IsQuietMediaEvent(eventType)) {
        RTC_LOG_DBG("RtcServiceProcessMediaCtrlNotify enter msgType[%u], handle[%d]", eventType, handle);
    }
    // Has to precede the routing, because the operations learn the room only from the thread's
    // current handle.
    RtcRoomSetThreadLocalHandleNoLog(handle);
    return RouteMediaCtrlEvent(eventType, value, data, extra);
}

// Saves the statistics of the link first and logs out afterwards, so the link still exists while
// they are collected.
uint32_t RtcServiceLoginOut(uint32_t signalLinkId, uint32_t flag)
{
    const uint32_t statsRet = RTC_OPS(RtcOnStatsSaveOnLoginOut)(signalLinkId);
    const uint32_t ret = RTC_OPS(RtcAdapterLoginOut)(signalLinkId, static_cast<int>(flag));
    // The sum is 0 when both steps succeed. Another value does not tell which step failed: 0 and 5
    // give the same as 2 and 3.
    return statsRet + ret;
}

}  // extern "C"
