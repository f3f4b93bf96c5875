/* External media: where pushed frames go. Pushes hand their frame to media
 * control and record a sample of pushed video frames in the statistics;
 * tests may put recorders in place of both (nullptr restores the defaults). */
#ifndef DODADA_MEDIA_FEATURE_RTC_EXT_MEDIA_PUSH_H
#define DODADA_MEDIA_FEATURE_RTC_EXT_MEDIA_PUSH_H

#include <stdint.h>

#include "control_base/rtc_ext_media_state.h"
#include "dodada/export.h"
#include "dodada/rtc_api_records.h"
#include "media_layer/common/media_event_records.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcExtMediaPushSinks {
    uint32_t (*captureInput)(const char *roomId, MediaRawFrame *frame);
    uint32_t (*trackVideoFrame)(const RtcVideoFrame *frame, uint32_t reason);
} RtcExtMediaPushSinks;

void RtcExtMediaSetPushSinks(const RtcExtMediaPushSinks *sinks);

/* Media-control frame callbacks for decoded remote and captured local
 * frames; RtcExtMediaFrameOutputCallback returns the application
 * callback's result, 0 when the frame is not handed on, 1 for a bad
 * frame or an unknown session. */
uint32_t RtcExtMediaFrameOutputCallback(uint32_t sessionId, uint32_t isRemote, MediaRawFrame *frame);
void RtcExtMediaRemoteFrameOutput(uint32_t sessionId, MediaRawFrame *frame);
void RtcExtMediaLocalFrameOutput(uint32_t sessionId, MediaRawFrame *frame);

/* The texture switches and the screen-share source switch:
 * control_base/rtc_ext_media_state.h. */

DODADA_EXTERN_C_END

#endif
