// An HTTP link of an engine and the process-wide table of the links'
// response callbacks.
#ifndef DODADA_ANALYTICS_FRAMEWORK_HTTP_IMPL_H
#define DODADA_ANALYTICS_FRAMEWORK_HTTP_IMPL_H

#include <map>
#include <mutex>
#include <string>

#include "analytics/framework/http.h"
#include "analytics/framework/http_mgr.h"

namespace framework {

// Runs on the engine threads: passes each outcome to the callback of its
// link; a link without a callback (closed, destroyed) is ignored. The
// table has its own lock, never held while a callback runs.
class HttpCallBackInner : public IHttpCallBackInner {
public:
    static HttpCallBackInner &GetInstance();

    void OnError(int linkId, const std::string &desc) override;
    void OnTimeOut(int linkId) override;
    void OnRecv(int linkId, int status, const HttpHeadList &heads, const std::string &body) override;

    void Set(int linkId, HttpRspCallback callback);
    // True when a callback was removed.
    bool Remove(int linkId);

private:
    void Call(int linkId, int code, const std::string &msg, const HttpHeadList &heads, const std::string &body);

    std::mutex lock_;
    std::map<int, HttpRspCallback> callbacks_;
};

class HttpImpl : public IHttp {
public:
    explicit HttpImpl(const std::string &engineName);
    ~HttpImpl() override;
    HttpImpl(const HttpImpl &) = delete;
    HttpImpl &operator=(const HttpImpl &) = delete;

    int SendMsg(int method, const std::string &url, const HttpHeadList &heads, const std::string &body,
                HttpRspCallback callback, HttpProxyInfo *proxy) override;
    int Close() override;
    int GetLinkId() override { return m_linkId; }
    void SetCaFile(const std::string &path) override;

private:
    int m_linkId = -1;
};

}  // namespace framework

#endif
