// String, path and URL helpers of the transport.
#include <string.h>

#include "http/http_common.h"
#include "http/http_trans_log.h"
#include "support/kavo_file.h"
#include "support/kavo_mem.h"
#include "support/securec.h"

extern "C" {

// The caller frees the copy. Null comes back for null text, for text that is too long and when
// memory runs out, so a caller that must tell these apart has to check text first.
char *HTTP_strdup(const char *text)
{
    if (text == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "NULL == str !");
        return nullptr;
    }
    size_t length = strlen(text);
    if (length > 4294967293u) {
        return nullptr;
    }
    char *copy = static_cast<char *>(KAVO_MALLOC_ZERO(length + 1));
    if (copy == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull failed!!!");
        return nullptr;
    }
    // Copies the text without its terminator, which is the last byte of the zeroed allocation.
    memcpy(copy, text, length);
    return copy;
}

// Length 0 is valid even with null bytes and gives an empty string of one byte.
char *HTTP_memdup(const void *bytes, size_t length)
{
    if (bytes == nullptr && length != 0) {
        return nullptr;
    }
    if (length >= UINT32_MAX) {
        return nullptr;
    }
    char *copy = static_cast<char *>(KAVO_MALLOC_ZERO(length + 1));
    if (copy == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull failed!!!");
        return nullptr;
    }
    if (length != 0) {
        memcpy(copy, bytes, length);
    }
    copy[length] = '\0';
    return copy;
}

void http_FixupPath(char *path)
{
    if (path == nullptr) {
        return;
    }
    for (char *p = path; *p != '\0'; ++p) {
        if (*p == '\\') {
            *p = '/';
        }
    }
}

// Splits at the last separator: a\b/c gives dir a/b and file c. Either output may be null, and a
// failed copy of one does not stop the other. The work is done on a local copy, so fullPath keeps
// its backslashes.
void HTTP_ParseFileName(const char *fullPath, char *dir, uint32_t dirCapacity, char *file,
                        uint32_t fileCapacity)
{
    if (fullPath == nullptr || dirCapacity == 0 || fileCapacity == 0) {
        return;
    }
    char buffer[MAX_PATH_MEM_LEN];
    if (strcpy_s(buffer, sizeof(buffer), fullPath) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "pszFullPath strcpy_s fail");
        return;
    }
    // A bare name leaves both outputs untouched when dir is wanted, so callers should clear them
    // first, as HTTP_FilePathExists does. With a null dir the name goes to file below.
    if (strchr(buffer, '\\') == nullptr && strchr(buffer, '/') == nullptr && dir != nullptr) {
        return;
    }
    http_FixupPath(buffer);
    char *slash = strrchr(buffer, '/');
    if (slash == nullptr) {
        if (file != nullptr && strcpy_s(file, fileCapacity, buffer) != 0) {
            HTTP_LOG(HTTP_LOG_ERR, "tmpFullPath strcpy_s fail");
        }
        return;
    }
    if (file != nullptr && strcpy_s(file, fileCapacity, slash + 1) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "pszFile strcpy_s fail");
    }
    *slash = '\0';
    if (dir != nullptr && strcpy_s(dir, dirCapacity, buffer) != 0) {
        HTTP_LOG(HTTP_LOG_ERR, "pszPath strcpy_s fail");
    }
}

// Tests the folder part of path, not the file: for a/b/c it looks up a/b, so 1 does not mean that
// the file is there. A bare name gives 0.
uint32_t HTTP_FilePathExists(const char *path)
{
    if (path == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "NULL == pcPath !");
        return 0;
    }
    if (strlen(path) >= MAX_PATH_MEM_LEN) {
        HTTP_LOG(HTTP_LOG_ERR, "MAX_PATH_MEM_LEN < pathLength !");
        return 0;
    }
    char dir[MAX_PATH_MEM_LEN] = {0};
    char file[MAX_PATH_MEM_LEN] = {0};
    HTTP_ParseFileName(path, dir, sizeof(dir), file, sizeof(file));
    if (dir[0] == '\0') {
        HTTP_LOG(HTTP_LOG_ERR, "NULL == filePath !");
        return 0;
    }
    return KAVO_Access(dir, 0) == 0 ? 1 : 0;
}

// The results point into url, so they last as long as url does, and the host is not terminated:
// for h/p, host points at h/p and path at /p. Without a slash, path points at the terminator. url
// must not be null.
uint32_t HTTP_ParseUrl(const char *url, const char **host, const char **path)
{
    const char *scheme = strstr(url, "://");
    const char *hostStart = scheme != nullptr ? scheme + 3 : url;
    const char *slash = strchr(hostStart, '/');
    if (slash == nullptr) {
        slash = hostStart + strlen(hostStart);
        HTTP_LOG(HTTP_LOG_ERR, "url not contain absolute path !");
    }
    if (host != nullptr) {
        *host = hostStart;
    }
    if (path != nullptr) {
        *path = slash;
    }
    return 0;
}

uint32_t HTTP_IsIpV4Address(const char *text)
{
    // Four decimal numbers of at most 255 joined by three dots, and nothing
    // else (no signs or blanks, which a "%u" scan would take).
    if (text == nullptr) {
        return 0;
    }
    const char *p = text;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9') {
            return 0;
        }
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10u + (uint32_t)(*p - '0');
            // Checked after each digit, so value cannot overflow: 256 goes 2, 25, 256 and stops.
            // Leading zeros pass, as 007 counts as 7.
            if (value > 255) {
                return 0;
            }
            ++p;
        }
        if (part < 3) {
            if (*p != '.') {
                return 0;
            }
            ++p;
        }
    }
    // Text after the fourth number, even a single dot, makes the answer 0.
    return *p == '\0' ? 1 : 0;
}

}  // extern "C"
