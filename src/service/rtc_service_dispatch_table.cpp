// The dispatch table of the service main thread: for every message id from
// 79 to 242 the row that unpacks the message and calls its handler through
// the service's table of operations.
#include <array>
#include <cstring>

#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_msg_id.h"
#include "service/rtc_service_dispatch.h"
#include "service/rtc_service_lifecycle.h"
#include "service/rtc_service_ops.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Send mode of the dispatcher's replies.
constexpr uint32_t kReplyMode = 2;
// Ids posted by the publish-stream exports; they have no name.
constexpr uint32_t kMsgStartRtmp = 239;
// These three ids sit in the same index as the named ids, so they must stay distinct from them and
// inside 79 to 242. They count towards the row total the assertion below the table checks.
constexpr uint32_t kMsgUpdateRtmp = 240;
constexpr uint32_t kMsgStopRtmp = 241;
// Leave reason and render-mode kinds.
constexpr uint32_t kRenderRotation = 0;
// The kind tells RtcServiceSetRemoteRenderMode which property the message's param1 carries. The
// same four kinds serve the main stream and the sub stream rows, so one operation covers eight
// message ids.
constexpr uint32_t kRenderDisplayMode = 1;
constexpr uint32_t kRenderMirrorMode = 2;
constexpr uint32_t kRenderOrientation = 3;
// Stream selector for the start, stop and render-mode operations. The message id decides it, not
// the payload: the sub stream ids have rows of their own that pass 1 where the main stream rows
// pass 0.
constexpr uint32_t kMainStream = 0;
constexpr uint32_t kSubStream = 1;

// Fetches the operation table anew at each use instead of caching it, so a row sees whatever table
// RtcServiceGetOps returns at that moment.
const RtcServiceOps &Ops()
{
    // The pointer is dereferenced without a test: RtcServiceGetOps has to return a table before
    // the first message is dispatched.
    return *RtcServiceGetOps();
}

// Returns a view into the message, not a copy. The text is good only as long as the message
// itself, and an empty payload reads as an empty string because the trailer follows the head at
// once.
const char *Text(const RtcServiceMsgHead *h)
{
    // The message's zero trailer terminates a text payload.
    return reinterpret_cast<const char *>(RtcServiceMsgPayload(h));
}

// Raw payload for operations that take a plain void pointer. It points into the message and
// carries no length; a row whose operation needs the length passes payloadLen beside it, as the
// transport and media-control rows do.
void *Payload(const RtcServiceMsgHead *h)
{
    // The cast only drops the const the head pointer brings along, to match the operations'
    // parameter types. The bytes belong to the message being dispatched, so nothing here frees
    // them.
    return const_cast<uint8_t *>(RtcServiceMsgPayload(h));
}

// Answers the synchronous request with the handler's result.
uint32_t Reply(void *msg, uint32_t result)
{
    // Apart from the result and the send mode the reply is empty: the other numbers are zero and
    // there is no payload. Operations that have data to return receive msg itself instead of going
    // through this helper.
    RtcServiceMsgSendResp(msg, 0, result, 0, 0, 0, nullptr, 0, kReplyMode);
    // Handing the result back lets a row answer the caller and return in one expression. The two
    // stop-view rows use it differently: they reply 0 but return the operation's own result to the
    // dispatcher.
    return result;
}

// Guards the handlers that read the payload as a structure or a pointer. It has to run before the
// cast, since those reads would otherwise go past the end of a short message.
bool PayloadHolds(const RtcServiceMsgHead *h, size_t size)
{
    // Only a lower bound is tested: a payload longer than the structure is accepted and its tail
    // ignored. With 8-byte pointers, a payload of 4 fails the handler registration, while 8 or 16
    // passes.
    if (h->payloadLen < size) {
        RTC_LOG_ERR("msg %u payload too short: %u", h->msgId, h->payloadLen);
        return false;
    }
    return true;
}

// Joins the room described by the payload. The order matters: check the size, store the begin time
// and corp id, join, and on failure undo what belongs to this attempt.
uint32_t JoinRoom(const RtcServiceMsgHead *h)
{
    // A short payload ends the handler before any operation runs, so neither the begin time nor
    // the corp id is changed by it.
    if (!PayloadHolds(h, sizeof(RtcJoinRoomInfo))) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const auto *info = reinterpret_cast<const RtcJoinRoomInfo *>(RtcServiceMsgPayload(h));
    // param1 is the high half and param2 the low half: 1 and 2 give 4294967298. The cast must come
    // before the shift, because shifting a 32-bit value by 32 is undefined. The audio mixing
    // position row packs its halves the other way round, with param2 high.
    const uint64_t beginTime = (static_cast<uint64_t>(h->param1) << 32) | h->param2;
    // The begin time and the corp id are stored before the join starts, so both are in place while
    // RtcServiceJoinRoom runs. A failed join does not reset them here.
    Ops().RtcServiceSetCriticalBeginTime(beginTime);
    Ops().RtcServiceSetCorpId(info->userInfo.optionInfo);
    // info points into the message payload, so it must not be used after this message has been
    // handled.
    const uint32_t ret = Ops().RtcServiceJoinRoom(info, 0);
    // A failed join gives back one reference on the handle the message names. On success nothing
    // is released here and the reference stays with the joined room.
    if (ret != 0) {
        // The count is read before the reference below is dropped. With a count of 0 or 1 the
        // local preview is stopped too; with 2 or more another room may still need it, so it keeps
        // running.
        if (RtcRoomHandleGetActiveCount() <= 1) {
            RTC_LOG_ERR("RtcServiceJoinRoom failed, Ret:%d!", static_cast<int>(ret));
            (void)Ops().RtcServiceStopLocalPreview();
        }
        (void)RtcRoomHandleUnref(h->handle);
    }
    // The join's own result is returned even after the cleanup; the results of stopping the
    // preview and dropping the reference are discarded so that they cannot hide it.
    return ret;
}

// The payload is a whole RtcUserInfo, although only the authorization and its ctime are passed on.
// A sender must therefore fill the full structure, or the size check refuses the message.
uint32_t RenewSignature(const RtcServiceMsgHead *h)
{
    if (!PayloadHolds(h, sizeof(RtcUserInfo))) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const auto *user = reinterpret_cast<const RtcUserInfo *>(RtcServiceMsgPayload(h));
    // Both values come from the same payload, so the signature and its creation time always change
    // together.
    return Ops().RtcServiceRenewSignature(user->authorization, user->ctime);
}

// The payload is the pointer value itself, not data the pointer leads to. The expected size is
// therefore that of one pointer, whatever the handler behind it looks like.
uint32_t RegisterMixingStateHandler(const RtcServiceMsgHead *h)
{
    if (!PayloadHolds(h, sizeof(void *))) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The pointer is copied out bytewise rather than read through a cast, so the payload need not
    // be aligned for a pointer. The copied address outlives the message; the message bytes do not
    // have to.
    void *handler = nullptr;
    (void)memcpy_s(&handler, sizeof(handler), RtcServiceMsgPayload(h), sizeof(handler));
    // A null pointer in the payload passes the size check and reaches the operation as null.
    return Ops().RtcServiceRegisterAudioMixingStateHandler(handler);
}

// Makes the joiner's room current for this thread, replacing the room that was current when the
// row was entered. The two screen share rows and the share sound row call it before their
// operation, since that operation receives no room argument.
void UseJoinerRoom()
{
    // Nothing is restored afterwards in this table: the joiner's handle stays current when the row
    // returns. No reference is taken here either.
    RtcRoomSetThreadLocalHandle(RtcRoomHandleFindJoiner());
}

// A signalling timer of a link runs with the link's room current and held:
// the application may destroy the connection meanwhile, and the room's
// context is cleared only when the last reference goes.
uint32_t TransTimer(const RtcServiceMsgHead *h)
{
    // param2 is the signalling link id, placed there by RtcServiceTransTimerCallBack. The lookup
    // takes a reference together with finding the room, so the room cannot go away between the two
    // steps.
    const RtcRoomHandle room = RtcRoomHandleRefBySignalConn(h->param2);
    // Set even when no room was found, so that a timer of an unknown link does not run with the
    // room of an earlier message still current.
    RtcRoomSetThreadLocalHandleNoLog(room);
    // The timer is processed in either case; a missing room does not swallow it.
    const uint32_t ret = Ops().RtcServiceProcessTransTimerMsg(h->param1, h->param2, h->param3);
    // Only a reference that was really taken is given back, and only after the handler is done.
    // Dropping it earlier could clear the context the handler is working on.
    if (room != RTC_ROOM_HANDLE_NONE) {
        (void)RtcRoomHandleUnref(room);
    }
    return ret;
}

// Chooses between two sets of operations: with the media player the start, stop, pause and resume
// rows use audio mixing, without it the audio file functions. The rows for playing to oneself and
// mixing with the microphone have no fallback and return 0.
bool PlayerReady()
{
    // Asked again for each message, so a change of readiness takes effect at the next one. Exactly
    // 1 counts as ready; any other value selects the fallback.
    return RtcServiceIsMediaPlayerReady() == 1;
}

// Pairs an id with its function. The position in kRows has no meaning, because RowIndex places
// each function by its id.
struct Row {
    // Must lie within the first and last dispatch id and occur once: RowIndex uses it directly as
    // an array subscript.
    uint32_t id;
    // A plain function pointer, so a row can hold no state; what it needs comes from the message
    // or from Ops().
    RtcServiceMsgRowFunc func;
};

using H = const RtcServiceMsgHead *;

// Builds a row from a statement list. The unary plus turns the lambda into a plain function
// pointer, which works only while it captures nothing. The body must end in a return, and a comma
// outside round brackets would split it into further macro arguments. The two void casts keep rows
// that use neither parameter free of warnings.
#define ROW(id, body) {(id), +[](void *msg, H h) -> uint32_t { (void)msg; (void)h; body }}
// Gives an id a row that does nothing and returns 0. The id must still be listed: the row total
// has to match the range, and RtcServiceFindMsgRow would otherwise return null for it. No reply is
// sent from such a row.
#define NO_HANDLER(id) ROW(id, return 0;)

// Rows that pass msg hand over the whole received message, delivery header included; the others
// unpack the head's params and payload. Rows built on Reply answer the sender here. Muting all
// remote audio first stores the default and then applies the mute. The mixing position joins
// param2 as the high and param1 as the low half, so 1 and 0 mean 4294967296. A new id needs its
// row here and a new range limit in the header.
const Row kRows[] = {
    ROW(RTC_SERVICE_MSG_TRANS_NOTIFY,
        return Ops().RtcServiceProcessTransNotifyMsg(h->param1, h->param2, h->param3, Payload(h), h->payloadLen);),
    ROW(RTC_SERVICE_MSG_TRANS_TIMER_NOTIFY, return TransTimer(h);),
    ROW(RTC_SERVICE_MSG_MEDIACTRL_NOTIFY,
        return Ops().MediaCtrlMediaMsgProc(h->param1, h->param2, Payload(h), h->payloadLen);),
    ROW(RTC_SERVICE_MSG_HEARTBEAT_NOTIFY, return Ops().RtcServiceSendPing();),
    ROW(RTC_SERVICE_MSG_JOIN_ROOM, return JoinRoom(h);),
    ROW(RTC_SERVICE_MSG_LEAVE_ROOM, return Ops().RtcServiceLeaveRoom(h->param1);),
    ROW(RTC_SERVICE_MSG_SETUP_LOCAL_VIEW, return Ops().RtcServiceSetupLocalView(msg);),
    ROW(RTC_SERVICE_MSG_SETUP_REMOTE_VIEW, return Ops().RtcServiceSetupRemoteView(msg);),
    ROW(RTC_SERVICE_MSG_START_REMOTE_STREAM_VIEW, return Ops().RtcServiceStartRemoteStreamView(msg, kMainStream);),
    ROW(RTC_SERVICE_MSG_SWITCH_CAMERA, return Ops().RtcServiceSwitchCamera(Payload(h));),
    ROW(RTC_SERVICE_MSG_SET_SPEAKER_MODEL, return Ops().RtcServiceSetSpeakerModel(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_DEFAULT_SPEAKER_MODEL, return Ops().RtcServiceSetDefaultSpeakerModel(h->param1);),
    ROW(RTC_SERVICE_MSG_GET_REMOTE_VIEW_INDEX, return Ops().RtcServiceGetRemoteViewIndex(msg);),
    ROW(RTC_SERVICE_MSG_ENABLE_LOCAL_VIDEO, return Ops().RtcServiceEnableLocalVideo(h->param1);),
    ROW(RTC_SERVICE_MSG_STOP_REJOIN_ROOM_NOTIFY, return Ops().RtcServiceStopRejoinRetry();),
    ROW(RTC_SERVICE_MSG_START_REJOIN_ROOM_NOTIFY, return Ops().RtcServiceReJoinRoom();),
    ROW(RTC_SERVICE_MSG_GET_DEVICE_LIST, return Ops().RtcServiceGetDeviceList(msg);),
    ROW(RTC_SERVICE_MSG_SET_DEVICE, return Ops().RtcServiceSetDevice(msg);),
    ROW(RTC_SERVICE_MSG_SET_VOLUME, return Ops().RtcServiceSetAudioVolume(msg);),
    ROW(RTC_SERVICE_MSG_GET_VOLUME, return Ops().RtcServiceGetAudioVolume(msg);),
    ROW(RTC_SERVICE_MSG_SET_MUTE, return Ops().RtcServiceSetAudioMute(msg);),
    ROW(RTC_SERVICE_MSG_GET_MUTE, return Ops().RtcServiceGetAudioMute(msg);),
    ROW(RTC_SERVICE_MSG_GET_CUR_DEVICE, return Ops().RtcServiceGetCurDevice(msg);),
    ROW(RTC_SERVICE_MSG_SET_BASIC_TRACK_INFO, return Ops().RtcServiceSetBasicTrackInfo(Payload(h));),
    ROW(RTC_SERVICE_MSG_SET_VIDEO_ENCODER,
        return Reply(msg, Ops().RtcServiceSetVideoEncoder(h->param1, Payload(h), h->param2));),
    ROW(RTC_SERVICE_MSG_SET_RECORDING_VOLUME_SCALE, return Ops().RtcServiceSetRecordingVolumeScale(msg);),
    ROW(RTC_SERVICE_MSG_SET_PLAYBACK_VOLUME_SCALE, (void)Ops().RtcServiceSetPlaybackVolumeScale(msg); return 0;),
    ROW(RTC_SERVICE_MSG_SET_USER_ROLE, return Ops().RtcServiceSetUserRole(h->param1, nullptr);),
    ROW(RTC_SERVICE_MSG_TRACK_NETWORK_CHANGED, Ops().RtcServiceSetNewNetworkReady(1, Text(h)); return 0;),
    ROW(RTC_SERVICE_MSG_START_PREVIEW, return Ops().RtcServiceStartLocalPreview();),
    ROW(RTC_SERVICE_MSG_STOP_PREVIEW, return Ops().RtcServiceStopLocalPreview();),
    ROW(RTC_SERVICE_MSG_NETWORK_CHANGED, return Ops().RtcServiceNetWorkChanged(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_EXTMEDIAFRAME_OUTPUT, return Reply(msg, Ops().RtcExtMediaFrameSetOutput(Payload(h)));),
    ROW(RTC_SERVICE_MSG_SET_EXTAUDIO_CAPTURE,
        return Ops().RtcExtMediaSetAudioCapture(h->param1, h->param2, h->param3);),
    ROW(RTC_SERVICE_MSG_SET_EXTVIDEO_CAPTURE, return Ops().RtcExtMediaSetVideoCapture(h->param1, h->param2);),
    ROW(RTC_SERVICE_MSG_SET_EXTDATA_CAPTURE, return Ops().RtcExtMediaSetDataCapture(h->param1, h->param2);),
    ROW(RTC_SERVICE_MSG_SCREENSHARE_START, UseJoinerRoom(); return Ops().RtcServiceScreenShare(1);),
    ROW(RTC_SERVICE_MSG_SCREENSHARE_STOP, UseJoinerRoom(); return Ops().RtcServiceScreenShare(0);),
    ROW(RTC_SERVICE_MSG_START_REMOTE_SUB_STREAM_VIEW,
        return Ops().RtcServiceStartRemoteStreamView(msg, kSubStream);),
    ROW(RTC_SERVICE_MSG_RENEW_SIGNATURE, return RenewSignature(h);),
    ROW(RTC_SERVICE_MSG_SIGNATURE_UPDATE_DEADLINE, return Ops().RtcServiceSignatureUpdateDeadline();),
    ROW(RTC_SERVICE_MSG_SETUP_ALL_REMOTE_VIEW, return Ops().RtcServiceSetupAllRemoteView(msg);),
    ROW(RTC_SERVICE_MSG_SETUP_ALL_REMOTE_VIEW_FOR_BATCH, return Ops().RtcServiceSetupAllRemoteViewForBatch(msg);),
    // The caller is told 0 whatever the outcome; a failure is only logged.
    ROW(RTC_SERVICE_MSG_STOP_REMOTE_STREAM_VIEW,
        const uint32_t ret = Ops().RtcServiceStopRemoteStreamView(Text(h), kMainStream);
        (void)Reply(msg, 0); return ret;),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_VIEW_ROTATION,
        return Ops().RtcServiceSetRemoteRenderMode(Text(h), kRenderRotation, h->param1, kMainStream);),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_VIEW_DISPLAYMODE,
        return Ops().RtcServiceSetRemoteRenderMode(Text(h), kRenderDisplayMode, h->param1, kMainStream);),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_VIEW_MIRRORMODE,
        return Ops().RtcServiceSetRemoteRenderMode(Text(h), kRenderMirrorMode, h->param1, kMainStream);),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_VIEW_ORIENTATION,
        return Ops().RtcServiceSetRemoteRenderMode(Text(h), kRenderOrientation, h->param1, kMainStream);),
    ROW(RTC_SERVICE_MSG_STOP_REMOTE_SUB_STREAM_VIEW,
        const uint32_t ret = Ops().RtcServiceStopRemoteStreamView(Text(h), kSubStream);
        (void)Reply(msg, 0); return ret;),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_ROTATION,
        return Ops().RtcServiceSetRemoteRenderMode(Text(h), kRenderRotation, h->param1, kSubStream);),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_DISPLAYMODE,
        return Ops().RtcServiceSetRemoteRenderMode(Text(h), kRenderDisplayMode, h->param1, kSubStream);),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_MIRRORMODE,
        return Ops().RtcServiceSetRemoteRenderMode(Text(h), kRenderMirrorMode, h->param1, kSubStream);),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_SUB_STREAM_VIEW_ORIENTATION,
        return Ops().RtcServiceSetRemoteRenderMode(Text(h), kRenderOrientation, h->param1, kSubStream);),
    ROW(RTC_SERVICE_MSG_REOPEN_CAPTURE_FOR_SUSPENDRESUME, return Ops().RtcServiceReOpenCaptureForSuspendResume();),
    ROW(RTC_SERVICE_MSG_SET_TOP_N_VOICE, return Ops().RtcServiceSetTopNVoice(msg);),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_AUDIO_MUTE, return Ops().RtcServiceSetRemoteAudioMute(Text(h), h->param1, 0);),
    ROW(RTC_SERVICE_MSG_SET_ALL_REMOTE_AUDIO_MUTE,
        (void)Ops().RtcRoomConfigSetDefaultMuteAllRemoteAudio(h->param1);
        return Ops().RtcServiceSetAllRemoteAudioMute(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_VIDEO_MUTE, return Ops().RtcServiceSetRemoteVideoMute(Text(h), h->param1);),
    ROW(RTC_SERVICE_MSG_SET_ALL_REMOTE_VIDEO_MUTE, return Ops().RtcServiceSetAllRemoteVideoMute(h->param1);),
    NO_HANDLER(RTC_SERVICE_MSG_CONNET_OTHER_ROOM),
    NO_HANDLER(RTC_SERVICE_MSG_DISCONNECT_OTHER_ROOM),
    NO_HANDLER(RTC_SERVICE_MSG_SET_USER_ROLE_WITH_ROOMID),
    ROW(RTC_SERVICE_MSG_SET_PERENCE_SMOOTH, return Ops().RtcServiceSetPerfenceSmooth(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_SHARE_SOUND, UseJoinerRoom(); return Ops().RtcServiceSetShareSound(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_RAW_DATA_CALLBACK, return Ops().RtcServiceSetRawDataCallback(Payload(h));),
    ROW(RTC_SERVICE_MSG_SET_MEDIA_PROCESS_ENABLE, return Ops().RtcServiceSetMediaProcessEnable(Payload(h));),
    ROW(RTC_SERVICE_MSG_SET_VOL_NOTIFY_INTERVAL, return Ops().RtcServiceSetVolumeNotifyInterval(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_CAPTURE_PARAM, return Ops().RtcServiceSetCaptureParam(Payload(h));),
    ROW(RTC_SERVICE_MSG_SET_DISPLAY_PARAM, return Ops().RtcServiceSetDisplayParam(Payload(h));),
    ROW(RTC_SERVICE_MSG_SET_LOCAL_VIEW_MIRROR, return Ops().RtcServiceSetLocalViewMirror(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_VIDEO_ENCODER_MIRROR, return Ops().RtcServiceSetVideoEncoderMirror(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_LOCAL_AUDIO_MUTE, return Ops().RtcServiceMuteLocalAudioStreamSyn(msg);),
    ROW(RTC_SERVICE_MSG_SET_LOCAL_VIDEO_MUTE, return Ops().RtcServiceMuteLocalVideoStreamSyn(msg);),
    ROW(RTC_SERVICE_MSG_SET_VIDEO_PADDING_IMAGE,
        return Ops().RtcServiceSetJoinerVideoMuteImage(Text(h), h->param1);),
    ROW(RTC_SERVICE_MSG_SELECT_SCREENSHARE_TARGET, return Ops().RtcServiceScreenShareTarget(Payload(h));),
    ROW(RTC_SERVICE_MSG_START_NETWORK_TEST, return Ops().RtcServiceStartNetWorkTest(Payload(h));),
    ROW(RTC_SERVICE_MSG_STOP_NETWORK_TEST,
        const uint32_t ret = Ops().RtcServiceStopNetWorkTest();
        if (ret != 0) { RTC_LOG_ERR("RtcServiceStopNetWorkTest fail, ret:%u", ret); }
        return ret;),
    ROW(RTC_SERVICE_MSG_NETWORK_TEST_TIMER_NOTIFY, return Ops().RtcServiceNetWorkTestTimeOut();),
    ROW(RTC_SERVICE_MSG_SET_SUBSTREAM_ENCODER, return Ops().RtcServiceSetSubStreamEnc(Payload(h));),
    ROW(RTC_SERVICE_MSG_ENABLE_STATS, (void)Ops().rtcStatsSetEnable(h->param1); return 0;),
    ROW(RTC_SERVICE_MSG_SET_VIDEO_BEAUTY, return Ops().RtcServiceSetVideoBeauty(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_AUDIO_TNR, return Ops().RtcServiceSetAudioTNR(h->param1);),
    ROW(RTC_SERVICE_MSG_ENABLE_HOWLING_DETECT, return Ops().RtcServiceEnableHowlingDetect(h->param1);),
    ROW(RTC_SERVICE_MSG_NETWORK_QUALITY_TIMER_NOTIFY, return Ops().RtcServiceNetWorkTestQualityTimeOut();),
    ROW(RTC_SERVICE_MSG_NETWORK_DISCON_IGNORE_TIMER_NOTIFY, return Ops().RtcServicNetWorkDisonnectIgnoreTimeOut();),
    ROW(RTC_SERVICE_MSG_SET_VIDEO_ENCODER_FOR_DUALSTREAM,
        return Reply(msg, Ops().RtcServiceSetVideoEncoderForDualStream(msg));),
    ROW(RTC_SERVICE_MSG_SET_DEFAULT_REMOTE_STREAM_TYPE,
        return Ops().RtcServiceSetDefaultRemoteStreamType(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_USER_REMOTE_STREAM_TYPE,
        return Ops().RtcServiceSetUserRemoteStreamType(h->param1, Text(h));),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_VIDEO_ADJUST_RES,
        return Ops().RtcRoomConfigSetRemoteVideoAdjustResolution(h->param1);),
    ROW(RTC_SERVICE_MSG_MEDIA_RECV_PACKET_NOTIFY, return Ops().RtcServiceRecvMediaPacketCountTimeOut();),
    ROW(RTC_SERVICE_MSG_MEDIA_SEND_PACKET_NOTIFY, return Ops().RtcServiceSendMediaPacketCount();),
    ROW(RTC_SERVICE_MSG_ENABLE_LOCAL_AUDIO, return Ops().RtcServiceEnableLocalAudio(h->param1);),
    ROW(RTC_SERVICE_MSG_DISABLE_REJOIN_ROOM, return Ops().RtcServiceDisableRejoinRoom(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_DEFAULT_MUTE_ALL_REMOTE_VIDEO,
        return Ops().RtcRoomConfigSetDefaultMuteAllRemoteVideo(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_DEFAULT_MUTE_LOCAL_VIDEO, return Ops().RtcConfigSetDefaultMuteLocalVideo(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_DEFAULT_MUTE_ALL_REMOTE_AUDIO,
        return Ops().RtcRoomConfigSetDefaultMuteAllRemoteAudio(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_LOCAL_VIEW_DISPLAYMODE, return Ops().RtcServiceSetLocalViewDisplayMode(h->param1);),
    NO_HANDLER(RTC_SERVICE_MSG_SET_TOP_THREE_AUDIO_MODE),
    ROW(RTC_SERVICE_MSG_SET_REMOTE_AUDIO_MODE, return Ops().RtcServiceSetRemoteAudioMode(h->param1);),
    ROW(RTC_SERVICE_MSG_SESSIONID_RECONNECT_DEADLINE_TIMER_NOTIFY,
        return Ops().RtcServiceSessionIdReconnectDeadLineTimeOut();),
    ROW(RTC_SERVICE_MSG_USER_STATUS_REJOIN_TIMER_NOTIFY,
        return Ops().RtcSericeUserStatusRejoinTimeOut(Payload(h));),
    ROW(RTC_SERVICE_WATCH_RETRY_TIMER_NOTIFY, return Ops().RtcServiceWatchRetryTimeout();),
    ROW(RTC_SERVICE_MSG_ENABLE_ENCRYPTION, return Ops().RtcServiceEnableEncryption(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_EXT_ENCRYPTION_CONFIG, return Ops().RtcServiceSetExtEncryptionConfig(Payload(h));),
    ROW(RTC_SERVICE_MSG_SET_VIDEO_ENCODE_RESOLUTION_MODE,
        return Ops().RtcServiceSetVideoEncodeResolutionMode(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_VIDEO_BRIGHTEN, return Ops().RtcServiceSetVideoBrighten(h->param1);),
    ROW(RTC_SERVICE_MSG_SETUP_REMOTE_ALL_VIEW_TIMEOUT_FUNC,
        (void)Ops().RtcServiceSetupRemoteAllViewRetryProcessFunc(h->param1); return 0;),
    ROW(RTC_SERVICE_MSG_ENABLE_STREAM_RECV_PACKET_NOTIFY,
        return static_cast<uint32_t>(Ops().RtcServiceEnableStreamRecvPacketNotify(h->param1, h->param2));),
    ROW(RTC_SERVICE_MSG_MEDIA_STREAM_RECV_PACKET_TIMER_NOTIFY, return Ops().RtcServiceRecvStreamPktCountTimeOut();),
    ROW(RTC_SERVICE_MSG_SET_PARAMETERS, return Ops().RtcServiceSetParameters(Text(h));),
    ROW(RTC_SERVICE_MSG_ENABLE_DEFAULT_IMAGE, return Ops().RtcServiceEnableDefaultImage(h->param1);),
    ROW(RTC_SERVICE_MSG_UPDATE_USERNAME, return Ops().RtcServiceUpdateUserName(Text(h));),
    ROW(RTC_SERVICE_MSG_UNLOAD_VIEO_SUPER_RESLUTION_MODEL, return Ops().RtcServiceUnloadVideoSuperResolutionModel();),
    ROW(RTC_SERVICE_MSG_ENABLE_VIDEO_SUPER_RESLUTION, return Ops().RtcServiceEnableVideoSuperResolution(h->param1);),
    ROW(RTC_SERVICE_MSG_SET_ENABLE_AUDIO_ROUTE_MANAGER,
        return Ops().RtcServiceSetEnableAudioRouteManager(h->param1);),
    ROW(RTC_SERVICE_MSG_ON_STATS_TIMER_NOTIFY, return Ops().RtcServiceOnStatsNotify();),
    ROW(RTC_SERVICE_MSG_START_AUDIO_MIXING,
        return PlayerReady() ? Ops().RtcServiceStartAudioMixing(Payload(h)) : Ops().RtcServiceStartAudioFile(Payload(h));),
    ROW(RTC_SERVICE_MSG_STOP_AUDIO_MIXING,
        return PlayerReady() ? Ops().RtcServiceStopAudioMixing() : Ops().RtcServiceStopAudioFile();),
    ROW(RTC_SERVICE_MSG_PAUSE_AUDIO_MIXING,
        return PlayerReady() ? Ops().RtcServicePauseAudioMixing() : Ops().RtcServicePauseAudioFile();),
    ROW(RTC_SERVICE_MSG_RESUME_AUDIO_MIXING,
        return PlayerReady() ? Ops().RtcServiceResumeAudioMixing() : Ops().RtcServiceResumeAudioFile();),
    ROW(RTC_SERVICE_MSG_PLAY_MIXING_MYSELF,
        return PlayerReady() ? Ops().RtcServicePlayMixingMyself(h->param1) : 0;),
    ROW(RTC_SERVICE_MSG_MIXING_WITH_MICROPHONE,
        return PlayerReady() ? Ops().RtcServiceMixingWithMicrophone(h->param1) : 0;),
    ROW(RTC_SERVICE_MSG_ADJUST_AUDIO_MIXING_VOLUME, return Ops().RtcServiceAdjustAudioMixingVolume(h->param1);),
    ROW(RTC_SERVICE_MSG_ADJUST_AUDIO_MIXING_PLAYOUT_VOLUME,
        return Ops().RtcServiceAdjustAudioMixingPlayoutVolume(h->param1);),
    ROW(RTC_SERVICE_MSG_ADJUST_AUDIO_MIXING_PUBLISH_VOLUME,
        return Ops().RtcServiceAdjustAudioMixingPublishVolume(h->param1);),
    NO_HANDLER(RTC_SERVICE_MSG_GET_AUDIO_MIXING_VOLUME),
    NO_HANDLER(RTC_SERVICE_MSG_GET_AUDIO_MIXING_PLAYOUT_VOLUME),
    NO_HANDLER(RTC_SERVICE_MSG_GET_AUDIO_MIXING_PUBLISH_VOLUME),
    ROW(RTC_SERVICE_MSG_GET_AUDIO_MIXING_DURATION, return Ops().RtcServiceGetAudioMixingDuration(msg);),
    ROW(RTC_SERVICE_MSG_GET_AUDIO_MIXING_POSITION, return Ops().RtcServiceGetAudioMixingPosition(msg);),
    ROW(RTC_SERVICE_MSG_SET_AUDIO_MIXING_POSITION,
        return Ops().RtcServiceSetAudioMixingPosition((static_cast<uint64_t>(h->param2) << 32) | h->param1);),
    ROW(RTC_SERVICE_MSG_REGISTER_AUDIO_MIXING_STATE_HANDLER, return RegisterMixingStateHandler(h);),
    ROW(RTC_SERVICE_MSG_GET_EFFECTS_VOLUME, return Ops().RtcServiceGetEffectsVolume(msg);),
    ROW(RTC_SERVICE_MSG_SET_EFFECTS_VOLUME, return Ops().RtcServiceSetEffectsVolume(h->param1);),
    ROW(RTC_SERVICE_MSG_GET_VOLUME_OF_EFFECT, return Ops().RtcServiceGetVolumeOfEffect(h->param1, msg);),
    ROW(RTC_SERVICE_MSG_SET_VOLUME_OF_EFFECT, return Ops().RtcServiceSetVolumeOfEffect(h->param1, h->param2);),
    ROW(RTC_SERVICE_MSG_PLAY_EFFECT, return Ops().RtcServicePlayEffect(Payload(h));),
    ROW(RTC_SERVICE_MSG_STOP_EFFECT, return Ops().RtcServiceStopEffect(h->param1);),
    ROW(RTC_SERVICE_MSG_STOP_ALL_EFFECTS, return Ops().RtcServiceStopAllEffects();),
    ROW(RTC_SERVICE_MSG_PRELOAD_EFFECT, return Ops().RtcServicePreloadEffect(h->param1, Text(h));),
    ROW(RTC_SERVICE_MSG_UNLOAD_EFFECT, return Ops().RtcServiceUnloadEffect(h->param1);),
    ROW(RTC_SERVICE_MSG_PAUSE_EFFECT, return Ops().RtcServicePauseEffect(h->param1);),
    ROW(RTC_SERVICE_MSG_PAUSE_ALL_EFFECTS, return Ops().RtcServicePauseAllEffects();),
    ROW(RTC_SERVICE_MSG_RESUME_EFFECT, return Ops().RtcServiceResumeEffect(h->param1);),
    ROW(RTC_SERVICE_MSG_RESUME_ALL_EFFECTS, return Ops().RtcServiceResumeAllEffects();),
    ROW(RTC_SERVICE_MSG_GET_EFFECT_CURRENT_POSITION, return Ops().RtcServiceGetEffectCurrentPosition(h->param1, msg);),
    ROW(RTC_SERVICE_MSG_SET_EFFECT_POSITION, return Ops().RtcServiceSetEffectPosition(h->param1, h->param2);),
    ROW(RTC_SERVICE_MSG_GET_EFFECT_DURATION, return Ops().RtcServiceGetEffectDuration(Text(h), msg);),
    ROW(RTC_SERVICE_MSG_AUDIO_STATS_TIMER_NOTIFY, return Ops().RtcServiceTrackAudioStreamTimeOut();),
    ROW(RTC_SERVICE_MSG_START_ECHO_TEST, return Reply(msg, Ops().RtcServiceStartEchoTest(h->param1));),
    ROW(RTC_SERVICE_MSG_STOP_ECHO_TEST, return Reply(msg, Ops().RtcServiceStopEchoTest());),
    NO_HANDLER(RTC_SERVICE_MSG_HIDDEN_SHARE_WINDOW),
    ROW(RTC_SERVICE_MSG_LOAD_MODEL, return Ops().RtcServiceLoadModel(h->param1, Text(h));),
    ROW(RTC_SERVICE_MSG_UNLOAD_MODEL, return Ops().RtcServiceUnloadModel(h->param1);),
    ROW(RTC_SERVICE_MSG_ENABLE_MODEL, return Ops().RtcServiceEnableModel(h->param1, h->param2);),
    ROW(RTC_SERVICE_MSG_SET_STATS_INTERVAL, return Ops().RtcServiceSetStatsInterval(h->param1);),
    ROW(RTC_SERVICE_MSG_LOAD_VIDEO_SUPER_RESOLUTION_MODEL,
        return Ops().RtcServiceLoadVideoSuperResolutionModel(Text(h), h->param1, h->param2);),
    ROW(RTC_SERVICE_MSG_GET_SUPER_RESOLUTION_ABILITY, return Ops().RtcServiceGetVideoSuperResolutionAbility(msg);),
    ROW(RTC_SERVICE_MSG_START_REJOIN, return Ops().RtcServiceStartRejoin(0);),
    ROW(RTC_SERVICE_MSG_SET_AUDIO_CONFIG, return Ops().RtcExtMediaSetAudioConfig(h->param1);),
    ROW(kMsgStartRtmp, return Ops().RtcServiceStartRtmp(Payload(h));),
    ROW(kMsgUpdateRtmp, return Ops().RtcServiceUpdateRtmp(Payload(h));),
    ROW(kMsgStopRtmp, return Ops().RtcServiceStopRtmp(Payload(h));),
    ROW(RTC_SERVICE_MSG_SET_USER_ROLE_WITH_SIGNATURE, return Ops().RtcServiceSetUserRole(h->param1, Payload(h));),
};

#undef NO_HANDLER
#undef ROW

// One row for every id from the first to the last.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == RTC_SERVICE_DISPATCH_LAST_ID - RTC_SERVICE_DISPATCH_FIRST_ID + 1,
              "a row for every message id");

// One slot more than the last id, 243 in all, so that an id is its own subscript without an
// offset. Slots 0 to 78 are never filled; they cost a little space and keep the lookup a single
// read.
constexpr size_t kIndexSize = RTC_SERVICE_DISPATCH_LAST_ID + 1;

// Row of every id, built once.
const std::array<RtcServiceMsgRowFunc, kIndexSize> &RowIndex()
{
    // Built by the first call and shared by all later ones. The language guarantees that a local
    // static is initialised once even when threads race for it, and as the array is const
    // afterwards, lookups need no lock.
    static const std::array<RtcServiceMsgRowFunc, kIndexSize> index = [] {
        // The empty braces set every slot to null, so an id that no row claims reads as null and
        // not as a stray pointer.
        std::array<RtcServiceMsgRowFunc, kIndexSize> built{};
        // The assertion above compares 164 rows with the 164 ids from 79 to 242, but only as a
        // total. If one id were listed twice, another would be missing and its slot would stay
        // null.
        for (const Row &row : kRows) {
            // The subscript is not range checked, so a row id above 242 would write past the
            // array. For a repeated id the later row wins.
            built[row.id] = row.func;
        }
        return built;
    }();
    // The reference stays valid for the rest of the program, since the array has static storage.
    return index;
}

}  // namespace

// Finds the function of an id; the caller runs it with the message. Null is a normal answer for
// ids outside the table and has to be tested before the call.
extern "C" RtcServiceMsgRowFunc RtcServiceFindMsgRow(uint32_t msgId)
{
    // Needed for memory safety at the upper end: 243 would be the first subscript past the array.
    // At the lower end it only shortens the way, as those slots hold null anyway. So 78 and 243
    // give null, while 79 and 242 are looked up.
    if (msgId < RTC_SERVICE_DISPATCH_FIRST_ID || msgId > RTC_SERVICE_DISPATCH_LAST_ID) {
        return nullptr;
    }
    // The first valid id asked for also builds the index; later calls only read it.
    return RowIndex()[msgId];
}
