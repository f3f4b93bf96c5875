/* Log upload: start and stop of the uploader and the uploads the service
 * asks for at start and stop. */
#ifndef DODADA_HTTP_LOG_UPLOAD_H
#define DODADA_HTTP_LOG_UPLOAD_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* 0 on success. */
uint32_t RtcLogUploadInitNew(void);
void RtcLogUpladUnInitNew(void);
/* Uploads the stashed log folders when automatic upload is on. */
void RtcLogActiveUploadStashFolders(void);
/* Prepares the record of the current log folder's upload. */
void RtcLogCurrentUploadInit(void);
/* Uploads the current log folder when automatic upload is on. */
void RtcLogUploadCurrentFolder(void);

DODADA_EXTERN_C_END

#endif
