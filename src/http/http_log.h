/* HTTP transport: its own log file. */
#ifndef DODADA_HTTP_HTTP_LOG_H
#define DODADA_HTTP_HTTP_LOG_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Starts the HTTP transport's log in folder with level 1 to 4 and the given
 * maximum size in KiB, or stops it with level 0, size 0 and no folder. */
uint32_t RTC_HTTPTRANS_SetLog(uint8_t level, int32_t maxSizeKb, const char *folder);

DODADA_EXTERN_C_END

#endif
