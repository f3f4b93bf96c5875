// The WebSocket manager over libwebsockets' client.
#include "analytics/framework/websocket_mgr.h"

#include <libwebsockets.h>
#include <pthread.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/fw_logger.h"
#include "analytics/framework/websocket_url.h"
#include "support/kavo_time.h"

namespace framework {
namespace {

// Runs the client links on one library context, with a thread that alternates between a short
// locked step and a sleep. Callers change link records under the recursive lock_, and the thread
// turns those changes into library calls. The library reports back through LwsCallback to
// WebSocketCallBack, which finds the link by its wsi and updates the record. Results leave through
// Post as tasks for the link's engine. A link's wsi is the key to its state: null means no
// connection, and a connection that no record names is closed at its next writeable event.
int g_nextWsLinkId = 2000;  // under the manager's lock

// Post takes these as plain int, since the header does not know this enum; EV_RECV is handled by
// its default branch.
enum WsEvent { EV_CONNECT_FAIL, EV_DISCONNECT, EV_TIMEOUT, EV_CONNECTED, EV_RECV };

const char kCipherList[] =
    "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256";

// The mask set in WebsocketInit lets errors, warnings and notices through; the info and debug
// cases matter once that mask is widened.
void LibWebSocketLog(int level, const char *line)
{
    if (line == nullptr) {
        return;
    }
    switch (level) {
        case LLL_ERR: FW_LOG(LOG_ERR) << line; break;
        case LLL_WARN: FW_LOG(LOG_WAR) << line; break;
        case LLL_NOTICE:
        case LLL_INFO: FW_LOG(LOG_INF) << line; break;
        case LLL_DEBUG: FW_LOG(LOG_DBG) << line; break;
        default: break;
    }
}

// The library takes a plain function, so the manager is recovered from the context's user pointer,
// which WebsocketInit sets to this. A call without a connection has no context to ask and returns
// 0, which lets the library go on.
int LwsCallback(lws *wsi, lws_callback_reasons reason, void *user, void *in, size_t len)
{
    (void)user;
    lws_context *ctx = wsi != nullptr ? lws_get_context(wsi) : nullptr;
    auto *mgr = ctx != nullptr ? static_cast<WebSocketMgr *>(lws_context_user(ctx)) : nullptr;
    return mgr != nullptr ? mgr->WebSocketCallBack(wsi, static_cast<int>(reason), in, len) : 0;
}

void PrintReason(lws *wsi, int reason, void *data, size_t len)
{
    // Receive, pong, writeable and timer events are left out. ServiceStep asks for a writeable
    // event per live link on each pass, which would flood the log.
    if (reason == 8 || reason == 9 || reason == 10 || reason == 73) {
        return;
    }
    if (reason == 1) {
        const std::string info = data != nullptr ? std::string(static_cast<const char *>(data), len) : "nullptr";
        FW_LOG(LOG_INF) << "wsi:" << static_cast<void *>(wsi) << " " << WsReasonName(reason) << "[" << reason << "]"
                        << " errorInfo:" << info;
        return;
    }
    FW_LOG(LOG_DBG) << "wsi:" << static_cast<void *>(wsi) << " " << WsReasonName(reason) << "[" << reason << "]";
}

}  // namespace

std::string WsReasonName(int reason)
{
    // A constant table with nothing to destroy: the WebSocket thread may
    // still name a reason while the process exits.
    struct ReasonName {
        int reason;
        const char *name;
    };
    static constexpr ReasonName kNames[] = {
        {1, "LWS_CALLBACK_CLIENT_CONNECTION_ERROR"},
        {2, "LWS_CALLBACK_CLIENT_FILTER_PRE_ESTABLISH"},
        {3, "LWS_CALLBACK_CLIENT_ESTABLISHED"},
        {4, "LWS_CALLBACK_CLOSED"},
        {8, "LWS_CALLBACK_CLIENT_RECEIVE"},
        {9, "LWS_CALLBACK_CLIENT_RECEIVE_PONG"},
        {10, "LWS_CALLBACK_CLIENT_WRITEABLE"},
        {19, "LWS_CALLBACK_SERVER_NEW_CLIENT_INSTANTIATED"},
        {21, "LWS_CALLBACK_OPENSSL_LOAD_EXTRA_CLIENT_VERIFY_CERTS"},
        {24, "LWS_CALLBACK_CLIENT_APPEND_HANDSHAKE_HEADER"},
        {27, "LWS_CALLBACK_PROTOCOL_INIT"},
        {28, "LWS_CALLBACK_PROTOCOL_DESTROY"},
        {29, "LWS_CALLBACK_WSI_CREATE"},
        {30, "LWS_CALLBACK_WSI_DESTROY"},
        {31, "LWS_CALLBACK_GET_THREAD_ID"},
        {38, "LWS_CALLBACK_WS_PEER_INITIATED_CLOSE"},
        {58, "LWS_CALLBACK_OPENSSL_PERFORM_SERVER_CERT_VERIFICATION"},
        {71, "LWS_CALLBACK_EVENT_WAIT_CANCELLED"},
        {73, "LWS_CALLBACK_TIMER"},
        {75, "LWS_CALLBACK_CLIENT_CLOSED"},
        {85, "LWS_CALLBACK_CLIENT_HTTP_BIND_PROTOCOL"},
    };
    for (const ReasonName &entry : kNames) {
        if (entry.reason == reason) {
            return entry.name;
        }
    }
    return "unknow reason";
}

WebSocketMgr::WebSocketMgr(IThreadSwitch *owner) : owner_(owner), protocols_(new lws_protocols[2])
{
    // The library reads the protocol array up to an entry without a name, so the second entry
    // stays zeroed as the end mark. The array has to outlive the context, which the destructor
    // destroys before the members go.
    std::memset(protocols_.get(), 0, sizeof(lws_protocols) * 2);
    protocols_[0].name = "wss";
    protocols_[0].callback = LwsCallback;
    protocols_[0].per_session_data_size = 0;
    // Larger messages can arrive in pieces, which OnWebSocketReceive joins.
    protocols_[0].rx_buffer_size = 65536;
}

WebSocketMgr::~WebSocketMgr()
{
    m_threadStopFlag.store(true);
    // Joined before lock_ is taken, because the thread needs that lock to finish its current step.
    if (thread_ && thread_->joinable()) {
        thread_->join();
    }
    thread_.reset();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    links_.clear();
    // Destroying the context calls back into WebSocketCallBack on this same thread. The recursive
    // lock lets those calls in, and this flag makes them return at once, so it has to be set
    // first.
    closing_ = true;
    if (context_ != nullptr) {
        lws_context_destroy(context_);
        context_ = nullptr;
    }
}

void WebSocketMgr::SetCaFile(const std::string &path)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    caFile_ = path;
}

void WebSocketMgr::SetHeartbeat(int32_t pingMs, int32_t timeoutMs)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A new ping period takes effect when a link's timer is next armed, a new time-out at the next
    // service step.
    pingMs_ = pingMs;
    timeoutMs_ = timeoutMs;
}

bool WebSocketMgr::HasLink(int linkId)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return links_.count(linkId) > 0;
}

// Expects the caller to hold lock_. The context is made before the thread, because ServiceStep
// passes it to lws_service without a check; the new thread then waits for the lock until
// AddWebSocketLink returns.
int WebSocketMgr::WebsocketInit()
{
    // Library lines go to the framework log from the start.
    lws_set_log_level(LLL_ERR | LLL_WARN | LLL_NOTICE, LibWebSocketLog);
    if (context_ == nullptr) {
        lws_context_creation_info info;
        std::memset(&info, 0, sizeof(info));
        info.port = CONTEXT_PORT_NO_LISTEN;
        info.protocols = protocols_.get();
        info.ssl_cipher_list = kCipherList;
        // -1 asks the library to leave the process's group and user as they are.
        info.gid = -1;
        info.uid = -1;
        info.options = LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.user = this;
        if (!caFile_.empty()) {
            info.client_ssl_ca_filepath = caFile_.c_str();
        }
        context_ = lws_create_context(&info);
        if (context_ == nullptr) {
            FW_LOG(LOG_ERR) << "lws_create_context failed";
            return -1;
        }
        FW_LOG(LOG_INF) << "lws_create_context success";
    }
    if (!thread_) {
        thread_ = std::make_shared<std::thread>(&WebSocketMgr::WebsocketThreadFunc, this);
        FW_LOG(LOG_INF) << "create websocket thread success";
    }
    return 0;
}

int WebSocketMgr::AddWebSocketLink(const std::string &engineName, const std::string &url,
                                   IWebSocketCallBackInner *target)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (context_ == nullptr) {
        const int ret = WebsocketInit();
        if (ret != 0) {
            FW_LOG(LOG_ERR) << "WebsocketInit failed ret:" << ret;
            return -1;
        }
    }
    // The record starts without a connection; nothing touches the network until Connect.
    auto info = std::make_shared<WebSocketInfo>();
    info->m_linkId = g_nextWsLinkId++;
    info->engineName = engineName;
    info->url = url;
    info->target = target;
    links_[info->m_linkId] = info;
    return info->m_linkId;
}

lws *WebSocketMgr::WebSocketConnect(WebSocketInfo &info)
{
    FW_LOG(LOG_INF) << "url:" << info.url;
    // The connect info below just points into these strings, so parts must stay alive until the
    // connect call returns.
    WsUrlParts parts;
    if (!WsSplitUrl(info.url, &parts)) {
        FW_LOG(LOG_ERR) << "lws_client_connect_via_info failed";
        return nullptr;
    }
    lws_client_connect_info ci;
    std::memset(&ci, 0, sizeof(ci));
    ci.context = context_;
    ci.address = parts.host.c_str();
    ci.port = parts.port;
    // Verified TLS for "wss": the server's chain and its name.
    ci.ssl_connection = parts.tls ? LCCSCF_USE_SSL : 0;
    ci.path = parts.path.c_str();
    ci.host = parts.host.c_str();
    ci.origin = parts.host.c_str();
    // Offered to the server as the subprotocol, and also what binds the connection to
    // protocols_[0] and so to LwsCallback.
    ci.protocol = protocols_[0].name;
    ci.ietf_version_or_minus_one = -1;
    // The library names the connection before it can report on it, so that
    // an early event finds the link.
    ci.pwsi = &info.wsi;
    lws *wsi = lws_client_connect_via_info(&ci);
    if (wsi != nullptr) {
        FW_LOG(LOG_INF) << "lws_client_connect_via_info success wsi:" << static_cast<void *>(wsi);
    } else {
        FW_LOG(LOG_ERR) << "lws_client_connect_via_info failed";
    }
    return wsi;
}

int WebSocketMgr::Connect(int linkId)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = links_.find(linkId);
    if (it == links_.end()) {
        FW_LOG(LOG_ERR) << "linkid:" << linkId << " is invalid";
        return -1;
    }
    auto keep = it->second;
    WebSocketInfo &info = *keep;
    // The library can report a failure from inside the connect call, on this thread.
    // OnConnectionError then posts the event, sets this flag and clears info.wsi, so the check
    // below fails and the caller gets one OnConnectFail, not two. Clearing it here keeps an
    // earlier attempt from hiding a new failure.
    info.failPosted = false;
    lws *wsi = WebSocketConnect(info);
    // The library stored the pointer in info.wsi through pwsi. If the two differ, a callback has
    // already given the connection up, even when the returned pointer is not null.
    if (wsi != nullptr && info.wsi == wsi) {
        // The time-out covers the handshake too: a server that never completes it is dropped like
        // a silent link. Without this line a new connection would be judged by an old or zero
        // time.
        info.activityMs = KAVO_GetUpTimeMs();
        FW_LOG(LOG_INF) << "WebSocketConnect success url:" << info.url << " linkId:" << linkId
                        << " wsi:" << static_cast<void *>(wsi);
        return 0;
    }
    info.wsi = nullptr;
    if (!info.failPosted) {
        Post(info, EV_CONNECT_FAIL, "lws Connect failed");
    }
    FW_LOG(LOG_ERR) << "WebSocketConnect failed url:" << info.url;
    return -1;
}

void WebSocketMgr::CloseWebSocketLink(int linkId)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = links_.find(linkId);
    if (it != links_.end()) {
        // The thread does the closing in ServiceStep, after the queued messages have left.
        it->second->close = true;
    }
}

void WebSocketMgr::RemoveWebSocketLink(int linkId)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = links_.find(linkId);
    if (it != links_.end()) {
        // This alone does not end a connection: the record stays until wsi is null, so a connected
        // link needs CloseWebSocketLink as well.
        it->second->remove = true;
    }
}

void WebSocketMgr::SendMsg(int linkId, const std::string &msg)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const auto it = links_.find(linkId);
    // wsi is set from Connect on, so text sent during the handshake is queued and leaves once the
    // link is up. No library call is made here; the next service step asks for the writeable
    // event.
    if (it != links_.end() && it->second->wsi != nullptr) {
        it->second->sendQueue.push_back(msg);
    }
}

void WebSocketMgr::Post(const WebSocketInfo &info, int event, const std::string &text)
{
    // The task runs later on the engine's thread, when the record may be gone, so it carries the
    // target, the id and a copy of the text instead of a reference to info.
    IWebSocketCallBackInner *target = info.target;
    const int id = info.m_linkId;
    if (target == nullptr) {
        return;
    }
    (void)owner_->OnThreadSwitch(info.engineName, [target, id, event, text] {
        switch (event) {
            case EV_CONNECT_FAIL: target->OnConnectFail(id, text); break;
            case EV_DISCONNECT: target->OnDisConnect(id); break;
            case EV_TIMEOUT: target->OnLinkTimeOut(id); break;
            case EV_CONNECTED: target->OnConnected(id); break;
            default: target->OnRecvMsg(id, text); break;
        }
    });
}

void WebSocketMgr::Reset(WebSocketInfo &info, bool dropConnection)
{
    // Returns the record to its unconnected state, ready for another Connect; the remove and
    // failPosted flags are kept. dropConnection is true when this side gives the connection up,
    // and false when the library is already tearing it down.
    lws *old = info.wsi;
    info.close = false;
    info.sendQueue.clear();
    info.recvBuf.clear();
    info.wsi = nullptr;
    // The forgotten connection still lives: its next writeable event finds
    // no link and the library closes it.
    if (dropConnection && old != nullptr) {
        lws_callback_on_writable(old);
    }
}

WebSocketInfo *WebSocketMgr::FindByWsi(lws *wsi)
{
    for (auto &entry : links_) {
        // Callers must not pass null: it would match the first link without a connection.
        if (entry.second->wsi == wsi) {
            return entry.second.get();
        }
    }
    return nullptr;
}

void WebSocketMgr::CheckLinkTimeOut()
{
    const uint32_t now = KAVO_GetUpTimeMs();
    for (auto &entry : links_) {
        WebSocketInfo &info = *entry.second;
        // The unsigned difference stays right when the clock wraps: activity at 4294967290 and now
        // at 10 gives 16 ms. The limit itself is still allowed, so with 30000 a link is dropped
        // from 30001 ms on.
        if (info.wsi == nullptr || static_cast<int32_t>(now - info.activityMs) <= timeoutMs_) {
            continue;
        }
        Post(info, EV_TIMEOUT);
        FW_LOG(LOG_INF) << "IWebSocketCallBack::OnLinkTimeOut linkid:" << info.m_linkId;
        // Clearing wsi also keeps the next pass from reporting the same time-out again.
        Reset(info, true);
    }
}

int WebSocketMgr::ServiceStep()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto it = links_.begin(); it != links_.end();) {
        WebSocketInfo &info = *it->second;
        // Closing waits for an empty queue, so messages accepted before Close still go out. With
        // both flags set, Reset clears wsi and the test below erases the record in the same pass.
        if (info.sendQueue.empty() && info.close) {
            Reset(info, true);
        }
        if (info.wsi == nullptr && info.remove) {
            it = links_.erase(it);
        } else {
            ++it;
        }
    }
    CheckLinkTimeOut();
    for (auto &entry : links_) {
        if (entry.second->wsi != nullptr) {
            // Asking on each pass is what gets messages from SendMsg moving, as other threads only
            // append to the queue.
            lws_callback_on_writable(entry.second->wsi);
        }
    }
    // A negative time-out: service what is pending without waiting, so that
    // the lock is never held across a wait for the network.
    return lws_service(context_, -1);
}

void WebSocketMgr::WebsocketThreadFunc()
{
    (void)pthread_setname_np(pthread_self(), "FW-WebSocket");
    FW_LOG(LOG_INF) << "thread enter";
    int ret = 0;
    while (!m_threadStopFlag.load()) {
        ret = ServiceStep();
        // Sleeping outside the lock gives Connect, SendMsg and the other callers their chance to
        // take it.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ret < 0) {
            break;
        }
    }
    FW_LOG(LOG_INF) << "thread leave ret:" << ret << " m_threadStopFlag:" << (m_threadStopFlag.load() ? 1 : 0);
}

int WebSocketMgr::WebSocketCallBack(lws *wsi, int reason, void *data, size_t len)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Must come before the lookup, since the links are already cleared by then.
    if (closing_) {
        return 0;
    }
    PrintReason(wsi, reason, data, len);
    WebSocketInfo *info = wsi != nullptr ? FindByWsi(wsi) : nullptr;
    if (info == nullptr) {
        // These codes mean that a connection is still active though its link was reset or
        // replaced, and -1 makes the library close it. Other events without a link, such as
        // protocol set-up or the final close, need no action and get 0.
        switch (reason) {
            case 3: case 8: case 9: case 10: case 24: case 73:
                FW_LOG(LOG_WAR) << "can not find link by wsi reason:" << WsReasonName(reason)
                                << " wsi:" << static_cast<void *>(wsi);
                return -1;
            default:
                return 0;
        }
    }
    switch (reason) {
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: OnConnectionError(*info, data, len); return 0;
        case LWS_CALLBACK_CLIENT_ESTABLISHED: OnEstaglished(*info, wsi); return 0;
        case LWS_CALLBACK_CLOSED:
        case LWS_CALLBACK_CLIENT_CLOSED: OnWebSocketClose(*info, wsi); return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE: OnWebSocketReceive(*info, wsi, data, len); return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE_PONG: info->activityMs = KAVO_GetUpTimeMs(); return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE: return OnWebSocketWriteable(*info, wsi);
        case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
            FW_LOG(LOG_WAR) << "The peer has sent an unsolicited Close WS packet";
            // Ends the connection from this side too; the disconnect is posted by the closed event
            // that follows.
            return -1;
        case LWS_CALLBACK_TIMER:
            info->sendQueue.push_back("ping");
            // The library's timer fires once, so it is armed again for the next ping. With 5000
            // and 30000 ms, a silent peer gets about six pings before the link times out.
            lws_set_timer_usecs(wsi, static_cast<lws_usec_t>(pingMs_) * 1000);
            return 0;
        default: return 0;
    }
}

void WebSocketMgr::OnConnectionError(WebSocketInfo &info, void *data, size_t len)
{
    FW_LOG(LOG_INF) << "wsi:" << static_cast<void *>(info.wsi) << " info.m_linkId:" << info.m_linkId;
    // The text ends at the first zero byte or at len, whichever comes first, so data without a
    // terminator is not read past its end: "abc" and a zero with len 4 gives "abc".
    const std::string reason =
        data != nullptr && len > 0 ? std::string(static_cast<const char *>(data), strnlen(static_cast<const char *>(data), len))
                                   : std::string();
    Post(info, EV_CONNECT_FAIL, reason);
    info.failPosted = true;
    // No writeable request here, because the library is already discarding this connection.
    Reset(info, false);
    FW_LOG(LOG_INF) << "IWebSocketCallBack::OnConnectFail linkid:" << info.m_linkId << " reason:" << reason;
}

void WebSocketMgr::OnEstaglished(WebSocketInfo &info, lws *wsi)
{
    FW_LOG(LOG_INF) << "info.m_linkId:" << info.m_linkId << " wsi:" << static_cast<void *>(wsi);
    Post(info, EV_CONNECTED);
    FW_LOG(LOG_INF) << "IWebSocketCallBack::OnConnected linkid:" << info.m_linkId;
    info.activityMs = KAVO_GetUpTimeMs();
    // First arming of the ping timer; from here on the timer event arms itself again.
    lws_set_timer_usecs(wsi, static_cast<lws_usec_t>(pingMs_) * 1000);
    lws_callback_on_writable(wsi);
}

void WebSocketMgr::OnWebSocketClose(WebSocketInfo &info, lws *wsi)
{
    FW_LOG(LOG_INF) << "info.m_linkId:" << info.m_linkId << " wsi:" << static_cast<void *>(wsi);
    // Reached when the connection ends while the link still owns it, for example by the peer or
    // after a failed write. After a time-out or a requested close, Reset has already cleared wsi,
    // so the library's closed event finds no link and no disconnect is posted.
    Post(info, EV_DISCONNECT);
    Reset(info, false);
    FW_LOG(LOG_INF) << "IWebSocketCallBack::OnDisConnect linkid:" << info.m_linkId;
}

void WebSocketMgr::OnWebSocketReceive(WebSocketInfo &info, lws *wsi, void *data, size_t len)
{
    if (data == nullptr || len == 0) {
        return;
    }
    // Any data counts as a sign of life, even one piece of an unfinished message.
    info.activityMs = KAVO_GetUpTimeMs();
    const std::string fragment(static_cast<const char *>(data), len);
    if (fragment == "pong") {
        FW_LOG(LOG_INF) << "recv heart beat";
        return;
    }
    info.recvBuf += fragment;
    // Pieces gather in recvBuf until the last one: "ab" and then a final "cd" reach the caller as
    // one message "abcd".
    if (lws_is_final_fragment(wsi) == 0) {
        return;
    }
    Post(info, EV_RECV, info.recvBuf);
    FW_LOG(LOG_INF) << "IWebSocketCallBack::OnRecvMsg linkid:" << info.m_linkId << " msg:" << info.recvBuf;
    info.recvBuf.clear();
}

int WebSocketMgr::OnWebSocketWriteable(WebSocketInfo &info, lws *wsi)
{
    // One frame per writeable event (the library's rule); the next one is
    // asked for while more is queued, so the queue leaves in order.
    while (!info.sendQueue.empty()) {
        const std::string msg = info.sendQueue.front();
        info.sendQueue.pop_front();
        // An empty message is skipped without using up this writeable event; the loop goes on to
        // the next one.
        if (msg.empty()) {
            continue;
        }
        // lws_write puts the frame header in the LWS_PRE bytes before the payload, so that room
        // must belong to the buffer.
        std::vector<unsigned char> buf(LWS_PRE + msg.size(), 0);
        std::memcpy(buf.data() + LWS_PRE, msg.data(), msg.size());
        const int n = lws_write(wsi, buf.data() + LWS_PRE, msg.size(), LWS_WRITE_TEXT);
        FW_LOG(LOG_INF) << "wsi:" << static_cast<void *>(wsi) << " sendMsg:" << msg;
        if (n < static_cast<int>(msg.size())) {
            FW_LOG(LOG_ERR) << "lws_write failed n:" << n << " len:" << msg.size();
            // Makes the library close the connection; the closed event then posts the disconnect
            // and clears what is left in the queue.
            return -1;
        }
        if (!info.sendQueue.empty()) {
            lws_callback_on_writable(wsi);
        }
        return 0;
    }
    return 0;
}

}  // namespace framework
