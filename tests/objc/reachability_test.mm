/* The reachability monitor over the platform's network watcher: a started
 * notifier runs the watcher, each change the watcher sees reaches the
 * monitor as a notification on the main run loop with the status of the
 * interfaces then, and the last stopped notifier ends the watcher. */
#import "dodada/objc/platform/VLLinuxNetwork.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/linux_network_watcher.h"

#import "objc_test_support.h"

@interface ReachabilityListener : NSObject {
@public
    std::vector<long> *statuses;
}
- (void)changed:(NSNotification *)note;
@end

@implementation ReachabilityListener
- (void)changed:(NSNotification *)note
{
    statuses->push_back((long)[[note object] currentReachabilityStatus]);
}
@end

namespace {

NSArray *List(NSString *name, NSString *address)
{
    if (name == nil) {
        return [NSArray array];
    }
    return [NSArray arrayWithObject:[NSArray arrayWithObjects:name, address, nil]];
}

TEST(Reachability, WatcherChangesReachStartedMonitorsWithTheirStatus)
{
    std::vector<long> statuses;
    ReachabilityListener *listener = [[ReachabilityListener alloc] init];
    listener->statuses = &statuses;
    [[NSNotificationCenter defaultCenter] addObserver:listener
                                             selector:@selector(changed:)
                                                 name:VLLinuxReachabilityChangedNotification
                                               object:nil];
    [VLLinuxInterfaces setInterfaceList:List(@"en0", @"10.0.0.2")];
    VLLinuxReachability *first = [VLLinuxReachability reachabilityForInternetConnection];
    VLLinuxReachability *second = [VLLinuxReachability reachabilityWithHostName:@"example.org"];
    ASSERT_EQ(VRTCNetworkWatcherCount(), 0);
    [first startNotifier];
    [second startNotifier];
    EXPECT_EQ(VRTCNetworkWatcherCount(), 1) << "one watcher for every monitor";
    EXPECT_EQ(VRTCNetworkWatcherReports(), 0) << "the monitors' watch reports nothing to the service";

    struct Step {
        const char *name;
        NSString *interface;
        NSString *address;
        long status;
    } steps[] = {{"mobile broadband only", @"pdp_ip0", @"10.64.0.9", 2},
                 {"no network", nil, nil, 0},
                 {"wired or wireless again", @"en0", @"192.168.1.20", 1}};
    for (const Step &step : steps) {
        statuses.clear();
        [VLLinuxInterfaces setInterfaceList:List(step.interface, step.address)];
        VRTCNetworkWatcherPoke();
        EXPECT_TRUE(RunMainLoopUntil([&] { return statuses.size() >= 2; })) << step.name;
        EXPECT_EQ(statuses, (std::vector<long>{step.status, step.status})) << step.name;
    }

    [first stopNotifier];
    EXPECT_EQ(VRTCNetworkWatcherCount(), 1) << "a monitor still listens";
    [second stopNotifier];
    EXPECT_EQ(VRTCNetworkWatcherCount(), 0);
    [[NSNotificationCenter defaultCenter] removeObserver:listener];
    [listener release];
    [VLLinuxInterfaces setInterfaceList:nil];
}

}  // namespace
