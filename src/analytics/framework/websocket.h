// The framework's WebSocket client link interface: made by an engine's
// NewWebSocket, its events reach the caller's callback object on that
// engine's thread.
#ifndef DODADA_ANALYTICS_FRAMEWORK_WEBSOCKET_H
#define DODADA_ANALYTICS_FRAMEWORK_WEBSOCKET_H

#include <string>

namespace framework {

class IWebSocketCallBack {
public:
    virtual ~IWebSocketCallBack() = default;
    virtual void OnConnectFail(const std::string &reason) = 0;
    virtual void OnDisConnect() = 0;
    virtual void OnLinkTimeOut() = 0;
    virtual void OnConnected() = 0;
    virtual void OnRecvMsg(const std::string &msg) = 0;
};

class IWebSocket {
public:
    virtual ~IWebSocket() = default;
    // 0 when a connection attempt started; the outcome comes as OnConnected
    // or OnConnectFail.
    virtual int Connect() = 0;
    // Writes what is queued, then drops the connection; no further event
    // reaches the caller.
    virtual void Close() = 0;
    virtual int Reserved() { return 0; }
    // Queues a text message; dropped when the link has no connection.
    virtual void SendMsg(const std::string &msg) = 0;
};

}  // namespace framework

#endif
