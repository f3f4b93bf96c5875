// Helpers of the resolver's tests: TCP listeners at the probe port on
// loopback addresses, the server-list setting and the test clock.
#ifndef DODADA_TESTS_DISCOVERY_DNS_DNS_TEST_PEERS_H
#define DODADA_TESTS_DISCOVERY_DNS_DNS_TEST_PEERS_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "discovery/dns/dns_types.h"
#include "support/kavo_time.h"

namespace dodada_test {

// Listening TCP sockets on one port at each of the given addresses (IPv4
// dotted or IPv6); g_rtcSignalPort is set to that port.
class ProbeListeners {
public:
    // The first address is bound with port 0, so the system picks a port, and the others must then
    // get that same port. It may be taken at one of them, so the whole set is tried up to 20
    // times. Check Ok() before using the port.
    explicit ProbeListeners(const std::vector<std::string> &ips)
    {
        for (int attempt = 0; attempt < 20 && !ok_; ++attempt) {
            // Drops the listeners of a failed try; the next one starts again from port 0 and can
            // get another port.
            Close();
            ok_ = true;
            uint16_t port = 0;
            for (const std::string &ip : ips) {
                // Listen fills in port on the first address, and from then on it is a fixed
                // request.
                const int fd = Listen(ip, &port);
                if (fd < 0) {
                    ok_ = false;
                    break;
                }
                fds_[ip] = fd;
            }
            port_ = port;
        }
        g_rtcSignalPort = port_;
    }
    ~ProbeListeners() { Close(); }
    ProbeListeners(const ProbeListeners &) = delete;
    ProbeListeners &operator=(const ProbeListeners &) = delete;

    bool Ok() const { return ok_; }
    uint16_t Port() const { return port_; }
    // Connections waiting at ip (accepted and closed here).
    int TakeConnections(const std::string &ip)
    {
        int count = 0;
        for (;;) {
            // The listeners are non-blocking, so accept4 fails as soon as no connection is
            // waiting, which ends the loop. A second call therefore counts only connections that
            // came after the first. An ip that was not given to the constructor makes at() throw.
            const int c = accept4(fds_.at(ip), nullptr, nullptr, SOCK_NONBLOCK);
            if (c < 0) {
                return count;
            }
            close(c);
            ++count;
        }
    }

private:
    // Returns a listening descriptor that the caller owns, or -1 with nothing left open. port is
    // read as the wanted port and overwritten only on success.
    static int Listen(const std::string &ip, uint16_t *port)
    {
        const bool v6 = ip.find(':') != std::string::npos;
        const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        sockaddr_storage ss{};
        socklen_t len = 0;
        if (v6) {
            auto *a = reinterpret_cast<sockaddr_in6 *>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(*port);
            inet_pton(AF_INET6, ip.c_str(), &a->sin6_addr);
            len = sizeof(*a);
        } else {
            auto *a = reinterpret_cast<sockaddr_in *>(&ss);
            a->sin_family = AF_INET;
            a->sin_port = htons(*port);
            inet_pton(AF_INET, ip.c_str(), &a->sin_addr);
            len = sizeof(*a);
        }
        // getsockname reads the bound address back into ss, which is how the port chosen for a
        // request of 0 becomes known.
        if (bind(fd, reinterpret_cast<sockaddr *>(&ss), len) != 0 || listen(fd, 16) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len) != 0) {
            close(fd);
            return -1;
        }
        *port = ntohs(v6 ? reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port
                         : reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
        return fd;
    }
    void Close()
    {
        for (auto &entry : fds_) {
            close(entry.second);
        }
        // Close runs before every try and again in the destructor; without the clearing, the same
        // descriptors would be closed twice.
        fds_.clear();
    }

    std::map<std::string, int> fds_;
    uint16_t port_ = 0;
    bool ok_ = false;
};

// A server entry for DNS_Resolve.
inline DNS_IpAddr DnsServer(const std::string &ip, uint16_t port)
{
    // Zeroed first, so the bytes of address that an IPv4 address does not fill are 0.
    DNS_IpAddr addr{};
    if (ip.find(':') != std::string::npos) {
        addr.family = DNS_FAMILY_IPV6;
        inet_pton(AF_INET6, ip.c_str(), addr.address);
    } else {
        addr.family = DNS_FAMILY_IPV4;
        inet_pton(AF_INET, ip.c_str(), addr.address);
    }
    addr.port = port;
    return addr;
}

// The dotted or IPv6 text of an address.
inline std::string AddrText(const DNS_IpAddr &addr)
{
    char text[64] = {0};
    // 64 bytes are enough for any IPv6 text. If the conversion fails, the zeroed buffer gives an
    // empty string.
    inet_ntop(addr.family == DNS_FAMILY_IPV6 ? AF_INET6 : AF_INET, addr.address, text, sizeof(text));
    return text;
}

// The server-list setting for one test.
class ServerSetting {
public:
    explicit ServerSetting(const std::string &value) { setenv("DODADA_DNS_SERVERS", value.c_str(), 1); }
    // Removes the variable instead of restoring an earlier value, so two settings should not
    // overlap.
    ~ServerSetting() { unsetenv("DODADA_DNS_SERVERS"); }
    void Set(const std::string &value) { setenv("DODADA_DNS_SERVERS", value.c_str(), 1); }
};

// The support runtime's wall clock, moved by hand.
class TestWallClock {
public:
    TestWallClock()
    {
        // Set before the hook is installed, so no reader sees the initial 0. Every new clock
        // starts from this same moment.
        now_ms_ = 1'800'000'000'000ULL;
        KAVO_TimeSetTestHooks(&Read, nullptr);
    }
    ~TestWallClock() { KAVO_TimeResetTestHooks(); }
    // 1000ULL makes the product 64 bits wide; a 32-bit one would overflow from 4,294,968 seconds
    // on.
    void AdvanceSec(uint32_t s) { now_ms_ += 1000ULL * s; }

private:
    static uint64_t Read() { return now_ms_.load(); }
    // Static because the hook is a plain function without a context argument, and atomic so that
    // other threads can read the time while a test moves it.
    static inline std::atomic<uint64_t> now_ms_{0};
};

}  // namespace dodada_test

#endif
