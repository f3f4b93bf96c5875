// The WebSocket manager: every WebSocket client link of the process on one
// libwebsockets client context, serviced by one thread every 10 ms. Every
// call into the library happens under the manager's lock. Once a link is up
// it sends the text "ping" every 5 s; a received "pong" is taken as the
// answer and not delivered; a link without any sign of life for more than
// 30 s (monotonic uptime clock, test hook applies) is reported as timed
// out and dropped. Events go to the link's engine through OnThreadSwitch.
//
// Server certificates are verified (peer and host name) against the CA
// file of the setting, or the system's trust store when none is set.
#ifndef DODADA_ANALYTICS_FRAMEWORK_WEBSOCKET_MGR_H
#define DODADA_ANALYTICS_FRAMEWORK_WEBSOCKET_MGR_H

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct lws;
struct lws_context;
struct lws_protocols;

namespace framework {

class IThreadSwitch;

class IWebSocketCallBackInner {
public:
    virtual ~IWebSocketCallBackInner() = default;
    virtual void OnConnectFail(int linkId, const std::string &reason) = 0;
    virtual void OnDisConnect(int linkId) = 0;
    virtual void OnLinkTimeOut(int linkId) = 0;
    virtual void OnConnected(int linkId) = 0;
    virtual void OnRecvMsg(int linkId, const std::string &msg) = 0;
};

struct WebSocketInfo {
    int m_linkId = -1;
    std::string engineName;
    std::string url;
    IWebSocketCallBackInner *target = nullptr;
    std::string recvBuf;
    bool remove = false;
    uint32_t activityMs = 0;  // uptime milliseconds of the last sign of life
    std::list<std::string> sendQueue;
    lws *wsi = nullptr;
    bool close = false;
    bool failPosted = false;  // a connect failure was reported during Connect
};

class WebSocketMgr {
public:
    explicit WebSocketMgr(IThreadSwitch *owner);
    ~WebSocketMgr();
    WebSocketMgr(const WebSocketMgr &) = delete;
    WebSocketMgr &operator=(const WebSocketMgr &) = delete;

    // A new link id (from 2000 on, process-wide), or -1 when the library
    // context cannot be made.
    int AddWebSocketLink(const std::string &engineName, const std::string &url, IWebSocketCallBackInner *target);
    int Connect(int linkId);
    void CloseWebSocketLink(int linkId);
    void RemoveWebSocketLink(int linkId);
    void SendMsg(int linkId, const std::string &msg);

    // The library's protocol callback (manager thread, or a Connect call).
    int WebSocketCallBack(lws *wsi, int reason, void *data, size_t len);

    // Settings. The CA file applies to the library context, which is made
    // with the first link. The heart-beat period and the time-out default
    // to 5000 ms and 30000 ms.
    void SetCaFile(const std::string &path);
    void SetHeartbeat(int32_t pingMs, int32_t timeoutMs);
    // Whether the link's record is held (for checks).
    bool HasLink(int linkId);

private:
    int WebsocketInit();
    lws *WebSocketConnect(WebSocketInfo &info);
    void WebsocketThreadFunc();
    int ServiceStep();
    void CheckLinkTimeOut();
    void Reset(WebSocketInfo &info, bool dropConnection);
    WebSocketInfo *FindByWsi(lws *wsi);
    void Post(const WebSocketInfo &info, int event, const std::string &text = std::string());
    void OnConnectionError(WebSocketInfo &info, void *data, size_t len);
    void OnEstaglished(WebSocketInfo &info, lws *wsi);
    void OnWebSocketClose(WebSocketInfo &info, lws *wsi);
    void OnWebSocketReceive(WebSocketInfo &info, lws *wsi, void *data, size_t len);
    int OnWebSocketWriteable(WebSocketInfo &info, lws *wsi);

    std::map<int, std::shared_ptr<WebSocketInfo>> links_;
    IThreadSwitch *owner_;
    std::recursive_mutex lock_;
    std::atomic<bool> m_threadStopFlag{false};
    std::shared_ptr<std::thread> thread_;
    std::unique_ptr<lws_protocols[]> protocols_;
    lws_context *context_ = nullptr;
    std::string caFile_;
    int32_t pingMs_ = 5000;
    int32_t timeoutMs_ = 30000;
    bool closing_ = false;
};

// The name of a library callback reason ("unknow reason" when not known).
std::string WsReasonName(int reason);

}  // namespace framework

#endif
