// The raw TCP responder: one thread, poll with a short period so that Stop
// is noticed, one connection served at a time.
#include "raw_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace http_server {

namespace {

// Bounds how long an idle service thread sleeps before it looks at stop again.
constexpr int kPollMs = 50;
constexpr size_t kMaxRequest = 1 << 20;

}  // namespace

// State shared by the caller's threads and the service thread. lock guards reply and requests, and
// stop is atomic; stalled needs no lock, because Stop reads it only after joining the thread that
// fills it. listenFd doubles as the running flag, with -1 for stopped.
struct RawResponder::Impl {
    int listenFd = -1;
    int port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    Reply reply;
    std::vector<std::string> requests;
    std::vector<int> stalled;

    // Reads one request; false when the peer left or Stop was asked.
    bool ReadRequest(int fd, std::string *out)
    {
        std::string data;
        size_t headEnd = std::string::npos;
        size_t want = 0;
        while (!stop.load()) {
            // Tested before polling: a client that has sent everything now waits for the answer,
            // so no further POLLIN would come. Bytes past want are dropped.
            if (headEnd != std::string::npos && data.size() >= want) {
                *out = data.substr(0, want);
                return true;
            }
            pollfd p{fd, POLLIN, 0};
            int n = poll(&p, 1, kPollMs);
            if (n <= 0) {
                continue;
            }
            char buf[4096];
            ssize_t got = recv(fd, buf, sizeof(buf), 0);
            if (got <= 0 || data.size() > kMaxRequest) {
                return false;
            }
            data.append(buf, (size_t)got);
            if (headEnd == std::string::npos) {
                headEnd = data.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    // Keeps the closing CR LF pairs, without which RawHeader would not see the end
                    // of the last header line. With the blank line found at 40 and a
                    // Content-Length of 5, want becomes 40 + 4 + 5 = 49; with no length the
                    // request ends at 44.
                    std::string head = data.substr(0, headEnd + 4);
                    std::string length = RawHeader(head, "Content-Length");
                    want = headEnd + 4 + (length.empty() ? 0 : (size_t)strtoull(length.c_str(), nullptr, 10));
                }
            }
        }
        return false;
    }

    void Serve(int fd)
    {
        std::string request;
        if (!ReadRequest(fd, &request)) {
            close(fd);
            return;
        }
        Reply r;
        {
            // Records the request before answering, so a client holding the answer can already
            // find it in Requests. The reply is copied, so a SetReply during the send affects only
            // later requests.
            std::lock_guard<std::mutex> g(lock);
            requests.push_back(request);
            r = reply;
        }
        changed.notify_all();
        size_t off = 0;
        while (off < r.bytes.size()) {
            // send may take only part of the bytes; MSG_NOSIGNAL turns a vanished peer into an
            // error instead of a SIGPIPE.
            ssize_t n = send(fd, r.bytes.data() + off, r.bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            off += (size_t)n;
        }
        if (r.stall) {
            stalled.push_back(fd); // closed by Stop
            return;
        }
        shutdown(fd, SHUT_WR);
        close(fd);
    }

    void Run()
    {
        while (!stop.load()) {
            pollfd p{listenFd, POLLIN, 0};
            if (poll(&p, 1, kPollMs) <= 0) {
                continue;
            }
            int fd = accept(listenFd, nullptr, nullptr);
            if (fd >= 0) {
                Serve(fd);
            }
        }
    }
};

RawResponder::RawResponder() : impl_(new Impl) {}

RawResponder::~RawResponder()
{
    Stop();
}

bool RawResponder::Start()
{
    Impl &im = *impl_;
    im.listenFd = socket(AF_INET, SOCK_STREAM, 0);
    if (im.listenFd < 0) {
        return false;
    }
    int one = 1;
    setsockopt(im.listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (bind(im.listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(im.listenFd, 16) != 0 ||
        getsockname(im.listenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        close(im.listenFd);
        im.listenFd = -1;
        return false;
    }
    im.port = ntohs(addr.sin_port);
    // Clears the flag a previous Stop left set, or the new thread would leave Run at once.
    im.stop.store(false);
    im.thread = std::thread([&im] { im.Run(); });
    return true;
}

void RawResponder::Stop()
{
    Impl &im = *impl_;
    if (im.listenFd < 0) {
        return;
    }
    im.stop.store(true);
    // The thread still polls listenFd, so it has to end before the descriptor is closed and
    // stalled is walked.
    im.thread.join();
    close(im.listenFd);
    im.listenFd = -1;
    for (int fd : im.stalled) {
        close(fd);
    }
    im.stalled.clear();
}

int RawResponder::Port() const
{
    return impl_->port;
}

void RawResponder::SetReply(Reply reply)
{
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->reply = std::move(reply);
}

std::vector<std::string> RawResponder::Requests() const
{
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->requests;
}

bool RawResponder::WaitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> g(impl_->lock);
    return impl_->changed.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                   [this, count] { return impl_->requests.size() >= count; });
}

// Walks the lines after the request line up to the blank one; the first match wins. For "GET /
// HTTP/1.1" followed by "Host: a", the first CR LF is at 14, the header line runs from 16 to 23,
// its colon is at 4 and the value starts at 6.
std::string RawHeader(const std::string &request, const std::string &name)
{
    size_t pos = request.find("\r\n");
    while (pos != std::string::npos) {
        size_t start = pos + 2;
        size_t end = request.find("\r\n", start);
        if (end == std::string::npos || end == start) {
            break;
        }
        std::string line = request.substr(start, end - start);
        size_t colon = line.find(':');
        // Comparing the colon's place with the name's length keeps Content-Length from matching a
        // longer name that begins the same way.
        if (colon != std::string::npos && colon == name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
            size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') {
                ++v;
            }
            return line.substr(v);
        }
        pos = end;
    }
    return "";
}

}  // namespace http_server
