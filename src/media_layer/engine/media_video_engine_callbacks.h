/* The functions through which the video engine reports back to the main
 * video object: the message procedure, the frame hooks of the decoders and
 * encoders, and the packet callbacks of the stream channels. Each takes the
 * user id it was registered with (the video object, an up stream, a down
 * stream, or 0) and runs on the engine's calling thread. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_ENGINE_CALLBACKS_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_ENGINE_CALLBACKS_H

#include <stdint.h>

#include "media_layer/common/media_event_records.h"
#include "media_layer/engine/media_vme_video_ops.h"

/* Message types the procedure knows beyond the engine's own list. */
#define VIDEO_MSG_BITRATE_REPORT 620
/* Alarm type of an engine log report. */
#define VIDEO_ALARM_LOG_REPORT 504U
/* Local state of a capture failure. */
#define VIDEO_LOCAL_STATE_CAPTURE_FAILED 3U

/* Messages: user id 0 for the engine-wide ones (camera change, capture
 * failure, log report), the video object for frames-sent, bit-rate report
 * and the local render, an up stream for received key-frame requests, a
 * down stream for decode size, key-frame requests, stream id and its
 * remote render. */
void NotifyMsgProcCallback(uint64_t userId, int32_t msgType, const void *data);

// The application's view of a frame an engine hook hands over (decoded,
// captured, previewed or encoded): the same picture, not a copy.
void MediaRawFrameFromHook(uint32_t mediaType, const VME_V_HOOK_DATA *data, uint32_t ssrc, MediaRawFrame *frame);

/* Hands the frame of an encryption hook to the application's function fn
 * and writes the length it left back into the engine's record; a length
 * beyond the record's buffer drops the frame (length 0). */
void VideoCallFrameCoder(MediaFrameCallback fn, uint32_t sessionId, uint32_t mediaType, uint32_t ssrc,
                         VME_V_HOOK_DATA *data, const char *what);

/* Frame hooks. Decoder side: user id a down stream of the video object;
 * encoder side: the video object. The encryption hooks write the length the
 * application left back into the engine's record; a length beyond the
 * record's buffer is refused (length 0: the frame is dropped). */
void VideoDecoderOutputCallback(uint64_t userId, uint32_t kind, VME_V_HOOK_DATA *data);
void VideoDecoderRenderOutputCallback(uint64_t userId, uint32_t kind, VME_V_HOOK_DATA *data);
void VideoDecryptBeforeDecoderCallback(uint64_t userId, uint32_t kind, VME_V_HOOK_DATA *data);
void VideoEncryptAfterEncoderCallback(uint64_t userId, uint32_t kind, VME_V_HOOK_DATA *data);

/* Packet callbacks: an up stream's channel (user id the video object) hands
 * RTP (kind 0) and RTCP; a down stream's channel (user id the down stream)
 * its RTCP, serialised with every other down stream's on one process-wide
 * mutex. The send path's answer, 0 for a packet not taken. */
int32_t VideoUpStreamSendProcCallback(uint64_t owner, int32_t kind, const void *data, int32_t length, int32_t extra);
int32_t VideoDownStreamSendProcCallback(uint64_t stream, int32_t kind, const void *data, int32_t length,
                                        int32_t extra);

/* The process-wide count of received key-frame requests (message 404). */
uint32_t VideoReceivedKeyFrameRequests(void);

#endif
