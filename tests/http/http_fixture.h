// Shared helpers of the HTTP transport tests: the manager's lifetime, one
// request run through the manager's own functions, the transport log.
#ifndef DODADA_TESTS_HTTP_FIXTURE_H
#define DODADA_TESTS_HTTP_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/temp_dir.h"
#include "http/http_request.h"
#include "http/http_session.h"
#include "http/http_syn_send.h"
#include "http/http_tls.h"
#include "http/http_trans_log.h"
#include "support/logone.h"

namespace http_test {

// The manager initialised for one test and released after it.
class ManagerScope {
public:
    explicit ManagerScope(uint32_t count = 8) : result_(HTTP_ManagerInit(count)) {}
    ~ManagerScope() { HTTP_ManagerUnInit(); }
    uint32_t Result() const { return result_; }

private:
    uint32_t result_;
};

// The transport log opened in a folder of its own for one test.
class TransportLog {
public:
    TransportLog() : dir_("http_log") { HTTP_LogInit(4, 4096, (dir_.Path() + "/").c_str()); }
    ~TransportLog() { HTTP_LogExit(); }
    std::string Text() const
    {
        LogOne_Flush(HTTP_LogIndex());
        return dodada_test::ReadFileText(dir_.Join("rtc_http.log"));
    }
    bool Contains(const std::string &piece) const { return Text().find(piece) != std::string::npos; }

private:
    dodada_test::TempDir dir_;
};

struct Request {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    bool hasBody = false;
    std::string body;
    uint32_t tlsMode = 0;
    HTTP_TlsConfig tls{};
    uint32_t authMode = 0;
    std::string user;
    std::string password;
    uint32_t qos = 0;
    uint32_t timeout = 10;
    uint32_t connectTimeout = 5;
};

struct Response {
    uint32_t result = 0;
    uint64_t status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string location;
    std::string authName;
    uint32_t serverAuthMode = 0;
    uint32_t isUsg = 0;

    std::string Header(const std::string &name) const
    {
        for (const auto &h : headers) {
            if (h.first == name) {
                return h.second;
            }
        }
        return "";
    }
};

// Allocates a handle and sets the request up on it; 0 or the first failure.
inline uint32_t Prepare(const Request &r, uint64_t *handle)
{
    uint32_t ret = HTTP_AllocSessionCB(nullptr, r.timeout, r.connectTimeout, handle);
    if (ret != 0) {
        return ret;
    }
    ret = HTTP_SessionCBDupTLS(*handle, r.tlsMode, &r.tls);
    if (ret == 0 && r.authMode != 0) {
        HTTP_AuthConfig auth = {r.user.c_str(), r.password.c_str()};
        ret = HTTP_SessionCBDupAuth(*handle, r.authMode, &auth);
    }
    if (ret == 0 && r.qos != 0) {
        ret = HTTP_SessionCBSetQos(*handle, r.qos);
    }
    ret = ret != 0 ? ret : HTTP_SessionCBDupUrl(*handle, r.url.c_str());
    ret = ret != 0 ? ret : HTTP_SessionCBSetMethod(*handle, r.method.c_str());
    for (const auto &h : r.headers) {
        ret = ret != 0 ? ret : HTTP_SessionCBAddHead(*handle, h.first.c_str(), h.second.c_str());
    }
    if (ret == 0 && r.hasBody) {
        HTTP_Body body = {reinterpret_cast<const uint8_t *>(r.body.data()), r.body.size()};
        ret = HTTP_SessionCBDupBody(*handle, &body);
    }
    return ret;
}

// Runs the prepared request on handle and takes the response over.
inline Response Run(uint64_t handle)
{
    Response out;
    HTTP_SynRsp *rsp = nullptr;
    out.result = HTTP_SessionCBReqSynSend(handle, &rsp);
    if (rsp != nullptr) {
        out.status = rsp->ulStatusCode;
        for (HTTP_HeadList *h = rsp->pstRspHeadList; h != nullptr; h = h->next) {
            out.headers.emplace_back(h->name, h->value);
        }
        if (rsp->pcRspBody != nullptr) {
            out.body.assign(rsp->pcRspBody, (size_t)rsp->ulRspBodyLen);
        }
        out.location = rsp->pcLocation != nullptr ? rsp->pcLocation : "";
        out.authName = rsp->pcAuthName != nullptr ? rsp->pcAuthName : "";
        out.serverAuthMode = rsp->enServerAuthMode;
        out.isUsg = rsp->bIsUsg;
        HTTP_FreeSynSendRespData(rsp);
    }
    return out;
}

// One request on a handle of its own, freed afterwards.
inline Response Send(const Request &r)
{
    uint64_t handle = UINT64_MAX;
    uint32_t ret = Prepare(r, &handle);
    Response out;
    if (ret != 0) {
        out.result = ret;
    } else {
        out = Run(handle);
    }
    if (handle != UINT64_MAX) {
        HTTP_FreeSessionCB(handle);
    }
    return out;
}

}  // namespace http_test

#endif
