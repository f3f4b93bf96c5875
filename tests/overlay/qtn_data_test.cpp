#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "overlay/qtn_api.h"
#include "overlay/qtn_pkt_hdl.h"
#include "qtn_fixture.h"

namespace {

using qtn_test::Ipv4;
using qtn_test::LogLines;
using qtn_test::Payload;
using qtn_test::QtnTest;
using qtn_test::TestClock;
using qtn_test::UdpSocket;
using qtn_test::V0Datagram;

using Bytes = std::vector<uint8_t>;

// The next datagram that is not one of the library's own measurement
// requests (every send makes one due toward its destination).
Bytes DataAt(const UdpSocket &peer, int timeoutMs = 2000)
{
    for (;;) {
        Bytes wire = peer.Receive(timeoutMs);
        if (wire.size() < 4 || (wire[0] & 0x0F) != 0 || (wire[3] & 0x06) == 0) {
            return wire;
        }
    }
}

class QtnData : public QtnTest {
protected:
    ssize_t Send(const UdpSocket &from, const UdpSocket &to, const Bytes &payload)
    {
        return qtn_tx_data_inner(from.Fd(), payload.data(), payload.size(), 0, to.Sa(), sizeof(struct sockaddr_in),
                                 0);
    }
    // One receive on the socket once a datagram waits there.
    ssize_t Receive(const UdpSocket &on, Bytes *out, struct sockaddr_in *from = nullptr, int relay = 0)
    {
        EXPECT_TRUE(on.Readable(2000));
        struct sockaddr_in src {};
        socklen_t srcLen = sizeof(src);
        const ssize_t n = qtn_rx_data_inner(on.Fd(), out->data(), out->size(), 0,
                                            reinterpret_cast<struct sockaddr *>(&src), &srcLen, relay);
        if (from != nullptr) {
            *from = src;
        }
        return n;
    }
    // A version-0 data datagram from peer to local that names no sender.
    static Bytes V0From(const UdpSocket &peer, const UdpSocket &local, const Bytes &payload)
    {
        struct sockaddr_in src = peer.Addr();
        src.sin_addr.s_addr = 0xFFFFFFFFu;
        return V0Datagram(0x0010, src, local.Addr(), payload);
    }
};

TEST_F(QtnData, DefaultSendPutsAFourByteHeaderOnTheWire)
{
    UdpSocket client, peer;
    const Bytes payload = Payload(100);
    ASSERT_EQ(Send(client, peer, payload), 100);
    const Bytes wire = DataAt(peer);
    ASSERT_EQ(wire.size(), 104u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 4), (Bytes{0x01, 0xFF, 0x00, 0x10}));
    EXPECT_EQ(Bytes(wire.begin() + 4, wire.end()), payload);
}

TEST_F(QtnData, Version0PeerIsAnsweredInVersion0OnThatSocketOnly)
{
    UdpSocket client, other, peer;
    peer.SendTo(client, V0From(peer, client, Payload(20)));
    Bytes buf(1500);
    struct sockaddr_in from {};
    ASSERT_EQ(Receive(client, &buf, &from), 20);
    EXPECT_EQ(from.sin_port, peer.Addr().sin_port) << "a broadcast source must keep the arrival address";

    const Bytes payload = Payload(50, 3);
    ASSERT_EQ(Send(client, peer, payload), 50);
    const Bytes wire = DataAt(peer);
    ASSERT_EQ(wire.size(), 32u + 50u);
    EXPECT_EQ(wire[0], 0x00);
    EXPECT_EQ(qtn_get_be16(&wire[8]), 50);
    EXPECT_EQ(Bytes(wire.begin() + 32, wire.end()), payload);

    ASSERT_EQ(Send(other, peer, payload), 50);
    EXPECT_EQ(DataAt(peer).size(), 4u + 50u) << "another socket has not heard the peer in version 0";
}

TEST_F(QtnData, OverlaySourceIsReportedAsTheSender)
{
    UdpSocket client, peer;
    peer.SendTo(client, V0Datagram(0x0010, Ipv4("192.168.1.7", 4000), client.Addr(), Payload(30)));
    Bytes buf(1500);
    struct sockaddr_in from {};
    ASSERT_EQ(Receive(client, &buf, &from), 30);
    EXPECT_EQ(from.sin_addr.s_addr, Ipv4("192.168.1.7", 4000).sin_addr.s_addr);
    EXPECT_EQ(ntohs(from.sin_port), 4000);
}

// A version-0 datagram may name any sender in its header. Only one that
// arrives from the address it names changes the header version sent to that
// address: another host naming the relay must not switch the relay's
// headers, while the relay itself still can.
TEST_F(QtnData, OnlyThePeerItselfSwitchesItsHeaderVersion)
{
    UdpSocket client, relay, offPath;
    Bytes buf(1500);
    const Bytes payload = Payload(40, 5);

    offPath.SendTo(client, V0Datagram(0x0010, relay.Addr(), client.Addr(), Payload(20)));
    struct sockaddr_in from {};
    ASSERT_EQ(Receive(client, &buf, &from), 20) << "the datagram itself is still delivered";
    EXPECT_EQ(from.sin_port, relay.Addr().sin_port);
    ASSERT_EQ(Send(client, relay, payload), 40);
    EXPECT_EQ(DataAt(relay).size(), 4u + 40u) << "a datagram from another address named the relay";
    ASSERT_EQ(Send(client, offPath, payload), 40);
    EXPECT_EQ(DataAt(offPath).size(), 4u + 40u) << "nor is the off-path sender recorded";

    relay.SendTo(client, V0Datagram(0x0010, relay.Addr(), client.Addr(), Payload(20)));
    ASSERT_EQ(Receive(client, &buf), 20);
    ASSERT_EQ(Send(client, relay, payload), 40);
    EXPECT_EQ(DataAt(relay).size(), 32u + 40u) << "the relay naming itself switches to version 0";
}

struct SendErrorCase {
    const char *name;
    int sock;
    size_t len;
    int family;
    socklen_t addrLen;
    int error;
    const char *log;
};

class SendErrors : public QtnData, public ::testing::WithParamInterface<SendErrorCase> {};

TEST_P(SendErrors, RefusedWithErrnoAndLog)
{
    const SendErrorCase &c = GetParam();
    UdpSocket client, peer;
    struct sockaddr_in dst = peer.Addr();
    dst.sin_family = static_cast<sa_family_t>(c.family);
    const Bytes payload(1500, 1);
    const int sock = c.sock == 0 ? client.Fd() : c.sock;
    errno = 0;
    EXPECT_EQ(qtn_tx_data_inner(sock, payload.data(), c.len, 0, reinterpret_cast<struct sockaddr *>(&dst),
                                c.addrLen, 0),
              -1);
    EXPECT_EQ(errno, c.error);
    EXPECT_TRUE(Log().Contains(c.log)) << c.log;
    EXPECT_TRUE(Log().Contains("sockfd : ")) << "the socket line follows every argument refusal";
    EXPECT_FALSE(peer.Readable(0)) << "nothing may leave";
}

void PrintTo(const SendErrorCase &c, std::ostream *os)
{
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendErrors,
    ::testing::Values(SendErrorCase{"Payload1401", 0, 1401, AF_INET, 16, EINVAL, "invalid input param len"},
                      SendErrorCase{"NegativeSocket", -1, 10, AF_INET, 16, EINVAL, "is error about rx_data"},
                      SendErrorCase{"NotIpv4", 0, 10, AF_INET6, 16, EINVAL, "invalid input param dst_addr"},
                      SendErrorCase{"AddressLength15", 0, 10, AF_INET, 15, EINVAL, "invalid input param addrlen"}),
    [](const ::testing::TestParamInfo<SendErrorCase> &info) { return info.param.name; });

TEST_F(QtnData, SendOf1400BytesAndOfNothing)
{
    UdpSocket client, peer;
    const Bytes payload = Payload(1400);
    ASSERT_EQ(Send(client, peer, payload), 1400);
    EXPECT_EQ(DataAt(peer).size(), 1404u);
    EXPECT_EQ(qtn_tx_data_inner(client.Fd(), payload.data(), 0, 0, peer.Sa(), sizeof(struct sockaddr_in), 0), 0);
    EXPECT_TRUE(DataAt(peer, 50).empty()) << "an empty send puts nothing on the wire";
}

TEST_F(QtnData, ReceiveArgumentErrors)
{
    Bytes buf(100);
    errno = 0;
    EXPECT_EQ(qtn_rx_data_inner(-1, buf.data(), buf.size(), 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(errno, EBADF);
    UdpSocket client;
    EXPECT_EQ(qtn_rx_data_inner(client.Fd(), nullptr, 10, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(qtn_rx_data_inner(client.Fd(), buf.data(), 0, 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(QtnData, ReceiveIntoASmallBufferCutsThePayload)
{
    UdpSocket client, peer;
    Bytes wire{0x01, 0xFF, 0x00, 0x10};
    const Bytes payload = Payload(200);
    wire.insert(wire.end(), payload.begin(), payload.end());
    peer.SendTo(client, wire);
    Bytes buf(50);
    ASSERT_EQ(Receive(client, &buf), 50);
    EXPECT_EQ(buf, Bytes(payload.begin(), payload.begin() + 50));
}

TEST_F(QtnData, OversizeDatagramIsRejectedNotTruncated)
{
    for (size_t size : {size_t{1501}, size_t{1600}}) {
        UdpSocket client, peer;
        Bytes wire(size, 0x42);
        wire[0] = 0x01;
        wire[1] = 0xFF;
        wire[2] = 0x00;
        wire[3] = 0x10;
        peer.SendTo(client, wire);
        Bytes buf(2000);
        errno = 0;
        EXPECT_EQ(Receive(client, &buf), -1) << size;
        EXPECT_EQ(errno, EINVAL);
        EXPECT_FALSE(client.Readable(0)) << "the rejected datagram is consumed";
    }
    EXPECT_TRUE(Log().Contains("data len:1501 too short or too long"));
}

TEST_F(QtnData, MeasurementPacketIsConsumed)
{
    UdpSocket client, peer;
    Bytes body(40, 0);
    body[32] = AF_INET;
    body[33] = 3;
    peer.SendTo(client, V0Datagram(0x0014, peer.Addr(), client.Addr(), body));
    Bytes buf(1500, 0xEE);
    EXPECT_EQ(Receive(client, &buf), QTN_MEASURE_CONSUMED);
    EXPECT_EQ(buf, Bytes(1500, 0xEE)) << "nothing is copied for a measurement packet";
}

TEST_F(QtnData, RelaySwitchFailsAndLeavesTheDatagram)
{
    UdpSocket client, peer;
    peer.SendTo(client, V0From(peer, client, Payload(20)));
    ASSERT_TRUE(client.Readable(2000));
    Bytes buf(1500);
    errno = 0;
    EXPECT_EQ(qtn_rx_data_inner(client.Fd(), buf.data(), buf.size(), 0, nullptr, nullptr, 1), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_EQ(qtn_rx_data(client.Fd(), buf.data(), buf.size(), 0, nullptr, nullptr), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_EQ(Receive(client, &buf), 20) << "the datagram must still wait in the socket";

    const Bytes payload = Payload(10);
    EXPECT_EQ(qtn_tx_data(client.Fd(), payload.data(), payload.size(), 0, peer.Sa(), sizeof(struct sockaddr_in)),
              -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_TRUE(Log().Contains("sdk appid not configured"));
}

// A socket function that reports what the test chooses instead of sending.
std::atomic<ssize_t> g_sendResult{0};
ssize_t ScriptedSendto(int, const void *, size_t, int, const struct sockaddr *, socklen_t)
{
    errno = EMSGSIZE;
    return g_sendResult.load();
}

TEST(QtnSendFailures, PartialSendIsAFailureAndZeroIsPassedOn)
{
    qtn_callbacks cbs = qtn_test::SystemCallbacks();
    cbs.pkt_sendto = &ScriptedSendto;
    ASSERT_EQ(qtn_init(&cbs), 0);
    UdpSocket client, peer;
    const Bytes payload = Payload(100);
    g_sendResult = 103;  // one byte short of header and payload
    errno = 0;
    EXPECT_EQ(qtn_tx_data_inner(client.Fd(), payload.data(), payload.size(), 0, peer.Sa(), sizeof(sockaddr_in), 0),
              -1);
    EXPECT_EQ(errno, EMSGSIZE) << "errno stays as the socket function left it";
    g_sendResult = 0;
    EXPECT_EQ(qtn_tx_data_inner(client.Fd(), payload.data(), payload.size(), 0, peer.Sa(), sizeof(sockaddr_in), 0),
              0);
    g_sendResult = 104;
    EXPECT_EQ(qtn_tx_data_inner(client.Fd(), payload.data(), payload.size(), 0, peer.Sa(), sizeof(sockaddr_in), 0),
              100);
    qtn_destroy();
}

class QtnDataClock : public QtnData {
protected:
    bool UseTestClock() const override { return true; }
};

TEST_F(QtnDataClock, PeerVersionExpiresAfterTwentyMinutesUntouched)
{
    UdpSocket client, peer;
    peer.SendTo(client, V0From(peer, client, Payload(20)));
    Bytes buf(1500);
    ASSERT_EQ(Receive(client, &buf), 20);
    const Bytes payload = Payload(10);

    TestClock::AdvanceMs(19 * 60 * 1000);
    ASSERT_EQ(Send(client, peer, payload), 10);
    EXPECT_EQ(DataAt(peer).size(), 42u) << "19 minutes: still version 0 (and the send refreshes the entry)";

    TestClock::AdvanceMs(19 * 60 * 1000);
    ASSERT_EQ(Send(client, peer, payload), 10);
    EXPECT_EQ(DataAt(peer).size(), 42u) << "19 minutes after the refresh: still version 0";

    TestClock::AdvanceMs(20 * 60 * 1000);
    ASSERT_EQ(Send(client, peer, payload), 10);
    EXPECT_EQ(DataAt(peer).size(), 14u) << "20 minutes untouched: purged, back to version 1";
    EXPECT_TRUE(Log().Contains("remove expired version info of sock_fd:"));
}

TEST_F(QtnDataClock, PurgeRunsAtMostOnceAMinute)
{
    UdpSocket client, peer;
    const Bytes payload = Payload(10);
    ASSERT_EQ(Send(client, peer, payload), 10);
    DataAt(peer);
    peer.SendTo(client, V0From(peer, client, Payload(20)));
    Bytes buf(1500);
    ASSERT_EQ(Receive(client, &buf), 20);
    // The purge at 60 s and the next one at 120 s; the entry (heard at 0)
    // expires at 20 minutes, so a purge due only every 60 s removes it
    // within 21 minutes, and none runs between.
    TestClock::AdvanceMs(60 * 1000);
    ASSERT_EQ(Send(client, peer, payload), 10);
    EXPECT_EQ(DataAt(peer).size(), 42u);
    LogLines::Instance().Clear();
    TestClock::AdvanceMs(59 * 1000);
    ASSERT_EQ(Send(client, peer, payload), 10);
    DataAt(peer);
    EXPECT_FALSE(Log().Contains("not clear up")) << "a purge ran less than 60 s after the last";
    TestClock::AdvanceMs(1000);
    ASSERT_EQ(Send(client, peer, payload), 10);
    DataAt(peer);
    EXPECT_TRUE(Log().Contains("not clear up")) << "the purge due at 120 s did not run";
}

TEST(QtnLifecycle, InitTwiceNeedsTwoDestroys)
{
    LogLines::Instance().Clear();
    qtn_set_log_lvl(QTNLOG_DBG);
    const qtn_callbacks cbs = qtn_test::SystemCallbacks();
    ASSERT_EQ(qtn_init(&cbs), 0);
    ASSERT_EQ(qtn_init(&cbs), 0);
    EXPECT_TRUE(LogLines::Instance().Contains("init already done"));
    qtn_destroy();
    EXPECT_TRUE(LogLines::Instance().Contains("other is using sdk, so destroy can't be doing now"));
    uint32_t ip = 0, rtt = 0;
    errno = 0;
    EXPECT_EQ(qtn_get_rtt_to_sfu(&ip, &rtt), -1);
    EXPECT_EQ(errno, ENODATA) << "still initialised after the first destroy";
    qtn_destroy();
    EXPECT_TRUE(LogLines::Instance().Contains("destroy done"));
    EXPECT_EQ(qtn_get_rtt_to_sfu(&ip, &rtt), -1);
    EXPECT_EQ(errno, EFAULT);
    LogLines::Instance().Clear();
    qtn_destroy();
    EXPECT_TRUE(LogLines::Instance().Contains("destroy already done"));
    qtn_set_log_lvl(QTNLOG_INFO);
}

TEST(QtnLifecycle, InitRefusesAnIncompleteRecord)
{
    qtn_callbacks cbs = qtn_test::SystemCallbacks();
    cbs.getsockname = nullptr;
    EXPECT_EQ(qtn_init(&cbs), -1);
    EXPECT_EQ(qtn_init(nullptr), -1);
    cbs = qtn_test::SystemCallbacks();
    cbs.pkt_recvfrom = nullptr;
    EXPECT_EQ(qtn_init(&cbs), -1);
    const Bytes payload = Payload(10);
    const struct sockaddr_in dst = Ipv4("127.0.0.1", 9);
    UdpSocket client;
    errno = 0;
    EXPECT_EQ(qtn_tx_data_inner(client.Fd(), payload.data(), payload.size(), 0,
                                reinterpret_cast<const struct sockaddr *>(&dst), sizeof(dst), 0),
              -1);
    EXPECT_EQ(errno, EFAULT) << "the library must have stayed not initialised";
}

TEST(QtnLifecycle, LogLevelAndLineFormat)
{
    EXPECT_EQ(qtn_set_log_lvl(7), -1);
    EXPECT_EQ(errno, EINVAL);
    LogLines::Instance().Clear();
    ASSERT_EQ(qtn_set_log_lvl(0), 0);
    const qtn_callbacks cbs = qtn_test::SystemCallbacks();
    ASSERT_EQ(qtn_init(&cbs), 0);
    qtn_destroy();
    qtn_set_log_lvl(QTNLOG_INFO);
    bool sawInfo = false;
    for (const std::string &line : LogLines::Instance().Lines()) {
        // "<level> MMDD hh:mm:ss.uuu file:line],function <LEVEL> text\r\n"
        int level = 0, md = 0, h = 0, m = 0, s = 0, us = 0;
        char file[64] = {0};
        ASSERT_EQ(sscanf(line.c_str(), "%d %4d %2d:%2d:%2d.%d %63[^:]:", &level, &md, &h, &m, &s, &us, file), 7)
            << line;
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        sawInfo = sawInfo || line.find("<QTNLOG_INFO> multicast_list_storage init success") != std::string::npos;
    }
    EXPECT_TRUE(sawInfo);
    EXPECT_TRUE(LogLines::Instance().Contains("qtn_lib.cpp:"));
    EXPECT_TRUE(LogLines::Instance().Contains("],qtn_init <QTNLOG_BUTT> init done"));
    EXPECT_TRUE(LogLines::Instance().Contains("sdk version: Mirravox-QTNSDK 6.1.0.7    [Oct 20 2021 14:14:23]"));
    EXPECT_STREQ(qtn_get_version(), "Mirravox-QTNSDK 6.1.0.7    [Oct 20 2021 14:14:23]");
}

// The relay-network operations: argument checks, then EFAULT before start
// and their fixed outcome after it.
TEST(QtnRelayNetwork, OperationsCheckThenStoreOrRefuse)
{
    const struct sockaddr_in dst = Ipv4("10.0.0.2", 5000);
    const auto *sa = reinterpret_cast<const struct sockaddr *>(&dst);
    int table = 0;
    const qtn_sfu_ip_info info{0x0A000001, 0x0A000002, 1};
    const int sock = 3;
    auto notify = +[] {};

    errno = 0;
    EXPECT_EQ(qtn_get_rtt_to_edge(&table, 1), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(qtn_traceroute(3, sa, sizeof(dst), 100), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(qtn_set_compass_state_cbs(nullptr, nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(qtn_multi_leave_all(nullptr, -1), -1);
    EXPECT_EQ(errno, EFAULT);

    const qtn_callbacks cbs = qtn_test::SystemCallbacks();
    ASSERT_EQ(qtn_init(&cbs), 0);
    EXPECT_EQ(qtn_get_rtt_to_edge(&table, 1), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_EQ(qtn_get_rtt_to_edge(nullptr, 1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(qtn_traceroute(3, sa, sizeof(dst), 100), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_EQ(qtn_traceroute(-1, sa, sizeof(dst), 100), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(qtn_traceroute(3, sa, sizeof(dst), 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(qtn_set_compass_reachable_notify_func(-1, notify), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(qtn_set_compass_reachable_notify_func(4, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(qtn_set_compass_reachable_notify_func(4, notify), 0);
    EXPECT_EQ(qtn_set_compass_state_cbs(nullptr, nullptr), 0);
    EXPECT_EQ(qtn_set_traceroute_callback(notify), 0);
    EXPECT_EQ(qtn_init_sfu_ips_and_measure_sockets(&info, &sock, 1), 0);
    EXPECT_EQ(qtn_init_sfu_ips_and_measure_sockets(&info, &sock, 9), -1);
    EXPECT_EQ(errno, EINVAL);
    const qtn_sfu_ip_info broadcast{0xFFFFFFFF, 0x0A000002, 1};
    EXPECT_EQ(qtn_init_sfu_ips_and_measure_sockets(&broadcast, &sock, 1), -1);
    EXPECT_EQ(errno, EINVAL);
    const Bytes payload = Payload(10);
    const struct sockaddr *list[] = {sa};
    const socklen_t lens[] = {sizeof(dst)};
    EXPECT_EQ(qtn_multi_tx_data(3, payload.data(), payload.size(), 0, 1, list, lens, 1), -1);
    EXPECT_EQ(errno, EOPNOTSUPP);
    EXPECT_EQ(qtn_multi_tx_data(-3, payload.data(), payload.size(), 0, 1, list, lens, 1), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(qtn_multi_tx_data(3, payload.data(), 1401, 0, 1, list, lens, 1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(qtn_hmac_init(), 0);
    EXPECT_EQ(qtn_compass_init(), 0);
    qtn_destroy();
}

}  // namespace
