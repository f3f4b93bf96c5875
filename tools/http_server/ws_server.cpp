// The loopback WebSocket server: one libwebsockets context on its own
// thread; commands from the test reach it through lws_cancel_service.
#include "ws_server.h"

#include <libwebsockets.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace http_server {

namespace {

// One frame waiting to be written on a connection.
struct OutFrame {
    std::string text;
    int flags = LWS_WRITE_TEXT;
    bool close = false;
};

}  // namespace

// Callers do not write to a connection themselves: they append to commands under lock and wake the
// service thread, which spreads the frames over the queues in out and writes them as each
// connection becomes writable. Handshakes, messages and closed flow back under lock, with changed
// waking the waiters. These three records are kept over a Stop and a new Start.
struct WsServer::Impl {
    WsServerOptions options;
    lws_context *ctx = nullptr;
    // The third entry stays zeroed and ends the list for libwebsockets.
    lws_protocols protocols[3];
    int port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    bool running = false;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    bool answerPing = true;
    std::vector<WsHandshake> handshakes;
    std::vector<std::string> messages;
    int closed = 0;
    std::vector<std::vector<OutFrame>> commands;  // to every connection
    std::map<lws *, std::deque<OutFrame>> out;    // service thread only

    // Copies one handshake header, empty when absent. The extra byte is for the terminator
    // lws_hdr_copy writes, which the resize cuts off again.
    static std::string Token(lws *wsi, lws_token_indexes token)
    {
        int len = lws_hdr_total_length(wsi, token);
        if (len <= 0) {
            return {};
        }
        std::string value((size_t)len + 1, '\0');
        lws_hdr_copy(wsi, &value[0], len + 1, token);
        value.resize(strlen(value.c_str()));
        return value;
    }

    void Notify()
    {
        changed.notify_all();
    }

    int Callback(lws *wsi, lws_callback_reasons reason, void *user, void *in, size_t len)
    {
        switch (reason) {
            case LWS_CALLBACK_ESTABLISHED: {
                WsHandshake h;
                h.path = Token(wsi, WSI_TOKEN_GET_URI);
                h.host = Token(wsi, WSI_TOKEN_HOST);
                h.origin = Token(wsi, WSI_TOKEN_ORIGIN);
                h.protocol = Token(wsi, WSI_TOKEN_PROTOCOL);
                // Creates an empty queue, because commands are handed only to connections listed
                // in out.
                out[wsi];
                {
                    std::lock_guard<std::mutex> g(lock);
                    handshakes.push_back(h);
                }
                Notify();
                return 0;
            }
            case LWS_CALLBACK_RECEIVE: {
                std::string text(static_cast<const char *>(in), len);
                bool pong = false;
                {
                    std::lock_guard<std::mutex> g(lock);
                    messages.push_back(text);
                    // Only the exact text "ping" is answered, and it is recorded even when answers
                    // are off.
                    pong = text == "ping" && answerPing;
                }
                Notify();
                if (pong) {
                    out[wsi].push_back(OutFrame{"pong", LWS_WRITE_TEXT, false});
                    lws_callback_on_writable(wsi);
                }
                return 0;
            }
            case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
                // Takes all pending commands at once, so lock is not held while they are spread.
                // They reach the connections open now, in the order given; with none open they are
                // dropped.
                std::vector<std::vector<OutFrame>> todo;
                {
                    std::lock_guard<std::mutex> g(lock);
                    todo.swap(commands);
                }
                for (auto &entry : out) {
                    for (const auto &frames : todo) {
                        entry.second.insert(entry.second.end(), frames.begin(), frames.end());
                    }
                    lws_callback_on_writable(entry.first);
                }
                return 0;
            }
            case LWS_CALLBACK_SERVER_WRITEABLE: {
                auto it = out.find(wsi);
                if (it == out.end() || it->second.empty()) {
                    return 0;
                }
                // Writes one frame for each writable callback, as libwebsockets expects, and asks
                // for another callback while the queue still holds frames.
                OutFrame frame = it->second.front();
                it->second.pop_front();
                if (frame.close) {
                    // Returning -1 makes libwebsockets close the connection, here with the normal
                    // status set just before.
                    lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
                    return -1;
                }
                // lws_write builds the frame header in the LWS_PRE bytes in front of the payload,
                // so they must belong to the buffer.
                std::vector<unsigned char> buf(LWS_PRE + frame.text.size());
                memcpy(buf.data() + LWS_PRE, frame.text.data(), frame.text.size());
                if (lws_write(wsi, buf.data() + LWS_PRE, frame.text.size(), (lws_write_protocol)frame.flags) <
                    (int)frame.text.size()) {
                    return -1;
                }
                if (!it->second.empty()) {
                    lws_callback_on_writable(wsi);
                }
                return 0;
            }
            case LWS_CALLBACK_CLOSED: {
                out.erase(wsi);
                {
                    std::lock_guard<std::mutex> g(lock);
                    ++closed;
                }
                Notify();
                return 0;
            }
            default:
                return lws_callback_http_dummy(wsi, reason, user, in, len);
        }
    }

    // Recovers the Impl from the context's user pointer, set in Start, since libwebsockets takes a
    // plain function.
    static int StaticCallback(lws *wsi, lws_callback_reasons reason, void *user, void *in, size_t len)
    {
        Impl *im = wsi != nullptr ? static_cast<Impl *>(lws_context_user(lws_get_context(wsi))) : nullptr;
        if (im == nullptr) {
            return lws_callback_http_dummy(wsi, reason, user, in, len);
        }
        return im->Callback(wsi, reason, user, in, len);
    }

    void Command(std::vector<OutFrame> frames)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            commands.push_back(std::move(frames));
        }
        // lws_cancel_service may be called from another thread; it makes the service thread run
        // the EVENT_WAIT_CANCELLED branch, which collects the command.
        if (ctx != nullptr) {
            lws_cancel_service(ctx);
        }
    }

    // Evaluates pred with lock held, so pred reads the fields directly; calling an accessor such
    // as Count from it would lock the same mutex twice. False means the time ran out first.
    template <typename Pred>
    bool WaitFor(int timeoutMs, Pred pred) const
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::milliseconds(timeoutMs), pred);
    }
};

WsServer::WsServer(WsServerOptions options) : impl_(new Impl)
{
    impl_->options = std::move(options);
    impl_->answerPing = impl_->options.answerPing;
}

WsServer::~WsServer()
{
    Stop();
}

bool WsServer::Start()
{
    Impl &im = *impl_;
    if (im.running) {
        return true;
    }
    memset(im.protocols, 0, sizeof(im.protocols));
    im.protocols[0].name = "http";
    im.protocols[0].callback = lws_callback_http_dummy;
    // Connections reach Callback through this entry, chosen by the subprotocol name the client
    // offers.
    im.protocols[1].name = "wss";
    im.protocols[1].callback = Impl::StaticCallback;
    // A frame longer than this arrives in several receive callbacks, each recorded as a message of
    // its own.
    im.protocols[1].rx_buffer_size = 65536;

    lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = im.options.port;
    info.iface = "127.0.0.1";
    info.protocols = im.protocols;
    info.user = &im;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    if (im.options.tls) {
        info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        info.server_ssl_cert_mem = im.options.certPem.data();
        info.server_ssl_cert_mem_len = (unsigned int)im.options.certPem.size();
        info.server_ssl_private_key_mem = im.options.keyPem.data();
        info.server_ssl_private_key_mem_len = (unsigned int)im.options.keyPem.size();
    }
    im.ctx = lws_create_context(&info);
    if (im.ctx == nullptr) {
        return false;
    }
    // "default" is the name libwebsockets gives a vhost created without one; the port really bound
    // is read from it.
    lws_vhost *vhost = lws_get_vhost_by_name(im.ctx, "default");
    im.port = vhost != nullptr ? lws_get_vhost_listen_port(vhost) : 0;
    if (im.port <= 0) {
        lws_context_destroy(im.ctx);
        im.ctx = nullptr;
        return false;
    }
    im.stop.store(false);
    im.running = true;
    im.thread = std::thread([&im] {
        while (!im.stop.load()) {
            if (lws_service(im.ctx, 0) < 0) {
                break;
            }
        }
    });
    return true;
}

void WsServer::Stop()
{
    Impl &im = *impl_;
    if (!im.running) {
        return;
    }
    // The flag is set before the wake-up; in the other order the thread could wake, find stop
    // false and block in lws_service again.
    im.stop.store(true);
    lws_cancel_service(im.ctx);
    im.thread.join();
    // Destroying the context can still run callbacks that use out, now on this thread, so the
    // service thread must be joined first and out cleared after.
    lws_context_destroy(im.ctx);
    im.ctx = nullptr;
    im.out.clear();
    im.running = false;
}

int WsServer::Port() const
{
    return impl_->port;
}

std::string WsServer::BaseUrl() const
{
    return std::string(impl_->options.tls ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(impl_->port);
}

void WsServer::SetAnswerPing(bool answer)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->answerPing = answer;
}

// Three fragments become TEXT with NO_FIN, CONTINUATION with NO_FIN and a plain CONTINUATION; a
// single one is a plain TEXT frame. They travel as one command, so they stay adjacent in each
// queue and no pong lands between them.
void WsServer::SendFragments(const std::vector<std::string> &fragments)
{
    std::vector<OutFrame> frames;
    for (size_t i = 0; i < fragments.size(); ++i) {
        int flags = i == 0 ? LWS_WRITE_TEXT : LWS_WRITE_CONTINUATION;
        if (i + 1 < fragments.size()) {
            flags |= LWS_WRITE_NO_FIN;
        }
        frames.push_back(OutFrame{fragments[i], flags, false});
    }
    impl_->Command(std::move(frames));
}

void WsServer::CloseAll()
{
    // Queued like any other frame, so what was sent before goes out first.
    impl_->Command({OutFrame{"", 0, true}});
}

std::vector<WsHandshake> WsServer::Handshakes() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->handshakes;
}

std::vector<std::string> WsServer::Messages() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->messages;
}

size_t WsServer::Count(const std::string &message) const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return (size_t)std::count(impl_->messages.begin(), impl_->messages.end(), message);
}

int WsServer::Closed() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->closed;
}

bool WsServer::WaitForHandshakes(size_t count, int timeoutMs) const
{
    return impl_->WaitFor(timeoutMs, [this, count] { return impl_->handshakes.size() >= count; });
}

bool WsServer::WaitForMessage(const std::string &message, size_t count, int timeoutMs) const
{
    return impl_->WaitFor(timeoutMs, [this, &message, count] {
        return (size_t)std::count(impl_->messages.begin(), impl_->messages.end(), message) >= count;
    });
}

// Counts closes since construction, whichever side began them, so count is a running total.
bool WsServer::WaitForClosed(int count, int timeoutMs) const
{
    return impl_->WaitFor(timeoutMs, [this, count] { return impl_->closed >= count; });
}

}  // namespace http_server
