// The HTTP manager: every HTTP link of the process, driven by one thread
// over libcurl's multi interface. Results go to the engine that made the
// link through the engine manager's OnThreadSwitch.
#ifndef DODADA_ANALYTICS_FRAMEWORK_HTTP_MGR_H
#define DODADA_ANALYTICS_FRAMEWORK_HTTP_MGR_H

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "analytics/framework/http.h"

namespace framework {

class IThreadSwitch;

class IHttpCallBackInner {
public:
    virtual ~IHttpCallBackInner() = default;
    virtual void OnError(int linkId, const std::string &desc) = 0;
    virtual void OnTimeOut(int linkId) = 0;
    virtual void OnRecv(int linkId, int status, const HttpHeadList &heads, const std::string &body) = 0;
};

// The manager's record of one link.
struct HttpInfo {
    int linkId = -1;
    std::string engineName;
    IHttpCallBackInner *target = nullptr;
    CURL *easy = nullptr;
    std::string rspBody;
    HttpHeadList rspHeads;
    int status = 0;
    bool remove = false;
    bool idle = true;
    std::string reqBody;      // libcurl sends the body from this buffer
    curl_slist *reqHeads = nullptr;  // freed when the transfer ends or closes
    std::string caFile;
};

class HttpMgr {
public:
    explicit HttpMgr(IThreadSwitch *owner);
    ~HttpMgr();
    HttpMgr(const HttpMgr &) = delete;
    HttpMgr &operator=(const HttpMgr &) = delete;

    // A new link id (from 3000 on, process-wide), or -1.
    int AddHttpLink(const std::string &engineName);
    // 0 when started (accepted is then run under the manager's lock before
    // the transfer can end) or when the id is unknown; -1 when refused.
    int SendMsg(int linkId, int method, const std::string &url, const HttpHeadList &heads, const std::string &body,
                IHttpCallBackInner *target, HttpProxyInfo *proxy, const std::function<void()> &accepted = nullptr);
    void RemoveHttpLink(int linkId);
    void CloseHttpLink(int linkId);
    void SetCaFile(int linkId, const std::string &path);
    void SetHttpProxy(CURL *easy, HttpProxyInfo *proxy);

    // The whole-transfer limit given to new transfer handles (30000 ms).
    void SetTransferTimeoutMs(long ms);
    // Whether the link's record is held (for checks).
    bool HasLink(int linkId);

private:
    void HttpThreadFunc();
    void RemoveMarkedLinks();
    void HandleAllLink();
    void ResetRecord(HttpInfo &info);
    bool AddHeadAndBody(HttpInfo &info, int method, const std::string &url, const HttpHeadList &heads,
                        const std::string &body);

    std::map<int, std::shared_ptr<HttpInfo>> links_;
    IThreadSwitch *owner_;
    std::recursive_mutex lock_;
    CURLM *multi_ = nullptr;
    std::atomic<bool> stop_{false};
    std::shared_ptr<std::thread> thread_;
    long timeoutMs_ = 30000;
};

}  // namespace framework

#endif
