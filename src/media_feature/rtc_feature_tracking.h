/* What the media features record in the statistics' tracking and the
 * per-stream audio statistics, declared here until the statistics' own
 * headers carry them. */
#ifndef DODADA_MEDIA_FEATURE_RTC_FEATURE_TRACKING_H
#define DODADA_MEDIA_FEATURE_RTC_FEATURE_TRACKING_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Clears every per-stream audio statistics record (the local user alone). */
void RtcServiceStatsAudioStreamClearAll(void);

DODADA_EXTERN_C_END

#endif
