/* Log upload: start and stop of the uploader, and the hooks the service
 * core and the room join call at fixed moments. The service uploads its
 * logs only on request (the application's call or the server's command):
 * the hooks have no effect and no upload-state file is ever written. */
#ifndef DODADA_HTTP_LOG_UPLOAD_H
#define DODADA_HTTP_LOG_UPLOAD_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* 0 on success. */
uint32_t RtcLogUploadInitNew(void);
void RtcLogUpladUnInitNew(void);
/* Hooks without effect: service start (the first two), service shutdown,
 * join start, the log server's domain from the server configuration and
 * the join status (1 at join start, 2 later). Each returns at once. */
void RtcLogActiveUploadStashFolders(void);
void RtcLogCurrentUploadInit(void);
void RtcLogUploadCurrentFolder(void);
void RtcLogCurrentUploadSetRoomIdUserId(void);
void RtcLogCurrentUploadSetServerDomain(const char *domain);
void RtcLogUploadCurrentSetJoinRoomStatus(uint32_t status);

DODADA_EXTERN_C_END

#endif
