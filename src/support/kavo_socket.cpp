#include "support/kavo_socket.h"

#include "support/securec.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool FdInSetRange(int32_t fd)
{
    return fd >= 0 && fd < FD_SETSIZE;
}

}  // namespace

extern "C" {

int32_t KAVO_SocketInit(void)
{
    return 1;
}

int32_t KAVO_SocketUninit(int32_t value)
{
    return value;
}

int32_t KAVO_Socket(int32_t family, int32_t type, int32_t protocol)
{
    return socket(family, type, protocol);
}

int32_t KAVO_Connect(int32_t fd, const struct sockaddr *addr, socklen_t addrLen)
{
    if (addr == nullptr) {
        return -1;
    }
    return connect(fd, addr, addrLen);
}

int32_t KAVO_CloseSocket(int32_t fd)
{
    return close(fd);
}

int32_t KAVO_Select(int32_t count, fd_set *readSet, fd_set *writeSet, fd_set *errorSet,
                    struct timeval *timeout)
{
    return select(count, readSet, writeSet, errorSet, timeout);
}

int32_t KAVO_Poll(struct pollfd *fds, nfds_t count, int32_t timeoutMs)
{
    return poll(fds, count, timeoutMs);
}

int32_t KAVO_IoctlSocket(int32_t fd, unsigned long request, void *arg)
{
    return ioctl(fd, request, arg);
}

int32_t KAVO_GetSockOpt(int32_t fd, int32_t level, int32_t option, void *value, socklen_t *length)
{
    if (value == nullptr || length == nullptr) {
        return -1;
    }
    return getsockopt(fd, level, option, value, length);
}

int32_t KAVO_GetSockName(int32_t fd, struct sockaddr *addr, socklen_t *length)
{
    if (addr == nullptr || length == nullptr) {
        return -1;
    }
    return getsockname(fd, addr, length);
}

uint32_t KAVO_InetAddr(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    return inet_addr(text);
}

char *KAVO_InetNtoa(uint32_t addr)
{
    struct in_addr in {};
    in.s_addr = addr;
    return inet_ntoa(in);
}

int32_t KAVO_InetPton(int32_t family, const char *text, void *dst, uint32_t dstSize)
{
    if ((family == AF_INET6 && dstSize < sizeof(struct in6_addr)) ||
        (family == AF_INET && dstSize < sizeof(struct in_addr))) {
        return -1;
    }
    if (text == nullptr || dst == nullptr) {
        return 0;
    }
    return inet_pton(family, text, dst);
}

const char *KAVO_InetNtop(int32_t family, const void *addr, char *buffer, socklen_t size)
{
    if (addr == nullptr || buffer == nullptr) {
        return nullptr;
    }
    return inet_ntop(family, addr, buffer, size);
}

void KAVO_FdSet(int32_t fd, fd_set *set)
{
    if (set != nullptr && FdInSetRange(fd)) {
        FD_SET(fd, set);
    }
}

void KAVO_FdClr(int32_t fd, fd_set *set)
{
    if (set != nullptr && FdInSetRange(fd)) {
        FD_CLR(fd, set);
    }
}

int32_t KAVO_FdIsSet(int32_t fd, const fd_set *set)
{
    if (set == nullptr || !FdInSetRange(fd)) {
        return 0;
    }
    return FD_ISSET(fd, set) ? 1 : 0;
}

void KAVO_FdZero(fd_set *set)
{
    if (set != nullptr) {
        (void)memset_s(set, sizeof(*set), 0, sizeof(*set));
    }
}

}  // extern "C"
