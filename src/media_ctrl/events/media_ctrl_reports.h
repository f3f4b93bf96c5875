/* Media control: what it publishes and watches, reported to the service:
 * capture and encoder starts (reports 13, 12), the push-stream record (30),
 * the watch response to a remote user's watch request (0), the watch JSON
 * after the video down streams changed (2), the published video streams
 * (21); and the procedures of two stream timers that run on the service
 * main thread through the private media events 2001 (default down stream)
 * and 2003 (reference frame). Service main thread only.
 *
 * The JSON texts of reports 0, 2 and 21 are handed over: the receiving
 * service handler frees them with KAVO_FREE; when no service callback is
 * registered they are freed here. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_REPORTS_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_REPORTS_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_ctrl/stream/media_ctrl_down_video.h"
#include "media_ctrl/session/media_ctrl_later.h"
#include "media_ctrl/stream/media_ctrl_stream_timer.h"
#include "media_ctrl/stream/media_ctrl_up_stream.h"
#include "media_layer/common/media_event_records.h"

/* Media types of the stream-control operations the timers call. */
#define MEDIA_CTRL_START_VIDEO 1U

DODADA_EXTERN_C_BEGIN

/* Events 8, 1006, 1502 and 9, 1007, 1503: 0, 3 empty payload, 1 a failed
 * copy. */
uint32_t MediaCtrlMediaCaptureStart(uint32_t eventId, const MediaCaptureStartInfo *info);
uint32_t MediaCtrlMediaEncoderStart(uint32_t eventId, const MediaStreamStartInfo *info);

/* Report 0 for a processed watch request: upStreams are the five up-stream
 * entries prepared for the requested SSRCs; auxSsrc -1 when the screen
 * share is not asked for. Nothing is reported for an empty table or user
 * id, or when the JSON cannot be made. */
void MediaCtrlNotifyWatchRsp(int32_t roomHandle, const MediaCtrlUpStream *upStreams, const uint32_t *ssrcs,
                             uint32_t ssrcCount, uint32_t watchValue, int64_t auxSsrc, const char *userId);
/* Report 2 with the block's watch JSON (also when it cannot be made: then
 * without text). */
void MediaCtrlNotifyWatchDownStream(MediaCtrlCbBlock *block);
/* Report 21 with the published video streams (and the screen share when aux
 * is given); value: the block index. */
void MediaCtrlNotifyVideoUpStreamCap(MediaCtrlCbId id, const MediaCtrlUpStreamCaps *caps,
                                     const MediaCtrlAuxUpStream *aux);

/* Event 2001: ends the block's default down stream and, when its user has
 * no video down stream yet, starts the video down streams and reports the
 * watch JSON. */
uint32_t MediaCtrlCbDefaultStreamTimerProc(uint32_t id);
/* 1 when the default stream's user is set and has no video down stream. */
uint32_t MediaCtrlDefaultStreamNeedUpdate(const MediaCtrlCbBlock *block);
/* Event 2003: the saved reference-frame switch takes effect in the block
 * and its watched up streams, and the video up stream restarts. */
uint32_t MediaCtrlReferenceFrameTimerProc(uint32_t id);
/* Event 2002: joins the screen-share capture threads that have finished. */
uint32_t MediaCtrlAuxCaptureThreadDetectTimerProc(uint32_t param);

DODADA_EXTERN_C_END

#endif
