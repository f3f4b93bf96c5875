/* The analytics adapter: every encoded tracking record becomes one
 * analytics event (type 1, named by the record's event code, the record's
 * JSON under "native_sdk") and every upload moment a report request; a
 * report is also asked for every `threshold` records. It reaches the
 * analytics SDK only through the flat interface's host wrappers. */
#ifndef DODADA_STATS_RTC_STATS_KS_REPORT_H
#define DODADA_STATS_RTC_STATS_KS_REPORT_H

#include <stdint.h>

#include "dodada/export.h"

#ifdef __cplusplus
#include <map>
#include <string>
#endif

/* Size of the data folder text (terminating zero included). */
#define RTC_KS_APP_PATH_LEN 256
/* Size of the log folder buffer. */
#define RTC_KS_LOG_PATH_LEN 268
/* The environment variable that sets the default collector origin at run
 * time (an HTTPS URL with a host and an explicit port); when it is unset or
 * empty the build's DODADA_KS_DEFAULT_URL applies. */
#define RTC_KS_DEFAULT_URL_ENV "DODADA_KS_DEFAULT_URL"

DODADA_EXTERN_C_BEGIN

/* The analytics data folder, ending in "/": $XDG_DATA_HOME/dodadadirev/ks/,
 * else $HOME/.local/share/dodadadirev/ks/; worked out once and cached.
 * Empty when neither variable is set or the text does not fit. */
const char *GetKsAppPathSub(void);
/* The service log folder followed by "/", cached once known; empty (no
 * analytics log file) while the service log has no folder. */
const char *GetKsLogPath(void);
/* The analytics log's size limit in KiB: the service log's per-file size,
 * 2048 when that is not set. The log keeps one backup file. */
int32_t RtcKsLogSizeKiB(void);
/* Monotonic milliseconds for the retry of a failed build (a test clock
 * replaces it; null restores the system's). */
typedef uint64_t (*RtcKsClock)(void);
void RtcKsSetClockForTest(RtcKsClock clock);
/* The first and the longest wait before a failed build is tried again at
 * the next record or upload moment; each failure doubles the wait. */
#define RTC_KS_RETRY_FIRST_MS 1000U
#define RTC_KS_RETRY_MAX_MS 300000U
/* Forgets both cached folders (tests that change the environment). */
void RtcKsResetPathsForTest(void);
/* The collector origin used when the configured one is empty: the
 * environment's setting, else the build's. */
const char *RtcKsDefaultUrl(void);

uint32_t RtcKsAddUserTrackAndUpload(uint32_t eventId, const char *text, uint32_t length);
/* 1 while an analytics instance is built and not released. */
uint32_t RtcKsIsInited(void);
/* Records added since the last report request. */
int32_t RtcKsTrackCount(void);

DODADA_EXTERN_C_END

#ifdef __cplusplus
/* Stores one event named "24" with the caller's properties, counted like a
 * record. */
uint32_t RtcKsAddTrackProperties(const std::map<std::string, std::string> &properties);
#endif

#endif
