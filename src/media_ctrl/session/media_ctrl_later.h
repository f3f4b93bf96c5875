/* Media control operations of media control's other files (streams,
 * capture, settings) that media control core calls (through its
 * neighbours table). */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_LATER_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_LATER_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

void MediaUpdateUpStream(uint32_t disableAdjustResChanged);
uint32_t MediaCtrlSetAuxPerfenence(const char *roomId);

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

/* Streams of a joined room: open them with the negotiated description,
 * start the initial ones, and close them (audio reception kept when asked)
 * before the room's sockets and session go. */
uint32_t MediaCtrlOpenStream(MediaCtrlCbId id, const MediaCtrlSdpInfo *negotiated, uint32_t networkTest);
uint32_t MediaCtrlStartInitStream(MediaCtrlCbId id, uint32_t isAudioSending);
uint32_t MediaCtrlCloseStream(MediaCtrlCbId id, uint32_t keepAudioRecv);

DODADA_EXTERN_C_END

#endif
