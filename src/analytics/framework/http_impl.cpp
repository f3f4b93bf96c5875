// HTTP links and their callbacks.
#include "analytics/framework/http_impl.h"

#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/fw_logger.h"

namespace framework {

HttpCallBackInner &HttpCallBackInner::GetInstance()
{
    static HttpCallBackInner instance;
    return instance;
}

void HttpCallBackInner::Set(int linkId, HttpRspCallback callback)
{
    std::lock_guard<std::mutex> guard(lock_);
    callbacks_[linkId] = std::move(callback);
}

bool HttpCallBackInner::Remove(int linkId)
{
    std::lock_guard<std::mutex> guard(lock_);
    return callbacks_.erase(linkId) > 0;
}

void HttpCallBackInner::Call(int linkId, int code, const std::string &msg, const HttpHeadList &heads,
                             const std::string &body)
{
    HttpRspCallback callback;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = callbacks_.find(linkId);
        if (it == callbacks_.end()) {
            return;
        }
        callback = it->second;
    }
    if (callback) {
        callback(linkId, code, msg, heads, body);
    }
}

void HttpCallBackInner::OnError(int linkId, const std::string &desc)
{
    Call(linkId, HTTP_CODE_TRANSFER_FAILED, desc, {}, {});
}

void HttpCallBackInner::OnTimeOut(int linkId)
{
    Call(linkId, HTTP_CODE_TIMEOUT, "timeout", {}, {});
}

void HttpCallBackInner::OnRecv(int linkId, int status, const HttpHeadList &heads, const std::string &body)
{
    Call(linkId, status, "", heads, body);
}

HttpImpl::HttpImpl(const std::string &engineName)
{
    (void)HttpCallBackInner::GetInstance();  // outlives the managers' use of it
    m_linkId = EngineMgr::GetInstance().GetHttpMgr().AddHttpLink(engineName);
    FW_LOG(LOG_INF) << "engineName:" << engineName << " m_linkId:" << m_linkId;
}

HttpImpl::~HttpImpl()
{
    HttpMgr &mgr = EngineMgr::GetInstance().GetHttpMgr();
    mgr.RemoveHttpLink(m_linkId);
    mgr.CloseHttpLink(m_linkId);
    (void)HttpCallBackInner::GetInstance().Remove(m_linkId);
}

int HttpImpl::SendMsg(int method, const std::string &url, const HttpHeadList &heads, const std::string &body,
                      HttpRspCallback callback, HttpProxyInfo *proxy)
{
    FW_LOG(LOG_INF) << "m_linkId:" << m_linkId << " url:" << url;
    HttpCallBackInner &inner = HttpCallBackInner::GetInstance();
    const int linkId = m_linkId;
    // A refused request leaves the running request's callback in place.
    return EngineMgr::GetInstance().GetHttpMgr().SendMsg(
        m_linkId, method, url, heads, body, &inner, proxy,
        [&inner, linkId, &callback] { inner.Set(linkId, std::move(callback)); });
}

int HttpImpl::Close()
{
    FW_LOG(LOG_INF) << "m_linkId:" << m_linkId;
    EngineMgr::GetInstance().GetHttpMgr().CloseHttpLink(m_linkId);
    return HttpCallBackInner::GetInstance().Remove(m_linkId) ? 1 : 0;
}

void HttpImpl::SetCaFile(const std::string &path)
{
    EngineMgr::GetInstance().GetHttpMgr().SetCaFile(m_linkId, path);
}

}  // namespace framework
