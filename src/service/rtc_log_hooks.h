/* The service log's hand-over to neighbouring subsystems: statistics, media
 * control, the HTTP transport and log upload. Calls go through this table
 * so that each neighbour can be replaced (by a recording fake in tests). */
#ifndef DODADA_SERVICE_RTC_LOG_HOOKS_H
#define DODADA_SERVICE_RTC_LOG_HOOKS_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/config/media_ctrl_log.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcLogHooks {
    uint32_t (*statsSetFilePath)(const char *path, uint32_t isDefault);
    uint32_t (*mediaSetLog)(const MediaCtrlLogSettings *settings);
    uint32_t (*httpSetLog)(uint8_t level, int32_t maxSizeKb, const char *folder);
    uint32_t (*uploadParamFilesAbsent)(void);
    uint32_t (*uploadRemoveFolders)(const char *path, const char *name);
} RtcLogHooks;

/* Installs a table (before RtcLogInit, never while the service runs); null
 * restores the subsystems' own functions. A null entry in the table also
 * falls back to the subsystem's function. */
void RtcLogSetHooks(const RtcLogHooks *hooks);
/* The table in force. */
const RtcLogHooks *RtcLogGetHooks(void);

DODADA_EXTERN_C_END

#endif
