// WebSocket links and their callbacks.
#include "analytics/framework/websocket_impl.h"

#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/fw_logger.h"

namespace framework {

// Connects link ids to the caller's callback objects. A WebSocketImpl holds just an id and
// forwards its calls to the manager, which was given this one table as the target of the link's
// events. When an event runs, its id is looked up here, so an event arriving after Remove finds
// nothing and is dropped.
WsCallBackInner &WsCallBackInner::GetInstance()
{
    static WsCallBackInner instance;
    return instance;
}

void WsCallBackInner::Set(int linkId, IWebSocketCallBack *callback)
{
    std::lock_guard<std::mutex> guard(lock_);
    callbacks_[linkId] = callback;
}

void WsCallBackInner::Remove(int linkId)
{
    std::lock_guard<std::mutex> guard(lock_);
    (void)callbacks_.erase(linkId);
}

IWebSocketCallBack *WsCallBackInner::Find(int linkId)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = callbacks_.find(linkId);
    // The pointer is used after lock_ is released, so a callback may itself call Close, which
    // locks this non-recursive mutex again. The table never deletes the object; it belongs to the
    // caller.
    return it != callbacks_.end() ? it->second : nullptr;
}

void WsCallBackInner::OnConnectFail(int linkId, const std::string &reason)
{
    if (IWebSocketCallBack *cb = Find(linkId)) {
        cb->OnConnectFail(reason);
    }
}

void WsCallBackInner::OnDisConnect(int linkId)
{
    if (IWebSocketCallBack *cb = Find(linkId)) {
        cb->OnDisConnect();
    }
}

void WsCallBackInner::OnLinkTimeOut(int linkId)
{
    if (IWebSocketCallBack *cb = Find(linkId)) {
        cb->OnLinkTimeOut();
    }
}

void WsCallBackInner::OnConnected(int linkId)
{
    if (IWebSocketCallBack *cb = Find(linkId)) {
        cb->OnConnected();
    }
}

void WsCallBackInner::OnRecvMsg(int linkId, const std::string &msg)
{
    if (IWebSocketCallBack *cb = Find(linkId)) {
        cb->OnRecvMsg(msg);
    }
}

WebSocketImpl::WebSocketImpl(const std::string &engineName, const std::string &url, IWebSocketCallBack *callback)
{
    m_linkId = EngineMgr::GetInstance().GetWebSocketMgr().AddWebSocketLink(engineName, url,
                                                                          &WsCallBackInner::GetInstance());
    // The id is needed first, and no event can be missed in between, as a link has none before
    // Connect.
    WsCallBackInner::GetInstance().Set(m_linkId, callback);
    FW_LOG(LOG_INF) << "engineName:" << engineName << " url:" << url << " m_linkId:" << m_linkId;
}

WebSocketImpl::~WebSocketImpl()
{
    WebSocketMgr &mgr = EngineMgr::GetInstance().GetWebSocketMgr();
    // Both calls set flags for the manager thread: close makes it drop the connection once the
    // queue is empty, and remove lets it erase the record after that.
    mgr.RemoveWebSocketLink(m_linkId);
    mgr.CloseWebSocketLink(m_linkId);
    WsCallBackInner::GetInstance().Remove(m_linkId);
}

int WebSocketImpl::Connect()
{
    FW_LOG(LOG_INF) << "m_linkId:" << m_linkId;
    return EngineMgr::GetInstance().GetWebSocketMgr().Connect(m_linkId);
}

void WebSocketImpl::Close()
{
    FW_LOG(LOG_INF) << "m_linkId:" << m_linkId;
    EngineMgr::GetInstance().GetWebSocketMgr().CloseWebSocketLink(m_linkId);
    // Silences the link now, though the manager may still be sending its queue.
    WsCallBackInner::GetInstance().Remove(m_linkId);
}

void WebSocketImpl::SendMsg(const std::string &msg)
{
    FW_LOG(LOG_INF) << "m_linkId:" << m_linkId << " msg:" << msg;
    EngineMgr::GetInstance().GetWebSocketMgr().SendMsg(m_linkId, msg);
}

}  // namespace framework
