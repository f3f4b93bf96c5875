/* The network as the interface sees it on Linux.
 *
 * VLLinuxInterfaces: the IPv4 interfaces (name, address) under the names
 * the interface's rules expect: tunnels as "vpn", wired and wireless
 * interfaces as "en0".., mobile broadband as "pdp_ip0".. (the platform's
 * own naming); a list can be installed instead (tests, applications that
 * know better).
 *
 * VLLinuxReachability: statuses 0 not reachable, 1 Wi-Fi (any wired or
 * wireless interface here), 2 cellular (mobile broadband), read from the
 * interfaces unless a status was fed. A monitor that started its notifier
 * gets VLLinuxReachabilityChangedNotification (object: the monitor) on the
 * main run loop after every network change the platform's network watcher
 * sees (a link or IPv4 address coming or going) and after every fed
 * status: each is a network change (a new network may keep the status).
 * While a notifier runs, so does the watcher (a thread on a netlink
 * socket); it ends with the last stopNotifier.
 *
 * VLLinuxTelephony: there is no telephony here; the carrier and the radio
 * access technology are nil unless fed. */
#ifndef DODADA_OBJC_PLATFORM_VLLINUXNETWORK_H
#define DODADA_OBJC_PLATFORM_VLLINUXNETWORK_H

#import <Foundation/Foundation.h>

extern NSString *const VLLinuxReachabilityChangedNotification;

enum {
    VLLinuxNotReachable = 0,
    VLLinuxReachableViaWiFi = 1,
    VLLinuxReachableViaWWAN = 2,
};

@interface VLLinuxInterfaces : NSObject
/* Array of two-string arrays (name, dotted address); nil when the list
 * cannot be read. */
+ (NSArray *)interfaceList;
/* Installs a list (nil: this machine's again). */
+ (void)setInterfaceList:(NSArray *)list;
@end

@interface VLLinuxReachability : NSObject {
@protected
    NSString *_hostName;
    NSInteger _lastStatus;
    BOOL _notifying;
}
+ (instancetype)reachabilityWithHostName:(NSString *)hostName;
+ (instancetype)reachabilityForInternetConnection;
/* Feeds the status every monitor reports (a negative value: read the
 * interfaces again) and tells the notifying monitors on the main run loop. */
+ (void)feedStatus:(NSInteger)status;
- (NSInteger)currentReachabilityStatus;
/* Holds the monitor (retained) until stopNotifier. */
- (BOOL)startNotifier;
- (void)stopNotifier;
@end

@interface VLLinuxTelephony : NSObject
+ (NSString *)currentRadioAccessTechnology;
+ (void)setCurrentRadioAccessTechnology:(NSString *)technology;
/* The carrier's name, and its ISO country code (nil: no carrier). */
+ (NSString *)carrierName;
+ (NSString *)carrierIsoCountryCode;
+ (void)setCarrierName:(NSString *)name isoCountryCode:(NSString *)code;
@end

#endif
