/* Golden parameters: per-SSRC sums of the video streams' quality over the
 * life of a room, from which the leave-room record and notify compute
 * average loss, bit rate and RTT and the freeze figures. Two sets per room
 * (the dot-data set and the UI set), fed with every video statistics
 * record. Service main thread; no lock. The sets' records and sizes are
 * control_base/rtc_stats_cb_record.h, inside the room statistics block. */
#ifndef DODADA_STATS_RTC_STATS_GOLDEN_H
#define DODADA_STATS_RTC_STATS_GOLDEN_H

#include <stdint.h>

#include "control_base/media_ctrl_notify_records.h"
#include "control_base/rtc_stats_cb_record.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Adds one video statistics record to a set: 0, or 1 for a null record.
 * Encoder streams go into the dot-data set only; decoders absent from the
 * record have their open interval closed into activeTime. A new SSRC
 * beyond the slots is logged and dropped. */
uint32_t RtcServiceSaveGoldenParams(RtcServiceGoldenParams *sets, const MediaCtrlVideoDotdata *record,
                                    uint32_t set);
void RtcServiceCopyEncGoldenParams(RtcGoldenEncParams *dst, const MediaCtrlVideoEncDotdata *src);
void RtcServiceCopyDecGoldenParams(RtcGoldenDecParams *dst, const MediaCtrlVideoDecDotdata *src);

DODADA_EXTERN_C_END

#endif
