/* Media control: the local side of a room's media: the local capability
 * record of the join request with its SRTP key and salt, the media sockets
 * that fix its ports, the name and format mappings, the local user identity,
 * the stream digest, the local render and the local video-processing
 * switches. Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_LOCAL_CAP_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_LOCAL_CAP_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_ctrl/config/media_ctrl_log.h"
#include "control_base/media_ctrl_sdp.h"
#include "media_layer/common/media_chan_records.h"
#include "media_layer/common/media_setup_records.h"

/* Bit 0 of a media mask: video. */
#define MEDIA_CTRL_MEDIA_MASK_VIDEO 0x1U
#define MEDIA_CTRL_DIGEST_LEN 65U

DODADA_EXTERN_C_BEGIN

/* Name mappings, case-insensitive; an unknown name leaves *value unchanged
 * and still gives 0; 3 for a null argument. */
uint32_t MediaCtrlGetRtpDirect(uint32_t *value, const char *name);
uint32_t MediaCtrlGetAudioCodecValue(uint32_t *value, const char *name);
uint32_t MediaCtrlGetVideoCodecValue(uint32_t *value, const char *name);
uint32_t MediaCtrlGetSupportSec(uint32_t *value, const char *name);

/* Media frame format to API format (0 for an unknown one). */
uint32_t MediaCtrlGetRtcVideoFormat(uint32_t mediaFormat);
/* API format to media frame format (I420 for an unknown one). */
uint32_t MediaCtrlGetMediaFormatType(uint32_t rtcFormat);
/* API display mode to media display type (6 for an unknown one). */
uint32_t MediaCtrlConvertDisplayMode(uint32_t displayMode);

/* Fills the media log parameters from the service's log settings: the
 * first level/size/count triple is the media layer's own log, the second
 * pair the audio engine's, the third the video engine's (sizes in bytes,
 * passed on in KB). 3 on a null argument. */
uint32_t MediaCtrlGetLogParam(const MediaCtrlLogSettings *settings, MediaFullLogParam *param);

/* Parses the text as IPv4, then IPv6: family 2 or 23 and the text. 9 when
 * it is neither, 3 on a null record. */
uint32_t MediaCtrlGetLocalMediaAddr(MediaAddr *addr, const char *text, uint32_t length);

/* 1 when the negotiated direction allows sending (0, 1) or receiving
 * (0, 2); 0 when there is no block. */
uint32_t MediaCtrlIsSupportSendOrRecvStream(MediaCtrlCbId id, uint32_t isVideo, uint32_t isSend);

/* Creates the media socket of that type (0 audio, 1 video, 2 screen share,
 * 3 one mixed socket) for the block's session on its local media address,
 * from *port upwards; the bound port comes back in *port. */
uint32_t MediaCtrlGetRtpPort(MediaCtrlCbBlock *block, uint32_t mediaType, uint16_t *port);

/* A fresh 30-byte master key and salt from the random source when SRTP is
 * on; all zero when it is off. 1 when no random bytes can be drawn. */
uint32_t MediaCtrlGetLocalCryptoParams(MediaCtrlCryptoParam *crypto, uint32_t enableSrtp, uint32_t appEncryption);
/* Builds the local capability record and creates its media sockets. */
uint32_t MediaCtrlConfigGetLocalCap(MediaCtrlCbId id, uint32_t mediaMask, uint32_t direction, uint32_t enableSrtp,
                                    uint32_t appEncryption, uint32_t socketMode, MediaCtrlLocalSdp *localCap);
uint32_t MediaCtrlConfigGetAuxLocalCap(MediaCtrlCbId id, uint32_t direction, uint32_t socketMode, uint16_t mixedPort,
                                       MediaCtrlLocalSdp *localCap);

void MediaCtrlSetLocalUserId(MediaCtrlCbId id, const char *userId);
void MediaCtrlSetLocalUserUid(MediaCtrlCbId id, uint64_t uid);
void MediaCtrlSetLocalAudioStreamUid(MediaCtrlCbId id, uint64_t uid);

/* Slot of a remote audio SSRC: top-N range first, then the receive range;
 * 0xFFFFFFFF outside both. */
uint32_t MediaCtrlGetAudioSsrcIndex(const MediaCtrlCbBlock *block, uint32_t ssrc);

uint32_t MediaCtrlSetStreamDigest(MediaCtrlCbId id, const char *digest);
/* buffer holds MEDIA_CTRL_DIGEST_LEN bytes. */
uint32_t MediaCtrlGetStreamDigest(MediaCtrlCbId id, char *buffer);

/* Releases the retained local view object; flag 0 also resets the local
 * view display mode to 1. */
void MediaCtrlReleaseLocalView(uint32_t flag);
uint32_t MediaCtrlSetLocalRender(MediaCtrlCbId id, void *view, uint32_t displayMode);
uint32_t MediaCtrlSetPaddingModel(MediaCtrlCbId id, uint32_t startPadding);

/* Local video-processing switches (stored for the next session after a
 * success) and the local view settings. */
uint32_t MediaCtrlEnableVideoBeauty(MediaCtrlCbId id, uint32_t enable);
uint32_t MediaCtrlEnableVideoBrighten(MediaCtrlCbId id, uint32_t enable);
uint32_t MediaCtrlEnableVideoSuperResolutionProc(MediaCtrlCbId id, uint32_t enable);
uint32_t MediaCtrlSetLocalViewMirrorProc(MediaCtrlCbId id, uint32_t mode);
uint32_t MediaCtrlSetLocalViewDisplayModeProc(MediaCtrlCbId id, uint32_t displayMode);
/* Applies the stored beauty, brighten and super-resolution words. */
uint32_t MediaCtrlApplyVideoProcessSettings(MediaCtrlCbId id);

DODADA_EXTERN_C_END

#endif
