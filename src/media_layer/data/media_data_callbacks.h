/* The functions through which the video engine reports back to the
 * screen-share object: packet callbacks of its up stream (user id the data
 * object) and down stream (user id the down stream, whose owner is the data
 * object), the down stream's messages, and its frame hooks. They run on
 * the engine's threads. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_DATA_CALLBACKS_H
#define DODADA_MEDIA_LAYER_MEDIA_DATA_CALLBACKS_H

#include <stdint.h>

#include "media_layer/engine/media_vme_video_ops.h"

/* The up stream's RTP (kind 0) and RTCP; the send path's answer, 0 for a
 * packet not taken. */
int32_t DataUpStreamSendProcCallback(uint64_t owner, int32_t kind, const void *data, int32_t length, int32_t extra);
/* The down stream's RTCP. */
int32_t DataDownStreamSendProcCallback(uint64_t stream, int32_t kind, const void *data, int32_t length,
                                       int32_t extra);
/* Messages of the down stream's channels: key-frame requests are counted
 * on the data object, engine-wide messages go to the camera object's
 * procedure, the rest is logged. */
void DataNotifyMsgProcCallback(uint64_t userId, int32_t msgType, const void *data);
/* Decoded frames of the down stream to the application's data decoder
 * output (media type 2). */
void DataDecoderOutputCallback(uint64_t userId, uint32_t kind, VME_V_HOOK_DATA *data);
void DataDecryptBeforeDecoderCallback(uint64_t userId, uint32_t kind, VME_V_HOOK_DATA *data);
void DataEncryptAfterEncoderCallback(uint64_t userId, uint32_t kind, VME_V_HOOK_DATA *data);

#endif
