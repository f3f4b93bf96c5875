// The impairment library's UDP forwarder between two sockets on 127.0.0.1:
// what it carries, in which order, when, and that it stops while idle.
#include "udp_forwarder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using impairment::Loopback;

// A socket bound on 127.0.0.1 at a port the system chose.
struct End {
    int fd = -1;
    uint16_t port = 0;
    End()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof(address);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~End()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    End(const End &) = delete;
    End &operator=(const End &) = delete;
    void SendTo(uint16_t to, const std::string &text) const
    {
        const sockaddr_in address = Loopback(to);
        ASSERT_EQ(sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr *>(&address),
                         sizeof(address)),
                  static_cast<ssize_t>(text.size()));
    }
    // The next datagram, or "" after waitMs without one.
    std::string Receive(int waitMs) const
    {
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, waitMs) <= 0) {
            return "";
        }
        char buffer[2048];
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
    }
};

constexpr int kWaitMs = 2000;  // bound for a datagram that must come

TEST(UdpForwarder, CarriesDatagramsBothWaysInOrderAndCountsThem)
{
    struct Case {
        const char *name;
        impairment::Settings settings;
    };
    impairment::Settings delayed;
    delayed.delayMs = 5;
    impairment::Settings capped;
    capped.bandwidthBps = 2000000;  // 2 Mbit/s: the burst below queues
    for (const Case &c : {Case{"clean", impairment::Settings{}}, Case{"delayed", delayed}, Case{"capped", capped}}) {
        SCOPED_TRACE(c.name);
        End a;
        End b;
        ASSERT_NE(a.port, 0);
        ASSERT_NE(b.port, 0);
        impairment::UdpForwarder forwarder(c.settings, c.settings, 7);
        ASSERT_TRUE(forwarder.Start(Loopback(a.port), Loopback(b.port)));
        std::vector<std::string> sent;
        for (int i = 0; i < 20; ++i) {
            sent.push_back("to-b " + std::to_string(i) + std::string(static_cast<size_t>(100 + i), 'x'));
            a.SendTo(forwarder.PortForA(), sent.back());
        }
        for (const std::string &expected : sent) {
            EXPECT_EQ(b.Receive(kWaitMs), expected);
        }
        b.SendTo(forwarder.PortForB(), "to-a");
        EXPECT_EQ(a.Receive(kWaitMs), "to-a");
        EXPECT_EQ(b.Receive(50), "");  // nothing more, nothing doubled
        forwarder.Stop();
        EXPECT_EQ(forwarder.CountToB().offered, 20u);
        EXPECT_EQ(forwarder.CountToB().delivered, 20u);
        EXPECT_EQ(forwarder.CountToA().delivered, 1u);
        size_t bytes = 0;
        for (const std::string &text : sent) {
            bytes += text.size();
        }
        EXPECT_EQ(forwarder.BytesDeliveredToB(), bytes);
    }
}

TEST(UdpForwarder, HoldsADelayedDatagramForItsDelay)
{
    End a;
    End b;
    impairment::Settings delayed;
    delayed.delayMs = 40;
    impairment::UdpForwarder forwarder(delayed, impairment::Settings{}, 3);
    ASSERT_TRUE(forwarder.Start(Loopback(a.port), Loopback(b.port)));
    const auto sentAt = Clock::now();
    a.SendTo(forwarder.PortForA(), "late");
    EXPECT_EQ(b.Receive(kWaitMs), "late");
    EXPECT_GE(Clock::now() - sentAt, std::chrono::milliseconds(40));
    // The other direction is not delayed and passes while nothing waits.
    b.SendTo(forwarder.PortForB(), "back");
    EXPECT_EQ(a.Receive(kWaitMs), "back");
}

TEST(UdpForwarder, LossDropsDatagramsAndCountsThem)
{
    End a;
    End b;
    impairment::Settings lossy;
    lossy.lossRate = 1.0;
    impairment::UdpForwarder forwarder(lossy, impairment::Settings{}, 5);
    ASSERT_TRUE(forwarder.Start(Loopback(a.port), Loopback(b.port)));
    a.SendTo(forwarder.PortForA(), "gone");
    b.SendTo(forwarder.PortForB(), "kept");
    EXPECT_EQ(a.Receive(kWaitMs), "kept");  // the forwarder has handled both by now
    EXPECT_EQ(b.Receive(50), "");
    forwarder.Stop();
    EXPECT_EQ(forwarder.CountToB().offered, 1u);
    EXPECT_EQ(forwarder.CountToB().lost, 1u);
}

// An idle forwarder sleeps without a time-out; Stop must still end it (a
// hang here fails the test by its time limit).
TEST(UdpForwarder, StopsWhileIdleAndTwice)
{
    End a;
    End b;
    impairment::UdpForwarder forwarder(impairment::Settings{}, impairment::Settings{}, 1);
    ASSERT_TRUE(forwarder.Start(Loopback(a.port), Loopback(b.port)));
    // One datagram through: the thread runs and then waits for the next.
    a.SendTo(forwarder.PortForA(), "one");
    EXPECT_EQ(b.Receive(kWaitMs), "one");
    forwarder.Stop();
    forwarder.Stop();
    // A started forwarder keeps its sockets: a second start is refused.
    EXPECT_FALSE(forwarder.Start(Loopback(a.port), Loopback(b.port)));
}

}  // namespace
