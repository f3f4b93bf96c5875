// Loopback signalling server on the libwebsockets server API.
#include "signal_server.h"

#include <optional>

#include "room_host.h"

#include <libwebsockets.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <ctime>

namespace signal_server {

namespace {

// The period at which queued actions are checked. A delay is therefore met to within about a
// millisecond, later if the service thread is busy.
constexpr lws_usec_t kTickUs = 1000;

// Steady time, so a change of the wall clock neither delays nor hastens queued actions. Due times
// and the frames' arrival times share this clock and compare only with each other.
int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Formats the current time as an HTTP date. HTTP dates are in GMT, hence gmtime_r and not local
// time.
std::string HttpDateNow()
{
    char buf[64];
    time_t t = time(nullptr);
    struct tm tmv;
    gmtime_r(&t, &tmv);
    strftime(buf, sizeof(buf), "%a, %d %b %Y %H:%M:%S GMT", &tmv);
    return buf;
}

// Signalling headers the server records, as sent by the client.
const char *const kCustomHeaders[] = {"role", "clientVersion", "romVersion", "agentType", "clientType",
                                      "devType", "netType", "traceId", "appId", "roomId",
                                      "userId", "ctime", "reconnect"};

std::string Lower(std::string s)
{
    for (auto &c : s) {
        // The cast matters: tolower is undefined for negative values, which a plain char can hold
        // for bytes above 127.
        c = (char)tolower((unsigned char)c);
    }
    return s;
}

}  // namespace

// A text waiting to be written. offset counts the bytes already taken for sending and fragment is
// the largest piece per frame, with 0 meaning the whole text in one frame.
struct OutMessage {
    std::string text;
    size_t fragment = 0;
    size_t offset = 0;
};

// State of one established WebSocket connection, created in OnEstablished and erased when it
// closes. Upgrades that were redirected or refused never get one.
struct Conn {
    int id = 0;
    struct lws *wsi = nullptr;
    bool established = false;
    std::deque<OutMessage> out;
    // Acted on only once out is empty, so messages queued before a close still reach the client.
    bool closePending = false;
    int closeCode = 0;
    std::string closeReason;
    std::string rx;  // message being assembled
};

enum class ActionKind { Push, Close, NotifyConfig, Answer };

// Work for the service thread, queued by whichever thread asks for it. Only Close is treated
// differently when it runs; the other kinds all append their text to the connection's output.
struct Action {
    int64_t dueUs = 0;
    ActionKind kind = ActionKind::Push;
    // 0 stands for the latest connection and is resolved when the action runs.
    int conn = 0;
    std::string text;
    size_t fragment = 0;
    int code = 0;
};

namespace {

// An action of kind on conn with its text, due delayMs from now.
Action MakeAction(ActionKind kind, int conn, int delayMs, std::string text)
{
    Action a;
    // Widened before multiplying: a delay of 3,000,000 ms is 3,000,000,000 us, more than a 32-bit
    // int holds.
    a.dueUs = NowUs() + (int64_t)delayMs * 1000;
    a.kind = kind;
    a.conn = conn;
    a.text = std::move(text);
    return a;
}

}  // namespace

// State shared by the callers' threads and the one service thread. Callers only queue actions or
// read copies under lock; the service thread does the socket work, because libwebsockets calls
// such as asking for a writable callback belong on the thread that services the context. The lock
// is not recursive, so code holding it must not call AddAction, ResolveConn or a public method
// that locks.
struct SignalServer::Impl {
    Options options;
    mutable std::mutex lock;
    Scenario scenario;
    std::vector<HandshakeRecord> handshakes;
    std::vector<FrameRecord> frames;
    std::vector<int> clientCloses;
    int established = 0;
    int disconnected = 0;
    // Stays 0 until the first connection is established and keeps its number after that connection
    // closes. An action aimed at 0 then goes to the closed connection and is dropped, until a
    // newer one is established.
    int lastConn = 0;
    int nextConn = 1;
    // Upgrade requests since the scenario was last set, compared with its number of redirects.
    int upgrades = 0;
    // Filled when an upgrade is requested, so it also holds sockets that never become WebSocket
    // connections. Entries must go when the socket does, since a later socket may get the same
    // address.
    std::map<struct lws *, int> wsiConn;
    std::map<int, Conn> conns;
    std::vector<Action> actions;
    RoomHost *roomHost = nullptr;
    std::map<int, std::pair<std::string, std::string>> connRoom;  // room id and user id of the handshake

    struct lws_context *ctx = nullptr;
    struct lws_vhost *vhost = nullptr;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    int port = 0;
    struct Tick {
        lws_sorted_usec_list_t sul;
        Impl *self;
    } tick{};
    // The second entry stays zeroed and ends the list for libwebsockets. The library keeps using
    // this array, so it has to live as long as the context.
    struct lws_protocols protocols[2];
    // Used by the service thread alone, which is why OnWritable may write from it after releasing
    // the lock.
    std::vector<unsigned char> txBuf;

    void AddAction(Action a)
    {
        std::lock_guard<std::mutex> g(lock);
        actions.push_back(std::move(a));
    }

    // 0 names the latest connection: taken now when one is up, else when
    // the action runs.
    int ResolveConn(int conn) const
    {
        std::lock_guard<std::mutex> g(lock);
        return conn == 0 ? lastConn : conn;
    }

    static void OnTick(lws_sorted_usec_list_t *sul)
    {
        // The timer entry is the first member of Tick, so its address is also that of the Tick,
        // whose self leads back to the server.
        Impl *self = ((Tick *)(void *)sul)->self;
        self->RunDueActions();
        // A scheduled entry fires once, so each tick has to arm the next; otherwise queued actions
        // would stop running.
        lws_sul_schedule(self->ctx, 0, &self->tick.sul, OnTick, kTickUs);
    }

    // Moves due actions from the queue to their connections and asks for a writable callback;
    // OnWritable does the sending. The queue is scanned from the front, so actions that fall due
    // in the same tick keep the order they were added, while a shorter delay can overtake an
    // earlier entry.
    void RunDueActions()
    {
        std::vector<struct lws *> wake;
        {
            std::lock_guard<std::mutex> g(lock);
            int64_t now = NowUs();
            for (auto it = actions.begin(); it != actions.end();) {
                if (it->dueUs > now) {
                    ++it;
                    continue;
                }
                // An action for "the latest connection" made before any
                // connection was up waits for the first one.
                const int target = it->conn == 0 ? lastConn : it->conn;
                if (it->conn == 0 && target == 0) {
                    ++it;
                    continue;
                }
                auto c = conns.find(target);
                // An action whose connection has already gone is erased below without effect.
                if (c != conns.end() && c->second.wsi != nullptr) {
                    Conn &conn = c->second;
                    if (it->kind == ActionKind::Close) {
                        conn.closePending = true;
                        conn.closeCode = it->code;
                        conn.closeReason = it->text;
                    } else {
                        conn.out.push_back(OutMessage{it->text, it->fragment, 0});
                    }
                    wake.push_back(conn.wsi);
                }
                it = actions.erase(it);
            }
        }
        // The socket pointers are still valid after the lock is released, because connections are
        // closed on this same thread.
        for (auto *w : wake) {
            lws_callback_on_writable(w);
        }
    }

    // Called with the lock held.
    std::string NotifyConfigText(int conn)
    {
        return NotifyConfig("notify-config-" + std::to_string(conn), scenario.notifyConfigMembers);
    }

    // Must run during the upgrade callback, while libwebsockets still holds the request's headers.
    // It takes the lock itself at the end, so the caller must not hold it.
    void RecordHandshake(struct lws *wsi, int conn)
    {
        HandshakeRecord rec;
        rec.conn = conn;
        char buf[4096];
        if (lws_get_peer_simple(wsi, buf, sizeof(buf)) != nullptr) {
            rec.peer = buf;
        }
        if (lws_hdr_copy(wsi, buf, sizeof(buf), WSI_TOKEN_GET_URI) > 0) {
            rec.uri = buf;
        }
        // libwebsockets stores each URI argument as its own fragment. They are joined again with
        // "&": fragments a=1 and b=2 give a=1&b=2.
        for (int i = 0; lws_hdr_copy_fragment(wsi, buf, sizeof(buf), WSI_TOKEN_HTTP_URI_ARGS, i) > 0; i++) {
            if (!rec.query.empty()) {
                rec.query += "&";
            }
            rec.query += buf;
        }
        for (const char *name : kCustomHeaders) {
            // The custom header lookup expects a lower-case name with its colon, so "roomId" is
            // looked up as "roomid:" and stored under "roomid".
            std::string key = Lower(name) + ":";
            int n = lws_hdr_custom_length(wsi, key.c_str(), (int)key.size());
            // A negative length means that the client did not send the header. One sent with an
            // empty value has length 0 and is recorded as an empty string.
            if (n < 0) {
                continue;
            }
            std::vector<char> v((size_t)n + 1);
            if (lws_hdr_custom_copy(wsi, v.data(), n + 1, key.c_str(), (int)key.size()) >= 0) {
                rec.headers[Lower(name)] = std::string(v.data());
            }
        }
        struct Known {
            const char *name;
            enum lws_token_indexes token;
        } known[] = {{"authorization", WSI_TOKEN_HTTP_AUTHORIZATION},
                     {"host", WSI_TOKEN_HOST},
                     {"origin", WSI_TOKEN_ORIGIN}};
        for (const auto &k : known) {
            int n = lws_hdr_total_length(wsi, k.token);
            // An empty host or origin is skipped, but authorization is recorded even when it is
            // empty.
            if (n < 0 || (n == 0 && k.token != WSI_TOKEN_HTTP_AUTHORIZATION)) {
                continue;
            }
            std::vector<char> v((size_t)n + 1);
            if (lws_hdr_copy(wsi, v.data(), n + 1, k.token) >= 0) {
                rec.headers[k.name] = std::string(v.data());
            }
        }
        std::lock_guard<std::mutex> g(lock);
        // Read before the record is moved into handshakes. OnMessage later passes this room and
        // user to the room host, since the requests are attributed by handshake.
        connRoom[conn] = {rec.Get("roomid"), rec.Get("userid")};
        handshakes.push_back(std::move(rec));
    }

    // Answers an upgrade with a plain HTTP response that has headers and no body. The headers must
    // fit the 2048 bytes after LWS_PRE, the space libwebsockets requires before data to be
    // written; if one does not fit, the result is -1 and the connection is dropped.
    int SendHttpAnswer(struct lws *wsi, int status, const std::vector<std::pair<std::string, std::string>> &hdrs)
    {
        unsigned char buf[LWS_PRE + 2048];
        unsigned char *start = buf + LWS_PRE;
        unsigned char *p = start;
        unsigned char *end = buf + sizeof(buf) - 1;
        if (lws_add_http_header_status(wsi, (unsigned int)status, &p, end) != 0) {
            return -1;
        }
        for (const auto &h : hdrs) {
            std::string name = h.first + ":";
            if (lws_add_http_header_by_name(wsi, (const unsigned char *)name.c_str(),
                                            (const unsigned char *)h.second.c_str(), (int)h.second.size(),
                                            &p, end) != 0) {
                return -1;
            }
        }
        if (lws_add_http_header_content_length(wsi, 0, &p, end) != 0 ||
            lws_finalize_http_header(wsi, &p, end) != 0) {
            return -1;
        }
        if (lws_write(wsi, start, (size_t)(p - start), LWS_WRITE_HTTP_HEADERS) < 0) {
            return -1;
        }
        // A positive result tells libwebsockets that the upgrade has been answered already and
        // must not go ahead.
        return 1;
    }

    int OnConfirmUpgrade(struct lws *wsi)
    {
        int conn;
        Scenario sc;
        int upgradeNo;
        {
            std::lock_guard<std::mutex> g(lock);
            // Every upgrade request uses up a number, even one that is redirected or refused.
            // After one redirect, the connection that succeeds is number 2.
            conn = nextConn++;
            wsiConn[wsi] = conn;
            // The decision below works on a copy, so a SetScenario from another thread cannot
            // change it halfway.
            sc = scenario;
            upgradeNo = ++upgrades;
        }
        RecordHandshake(wsi, conn);
        // Redirects come before refusals. With redirects 2 and a refusal status set, requests 1
        // and 2 are redirected and request 3 is refused.
        if (upgradeNo <= sc.redirects) {
            std::string location = sc.redirectLocation;
            // With no location given, the client is sent back to this server under the same path.
            if (location.empty()) {
                char uri[2048] = {0};
                (void)lws_hdr_copy(wsi, uri, sizeof(uri), WSI_TOKEN_GET_URI);
                location = std::string(options.tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port) + uri;
            }
            return SendHttpAnswer(wsi, sc.redirectStatus, {{"Location", location}});
        }
        if (sc.refuseStatus != 0) {
            return SendHttpAnswer(wsi, sc.refuseStatus, sc.refuseHeaders);
        }
        return 0;
    }

    // Keeps the number given at the upgrade, so the handshake record, the frames and the
    // connection share one id.
    void OnEstablished(struct lws *wsi)
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = wsiConn.find(wsi);
        int id;
        if (it == wsiConn.end()) {
            id = nextConn++;
            wsiConn[wsi] = id;
        } else {
            id = it->second;
        }
        Conn &c = conns[id];
        c.id = id;
        c.wsi = wsi;
        c.established = true;
        established++;
        lastConn = id;
        if (scenario.notifyConfig) {
            // Added directly because the lock is already held and AddAction would deadlock. The
            // text is fixed here, so a scenario set during the delay does not alter it.
            actions.push_back(
                MakeAction(ActionKind::NotifyConfig, id, scenario.notifyConfigDelayMs, NotifyConfigText(id)));
        }
    }

    // Handles one complete message: the room host sees it first, then an answer is chosen and
    // queued, then the frame is recorded. All this happens under one lock, so a caller that sees
    // the frame in Frames() knows that its answer, if it gets one, has been queued.
    void OnMessage(int conn, std::string text)
    {
        FrameRecord rec;
        rec.conn = conn;
        rec.atUs = NowUs();
        // A message that is not a JSON object is still recorded, with empty type and request id,
        // and gets no answer.
        auto j = nlohmann::json::parse(text, nullptr, false);
        if (!j.is_discarded() && j.is_object()) {
            if (j.contains("type") && j["type"].is_string()) {
                rec.type = j["type"].get<std::string>();
            }
            if (j.contains("requestId") && j["requestId"].is_string()) {
                rec.requestId = j["requestId"].get<std::string>();
            }
        }
        rec.text = std::move(text);
        std::lock_guard<std::mutex> g(lock);
        std::optional<Answer> hosted;
        if (roomHost != nullptr) {
            const auto &room = connRoom[conn];
            // Called with the server's lock held, so the host must not call locking methods of the
            // server from here. It runs before the drop check below: a dropped request still
            // changes the room and notifies its users, only its answer is withheld.
            RoomHost::Output out = roomHost->OnRequest(conn, room.first, room.second, rec.type, rec.text);
            hosted = std::move(out.answer);
            for (auto &push : out.pushes) {
                actions.push_back(MakeAction(ActionKind::Push, push.first, 0, std::move(push.second)));
            }
        }
        if (AnswersRequestType(rec.type) && scenario.answerRequests && scenario.dropTypes.count(rec.type) == 0) {
            // A scripted answer wins over the room host's, which wins over the default. The
            // scenario's result code applies to the default answer only.
            Answer answer;
            answer.resultCode = scenario.answerResultCode;
            auto scripted = scenario.answers.find(rec.type);
            if (scripted != scenario.answers.end()) {
                answer = scripted->second;
            } else if (hosted.has_value()) {
                answer = *hosted;
            }
            std::string text = AnswerText(rec.text, answer);
            if (scenario.answerFilter) {
                // The filter runs under the lock and must not call the server's locking methods,
                // or it would deadlock.
                text = scenario.answerFilter(rec.type, text);
            }
            actions.push_back(MakeAction(ActionKind::Answer, conn, scenario.answerDelayMs, std::move(text)));
        }
        frames.push_back(std::move(rec));
    }

    // Sends at most one frame per call, as libwebsockets expects one write per writable callback,
    // and asks for another callback while anything is left. A pending close is handled when no
    // output remains.
    int OnWritable(struct lws *wsi)
    {
        std::unique_lock<std::mutex> g(lock);
        auto it = wsiConn.find(wsi);
        if (it == wsiConn.end()) {
            return 0;
        }
        Conn &c = conns[it->second];
        if (!c.out.empty()) {
            OutMessage &m = c.out.front();
            size_t total = m.text.size();
            // A text of 10 bytes with fragment 4 goes out as 4, 4 and 2 bytes. The first frame is
            // marked as text, the later ones as continuations, and the last one as final.
            size_t chunk = m.fragment == 0 ? total - m.offset : std::min(m.fragment, total - m.offset);
            bool start = m.offset == 0;
            bool fin = m.offset + chunk >= total;
            // The payload must follow LWS_PRE free bytes, where libwebsockets writes the frame
            // header.
            txBuf.resize(LWS_PRE + chunk);
            memcpy(txBuf.data() + LWS_PRE, m.text.data() + m.offset, chunk);
            int flags = lws_write_ws_flags(LWS_WRITE_TEXT, start ? 1 : 0, fin ? 1 : 0);
            m.offset += chunk;
            if (fin) {
                c.out.pop_front();
            }
            // Worked out before unlocking, because the connection's state may be read only under
            // the lock.
            bool more = !c.out.empty() || c.closePending;
            g.unlock();
            if (lws_write(wsi, txBuf.data() + LWS_PRE, chunk, (enum lws_write_protocol)flags) < (int)chunk) {
                return -1;
            }
            if (more) {
                lws_callback_on_writable(wsi);
            }
            return 0;
        }
        if (c.closePending) {
            c.closePending = false;
            int code = c.closeCode;
            std::string reason = c.closeReason;
            g.unlock();
            // Only sets the code and reason for the close frame; the -1 returned next is what
            // makes libwebsockets close the connection.
            lws_close_reason(wsi, (enum lws_close_status)code, (unsigned char *)reason.data(), reason.size());
            return -1;
        }
        return 0;
    }

    int Callback(struct lws *wsi, enum lws_callback_reasons reason, void *in, size_t len)
    {
        switch (reason) {
            case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE:
                return OnConfirmUpgrade(wsi);
            case LWS_CALLBACK_ADD_HEADERS: {
                std::string date;
                {
                    std::lock_guard<std::mutex> g(lock);
                    date = scenario.dateHeader;
                }
                // "-" sends no Date header, an empty setting sends the current time, and any other
                // text is sent as it is.
                if (date == "-") {
                    return 0;
                }
                if (date.empty()) {
                    date = HttpDateNow();
                }
                auto *args = (struct lws_process_html_args *)in;
                unsigned char *p = (unsigned char *)args->p;
                if (lws_add_http_header_by_name(wsi, (const unsigned char *)"Date:",
                                                (const unsigned char *)date.c_str(), (int)date.size(), &p,
                                                p + args->max_len) != 0) {
                    return 1;
                }
                // Moves the library's write position past the added header; without this the
                // header would be overwritten.
                args->p = (char *)p;
                return 0;
            }
            case LWS_CALLBACK_ESTABLISHED:
                OnEstablished(wsi);
                return 0;
            case LWS_CALLBACK_RECEIVE: {
                int conn = 0;
                std::string done;
                // True only for the last piece of a message, whether it was split into WebSocket
                // frames or into several reads.
                bool final = lws_is_final_fragment(wsi) != 0;
                {
                    std::lock_guard<std::mutex> g(lock);
                    auto it = wsiConn.find(wsi);
                    if (it == wsiConn.end()) {
                        return 0;
                    }
                    conn = it->second;
                    Conn &c = conns[conn];
                    c.rx.append((const char *)in, len);
                    if (final) {
                        // Takes the assembled text and leaves rx empty for the next message.
                        done.swap(c.rx);
                    }
                }
                if (final) {
                    // Called after the lock is released, because OnMessage takes it itself.
                    OnMessage(conn, std::move(done));
                }
                return 0;
            }
            case LWS_CALLBACK_SERVER_WRITEABLE:
                return OnWritable(wsi);
            case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE: {
                int code = 0;
                if (in != nullptr && len >= 2) {
                    const unsigned char *b = (const unsigned char *)in;
                    // The close code is the first two bytes in network order: 0x03 0xE8 gives 3 *
                    // 256 + 232 = 1000. A close without a code is recorded as 0.
                    code = (b[0] << 8) | b[1];
                }
                std::lock_guard<std::mutex> g(lock);
                clientCloses.push_back(code);
                return 0;
            }
            case LWS_CALLBACK_CLOSED: {
                std::lock_guard<std::mutex> g(lock);
                auto it = wsiConn.find(wsi);
                if (it != wsiConn.end() && roomHost != nullptr) {
                    // Must come before the mapping is erased, which supplies the connection
                    // number. The notices for the room's remaining users are queued here, as the
                    // lock is already held.
                    for (auto &push : roomHost->OnClosed(it->second)) {
                        actions.push_back(MakeAction(ActionKind::Push, push.first, 0, std::move(push.second)));
                    }
                }
                if (it != wsiConn.end()) {
                    conns.erase(it->second);
                    wsiConn.erase(it);
                }
                disconnected++;
                return 0;
            }
            // The end of a socket that never became a WebSocket connection, such as a redirected
            // upgrade. It has no Conn and does not count as disconnected.
            case LWS_CALLBACK_CLOSED_HTTP: {
                std::lock_guard<std::mutex> g(lock);
                wsiConn.erase(wsi);
                return 0;
            }
            default:
                return 0;
        }
    }

    static int StaticCallback(struct lws *wsi, enum lws_callback_reasons reason, void *user, void *in,
                              size_t len)
    {
        (void)user;
        // libwebsockets takes a plain function, so the server is found through the user pointer
        // that Start put into the protocol entry. Callbacks for sockets without a protocol are
        // ignored.
        const struct lws_protocols *prot = lws_get_protocol(wsi);
        if (prot == nullptr || prot->user == nullptr) {
            return 0;
        }
        return ((Impl *)prot->user)->Callback(wsi, reason, in, len);
    }

    // Body of the service thread. It ends when Stop sets the flag and wakes it, or when
    // libwebsockets reports an error.
    void Run()
    {
        tick.self = this;
        lws_sul_schedule(ctx, 0, &tick.sul, OnTick, kTickUs);
        while (!stop.load()) {
            if (lws_service(ctx, 0) < 0) {
                break;
            }
        }
        lws_sul_cancel(&tick.sul);
    }
};

SignalServer::SignalServer(Options options) : impl_(new Impl)
{
    impl_->options = std::move(options);
}

SignalServer::~SignalServer()
{
    Stop();
}

bool SignalServer::Start()
{
    Impl &im = *impl_;
    // Starting a running server changes nothing and succeeds.
    if (im.running.load()) {
        return true;
    }
    memset(im.protocols, 0, sizeof(im.protocols));
    im.protocols[0].name = "signal";
    im.protocols[0].callback = Impl::StaticCallback;
    im.protocols[0].rx_buffer_size = 65536;
    im.protocols[0].user = &im;

    struct lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = im.options.port;
    // Binds to loopback only, so other machines cannot connect.
    info.iface = "127.0.0.1";
    info.protocols = im.protocols;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    if (im.options.tls) {
        info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        // These point into the stored options, not into copies, so the certificate and key stay in
        // place while the context is created and used.
        info.server_ssl_cert_mem = im.options.certPem.data();
        info.server_ssl_cert_mem_len = (unsigned int)im.options.certPem.size();
        info.server_ssl_private_key_mem = im.options.keyPem.data();
        info.server_ssl_private_key_mem_len = (unsigned int)im.options.keyPem.size();
    }
    im.ctx = lws_create_context(&info);
    if (im.ctx == nullptr) {
        return false;
    }
    im.vhost = lws_get_vhost_by_name(im.ctx, "default");
    // The port is read back from the listener because a requested port of 0 lets the system choose
    // one.
    im.port = im.vhost != nullptr ? lws_get_vhost_listen_port(im.vhost) : 0;
    if (im.port <= 0) {
        lws_context_destroy(im.ctx);
        im.ctx = nullptr;
        return false;
    }
    im.stop.store(false);
    im.running.store(true);
    // Started last, when the context, port and flags are set, since the thread uses them at once.
    im.thread = std::thread([&im] { im.Run(); });
    return true;
}

// The order matters: set the flag, wake the service call so that it sees the flag, join, and only
// then destroy the context the thread was using. Records and counters are kept and carry on after
// another Start.
void SignalServer::Stop()
{
    Impl &im = *impl_;
    if (!im.running.load()) {
        return;
    }
    im.stop.store(true);
    lws_cancel_service(im.ctx);
    im.thread.join();
    // Closes the connections still open, which runs their closed callbacks on this thread. A room
    // host that is set must therefore still exist here.
    lws_context_destroy(im.ctx);
    im.ctx = nullptr;
    im.running.store(false);
}

int SignalServer::Port() const
{
    return impl_->port;
}

std::string SignalServer::Url() const
{
    return std::string(impl_->options.tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(impl_->port);
}

void SignalServer::SetRoomHost(RoomHost *host)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    // The server only borrows the pointer: the host must outlive its use, or be replaced with null
    // first.
    impl_->roomHost = host;
}

void SignalServer::SetScenario(const Scenario &scenario)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->scenario = scenario;
    // The redirect count starts afresh with every scenario, so a new one with redirects 1
    // redirects the very next upgrade.
    impl_->upgrades = 0;
}

// Can be called from any thread: the text is only queued, and the service thread sends it once the
// delay is over. A fragment size of 0 sends it in one frame.
void SignalServer::Push(int conn, const std::string &text, size_t fragmentSize, int delayMs)
{
    Action a = MakeAction(ActionKind::Push, impl_->ResolveConn(conn), delayMs, text);
    a.fragment = fragmentSize;
    impl_->AddAction(std::move(a));
}

// Queued like a push. Output already waiting on the connection when the close falls due is sent
// first.
void SignalServer::Close(int conn, int code, const std::string &reason, int delayMs)
{
    Action a = MakeAction(ActionKind::Close, impl_->ResolveConn(conn), delayMs, reason);
    a.code = code;
    impl_->AddAction(std::move(a));
}

std::vector<HandshakeRecord> SignalServer::Handshakes() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->handshakes;
}

std::vector<FrameRecord> SignalServer::Frames() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->frames;
}

std::vector<int> SignalServer::ClientCloseCodes() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->clientCloses;
}

// A running total of connections ever established; it does not fall when one closes.
// Disconnected() counts those ends.
int SignalServer::Established() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->established;
}

int SignalServer::Disconnected() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->disconnected;
}

int SignalServer::LastConnection() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->lastConn;
}

// Counts actions not yet run, texts not fully taken for writing and a pending close. Two delayed
// pushes and one half-sent text give 3.
size_t SignalServer::Backlog(int conn) const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    const int target = conn == 0 ? impl_->lastConn : conn;
    size_t count = 0;
    for (const Action &a : impl_->actions) {
        // When asked about the latest connection, actions still addressed to 0 count as well,
        // since they have no number yet.
        count += (a.conn == target || (a.conn == 0 && conn == 0)) ? 1 : 0;
    }
    auto it = impl_->conns.find(target);
    if (it != impl_->conns.end()) {
        count += it->second.out.size() + (it->second.closePending ? 1 : 0);
    }
    return count;
}

// Polls about once a millisecond without holding the lock, so the condition may call the server's
// other methods.
bool SignalServer::WaitFor(const std::function<bool()> &pred, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // One last check after the deadline, so a condition met during the final sleep still
            // counts as success.
            return pred();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace signal_server
