/* Statistics: the trace records of the flat interface, one per application
 * call and one per notify delivered to the application. */
#ifndef DODADA_STATS_STATS_API_TRACK_H
#define DODADA_STATS_STATS_API_TRACK_H

#include <stdint.h>

#include "control_base/rtc_stats_report_records.h"
#include "dodada/export.h"

/* Field capacities of the records. */
#define RTC_TRACK_NAME_LEN 129U

DODADA_EXTERN_C_BEGIN

/* Posts the record of one API call (trace id, API name, argument text,
 * start and end in ms since 1970, result text) to the statistics thread.
 * Takes ownership of params and result (KAVO_MemMalloc texts, either may be
 * null) in every outcome. 0 when posted or when statistics do not run, 1
 * when the record could not be posted. */
uint32_t RtcServiceTrackCApiCall(const char *traceId, const char *apiName, char *params, uint64_t startMs,
                                 uint64_t endMs, char *result);
/* Posts the record of one delivered notify (trace id, callback name, the
 * notify's name, the notify object's text, start and end). Takes ownership
 * of params in every outcome. 0 when posted, 1 otherwise (statistics not
 * running included). */
uint32_t RtcServiceTrackOnNotifyCallBack(const char *traceId, const char *callbackName, const char *callbackType,
                                         char *params, uint64_t startMs, uint64_t endMs);

DODADA_EXTERN_C_END

#endif
