/* Media control operations of the Parts built later that media control
 * core calls (through its neighbours table). */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_LATER_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_LATER_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/media_ctrl_cb.h"
#include "media_layer/media_event_records.h"
#include "media_layer/media_update_records.h"

DODADA_EXTERN_C_BEGIN

void MediaVideoResTableInit(void);
void MediaVideoResTableApplyAll(void);
uint32_t MediaIsVideoResTableSet(void);
void MediaUpdateUpStream(uint32_t disableAdjustResChanged);
uint32_t MediaCtrlSetAuxPerfenence(const char *roomId);

/* Stream parameter builders: allocate the update record and its branch
 * (both with KAVO_MALLOC; MediaCtrlFreeStreamUpdatePara frees them). */
uint32_t MediaCtrlGetAudioUpStreamPara(MediaStreamUpdateParam **update, MediaCtrlCbBlock *block);
uint32_t MediaCtrlGetVideoDownStreamPara(MediaStreamUpdateParam **update, MediaCtrlCbBlock *block);
/* Copies the per-stream results of a video down-stream update back into
 * the block's down streams (matched by SSRC). */
void MediaCtrlSyncDownStreamBySsrc(const MediaStreamUpdateParam *update, MediaCtrlDownStream *downStreams);
/* Index 0 to 16 of the user's audio down stream, 17 when none. */
uint32_t MediaCtrlGetAudioDownStreamIndexByUserId(const MediaCtrlCbBlock *block, const char *userId);
/* Re-sends the block's audio down streams with their playback scales. */
uint32_t MediaCtrlUpdateAudioDownStream(MediaCtrlCbBlock *block, uint32_t streamMode);
/* Reports a push-stream change to the statistics (media type 0 audio,
 * 1 video, 2 auxiliary; action 0 start, 2 stop). */
uint32_t MediaCtrlTrackPushStream(MediaCtrlCbId id, uint32_t mediaType, uint32_t action, uint32_t ssrc,
                                  uint32_t height, uint64_t streamUid);
/* Camera capture of a block (viewFlag 1 for a local view, 0 for the
 * preview). */
uint32_t MediaCtrlOpenCapture(MediaCtrlCbId id, uint32_t viewFlag);
uint32_t MediaCtrlCloseCaptureForce(MediaCtrlCbId id);
/* Raw-data (media process) and external encryption settings of a block, or
 * only stored for later blocks when block is null. */
uint32_t MediaCtrlSetMediaProcessEnableProc(MediaCtrlCbBlock *block, const void *settings);
uint32_t MediaCtrlSetExtEncryptionConfigProc(MediaCtrlCbBlock *block, uint32_t enable, void *encryptCallback,
                                             void *decryptCallback);
/* The external video source's texture support and use (1 each when it
 * both supports and uses 2-D textures). */
uint32_t RtcExtMediaVideoExternalUseTexture(void);

DODADA_EXTERN_C_END

#endif
