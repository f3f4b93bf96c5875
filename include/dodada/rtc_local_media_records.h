/* Records of the local media settings of the flat interface. */
#ifndef DODADA_RTC_LOCAL_MEDIA_RECORDS_H
#define DODADA_RTC_LOCAL_MEDIA_RECORDS_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* The application's raw-data callback; media control calls it with the
 * signature it defines. */
typedef struct RtcRawDataCallback {
    void *callback;
} RtcRawDataCallback;

DODADA_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(RtcRawDataCallback) == 8, "raw-data callback record is 8 bytes");
#endif

#endif
