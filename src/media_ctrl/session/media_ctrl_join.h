/* Media control: the media side of joining and leaving a room. The room
 * session gives the room a control block and a media session, asks for the
 * local media description of the join request, applies the server's answer
 * and closes everything again at leave. Every operation takes the room id
 * and finds the control block itself. Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_JOIN_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_JOIN_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/sdp/media_ctrl_stream_json.h"
#include "support/rtc_json.h"

DODADA_EXTERN_C_BEGIN

/* The six media values of the server configuration, in its order. */
typedef struct MediaCtrlJoinMediaParam {
    uint32_t heartInterval;
    uint32_t heartTimeOutCnt;
    uint32_t pkgDelayTime;
    uint32_t firstPkgCnt;
    uint32_t firstPkgInterval;
    uint64_t pkgRspTimeout;
} MediaCtrlJoinMediaParam;

/* The control block of a room: 0; 3 for a null argument; 5 when the room
 * has no block. */
uint32_t MediaCtrlRoomBlock(const char *roomId, MediaCtrlCbId *id, MediaCtrlCbBlock **block);

/* Gives the room a block (the preview's block when one runs without a
 * room) with a media session. 0, or the block's or the session's failure
 * (6 when the media layer makes no session). */
uint32_t MediaCtrlCreate(const char *roomId, uint32_t roomHandle);
/* Settings of the room's block; 3 or 5 when the room has none. */
uint32_t MediaCtrlSetJoinMediaParam(const char *roomId, const MediaCtrlJoinMediaParam *param);
uint32_t MediaCtrlSetTopNVoice(const char *roomId, uint32_t count);
uint32_t MediaCtrlSetRemoteAudioMode(const char *roomId, uint32_t mode);
uint32_t MediaCtrlGetRemoteAudioMode(const char *roomId, uint32_t *mode);
uint32_t MediaCtrlSetVideoSendStatus(const char *roomId, uint32_t sending);

/* Right after the join request went out: applies the join's devices,
 * opens the capture of a sending video join (direction 0 or 1) and applies
 * the configured default image. */
void MediaCtrlJoinPreDeal(const char *roomId, uint32_t direction, uint32_t mediaMask, const MediaCtrlDevice *device);

/* The media description and up-stream texts of the join request (released
 * by the caller with KAVO_MemFree). 0, 3, the capability build's or the
 * encoder's result. */
uint32_t MediaCtrlJoinRoomReq(const char *roomId, const char *userId, uint32_t mediaMask, uint32_t socketMode,
                              uint32_t direction, uint32_t enableSrtp, uint32_t defaultStream, uint32_t networkTest,
                              uint32_t channelType, char **sdpText, char **upStreamText);

/* Applies the join answer's body: 0; 3 bad argument; 5 no block; 7 the body
 * cannot be read; 8 the descriptions do not match; or the failure of the
 * padding switch, stream opening or start. rejoin asks the down-stream
 * adaptation to renew all streams. *watchText (when given; released with
 * KAVO_MemFree) receives a watch request when the adaptation changed the
 * down streams, *users (when given) the answer's user list; each null
 * otherwise. */
uint32_t MediaCtrlJoinRoomRsp(const char *roomId, uint64_t localUserUid, const RtcJson *body, uint32_t rejoin,
                              uint32_t isAudioSending, uint32_t networkTest, uint32_t addrOverride,
                              const char *overrideAddr, char **watchText, RtcAdaptUsersStreamsInfo **users);

/* The signalling link came back with a new local address: the room's
 * sockets are made again on it. 0; 3 bad argument; 5 unknown room; 10 the
 * sockets could not be made. */
uint32_t MediaCtrlUpdateLocalAddr(const char *roomId, const char *localAddr, uint32_t socketMode);

/* Closes the room's streams, sockets and media session (the session stays
 * while the preview runs) and frees the block. 0, 3 or 5. */
uint32_t MediaCtrlLeaveRoom(const char *roomId, uint32_t keepAudioRecv);

/* Closes the room's streams for a rejoin; the block, its media session and
 * the capture stay. 0; 3 bad argument; 5 unknown room; or the closing's
 * failure. */
uint32_t MediaCtrlLeaveRoomForReJoin(const char *roomId, uint32_t unused);
/* A remote user left: its video and screen-share down streams go, and
 * *view and *auxView (each may be null) receive their views. 0; 3 bad
 * argument; 5 unknown room; or the removal's failure. */
uint32_t MediaCtrlUserLeave(const char *roomId, const char *userId, uint64_t *view, uint64_t *auxView);
/* For a user of a connected other room: the screen-share down stream and
 * the first video down stream of the user that carry another room id get
 * newRoomId. 1 when a room id changed, else 0. */
uint32_t MediaCtrlRefreshRoomIdForConnectUserLeave(const char *roomId, const char *newRoomId, const char *userId);
/* Copies the negotiated media server address (at most 128 characters) into
 * a buffer of MEDIA_CTRL_MEDIA_ADDR_LEN. 0; 3 bad argument or copy failure;
 * 5 unknown room; 19 no block. */
#define MEDIA_CTRL_MEDIA_ADDR_LEN 129U
uint32_t MediaCtrlGetMediaAddr(const char *roomId, char *addr);
/* Stores a given image path (MEDIA_CTRL_PATH_LEN) and a non-zero frame rate
 * as the default image settings, then applies the stored ones to the
 * room. 0; 3 null room id; 5 unknown room; or the settings' or device's
 * failure. */
uint32_t MediaCtrlSetImage(const char *roomId, const char *imagePath, uint32_t frameRate);
/* Switches the default image on or off for the room: the device's result;
 * 3 for a null room id. */
uint32_t MediaCtrlEnableImage(const char *roomId, uint32_t enable);
/* Sets the reference-frame capability of every up-stream entry. */
void MediaCtrlSetLtrfCapacity(MediaCtrlUpStreamCaps *caps, uint32_t ltrFrame);
/* Applies the answer to the service's up-stream change request. */
void MediaCtrlAppSetRsp(const char *roomId, const char *text);
/* Bound of the wait for closed streams, in 10 ms polls. */
#define MEDIA_CTRL_CLOSE_WAIT_POLLS 500U

DODADA_EXTERN_C_END

#endif
