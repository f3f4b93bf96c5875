// UDP socket wrappers (IPv4 and IPv6 through name resolution).
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os_internal.h"
#include "support/securec.h"

namespace {

// Resolves a host and port through getaddrinfo and wraps the system's socket calls, creating UDP
// sockets only. Both the address builder and create-and-bind use the first resolved entry and free
// the list before they return. The bytes and length that the address builder writes are in the
// form that the bind and connect wrappers take. Those two resolving functions answer -1 on
// failure, the select wrapper returns the raw result, and the other calls on a socket answer 0 or
// an error number.
int32_t Resolve(const char *host, uint16_t port, bool passive, struct addrinfo **result)
{
    char service[8];
    if (snprintf_s(service, sizeof(service), sizeof(service) - 1, "%u", static_cast<unsigned>(port)) < 0) {
        return EAI_SERVICE;
    }
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    return getaddrinfo(host, service, &hints, result);
}

// Takes the result of a system call made just before, because errno means something only directly
// after a failure.
int32_t ErrnoOr0(int ret)
{
    return ret == 0 ? 0 : errno;
}

}  // namespace

int32_t VME_OS_Socket_SockAddrInit(uint8_t *address, uint32_t *length, const char *host, uint16_t port)
{
    struct addrinfo *result = nullptr;
    int32_t ret = Resolve(host, port, false, &result);
    if (ret != 0 || result == nullptr) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR, "VME_OS_Socket_SockAddrInit, getaddrinfo failed, err = %ld, err info: %s",
                static_cast<long>(ret), gai_strerror(ret));
        return -1;
    }
    // Stays -1 unless the copy succeeds, so the list is freed at one place for both outcomes.
    int32_t copied = -1;
    // *length is only written here, not read as a capacity: address must have room for
    // VME_OS_SOCKADDR_LEN bytes.
    if (address != nullptr && length != nullptr &&
        memcpy_s(address, VME_OS_SOCKADDR_LEN, result->ai_addr, result->ai_addrlen) == 0) {
        *length = static_cast<uint32_t>(result->ai_addrlen);
        copied = 0;
    }
    freeaddrinfo(result);
    return copied;
}

int32_t VME_OS_Socket_Creat_Bind(const char *host, uint16_t port)
{
    struct addrinfo *result = nullptr;
    int32_t ret = Resolve(host, port, true, &result);
    if (ret != 0 || result == nullptr) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR, "getaddrinfo failed, err = %ld, err info: %s", static_cast<long>(ret),
                gai_strerror(ret));
        return -1;
    }
    // Family, type and protocol come from the resolved entry, so the host decides between an IPv4
    // and an IPv6 socket.
    int sock = socket(result->ai_family, result->ai_socktype, result->ai_protocol);
    if (sock < 0) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR, "socket failed, err = %ld, err info: %s", static_cast<long>(errno),
                strerror(errno));
        freeaddrinfo(result);
        return -1;
    }
    int reuse = 1;
    // Has to come before bind, which is the call the option affects. A failure is only logged, and
    // bind then decides whether the address can be used.
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR, "VME_OS_Socket_SetSockOpt failed, err = %ld, err info: %s",
                static_cast<long>(errno), strerror(errno));
    }
    if (bind(sock, result->ai_addr, result->ai_addrlen) != 0) {
        // Logged before the close below, which could change errno.
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR, "bind failed, err = %ld, err info: %s", static_cast<long>(errno),
                strerror(errno));
        // The caller gets only -1 and could not close the descriptor itself.
        close(sock);
        sock = -1;
    }
    freeaddrinfo(result);
    return sock;
}

int32_t VME_OS_Socket_Bind(int32_t sock, const uint8_t *address, uint32_t length)
{
    int reuse = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) != 0) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR, "VME_OS_Socket_Bind, setsockopt failed, err = %ld, err info: %s",
                static_cast<long>(errno), strerror(errno));
    }
    return ErrnoOr0(bind(sock, reinterpret_cast<const struct sockaddr *>(address), length));
}

int32_t VME_OS_Socket_Close(int32_t sock)
{
    return ErrnoOr0(close(sock));
}

int32_t VME_OS_Socket_Connect(int32_t sock, const uint8_t *address, uint32_t length)
{
    return ErrnoOr0(connect(sock, reinterpret_cast<const struct sockaddr *>(address), length));
}

int32_t VME_OS_Socket_GetSockOpt(int32_t sock, int32_t level, int32_t option, void *value, uint32_t *length)
{
    // A local socklen_t carries the size in and out, so a null length is accepted and counts as a
    // capacity of 0.
    socklen_t size = length != nullptr ? *length : 0;
    int ret = getsockopt(sock, level, option, value, &size);
    if (length != nullptr) {
        *length = size;
    }
    return ErrnoOr0(ret);
}

int32_t VME_OS_Socket_SetSockOpt(int32_t sock, int32_t level, int32_t option, const void *value, uint32_t length)
{
    return ErrnoOr0(setsockopt(sock, level, option, value, length));
}

int32_t VME_OS_Socket_Send(int32_t sock, const void *data, int32_t *length, int32_t flags)
{
    // A negative length would turn into a huge size_t in the cast below.
    if (length == nullptr || *length < 0) {
        return EINVAL;
    }
    ssize_t sent = send(sock, data, static_cast<size_t>(*length), flags);
    *length = static_cast<int32_t>(sent);
    // Storing the count makes no system call, so errno still belongs to send. On failure *length
    // holds -1.
    return sent < 0 ? errno : 0;
}

int32_t VME_OS_Socket_Recv(int32_t sock, void *buffer, int32_t *length, int32_t flags)
{
    if (length == nullptr || *length < 0) {
        return EINVAL;
    }
    ssize_t got = recv(sock, buffer, static_cast<size_t>(*length), flags);
    *length = static_cast<int32_t>(got);
    // An empty datagram gives 0 as well, with *length set to 0, so callers need to look at both.
    return got < 0 ? errno : 0;
}

int32_t VME_OS_Socket_Select(int32_t highest, fd_set *readSet, fd_set *writeSet, fd_set *errorSet,
                             const VME_OS_SELECT_TIMEOUT *timeout)
{
    // select may change the timeout it is given, so it works on this local copy and the caller's
    // value can be used again.
    struct timeval wait {};
    if (timeout != nullptr) {
        wait.tv_sec = timeout->seconds;
        // 250 milliseconds become 250000 microseconds. Whole seconds belong in the seconds field,
        // which keeps this below one million.
        wait.tv_usec = static_cast<suseconds_t>(timeout->milliseconds) * 1000;
    }
    // highest is passed on unchanged, so it must be the highest descriptor plus one. A null
    // timeout waits without limit.
    return select(highest, readSet, writeSet, errorSet, timeout != nullptr ? &wait : nullptr);
}

void VME_OS_Socket_FdZero(fd_set *set)
{
    FD_ZERO(set);
}

void VME_OS_Socket_FdSet(int32_t sock, fd_set *set)
{
    // FD_SET does not check its index, and a descriptor outside this range would write beyond the
    // set. Such a descriptor is skipped without a result, so it is not watched.
    if (sock >= 0 && sock < FD_SETSIZE) {
        FD_SET(sock, set);
    }
}

void VME_OS_Socket_FdClr(int32_t sock, fd_set *set)
{
    if (sock >= 0 && sock < FD_SETSIZE) {
        FD_CLR(sock, set);
    }
}

int32_t VME_OS_Socket_FdIsSet(int32_t sock, fd_set *set)
{
    // The range test comes first so that FD_ISSET does not read outside the set; a descriptor out
    // of range answers 0.
    return sock >= 0 && sock < FD_SETSIZE && FD_ISSET(sock, set) ? 1 : 0;
}
