// The loopback HTTP server: one libwebsockets context on its own thread.
#include "http_server.h"

#include <libwebsockets.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace http_server {

namespace {

// Turns libwebsockets callbacks into recorded requests and scripted answers. A request is read
// into an Exchange kept per connection; once its body is complete, Answer records it, picks the
// response from a handler or script and prepares the payload, and Write then sends it in steps,
// one per writable callback. Scripts, handlers, captured names and recorded requests are shared
// with the caller's threads and guarded by one mutex, while the exchanges belong to the service
// thread and need none. Start creates the context before it launches that thread, and Stop joins
// the thread before it destroys the context.
constexpr size_t kPiece = 262144;

// Works on unsigned char because std::tolower is undefined for negative char values, which bytes
// above 127 would be where char is signed.
std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// text cut into chunks of at most 1000 bytes, each framed; with last the
// closing empty chunk follows.
std::string ChunkFrame(const std::string &text, bool last)
{
    std::string framed;
    for (size_t i = 0; i < text.size(); i += 1000) {
        size_t n = std::min<size_t>(1000, text.size() - i);
        char size[32];
        snprintf(size, sizeof(size), "%zx\r\n", n);
        framed += size;
        framed.append(text, i, n);
        framed += "\r\n";
    }
    // Without this closing chunk the client keeps expecting more, which is what the endless
    // answers rely on.
    if (last) {
        framed += "0\r\n\r\n";
    }
    return framed;
}

// A response on its way out on one connection.
struct Exchange {
    Request request;
    Response response;
    std::string payload;    // bytes after the headers (chunk-framed when chunked)
    std::string again;      // chunk-framed repeat text sent after the payload, endlessly
    // Offset into payload of the next byte to write; it goes back to 0 when the repeat run
    // replaces the payload.
    size_t sent = 0;
    size_t limit = 0;       // bytes of payload to send (less when stalling)
    bool headersSent = false;
    // Set while the request body is still arriving. Answer clears it, so a body completion
    // callback cannot answer the same request twice.
    bool waitingBody = false;
    // Until this is set, writable callbacks are ignored, so one that comes early cannot cut the
    // delay short.
    bool ready = false;     // delay over
    // A HEAD request: the headers describe the body, but no payload follows.
    bool head = false;
};

}  // namespace

struct HttpServer::Impl {
    Options options;
    lws_context *ctx = nullptr;
    // One real entry and a zeroed one that ends the list. The context keeps using this array, so
    // it has to live as long as the context does.
    lws_protocols protocols[2];
    int port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    bool running = false;

    // Guards scripts, handlers, played, captured and requests. It is not recursive, so no method
    // may call another locking one while holding it.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<std::string, std::vector<Response>> scripts;
    std::map<std::string, HttpServer::Handler> handlers;
    // How many answers each path's script has given since it was last set.
    std::map<std::string, size_t> played;
    std::vector<std::string> captured;
    std::vector<Request> requests;
    std::map<lws *, Exchange> exchanges; // service thread only

    // Chooses the answer for a path: a handler first, then the script, else 404. A script set to
    // an empty list also gives 404.
    Response Pick(const Request &request)
    {
        const std::string &path = request.path;
        // The handler is copied out under the lock and called after its release, so it may itself
        // call Script, Handle or Requests without deadlock, and a slow one does not block threads
        // that read the records.
        HttpServer::Handler handler;
        {
            std::lock_guard<std::mutex> g(lock);
            auto h = handlers.find(path);
            if (h != handlers.end()) {
                handler = h->second;
            }
        }
        if (handler) {
            return handler(request);
        }
        std::lock_guard<std::mutex> g(lock);
        auto it = scripts.find(path);
        if (it == scripts.end() || it->second.empty()) {
            return Response::Text(404, "not found");
        }
        // The index stops at the last answer while the count goes on. With two answers scripted,
        // successive requests get the indexes 0, 1, 1, 1.
        size_t &n = played[path];
        size_t index = std::min(n, it->second.size() - 1);
        ++n;
        return it->second[index];
    }

    // Appends the request under the lock and wakes WaitForRequests once the lock is free, so a
    // woken thread need not wait for it again.
    void Record(const Request &r)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            requests.push_back(r);
        }
        changed.notify_all();
    }

    // libwebsockets stores the path under a token that depends on the method, so the first token
    // with a value gives both. With a method outside the table, method and path stay empty.
    static void ReadMethod(lws *wsi, Request *r)
    {
        static const struct {
            lws_token_indexes token;
            const char *name;
        } kMethods[] = {
            {WSI_TOKEN_GET_URI, "GET"},       {WSI_TOKEN_POST_URI, "POST"},
            {WSI_TOKEN_PUT_URI, "PUT"},       {WSI_TOKEN_PATCH_URI, "PATCH"},
            {WSI_TOKEN_DELETE_URI, "DELETE"}, {WSI_TOKEN_OPTIONS_URI, "OPTIONS"},
            {WSI_TOKEN_HEAD_URI, "HEAD"},
        };
        for (const auto &m : kMethods) {
            int len = lws_hdr_total_length(wsi, m.token);
            if (len > 0) {
                r->method = m.name;
                // One byte more than the length, for the terminating NUL that lws_hdr_copy writes;
                // the resize below drops it again.
                std::string uri((size_t)len + 1, '\0');
                lws_hdr_copy(wsi, &uri[0], len + 1, m.token);
                uri.resize((size_t)len);
                r->path = uri;
                break;
            }
        }
        // The query is held apart from the path and split at each "&". For "/a?x=1&y=2" the path
        // is "/a", the fragments are "x=1" and "y=2", and uri is put together as "/a?x=1&y=2".
        int qlen = lws_hdr_total_length(wsi, WSI_TOKEN_HTTP_URI_ARGS);
        r->uri = r->path;
        if (qlen > 0) {
            // The query's fragments, joined again with "&".
            std::string query;
            char frag[1024];
            for (int i = 0; lws_hdr_copy_fragment(wsi, frag, sizeof(frag), WSI_TOKEN_HTTP_URI_ARGS, i) > 0; ++i) {
                if (i > 0) {
                    query += '&';
                }
                query += frag;
            }
            r->uri += "?" + query;
        }
    }

    // Collects headers in two passes: first those libwebsockets has tokens for, then the names
    // registered with CaptureHeader. Known headers therefore come before captured ones, not in the
    // order the client sent them.
    void ReadHeaders(lws *wsi, Request *r)
    {
        for (int t = 0; t < WSI_TOKEN_COUNT; ++t) {
            const unsigned char *name = lws_token_to_string((lws_token_indexes)t);
            if (name == nullptr) {
                continue;
            }
            std::string n(reinterpret_cast<const char *>(name));
            // The token table also holds methods and HTTP/2 pseudo headers. Real header names end
            // in a colon and do not begin with one, so "host:" passes while "get " and ":path" are
            // skipped.
            if (n.empty() || n.back() != ':' || n[0] == ':') {
                continue;
            }
            int len = lws_hdr_total_length(wsi, (lws_token_indexes)t);
            if (len <= 0) {
                continue;
            }
            std::string value((size_t)len + 1, '\0');
            lws_hdr_copy(wsi, &value[0], len + 1, (lws_token_indexes)t);
            value.resize(strlen(value.c_str()));
            n.pop_back();
            r->headers.emplace_back(Lower(n), value);
        }
        // A copy taken under the lock, so that CaptureHeader may run on another thread while the
        // headers are being read.
        std::vector<std::string> names;
        {
            std::lock_guard<std::mutex> g(lock);
            names = captured;
        }
        for (const std::string &name : names) {
            // Custom headers are looked up by their name with the colon. The name is in lower case
            // already, because CaptureHeader stores it so.
            std::string key = name + ":";
            int len = lws_hdr_custom_length(wsi, key.c_str(), (int)key.size());
            // A negative length means the header is absent. Length 0 passes, so a captured header
            // sent without a value is still recorded as present, unlike an empty one in the first
            // pass.
            if (len < 0) {
                continue;
            }
            std::string value((size_t)len + 1, '\0');
            lws_hdr_custom_copy(wsi, &value[0], len + 1, key.c_str(), (int)key.size());
            value.resize((size_t)len);
            r->headers.emplace_back(name, value);
        }
    }

    // Fills in the TLS details of the connection. On plain HTTP there is no SSL object, and both
    // fields stay empty.
    static void ReadTls(lws *wsi, Request *r)
    {
        SSL *ssl = reinterpret_cast<SSL *>(lws_get_ssl(wsi));
        if (ssl == nullptr) {
            return;
        }
        const SSL_CIPHER *cipher = SSL_get_current_cipher(ssl);
        if (cipher != nullptr) {
            r->cipher = SSL_CIPHER_get_name(cipher);
        }
        // This call hands over a reference of its own, which X509_free must give back. It returns
        // null when the client sent no certificate.
        X509 *peer = SSL_get1_peer_certificate(ssl);
        if (peer != nullptr) {
            char cn[256] = {0};
            X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, cn, sizeof(cn));
            r->clientCertName = cn;
            X509_free(peer);
        }
    }

    // The request is complete: choose the answer and start it.
    void Answer(lws *wsi, Exchange &ex)
    {
        ex.waitingBody = false;
        // Recorded before the answer is chosen, so a handler finds its own request in Requests().
        // A thread in WaitForRequests may thus wake before the client has received anything.
        Record(ex.request);
        ex.response = Pick(ex.request);
        Response &rsp = ex.response;
        ex.head = ex.request.method == "HEAD";
        // Range and gzip change this copy. ex.response is itself a copy of the script's entry, so
        // the headers added below do not pile up in the script.
        std::string body = rsp.body;
        size_t first = 0;
        size_t last = 0;
        // For a body of 10 bytes and "bytes=2-5", first is 2 and last is 5: the header reads
        // "bytes 2-5/10" and 4 bytes are cut out, as last is inclusive. When ParseRange refuses
        // the header, the whole body goes out with the scripted status.
        if (rsp.ranges && ParseRange(ex.request.Header("range"), body.size(), &first, &last)) {
            rsp.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) +
                                                          "/" + std::to_string(body.size()));
            rsp.status = 206;
            body = body.substr(first, last - first + 1);
        }
        // Runs after the range cut, so gzip compresses just the selected part, while Content-Range
        // keeps counting in uncompressed bytes.
        if (rsp.encoding == Response::Encoding::kGzip && rsp.repeat.empty()) {
            body = Gzip(body);
            rsp.headers.emplace_back("Content-Encoding", "gzip");
        }
        if (!rsp.repeat.empty()) {
            // Each repetition is a run of whole chunks of some 64 KiB.
            std::string run;
            // A repeat text of 1000 bytes is added 66 times and gives 66000 bytes. Sending such a
            // run per round saves a callback for each short text.
            while (run.size() < 65536) {
                run += rsp.repeat;
            }
            // Both strings consist of whole chunks, so the run can follow the payload, and then
            // itself, without breaking the framing.
            ex.payload = ChunkFrame(body, false);
            ex.again = ChunkFrame(run, false);
            rsp.headers.emplace_back("Transfer-Encoding", "chunked");
            rsp.headers.emplace_back("Connection", "close");
        } else if (rsp.encoding == Response::Encoding::kChunked) {
            ex.payload = ChunkFrame(body, true);
            rsp.headers.emplace_back("Transfer-Encoding", "chunked");
            rsp.headers.emplace_back("Connection", "close");
        } else {
            ex.payload = body;
            // Taken from the body after range and gzip, so it is the number of bytes on the wire.
            rsp.headers.emplace_back("Content-Length", std::to_string(body.size()));
        }
        // Comes after the length headers are set, so HEAD reports the size a GET would have while
        // sending no body.
        if (ex.head) {
            ex.payload.clear();
        }
        // A stalled plain answer of 100 bytes announces Content-Length 100 but has a limit of 50,
        // which leaves the client waiting for the rest.
        ex.limit = rsp.stall ? ex.payload.size() / 2 : ex.payload.size();
        if (rsp.delayMs > 0) {
            // The timer counts in microseconds: 250 ms become 250000. The LWS_CALLBACK_TIMER case
            // then sets ready and asks for the first write.
            lws_set_timer_usecs(wsi, (lws_usec_t)rsp.delayMs * 1000);
        } else {
            ex.ready = true;
            lws_callback_on_writable(wsi);
        }
    }

    // 0 to go on, -1 to close the connection.
    int Write(lws *wsi, Exchange &ex)
    {
        // Each call does one step, the headers or one piece of the payload, and requests another
        // writable callback if more is to come. Writing more in one callback could overrun what
        // the socket takes.
        if (!ex.headersSent) {
            // lws_write needs LWS_PRE spare bytes in front of the data for its own framing. Status
            // line and headers have to fit the 8192 bytes after them; otherwise the add calls fail
            // and the connection closes.
            std::vector<unsigned char> buf(LWS_PRE + 8192);
            unsigned char *start = buf.data() + LWS_PRE;
            unsigned char *p = start;
            unsigned char *end = buf.data() + buf.size() - 1;
            if (lws_add_http_header_status(wsi, (unsigned int)ex.response.status, &p, end)) {
                return -1;
            }
            for (const auto &h : ex.response.headers) {
                std::string name = h.first + ":";
                if (lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char *>(name.c_str()),
                                                reinterpret_cast<const unsigned char *>(h.second.data()),
                                                (int)h.second.size(), &p, end)) {
                    return -1;
                }
            }
            if (lws_finalize_write_http_header(wsi, start, &p, end)) {
                return -1;
            }
            ex.headersSent = true;
            // With nothing to send, as for HEAD or an empty body, control falls through to the end
            // of the exchange at once.
            if (ex.limit > 0) {
                lws_callback_on_writable(wsi);
                return 0;
            }
        } else if (ex.sent < ex.limit) {
            // A payload of 600000 bytes goes out as 262144, 262144 and 75712 bytes.
            size_t n = std::min(kPiece, ex.limit - ex.sent);
            std::vector<unsigned char> buf(LWS_PRE + n);
            memcpy(buf.data() + LWS_PRE, ex.payload.data() + ex.sent, n);
            if (lws_write(wsi, buf.data() + LWS_PRE, n, LWS_WRITE_HTTP) != (int)n) {
                return -1;
            }
            ex.sent += n;
            if (ex.sent < ex.limit) {
                lws_callback_on_writable(wsi);
                return 0;
            }
        }
        if (!ex.again.empty() && !ex.head) {
            // No end: the repeat run once more, until the client leaves
            // (the write then fails and the connection closes).
            ex.payload = ex.again;
            // headersSent stays true, so the next callback goes straight to the payload branch
            // with the fresh run.
            ex.sent = 0;
            ex.limit = ex.payload.size();
            lws_callback_on_writable(wsi);
            return 0;
        }
        // The exchange stays in the map and the connection stays open, but no further callback is
        // requested. The entry goes when the connection closes.
        if (ex.response.stall) {
            return 0; // nothing more, ever
        }
        // Read before the erase, which destroys the exchange that ex refers to; ex must not be
        // touched after it.
        bool close = ex.response.encoding == Response::Encoding::kChunked;
        exchanges.erase(wsi);
        if (close) {
            return -1;
        }
        // On a connection that is kept alive this readies wsi for its next request, which begins
        // with a new exchange; a nonzero result means the connection has to close.
        return lws_http_transaction_completed(wsi) ? -1 : 0;
    }

    // The CA that client certificates must chain to, into the vhost's store.
    int LoadClientCa(SSL_CTX *ctx)
    {
        // The BIO reads straight from the option's memory without copying it. One certificate is
        // read, the first in the PEM text.
        BIO *bio = BIO_new_mem_buf(options.clientCaPem.data(), (int)options.clientCaPem.size());
        X509 *ca = bio != nullptr ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        bool ok = ca != nullptr && X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx), ca) == 1;
        // The store takes its own reference when it adds the certificate, so this one is released
        // in either case. Both free calls accept null, which covers a failed read.
        X509_free(ca);
        return ok ? 0 : 1;
    }

    // Handles the events of all connections. Returning 0 carries on, and a nonzero value from the
    // HTTP cases makes libwebsockets close the connection.
    int Callback(lws *wsi, lws_callback_reasons reason, void *user, void *in, size_t len)
    {
        switch (reason) {
            case LWS_CALLBACK_OPENSSL_LOAD_EXTRA_SERVER_VERIFY_CERTS:
                return options.clientCaPem.empty() ? 0 : LoadClientCa(static_cast<SSL_CTX *>(user));
            case LWS_CALLBACK_OPENSSL_PERFORM_CLIENT_CERT_VERIFICATION:
                // len carries OpenSSL's own verdict on the client's chain.
                return len != 0 ? 0 : 1;
            case LWS_CALLBACK_HTTP: {
                Exchange &ex = exchanges[wsi];
                // Several requests may use the same connection, so whatever an earlier one left
                // under this key is wiped first.
                ex = Exchange();
                ReadMethod(wsi, &ex.request);
                ReadHeaders(wsi, &ex.request);
                ReadTls(wsi, &ex.request);
                std::string length = ex.request.Header("content-length");
                bool chunked = Lower(ex.request.Header("transfer-encoding")).find("chunked") != std::string::npos;
                // A body is expected with a positive Content-Length or with chunked coding; the
                // answer then waits for the completion callback. "Content-Length: 0" is answered
                // right away, as is a request with neither header.
                if ((!length.empty() && atoll(length.c_str()) > 0) || chunked) {
                    ex.waitingBody = true;
                    return 0;
                }
                Answer(wsi, ex);
                return 0;
            }
            case LWS_CALLBACK_HTTP_BODY: {
                auto it = exchanges.find(wsi);
                if (it != exchanges.end()) {
                    // A body can arrive in several parts, so each is appended. len is needed
                    // because the data may contain NUL bytes.
                    it->second.request.body.append(static_cast<const char *>(in), len);
                }
                return 0;
            }
            case LWS_CALLBACK_HTTP_BODY_COMPLETION: {
                auto it = exchanges.find(wsi);
                if (it != exchanges.end() && it->second.waitingBody) {
                    Answer(wsi, it->second);
                }
                return 0;
            }
            case LWS_CALLBACK_TIMER: {
                auto it = exchanges.find(wsi);
                if (it != exchanges.end()) {
                    it->second.ready = true;
                    lws_callback_on_writable(wsi);
                }
                return 0;
            }
            case LWS_CALLBACK_HTTP_WRITEABLE: {
                auto it = exchanges.find(wsi);
                if (it == exchanges.end() || !it->second.ready) {
                    return 0;
                }
                return Write(wsi, it->second);
            }
            // Both events can occur for one connection; erasing a key that is already gone does
            // nothing.
            case LWS_CALLBACK_CLOSED_HTTP:
            case LWS_CALLBACK_WSI_DESTROY:
                exchanges.erase(wsi);
                return 0;
            default:
                return lws_callback_http_dummy(wsi, reason, user, in, len);
        }
    }

    // libwebsockets takes a plain function, so the Impl is fetched from the context's user
    // pointer, which Start sets. Events without a connection or that pointer get the library's
    // default handling.
    static int StaticCallback(lws *wsi, lws_callback_reasons reason, void *user, void *in, size_t len)
    {
        Impl *im = wsi != nullptr ? static_cast<Impl *>(lws_context_user(lws_get_context(wsi))) : nullptr;
        if (im == nullptr) {
            return lws_callback_http_dummy(wsi, reason, user, in, len);
        }
        return im->Callback(wsi, reason, user, in, len);
    }
};

HttpServer::HttpServer() : impl_(new Impl) {}

HttpServer::HttpServer(Options options) : impl_(new Impl)
{
    impl_->options = std::move(options);
}

HttpServer::~HttpServer()
{
    Stop();
}

// Returns true at once when already running. After a failure running stays false and ctx is null,
// so Start can be called again.
bool HttpServer::Start()
{
    Impl &im = *impl_;
    if (im.running) {
        return true;
    }
    // Zeroes the second entry too, which marks the end of the protocol list.
    memset(im.protocols, 0, sizeof(im.protocols));
    im.protocols[0].name = "http";
    im.protocols[0].callback = Impl::StaticCallback;
    im.protocols[0].rx_buffer_size = 65536;
    im.protocols[0].user = &im;

    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = 0;
    info.iface = "127.0.0.1";
    info.protocols = im.protocols;
    info.user = &im;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    info.alpn = "http/1.1";
    if (im.options.tls) {
        info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
        // The context is given pointers into options rather than copies, so the PEM strings must
        // stay unchanged while it is being set up.
        info.server_ssl_cert_mem = im.options.certPem.data();
        info.server_ssl_cert_mem_len = (unsigned int)im.options.certPem.size();
        info.server_ssl_private_key_mem = im.options.keyPem.data();
        info.server_ssl_private_key_mem_len = (unsigned int)im.options.keyPem.size();
        if (!im.options.cipherList.empty()) {
            info.ssl_cipher_list = im.options.cipherList.c_str();
        }
        if (!im.options.clientCaPem.empty()) {
            info.options |= LWS_SERVER_OPTION_REQUIRE_VALID_OPENSSL_CLIENT_CERT;
            info.server_ssl_ca_mem = im.options.clientCaPem.data();
            info.server_ssl_ca_mem_len = (unsigned int)im.options.clientCaPem.size();
        }
    }
    im.ctx = lws_create_context(&info);
    if (im.ctx == nullptr) {
        return false;
    }
    // "default" is the name libwebsockets gives to a vhost created without one. It is asked for
    // the real port, since port 0 left the choice to the system.
    lws_vhost *vhost = lws_get_vhost_by_name(im.ctx, "default");
    im.port = vhost != nullptr ? lws_get_vhost_listen_port(vhost) : 0;
    if (im.port <= 0) {
        lws_context_destroy(im.ctx);
        im.ctx = nullptr;
        return false;
    }
    im.stop.store(false);
    im.running = true;
    // Started last, when ctx and port are set, so the thread sees both and Port() needs no lock
    // once Start has returned.
    im.thread = std::thread([&im] {
        while (!im.stop.load()) {
            // Sleeps until there is something to do, so the stop flag is looked at between rounds
            // and Stop has to wake the call.
            if (lws_service(im.ctx, 0) < 0) {
                break;
            }
        }
    });
    return true;
}

// Does nothing when not running, so the destructor can follow an explicit Stop. Scripts, handlers
// and recorded requests are kept for a later Start, which may get another port.
void HttpServer::Stop()
{
    Impl &im = *impl_;
    if (!im.running) {
        return;
    }
    // The flag is set before the wake-up, so the woken loop sees it and ends. Destroying the
    // context still fires close callbacks that touch exchanges; after the join they run on this
    // thread with no other one using the map.
    im.stop.store(true);
    lws_cancel_service(im.ctx);
    im.thread.join();
    lws_context_destroy(im.ctx);
    im.ctx = nullptr;
    im.exchanges.clear();
    im.running = false;
}

int HttpServer::Port() const
{
    return impl_->port;
}

// Holds a usable port only after a successful Start; before that the port is 0.
std::string HttpServer::BaseUrl() const
{
    return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

// Replaces the path's earlier answers and starts again at the first one, even in the middle of a
// run.
void HttpServer::Script(const std::string &path, std::vector<Response> responses)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->scripts[path] = std::move(responses);
    impl_->played[path] = 0;
}

void HttpServer::Handle(const std::string &path, Handler handler)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->handlers[path] = std::move(handler);
}

void HttpServer::Script(const std::string &path, Response response)
{
    // Takes no lock here, because the overload it calls does and the mutex is not recursive.
    Script(path, std::vector<Response>{std::move(response)});
}

// Affects requests whose headers are read after this call, so names should be registered before
// the client connects.
void HttpServer::CaptureHeader(const std::string &name)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->captured.push_back(Lower(name));
}

std::vector<Request> HttpServer::Requests() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->requests;
}

// Counts all requests since the object was made, on whatever path, because the list is never
// cleared. To wait for one more after three, ask for 4.
bool HttpServer::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> g(impl_->lock);
    return impl_->changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                   [this, count] { return impl_->requests.size() >= count; });
}

}  // namespace http_server
