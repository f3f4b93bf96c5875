// Room session: joining a room. The join request logs the room into the
// signalling server and gives it a media control block; NOTIFY_CONFIG sets
// the session id and the timings and sends JOIN_ROOM with the local media
// description; the answer completes the join. Every failure reaches the
// application once, through the failure notify.
#include <cstdio>
#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_conn_state_record.h"
#include "control_base/rtc_error_code.h"
#include "control_base/rtc_global_cfg.h"
#include "control_base/rtc_media_cfg_state.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_calls.h"
#include "control_base/rtc_service_event.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_body.h"
#include "media_ctrl/stream/media_ctrl_audio_stream_start.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/device/media_ctrl_raw.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_features.h"
#include "room/rtc_room_neighbours.h"
#include "room/rtc_room_remote_users.h"
#include "room/rtc_room_session.h"
#include "room/rtc_room_timer.h"
#include "room/rtc_room_users.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/rtc_rand.h"
#include "support/securec.h"

namespace {

// Stored in the control block with each accepted NOTIFY_CONFIG and from there passed to both the
// local media description and the join request, so the two agree.
constexpr uint32_t kPortTypeMixed = 2U;
// The direction also selects the publisher-only parts of SendJoin: the network-test flag, sfuType
// and scenario are passed on for 0 and stay zero for 2.
constexpr uint32_t kDirectionPublish = 0U;
constexpr uint32_t kDirectionPlay = 2U;
// Sent as speedTestType while a network test runs; an ordinary join sends 0.
constexpr uint32_t kSpeedTestType = 2U;
// Room for 256 characters and the terminator; snprintf cuts a longer server text to that.
constexpr size_t kFailureTextLen = 257U;
constexpr size_t kSignalAddrLen = 129U;
// Media control's answer when the server's transport switch turned the
// application's frame encryption off.
constexpr uint32_t kMediaCtrlExtEncryptionClosed = 11U;
// The log upload is set to this value once RtcRoomCtrlCBInit has accepted the join, and to
// kLogUploadJoined only after the last steps of a good answer. A join that fails in between does
// not reach the second value.
constexpr uint32_t kLogUploadJoining = 1U;
constexpr uint32_t kLogUploadJoined = 2U;

// Returns string literals, so the pointer can be stored without a copy and needs no free. A role
// that is neither of the two still gets a text instead of a failure.
const char *RoleName(uint32_t role)
{
    if (role == RTC_ROOM_ROLE_JOINER) {
        return "anchor";
    }
    return role == RTC_ROOM_ROLE_PLAYER ? "audience" : "unknown";
}

// The TLS switch of the link from the configured protocol: 1 for "wss" and
// "https"; 0 for "ws" and "http", which the application gave itself, with a
// warning because the join carries media keys and the authorization; -1 for
// anything else, which is refused.
int32_t TlsSwitch(const char *protocol)
{
    // The match is exact and case-sensitive: "wss" gives 1, while "WSS" or an empty text falls
    // through to -1.
    if (strcmp(protocol, "wss") == 0 || strcmp(protocol, "https") == 0) {
        return 1;
    }
    if (strcmp(protocol, "ws") == 0 || strcmp(protocol, "http") == 0) {
        RTC_LOG_WARN("signalling link without TLS (%s): keys and authorization travel in clear", protocol);
        return 0;
    }
    RTC_LOG_ERR("signalling protocol not supported: %s", protocol);
    return -1;
}

}  // namespace

// Fields not written here keep what the caller left in them, so RtcServiceJoinRoom zeroes the
// record first. A refused protocol returns after port, domain and path are written but before any
// user data is copied; the record is not usable then.
extern "C" uint32_t RtcRoomFillLogin(const RtcRoomCtrlCB *cb, uint32_t networkTest, RtcAdaptLoginInfo *login)
{
    char domain[RTC_CFG_SERVER_TEXT_LEN] = {0};
    char path[RTC_CFG_SERVER_TEXT_LEN] = {0};
    char protocol[RTC_CFG_SERVER_TEXT_LEN] = {0};
    uint32_t port = 0;
    const RtcServiceGlobalCfg *global = RtcConfigGetGlobalCfg();
    // Domain, path, protocol and port are taken as a set: all four from this call when it answers
    // 1, otherwise all four from the global configuration.
    if (RtcGetWebsocketGlobalCfg(domain, path, protocol, &port) != 1) {
        RtcConfigReadText(global->protocol, protocol, sizeof(protocol));
        RtcConfigReadText(global->domain, domain, sizeof(domain));
        RtcConfigReadText(global->path, path, sizeof(path));
        // The port is a number, so the text reader cannot fetch it; it is read under the same kind
        // of lock by hand.
        RtcConfigTextLock();
        port = global->port;
        RtcConfigTextUnlock();
    }
    login->port = port;
    RtcRoomCopyText(login->domain, sizeof(login->domain), domain);
    RtcRoomCopyText(login->path, sizeof(login->path), path);
    // The result must be tested while it is still signed: cast to uint32_t, a refusal of -1 would
    // become 4294967295 and read as TLS switched on.
    const int32_t tls = TlsSwitch(protocol);
    if (tls < 0) {
        return RTC_ROOM_ERR_BAD_URL;
    }
    login->useSsl = (uint32_t)tls;
    RtcRoomCopyText(login->protocol, sizeof(login->protocol), protocol);
    RtcConfigReadText(global->appId, login->appId, sizeof(login->appId));
    RtcRoomCopyText(login->roomId, sizeof(login->roomId), cb->joinInfo.roomId);
    RtcRoomCopyText(login->userId, sizeof(login->userId), cb->joinInfo.userInfo.userId);
    RtcRoomCopyText(login->userName, sizeof(login->userName), cb->joinInfo.userInfo.optionInfo);
    (void)RtcGenUUID(login->traceId, (int)sizeof(login->traceId));
    RtcRoomCopyText(login->authorization, sizeof(login->authorization), cb->joinInfo.userInfo.authorization);
    // Only a pointer is stored; it stays valid because RoleName returns literals.
    login->role = RoleName(cb->joinInfo.userInfo.role);
    login->ctime = cb->joinInfo.userInfo.ctime;
    login->bJoining = 1;
    login->bNetTest = networkTest;
    // The device and network description the application gave; a value
    // that cannot be had leaves its field empty.
    (void)RTC_ROOM_CALL(RtcServiceSetUserAgent)(login->userAgent, sizeof(login->userAgent));
    (void)RTC_ROOM_CALL(RtcServiceSetAccessNet)(login->accessNet, sizeof(login->accessNet));
    (void)RTC_ROOM_CALL(RtcServiceSetRomVersion)(login->romVersion, sizeof(login->romVersion));
    return 0;
}

namespace {

// The address of the signalling server goes to the global configuration;
// a first join then gets its path-measurement manager and the periodic
// statistics.
uint32_t StartRoomServices(RtcRoomCtrlCB *cb, bool rejoin, const char *requestId)
{
    RtcServiceGlobalCfg *global = RtcConfigGetGlobalCfg();
    char addr[kSignalAddrLen] = {0};
    // An address that cannot be had is not a join failure: the step answers 0, and the manager
    // lookup and the statistics timer below are skipped with it.
    if (global == nullptr || RtcAdapterGetRemoteSignalAddr(cb->signalLinkId, addr, sizeof(addr)) != 0) {
        return 0;
    }
    // The gateway ping reads it on its own thread.
    RtcConfigWriteText(global->remoteSignalAddr, sizeof(global->remoteSignalAddr), addr);
    // After a rejoin only the server address is refreshed; the manager and the statistics timer
    // belong to the first join and are not set up a second time.
    if (rejoin) {
        return 0;
    }
    (void)RTC_ROOM_CALL(RtcEntruckProtInit)();
    // The manager lives with the room's media control block; the room keeps
    // it for the leave, which destroys it after media control has left.
    MediaCtrlCbBlock *block = nullptr;
    if (MediaCtrlCbBlockFromRoomId(cb->joinInfo.roomId, &block) == 0 && block != nullptr) {
        // The acquire load makes sure that whatever was written to the manager before a release
        // store published its pointer is visible to this thread. The pointer may be null and is
        // kept as it is.
        cb->entruckManager = __atomic_load_n(&block->entruckMgr, __ATOMIC_ACQUIRE);
    }
    const uint32_t ret = RTC_ROOM_CALL(RtcServiceStartStatsTimer)();
    if (ret != 0) {
        RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_INTERNAL, requestId, "Start rtcOnStats failed.");
    }
    return ret;
}

// Shared body of RtcServiceJoin and RtcServicePlay. It has media control build the local
// description, sends it, and records the request as pending. It returns 1 without a room, a
// converted media control code when there is no description, and RTC_ROOM_ERR_SEND when the send
// fails; RtcServiceProConnEstablised tells these apart. It reports nothing to the application
// itself. Both strings from media control belong to this function and are freed on every path
// after the call.
uint32_t SendJoin(uint32_t direction)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    const RtcRoomCfg *cfg = RtcServiceGetLiveRoomCfg();
    if (cb == nullptr || cfg == nullptr) {
        RTC_LOG_ERR("room not exists");
        return 1;
    }
    const RtcUserInfo &user = cb->joinInfo.userInfo;
    const bool publish = direction == kDirectionPublish;
    char *sdp = nullptr;
    char *upStreams = nullptr;
    const uint32_t ret =
        MediaCtrlJoinRoomReq(cb->joinInfo.roomId, user.userId, cb->joinInfo.mediaType, cb->portType, direction,
                             cfg->encryption, 0, publish ? cb->networkTest : 0U, cb->channelType, &sdp, &upStreams);
    // A result of 0 without a description also counts as a failure and is converted as code 1.
    // Media control may have filled one of the two strings before it failed, so both are released.
    if (ret != 0 || sdp == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeSdp fail, Ret:%u, sdpStr:%p, upstreamsStr:%p", ret, (void *)sdp,
                    (void *)upStreams);
        KAVO_FREE(sdp);
        KAVO_FREE(upStreams);
        return RtcMediaCtrlErrCodeConvert(ret != 0 ? ret : 1);
    }
    RtcAdaptJoinParam param{};
    RtcServiceSetEventParam(&param.head, RTC_SIGNAL_JOIN_ROOM, cb->joinInfo.roomId, user.userId, cb->sessionId,
                            nullptr);
    RtcRoomCopyText(param.nickname, sizeof(param.nickname), user.userName);
    // The parameter only borrows the two strings, which is why they are freed after RtcAdapterJoin
    // has returned and not before.
    param.sdp = sdp;
    param.upStreams = upStreams;
    param.speedTestType = cb->networkTest != 0 ? kSpeedTestType : 0;
    // For an ordinary join both bandwidths keep the zero from the initializer.
    if (cb->networkTest != 0) {
        param.speedTestUpBandwidth = cb->netTest.expectedUplinkBitrate;
        param.speedTestDownBandwidth = cb->netTest.expectedDownlinkBitrate;
    }
    param.portType = cb->portType;
    // Starting at 0 means the measurement counts as off if the setting cannot be read. The value
    // is the one RtcServiceProcessRecvConfigNotify stored from measureSwitch just before the join;
    // any non-zero value is sent as 1.
    uint32_t e2e = 0;
    (void)MediaCtrlGetConfig(MEDIA_CFG_ENTRUCK_ENABLE, &e2e);
    param.e2eDelayMeasurement = e2e != 0 ? 1U : 0U;
    if (publish) {
        param.sfuType = (uint32_t)user.sfuType;
        param.scenario = (uint32_t)user.scenario;
    }
    const uint32_t sent = RtcAdapterJoin(cb->signalLinkId, &param);
    KAVO_FREE(sdp);
    KAVO_FREE(upStreams);
    if (sent != 0) {
        RTC_LOG_ERR(publish ? "RtcAdapterJoin fail, Ret:%u" : "RtcAdapterPlay fail, Ret:%u", sent);
        return RTC_ROOM_ERR_SEND;
    }
    // Added only after a successful send, so a join that never went out leaves no pending entry
    // behind. The length is capped at RTC_REQUEST_ID_LEN - 1.
    RtcServiceRequestListAddNode(RTC_SIGNAL_JOIN_ROOM, param.head.requestId,
                                 (uint32_t)strnlen(param.head.requestId, RTC_REQUEST_ID_LEN - 1), &cb->requestList,
                                 nullptr, 0);
    RTC_LOG_INF("RtcAdapterJoin ok, requestId:%s ", param.head.requestId);
    // A rejoin skips this step, as the room already went through it on its first join. The device
    // record starts zeroed, so media control gets empty values if no device can be read.
    if (cb->status != RTC_ROOM_STATUS_REJOINING) {
        // The devices chosen before the join, which stay current across rooms.
        MediaCtrlDevice device{};
        (void)RTC_ROOM_FEATURE(RtcServiceGetMediaCtrlDevice)(&device);
        MediaCtrlJoinPreDeal(cb->joinInfo.roomId, direction, cb->joinInfo.mediaType, &device);
    }
    return 0;
}

}  // namespace

extern "C" {

// Copies at most size - 1 characters and terminates the result, so a 70-character text in a
// 65-byte field keeps its first 64. Such a cut returns 0 from strncpy_s; the warning is for a
// refused copy, for example into a null or zero-sized destination.
void RtcRoomCopyText(char *dest, size_t size, const char *src)
{
    const int ret = strncpy_s(dest, size, src == nullptr ? "" : src, size - 1);
    if (ret != 0) {
        RTC_LOG_WARN("strncpy_s error");
    }
}

// The inner cast to uint32_t keeps a negative handle from being sign-extended: -1 becomes
// 4294967295, with the upper 32 bits zero. The handle is that of the calling thread, so this must
// run where the room's handle is current.
uint64_t RtcRoomTimerParam(void)
{
    return (uint64_t)(uint32_t)RtcRoomGetThreadLocalHandle();
}

// The route depends on networkTest and status at the moment of the call, so callers must notify
// before they leave or clear the room. Null for requestId or text is accepted and treated as
// empty. The text goes to the log and the tracking record only; the application gets the
// information looked up from the code.
void RtcServiceJoinRoomFailureNotify(uint32_t code, const char *requestId, const char *text)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    RTC_LOG_ERR("join failure, errCode:%u, requestId:%s, text:%s", code, requestId == nullptr ? "" : requestId,
                text == nullptr ? "" : text);
    // Tested before the status, so a network test reports through its own notify in whatever state
    // the room is, and the code itself is only logged.
    if (cb != nullptr && cb->networkTest != 0) {
        RTC_LOG_ERR("errCode:%u", code);
        (void)RTC_ROOM_CALL(RtcServiceNetWorkTestFailNotify)(1);
        return;
    }
    // The application has already been told that this room was joined, so it gets an error message
    // instead of a join failure. A second join in a joined room ends here, for example:
    // RtcRoomCtrlCBInit refuses it and 90000019 goes out as an error.
    if (cb != nullptr && (cb->status == RTC_ROOM_STATUS_JOINED || cb->status == RTC_ROOM_STATUS_REJOINING)) {
        RtcClientErrCodeMsgNotify(code);
        (void)RTC_ROOM_CALL(RtcServiceTrackJoinRoom)(RTC_ROOM_ERR_NOT_IDLE, "", "the room is not in idle status");
        return;
    }
    RtcErrorCodeInfo info{};
    // For a code without an entry the record is reset, in case the lookup filled part of it, and
    // only the number is set; the application still gets a notify.
    if (RtcGetErrorCodeInfo(code, &info) != 0) {
        RTC_LOG_ERR("RtcGetErrorCodeInfo fail, errCode:%u !", code);
        info = RtcErrorCodeInfo{};
        info.code = code;
    }
    const uint32_t ret = RtcServiceRoomMsgNotify(RTC_NOTIFY_JOIN_ROOM_FAILURE, 0, &info, sizeof(info));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceRoomMsgNotify fail, Ret:%u", ret);
    }
    (void)RTC_ROOM_CALL(RtcServiceTrackJoinRoom)(code, requestId == nullptr ? "" : requestId,
                                                 text == nullptr ? "" : text);
}

// Starts a join and returns before it is complete: 0 means the login was handed to the adapter,
// and the outcome follows through the notifies. A non-zero return always comes with a failure
// notify, though the codes can differ: during an echo test the notify carries 90000001 and the
// caller gets 90000006. Checks before RtcRoomCtrlCBInit leave the room as it was; a failure after
// it has to undo the join with RtcRoomCtrlCBClear.
uint32_t RtcServiceJoinRoom(const RtcJoinRoomInfo *joinInfo, uint32_t networkTest)
{
    RTC_LOG_INF("RtcServiceJoinRoom enter, bNetWorkTesting:%u", networkTest);
    if (MediaCtrlIsEchoTestRunning() != 0) {
        RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_INTERNAL, "", "echo test running");
        return RTC_ROOM_ERR_ECHO_TEST;
    }
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    RtcRoomCfg *cfg = RtcServiceGetLiveRoomCfg();
    if (cb == nullptr || cfg == nullptr || joinInfo == nullptr) {
        RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_INTERNAL, "", "handle invalid");
        return RTC_ROOM_ERR_PARAM;
    }
    // Only a publisher is limited to one room at a time; an audience member passes without this
    // lookup.
    if (joinInfo->userInfo.role == RTC_ROOM_ROLE_JOINER) {
        const RtcRoomHandle joiner = RtcRoomHandleFindJoiner();
        if (joiner != RTC_ROOM_HANDLE_NONE) {
            RTC_LOG_ERR("joiner exists handle[%d]", joiner);
            RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_INTERNAL, "", "joiner exists");
            return RTC_ROOM_ERR_PARAM;
        }
    }
    if (RtcConfigGetGlobalCfg() == nullptr) {
        RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_INTERNAL, "", "RtcServiceGlobalCfg not initialized.");
        return RTC_ROOM_ERR_PARAM;
    }
    const uint32_t init = RtcRoomCtrlCBInit(joinInfo);
    if (init != 0) {
        // The running test's flag would send the failure notify down the network-test route, and
        // the application would not learn that its ordinary join was refused. The flag is
        // therefore 0 just for the call, and must be set back to 1 so that the test carries on.
        if (cb->networkTest != 0 && networkTest == 0) {
            cb->networkTest = 0;
            RTC_LOG_ERR("is networktesting ,can not join room.");
            RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_NOT_IDLE, "", "Can't join room while network testing.");
            cb->networkTest = 1;
        } else {
            RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_NOT_IDLE, "",
                                            "RtcRoomCtrlCBInit fail, room status not right.");
        }
        return init;
    }
    RTC_ROOM_CALL(RtcLogCurrentUploadSetRoomIdUserId)();
    RTC_ROOM_CALL(RtcLogUploadCurrentSetJoinRoomStatus)(kLogUploadJoining);
    const RtcRoomHandle handle = RtcRoomGetThreadLocalHandle();
    cb->handle = handle;
    // Written only after RtcRoomCtrlCBInit has accepted the join; the refusal branch above still
    // needs the flag of the earlier session.
    cb->networkTest = networkTest;
    RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_CONNECTING, 0);

    static RtcAdaptLoginInfo login;  // 3.6 KB: not on the stack; main thread only
    (void)memset_s(&login, sizeof(login), 0, sizeof(login));
    uint32_t ret = RtcRoomFillLogin(cb, networkTest, &login);
    if (ret != 0) {
        (void)memset_s(&login, sizeof(login), 0, sizeof(login));
        // The order matters: the notify reads networkTest and status from the control block, so
        // the block is cleared last.
        RtcServiceJoinRoomFailureNotify(ret, "", "signalling protocol refused");
        RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_FAILED, 14);
        RtcRoomCtrlCBClear();
        return ret;
    }
    // Has to come before the login, which opens the link.
    RtcRoomApplyNetProxy();
    // The record is static and would otherwise hold the authorization text until the next join, so
    // it is wiped right after the call, whether the login succeeded or not.
    ret = RtcAdapterLogin(&login, &cb->signalLinkId);
    (void)memset_s(&login, sizeof(login), 0, sizeof(login));
    if (ret != 0) {
        RTC_LOG_ERR("RtcAdapterLogin fail, Ret:%u", ret);
        RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_JOIN_SIGNAL, "", "send join room signal failed!");
        RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_FAILED, 4);
        RtcRoomCtrlCBClear();
        return ret;
    }
    // The application says what to subscribe to, the configuration stores what to mute, hence the
    // inversion: autoSubscribeAudio 0 gives defaultMuteAllRemoteAudio 1. A join refused earlier
    // leaves the previous defaults in place.
    cfg->defaultMuteAllRemoteAudio = joinInfo->autoSubscribeAudio == 0 ? 1U : 0U;
    cfg->defaultMuteAllRemoteVideo = joinInfo->autoSubscribeVideo == 0 ? 1U : 0U;

    const char *roomId = cb->joinInfo.roomId;
    ret = MediaCtrlCreate(roomId, (uint32_t)handle);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlCreate fail, Ret:%u", ret);
    }
    (void)MediaCtrlSetNetworkTest(roomId, networkTest);
    // The stored array and this structure order the values differently: the structure takes
    // indexes 2, 3, 4, 0, 1, 5. These are the values held before NOTIFY_CONFIG, which replaces
    // them through the same mapping.
    const MediaCtrlJoinMediaParam media = {
        (uint32_t)cb->joinMediaValues[2], (uint32_t)cb->joinMediaValues[3], (uint32_t)cb->joinMediaValues[4],
        (uint32_t)cb->joinMediaValues[0], (uint32_t)cb->joinMediaValues[1], (uint64_t)cb->joinMediaValues[5]};
    (void)MediaCtrlSetJoinMediaParam(roomId, &media);
    // Modes 0 and 1 are passed on with the configured number of voices. Any other mode becomes
    // mode 2 with 3 voices, and the configured topNVoice is ignored.
    if (cfg->remoteAudioMode == 0 || cfg->remoteAudioMode == 1) {
        (void)MediaCtrlSetTopNVoice(roomId, cfg->topNVoice);
        (void)MediaCtrlSetRemoteAudioMode(roomId, cfg->remoteAudioMode);
    } else {
        RTC_LOG_INF("top 3 audio mode!");
        (void)MediaCtrlSetTopNVoice(roomId, 3);
        (void)MediaCtrlSetRemoteAudioMode(roomId, 2);
    }
    // The connection-lost timer started next covers the wait for the server; an accepted
    // NOTIFY_CONFIG stops it.
    cb->joinStartTime = KAVO_GetTimeMs();
    (void)RtcServiceStartConnectionLostTimer();
    (void)RTC_ROOM_CALL(MediaCtrlSetTextureSupport)(roomId);
    RTC_LOG_INF("RtcServiceJoinRoom leave");
    return 0;
}

// Checks state and session first, and returns 1 with nothing changed and the timers still running
// if either does not fit. After that it stores the settings and only at the end calls
// RtcServiceProConnEstablised, which may send JOIN_ROOM at once: portType, channelType and the
// measurement switch go into that request, so they must be set before the call.
uint32_t RtcServiceProcessRecvConfigNotify(RtcAdaptNotifyConfigParam *config)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || config == nullptr) {
        return 1;
    }
    // A joined room takes a new configuration only while its link is reconnecting; with the link
    // up, the message is refused.
    const bool accepted = cb->status == RTC_ROOM_STATUS_JOINING || cb->status == RTC_ROOM_STATUS_REJOINING ||
                          (cb->status == RTC_ROOM_STATUS_JOINED && cb->connState == RTC_CONN_STATE_RECONNECTING);
    if (!accepted) {
        RTC_LOG_ERR("[signal]status is not right :%u, connState = %u", cb->status, cb->connState);
        return 1;
    }
    const char *sessionId = config->head.traceId;
    // The first configuration finds the stored id empty and passes with whatever id it brings.
    // From then on the id must be identical, so a message of another session cannot change this
    // room.
    if (cb->sessionId[0] != '\0' && strcmp(cb->sessionId, sessionId) != 0) {
        RTC_LOG_ERR("[signal]notify sessionId is not right");
        return 1;
    }
    (void)RtcServiceStopConnectionInterruptedTimer();
    (void)RtcServiceStopConnectionLostTimer();
    const uint32_t poorNetwork = MediaCtrlCheckVideoPoorNetworkMode(
        cb->joinInfo.roomId, config->videoPoorNet[0], config->videoPoorNet[1], config->videoPoorNet[2]);
    // This answer does not stop the join: the application is told with an error message and the
    // remaining settings are still applied.
    if (poorNetwork == kMediaCtrlExtEncryptionClosed) {
        RtcClientErrCodeMsgNotify(RTC_ROOM_ERR_EXT_ENCRYPTION_CLOSED);
    }
    // An empty address leaves the statistics server as it was set before.
    if (config->opsServer[0] != '\0') {
        RTC_ROOM_CALL(rtcStatsSetServerAddr)(config->opsServer);
    }
    RTC_ROOM_CALL(RtcServiceSetTcpTlsTime)(config->tcpStartMs, config->tcpEndMs);
    if (strncpy_s(cb->clientPublicAddr, sizeof(cb->clientPublicAddr), config->clientPublicAddr,
                  strnlen(config->clientPublicAddr, sizeof(cb->clientPublicAddr) - 1)) != 0) {
        RTC_LOG_WARN("[signal]clientPublicAddr copy fail");
    }
    RTC_ROOM_CALL(RtcServiceSetClientPublicAddr)(cb->clientPublicAddr);
    RTC_ROOM_CALL(RtcServiceSetLocalPublicAddrReady)();
    cb->mediaAddrFromSignal = config->linkValue;
    // The server gives these three periods in seconds and the room keeps milliseconds: a
    // controlPingPeriod of 5 is stored as 5000. disconnectTimeout and holdTimeout are signed
    // copies of the same millisecond values.
    cb->pingPeriodMs = (uint32_t)config->controlPingPeriod * 1000U;
    cb->serverTimeOut = (uint32_t)config->controlDisconnectTimeout * 1000U;
    cb->holdTimeoutMs = (uint32_t)config->controlHoldTimeout * 1000U;
    cb->disconnectTimeout = (int32_t)cb->serverTimeOut;
    cb->holdTimeout = (int32_t)cb->holdTimeoutMs;
    // This is the index order joinMediaValues must keep, because RtcServiceJoinRoom picks the
    // values out by position: packet count at 0, its interval at 1, heartbeat interval at 2,
    // heartbeat timeout count at 3, packet delay at 4, response timeout at 5.
    const int32_t media[6] = {config->mediaFirstPkgCnt,     config->mediaFirstPkgInterval, config->mediaHeartInterval,
                              config->mediaHeartTimeoutCnt, config->mediaPkgDelayTime,     config->mediaPkgRspTimeout};
    (void)memcpy_s(cb->joinMediaValues, sizeof(cb->joinMediaValues), media, sizeof(media));
    RtcRoomCopyText(cb->overSeaZoneAddr, sizeof(cb->overSeaZoneAddr), config->connectedServerAddr);
    // An empty id marks the first configuration, and the id is adopted. Otherwise the link has
    // come back, and a publisher repeats its state signals. That call does nothing unless the room
    // is joined; a rejoining room sends them when the join answer arrives.
    if (cb->sessionId[0] == '\0') {
        RtcRoomCopyText(cb->sessionId, sizeof(cb->sessionId), sessionId);
    } else if (cb->joinInfo.userInfo.role == RTC_ROOM_ROLE_JOINER) {
        RTC_LOG_INF("[signal]joiner reconnect");
        (void)RtcServiceSendStateSignalOnJoinRoomRsp();
    }
    cb->portType = kPortTypeMixed;
    (void)MediaCtrlEnableAudio3ANewVersion(0);
    RTC_ROOM_CALL(RtcLogCurrentUploadSetServerDomain)(config->logServerDomain);
    cb->channelType = config->forwardSwitch;
    (void)MediaCtrlSetConfig(MEDIA_CFG_ENTRUCK_ENABLE, &config->measureSwitch);
    (void)MediaCtrlSetConfig(MEDIA_CFG_ENTRUCK_PERIOD, &config->measurePeriod);
    const MediaCtrlJoinMediaParam joinMedia = {
        (uint32_t)media[2], (uint32_t)media[3], (uint32_t)media[4], (uint32_t)media[0], (uint32_t)media[1],
        (uint64_t)media[5]};
    (void)MediaCtrlSetJoinMediaParam(cb->joinInfo.roomId, &joinMedia);
    return RtcServiceProConnEstablised(config->connFlag, config->localAddr);
}

// A new link sends the join that fits the role, while a recovered one goes to
// RtcServiceLinkRecovered and sends no join from here. Any other kind only records the address and
// returns 0.
uint32_t RtcServiceProConnEstablised(uint32_t kind, const char *localAddr)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || localAddr == nullptr) {
        RTC_LOG_ERR("data is null");
        return 1;
    }
    if (cb->networkTest == 0) {
        (void)RTC_ROOM_CALL(RtcServiceTrackSignalChannel)(0, 1);
    }
    // An idle room has no use for a link, and a joined room accepts only a recovered one; a new
    // link there would send a second JOIN_ROOM.
    if (cb->status == RTC_ROOM_STATUS_IDLE ||
        (cb->status == RTC_ROOM_STATUS_JOINED && kind != RTC_ADAPT_CONN_FLAG_RECONNECTED)) {
        RTC_LOG_ERR("room status(%u) not right, reason:%u !", cb->status, kind);
        return 1;
    }
    if (cb->status == RTC_ROOM_STATUS_JOINING) {
        cb->linkUpWhileJoining = 1;
    }
    uint32_t ret = MediaCtrlSetMediaIpAddr(cb->joinInfo.roomId, localAddr);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlSetMediaIpAddr fail, Ret:%u", ret);
        return ret;
    }
    if (kind == RTC_ADAPT_CONN_FLAG_RECONNECTED) {
        return RtcServiceLinkRecovered(localAddr);
    }
    if (kind != RTC_ADAPT_CONN_FLAG_NEW) {
        return 0;
    }
    const uint32_t role = cb->joinInfo.userInfo.role;
    if (role == RTC_ROOM_ROLE_JOINER) {
        ret = RtcServiceJoin();
    } else if (role == RTC_ROOM_ROLE_PLAYER) {
        ret = RtcServicePlay();
    } else {
        return 0;
    }
    // A join request that cannot be built or sent ends the join: reported
    // once, and the room does not stay joining.
    if (ret != 0 && cb->status == RTC_ROOM_STATUS_JOINING) {
        // A failed send is reported as a signalling failure, so 90000004 becomes 90000018; other
        // codes go out unchanged. The notify comes before the leave because it chooses its form by
        // the room's status. A rejoining room does not come here and only gets the code returned.
        RtcServiceJoinRoomFailureNotify(ret == RTC_ROOM_ERR_SEND ? RTC_ROOM_ERR_JOIN_SIGNAL : ret, "",
                                        "send join room signal failed!");
        (void)RTC_SERVICE_CALL(RtcServiceLeaveRoom)(RTC_LEAVE_JOIN_FAILURE);
    }
    return ret;
}

uint32_t RtcServiceJoin(void)
{
    return SendJoin(kDirectionPublish);
}

uint32_t RtcServicePlay(void)
{
    return SendJoin(kDirectionPlay);
}

// Handles the answer to JOIN_ROOM for a first join, a rejoin and a network test. Media control
// takes the answer first, then heartbeat and packet counters start, and only then is success
// reported, so a failure up to that point is never preceded by a success notify. The users list
// from media control is freed on each failure path; on success it is handed to
// RtcServiceApplyUsersStreamsInfo.
uint32_t RtcServiceProcessRecvJoinRoomRsp(RtcAdaptResponseParam *rsp)
{
    RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (cb == nullptr || rsp == nullptr) {
        return 1;
    }
    if (rsp->result != 0) {
        RTC_LOG_ERR("Join room server rsp error, result:%d", rsp->result);
        // Outside a network test the application gets the server's own code and message here, in
        // addition to the failure notify below. The combined text, such as "code message", serves
        // the log and the tracking record.
        if (cb->networkTest == 0) {
            RtcServerErrCodeMsgNotify(rsp->errorInfo.errorCode, rsp->errorInfo.errorMsg);
        }
        char text[kFailureTextLen] = {0};
        (void)snprintf(text, sizeof(text), "%s %s", rsp->errorInfo.errorCode, rsp->errorInfo.errorMsg);
        RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_SERVER, rsp->head.requestId, text);
        return 1;
    }
    const RtcUserInfo &user = cb->joinInfo.userInfo;
    RtcServiceSetUserUidByUserId(user.userId, (uint64_t)rsp->userNo);
    RtcRoomCopyText(cb->roomUuid, sizeof(cb->roomUuid), rsp->roomUid);
    // The body points into the answer's JSON tree and is not freed here. An answer without a tree
    // passes null on to media control.
    const RtcJson *body = rsp->root == nullptr ? nullptr : RtcJsonGetObjectItem(rsp->root, "body");
    const char *roomId = cb->joinInfo.roomId;
    // A network test ends here: it asks for no watch text or users list, starts no heartbeat and
    // sends no join-success notify.
    if (cb->networkTest != 0) {
        const uint32_t ret = MediaCtrlJoinRoomRsp(roomId, (uint64_t)rsp->userNo, body, 0, cb->isAudioSending, 1,
                                                  cb->mediaAddrFromSignal, cb->overSeaZoneAddr, nullptr, nullptr);
        RTC_LOG_INF("join room rsp success for network test");
        (void)RTC_ROOM_CALL(RtcServiceWatchMyselfForNetWorkTest)();
        return ret;
    }
    // Read once, so that the later steps agree on the kind of join even if one of them changes the
    // status.
    const bool rejoin = cb->status == RTC_ROOM_STATUS_REJOINING;
    // The login was filled with bJoining 1, and the first answer ends that phase. A rejoin leaves
    // the flag alone.
    if (cb->status == RTC_ROOM_STATUS_JOINING) {
        RtcAdapterClearJoiningFlag(cb->signalLinkId);
    }
    // Both media start as sending on a first join only; a rejoin keeps the flags as they were, so
    // a publisher who had stopped sending audio does not start again. isAudioSending must be set
    // before MediaCtrlJoinRoomRsp, which takes it as an argument.
    if (!rejoin && user.role != RTC_ROOM_ROLE_PLAYER) {
        cb->isVideoSending = 1;
        (void)MediaCtrlSetVideoSendStatus(roomId, 1);
        cb->isAudioSending = 1;
    }
    RtcAdaptUsersStreamsInfo *users = nullptr;
    char *watch = nullptr;
    uint32_t ret = MediaCtrlJoinRoomRsp(roomId, (uint64_t)rsp->userNo, body, rejoin ? 1U : 0U, cb->isAudioSending,
                                        0, cb->mediaAddrFromSignal, cb->overSeaZoneAddr, &watch, &users);
    // Either output may have been filled before the failure, so both are released.
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlDecodeSdp fail, Ret:%u", ret);
        KAVO_FREE(watch);
        MediaCtrlFreeUsersStreamsInfo(users);
        RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_INTERNAL, rsp->head.requestId, "MediaCtrlJoinRoomRsp error.");
        return ret;
    }
    // Runs once per pending mark, and only after media control has processed the answer.
    if (cb->upstreamCapsPending == 1) {
        (void)RTC_ROOM_CALL(MediaCtrlGetUpstreamCapsJson)(roomId);
        cb->upstreamCapsPending = 0;
    }
    // The text is gone after this call, so the failure paths below free only users. Null means
    // there is nothing to watch.
    if (watch != nullptr) {
        (void)RTC_SERVICE_CALL(RtcServiceSendWatchMsg)(watch);  // takes the text over
    }
    cb->sfuBreakdown = 0;
    ret = RtcServiceStartHeartBeatTimer();
    if (ret != 0) {
        MediaCtrlFreeUsersStreamsInfo(users);
        // A missing timer object tells a failed creation from a failed start.
        RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_INTERNAL, rsp->head.requestId,
                                        cb->heartBeatTimer == nullptr ? "Create heartBeatTimer failed."
                                                                      : "Start heartBeatTimer failed.");
        return ret;
    }
    (void)RTC_SERVICE_CALL(RtcServiceStopSessionIdReconnectDeadLineTimer)();
    (void)RTC_SERVICE_CALL(RtcServiceStartSessionIdReconnectDeadLineTimer)();
    RTC_LOG_INF("Start Heart Beat ok");
    ret = RTC_SERVICE_CALL(RtcServiceStartStreamRecvPktCount)();
    const char *counterFailure = "Start RtcServiceStartStreamRecvPktCount failed.";
    // An audience member sends no streams and gets no send counter. The send counter is tried only
    // when the receive counter started, so counterFailure names the one that failed.
    if (ret == 0 && RtcServiceIsPlayer() == 0) {
        ret = RTC_SERVICE_CALL(RtcServiceStartStreamSendPktCount)();
        counterFailure = "Start RtcServiceStartStreamSendPktCount failed.";
    }
    if (ret != 0) {
        MediaCtrlFreeUsersStreamsInfo(users);
        RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_INTERNAL, rsp->head.requestId, counterFailure);
        return ret;
    }
    // Only a first join reports the connected state and the join success; after a rejoin the
    // application is not told a second time that it joined.
    if (!rejoin) {
        // The answer body carries no default-user list: nothing is agreed
        // before the users are seen online.
        RtcServiceDefaultUserNotify(roomId, nullptr);
        RTC_SERVICE_CALL(RtcServiceConnStateChange)(RTC_CONN_STATE_CONNECTED, RTC_CONN_REASON_JOINED);
        RtcNotifyJoinRoomSuccessInfo success{};
        RtcRoomCopyText(success.roomId, sizeof(success.roomId), roomId);
        RtcRoomCopyText(success.userId, sizeof(success.userId), user.userId);
        (void)RtcServiceRoomMsgNotify(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 0, &success, sizeof(success));
    }
    (void)RtcServiceProcessRecvJoinRspSucessDeal(rsp->head.requestId);
    // This step comes after the success steps, but its failure still returns before the users list
    // is applied, so the list is freed here as well.
    if (user.role == RTC_ROOM_ROLE_JOINER) {
        ret = RTC_SERVICE_CALL(RtcMediaConfigApply)();
        if (ret != 0) {
            RTC_LOG_ERR("RtcMediaConfigApply fail, Ret:%u", ret);
            MediaCtrlFreeUsersStreamsInfo(users);
            RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_INTERNAL, rsp->head.requestId, "RtcMediaConfigApply error.");
            return ret;
        }
    }
    (void)RtcServiceApplyUsersStreamsInfo(users, roomId);
    if (rejoin) {
        (void)RtcServiceProcessForReJoinSuccess();
    }
    (void)RtcServiceSendStateSignalOnJoinRoomRsp();
    (void)RTC_ROOM_CALL(RtcServiceStartAudioStreamStats)();
    RTC_ROOM_CALL(RtcLogUploadCurrentSetJoinRoomStatus)(kLogUploadJoined);
    // After a rejoin this ends with 0 once the server address is refreshed; on a first join it
    // returns the result of starting the statistics.
    return StartRoomServices(cb, rejoin, rsp->head.requestId);
}

// What a timeout means depends on the room's status when it is handled, not when the request was
// sent. A missing control block counts as idle, and an idle room needs nothing.
uint32_t RtcServiceProcessJoinRequestTimeOut(void)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    const uint32_t status = cb == nullptr ? RTC_ROOM_STATUS_IDLE : cb->status;
    // The room is kept: the application only gets an error message and no leave follows.
    if (status == RTC_ROOM_STATUS_JOINED) {
        RtcClientErrCodeMsgNotify(RTC_ROOM_ERR_JOIN_TIMEOUT_JOINED);
    } else if (status == RTC_ROOM_STATUS_JOINING) {
        // Notified before the leave, while the status is still joining; this is what makes it a
        // join failure and not an error message.
        RtcServiceJoinRoomFailureNotify(RTC_ROOM_ERR_JOIN_SIGNAL, "", "send join room signal timeout!");
        RTC_LOG_ERR("RtcServiceProcessJoinRequestTimeOut when joining");
        (void)RTC_SERVICE_CALL(RtcServiceLeaveRoom)(RTC_LEAVE_JOIN_FAILURE);
    } else if (status == RTC_ROOM_STATUS_REJOINING) {
        (void)RTC_ROOM_CALL(RtcServiceRejoinRspTimeOutDeal)();
    }
    return 0;
}

}  // extern "C"
