// The framework's WebSocket client against the loopback ws server: URL
// splitting, the handshake, the text heart beat, the time-out under the
// test clock, fragments, queued text, closes from either side and failed
// connects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analytics/framework/websocket_url.h"
#include "analytics_test_util.h"
#include "fw_ws_fixture.h"
#include "ws_server.h"

namespace {

using namespace fw_ws_test;

using framework::EngineMgr;
using framework::EngineSDK;
using framework::IWebSocket;

TEST(FwWebSocketUrl, SplitsAsTheConnectSettingsNeed)
{
    // A missing port becomes 443 with TLS and 80 without, and a missing path becomes "/". A
    // doubled slash at the start of the path shrinks to one, so "//x" gives "/x". The http schemes
    // behave like their ws counterparts.
    const struct {
        const char *url;
        const char *host;
        int port;
        const char *path;
        bool tls;
    } kCases[] = {
        {"wss://collector.test/live", "collector.test", 443, "/live", true},
        {"ws://collector.test/a/b", "collector.test", 80, "/a/b", false},
        {"ws://collector.test", "collector.test", 80, "/", false},
        {"wss://collector.test/", "collector.test", 443, "/", true},
        {"ws://127.0.0.1:8080//x", "127.0.0.1", 8080, "/x", false},
        {"WSS://h:9/p", "h", 9, "/p", true},  // schemes in any letter case
        {"Wss://h/p", "h", 443, "/p", true},
        {"WS://h/p", "h", 80, "/p", false},
        {"https://h/p", "h", 443, "/p", true},
        {"HTTP://h/p", "h", 80, "/p", false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.url);
        framework::WsUrlParts parts;
        ASSERT_TRUE(framework::WsSplitUrl(c.url, &parts));
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
        EXPECT_EQ(parts.tls, c.tls);
    }
    // Any other scheme is refused, never connected without TLS.
    for (const char *url : {"ftp://h/p", "wsss://h/p", "w://h/p", "file://h/p"}) {
        // "wsss" and "w" are near misses of the real schemes, so matching only a part of the name
        // would show up here.
        SCOPED_TRACE(url);
        framework::WsUrlParts parts;
        EXPECT_FALSE(framework::WsSplitUrl(url, &parts));
    }
}

// Runs first among the links of this program.
TEST_F(FwWebSocket, ConnectsWithHeartBeatFragmentsAndPeerClose)
{
    http_server::WsServer server;
    ASSERT_TRUE(server.Start());
    // The links report into these objects, so they are declared first and each link is released
    // before they go.
    Events events;
    Events spare;
    auto link = NewLink(server.BaseUrl() + "/chat", &events);
    auto second = NewLink(server.BaseUrl() + "/chat", &spare);
    // The numbers come from one counter for the whole process, which is why this test has to
    // create the first links. The second link is never connected; it only shows the next number.
    EXPECT_EQ(LinkId(link), 2000);
    EXPECT_EQ(LinkId(second), 2001);
    Release(second);

    analytics_test::LogTap tap;
    ASSERT_EQ(Connect(link), 0);
    ASSERT_TRUE(events.WaitFor("connected"));
    // The client's event and the server's record are made on different sides, so both are awaited
    // before the handshake is read.
    ASSERT_TRUE(server.WaitForHandshakes(1, 5000));
    const http_server::WsHandshake hs = server.Handshakes()[0];
    EXPECT_EQ(hs.path, "/chat");
    EXPECT_EQ(hs.host, "127.0.0.1");
    EXPECT_EQ(hs.origin, "http://127.0.0.1");  // the library writes the origin as a URL
    EXPECT_EQ(hs.protocol, "wss");

    // Pings answered by pongs keep the link over many time-out spans of the
    // test clock; the pongs are never delivered.
    for (int i = 0; i < 3; ++i) {
        // Counted before the clock moves, so that only a pong logged afterwards ends the wait.
        const size_t beats = tap.Count("recv heart beat");
        // 20000 stays below the 30000 time-out, but the three rounds add up to 60000. The link
        // survives only if each pong restarts the span.
        g_nowMs += 20000;
        // The deadline uses the real clock, since the test clock stands still between steps.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (tap.Count("recv heart beat") == beats && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Stops here if no pong came: another 20000 would make 40000 of silence and turn this into
        // a time-out.
        ASSERT_GT(tap.Count("recv heart beat"), beats);
    }
    EXPECT_GE(server.Count("ping"), 3U);
    EXPECT_EQ(events.Count("timeout"), 0U);
    EXPECT_EQ(events.Count("msg:"), 0U);

    EngineSDK::GetInstance().SynExecEx([&] { link->SendMsg("hello"); });
    EXPECT_TRUE(server.WaitForMessage("hello", 1, 5000));
    server.SendFragments({"one ", "two ", "three"});
    ASSERT_TRUE(events.WaitFor("msg:"));
    // Gives fragments delivered one by one time to arrive, so the count of 1 shows that they were
    // joined into a single message.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(events.Count("msg:"), 1U);
    EXPECT_EQ(events.Count("msg:one two three"), 1U);

    server.CloseAll();
    EXPECT_TRUE(events.WaitFor("disconnect"));
    EXPECT_TRUE(tap.Contains("The peer has sent an unsolicited Close WS packet"));
    Release(link);
}

TEST_F(FwWebSocket, SilenceBeyondTheTimeOutIsReportedOnce)
{
    http_server::WsServerOptions options;
    // The server takes pings but stays silent, so nothing restarts the client's time-out.
    options.answerPing = false;
    http_server::WsServer server(options);
    ASSERT_TRUE(server.Start());
    Events events;
    auto link = NewLink(server.BaseUrl(), &events);
    ASSERT_EQ(Connect(link), 0);
    ASSERT_TRUE(events.WaitFor("connected"));
    EXPECT_TRUE(server.WaitForMessage("ping", 1, 5000));
    // Exactly 30000 of silence is still allowed; the 1001 added below brings it to 31001 and over
    // the limit.
    g_nowMs += 30000;  // reached, not exceeded
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(events.Count("timeout"), 0U);
    g_nowMs += 1001;
    ASSERT_TRUE(events.WaitFor("timeout"));
    // The dropped connection is closed; nothing more is reported.
    EXPECT_TRUE(server.WaitForClosed(1, 5000));
    // Two more full spans pass, which would bring a second report if the link were still being
    // timed.
    g_nowMs += 60000;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(events.Count("timeout"), 1U);
    // A time-out is reported as that alone, not as a disconnect on top.
    EXPECT_EQ(events.Count("disconnect"), 0U);
    Release(link);
}

TEST_F(FwWebSocket, TextBeforeConnectIsDroppedWhileConnectingQueued)
{
    http_server::WsServer server;
    ASSERT_TRUE(server.Start());
    Events events;
    auto link = NewLink(server.BaseUrl() + "/q", &events);
    // All three calls run in one block on the engine, so "queued" is handed over right after
    // Connect, before the test waits for the connection.
    EngineSDK::GetInstance().SynExecEx([&] {
        link->SendMsg("early");
        EXPECT_EQ(link->Connect(), 0);
        link->SendMsg("queued");
    });
    ASSERT_TRUE(events.WaitFor("connected"));
    EXPECT_TRUE(server.WaitForMessage("queued", 1, 5000));
    // Checked only after "queued" has arrived: one connection keeps its order, so "early" would
    // have come before it.
    EXPECT_EQ(server.Count("early"), 0U);
    Release(link);
}

TEST_F(FwWebSocket, CloseWritesTheQueueFirstAndReportsNothing)
{
    http_server::WsServer server;
    ASSERT_TRUE(server.Start());
    Events events;
    auto link = NewLink(server.BaseUrl(), &events);
    ASSERT_EQ(Connect(link), 0);
    ASSERT_TRUE(events.WaitFor("connected"));
    // Close follows the sends within the same block, so the link has to write out what is still
    // queued before it closes.
    EngineSDK::GetInstance().SynExecEx([&] {
        link->SendMsg("m1");
        link->SendMsg("m2");
        link->SendMsg("m3");
        link->Close();
    });
    EXPECT_TRUE(server.WaitForMessage("m3", 1, 5000));
    const std::vector<std::string> got = server.Messages();
    std::vector<std::string> texts;
    // Heart beats travel as plain "ping" texts and may fall between the messages, so they are left
    // out of the comparison.
    for (const std::string &m : got) {
        if (m != "ping") {
            texts.push_back(m);
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_TRUE(server.WaitForClosed(1, 5000));
    // Leaves time for a late report; a close from this side must not produce a disconnect event.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(events.All(), std::vector<std::string>{"connected"});

    // A destroyed link leaves the manager at the next sweep.
    const int id = LinkId(link);
    Release(link);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto &mgr = EngineMgr::GetInstance().GetWebSocketMgr();
    while (mgr.HasLink(id) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(mgr.HasLink(id));
}

TEST_F(FwWebSocket, UnreachablePortFailsAndTheLinkConnectsLater)
{
    const int port = FreePort();
    Events events;
    auto link = NewLink("ws://127.0.0.1:" + std::to_string(port) + "/", &events);
    // The result is not fixed: the failure may come at once, with a non-zero result and the text
    // checked below, or later as an event after a result of 0. Either way there is exactly one
    // report.
    const int first = Connect(link);
    ASSERT_TRUE(events.WaitFor("fail:"));
    EXPECT_TRUE(first == 0 || events.Count("fail:lws Connect failed") == 1U);
    EXPECT_EQ(events.Count("fail:"), 1U);

    http_server::WsServerOptions options;
    // The server now listens on the very port that refused before, so the same link can try again
    // without a new URL.
    options.port = port;
    http_server::WsServer server(options);
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(Connect(link), 0);
    EXPECT_TRUE(events.WaitFor("connected"));
    Release(link);
}

}  // namespace
