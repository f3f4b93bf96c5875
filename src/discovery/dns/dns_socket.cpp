// Sockets of a resolution: UDP sockets connected to the DNS servers and
// non-blocking TCP connection probes on the signalling port.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "discovery/dns/dns_log.h"
#include "discovery/dns/dns_resolver.h"
#include "support/kavo_socket.h"

namespace {

// The port is in host byte order; the callers apply htons. A probe ignores the port of addr, which
// belongs to DNS.
uint16_t PortOf(const DNS_IpAddr *addr, uint32_t mode)
{
    if (mode == DNS_SOCKET_PROBE) {
        return (uint16_t)g_rtcSignalPort;
    }
    return addr->port != 0 ? addr->port : (uint16_t)DNS_DEFAULT_PORT;
}

// Opens the socket of the mode for family; a probe socket is made
// non-blocking. 0, DNS_ERR_SOCKET, or 1 when FIONBIO fails.
uint32_t OpenSocket(int32_t family, uint32_t mode, int32_t *sock)
{
    const int32_t type = mode == DNS_SOCKET_PROBE ? SOCK_STREAM : SOCK_DGRAM;
    // The close-on-exec flag keeps these descriptors out of programs the process starts.
    const int32_t fd = KAVO_Socket(family, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        dnsLog(2, "open socket failed!\r\n");
        return DNS_ERR_SOCKET;
    }
    if (mode == DNS_SOCKET_PROBE) {
        // Must happen before the connect, which would otherwise block the loop that serves all
        // servers and probes. Query sockets stay blocking and are read after a poll reports data.
        int nonBlocking = 1;
        if (KAVO_IoctlSocket(fd, FIONBIO, &nonBlocking) != 0) {
            DNS_SERVICE_LOG(RTC_LOG_ERROR, "config KAVO_FIONBIO fail");
            (void)KAVO_CloseSocket(fd);
            return 1;
        }
    }
    *sock = fd;
    return 0;
}

}  // namespace

extern "C" {

uint32_t DNS_CreatSocketAndConnect(int32_t *sock, const DNS_IpAddr *addr, uint32_t mode)
{
    if (sock == nullptr || addr == nullptr) {
        return DNS_ERR_PARAM;
    }
    // The alternative family values are mapped first, so the branches below need to know only two.
    const uint32_t family = addr->family == DNS_FAMILY_IPV4_ALT   ? DNS_FAMILY_IPV4
                            : addr->family == DNS_FAMILY_IPV6_ALT ? DNS_FAMILY_IPV6
                                                                  : addr->family;
    if (family == DNS_FAMILY_IPV4) {
        int32_t fd = -1;
        const uint32_t ret = OpenSocket(AF_INET, mode, &fd);
        if (ret != 0) {
            return ret;
        }
        struct sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(PortOf(addr, mode));
        // The address bytes are already in network order and are copied unchanged; only the port
        // is converted.
        memcpy(&to.sin_addr, addr->address, 4);
        if (KAVO_Connect(fd, (const struct sockaddr *)&to, sizeof(to)) != 0) {
            const int32_t err = KAVO_GetSockErrno();
            // EINPROGRESS is the normal start of a non-blocking connect. After other errors the
            // socket is still handed out, and for a probe ProbeConnected finds that it has no
            // peer.
            if (err != EINPROGRESS && err != EAGAIN) {
                DNS_SERVICE_LOG(RTC_LOG_INFO, "KAVO_Connect fail, errSocket:%d", err);
            }
        }
        *sock = fd;
        return 0;
    }
    if (family == DNS_FAMILY_IPV6) {
        int32_t fd = -1;
        const uint32_t ret = OpenSocket(AF_INET6, mode, &fd);
        if (ret != 0) {
            return ret;
        }
        struct sockaddr_in6 to {};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(PortOf(addr, mode));
        memcpy(&to.sin6_addr, addr->address, 16);
        // On a UDP socket connect sends nothing; it only fixes the peer, so a failure here is a
        // local one, such as no IPv6 route.
        if (KAVO_Connect(fd, (const struct sockaddr *)&to, sizeof(to)) != 0 &&
            KAVO_GetSockErrno() != EINPROGRESS) {
            dnsLog(2, "connect to server failed!\r\n");
            (void)KAVO_CloseSocket(fd);
            *sock = -1;
            return DNS_ERR_CONNECT;
        }
        *sock = fd;
        return 0;
    }
    // No socket was opened for an unknown family, and *sock keeps its value.
    return DNS_ERR_FAMILY;
}

}  // extern "C"
