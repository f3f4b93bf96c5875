// The HTTP manager: every HTTP link of the process, driven by one thread
// over libcurl's multi interface. Results go to the engine that made the
// link through the engine manager's OnThreadSwitch. The thread starts with
// the first link and runs until StopThread (the analytics shutdown) or the
// manager's end; a link made after StopThread starts it again. Stopped with
// no link left, the manager holds no libcurl multi handle (no connection,
// no socket).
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
    // Ends the HTTP thread and waits for it; transfers in flight pause
    // until a new link starts the thread again. Links removed meanwhile
    // are freed at once. Not from the HTTP thread.
    void StopThread();
    // Whether the HTTP thread runs (for checks).
    bool ThreadRunning();

private:
    void HttpThreadFunc(std::shared_ptr<std::atomic<bool>> stop);
    // Erases the links marked for removal that are idle, or all marked
    // ones when no thread works on them.
    void RemoveMarkedLinks(bool evenInFlight = false);
    void HandleAllLink();
    void ResetRecord(HttpInfo &info);
    bool AddHeadAndBody(HttpInfo &info, int method, const std::string &url, const HttpHeadList &heads,
                        const std::string &body);

    std::map<int, std::shared_ptr<HttpInfo>> links_;
    IThreadSwitch *owner_;
    std::recursive_mutex lock_;
    CURLM *multi_ = nullptr;
    // The running thread and its own stop request: a thread started after
    // StopThread let go of the lock never sees the old request.
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<std::thread> thread_;
    long timeoutMs_ = 30000;
};

}  // namespace framework

#endif
