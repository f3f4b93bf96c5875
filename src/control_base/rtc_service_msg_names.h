/* The table of message id names (230 pairs; ids without a name have no
 * pair). */
#ifndef DODADA_CONTROL_BASE_RTC_SERVICE_MSG_NAMES_H
#define DODADA_CONTROL_BASE_RTC_SERVICE_MSG_NAMES_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcServiceMsgName {
    uint32_t msgId;
    const char *name;
} RtcServiceMsgName;

extern const RtcServiceMsgName RtcServiceMsgNameTable[];
extern const uint32_t RtcServiceMsgNameCount;

DODADA_EXTERN_C_END

#endif
