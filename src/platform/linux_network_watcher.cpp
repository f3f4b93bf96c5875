#include "platform/linux_network_watcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "dodada/vl_rtc_api.h"
#include "platform/linux_network.h"
#include "platform/rtc_platform_reports.h"
#include "support/rtc_log.h"

namespace {

struct Watcher {
    std::thread thread;
    int wake = -1;     // eventfd: 1 looks again, a large value stops
    int netlink = -1;
};

constexpr uint64_t kLook = 1;
constexpr uint64_t kStop = 1ULL << 32;

std::mutex g_mutex;  // start and stop
Watcher g_watcher;
std::atomic<int> g_running{0};
std::mutex g_reportMutex;
std::function<void(int32_t)> g_report;
std::function<void()> g_listener;
// The running watcher tells only the listener: it was started for it.
bool g_listenOnly = false;

void Report(int32_t status)
{
    std::function<void(int32_t)> report;
    {
        std::lock_guard<std::mutex> lock(g_reportMutex);
        report = g_report;
    }
    if (report) {
        report(status);
    } else {
        (void)RTC_PLATFORM_REPORT(VL_RTC_NetworkChanged)(status);
    }
}

void Look(VRTCNetworkWatch &watch, bool report)
{
    const std::vector<int32_t> statuses = watch.OnChange(VRTCListInterfaces());
    if (report) {
        for (int32_t status : statuses) {
            Report(status);
        }
    }
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(g_reportMutex);
        listener = g_listener;
    }
    if (listener) {
        listener();
    }
}

void Run(int wake, int netlink, VRTCNetworkWatch watch, bool report)
{
    char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{wake, POLLIN, 0}, {netlink, POLLIN, 0}};
        const int n = poll(fds, netlink >= 0 ? 2 : 1, -1);
        if (n < 0) {
            continue;
        }
        bool look = false;
        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t value = 0;
            if (read(wake, &value, sizeof(value)) == static_cast<ssize_t>(sizeof(value))) {
                if (value >= kStop) {
                    return;
                }
                look = true;
            }
        }
        if (netlink >= 0 && (fds[1].revents & POLLIN) != 0) {
            // Any link or address message: the list is read again whole.
            look = recv(netlink, buffer, sizeof(buffer), MSG_DONTWAIT) > 0 || look;
        }
        if (look) {
            Look(watch, report);
        }
    }
}

void StopLocked()
{
    if (!g_watcher.thread.joinable()) {
        return;
    }
    const uint64_t stop = kStop;
    (void)!write(g_watcher.wake, &stop, sizeof(stop));
    g_watcher.thread.join();
    close(g_watcher.wake);
    if (g_watcher.netlink >= 0) {
        close(g_watcher.netlink);
    }
    g_watcher = Watcher{};
    g_running = 0;
    g_listenOnly = false;
}

// A watcher still running when the process ends (an engine never
// released) is stopped rather than left to end the process.
struct StopAtExit {
    ~StopAtExit()
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        StopLocked();
    }
} g_stopAtExit;

void StartLocked(bool report)
{
    StopLocked();
    const int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        RTC_LOG_ERR("network watch not started: no eventfd");
        return;
    }
    int netlink = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlink >= 0) {
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
        if (bind(netlink, reinterpret_cast<const sockaddr *>(&local), sizeof(local)) != 0) {
            close(netlink);
            netlink = -1;
        }
    }
    if (netlink < 0) {
        RTC_LOG_WARN("network watch without netlink: changes are not seen");
    }
    g_watcher.wake = wake;
    g_watcher.netlink = netlink;
    // The first look happens before the thread runs: it only stores what
    // the network is now.
    VRTCNetworkWatch watch;
    (void)watch.OnChange(VRTCListInterfaces());
    g_watcher.thread = std::thread(Run, wake, netlink, watch, report);
    g_running = 1;
    g_listenOnly = !report;
}

}  // namespace

void VRTCNetworkWatcherStart()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    StartLocked(true);
}

void VRTCNetworkWatcherStop()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    StopLocked();
    bool listening = false;
    {
        std::lock_guard<std::mutex> reportLock(g_reportMutex);
        listening = static_cast<bool>(g_listener);
    }
    if (listening) {
        // The listener's watch goes on without reports.
        StartLocked(false);
    }
}

int VRTCNetworkWatcherCount()
{
    return g_running.load();
}

int VRTCNetworkWatcherReports()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_watcher.thread.joinable() && !g_listenOnly ? 1 : 0;
}

void VRTCNetworkWatcherPoke()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_watcher.wake >= 0) {
        const uint64_t look = kLook;
        (void)!write(g_watcher.wake, &look, sizeof(look));
    }
}

void VRTCNetworkWatcherSetReport(std::function<void(int32_t)> report)
{
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_report = std::move(report);
}

void VRTCNetworkWatcherListen(std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const bool listen = static_cast<bool>(listener);
    {
        std::lock_guard<std::mutex> reportLock(g_reportMutex);
        g_listener = std::move(listener);
    }
    if (listen && !g_watcher.thread.joinable()) {
        StartLocked(false);
    } else if (!listen && g_listenOnly) {
        StopLocked();
    }
}
