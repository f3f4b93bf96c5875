// One measurement: ten ICMP echoes to the gateway, half the mean round trip.
// The echo goes out on a datagram ICMP socket where net.ipv4.ping_group_range
// allows it, otherwise on a raw ICMP socket (root or CAP_NET_RAW). A datagram
// socket delivers the ICMP message alone and the kernel sets its identifier;
// a raw socket delivers the IPv4 header too, and every ICMP message of the
// machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "discovery/probe/rtc_ping_internal.h"
#include "support/kavo_socket.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"

namespace {

// Datagrams read for one echo before it is given up: a raw socket also
// sees the request itself (on loopback) and other programs' ICMP.
constexpr uint32_t kMaxReadsPerEcho = 16;

const RtcPingOsOps kPlatformOps = {OS_Socket, OS_SetSockOpt, OS_CloseSocket, OS_SendTo, OS_Recvfrom};
std::atomic<const RtcPingOsOps *> g_ops{&kPlatformOps};

bool IsTimeout(int err) { return err == ETIMEDOUT || err == EAGAIN || err == EWOULDBLOCK; }

struct PingSocket {
    int32_t fd = -1;
    uint32_t raw = 0;
};

// A datagram ICMP socket, or a raw one when datagram ones are not allowed.
bool OpenPingSocket(const RtcPingOsOps *ops, PingSocket *out)
{
    out->fd = ops->socketFn(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    out->raw = 0;
    if (out->fd < 0) {
        out->fd = ops->socketFn(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        out->raw = 1;
    }
    return out->fd >= 0;
}

bool SetTimeouts(const RtcPingOsOps *ops, int32_t fd)
{
    uint32_t ms = RtcPingSocketTimeoutMs();
    struct timeval tv = {};
    tv.tv_sec = static_cast<time_t>(ms / 1000U);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000U) * 1000U);
    int32_t ret = ops->setSockOpt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    if (ret != 0) {
        RTC_LOG_ERR("err>rtp SO_RCVTIMEO :Ret(%d)", ret);
        return false;
    }
    ret = ops->setSockOpt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    if (ret != 0) {
        RTC_LOG_ERR("err>rtcp SO_SNDTIMEO :Ret(%d)", ret);
        return false;
    }
    return true;
}

// The identifier replies carry: ours on a raw socket, the kernel's (the
// socket's bound "port") on a datagram socket, read once it has sent.
void LearnIdentifier(const PingSocket &sock, const uint8_t *packet, RtcPingExpect *expect)
{
    if (sock.raw != 0) {
        std::memcpy(&expect->identifier, packet + 4, sizeof(expect->identifier));
        expect->checkIdentifier = 1;
        return;
    }
    struct sockaddr_in local = {};
    socklen_t len = sizeof(local);
    if (KAVO_GetSockName(sock.fd, reinterpret_cast<struct sockaddr *>(&local), &len) == 0 &&
        local.sin_family == AF_INET) {
        expect->identifier = local.sin_port;
        expect->checkIdentifier = 1;
    }
    // Otherwise the kernel's own filter stands: a datagram ICMP socket only
    // receives replies carrying its identifier.
}

enum class EchoResult { kReply, kTimeout, kOther };

// The longest a wait for an answer goes without looking whether the
// thread was asked to stop.
constexpr int kStopCheckMs = 50;

enum class Readable { kYes, kTimeout, kStopped };

// Waits until the socket holds a datagram, at most the socket's receive
// time-out, in slices that end early once RtcPingUninit asked the thread to
// stop: a gateway that never answers no longer holds the service's stop
// for the rest of the time-out. A descriptor poll cannot watch (a test's
// fake socket) counts as readable: the receive call then waits as before.
Readable WaitReadable(int32_t fd)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(RtcPingSocketTimeoutMs());
    for (;;) {
        if (RtcPingStopRequested() != 0) {
            return Readable::kStopped;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return Readable::kTimeout;
        }
        struct pollfd watch = {};
        watch.fd = fd;
        watch.events = POLLIN;
        const int32_t ready = KAVO_Poll(&watch, 1, static_cast<int32_t>(std::min<long long>(left, kStopCheckMs)));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready != 0) {
            return Readable::kYes;  // a datagram, an error or a descriptor poll cannot watch
        }
    }
}

// Reads until an answer of this measurement, a time-out, a receive error
// or a stop request.
EchoResult AwaitReply(const RtcPingOsOps *ops, const PingSocket &sock, const RtcPingExpect &expect,
                      uint32_t *answered, uint32_t *rtt)
{
    uint8_t buf[RTC_PING_RECV_LEN];
    for (uint32_t reads = 0; reads < kMaxReadsPerEcho; ++reads) {
        const Readable readable = WaitReadable(sock.fd);
        if (readable == Readable::kStopped) {
            return EchoResult::kOther;
        }
        if (readable == Readable::kTimeout) {
            RTC_LOG_INF("RtcPingGetRtt OS_Recvfrom time out, err:%d", EAGAIN);
            return EchoResult::kTimeout;
        }
        struct sockaddr_in from = {};
        socklen_t fromLen = sizeof(from);
        ssize_t n = ops->recvFrom(sock.fd, buf, sizeof(buf), 0, reinterpret_cast<struct sockaddr *>(&from), &fromLen);
        if (n < 0) {
            int err = errno;
            if (IsTimeout(err)) {
                // No answer in time (a gateway that does not answer pings):
                // the probe's own result, not a failure.
                RTC_LOG_INF("RtcPingGetRtt OS_Recvfrom time out, err:%d", err);
                return EchoResult::kTimeout;
            }
            RTC_LOG_ERR("OS_Recvfrom failed err:%d!", err);
            return EchoResult::kOther;
        }
        uint16_t seq = 0;
        if (RtcPingParseIcmpHeader(buf, static_cast<uint32_t>(n), &from, &expect, rtt, &seq) != 0) {
            continue;
        }
        // A duplicate of an answered echo counts once.
        uint32_t bit = 1U << seq;
        if ((*answered & bit) != 0) {
            continue;
        }
        *answered |= bit;
        return EchoResult::kReply;
    }
    return EchoResult::kOther;
}

}  // namespace

extern "C" {

int32_t OS_Socket(int32_t family, int32_t type, int32_t protocol) { return KAVO_Socket(family, type, protocol); }

int32_t OS_SetSockOpt(int32_t fd, int32_t level, int32_t option, const void *value, socklen_t length)
{
    return setsockopt(fd, level, option, value, length);
}

int32_t OS_CloseSocket(int32_t fd) { return KAVO_CloseSocket(fd); }

ssize_t OS_SendTo(int32_t fd, const void *data, size_t length, int32_t flags, const struct sockaddr *to,
                  socklen_t toLength)
{
    return sendto(fd, data, length, flags, to, toLength);
}

ssize_t OS_Recvfrom(int32_t fd, void *data, size_t length, int32_t flags, struct sockaddr *from,
                    socklen_t *fromLength)
{
    return recvfrom(fd, data, length, flags, from, fromLength);
}

void RtcPingSetOsOps(const RtcPingOsOps *ops) { g_ops.store(ops != nullptr ? ops : &kPlatformOps); }

uint32_t RtcPingGetRtt(const char *gateway, int32_t *rtt)
{
    if (gateway == nullptr || rtt == nullptr) {
        RTC_LOG_ERR("RtcPingGetRtt param is error");
        return 1;
    }
    struct sockaddr_in dest = {};
    dest.sin_family = AF_INET;
    if (inet_pton(AF_INET, gateway, &dest.sin_addr) != 1) {
        RTC_LOG_ERR("RtcPingGetRtt gateway is not an IPv4 address");
        return 1;
    }
    const RtcPingOsOps *ops = g_ops.load();
    (void)KAVO_SocketInit();
    PingSocket sock;
    if (!OpenPingSocket(ops, &sock)) {
        RTC_LOG_ERR("RtcPingGetRtt create socket pingSocket:%d err:%d!", sock.fd, errno);
        return KAVO_SocketUninit(1);
    }
    if (!SetTimeouts(ops, sock.fd)) {
        (void)ops->closeSocket(sock.fd);
        return KAVO_SocketUninit(1);
    }
    uint8_t packet[RTC_PING_PACKET_LEN];
    RtcPingFillIcmpData(packet);
    RtcPingExpect expect = {sock.raw, 0, 0, 0};
    uint32_t answered = 0;
    uint32_t replies = 0;
    uint32_t timeouts = 0;
    uint64_t sum = 0;
    for (uint16_t seq = 0; seq < RTC_PING_ECHO_COUNT && RtcPingStopRequested() == 0; ++seq) {
        RtcPingStampIcmpData(packet, seq, KAVO_GetUpTimeMs());
        ssize_t sent = ops->sendTo(sock.fd, packet, sizeof(packet), 0, reinterpret_cast<struct sockaddr *>(&dest),
                                   sizeof(dest));
        if (sent < 0) {
            int err = errno;
            RTC_LOG_ERR("OS_SendTo failed! err:%d", err);
            if (err == ETIMEDOUT) {
                RTC_LOG_ERR("RtcPingGetRtt sddress unreachable!");
                (void)ops->closeSocket(sock.fd);
                return KAVO_SocketUninit(1);
            }
            continue;
        }
        if (seq == 0) {
            LearnIdentifier(sock, packet, &expect);
        }
        expect.sentCount = static_cast<uint16_t>(seq + 1U);
        uint32_t one = 0;
        switch (AwaitReply(ops, sock, expect, &answered, &one)) {
            case EchoResult::kReply:
                sum += one;
                ++replies;
                break;
            case EchoResult::kTimeout:
                ++timeouts;
                break;
            case EchoResult::kOther:
                break;
        }
    }
    double value = 0.0;
    if (timeouts == RTC_PING_ECHO_COUNT) {
        value = -1.0;
    } else if (replies != 0) {
        value = (static_cast<double>(sum) / replies) / 2.0;
    }
    RTC_LOG_DBG("pingInfo gatewayRtt: %.2f", value);
    *rtt = static_cast<int32_t>(value);
    (void)ops->closeSocket(sock.fd);
    (void)KAVO_SocketUninit(0);
    return 0;
}

}  // extern "C"
