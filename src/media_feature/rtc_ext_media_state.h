/* External media: whether decoded remote media goes to the application
 * instead of the device (read on any thread). */
#ifndef DODADA_MEDIA_FEATURE_RTC_EXT_MEDIA_STATE_H
#define DODADA_MEDIA_FEATURE_RTC_EXT_MEDIA_STATE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Non-zero when decoded remote video is handed to the application's
 * external output instead of native views. */
uint32_t RtcExtMediaIsRemoteVideoOutEnable(void);

DODADA_EXTERN_C_END

#endif
