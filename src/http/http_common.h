/* HTTP transport: the small services every module of the transport uses:
 * initialisation state, the global proxy type, string, path and URL helpers,
 * the IPv4 text test, base64, the proxy-password seal, request threads and
 * recursive mutexes. None of them is called from outside the transport. */
#ifndef DODADA_HTTP_HTTP_COMMON_H
#define DODADA_HTTP_HTTP_COMMON_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Size of every path buffer of the helpers (paths of 780 characters at
 * most). */
#define MAX_PATH_MEM_LEN 781

/* Transport states kept in g_httpInitState. */
enum {
    HTTP_INIT_STATE_NONE = 0,
    HTTP_INIT_STATE_READY = 1,
    HTTP_INIT_STATE_RELEASING = 2
};

uint32_t HTTP_GetInitState(void);
void HTTP_SetInitState(uint32_t state);

/* A proxy: address, port, user and password; or, with fromEnvironment,
 * the proxy the environment names for each request's URL (https_proxy,
 * http_proxy, all_proxy, no_proxy, read by the client library as it reads
 * them) and no address of its own. */
typedef struct HTTP_ProxyInfo {
    char address[256];
    uint32_t port;
    char user[256];
    char password[256];
    uint32_t fromEnvironment;
} HTTP_ProxyInfo;

/* Global proxy type: 0 no proxy, 1 the system's proxy. */
int32_t http_GlobalProxyInfoInit(void);
void http_GlobalProxyInfoUnInit(void);
int32_t http_SetGlobalProxyInfo(const uint32_t *type);
/* 0 when a proxy was obtained, else -1. */
int32_t http_GetGlobalProxyInfo(HTTP_ProxyInfo *proxy);
/* The system's proxy, on Linux the standard environment: 0 and
 * fromEnvironment set when it names a proxy (https_proxy, HTTPS_PROXY,
 * http_proxy, all_proxy or ALL_PROXY set), else -1. */
int32_t http_GetSystemProxyInfo(HTTP_ProxyInfo *proxy);

/* Copies released with free(); null on failure. */
char *HTTP_strdup(const char *text);
/* length + 1 bytes, a NUL behind the copied bytes. */
char *HTTP_memdup(const void *bytes, size_t length);

void http_FixupPath(char *path);
void HTTP_ParseFileName(const char *fullPath, char *dir, uint32_t dirCapacity, char *file,
                        uint32_t fileCapacity);
/* 1 when the directory of path exists (the file itself need not). */
uint32_t HTTP_FilePathExists(const char *path);
/* Points *host and *path into url; always 0. */
uint32_t HTTP_ParseUrl(const char *url, const char **host, const char **path);
uint32_t HTTP_IsIpV4Address(const char *text);

/* Base64 of RFC 4648 with "=" padding, no line breaks. Sizes include the
 * terminating NUL. */
uint32_t HTTP_Base64EncodeLen(const uint8_t *data, uint32_t length);
uint32_t HTTP_Base64Encode(char *out, uint32_t capacity, const uint8_t *data, uint32_t length);
uint32_t HTTP_Base64DecodeLen(const char *text, uint32_t *textLength);
uint32_t HTTP_Base64Decode(uint8_t *out, uint32_t capacity, const char *text);

/* The in-memory seal of the proxy password (AES-256-CBC, fresh key and IV
 * per seal). 0 success, 1 failure. */
uint32_t HTTPTRANS_Encrypt(const uint8_t *plain, uint32_t plainLen, uint8_t *key, uint32_t keyLen,
                           uint8_t *iv, uint32_t ivLen, uint8_t *out, uint32_t *outLen);
uint32_t HTTPTRANS_Decrypt(uint8_t *out, uint32_t outLen, const uint8_t *key, uint32_t keyLen,
                           const uint8_t *iv, uint32_t ivLen, const uint8_t *cipherText,
                           const uint32_t *cipherLen);
/* type 0 AES-256-CBC, 1 AES-128-CBC; direction 1 encrypts, 0 decrypts.
 * *outLen: capacity in, bytes written out. 1 success, 0 failure. */
int32_t CipherWithAES(uint32_t type, const uint8_t *iv, const uint8_t *key, uint32_t keyLen,
                      const uint8_t *in, uint32_t inLen, uint8_t *out, uint32_t *outLen,
                      uint32_t direction);

/* One detached-able thread per asynchronous request. */
typedef void (*HTTP_ThreadFunc)(void *arg);
uint64_t HTTP_ThreadCreate(HTTP_ThreadFunc func, void *arg);
void HTTP_ThreadCloseHandle(const uint64_t *thread);

/* Recursive mutexes. Lock and unlock give 0, or 17 / 18 for a null mutex or
 * a failed call. */
typedef struct HTTP_Mutex HTTP_Mutex;
HTTP_Mutex *HTTP_MutexCreate(void);
void HTTP_MutexDestroy(HTTP_Mutex *mutex);
uint32_t HTTP_MutexLock(HTTP_Mutex *mutex);
uint32_t HTTP_MutexUnlock(HTTP_Mutex *mutex);

/* The mutex of the handle layer, made at load time. */
HTTP_Mutex *HTTP_GetApiMutex(void);

DODADA_EXTERN_C_END

#endif
