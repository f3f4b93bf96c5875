/* Media control: the media layer's statistics records rebuilt for the
 * service (quality data). Every stream gets its ssrc label ("%d-%s" of the
 * SSRC and its user id) and the media server's address; camera video gets
 * the resolution and bandwidth media control expected for it; the freeze
 * and play counters of remote audio become increments; a remote stream
 * that was unmuted gets its one-off pull-stream report (31 video, 32
 * audio). The output record is built on the stack and reported
 * synchronously. Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_DOTDATA_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_DOTDATA_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "control_base/media_ctrl_notify_records.h"

/* Label modes. */
enum { MEDIA_CTRL_LABEL_AUDIO = 0, MEDIA_CTRL_LABEL_VIDEO = 1, MEDIA_CTRL_LABEL_AUX = 2 };

DODADA_EXTERN_C_BEGIN

/* Reports 3 (uiFlag 0) or 14 (1). 0, or 3 for an empty record or no block. */
uint32_t MediaCtrlAudioDotDataProc(uint32_t sessionId, const AudioDotdataStatistics *stats, uint32_t uiFlag);
/* Reports 4, 15 (camera video) or 9, 16 (screen share). 0 or 3. */
uint32_t MediaCtrlVideoDotDataProc(uint32_t sessionId, const SvcVideoDotdata *stats, uint32_t uiFlag,
                                   uint32_t auxFlag);

/* Writes the ssrc label; 0, or 3 for an empty buffer. The buffer stays
 * empty when the session has no block in use. isEncoder 1 for a local
 * stream. */
uint32_t MediaCtrlGetSsrcUserId(uint32_t sessionId, uint32_t ssrc, char *label, uint32_t length, uint32_t mode,
                                uint32_t isEncoder);
/* The expected bandwidth (kbps), width, height and stream uid (33 bytes)
 * of a stream; 0, or 1 when the session has no block in use. Outputs stay
 * 0 without a match. */
uint32_t MediaCtrlGetExpectedInfotBySsrc(uint32_t sessionId, uint32_t ssrc, uint32_t isVideo, uint32_t isEncoder,
                                         uint32_t *bandwidth, uint32_t *width, uint32_t *height, char *uid);
/* Fills the three increments of out from the counters of in, against the
 * block's last counters of the same kind (uiFlag 0 dot data, 1 UI). */
void MediaCtrlAudioFreezeDelta(MediaCtrlCbBlock *block, MediaCtrlAudioDecDotdata *out,
                               const DecDotdataStatistics *in, uint32_t uiFlag);

DODADA_EXTERN_C_END

#endif
