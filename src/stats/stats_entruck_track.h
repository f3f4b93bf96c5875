/* Statistics: the media-path tracking record of one measurement report. */
#ifndef DODADA_STATS_STATS_ENTRUCK_TRACK_H
#define DODADA_STATS_STATS_ENTRUCK_TRACK_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Hands a report (with the receiving client's cell) of a stream to the
 * statistics thread; the caller does not examine the result. */
uint32_t RtcServiceTrackEntruck(uint32_t sessionId, uint32_t mediaType, uint32_t ssrc, const uint8_t *report,
                                uint32_t length);

DODADA_EXTERN_C_END

#endif
