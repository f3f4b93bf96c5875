// Parsing of response header lines, the auth name of a 401 challenge and the
// replacement of the request's Authorization line.
#include <curl/curl.h>
#include <stdlib.h>
#include <string.h>

#include "http/http_syn_send.h"
#include "http/http_trans_log.h"
#include "support/kavo_mem.h"

extern "C" {

uint32_t http_GetHeadTypeAndHeadValue(const char *line, size_t length, uint64_t *status,
                                      char **name, char **value)
{
    *name = nullptr;
    *value = nullptr;
    if (line == nullptr) {
        return HTTP_ERR_PARAM;
    }
    if (length >= 12 && strncmp(line, "HTTP/", 5) == 0) {
        // The code starts at the tenth character of an HTTP/1.1 status line.
        uint64_t code = 0;
        size_t i = 9;
        bool digits = false;
        while (i < length && line[i] >= '0' && line[i] <= '9' && code < 100000) {
            code = code * 10 + (uint64_t)(line[i] - '0');
            digits = true;
            ++i;
        }
        if (!digits || code < 100 || code > 599) {
            HTTP_LOG(HTTP_LOG_ERR, "wrong response status-code, statusCode : %llu", (unsigned long long)code);
            return HTTP_ERR_PARAM;
        }
        *status = code;
        HTTP_LOG(HTTP_LOG_INFO, "response status-code, statusCode : %llu", (unsigned long long)code);
        return HTTP_OK;
    }
    if (length == 2 && line[0] == '\r' && line[1] == '\n') {
        HTTP_LOG(HTTP_LOG_INFO, "end line of head part !");
        return HTTP_OK;
    }
    const char *colon = static_cast<const char *>(memchr(line, ':', length));
    if (colon == nullptr) {
        HTTP_LOG(HTTP_LOG_WARN, "head format not right !");
        return HTTP_OK;
    }
    if (colon == line) {
        HTTP_LOG(HTTP_LOG_WARN, "headColonPosition respectively !");
        return HTTP_ERR_PARAM;
    }
    size_t nameLen = (size_t)(colon - line);
    while (nameLen > 0 && (line[nameLen - 1] == ' ' || line[nameLen - 1] == '\t')) {
        --nameLen;
    }
    const char *v = colon + 1;
    const char *end = line + length;
    while (v < end && (*v == ' ' || *v == '\t')) {
        ++v;
    }
    // The value ends before the two-character line ending.
    size_t remaining = (size_t)(end - v);
    size_t valueLen = remaining >= 2 ? remaining - 2 : 0;
    *name = HTTP_memdup(line, nameLen);
    *value = HTTP_memdup(v, valueLen);
    if (*name == nullptr || *value == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "KAVO_MemMallocSetNull failed!!!");
        free(*name);
        free(*value);
        *name = nullptr;
        *value = nullptr;
        return HTTP_ERR_NO_MEMORY;
    }
    return HTTP_OK;
}

uint32_t httpGetAuthName(const char *value, char *out, uint32_t size)
{
    static const char kKey[] = "auth-name=\"";
    if (value == nullptr || out == nullptr || size == 0) {
        return 1;
    }
    const char *start = strstr(value, kKey);
    if (start == nullptr) {
        return 1;
    }
    start += sizeof(kKey) - 1;
    const char *end = strchr(start, '"');
    if (end == nullptr) {
        return 1;
    }
    size_t length = (size_t)(end - start);
    if (length + 1 > size) {
        HTTP_LOG(HTTP_LOG_ERR, "pcAuthName strncpy_s fail");
        return 1;
    }
    memcpy(out, start, length);
    out[length] = '\0';
    return 0;
}

struct curl_slist *http_ReplaceAuthorizationHead(struct curl_slist *list, const char *line)
{
    if (list == nullptr || line == nullptr) {
        return nullptr;
    }
    for (struct curl_slist *node = list; node != nullptr; node = node->next) {
        if (node->data != nullptr && strstr(node->data, "Authorization:") != nullptr) {
            char *copy = strdup(line);
            if (copy == nullptr) {
                return nullptr;
            }
            HTTP_WipeFreeText(node->data);
            node->data = copy;
            return node;
        }
    }
    return nullptr;
}

void http_PrintReqResponseHead(const HTTP_HeadList *list)
{
    HTTP_TRACE();
    (void)list;
}

void http_PrintResponseData(const HTTP_SynRsp *rsp)
{
    if (rsp == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "response data null !!!");
        return;
    }
    HTTP_LOG(HTTP_LOG_INFO, "status-code: %llu", (unsigned long long)rsp->ulStatusCode);
    http_PrintReqResponseHead(rsp->pstRspHeadList);
    HTTP_LOG(HTTP_LOG_INFO, "response body len: %llu", (unsigned long long)rsp->ulRspBodyLen);
}

}  // extern "C"
