// Freeing a block's content, restoring a block between two requests, and
// freeing a response record's content.
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "http/http_session.h"
#include "http/http_trans_log.h"

namespace {

// Sets the pointer to null after freeing, so a second call on the same field frees nothing.
void FreeText(char **text)
{
    free(*text);
    *text = nullptr;
}

void WipeFreeText(char **text)
{
    HTTP_WipeFreeText(*text);
    *text = nullptr;
}

void CloseFile(FILE **file)
{
    if (*file != nullptr) {
        fclose(*file);
        *file = nullptr;
    }
}

// The password is wiped by its fixed buffer size, so proxyPassword must point to at least
// HTTP_PROXY_SEAL_MAX bytes. The struct itself is wiped before it gets its default values back.
void FreeProxy(HTTP_ProxyCB *proxy)
{
    FreeText(&proxy->proxyIP);
    FreeText(&proxy->proxyUserName);
    if (proxy->proxyPassword != nullptr) {
        HTTP_Wipe(proxy->proxyPassword, HTTP_PROXY_SEAL_MAX);
        free(proxy->proxyPassword);
    }
    HTTP_Wipe(proxy, sizeof(*proxy));
    *proxy = HTTP_ProxyCB{};
}

}  // namespace

extern "C" {

// Writes the zeros through a volatile pointer, because a compiler may drop a plain memset on
// memory that is freed right after.
void HTTP_Wipe(void *data, size_t length)
{
    if (data == nullptr || length == 0) {
        return;
    }
    volatile unsigned char *p = static_cast<volatile unsigned char *>(data);
    for (size_t i = 0; i < length; ++i) {
        p[i] = 0;
    }
}

// The wipe covers the bytes up to the terminator, three for abc, so text must be a terminated
// string from malloc.
void HTTP_WipeFreeText(char *text)
{
    if (text != nullptr) {
        HTTP_Wipe(text, strlen(text));
        free(text);
    }
}

void http_FreeSessionCBHeadList(struct curl_slist **list)
{
    if (list != nullptr && *list != nullptr) {
        curl_slist_free_all(*list);
        *list = nullptr;
    }
}

// Frees what the record points to but not the record, which may be the stRsp member of a block.
// The body is wiped over its capacity, not its used length. The final reset clears the freed
// pointers, so the record can be filled again.
void http_FreeSessionCBRespData(HTTP_SynRsp *rsp)
{
    if (rsp == nullptr) {
        return;
    }
    HTTP_HeadlistFreeAll(rsp->pstRspHeadList);
    if (rsp->pcRspBody != nullptr) {
        HTTP_Wipe(rsp->pcRspBody, rsp->ulRspBodyCap);
        free(rsp->pcRspBody);
    }
    free(rsp->pcLocation);
    free(rsp->pcAuthName);
    *rsp = HTTP_SynRsp{};
}

void http_FreeSessionCBContent(HTTP_SessionCB *cb)
{
    // The curl handle goes first because it may still hold pointers to the lists and fields freed
    // below.
    if (cb->pCurl != nullptr) {
        curl_easy_cleanup(cb->pCurl);
        cb->pCurl = nullptr;
    }
    http_FreeSessionCBHeadList(&cb->pstConnectTo);
    HTTP_LOG(HTTP_LOG_INFO, "http_FreeSessionCBContent, handle = %llu !", (unsigned long long)cb->ulHandle);
    FreeText(&cb->pcHost);
    FreeText(&cb->hostPortStr);
    FreeProxy(&cb->stProxy);
    FreeText(&cb->reverseProxyIP);
    FreeText(&cb->pcHostStr);
    FreeText(&cb->pcCaCertPath);
    FreeText(&cb->pcClientCert);
    FreeText(&cb->pcClientCertType);
    FreeText(&cb->pcClientKey);
    FreeText(&cb->pcClientKeyType);
    WipeFreeText(&cb->pcKeyPasswd);
    FreeText(&cb->pcUserName);
    WipeFreeText(&cb->pcPassword);
    FreeText(&cb->pcMethod);
    CloseFile(&cb->pFile);
    FreeText(&cb->pcPath);
    FreeText(&cb->pFileMode);
    HTTP_Wipe(cb->acAuthName, sizeof(cb->acAuthName));
    FreeText(&cb->pcMultiPartName);
    FreeText(&cb->pcMultiPartContents);
    FreeText(&cb->pcCipherList);
    FreeText(&cb->pcSigalgsList);
    if (cb->pcBody != nullptr) {
        HTTP_Wipe(cb->pcBody, cb->ulBodyLen);
        free(cb->pcBody);
    }
    http_FreeSessionCBRespData(&cb->stRsp);
    http_FreeSessionCBHeadList(&cb->pstHeadList);
    // Assigning a fresh HTTP_SessionCB clears the freed pointers in one step but also the handle
    // number, so that is saved and put back.
    uint64_t handle = cb->ulHandle;
    *cb = HTTP_SessionCB{};
    cb->enState = EN_HTTP_SESSION_IDLE;
    cb->ulHandle = handle;
    cb->ulCurlLog = 1;
    cb->uiAsynSendType = HTTP_ASYN_SEND_NONE;
    cb->iLastProgress = -1;
}

// Check for EN_HTTP_SESSION_RELEASEREQ before calling, because the state is overwritten here. What
// belongs to one request is dropped, while the host, TLS, proxy, login and body fields stay for
// the next.
void http_SessionCBRestoreToReuse(HTTP_SessionCB *cb)
{
    if (cb == nullptr) {
        HTTP_LOG(HTTP_LOG_ERR, "pstHttpSessionCB null !!!");
        return;
    }
    cb->enState = EN_HTTP_SESSION_PROCEEDING;
    FreeText(&cb->pcMethod);
    http_FreeSessionCBHeadList(&cb->pstHeadList);
    CloseFile(&cb->pFile);
    http_FreeSessionCBHeadList(&cb->pstConnectTo);
    FreeText(&cb->pcPath);
    FreeText(&cb->pFileMode);
    cb->bKeepDownload = 0;
    cb->ulCurlNotRepoint = 0;
    cb->ulPartFileLength = 0;
    cb->ulCurlLog = 1;
    cb->pfnProgress = nullptr;
    cb->pfnRsp = nullptr;
    cb->ulProgressDone = 0;
    cb->uiAsynSendType = HTTP_ASYN_SEND_NONE;
    http_FreeSessionCBRespData(&cb->stRsp);
    if (cb->pCurl != nullptr) {
        // The reset clears the options, including pointers to lists freed above, but keeps the
        // handle's live connections. The default cipher list must therefore be set again.
        curl_easy_reset(cb->pCurl);
        CURLcode res = curl_easy_setopt(cb->pCurl, CURLOPT_SSL_CIPHER_LIST, g_httpDefaultCipherList);
        if (res != CURLE_OK) {
            HTTP_LOG(HTTP_LOG_ERR, "%s, error code: %d", "CURLOPT_SSL_CIPHER_LIST  fail!",
                     (int)res + HTTP_ERR_CURL_BASE);
        }
    }
    HTTP_LOG(HTTP_LOG_INFO, "http_SessionCBRestoreToReuse, handle: %llu !", (unsigned long long)cb->ulHandle);
}

}  // extern "C"
