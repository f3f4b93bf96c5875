// Signalling transport over real loopback sockets: handshake, server date,
// refusals, close codes, redirects, fragments, shutdowns and limits.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "signalling/rtc_trans.h"
#include "signalling/wsclient.h"
#include "support/kavo_time.h"
#include "support/kavo_thread.h"
#include "trans_fixture.h"

using signal_server::Scenario;
using signal_server::SignalServer;
using namespace trans_test;

namespace {

std::string HttpDate(time_t t)
{
    char buf[64];
    struct tm tmv;
    gmtime_r(&t, &tmv);
    strftime(buf, sizeof(buf), "%a, %d %b %Y %H:%M:%S GMT", &tmv);
    return buf;
}

// Fixed wall clock for the date tests.
uint64_t g_fixedWallMs = 0;
uint64_t FixedWallMs(void)
{
    return g_fixedWallMs;
}

}  // namespace

TEST_F(TransTest, HandshakeCarriesTheSignallingHeaders)
{
    SignalServer &server = StartServer();
    uint32_t id = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(id));
    auto hs = server.Handshakes();
    ASSERT_EQ(hs.size(), 1U);
    const auto &h = hs[0];
    EXPECT_EQ(h.uri, "/signal");
    EXPECT_EQ(h.query, "appid=app-1&Authorization=tok");
    EXPECT_EQ(h.Get("role"), "anchor");
    EXPECT_EQ(h.Get("clientversion").rfind("native-2.0.1.300-", 0), 0U) << h.Get("clientversion");
    EXPECT_EQ(h.Get("clientversion").size(), strlen("native-2.0.1.300-") + 10);
    EXPECT_EQ(h.Get("romversion"), "17.2");
    EXPECT_EQ(h.Get("agenttype"), "1");
    EXPECT_EQ(h.Get("clienttype"), "IOS");
    EXPECT_EQ(h.Get("devtype"), "TestPhone");
    EXPECT_EQ(h.Get("nettype"), "WIFI");
    EXPECT_EQ(h.Get("traceid"), "trace-abc");
    EXPECT_EQ(h.Get("authorization"), "secret-token-value");
    EXPECT_EQ(h.Get("appid"), "app-1");
    EXPECT_EQ(h.Get("roomid"), "room-7");
    EXPECT_EQ(h.Get("userid"), "user-42");
    EXPECT_EQ(h.Get("ctime"), "1700000000123");
    EXPECT_EQ(h.Get("host"), "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_FALSE(h.Has("reconnect"));

    auto ev = LinkEvents(id);
    ASSERT_EQ(ev.size(), 1U);
    EXPECT_EQ(ev[0].conn.reason, RTC_TRANS_REASON_ESTABLISHED);
    EXPECT_STREQ(ev[0].conn.localAddr, "127.0.0.1");
    EXPECT_STREQ(ev[0].conn.serverAddr, "127.0.0.1");
    EXPECT_GT(ev[0].conn.handshakeMs, 0U);
    EXPECT_GE(ev[0].conn.handshakeMs, ev[0].conn.connectStartMs);
}

// The server's Date header against a fixed client clock: a difference of
// more than one second is handed to the service, 0 or 1 is ignored.
TEST_F(TransTest, ServerDateGivesTheClockDifference)
{
    struct Case {
        int serverBehind;
        bool stored;
    } cases[] = {{5, true}, {1, false}, {-30, true}};
    time_t clientNow = time(nullptr);
    g_fixedWallMs = (uint64_t)clientNow * 1000 + 400;
    KAVO_TimeSetTestHooks(FixedWallMs, nullptr);
    for (const auto &c : cases) {
        Recorder::Get().Clear();
        Scenario sc;
        sc.dateHeader = HttpDate(clientNow - c.serverBehind);
        SignalServer &server = StartServer(sc);
        uint32_t id = Connect(MakeLogin(server.Port()));
        ASSERT_TRUE(WaitEstablished(id)) << c.serverBehind;
        auto diffs = Recorder::Get().TimeDiffs();
        if (c.stored) {
            ASSERT_EQ(diffs.size(), 1U) << c.serverBehind;
            EXPECT_EQ(diffs[0], c.serverBehind);
        } else {
            EXPECT_TRUE(diffs.empty()) << c.serverBehind;
        }
        EXPECT_EQ(RTC_TRANS_ShutDown(id, 0), 0U);
    }
    KAVO_TimeResetTestHooks();
}

// The "reconnect: true" header goes out only for a retried set-up that is
// neither a fast reconnection nor a rejoin.
TEST_F(TransTest, ReconnectHeaderOnlyForAPlainRetry)
{
    struct Case {
        uint32_t reconnect, joining, rejoining, fast;
        bool header;
    } cases[] = {
        {0, 0, 0, 0, false}, {1, 0, 0, 0, true}, {1, 0, 1, 0, false},
        {1, 1, 0, 2, false},  // joining with a fast-reconnection count
        {1, 0, 0, 2, true},   // the count alone, neither joining nor rejoining, is no fast reconnection
    };
    SignalServer &server = StartServer();
    for (const auto &c : cases) {
        RtcAdaptLoginInfo login = MakeLogin(server.Port());
        login.bReconnect = c.reconnect;
        login.bJoining = c.joining;
        login.bRejoining = c.rejoining;
        login.fastReConn = c.fast;
        size_t before = server.Handshakes().size();
        uint32_t id = Connect(login);
        ASSERT_TRUE(WaitEstablished(id));
        auto hs = server.Handshakes();
        ASSERT_EQ(hs.size(), before + 1);
        EXPECT_EQ(hs.back().Has("reconnect"), c.header) << c.reconnect << c.joining << c.rejoining << c.fast;
        if (c.header) {
            EXPECT_EQ(hs.back().Get("reconnect"), "true");
        }
        EXPECT_EQ(RTC_TRANS_ShutDown(id, 0), 0U);
    }
}

// A refused handshake gives the reason (and sub-reason) of its HTTP status,
// and a join-progress error record with the status.
TEST_F(TransTest, RefusalsGiveTheirReasons)
{
    struct Case {
        int status;
        std::string pragma;
        uint32_t reason;
        uint32_t subReason;
    } cases[] = {
        {400, "", RTC_TRANS_REASON_BAD_REQUEST, RTC_TRANS_SUBREASON_BAD_REQUEST},
        {401, "", RTC_TRANS_REASON_UNAUTHORIZED, RTC_TRANS_SUBREASON_UNAUTHORIZED},
        {410, "", RTC_TRANS_REASON_UNAUTHORIZED, 0},
        {403, "error=region-not-covered;zone=x", RTC_TRANS_REASON_REGION, 0},
        {403, "error=region", RTC_TRANS_REASON_CONNECT_FAIL, 0},
        {403, "", RTC_TRANS_REASON_CONNECT_FAIL, 0},
        {503, "", RTC_TRANS_REASON_SERVER_BUSY, 0},
        {500, "", RTC_TRANS_REASON_CONNECT_FAIL, 0},
    };
    for (const auto &c : cases) {
        Recorder::Get().Clear();
        Scenario sc;
        sc.refuseStatus = c.status;
        if (!c.pragma.empty()) {
            sc.refuseHeaders.push_back({"Pragma", c.pragma});
        }
        SignalServer &server = StartServer(sc);
        uint32_t id = Connect(MakeLogin(server.Port()));
        Event closed;
        ASSERT_TRUE(WaitClosed(id, &closed)) << c.status;
        EXPECT_EQ(closed.conn.reason, c.reason) << c.status << " " << c.pragma;
        EXPECT_EQ(closed.conn.subReason, c.subReason) << c.status;
        EXPECT_EQ(LinkEvents(id).size(), 1U) << "one event only, status " << c.status;
        bool errRecord = false;
        for (auto &q : QosEvents(id)) {
            if (q.qos.flags & RTC_TRANS_QOS_ERROR) {
                errRecord = true;
                EXPECT_EQ(q.qos.rspCode, (uint32_t)c.status);
                EXPECT_EQ(q.qos.errCode, c.reason);
            }
        }
        EXPECT_TRUE(errRecord) << c.status;
        EXPECT_EQ(RTC_TRANS_SendMsg(id, "x", 2), RTC_TRANS_ERR_NO_LINK);
    }
}

// Close frames from the server: 1000 closes with reason 3, any other status
// with reason 14 and the status.
TEST_F(TransTest, CloseFramesGiveTheirReasons)
{
    struct Case {
        int code;
        uint32_t reason;
        uint32_t closeCode;
    } cases[] = {{1000, RTC_TRANS_REASON_CLOSED, 0}, {4001, RTC_TRANS_REASON_CLOSE_CODE, 4001},
                 {1011, RTC_TRANS_REASON_CLOSE_CODE, 1011}};
    SignalServer &server = StartServer();
    for (const auto &c : cases) {
        uint32_t id = Connect(MakeLogin(server.Port()));
        ASSERT_TRUE(WaitEstablished(id));
        ASSERT_TRUE(SignalServer::WaitFor([&] { return !Texts(id).empty(); }, 3000));  // NOTIFY_CONFIG
        server.Close(0, c.code, "bye now");
        Event closed;
        ASSERT_TRUE(WaitClosed(id, &closed)) << c.code;
        EXPECT_EQ(closed.conn.reason, c.reason) << c.code;
        EXPECT_EQ(closed.conn.closeCode, c.closeCode) << c.code;
        // Exactly one closing event, also after the socket has gone.
        ASSERT_TRUE(SignalServer::WaitFor([&] { return server.Disconnected() >= server.Established(); }, 3000));
        EXPECT_EQ(LinkEvents(id).size(), 2U);
        EXPECT_EQ(RTC_TRANS_SendMsg(id, "x", 2), RTC_TRANS_ERR_NO_LINK);
    }
}

// The server answers requests and sends NOTIFY_CONFIG; texts arrive as
// separate heap copies (the recorder frees each).
TEST_F(TransTest, RequestsAreAnsweredAndNotificationsArrive)
{
    SignalServer &server = StartServer();
    uint32_t id = Connect(MakeLogin(server.Port()));
    std::string ping = R"({"type":"PING","requestId":"trace-abc11111"})";
    // Queued before the link is up: sent once it is.
    ASSERT_EQ(RTC_TRANS_SendMsg(id, ping.c_str(), (uint32_t)ping.size() + 1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return Texts(id).size() >= 2; }, 5000));
    auto texts = Texts(id);
    EXPECT_NE(texts[0].find("\"NOTIFY_CONFIG\""), std::string::npos);
    EXPECT_NE(texts[1].find("\"requestId\":\"trace-abc11111\""), std::string::npos);
    auto frames = server.Frames();
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].text, ping);
    EXPECT_EQ(frames[0].type, "PING");
}

// A 9000-byte server message in fragments of 4096, 4096 and 808 bytes is
// delivered once, whole.
TEST_F(TransTest, FragmentedMessageArrivesOnce)
{
    Scenario sc;
    sc.notifyConfig = false;
    SignalServer &server = StartServer(sc);
    uint32_t id = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(id));
    std::string head = "{\"type\":\"APP_DATA\",\"x\":\"";
    std::string body(9000 - head.size() - 2, 'a');
    for (size_t i = 0; i < body.size(); i++) {
        body[i] = (char)('a' + i % 26);
    }
    std::string text = head + body + "\"}";
    ASSERT_EQ(text.size(), 9000U);
    server.Push(0, text, 4096);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return !Texts(id).empty(); }, 3000));
    server.Push(0, "{\"type\":\"KICK_ROOM\"}");
    ASSERT_TRUE(SignalServer::WaitFor([&] { return Texts(id).size() >= 2; }, 3000));
    auto texts = Texts(id);
    ASSERT_EQ(texts.size(), 2U);
    EXPECT_TRUE(texts[0] == text) << "delivered " << texts[0].size() << " bytes";
    EXPECT_EQ(texts[1], "{\"type\":\"KICK_ROOM\"}");
}

// A received message may be up to the limit long; one byte more closes the
// link with an error instead of being stored.
TEST_F(TransTest, OverLongMessageClosesTheLink)
{
    Scenario sc;
    sc.notifyConfig = false;
    SignalServer &server = StartServer(sc);
    uint32_t id = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(id));
    std::string atLimit(RTC_TRANS_MAX_RECV_LEN, 'b');
    server.Push(0, atLimit, 65536);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return !Texts(id).empty(); }, 5000));
    EXPECT_EQ(Texts(id)[0].size(), (size_t)RTC_TRANS_MAX_RECV_LEN);

    std::string tooLong(RTC_TRANS_MAX_RECV_LEN + 1, 'c');
    server.Push(0, tooLong, 65536);
    Event closed;
    ASSERT_TRUE(WaitClosed(id, &closed));
    EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CONNECT_FAIL);
    EXPECT_EQ(Texts(id).size(), 1U);  // nothing partial delivered
    ASSERT_TRUE(SignalServer::WaitFor([&] { return !server.ClientCloseCodes().empty(); }, 3000));
    EXPECT_EQ(server.ClientCloseCodes()[0], 1009);
}

// A message over the limit whose frame goes on past the point where the
// limit is crossed (a whole 3 MiB message in one frame, and one in frames
// of 1 MiB - 1 bytes, whose second frame crosses the limit in its first
// receive chunk): the link closes with 1009 as for any over-long message,
// the rest of the frame is read into nothing, and a new link works.
TEST_F(TransTest, OverLongMessageEndingInsideAFrameClosesOnlyTheLink)
{
    Scenario sc;
    sc.notifyConfig = false;
    SignalServer &server = StartServer(sc);
    const struct {
        size_t length;
        size_t fragment;
    } cases[] = {{3U * RTC_TRANS_MAX_RECV_LEN, 0}, {2U * RTC_TRANS_MAX_RECV_LEN, RTC_TRANS_MAX_RECV_LEN - 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fragment);
        const size_t closesBefore = server.ClientCloseCodes().size();
        uint32_t id = Connect(MakeLogin(server.Port()));
        ASSERT_TRUE(WaitEstablished(id));
        server.Push(0, std::string(c.length, 'A'), c.fragment);
        Event closed;
        ASSERT_TRUE(WaitClosed(id, &closed, 10000));
        EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CONNECT_FAIL);
        EXPECT_TRUE(Texts(id).empty());
        ASSERT_TRUE(SignalServer::WaitFor([&] { return server.ClientCloseCodes().size() > closesBefore; }, 5000));
        EXPECT_EQ(server.ClientCloseCodes().back(), 1009);
        ASSERT_TRUE(SignalServer::WaitFor([] { return WSCLIENT_GetFreeLinkCount() == WSCLIENT_MAX_LINKS; }, 5000));
    }
    // The client is whole: a new link carries a message both ways.
    uint32_t id = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(id));
    const std::string ping = "{\"type\":\"PING\",\"requestId\":\"after\"}";
    ASSERT_EQ(RTC_TRANS_SendMsg(id, ping.c_str(), (uint32_t)ping.size() + 1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return !Texts(id).empty(); }, 5000));
    EXPECT_NE(Texts(id)[0].find("\"after\""), std::string::npos);
}

// A redirected handshake is followed; the repeated handshake carries the
// same headers, and the redirect is recorded with the masked address.
TEST_F(TransTest, RedirectIsFollowedAndKeepsTheHeaders)
{
    Scenario sc;
    sc.redirects = 1;
    SignalServer &server = StartServer(sc);
    uint32_t id = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(id));
    auto hs = server.Handshakes();
    ASSERT_EQ(hs.size(), 2U);
    for (const char *name : {"role", "romversion", "devtype", "nettype", "traceid", "authorization", "appid",
                             "roomid", "userid", "ctime", "clientversion"}) {
        EXPECT_FALSE(hs[1].Get(name).empty()) << name;
        EXPECT_EQ(hs[1].Get(name), hs[0].Get(name)) << name;
    }
    bool redirectRecord = false;
    for (auto &q : QosEvents(id)) {
        if ((q.qos.flags & RTC_TRANS_QOS_STATE) && q.qos.state == RTC_TRANS_JOIN_STATE_REDIRECT) {
            redirectRecord = true;
            EXPECT_EQ(q.qos.rspCode, 302U);
            EXPECT_STREQ(q.qos.address, "127.**.**.1");
            EXPECT_STREQ(q.qos.errMsg, "redirect to 127.**.**.1");
        }
    }
    EXPECT_TRUE(redirectRecord);
}

// More than three redirects fail the link.
TEST_F(TransTest, FourthRedirectFailsTheLink)
{
    Scenario sc;
    sc.redirects = 10;
    SignalServer &server = StartServer(sc);
    uint32_t id = Connect(MakeLogin(server.Port()));
    Event closed;
    ASSERT_TRUE(WaitClosed(id, &closed));
    EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CONNECT_FAIL);
    EXPECT_EQ(server.Handshakes().size(), 4U);
}

// Join-progress states arrive in order for a plain connection.
TEST_F(TransTest, JoinProgressStatesAreReported)
{
    SignalServer &server = StartServer();
    uint32_t id = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(id));
    ASSERT_TRUE(SignalServer::WaitFor(
        [&] {
            auto q = QosEvents(id);
            return !q.empty() && q.back().qos.state == RTC_TRANS_JOIN_STATE_ESTABLISHED;
        },
        3000));
    std::vector<uint32_t> states;
    bool addressRecord = false;
    for (auto &q : QosEvents(id)) {
        if (q.qos.flags & RTC_TRANS_QOS_STATE) {
            states.push_back(q.qos.state);
        }
        if (q.qos.flags & RTC_TRANS_QOS_ADDRESS) {
            addressRecord = true;
            EXPECT_STREQ(q.qos.address, "127.0.0.1");
        }
    }
    EXPECT_TRUE(addressRecord);
    std::vector<uint32_t> expected = {RTC_TRANS_JOIN_STATE_LOOKUP, RTC_TRANS_JOIN_STATE_SOCKET,
                                      RTC_TRANS_JOIN_STATE_WSI, RTC_TRANS_JOIN_STATE_HEADERS,
                                      RTC_TRANS_JOIN_STATE_ESTABLISHED};
    EXPECT_EQ(states, expected);
}

// A graceful shutdown sends what is queued, then closes with status 1000
// and reports the close; later sends are refused.
TEST_F(TransTest, GracefulShutdownDrainsTheQueueThenCloses)
{
    Scenario sc;
    sc.answerRequests = false;
    sc.notifyConfig = false;
    SignalServer &server = StartServer(sc);
    uint32_t id = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(id));
    std::string a = R"({"type":"EXIT_ROOM","requestId":"r1"})";
    std::string b = R"({"type":"BYE","requestId":"r2"})";
    ASSERT_EQ(RTC_TRANS_SendMsg(id, a.c_str(), (uint32_t)a.size() + 1), 0U);
    ASSERT_EQ(RTC_TRANS_SendMsg(id, b.c_str(), (uint32_t)b.size() + 1), 0U);
    ASSERT_EQ(RTC_TRANS_ShutDown(id, 1), 0U);
    Event closed;
    ASSERT_TRUE(WaitClosed(id, &closed));
    EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CLOSED);
    // The client reports its close once its close frame is out; the server
    // thread may not have read the stream yet. It takes the close frame
    // after the two messages sent before it, so once it has the close code
    // it has taken whatever messages arrived.
    ASSERT_TRUE(SignalServer::WaitFor([&] { return !server.ClientCloseCodes().empty(); }, 3000));
    EXPECT_EQ(server.ClientCloseCodes()[0], 1000);
    auto frames = server.Frames();
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].text, a);
    EXPECT_EQ(frames[1].text, b);
    uint32_t ret = RTC_TRANS_SendMsg(id, a.c_str(), (uint32_t)a.size() + 1);
    EXPECT_TRUE(ret == RTC_TRANS_ERR_NO_LINK || ret == RTC_TRANS_ERR_LINK_CLOSING) << ret;
    EXPECT_EQ(LinkEvents(id).size(), 2U);
}

// A forced shutdown closes at once and reports nothing.
TEST_F(TransTest, ForcedShutdownReportsNothing)
{
    SignalServer &server = StartServer();
    uint32_t id = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(id));
    ASSERT_EQ(RTC_TRANS_ShutDown(id, 0), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server.Disconnected() == 1; }, 3000));
    EXPECT_TRUE(SignalServer::WaitFor([&] { return RTC_TRANS_SendMsg(id, "x", 2) == RTC_TRANS_ERR_NO_LINK; }, 3000));
    EXPECT_EQ(LinkEvents(id).size(), 1U);  // the established event only
}

// Argument and table limits: link id 0, oversized messages, ten links at once.
TEST_F(TransTest, SendAndLinkTableLimits)
{
    EXPECT_EQ(RTC_TRANS_SendMsg(0, "x", 2), RTC_TRANS_ERR_INVALID_LINK);
    EXPECT_EQ(RTC_TRANS_ShutDown(0, 1), RTC_TRANS_ERR);
    EXPECT_EQ(RTC_TRANS_SendMsg(655360000U, "x", 2), RTC_TRANS_ERR_NO_LINK);

    Scenario sc;
    sc.notifyConfig = false;
    SignalServer &server = StartServer(sc);
    std::vector<uint32_t> ids;
    for (int i = 0; i < 10; i++) {
        ids.push_back(Connect(MakeLogin(server.Port())));
    }
    RtcAdaptLoginInfo login = MakeLogin(server.Port());
    uint32_t extra = 0;
    EXPECT_EQ(RTC_TRANS_SetUp(&extra, &login), RTC_TRANS_ERR);
    for (uint32_t id : ids) {
        ASSERT_TRUE(WaitEstablished(id));
    }
    std::string big(RTC_TRANS_MAX_SEND_LEN, 'x');  // with its NUL one byte too long
    EXPECT_EQ(RTC_TRANS_SendMsg(ids[0], big.c_str(), (uint32_t)big.size() + 1), 0x2005002AU);

    // A released slot is reused with the next generation; the old id is dead.
    uint32_t old = ids[3];
    ASSERT_EQ(RTC_TRANS_ShutDown(old, 0), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([&] { return RTC_TRANS_SendMsg(old, "x", 2) == RTC_TRANS_ERR_NO_LINK; }, 3000));
    ASSERT_TRUE(SignalServer::WaitFor([&] { return server.Disconnected() == 1; }, 3000));
    // Once the client thread has released the slot, one set-up takes it.
    ASSERT_TRUE(SignalServer::WaitFor([] { return WSCLIENT_GetFreeLinkCount() == 1; }, 3000));
    uint32_t reused = 0;
    ASSERT_EQ(RTC_TRANS_SetUp(&reused, &login), 0U);
    EXPECT_EQ(reused >> 16, old >> 16);
    EXPECT_EQ(reused & 0xFFFFU, (old & 0xFFFFU) + 1);
    EXPECT_EQ(RTC_TRANS_SendMsg(old, "x", 2), RTC_TRANS_ERR_NO_LINK);
}

// The local address of an established link is kept for the service.
TEST_F(TransTest, LocalAddressIsReported)
{
    ASSERT_EQ(RTC_TRANS_SetLocalIp(""), 0U);
    SignalServer &server = StartServer();
    uint32_t id = Connect(MakeLogin(server.Port()));
    ASSERT_TRUE(WaitEstablished(id));
    char *ip = RTC_TRANS_GetLocalIp();
    ASSERT_NE(ip, nullptr);
    EXPECT_STREQ(ip, "127.0.0.1");
    KAVO_FREE(ip);
}

// A host name needs a domain-query task; when its thread cannot be started
// the link fails at once with reason 4.
TEST_F(TransTest, SetUpFailsWhenTheAddressCannotBeLookedUp)
{
    RtcAdaptLoginInfo login = MakeLogin(1);
    login.domain[0] = '\0';
    uint32_t id = 0;
    KAVO_ThreadSetCreateHook([](pthread_t *, const pthread_attr_t *, KAVO_ThreadEntry, void *) { return EAGAIN; });
    const uint32_t ret = RTC_TRANS_SetUp(&id, &login);
    KAVO_ThreadSetCreateHook(nullptr);
    EXPECT_EQ(ret, RTC_TRANS_ERR);
    EXPECT_EQ(id, 0U);
    auto events = Recorder::Get().Events();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].kind, RTC_TRANS_EVENT_CLOSED);
    EXPECT_EQ(events[0].conn.reason, RTC_TRANS_REASON_CONNECT_FAIL);
}

// Nothing listens: the connect fails with reason 4.
TEST_F(TransTest, ConnectRefusedFailsTheLink)
{
    SignalServer &server = StartServer();
    int port = server.Port();
    server.Stop();
    uint32_t id = Connect(MakeLogin(port));
    Event closed;
    ASSERT_TRUE(WaitClosed(id, &closed));
    EXPECT_EQ(closed.conn.reason, RTC_TRANS_REASON_CONNECT_FAIL);
    EXPECT_EQ(LinkEvents(id).size(), 1U);
}

// The proxy settings need a record; switching on and off is accepted (the
// links through the proxy: wsclient_proxy_test).
TEST_F(TransTest, ProxySettingsNeedARecord)
{
    RtcTransProxyParam proxy{};
    EXPECT_EQ(RTC_TRANS_SetProxy(nullptr), RTC_TRANS_ERR);
    EXPECT_EQ(RTC_TRANS_SetProxy(&proxy), RTC_TRANS_OK);
    proxy.enable = 1;
    strcpy(proxy.address, "127.0.0.1");
    proxy.port = 3128;
    EXPECT_EQ(RTC_TRANS_SetProxy(&proxy), RTC_TRANS_OK);
    proxy.enable = 0;
    EXPECT_EQ(RTC_TRANS_SetProxy(&proxy), RTC_TRANS_OK);
}

// The oversea marker counts only outside the authorization value.
TEST_F(TransTest, OverseaZoneFromTheRequestUri)
{
    struct Case {
        const char *path;
        uint32_t overSea;
    } cases[] = {
        {"/signal?appid=a&zone=oversea", 1},
        {"/signal?Authorization=xzone=oversea&appid=a", 0},
        {"/signal?appid=a", 0},
    };
    SignalServer &server = StartServer();
    for (const auto &c : cases) {
        RtcAdaptLoginInfo login = MakeLogin(server.Port());
        strcpy(login.path, c.path);
        uint32_t id = Connect(login);
        ASSERT_TRUE(WaitEstablished(id)) << c.path;
        EXPECT_EQ(LinkEvents(id)[0].conn.overSea, c.overSea) << c.path;
        EXPECT_EQ(RTC_TRANS_ShutDown(id, 0), 0U);
    }
}
