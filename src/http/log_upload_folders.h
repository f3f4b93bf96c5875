/* Log upload: what the service log's cleaning pass asks of the uploader. */
#ifndef DODADA_HTTP_LOG_UPLOAD_FOLDERS_H
#define DODADA_HTTP_LOG_UPLOAD_FOLDERS_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Non-zero when neither upload-state file ("rtc_log_upload_stash.dat",
 * "rtc_log_upload.dat") exists in the log folder, that is when no upload is
 * pending. */
uint32_t RtcLogUploadParamFilesAbsent(void);

/* Called by the cleaning pass for each run folder it removed (path and
 * name); the cleaning pass has already removed the folder tree, without
 * following symbolic links. When an upload is pending, the folder of that
 * name is marked as removed in the upload stash file. */
uint32_t RtcLogUploadRemoveFolders(const char *path, const char *name);

DODADA_EXTERN_C_END

#endif
