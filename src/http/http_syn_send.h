/* HTTP transport: one request run on the caller's thread, the libcurl
 * options built from a session control block, and the callbacks that gather
 * the response. */
#ifndef DODADA_HTTP_HTTP_SYN_SEND_H
#define DODADA_HTTP_HTTP_SYN_SEND_H

#include <curl/curl.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"
#include "http/http_session.h"

DODADA_EXTERN_C_BEGIN

/* Runs the request set up on handle. On 0 the response (any HTTP status) is
 * in *rsp, owned by the caller (HTTP_FreeSynSendRespData). rsp may be null
 * when no response is wanted. */
uint32_t HTTP_SessionCBReqSynSend(uint64_t handle, HTTP_SynRsp **rsp);
void HTTP_FreeSynSendRespData(HTTP_SynRsp *rsp);

uint32_t http_SetCurlAuthInfo(HTTP_SessionCB *cb);
uint32_t http_SetConnectInfo(HTTP_SessionCB *cb);
void http_SetCurlTimeOut(HTTP_SessionCB *cb);
uint32_t http_SetCurlProxyInfo(HTTP_SessionCB *cb);
uint32_t http_SetCurlReverseProxyInfo(HTTP_SessionCB *cb);
/* Options every transfer gets: HTTP/1.1 and no signals. */
void http_SetCurlCommonOptions(HTTP_SessionCB *cb);
/* Runs curl_easy_perform with the manager lock released (entered with it
 * held exactly once). */
CURLcode http_CurlEasyPeform(CURL *curl);
int http_CallBackSockOpt(void *qos, curl_socket_t socket, curlsocktype purpose);
int http_CallBackDebug(CURL *curl, curl_infotype type, char *data, size_t size, void *userPtr);
/* Takes the manager lock for one piece of a transfer's data. A missing
 * record (logged with nullMessage) or a release of the manager in progress
 * refuses the piece: the lock is released again and libcurl then ends the
 * transfer. */
bool http_LockForPiece(const void *userData, const char *nullMessage);
size_t http_RspCallBackWriteBody(char *data, size_t size, size_t count, void *rsp);
size_t http_RspCallBackWriteHead(char *data, size_t size, size_t count, void *cb);
/* Parses one header line: a status line sets *status; a header line gives
 * new *name and *value texts (freed by the caller); 0, 3 or 7. */
uint32_t http_GetHeadTypeAndHeadValue(const char *line, size_t length, uint64_t *status,
                                      char **name, char **value);
/* Copies the auth-name="..." parameter of a challenge: 0, or 1 when none was
 * taken (the buffer is then unchanged). */
uint32_t httpGetAuthName(const char *value, char *out, uint32_t size);
struct curl_slist *http_ReplaceAuthorizationHead(struct curl_slist *list, const char *line);
void http_PrintResponseData(const HTTP_SynRsp *rsp);
void http_PrintReqResponseHead(const HTTP_HeadList *list);

DODADA_EXTERN_C_END

#endif
