/* What the flat interface calls in subsystems outside the service core:
 * the trace hand-over to statistics, the statistics switches, log upload
 * and the external-media state. Calls go through this table so that each
 * neighbour can be replaced (by a recording fake in tests). */
#ifndef DODADA_FLAT_API_RTC_API_HOOKS_H
#define DODADA_FLAT_API_RTC_API_HOOKS_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcApiHooks {
    uint32_t (*trackCApiCall)(const char *traceId, const char *apiName, char *params, uint64_t startMs,
                              uint64_t endMs, char *result);
    uint32_t (*trackOnNotifyCallBack)(const char *traceId, const char *callbackName, const char *callbackType,
                                      char *params, uint64_t startMs, uint64_t endMs);
    uint32_t (*statsSetEnable)(uint32_t enable);
    uint32_t (*statsSetFilePath)(const char *path, uint32_t isDefault);
    uint32_t (*logUploadStart)(uint32_t flag, const char *text);
    uint32_t (*logUploadStatic)(const char *logPath, const char *ident1, const char *ident2, const char *ident3);
    uint32_t (*extMediaIsRemoteVideoOutEnable)(void);
} RtcApiHooks;

/* Installs a table; null restores the subsystems' own functions, and a null
 * entry falls back to the subsystem's function. Not while other threads
 * call the flat interface. */
void RtcApiSetHooks(const RtcApiHooks *hooks);
/* The table in force; never null. */
const RtcApiHooks *RtcApiGetHooks(void);

DODADA_EXTERN_C_END

#endif
