// Loopback UDP helpers of the socket benchmarks: a socket bound to
// 127.0.0.1 on a port the system chooses, and the address it got.
#ifndef DODADA_BENCH_LOOPBACK_UDP_H
#define DODADA_BENCH_LOOPBACK_UDP_H

#include <arpa/inet.h>
#include <sys/socket.h>

namespace dodada_bench {

inline int BoundLoopbackUdp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    return fd;
}

inline sockaddr_in LocalAddressOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return a;
}

}  // namespace dodada_bench

#endif
