/* The network watch of the Linux platform: a thread on a netlink route
 * socket (link and IPv4 address changes) that applies the glue's change
 * rule (VRTCNetworkWatch) to the interface list after each change and
 * reports the results (by default to VL_RTC_NetworkChanged). One watcher
 * runs per platform object. */
#ifndef DODADA_PLATFORM_LINUX_NETWORK_WATCHER_H
#define DODADA_PLATFORM_LINUX_NETWORK_WATCHER_H

#include <cstdint>
#include <functional>

#include "dodada/export.h"

/* Starts the watcher (stopping a running one first); the first look at the
 * interfaces only stores the address and status. */
void VRTCNetworkWatcherStart();
/* Stops it and waits for its thread; nothing when none runs. A listener's
 * watch (see VRTCNetworkWatcherListen) goes on without reports. */
void VRTCNetworkWatcherStop();
/* Watchers running (0 or 1). */
DODADA_API int VRTCNetworkWatcherCount();
/* 1 when the running watcher reports to the service, 0 otherwise. */
DODADA_API int VRTCNetworkWatcherReports();
/* Makes the watcher look at the interfaces as after a change (tests). */
DODADA_API void VRTCNetworkWatcherPoke();
/* Where reports go; null restores VL_RTC_NetworkChanged. */
void VRTCNetworkWatcherSetReport(std::function<void(int32_t)> report);
/* Calls listener on the watcher's thread after every change it looks at
 * (the reachability monitors of the Objective-C interface). With no
 * watcher running, starts one that only tells the listener and reports
 * nothing to the service; a platform object's later start takes it over
 * (keeping the listener). Null drops the listener and stops a watcher
 * that was started for it. */
DODADA_API void VRTCNetworkWatcherListen(std::function<void()> listener);

#endif
