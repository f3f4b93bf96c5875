/* Log upload: what the service log's cleaning pass asks of the uploader. */
#ifndef DODADA_HTTP_LOG_UPLOAD_FOLDERS_H
#define DODADA_HTTP_LOG_UPLOAD_FOLDERS_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* 1 when neither upload-state file ("rtc_log_upload_stash.dat",
 * "rtc_log_upload.dat") exists in the service's log folder, else 0. The
 * cleaning pass deletes stray archives (names holding ".zip") only then.
 * Nothing here writes those files. */
uint32_t RtcLogUploadParamFilesAbsent(void);

/* Called by the cleaning pass for each run folder it retires (path and
 * name): removes the folder tree (nothing to do when the pass already
 * removed it). 0, or 1 for a null path. */
uint32_t RtcLogUploadRemoveFolders(const char *path, const char *name);

DODADA_EXTERN_C_END

#endif
