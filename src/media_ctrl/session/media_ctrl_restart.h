/* Media control: (re)sending a block's streams at the turning points of a
 * session (join answer applied, rejoin, renegotiation of the directions,
 * preview stop) and the render settings of remote views. Service main
 * thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_RESTART_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_RESTART_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"

/* Render setting numbers. */
#define MEDIA_CTRL_RENDER_ROTATION 0U
#define MEDIA_CTRL_RENDER_DISPLAY_MODE 1U
#define MEDIA_CTRL_RENDER_MIRROR 2U
#define MEDIA_CTRL_RENDER_ORIENTATION 3U

DODADA_EXTERN_C_BEGIN

uint32_t MediaCtrlStartInitStream(MediaCtrlCbId id, uint32_t isAudioSending);
uint32_t MediaCtrlStartDefaultDownStream(MediaCtrlCbId id);
/* *watchJson (when anything changed) is a new text the caller frees. */
uint32_t MediaCtrlDownStreamAdaptProc(MediaCtrlCbId id, char **watchJson, uint32_t renewAll);
uint32_t MediaCtrlRenegoUpdateStream(MediaCtrlCbId id, uint32_t oldAudioDir, uint32_t oldVideoDir, uint32_t newDir,
                                     uint32_t isAudioSending, uint32_t isVideoSending);
uint32_t MediaCtrlUpdateAudioStream(MediaCtrlCbId id, uint32_t oldAudioDir, uint32_t newDir, uint32_t isAudioSending);
uint32_t MediaCtrlUpdateVideoStream(MediaCtrlCbId id, uint32_t newDir, uint32_t isVideoSending);
uint32_t MediaCtrlStopLocalPreviewProc(MediaCtrlCbId id);
uint32_t MediaCtrlUpdateStreamRenderMode(MediaCtrlCbId id, uint32_t viewIndex, uint32_t mode, uint32_t value);
uint32_t MediaCtrlUpdateSubStreamRenderMode(MediaCtrlCbId id, uint32_t mode, uint32_t value);
uint32_t MediaCtrlIsAnyBlockAudioSending(void);

DODADA_EXTERN_C_END

#endif
