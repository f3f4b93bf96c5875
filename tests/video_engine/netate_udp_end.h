// Test helper: a non-blocking UDP socket on 127.0.0.1 with an OS-chosen
// port, for the network adaptation loops over real sockets.
#ifndef DODADA_TESTS_VIDEO_ENGINE_NETATE_UDP_END_H
#define DODADA_TESTS_VIDEO_ENGINE_NETATE_UDP_END_H

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace vme_test {

class UdpEnd {
public:
    UdpEnd()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
        socklen_t length = sizeof(address_);
        EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr *>(&address_), &length), 0);
    }
    ~UdpEnd() { close(fd_); }
    UdpEnd(const UdpEnd &) = delete;
    UdpEnd &operator=(const UdpEnd &) = delete;

    const sockaddr_in &Address() const { return address_; }

    void SendTo(const UdpEnd &to, const std::vector<uint8_t> &data) const { SendTo(to.address_, data); }
    // To a port on 127.0.0.1.
    void SendToPort(uint16_t port, const std::vector<uint8_t> &data) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        SendTo(to, data);
    }
    // Every datagram waiting now.
    std::vector<std::vector<uint8_t>> Receive() const
    {
        std::vector<std::vector<uint8_t>> out;
        uint8_t buffer[2048];
        for (int i = 0; i < 1000; ++i) {
            const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
            if (n <= 0) {
                break;
            }
            out.emplace_back(buffer, buffer + n);
        }
        return out;
    }
    // Waits up to timeoutMs for a datagram to arrive.
    void Wait(int timeoutMs) const
    {
        pollfd fd{fd_, POLLIN, 0};
        (void)poll(&fd, 1, timeoutMs);
    }

private:
    void SendTo(const sockaddr_in &to, const std::vector<uint8_t> &data) const
    {
        // A full socket buffer drops the datagram, as a link would.
        (void)sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
    }

    int fd_ = -1;
    sockaddr_in address_{};
};

}  // namespace vme_test

#endif
