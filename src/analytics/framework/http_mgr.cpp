// The HTTP thread over libcurl's multi interface.
#include "analytics/framework/http_mgr.h"

#include <pthread.h>

#include <chrono>
#include <vector>

#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/fw_logger.h"
#include "analytics/framework/http_collect.h"
#include "analytics/framework/http_header_line.h"
#include "support/rtc_http_cap.h"
#include "support/securec.h"

namespace framework {
namespace {

int g_nextLinkId = 3000;  // under the manager's lock

const char *MethodName(int method)
{
    switch (method) {
        case HTTP_POST: return "POST";
        case HTTP_DELETE: return "DELETE";
        case HTTP_PUT: return "PUT";
        case HTTP_GET: return "GET";
        case HTTP_HEAD: return "HEAD";
        default: return "GET";
    }
}

}  // namespace

HttpMgr::HttpMgr(IThreadSwitch *owner) : owner_(owner)
{
    (void)curl_global_init(CURL_GLOBAL_DEFAULT);
}

HttpMgr::~HttpMgr()
{
    StopThread();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto &entry : links_) {
        HttpInfo &info = *entry.second;
        if (info.easy != nullptr) {
            (void)curl_multi_remove_handle(multi_, info.easy);
            curl_easy_cleanup(info.easy);
            info.easy = nullptr;
        }
        curl_slist_free_all(info.reqHeads);
        info.reqHeads = nullptr;
    }
    links_.clear();
    if (multi_ != nullptr) {
        (void)curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }
    curl_global_cleanup();
}

int HttpMgr::AddHttpLink(const std::string &engineName)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (multi_ == nullptr) {
        multi_ = curl_multi_init();
        if (multi_ == nullptr) {
            FW_LOG(LOG_ERR) << "curl_multi_init failed";
            return -1;
        }
    }
    if (!thread_) {
        try {
            stop_ = std::make_shared<std::atomic<bool>>(false);
            thread_ = std::make_shared<std::thread>(&HttpMgr::HttpThreadFunc, this, stop_);
        } catch (...) {
            thread_.reset();
            stop_.reset();
        }
        if (!thread_) {
            FW_LOG(LOG_ERR) << "create thread failed";
            return -1;
        }
    }
    auto info = std::make_shared<HttpInfo>();
    info->linkId = g_nextLinkId++;
    info->engineName = engineName;
    links_[info->linkId] = info;
    return info->linkId;
}

void HttpMgr::SetTransferTimeoutMs(long ms)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    timeoutMs_ = ms;
}

bool HttpMgr::HasLink(int linkId)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return links_.count(linkId) > 0;
}

bool HttpMgr::ThreadRunning()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return thread_ != nullptr;
}

void HttpMgr::StopThread()
{
    std::shared_ptr<std::thread> thread;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (stop_) {
            stop_->store(true);
        }
        thread.swap(thread_);
        stop_.reset();
    }
    // Joined without the lock: the thread takes it for every pass.
    if (thread && thread->joinable()) {
        thread->join();
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    RemoveMarkedLinks(thread_ == nullptr);
}

void HttpMgr::SetCaFile(int linkId, const std::string &path)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = links_.find(linkId);
    if (it != links_.end() && it->second) {
        it->second->caFile = path;
    }
}

int HttpMgr::SendMsg(int linkId, int method, const std::string &url, const HttpHeadList &heads,
                     const std::string &body, IHttpCallBackInner *target, HttpProxyInfo *proxy,
                     const std::function<void()> &accepted)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = links_.find(linkId);
    if (it == links_.end() || !it->second) {
        return 0;
    }
    HttpInfo &info = *it->second;
    if (!info.idle) {
        return -1;
    }
    if (info.easy != nullptr) {
        (void)curl_multi_remove_handle(multi_, info.easy);
    } else {
        info.easy = curl_easy_init();
        if (info.easy == nullptr) {
            FW_LOG(LOG_ERR) << "curl_easy_init failed";
            return -1;
        }
        CURL *easy = info.easy;
        (void)curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        (void)curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        (void)curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
        (void)curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, 120L);
        (void)curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, 20L);
        (void)curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs_);
        (void)curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        (void)curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, HttpCollectBody);
        (void)curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, HttpCollectHeader);
        (void)RtcHttpCapReceived(easy);
        if (proxy != nullptr) {
            SetHttpProxy(easy, proxy);
        }
    }
    if (!AddHeadAndBody(info, method, url, heads, body)) {
        return -1;
    }
    if (curl_multi_add_handle(multi_, info.easy) != CURLM_OK) {
        FW_LOG(LOG_ERR) << "curl_multi_add_handle failed m_linkId:" << linkId;
        return -1;
    }
    // The transfer runs on the HTTP thread, which needs this lock: the
    // caller's callback is in place before it can end.
    info.target = target;
    if (accepted) {
        accepted();
    }
    info.idle = false;
    return 0;
}

bool HttpMgr::AddHeadAndBody(HttpInfo &info, int method, const std::string &url, const HttpHeadList &heads,
                             const std::string &body)
{
    CURL *easy = info.easy;
    (void)curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // HEAD expects no body: without this libcurl would wait for the one the
    // answer's Content-Length announces.
    (void)curl_easy_setopt(easy, CURLOPT_NOBODY, method == HTTP_HEAD ? 1L : 0L);
    (void)curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, MethodName(method));
    (void)curl_easy_setopt(easy, CURLOPT_WRITEDATA, &info);
    (void)curl_easy_setopt(easy, CURLOPT_HEADERDATA, &info);
    // The server is verified against the link's CA file, or the system's
    // trust store when it has none.
    (void)curl_easy_setopt(easy, CURLOPT_CAINFO, info.caFile.empty() ? nullptr : info.caFile.c_str());
    curl_slist_free_all(info.reqHeads);
    info.reqHeads = nullptr;
    (void)curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (!heads.empty()) {
        for (const HttpHeadData &head : heads) {
            if (head.key.empty()) {
                continue;
            }
            curl_slist *grown = curl_slist_append(info.reqHeads, (head.key + ": " + head.value).c_str());
            if (grown == nullptr) {
                FW_LOG(LOG_ERR) << "curl_slist_append failed";
                curl_slist_free_all(info.reqHeads);
                info.reqHeads = nullptr;
                return false;
            }
            info.reqHeads = grown;
            FW_LOG(LOG_INF) << "key:" << head.key;
        }
        (void)curl_easy_setopt(easy, CURLOPT_HTTPHEADER, info.reqHeads);
    }
    if (!body.empty()) {
        info.reqBody = body;
        (void)curl_easy_setopt(easy, CURLOPT_POSTFIELDS, info.reqBody.data());
        (void)curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(info.reqBody.size()));
        FW_LOG(LOG_INF) << "body len:" << info.reqBody.size();
    }
    return true;
}

void HttpMgr::SetHttpProxy(CURL *easy, HttpProxyInfo *proxy)
{
    if (easy == nullptr || proxy == nullptr) {
        FW_LOG(LOG_ERR) << "param error";
        return;
    }
    (void)curl_easy_setopt(easy, CURLOPT_PROXYTYPE, 0L);
    (void)curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    (void)curl_easy_setopt(easy, CURLOPT_PROXYAUTH, 9L);
    if (proxy->addr.empty()) {
        FW_LOG(LOG_ERR) << "proxy addr error";
        return;
    }
    (void)curl_easy_setopt(easy, CURLOPT_PROXY, proxy->addr.c_str());
    FW_LOG(LOG_INF) << "proxy addr: " << proxy->addr;
    proxy->password[sizeof(proxy->password) - 1] = '\0';
    if (!proxy->user.empty() || proxy->password[0] != '\0') {
        // libcurl keeps its own copies of both.
        (void)curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy->user.c_str());
        (void)curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy->password);
        (void)memset_s(proxy->password, sizeof(proxy->password), 0, sizeof(proxy->password));
    } else {
        FW_LOG(LOG_ERR) << "proxy addr error\xA3\xACuser or pwd is null";
    }
}

void HttpMgr::ResetRecord(HttpInfo &info)
{
    info.rspHeads.clear();
    info.rspBody.clear();
    info.status = 0;
    info.idle = true;
    if (info.easy != nullptr) {
        (void)curl_easy_setopt(info.easy, CURLOPT_HTTPHEADER, nullptr);
    }
    curl_slist_free_all(info.reqHeads);
    info.reqHeads = nullptr;
}

void HttpMgr::CloseHttpLink(int linkId)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = links_.find(linkId);
    if (it == links_.end() || !it->second || it->second->easy == nullptr) {
        return;
    }
    HttpInfo &info = *it->second;
    (void)curl_multi_remove_handle(multi_, info.easy);
    curl_easy_cleanup(info.easy);
    info.easy = nullptr;
    ResetRecord(info);
}

void HttpMgr::RemoveHttpLink(int linkId)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = links_.find(linkId);
    if (it != links_.end() && it->second) {
        it->second->remove = true;
    }
    if (!thread_) {
        // No thread to erase it later: nothing works on the transfer.
        RemoveMarkedLinks(true);
    }
}

void HttpMgr::RemoveMarkedLinks(bool evenInFlight)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto it = links_.begin(); it != links_.end();) {
        HttpInfo &info = *it->second;
        if (!info.remove || (!info.idle && !evenInFlight)) {
            ++it;
            continue;
        }
        if (info.easy != nullptr) {
            (void)curl_multi_remove_handle(multi_, info.easy);
            curl_easy_cleanup(info.easy);
            info.easy = nullptr;
        }
        curl_slist_free_all(info.reqHeads);
        info.reqHeads = nullptr;
        it = links_.erase(it);
    }
    // Stopped with no link left (the analytics shutdown): the multi handle
    // goes too, with its cached connections and its wake-up sockets, so a
    // stopped service holds no socket; the next link makes a new one.
    if (links_.empty() && !thread_ && multi_ != nullptr) {
        (void)curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }
}

void HttpMgr::HandleAllLink()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi_, &running);
    if (mc != CURLM_OK) {
        FW_LOG(LOG_ERR) << "ERROR curl_multi_perform errorcode:" << mc;
        return;
    }
    mc = curl_multi_wait(multi_, nullptr, 0, 100, nullptr);
    if (mc != CURLM_OK) {
        FW_LOG(LOG_ERR) << "ERROR curl_multi_wait errorcode:" << mc;
        return;
    }
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) {
            continue;
        }
        for (auto &entry : links_) {
            HttpInfo &info = *entry.second;
            if (info.easy != msg->easy_handle) {
                continue;
            }
            if (info.target != nullptr) {
                IHttpCallBackInner *target = info.target;
                const int linkId = info.linkId;
                const int result = static_cast<int>(msg->data.result);
                if (result != 0) {
                    const std::string name = HttpCurlCodeName(result);
                    (void)owner_->OnThreadSwitch(info.engineName,
                                                 [target, linkId, name] { target->OnError(linkId, name); });
                    FW_LOG(LOG_ERR) << "ret:" << result << " desc:" << name;
                } else {
                    const int status = info.status;
                    HttpHeadList heads = info.rspHeads;
                    std::string body = info.rspBody;
                    (void)owner_->OnThreadSwitch(info.engineName, [target, linkId, status, heads, body] {
                        target->OnRecv(linkId, status, heads, body);
                    });
                    FW_LOG(LOG_INF) << "recv success";
                }
            }
            ResetRecord(info);
            break;
        }
    }
}

void HttpMgr::HttpThreadFunc(std::shared_ptr<std::atomic<bool>> stop)
{
    (void)pthread_setname_np(pthread_self(), "FW-Http");
    FW_LOG(LOG_INF) << "thread enter";
    while (!stop->load()) {
        RemoveMarkedLinks();
        HandleAllLink();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FW_LOG(LOG_INF) << "thread leave";
}

}  // namespace framework
