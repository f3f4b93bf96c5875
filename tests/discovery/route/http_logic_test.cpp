// One route-server request on its own: the order of its calls, the response
// collector, answers past the answer bound (a gzip bomb, endless bodies, an
// announced length), and a request through a tunnelling proxy, whose route
// server's certificate is still verified against the client's CA file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "discovery/route/krs_http_logic.h"
#include "discovery/route/route_client_fixture.h"
#include "raw_responder.h"
#include "support/rtc_http_cap.h"

namespace route_test {
namespace {

// A forward proxy on 127.0.0.1 that answers CONNECT with 200 and then
// relays bytes both ways; one connection at a time, each request head
// recorded.
class TunnelProxy {
public:
    ~TunnelProxy()
    {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            close(listener_);
        }
    }

    bool Start()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
            listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            return false;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    int Port() const { return port_; }
    std::vector<std::string> Heads() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return heads_;
    }

private:
    // Waits for the descriptor to be readable; false after the stop flag.
    bool WaitReadable(int fd) const
    {
        while (!stop_) {
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, 50) > 0) {
                return true;
            }
        }
        return false;
    }

    void Run()
    {
        while (WaitReadable(listener_)) {
            const int client = accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                Serve(client);
                close(client);
            }
        }
    }

    void Serve(int client)
    {
        std::string head;
        char byte = 0;
        while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(client) && read(client, &byte, 1) == 1) {
            head += byte;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            heads_.push_back(head);
        }
        unsigned port = 0;
        if (sscanf(head.c_str(), "CONNECT 127.0.0.1:%u", &port) != 1) {
            return;
        }
        const int target = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (target < 0 || connect(target, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            if (target >= 0) {
                close(target);
            }
            return;
        }
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        if (write(client, established.data(), established.size()) == static_cast<ssize_t>(established.size())) {
            Relay(client, target);
        }
        close(target);
    }

    void Relay(int a, int b) const
    {
        char buffer[16384];
        while (!stop_) {
            pollfd entries[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (poll(entries, 2, 50) <= 0) {
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if ((entries[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                    continue;
                }
                const ssize_t n = read(entries[i].fd, buffer, sizeof(buffer));
                if (n <= 0 || write(entries[1 - i].fd, buffer, static_cast<size_t>(n)) != n) {
                    return;
                }
            }
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
};

class HttpLogicTest : public RouteClientTest {
protected:
    // An instance as KrsInit and the server logic leave it.
    std::shared_ptr<krs::KrsClientInstance> MakeInstance(const std::string &proxy)
    {
        auto instance = std::make_shared<krs::KrsClientInstance>();
        instance->baseInfo = std::make_shared<krs::KrsBaseInfoInner>();
        instance->baseInfo->ca_file_path = work_.Join("config/zqb_root.pem");
        instance->baseInfo->proxy_address = proxy;
        instance->baseInfo->proxy_user_name = "proxy-user";
        instance->baseInfo->proxy_password = "proxy-secret";
        instance->requestHeaders = {"Content-Type: application/json;charset=UTF-8", "User-Agent: test"};
        instance->queryString = "app_name=demo";
        instance->serviceList = {"rtc_signal"};
        instance->queryTimeout = 3;
        return instance;
    }
};

TEST_F(HttpLogicTest, PostBeforeInitAndTheCollectorWithoutAString)
{
    StartWith({"/a"});
    krs::KrsHttpLogic request(MakeInstance(""), log_.Context(), server_->BaseUrl() + RoutePath("/a"));
    EXPECT_EQ(request.PostHttpsRequest(), 1);
    EXPECT_TRUE(RouteLogCapture::Contains("m_pcurl not init, InitHttpLogic must call first"));
    char bytes[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(krs::KrsHttpLogic::WriteCallback(bytes, 1, 4, nullptr), 0u);
    std::string collected;
    EXPECT_EQ(krs::KrsHttpLogic::WriteCallback(bytes, 2, 2, &collected), 4u);
    EXPECT_EQ(collected, "abcd");
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(HttpLogicTest, AnswersPastTheBoundFailTheRequestAndAreNotKept)
{
    // The gzip header (deflate, no name, no time) and a stored deflate block
    // that is not the last, of 16 bytes holding 11: repeated, a compressed
    // body that never ends and decodes to less than it takes on the wire, so
    // that the bound on what arrives is met first.
    const std::string gzipHeader("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    const std::string storedBlock = std::string("\x00\x0b\x00\xf4\xff", 5) + std::string(11, 's');
    http_server::Response endless = Answer("");
    endless.repeat = std::string(4096, 'x');
    http_server::Response endlessStored = Answer(gzipHeader, {{"Content-Encoding", "gzip"}});
    endlessStored.repeat = storedBlock;
    const struct {
        const char *what;
        http_server::Response answer;
        bool refused;
    } kCases[] = {
        {"a gzip answer decoding to 64 MiB", GzipBombAnswer(), true},
        {"an endless body", endless, true},
        {"an endless compressed body decoding to less than it takes", endlessStored, true},
        {"an announced length one past the bound", Answer(std::string(RTC_HTTP_MAX_BODY_LEN + 1, 'y')), true},
        {"a gzip answer decoding to exactly the bound",
         Answer(http_server::GzipRepeated(std::string(65536, 'z'), RTC_HTTP_MAX_BODY_LEN / 65536),
                {{"Content-Encoding", "gzip"}}),
         false},
    };
    StartWith({"/a"});
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        server_->Script(RoutePath("/a"), c.answer);
        RouteLogCapture::Clear();
        // Room for 8 MiB and more to pass over TLS on a loaded machine: the
        // bound, not the time-out, is to end these transfers.
        auto instance = MakeInstance("");
        instance->queryTimeout = 20;
        krs::KrsHttpLogic request(instance, log_.Context(), server_->BaseUrl() + RoutePath("/a"));
        ASSERT_EQ(request.InitHttpLogic(), 0);
        EXPECT_EQ(request.PostHttpsRequest(), c.refused ? 1 : 0) << RouteLogCapture::Dump();
        EXPECT_EQ(request.AnswerTooLarge(), c.refused);
        EXPECT_EQ(RouteLogCapture::Contains("the answer is above 8388608 bytes, refused"), c.refused);
        if (c.refused) {
            EXPECT_LE(request.GetResponseBody().size(), RTC_HTTP_MAX_BODY_LEN);
        } else {
            EXPECT_EQ(request.GetResponseBody(), std::string(RTC_HTTP_MAX_BODY_LEN, 'z'));
        }
    }
}

TEST_F(HttpLogicTest, ThroughAProxyTheServerCertificateIsStillVerified)
{
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted server" : "server of another CA");
        server_.reset();
        StartWith({"/a"}, 3, false, trusted);
        server_->Script(RoutePath("/a"), AnswerMaxAge(SignalBody("wss://via-proxy"), 600));
        TunnelProxy proxy;
        ASSERT_TRUE(proxy.Start());
        RouteLogCapture::Clear();
        krs::KrsHttpLogic request(MakeInstance("127.0.0.1:" + std::to_string(proxy.Port())), log_.Context(),
                                  server_->BaseUrl() + RoutePath("/a"));
        ASSERT_EQ(request.InitHttpLogic(), 0);
        EXPECT_EQ(request.PostHttpsRequest(), trusted ? 0 : 1) << RouteLogCapture::Dump();
        ASSERT_FALSE(proxy.Heads().empty());
        const std::string head = proxy.Heads().front();
        EXPECT_EQ(head.rfind("CONNECT 127.0.0.1:" + std::to_string(server_->Port()), 0), 0u) << head;
        // Basic credentials of proxy-user:proxy-secret.
        EXPECT_EQ(http_server::RawHeader(head, "Proxy-Authorization"), "Basic cHJveHktdXNlcjpwcm94eS1zZWNyZXQ=");
        if (trusted) {
            EXPECT_EQ(request.GetResponseBody(), SignalBody("wss://via-proxy"));
            EXPECT_EQ(server_->Requests().size(), 1u);
        } else {
            EXPECT_TRUE(RouteLogCapture::Contains("] Failed to access the server"));
            EXPECT_TRUE(server_->Requests().empty());
        }
    }
}

}  // namespace
}  // namespace route_test
