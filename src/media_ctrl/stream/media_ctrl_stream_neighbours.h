/* Media control: what the stream control calls in the media-event, raw-frame
 * and screen-share modules of media control (the first two through their own
 * headers), and the two small helpers it shares with them (remote stream
 * status, codec-change listeners). */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_STREAM_NEIGHBOURS_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_STREAM_NEIGHBOURS_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_ctrl/events/media_ctrl_frame_events.h"
#include "media_ctrl/device/media_ctrl_raw.h"
#include "media_ctrl/events/media_ctrl_reports.h"
#include "media_layer/common/media_update_records.h"

DODADA_EXTERN_C_BEGIN

/* Screen-share stream of a block. */
uint32_t MediaCtrlOpenAuxStream(MediaCtrlCbBlock *block);
uint32_t MediaCtrlCloseAuxStream(MediaCtrlCbBlock *block);
uint32_t MediaCtrlGetAuxDownStreamPara(MediaStreamUpdateParam *update, MediaCtrlCbBlock *block);
void MediaCtrlAuxCaptureThreadForceExitProc(MediaCtrlCbId id);

/* Tells the media layer a remote stream's status (streamStatus 1 when flag
 * is 0, else 0); the media layer's result. */
uint32_t MediaCtrlRemoteStreamStatusNotify(uint32_t sessionId, uint32_t mediaType, uint32_t ssrc, uint32_t flag);

/* Codec-change listeners: calls, in list order, every listener registered
 * under key (0 audio, 1 video) with (ssrc, direction 1 local / 0 remote,
 * on 1 added / 0 removed). */
void MediaCtrlNotifyCodecChange(const MediaCtrlCodecChgList *list, uint32_t direction, uint32_t key, uint32_t ssrc,
                                uint32_t on);

DODADA_EXTERN_C_END

#endif
