/* Reports of the message bus: every failure the bus meets goes to the
 * optional log hook installed with KAVO_MSG_SetLogHook. */
#ifndef DODADA_SUPPORT_KAVO_MSG_LOG_H
#define DODADA_SUPPORT_KAVO_MSG_LOG_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Report levels. */
#define KAVO_MSG_LOG_WARN 3U
#define KAVO_MSG_LOG_ERR 4U

/* Formats the text (at most 511 characters) and hands it to the hook;
 * nothing happens without a hook. */
void KAVO_MSG_Report(uint32_t level, uint32_t code, const char *file, uint32_t line, const char *format,
                     ...) __attribute__((format(printf, 5, 6)));

DODADA_EXTERN_C_END

#define MSG_REPORT(level, code, ...) \
    KAVO_MSG_Report((level), (code), __FILE__, (uint32_t)__LINE__, __VA_ARGS__)

#endif
