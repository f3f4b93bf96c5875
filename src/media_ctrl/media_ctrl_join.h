/* Media control: the media side of joining and leaving a room. The room
 * session gives the room a control block and a media session, asks for the
 * local media description of the join request, applies the server's answer
 * and closes everything again at leave. Every operation takes the room id
 * and finds the control block itself. Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_JOIN_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_JOIN_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/media_ctrl_stream_json.h"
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

/* Right after the join request went out: opens the capture of a sending
 * video join (direction 0 or 1). */
void MediaCtrlJoinPreDeal(const char *roomId, uint32_t direction, uint32_t mediaMask);

/* The media description and up-stream texts of the join request (released
 * by the caller with KAVO_MemFree). 0, 3, the capability build's or the
 * encoder's result. */
uint32_t MediaCtrlJoinRoomReq(const char *roomId, const char *userId, uint32_t mediaMask, uint32_t socketMode,
                              uint32_t direction, uint32_t enableSrtp, uint32_t defaultStream, uint32_t networkTest,
                              uint32_t channelType, char **sdpText, char **upStreamText);

/* Applies the join answer's body: 0; 3 bad argument; 5 no block; 7 the body
 * cannot be read; 8 the descriptions do not match; or the failure of the
 * padding switch, stream opening or start. *users (when given) receives the
 * answer's user list or null. */
uint32_t MediaCtrlJoinRoomRsp(const char *roomId, uint64_t localUserUid, const RtcJson *body, uint32_t rejoin,
                              uint32_t isAudioSending, uint32_t networkTest, uint32_t addrOverride,
                              const char *overrideAddr, RtcAdaptUsersStreamsInfo **users);

/* The signalling link came back with a new local address: the room's
 * sockets are made again on it. 0; 3 bad argument; 5 unknown room; 10 the
 * sockets could not be made. */
uint32_t MediaCtrlUpdateLocalAddr(const char *roomId, const char *localAddr, uint32_t socketMode);

/* Closes the room's streams, sockets and media session (the session stays
 * while the preview runs) and frees the block. 0, 3 or 5. */
uint32_t MediaCtrlLeaveRoom(const char *roomId, uint32_t keepAudioRecv);

/* Bound of the wait for closed streams, in 10 ms polls. */
#define MEDIA_CTRL_CLOSE_WAIT_POLLS 500U

DODADA_EXTERN_C_END

#endif
