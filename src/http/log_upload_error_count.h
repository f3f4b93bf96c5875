/* Log upload: the count of error notifies in the current upload record. */
#ifndef DODADA_HTTP_LOG_UPLOAD_ERROR_COUNT_H
#define DODADA_HTTP_LOG_UPLOAD_ERROR_COUNT_H

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Counts one error notify in the current upload record and writes the
 * record to its file. */
void RtcLogUploadAddErrorNotifyCount(void);

DODADA_EXTERN_C_END

#endif
