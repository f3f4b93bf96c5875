/* What the media features call in media control's capture input, declared
 * here until its own header carries it. */
#ifndef DODADA_MEDIA_FEATURE_RTC_FEATURE_NEIGHBOURS_H
#define DODADA_MEDIA_FEATURE_RTC_FEATURE_NEIGHBOURS_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_api_records.h"
#include "media_layer/common/media_event_records.h"

DODADA_EXTERN_C_BEGIN

/* Hands an external frame to the media layer for the room (null: the
 * lowest in-use block); media-control code. */
uint32_t MediaCtrlCaptureInput(const char *roomId, MediaRawFrame *frame);

DODADA_EXTERN_C_END

#endif
