/* What the media features call in media control's capture input and in the
 * statistics' tracking records, declared here until their own headers
 * carry them. */
#ifndef DODADA_MEDIA_FEATURE_RTC_FEATURE_NEIGHBOURS_H
#define DODADA_MEDIA_FEATURE_RTC_FEATURE_NEIGHBOURS_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_api_records.h"
#include "media_layer/media_event_records.h"

DODADA_EXTERN_C_BEGIN

/* Hands an external frame to the media layer for the room (null: the
 * lowest in-use block); media-control code. */
uint32_t MediaCtrlCaptureInput(const char *roomId, MediaRawFrame *frame);
/* Tracking record of a pushed external video frame. */
uint32_t RtcServiceTrackPushExternalVideoFrame(const RtcVideoFrame *frame, uint32_t reason);
/* Push-stream record: media type (2 screen share), action (0 start, 2
 * stop), SSRC, reason, extra record or null. */
uint32_t RtcServiceTrackPushStream(uint32_t mediaType, uint32_t action, uint32_t ssrc, uint32_t reason,
                                   const void *extra);

DODADA_EXTERN_C_END

#endif
