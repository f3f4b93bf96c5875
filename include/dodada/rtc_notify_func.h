/* The application's notify callback. The service's notify thread calls it
 * once per notify, one at a time, in posting order: the notify id (1 to 76),
 * the info code, the room handle (-1 for a notify without a room) and the
 * body, or null when the notify carries none. The body is valid only during
 * the call. The result is ignored. */
#ifndef DODADA_RTC_NOTIFY_FUNC_H
#define DODADA_RTC_NOTIFY_FUNC_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef long (*RTCNotifyFunc)(uint32_t notifyId, int32_t infoCode, int32_t handle, void *body);

DODADA_EXTERN_C_END

#endif
