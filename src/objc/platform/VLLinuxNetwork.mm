/* The network on Linux: interfaces, reachability and (absent) telephony. */
#import "dodada/objc/platform/VLLinuxNetwork.h"

#include <map>
#include <string>
#include <vector>

#include "platform/linux_network.h"
#include "platform/linux_network_watcher.h"
#import "objc/vl_objc_main_loop.h"

NSString *const VLLinuxReachabilityChangedNotification = @"VLLinuxReachabilityChangedNotification";

static NSArray *g_interfaceList = nil;
static NSInteger g_fedStatus = -1;
static NSMutableArray *g_notifyingMonitors = nil;
static NSString *g_radioTechnology = nil;
static NSString *g_carrierName = nil;
static NSString *g_carrierIso = nil;

@implementation VLLinuxInterfaces

+ (NSArray *)interfaceList
{
    @synchronized(self) {
        if (g_interfaceList != nil) {
            return [[g_interfaceList retain] autorelease];
        }
    }
    NSMutableArray *list = [NSMutableArray array];
    std::map<std::string, std::string> named = VRTCLocalAddresses(VRTCListInterfaces());
    for (const auto &entry : named) {
        [list addObject:[NSArray arrayWithObjects:[NSString stringWithUTF8String:entry.first.c_str()],
                                                  [NSString stringWithUTF8String:entry.second.c_str()], nil]];
    }
    return list;
}

+ (void)setInterfaceList:(NSArray *)list
{
    @synchronized(self) {
        NSArray *copy = [list copy];
        [g_interfaceList release];
        g_interfaceList = copy;
    }
}
@end

@implementation VLLinuxReachability

+ (instancetype)reachabilityWithHostName:(NSString *)hostName
{
    VLLinuxReachability *monitor = [[self alloc] init];
    monitor->_hostName = [hostName copy];
    monitor->_lastStatus = [monitor currentReachabilityStatus];
    return [monitor autorelease];
}

+ (instancetype)reachabilityForInternetConnection
{
    return [self reachabilityWithHostName:nil];
}

- (void)dealloc
{
    [_hostName release];
    [super dealloc];
}

+ (NSInteger)statusOfInterfaces
{
    std::map<std::string, std::string> named;
    NSArray *list = [VLLinuxInterfaces interfaceList];
    for (NSUInteger i = 0; i < [list count]; ++i) {
        NSArray *entry = [list objectAtIndex:i];
        if ([entry count] == 2) {
            const char *name = [[entry objectAtIndex:0] UTF8String];
            const char *address = [[entry objectAtIndex:1] UTF8String];
            named[name != NULL ? name : ""] = address != NULL ? address : "";
        }
    }
    return VRTCNetworkStatus(named);
}

+ (void)feedStatus:(NSInteger)status
{
    @synchronized(self) {
        g_fedStatus = status;
    }
    VLRunOnMainLoop(self, @selector(tellMonitors), nil);
}

/* The network watcher saw a change (its own thread). */
static void NetworkChanged()
{
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    VLRunOnMainLoop([VLLinuxReachability class], @selector(tellMonitors), nil);
    [pool release];
}

+ (void)tellMonitors
{
    NSArray *monitors = nil;
    @synchronized(self) {
        monitors = [[NSArray alloc] initWithArray:g_notifyingMonitors];
    }
    for (NSUInteger i = 0; i < [monitors count]; ++i) {
        VLLinuxReachability *monitor = [monitors objectAtIndex:i];
        NSInteger status = [monitor currentReachabilityStatus];
        if (monitor->_notifying) {
            monitor->_lastStatus = status;
            [[NSNotificationCenter defaultCenter] postNotificationName:VLLinuxReachabilityChangedNotification
                                                                object:monitor];
        }
    }
    [monitors release];
}

- (NSInteger)currentReachabilityStatus
{
    NSInteger fed;
    @synchronized([VLLinuxReachability class]) {
        fed = g_fedStatus;
    }
    return fed >= 0 ? fed : [VLLinuxReachability statusOfInterfaces];
}

- (BOOL)startNotifier
{
    bool first = false;
    @synchronized([VLLinuxReachability class]) {
        if (g_notifyingMonitors == nil) {
            g_notifyingMonitors = [[NSMutableArray alloc] init];
        }
        if (!_notifying) {
            _notifying = YES;
            _lastStatus = [self currentReachabilityStatus];
            first = [g_notifyingMonitors count] == 0;
            [g_notifyingMonitors addObject:self];
        }
    }
    if (first) {
        // Outside the class lock: the watcher's thread reaches the class.
        VRTCNetworkWatcherListen(&NetworkChanged);
    }
    return YES;
}

- (void)stopNotifier
{
    bool last = false;
    @synchronized([VLLinuxReachability class]) {
        if (_notifying) {
            _notifying = NO;
            [g_notifyingMonitors removeObjectIdenticalTo:self];
            last = [g_notifyingMonitors count] == 0;
        }
    }
    if (last) {
        VRTCNetworkWatcherListen(nullptr);
    }
}
@end

@implementation VLLinuxTelephony

+ (NSString *)currentRadioAccessTechnology
{
    @synchronized(self) {
        return [[g_radioTechnology retain] autorelease];
    }
}

+ (void)setCurrentRadioAccessTechnology:(NSString *)technology
{
    @synchronized(self) {
        NSString *copy = [technology copy];
        [g_radioTechnology release];
        g_radioTechnology = copy;
    }
}

+ (NSString *)carrierName
{
    @synchronized(self) {
        return [[g_carrierName retain] autorelease];
    }
}

+ (NSString *)carrierIsoCountryCode
{
    @synchronized(self) {
        return [[g_carrierIso retain] autorelease];
    }
}

+ (void)setCarrierName:(NSString *)name isoCountryCode:(NSString *)code
{
    @synchronized(self) {
        NSString *n = [name copy];
        NSString *c = [code copy];
        [g_carrierName release];
        [g_carrierIso release];
        g_carrierName = n;
        g_carrierIso = c;
    }
}
@end
