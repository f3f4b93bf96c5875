// Loopback helpers for the UDP transport tests: free ports chosen by the
// system, a plain sender socket, and bounded waits.
#ifndef DODADA_TESTS_VIDEO_ENGINE_UDP_TEST_UTIL_H
#define DODADA_TESTS_VIDEO_ENGINE_UDP_TEST_UTIL_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/ioctl.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace vme_test {

// Waits (up to 10 s) until done() holds.
inline bool WaitUntil(const std::function<bool()> &done, int seconds = 10)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline sockaddr_storage LoopbackAddress(const char *ip, uint16_t port)
{
    sockaddr_storage address{};
    if (std::string(ip).find(':') != std::string::npos) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        inet_pton(AF_INET6, ip, &v6->sin6_addr);
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        inet_pton(AF_INET, ip, &v4->sin_addr);
    }
    return address;
}

inline socklen_t AddressLength(const sockaddr_storage &address)
{
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

// A plain UDP socket bound to ip and a system-chosen port.
class PlainSocket {
public:
    explicit PlainSocket(const char *ip = "127.0.0.1", uint16_t port = 0, bool reuse = false)
    {
        sockaddr_storage address = LoopbackAddress(ip, port);
        fd_ = socket(address.ss_family, SOCK_DGRAM, 0);
        const int on = 1;
        if (reuse) {
            setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        }
        bind(fd_, reinterpret_cast<sockaddr *>(&address), AddressLength(address));
        sockaddr_storage bound{};
        socklen_t length = sizeof(bound);
        getsockname(fd_, reinterpret_cast<sockaddr *>(&bound), &length);
        port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                                  : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    }
    ~PlainSocket() { close(fd_); }
    PlainSocket(const PlainSocket &) = delete;
    PlainSocket &operator=(const PlainSocket &) = delete;

    ssize_t SendTo(const char *ip, uint16_t port, const void *data, size_t length) const
    {
        sockaddr_storage to = LoopbackAddress(ip, port);
        return sendto(fd_, data, length, 0, reinterpret_cast<sockaddr *>(&to), AddressLength(to));
    }
    // One datagram, waiting up to 5 s; -1 when none came. fromPort gets the
    // sender's port.
    ssize_t Receive(void *buffer, size_t size, uint16_t *fromPort = nullptr) const
    {
        timeval timeout{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        sockaddr_storage from{};
        socklen_t length = sizeof(from);
        const ssize_t received = recvfrom(fd_, buffer, size, 0, reinterpret_cast<sockaddr *>(&from), &length);
        if (fromPort != nullptr) {
            *fromPort = ntohs(from.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&from)->sin6_port
                                                         : reinterpret_cast<sockaddr_in *>(&from)->sin_port);
        }
        return received;
    }
    int Fd() const { return fd_; }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// Waits until the socket fd has nothing queued (its worker read it).
inline bool WaitDrained(int fd)
{
    return WaitUntil([fd] {
        int pending = 1;
        return ioctl(fd, FIONREAD, &pending) == 0 && pending == 0;
    });
}

// Whether a UDP socket can bind port on wildcard ("0.0.0.0" or "::"), as
// the transport binds its sockets when it is given no address (an IPv6 one
// also takes the IPv4 port).
inline bool WildcardPortFree(const char *wildcard, uint16_t port)
{
    sockaddr_storage address = LoopbackAddress(wildcard, port);
    const int fd = socket(address.ss_family, SOCK_DGRAM, 0);
    if (fd < 0) {
        return address.ss_family == AF_INET6;  // no IPv6 here: nothing to collide with
    }
    const bool free = bind(fd, reinterpret_cast<sockaddr *>(&address), AddressLength(address)) == 0;
    close(fd);
    return free;
}

// A port p with p and p + 1 free on the wildcard addresses of both
// families at the time of the call. Checking 127.0.0.1 alone let an IPv6
// transport's bind fail on a port another program held on another address.
inline uint16_t FreePortPair()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint16_t port = 0;
        {
            PlainSocket probe;
            port = probe.Port();
        }
        if (port == 0 || port >= 65534) {
            continue;
        }
        bool free = true;
        for (const uint16_t p : {port, static_cast<uint16_t>(port + 1)}) {
            free = free && WildcardPortFree("0.0.0.0", p) && WildcardPortFree("::", p);
        }
        if (free) {
            return port;
        }
    }
    return 0;
}

}  // namespace vme_test

#endif
