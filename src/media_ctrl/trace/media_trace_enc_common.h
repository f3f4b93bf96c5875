/* Field builders shared by the media trace encoders (C++ only). */
#ifndef DODADA_MEDIA_CTRL_MEDIA_TRACE_ENC_COMMON_H
#define DODADA_MEDIA_CTRL_MEDIA_TRACE_ENC_COMMON_H

#include "control_base/rtc_api_json.h"

/* A character-array field, up to its first zero and never past its end. */
#define MEDIA_TRACE_TEXT(field) rtc_api::Field((field), sizeof(field))
/* A counted inline array: at most its capacity of count entries. */
#define MEDIA_TRACE_LIST(Type, count, array) \
    rtc_api::ListForm<Type>((count), (array), sizeof(array) / sizeof((array)[0]), Type##Object)
/* A character array's address, as a 64-bit number. */
#define MEDIA_TRACE_ADDR(field) rtc_api::Addr(static_cast<const void *>(field))

#endif
