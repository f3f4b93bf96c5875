/* External media sources: the frames an application pushes in place of the
 * microphone, the camera and the screen capture, and the switches the flat
 * functions read before they hand a request on (control_base/
 * rtc_ext_media_state.h, included here). Every function here may be called
 * on any application thread. */
#ifndef DODADA_MEDIA_FEATURE_RTC_EXT_MEDIA_SOURCE_H
#define DODADA_MEDIA_FEATURE_RTC_EXT_MEDIA_SOURCE_H

#include <stdint.h>

#include "control_base/rtc_ext_media_state.h"
#include "dodada/export.h"
#include "dodada/rtc_api_records.h"

DODADA_EXTERN_C_BEGIN

/* Hand one application frame to media control: audio (10 ms at the
 * configured rate), video of the external camera source, video of the
 * auxiliary source. 0 or an RtcErrorCode. */
uint32_t RtcExtMediaPushExternalAudioFrame(const void *buffer, uint32_t bufLen);
uint32_t RtcExtMediaPushExternalVideoFrame(const RtcVideoFrame *videoFrame);
uint32_t RtcExtMediaPushExternalDataFrame(const RtcVideoFrame *videoFrame);

DODADA_EXTERN_C_END

#endif
