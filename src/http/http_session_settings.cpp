// Per-handle file-transfer settings stored in the session control block.
#include <stdlib.h>

#include "http/http_asyn_send.h"
#include "http/http_trans_log.h"
#include "support/securec.h"

namespace {

// Runs set on the block of handle under the manager lock.
template <typename F>
uint32_t WithBlock(uint64_t handle, F set)
{
    // When the lookup gives null, the reason is in result and there is no lock to release.
    // Otherwise the return value of set becomes the result, and the single unlock below means that
    // set must not unlock by itself.
    uint32_t result = 0;
    HTTP_SessionCB *cb = http_LockSessionCB(handle, &result);
    if (cb == nullptr) {
        return result;
    }
    result = set(cb);
    HTTP_MutexUnlock(g_httpMutex);
    return result;
}

}  // namespace

extern "C" {

uint32_t HTTP_SessionCBSetFileMode(uint64_t handle, const char *mode)
{
    return WithBlock(handle, [mode](HTTP_SessionCB *cb) -> uint32_t {
        // A null mode succeeds and keeps the stored one. The handle was looked up before this, so
        // a bad handle still gives its error.
        if (mode == nullptr) {
            return HTTP_OK;
        }
        // The copy is made before the old text is freed, so running out of memory leaves the
        // earlier mode in place.
        char *copy = HTTP_strdup(mode);
        if (copy == nullptr) {
            return HTTP_ERR_NO_MEMORY;
        }
        free(cb->pFileMode);
        cb->pFileMode = copy;
        return HTTP_OK;
    });
}

uint32_t HTTP_SessionCBSetDownloadMode(uint64_t handle, uint64_t mode)
{
    return WithBlock(handle, [mode](HTTP_SessionCB *cb) -> uint32_t {
        // http_SessionCBRestoreToReuse sets this back to 0, so it must be set again for each
        // request.
        cb->bKeepDownload = mode;
        return HTTP_OK;
    });
}

uint32_t HTTP_SessionCBStartCurlLog(uint64_t handle, uint64_t on)
{
    return WithBlock(handle, [on](HTTP_SessionCB *cb) -> uint32_t {
        // HTTP_SessionCBReqSynSend turns the log on for exactly 1. A restore sets 1 again, so
        // switching it off lasts for one request.
        cb->ulCurlLog = on;
        return HTTP_OK;
    });
}

uint32_t HTTP_SessionCBSetCurlNotRepoint(uint64_t handle, uint64_t on)
{
    return WithBlock(handle, [on](HTTP_SessionCB *cb) -> uint32_t {
        cb->ulCurlNotRepoint = on;
        return HTTP_OK;
    });
}

uint32_t HTTP_SessionCBSetPartFileLength(uint64_t handle, uint64_t length)
{
    return WithBlock(handle, [length](HTTP_SessionCB *cb) -> uint32_t {
        cb->ulPartFileLength = length;
        return HTTP_OK;
    });
}

uint32_t HTTP_SessionCBSetPartDownloadInfo(uint64_t handle, uint64_t start, uint64_t end)
{
    return WithBlock(handle, [start, end](HTTP_SessionCB *cb) -> uint32_t {
        // Both ends are stored under one hold of the lock, so they change as a pair. The restore
        // between requests does not clear them.
        cb->ulRangeStart = start;
        cb->ulRangeEnd = end;
        return HTTP_OK;
    });
}

uint32_t HTTP_SessionCBSetConnectTo(uint64_t handle, const HTTP_ConnectTo *connectTo)
{
    return WithBlock(handle, [connectTo](HTTP_SessionCB *cb) -> uint32_t {
        if (connectTo == nullptr) {
            return HTTP_OK;
        }
        cb->uiConnectToMode = connectTo->enable;
        // A value other than 1 is stored and leaves acHost and acIp as they were.
        if (connectTo->enable != 1) {
            return HTTP_OK;
        }
        if (strcpy_s(cb->acHost, sizeof(cb->acHost), connectTo->host) != 0) {
            HTTP_LOG(HTTP_LOG_ERR, "acHost copy fail");
            return HTTP_ERR_PARAM;
        }
        if (strcpy_s(cb->acIp, sizeof(cb->acIp), connectTo->ip) != 0) {
            HTTP_LOG(HTTP_LOG_ERR, "acIp copy fail");
            return HTTP_ERR_PARAM;
        }
        return HTTP_OK;
    });
}

}  // extern "C"
