/* Checks of the file paths the flat functions hand to media: a path of
 * fewer than 256 characters to an existing file with the expected
 * extension. */
#ifndef DODADA_FLAT_API_RTC_API_PATH_CHECK_H
#define DODADA_FLAT_API_RTC_API_PATH_CHECK_H

#include <stdint.h>

#include "dodada/export.h"

/* Paths of this many characters or more are refused. */
#define RTC_API_PATH_MAX_LEN 256U

DODADA_EXTERN_C_BEGIN

/* A padding image: an existing ".bmp" file (extension in any case). 0, or
 * 90000005 after logging the reason. */
uint32_t JudgeValidImagePath(const char *path);
/* A model file: an existing ".bin" file (extension in any case). 0, or
 * 90000005 after logging the reason. */
uint32_t JudgeValidModelPath(const char *path);

DODADA_EXTERN_C_END

#endif
