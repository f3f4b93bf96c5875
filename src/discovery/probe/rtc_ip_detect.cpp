// IP detection: non-blocking TCP connects to up to five addresses at once,
// polled in passes of 500 ms; the first connection that completes without a
// socket error marks its address reachable.
#include "discovery/rtc_ip_detect.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "discovery/dns/dns_types.h"
#include "support/kavo_socket.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kMaxPasses = 6;
constexpr int32_t kPollMs = 500;
constexpr uint16_t kHttpPort = 80;
constexpr size_t kMaxIpChars = 128;

bool ParseIpv4(const char *text, struct in_addr *out)
{
    if (strnlen(text, kMaxIpChars + 1) > kMaxIpChars) {
        return false;
    }
    return inet_pton(AF_INET, text, out) == 1;
}

void CloseProbe(struct pollfd *fd)
{
    if (fd->fd >= 0) {
        (void)KAVO_CloseSocket(fd->fd);
        fd->fd = -1;
    }
}

}  // namespace

extern "C" {

uint32_t RtcIpDetectIpv4(uint32_t mode, int32_t *sock, const char *ip)
{
    struct in_addr addr = {};
    if (sock == nullptr || ip == nullptr) {
        RTC_LOG_ERR("param error");
        return 1;
    }
    if (!ParseIpv4(ip, &addr)) {
        RTC_LOG_ERR("param error");
        return 1;
    }
    uint16_t port = mode == RTC_IP_DETECT_MODE_SIGNAL ? static_cast<uint16_t>(g_rtcSignalPort) : kHttpPort;
    int32_t fd = KAVO_Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0) {
        RTC_LOG_ERR("create socket fail");
        return 1;
    }
    int on = 1;
    if (KAVO_IoctlSocket(fd, FIONBIO, &on) != 0) {
        RTC_LOG_ERR("config KAVO_FIONBIO fail");
        (void)KAVO_CloseSocket(fd);
        return 1;
    }
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr = addr;
    if (KAVO_Connect(fd, reinterpret_cast<struct sockaddr *>(&sa), sizeof(sa)) != 0) {
        int err = errno;
        if (err != EINPROGRESS && err != EAGAIN) {
            // Handed out all the same: the poll reports the failure.
            RTC_LOG_WARN("KAVO_Connect fail, errSocket:%d", err);
        }
    }
    RTC_LOG_DBG("socketId:%d", fd);
    *sock = fd;
    return 0;
}

uint32_t RtcIpDetectIsSuccess(struct pollfd *fds, RtcDomainQueryIpInfo *entries, uint32_t count, uint32_t *active)
{
    if (fds == nullptr || entries == nullptr || active == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (fds[i].fd < 0 || fds[i].revents == 0) {
            continue;
        }
        if ((fds[i].revents & (POLLIN | POLLOUT)) != 0) {
            int err = 0;
            socklen_t len = sizeof(err);
            if (KAVO_GetSockOpt(fds[i].fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
                entries[i].valid = 1;
                return 1;
            }
            RTC_LOG_ERR("socketId: %d error, errorSocket: %u", fds[i].fd, static_cast<unsigned>(err));
        } else {
            RTC_LOG_DBG("poll %d failed, event: %d", fds[i].fd, static_cast<int>(fds[i].revents));
        }
        CloseProbe(&fds[i]);
        if (*active > 0) {
            --*active;
        }
    }
    return 0;
}

uint32_t RtcIpDetect(uint32_t mode, RtcDomainQueryIpInfo *entries, uint32_t count, const volatile int32_t *running)
{
    if (entries == nullptr || count == 0) {
        RTC_LOG_ERR("param error");
        return 1;
    }
    if (count > RTC_IP_DETECT_MAX_ENTRIES) {
        count = RTC_IP_DETECT_MAX_ENTRIES;
    }
    struct pollfd fds[RTC_IP_DETECT_MAX_ENTRIES];
    uint32_t active = 0;
    for (uint32_t i = 0; i < count; ++i) {
        fds[i].fd = -1;
        fds[i].events = POLLIN | POLLOUT;
        fds[i].revents = 0;
        struct in_addr unused = {};
        int32_t fd = -1;
        if (ParseIpv4(entries[i].ip, &unused) && RtcIpDetectIpv4(mode, &fd, entries[i].ip) == 0) {
            fds[i].fd = fd;
            ++active;
        }
    }
    for (uint32_t pass = 0; pass < kMaxPasses && active > 0 && (running == nullptr || *running == 1); ++pass) {
        int32_t ret = KAVO_Poll(fds, count, kPollMs);
        if (ret < 0) {
            RTC_LOG_ERR("poll failed, ret: %d, errno: %d", ret, errno);
            break;
        }
        if (ret > 0 && RtcIpDetectIsSuccess(fds, entries, count, &active) == 1) {
            break;
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        RTC_LOG_DBG("i:%u, NetWorkReachable:%u", i, static_cast<unsigned>(entries[i].valid));
        CloseProbe(&fds[i]);
    }
    return 0;
}

}  // extern "C"
