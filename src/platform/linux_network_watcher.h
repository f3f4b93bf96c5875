/* The network watch of the Linux platform: a thread on a netlink route
 * socket (link and IPv4 address changes) that applies the glue's change
 * rule (VRTCNetworkWatch) to the interface list after each change and
 * reports the results (by default to VL_RTC_NetworkChanged). One watcher
 * runs per platform object. */
#ifndef DODADA_PLATFORM_LINUX_NETWORK_WATCHER_H
#define DODADA_PLATFORM_LINUX_NETWORK_WATCHER_H

#include <cstdint>
#include <functional>

/* Starts the watcher (stopping a running one first); the first look at the
 * interfaces only stores the address and status. */
void VRTCNetworkWatcherStart();
/* Stops it and waits for its thread; nothing when none runs. */
void VRTCNetworkWatcherStop();
/* Watchers running (0 or 1). */
int VRTCNetworkWatcherCount();
/* Makes the watcher look at the interfaces as after a change (tests). */
void VRTCNetworkWatcherPoke();
/* Where reports go; null restores VL_RTC_NetworkChanged. */
void VRTCNetworkWatcherSetReport(std::function<void(int32_t)> report);

#endif
