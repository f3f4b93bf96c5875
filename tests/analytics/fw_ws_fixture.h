// The WebSocket client tests' fixture: an event recorder, the test clock,
// the test CA, and links made and used on the "SDK" engine thread.
#ifndef DODADA_TESTS_ANALYTICS_FW_WS_FIXTURE_H
#define DODADA_TESTS_ANALYTICS_FW_WS_FIXTURE_H

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analytics/framework/engine_mgr.h"
#include "analytics/framework/engine_sdk.h"
#include "analytics/framework/websocket.h"
#include "analytics/framework/websocket_impl.h"
#include "analytics/framework/websocket_mgr.h"
#include "common/temp_dir.h"
#include "support/kavo_time.h"
#include "test_pki.h"

namespace fw_ws_test {

using framework::EngineMgr;
using framework::EngineSDK;
using framework::IWebSocket;

inline std::atomic<uint32_t> g_nowMs{100000};

inline uint32_t FakeUpMs()
{
    return g_nowMs.load();
}

// What a link reported, as "connected", "fail:<reason>", "disconnect",
// "timeout" and "msg:<text>".
class Events : public framework::IWebSocketCallBack {
public:
    void OnConnectFail(const std::string &reason) override { Add("fail:" + reason); }
    void OnDisConnect() override { Add("disconnect"); }
    void OnLinkTimeOut() override { Add("timeout"); }
    void OnConnected() override { Add("connected"); }
    void OnRecvMsg(const std::string &msg) override { Add("msg:" + msg); }

    bool WaitFor(const std::string &prefix, size_t count = 1, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> g(lock_);
        return cond_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return CountLocked(prefix) >= count; });
    }
    size_t Count(const std::string &prefix)
    {
        std::lock_guard<std::mutex> g(lock_);
        return CountLocked(prefix);
    }
    std::vector<std::string> All()
    {
        std::lock_guard<std::mutex> g(lock_);
        return events_;
    }

private:
    void Add(const std::string &event)
    {
        EXPECT_TRUE(EngineSDK::GetInstance().OnEngineThread()) << event;
        std::lock_guard<std::mutex> g(lock_);
        events_.push_back(event);
        cond_.notify_all();
    }
    size_t CountLocked(const std::string &prefix) const
    {
        return static_cast<size_t>(std::count_if(events_.begin(), events_.end(), [&](const std::string &e) {
            return e.compare(0, prefix.size(), prefix) == 0;
        }));
    }

    std::mutex lock_;
    std::condition_variable cond_;
    std::vector<std::string> events_;
};

inline int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        return 1;
    }
    const int port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

struct Pki {
    test_pki::CertAuthority ca;
    test_pki::CertAuthority other;
    test_pki::Identity trusted;
    test_pki::Identity untrusted;
    dodada_test::TempDir dir{"fw_ws_tls"};
    std::string caFile = dir.Join("ca.pem");
    bool ok = false;
    Pki()
    {
        ok = ca.Make(test_pki::KeyType::kEc, "WebSocket Test CA") && other.Make(test_pki::KeyType::kEc, "Other CA") &&
             ca.IssueServer(&trusted, "DNS:localhost,IP:127.0.0.1") &&
             other.IssueServer(&untrusted, "DNS:localhost,IP:127.0.0.1") &&
             dodada_test::WriteFileText(caFile, ca.CertPem());
    }
};

class FwWebSocket : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pki_ = new Pki();
        auto &mgr = EngineMgr::GetInstance().GetWebSocketMgr();
        // Before the first link: the library context trusts the test CA.
        mgr.SetCaFile(pki_->caFile);
        mgr.SetHeartbeat(150, 30000);
        EngineSDK::GetInstance().Start();
    }
    static void TearDownTestSuite()
    {
        delete pki_;
        pki_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(pki_->ok);
        KAVO_TimeSetTestHooks(nullptr, FakeUpMs);
    }
    void TearDown() override { KAVO_TimeResetTestHooks(); }

    static std::shared_ptr<IWebSocket> NewLink(const std::string &url, Events *events)
    {
        std::shared_ptr<IWebSocket> link;
        EngineSDK::GetInstance().SynExecEx([&] { link = EngineSDK::GetInstance().NewWebSocket(url, events); });
        return link;
    }
    static int Connect(const std::shared_ptr<IWebSocket> &link)
    {
        return EngineSDK::GetInstance().SynExec([&] { return link->Connect(); });
    }
    static void Release(std::shared_ptr<IWebSocket> &link)
    {
        EngineSDK::GetInstance().SynExecEx([&] { link.reset(); });
    }
    static int LinkId(const std::shared_ptr<IWebSocket> &link)
    {
        return static_cast<framework::WebSocketImpl *>(link.get())->GetLinkId();
    }

    static inline Pki *pki_ = nullptr;
};


}  // namespace fw_ws_test

#endif
