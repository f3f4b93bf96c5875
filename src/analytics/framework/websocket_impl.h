// A WebSocket link of an engine and the process-wide table of the links'
// callback objects.
#ifndef DODADA_ANALYTICS_FRAMEWORK_WEBSOCKET_IMPL_H
#define DODADA_ANALYTICS_FRAMEWORK_WEBSOCKET_IMPL_H

#include <map>
#include <mutex>
#include <string>

#include "analytics/framework/websocket.h"
#include "analytics/framework/websocket_mgr.h"

namespace framework {

// Runs on the engine threads: passes each event to the callback object of
// its link, if one is registered. The table has its own lock, never held
// while a callback runs.
class WsCallBackInner : public IWebSocketCallBackInner {
public:
    static WsCallBackInner &GetInstance();

    void OnConnectFail(int linkId, const std::string &reason) override;
    void OnDisConnect(int linkId) override;
    void OnLinkTimeOut(int linkId) override;
    void OnConnected(int linkId) override;
    void OnRecvMsg(int linkId, const std::string &msg) override;

    void Set(int linkId, IWebSocketCallBack *callback);
    void Remove(int linkId);

private:
    IWebSocketCallBack *Find(int linkId);

    std::mutex lock_;
    std::map<int, IWebSocketCallBack *> callbacks_;
};

class WebSocketImpl : public IWebSocket {
public:
    WebSocketImpl(const std::string &engineName, const std::string &url, IWebSocketCallBack *callback);
    ~WebSocketImpl() override;
    WebSocketImpl(const WebSocketImpl &) = delete;
    WebSocketImpl &operator=(const WebSocketImpl &) = delete;

    int Connect() override;
    void Close() override;
    void SendMsg(const std::string &msg) override;
    int GetLinkId() const { return m_linkId; }

private:
    int m_linkId = -1;
};

}  // namespace framework

#endif
