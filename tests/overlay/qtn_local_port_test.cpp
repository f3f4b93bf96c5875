// The local port a send needs is read from the system once per socket and
// kept: read again after a second, after qtn_sock_closing, and after a
// restart of the library; a descriptor number that comes back for another
// socket carries that socket's port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <cerrno>
#include <cstring>
#include <vector>

#include "overlay/qtn_api.h"
#include "qtn_fixture.h"

namespace {

using qtn_test::Payload;
using qtn_test::TestClock;
using qtn_test::UdpSocket;
using qtn_test::V0Datagram;

using Bytes = std::vector<uint8_t>;

std::atomic<int> g_reads{0};
std::atomic<bool> g_failReads{false};

int CountingGetsockname(int s, struct sockaddr *a, socklen_t *al)
{
    g_reads.fetch_add(1);
    if (g_failReads.load()) {
        errno = ENOTSOCK;
        return -1;
    }
    return ::getsockname(s, a, al);
}

class QtnLocalPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reads = 0;
        g_failReads = false;
        qtn_set_test_clock(&TestClock::Read);
        Start();
    }
    void TearDown() override
    {
        qtn_destroy();
        qtn_set_test_clock(nullptr);
    }
    static void Start()
    {
        qtn_callbacks cbs = qtn_test::SystemCallbacks();
        cbs.getsockname = &CountingGetsockname;
        ASSERT_EQ(qtn_init(&cbs), 0);
    }
    static ssize_t Send(int fd, const UdpSocket &to)
    {
        const Bytes payload = Payload(10);
        return qtn_tx_data_inner(fd, payload.data(), payload.size(), 0, to.Sa(), sizeof(struct sockaddr_in), 0);
    }
};

TEST_F(QtnLocalPort, ReadOncePerSocketAgainAfterASecondACloseOrARestart)
{
    UdpSocket client, other, peer;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(Send(client.Fd(), peer), 10);
    }
    EXPECT_EQ(g_reads.load(), 1);
    ASSERT_EQ(Send(other.Fd(), peer), 10);
    EXPECT_EQ(g_reads.load(), 2) << "each socket is read once";

    TestClock::AdvanceMs(999);
    ASSERT_EQ(Send(client.Fd(), peer), 10);
    EXPECT_EQ(g_reads.load(), 2);
    TestClock::AdvanceMs(1);
    ASSERT_EQ(Send(client.Fd(), peer), 10);
    EXPECT_EQ(g_reads.load(), 3) << "a second old: read again";
    ASSERT_EQ(Send(other.Fd(), peer), 10);
    EXPECT_EQ(g_reads.load(), 4);

    qtn_sock_closing(client.Fd());
    ASSERT_EQ(Send(client.Fd(), peer), 10);
    EXPECT_EQ(g_reads.load(), 5) << "forgotten on close";
    ASSERT_EQ(Send(other.Fd(), peer), 10);
    EXPECT_EQ(g_reads.load(), 5) << "the other socket's entry stays";

    qtn_destroy();
    Start();
    ASSERT_EQ(Send(other.Fd(), peer), 10);
    EXPECT_EQ(g_reads.load(), 6) << "a restart forgets everything";
}

TEST_F(QtnLocalPort, FailedReadIsReportedEveryTimeAndNotKept)
{
    UdpSocket client, peer;
    g_failReads = true;
    for (int i = 0; i < 2; ++i) {
        errno = 0;
        EXPECT_EQ(Send(client.Fd(), peer), -1);
        EXPECT_EQ(errno, ENOTSOCK);
    }
    EXPECT_EQ(g_reads.load(), 2);
    g_failReads = false;
    ASSERT_EQ(Send(client.Fd(), peer), 10);
    ASSERT_EQ(Send(client.Fd(), peer), 10);
    EXPECT_EQ(g_reads.load(), 3);

    // A socket with no port yet is refused each time as well.
    const int unbound = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(unbound, 0);
    for (int i = 0; i < 2; ++i) {
        errno = 0;
        EXPECT_EQ(Send(unbound, peer), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    ::close(unbound);
}

// A version-0 peer sees the sender's local port in the header (bytes 20 and
// 21); after a close the descriptor's next socket must show its own port.
TEST_F(QtnLocalPort, ReusedDescriptorCarriesTheNewSocketsPort)
{
    UdpSocket peer;
    auto first = std::make_unique<UdpSocket>();
    const int fd = first->Fd();
    const auto talkInVersion0 = [&](const UdpSocket &local) {
        struct sockaddr_in src = peer.Addr();
        src.sin_addr.s_addr = 0xFFFFFFFFu;
        peer.SendTo(local, V0Datagram(0x0010, src, local.Addr(), Payload(20)));
        ASSERT_TRUE(local.Readable(2000));
        Bytes buf(1500);
        ASSERT_EQ(qtn_rx_data_inner(local.Fd(), buf.data(), buf.size(), 0, nullptr, nullptr, 0), 20);
    };
    const auto sentPort = [&](int from) -> uint16_t {
        EXPECT_EQ(Send(from, peer), 10);
        for (int i = 0; i < 4; ++i) {
            const Bytes wire = peer.Receive();
            if (wire.size() == 32u + 10u && wire[0] == 0x00) {
                uint16_t port = 0;
                std::memcpy(&port, &wire[20], 2);
                return port;
            }
        }
        ADD_FAILURE() << "no version-0 data datagram";
        return 0;
    };
    talkInVersion0(*first);
    const uint16_t firstPort = first->Addr().sin_port;
    EXPECT_EQ(sentPort(fd), firstPort);

    qtn_sock_closing(fd);
    first.reset();
    UdpSocket second;
    ASSERT_EQ(second.Fd(), fd) << "the system hands out the lowest free descriptor";
    ASSERT_NE(second.Addr().sin_port, firstPort);
    talkInVersion0(second);
    EXPECT_EQ(sentPort(fd), second.Addr().sin_port);
}

}  // namespace
