/* Log upload: the hook called after each error notify. */
#ifndef DODADA_HTTP_LOG_UPLOAD_ERROR_COUNT_H
#define DODADA_HTTP_LOG_UPLOAD_ERROR_COUNT_H

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Without effect: error notifies neither count towards nor start an
 * upload. */
void RtcLogUploadAddErrorNotifyCount(void);

DODADA_EXTERN_C_END

#endif
