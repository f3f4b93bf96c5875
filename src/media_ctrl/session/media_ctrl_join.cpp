// Media control: the media side of joining and leaving. The block and its
// media session are made at the join, the local description (with fresh
// SRTP keys and the sockets it names) at the join request, the server's
// description is compared and kept at the answer, and the leave closes the
// sockets, deletes the session and frees the block.
#include "media_ctrl/session/media_ctrl_join.h"

#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/session/media_ctrl_cb_release.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/device/media_ctrl_raw.h"
#include "media_ctrl/session/media_ctrl_restart.h"
#include "media_ctrl/sdp/media_ctrl_sdp_cmp.h"
#include "media_ctrl/session/media_ctrl_session.h"
#include "media_ctrl/stream/media_ctrl_up_stream.h"
#include "media_ctrl/stream/media_ctrl_video_caps.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "media_ctrl/device/rtc_ext_media_lock.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Takes a room's control block through a call. MediaCtrlCreate gives it a session,
// MediaCtrlJoinRoomReq saves the local description in it, MediaCtrlJoinRoomRsp turns the server's
// answer into open streams, and MediaCtrlLeaveRoom takes all this down. The steps hand their state
// on through the block, so each relies on what an earlier one stored: the leave, for instance,
// picks the sockets to close by the ports in localCap. A block taken over from a running preview
// brings its session along and keeps it after the leave if the preview still runs.
uint32_t RoomBlock(const char *roomId, MediaCtrlCbId *id, MediaCtrlCbBlock **block)
{
    return MediaCtrlRoomBlock(roomId, id, block);
}

// Sets one word of the room's block; the lookup's result.
uint32_t SetBlockWord(const char *roomId, uint32_t MediaCtrlCbBlock::*word, uint32_t value)
{
    // The member pointer picks the field, so the plain setters below share one lookup. When the
    // lookup fails nothing is written.
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = RoomBlock(roomId, &id, &block);
    if (ret == MEDIA_CTRL_OK) {
        block->*word = value;
    }
    return ret;
}

// With Receiving it splits the directions: sendrecv satisfies both, sendonly and recvonly one
// each, and another value neither.
bool Sending(uint32_t direction)
{
    return direction == MEDIA_CTRL_DIR_SENDRECV || direction == MEDIA_CTRL_DIR_SENDONLY;
}

bool Receiving(uint32_t direction)
{
    return direction == MEDIA_CTRL_DIR_SENDRECV || direction == MEDIA_CTRL_DIR_RECVONLY;
}

// Closes the sockets the local description named: the one mixed socket, or
// one per medium that got a port (audio kept when asked).
void CloseSockets(const MediaCtrlCbBlock *block, uint32_t keepAudioRecv)
{
    const MediaCtrlLocalSdp &local = block->localCap;
    // An audio port of 0 is taken as no sockets having been set up.
    if (local.audio.port == 0) {
        return;
    }
    const uint32_t session = block->mediaSessionId;
    // One mixed socket is assumed when video has no port or shares the audio port. It is closed
    // whatever keepAudioRecv says, as it cannot be split. With audio 5000, video 5002, no aux port
    // and keepAudioRecv 1, only the video socket further down is closed.
    if (local.video.port == 0 || local.video.port == local.audio.port) {
        MEDIA_CTRL_CALL(RtcMediaCloseSocket)(session, RTC_MEDIA_SOCKET_MIXED);
        return;
    }
    if (keepAudioRecv == 0) {
        MEDIA_CTRL_CALL(RtcMediaCloseSocket)(session, RTC_MEDIA_SOCKET_AUDIO);
    }
    MEDIA_CTRL_CALL(RtcMediaCloseSocket)(session, RTC_MEDIA_SOCKET_VIDEO);
    if (local.aux.port != 0) {
        MEDIA_CTRL_CALL(RtcMediaCloseSocket)(session, RTC_MEDIA_SOCKET_AUX);
    }
}

}  // namespace

extern "C" {

uint32_t MediaCtrlRoomBlock(const char *roomId, MediaCtrlCbId *id, MediaCtrlCbBlock **block)
{
    if (roomId == nullptr || id == nullptr || block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    // An id that is not found and an id without a block both give MEDIA_CTRL_ERR_NO_ROOM. *block
    // is not written when the id is not found, so callers start with it null and look at the
    // result first.
    if (MediaCtrlCbGetId(roomId, id) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    *block = MediaCtrlCbGetBlock(*id);
    return *block == nullptr ? MEDIA_CTRL_ERR_NO_ROOM : MEDIA_CTRL_OK;
}

uint32_t MediaCtrlCreate(const char *roomId, uint32_t roomHandle)
{
    RTC_LOG_INF("Call MediaCtrlCreate");
    if (roomId == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    // A preview running without a room already has a block and a media session. That block gets
    // the room handle and is bound to the room id, and no second session is made.
    if (MediaCtrlCbGetNonRoomBlock(&id) == MEDIA_CTRL_OK) {
        RTC_LOG_INF("find non-room block, cbId:%u", id);
        MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
        if (block != nullptr) {
            block->roomHandle = roomHandle;
        }
        return MediaCtrlCbBindRoomId(roomId, id);
    }
    RTC_LOG_INF("did not find non-room block, cbId:%u", id);
    uint32_t ret = MediaCtrlCbGetAndCreat(roomId, &id);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    // The block is checked as well as the result, so a success without a block still ends as
    // MEDIA_CTRL_ERR_PARAM.
    if (ret != MEDIA_CTRL_OK || block == nullptr) {
        return ret != MEDIA_CTRL_OK ? ret : MEDIA_CTRL_ERR_PARAM;
    }
    ret = MediaCtrlCreatSession(id);
    MediaCtrlInitSession(id, roomHandle);
    return ret;
}

uint32_t MediaCtrlSetJoinMediaParam(const char *roomId, const MediaCtrlJoinMediaParam *param)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
    const uint32_t ret = RoomBlock(roomId, &id, &block);
    // The lookup's failure goes first: a null param for an unknown room gives the room's error,
    // for a known room MEDIA_CTRL_ERR_PARAM.
    if (ret != MEDIA_CTRL_OK || param == nullptr) {
        return ret != MEDIA_CTRL_OK ? ret : MEDIA_CTRL_ERR_PARAM;
    }
    MediaHeartBeatParam &heart = block->joinMediaParam;
    heart.heartInterval = param->heartInterval;
    heart.heartTimeOutCnt = param->heartTimeOutCnt;
    heart.delayTime = param->pkgDelayTime;
    heart.authPacketCnt = param->firstPkgCnt;
    heart.authPacketInterval = param->firstPkgInterval;
    // The only 64-bit value of the set; it has to fit in 32 bits.
    heart.rspTimeOut = (uint32_t)param->pkgRspTimeout;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetTopNVoice(const char *roomId, uint32_t count)
{
    return SetBlockWord(roomId, &MediaCtrlCbBlock::topNVoice, count);
}

uint32_t MediaCtrlSetRemoteAudioMode(const char *roomId, uint32_t mode)
{
    return SetBlockWord(roomId, &MediaCtrlCbBlock::remoteAudioMode, mode);
}

// Uses its own codes: a null mode gives MEDIA_CTRL_ERR_GENERAL, and a failed lookup gives
// MEDIA_CTRL_ERR_PARAM even when the room is unknown. *mode is written on success only.
uint32_t MediaCtrlGetRemoteAudioMode(const char *roomId, uint32_t *mode)
{
    if (mode == nullptr) {
        RTC_LOG_ERR("invalid input param!");
        return MEDIA_CTRL_ERR_GENERAL;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
    if (RoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    *mode = block->remoteAudioMode;
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetVideoSendStatus(const char *roomId, uint32_t sending)
{
    return SetBlockWord(roomId, &MediaCtrlCbBlock::isVideoSending, sending);
}

void MediaCtrlJoinPreDeal(const char *roomId, uint32_t direction, uint32_t mediaMask, const MediaCtrlDevice *device)
{
    if (roomId == nullptr || device == nullptr) {
        RTC_LOG_ERR("input is null!");
        return;
    }
    // A room without block leaves the id unset, and the steps below then
    // find no block.
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    (void)MediaCtrlCbGetId(roomId, &id);
    MediaCtrlSetMediaDeviceForJoin(id, direction, mediaMask, device);
    if (MediaCtrlCbGetBlock(id) != nullptr) {
        MediaCtrlSetAudioRawDataForReJoin(id);
        // Capture needs both the video bit and a sending direction, so an audio-only or a
        // receive-only join opens no camera.
        if ((mediaMask & MEDIA_CTRL_MEDIA_MASK_VIDEO) != 0 && Sending(direction)) {
            (void)MEDIA_CTRL_CALL(MediaCtrlOpenCapture)(id, 0);
        }
    }
    (void)MediaCtrlSetImage(roomId, nullptr, 0);
}

uint32_t MediaCtrlJoinRoomReq(const char *roomId, const char *userId, uint32_t mediaMask, uint32_t socketMode,
                              uint32_t direction, uint32_t enableSrtp, uint32_t defaultStream, uint32_t networkTest,
                              uint32_t channelType, char **sdpText, char **upStreamText)
{
    RTC_LOG_INF("Call MediaCtrlJoinRoomReq");
    if (roomId == nullptr || userId == nullptr || sdpText == nullptr || upStreamText == nullptr) {
        RTC_LOG_ERR("MediaCtrlEncodeSdp input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    // Goes through the same call as MediaCtrlCreate and not through RoomBlock, so the room need
    // not have a block beforehand.
    uint32_t ret = MediaCtrlCbGetAndCreat(roomId, &id);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    if (ret != MEDIA_CTRL_OK || block == nullptr) {
        return ret != MEDIA_CTRL_OK ? ret : MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlSetLocalUserId(id, userId);
    // Preset to 0, as the result of reading the setting is not checked.
    uint32_t appEncryption = 0;
    (void)MediaCtrlGetConfig(MEDIA_CFG_EXT_ENCRYPTION, &appEncryption);
    MediaCtrlLocalSdp local{};
    ret = MediaCtrlConfigGetLocalCap(id, mediaMask, direction, enableSrtp, appEncryption, socketMode, &local);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    // Must come before the encoding, which reads block->localCap and not the local copy. The saved
    // ports are also what CloseSockets goes by at the leave.
    MediaCtrlSaveLocalCap(id, &local);
    const void *defaultDown = nullptr;
    MediaCtrlUpStreamCaps caps{};
    if ((mediaMask & MEDIA_CTRL_MEDIA_MASK_VIDEO) != 0) {
        // The two optional parts depend on the direction. A receive-only video join with
        // defaultStream 1 passes the default down stream and empty capabilities, a send-only one
        // passes null and filled capabilities, and sendrecv can pass both. Without the video bit
        // neither is filled.
        if (defaultStream == 1 && Receiving(direction)) {
            defaultDown = &block->defaultDownStream;
        }
        if (Sending(direction)) {
            MediaCtrlCbGetUpStreamCaps(id, &caps, networkTest, 0);
        }
    }
    uint32_t ltrFrame = 0;
    MediaCtrlCbGetDownStreamCaps(id, &ltrFrame);
    ret = MediaCtrlEncodeJoinJson(mediaMask, &block->localCap, defaultDown, &caps, block->remoteAudioMode,
                                  appEncryption, channelType, sdpText, upStreamText, ltrFrame);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlEncodeSdpJson fail");
    }
    return ret;
}

// Runs strictly in order: decode, adjust the server's description, compare, open the streams, then
// start them. A failure up to the opening returns at once and leaves the block in place, so the
// room still has to be left. The adaptation of the down streams is the one later step whose
// failure is only logged.
uint32_t MediaCtrlJoinRoomRsp(const char *roomId, uint64_t localUserUid, const RtcJson *body, uint32_t rejoin,
                              uint32_t isAudioSending, uint32_t networkTest, uint32_t addrOverride,
                              const char *overrideAddr, char **watchText, RtcAdaptUsersStreamsInfo **users)
{
    RTC_LOG_INF("Call MediaCtrlJoinRoomRsp");
    // Both outputs are cleared before the first check, so the caller can look at them after an
    // early failure too.
    if (users != nullptr) {
        *users = nullptr;
    }
    if (watchText != nullptr) {
        *watchText = nullptr;
    }
    if (roomId == nullptr || body == nullptr) {
        RTC_LOG_ERR("MediaCtrlJoinRoomRsp input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
    uint32_t ret = RoomBlock(roomId, &id, &block);
    if (ret != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    MediaCtrlSetLocalUserUid(id, localUserUid);
    MediaCtrlSdpInfo server{};
    MediaCtrlUpStreamCaps caps{};
    uint64_t audioStreamUid = 0;
    // The default down stream is decoded straight into the block, while the server's description
    // and the capabilities stay local until the steps below apply them.
    if (MediaCtrlDecodeJoinRspJson(&server, &block->defaultDownStream, &caps, users, &audioStreamUid, body) !=
        MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlDecodeJoinRspJson fail");
        return MEDIA_CTRL_ERR_JSON;
    }
    // A zero uid means that the answer gave none, and the uid already in the block is kept.
    if (audioStreamUid != 0) {
        MediaCtrlSetLocalAudioStreamUid(id, audioStreamUid);
    }
    // The server's value has to be in the capabilities before MediaCtrlSetUpStreamCaps applies
    // them below.
    MediaCtrlSetLtrfCapacity(&caps, server.ltrFrame);
    ret = MediaCtrlSetPaddingModel(id, server.paddingSwitch);
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlSetPaddingModel fail ret:%u", ret);
        return ret;
    }
    // The override changes the server's description and therefore has to precede the comparison.
    // It takes effect only with the flag equal to 1 and a non-empty address.
    if (addrOverride == 1 && overrideAddr != nullptr && overrideAddr[0] != '\0') {
        MediaCtrlMoidifyMediaAddress(addrOverride, overrideAddr, &server);
    }
    MediaCtrlSdpInfo negotiated{};
    // The steps below read block->negotiated, so none of them may run after a failed comparison.
    if (MediaCtrlSdpCmp(id, &server, &negotiated) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlSdpCmp fail");
        return MEDIA_CTRL_ERR_SDP_MISMATCH;
    }
    ret = MEDIA_CTRL_CALL(MediaCtrlOpenStream)(id, &block->negotiated, networkTest);
    if (ret != MEDIA_CTRL_OK) {
        return ret;
    }
    MediaCtrlSetUpStreamCaps(id, &caps, networkTest);
    // A network-test join is complete once its streams are open and the capabilities set: no audio
    // push stream is tracked, no down stream is adapted, nothing is started, and *watchText stays
    // null.
    if (networkTest != 0) {
        RTC_LOG_INF("isNetWorkTestJoin");
        return MEDIA_CTRL_OK;
    }
    // Goes by the negotiated direction, not the requested one, as the two can differ. The stream
    // uid comes from the block, which is why it was stored further up.
    if (g_mediaCfg.localAudioEnabled != 0 && Sending(block->negotiated.audio.cap.direction)) {
        (void)MEDIA_CTRL_CALL(MediaCtrlTrackPushStream)(id, 0, 0, block->negotiated.audio.sendSsrcBegin, 0,
                                                        block->localAudioStreamUid);
    }
    // The watch text of re-addressed down streams goes back to the room,
    // which sends it (or it is freed when nobody asked for it).
    char *watchJson = nullptr;
    if (MediaCtrlDownStreamAdaptProc(id, &watchJson, rejoin) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("call MediaCtrlDownStreamAdaptProc fail");
    }
    if (watchText != nullptr) {
        *watchText = watchJson;
    } else {
        KAVO_FREE(watchJson);
    }
    // The watch text has been handed over by now, so the caller must release it even when this
    // start fails.
    return MEDIA_CTRL_CALL(MediaCtrlStartInitStream)(id, isAudioSending);
}

uint32_t MediaCtrlUpdateLocalAddr(const char *roomId, const char *localAddr, uint32_t socketMode)
{
    RTC_LOG_INF("localMediaIp:");
    if (roomId == nullptr || localAddr == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
    if (RoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("roomId(%s) not exsit!", roomId);
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    const int32_t ret = MEDIA_CTRL_CALL(RtcMediaUpdateLocalAddr)(block->mediaSessionId, localAddr, socketMode);
    // The socket layer's own code is only logged; the caller sees MEDIA_CTRL_ERR_PORT for every
    // failure of it.
    if (ret != 0) {
        RTC_LOG_ERR("RtcMediaUpdateLocalAddr failed, ret:%d", ret);
        return MEDIA_CTRL_ERR_PORT;
    }
    return MEDIA_CTRL_OK;
}

// Once the block is found the leave runs to its end: a failure to close the streams is logged, and
// the sockets, session and block are still dealt with.
uint32_t MediaCtrlLeaveRoom(const char *roomId, uint32_t keepAudioRecv)
{
    RTC_LOG_INF("Call MediaCtrlLeaveRoom");
    if (roomId == nullptr) {
        RTC_LOG_ERR("MediaCtrlLeaveRoom input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
    if (RoomBlock(roomId, &id, &block) != MEDIA_CTRL_OK) {
        return MEDIA_CTRL_ERR_NO_ROOM;
    }
    // No externally pushed frame may reach a stream being closed.
    RtcExtMediaAudioLock();
    // Both locks are held until the block is released. Code that needs both has to take audio
    // before video as here, or two threads could block each other. No return may be added before
    // the unlocks.
    RtcExtMediaVideoLock();
    if (MEDIA_CTRL_CALL(MediaCtrlCloseStream)(id, keepAudioRecv) != MEDIA_CTRL_OK) {
        RTC_LOG_ERR("MediaCtrlCloseStream fail");
    }
    if (block->mediaSessionId != MEDIA_CTRL_NO_SESSION) {
        // Has to run before localCap is cleared and before the session goes, as it needs the ports
        // from the one and the id from the other.
        CloseSockets(block, keepAudioRecv);
        (void)memset_s(&block->localCap, sizeof(block->localCap), 0, sizeof(block->localCap));
        // While the preview is on, the session stays, and MediaCtrlReleaseCbProc carries its id
        // over into the reset block. Otherwise the session is deleted and the id cleared, so that
        // the block no longer names a deleted session.
        if (block->previewOn == 0) {
            (void)MEDIA_DeleteSession_Caller(block->mediaSessionId);
            MediaCtrlCbSetSessionId(block, MEDIA_CTRL_NO_SESSION);
        }
    }
    // The block pointer must not be used after this call, which either destroys the block or
    // resets it for the preview.
    MediaCtrlReleaseCbProc(id);
    RtcExtMediaAudioUnLock();
    RtcExtMediaVideoUnLock();
    return MEDIA_CTRL_OK;
}

}  // extern "C"
