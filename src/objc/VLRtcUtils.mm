/* Device, motion and network utilities. */
#import "dodada/objc/VLRtcUtils.h"

#import "dodada/objc/VLString.h"
#import "dodada/objc/platform/VLLinuxDevice.h"
#import "dodada/objc/platform/VLLinuxMotionSource.h"
#import "dodada/objc/platform/VLLinuxNetwork.h"
#import "objc/vl_objc_log.h"
#import "objc/vl_objc_raise_guard.h"
#import "objc/vl_objc_main_loop.h"

#include <cstdlib>
#include <cstring>

static VLRtcDataManager *g_dataManager = nil;
static VLRtcDeviceMotionManager *g_motionManager = nil;
static VLRtcUtils *g_utils = nil;

@implementation VLRtcDataManager
@synthesize dataDictionary = _dataDictionary;

+ (instancetype)shareInstance
{
    @synchronized(self) {
        if (g_dataManager == nil) {
            g_dataManager = [[VLRtcDataManager alloc] init];
            [g_dataManager setDataDictionary:[NSMutableDictionary dictionary]];
        }
        return g_dataManager;
    }
}

- (void)dealloc
{
    [_dataDictionary release];
    [super dealloc];
}

- (NSMutableDictionary *)store
{
    return [[VLRtcDataManager shareInstance] dataDictionary];
}

- (void)addObject:(id)object key:(id)key
{
    if (object == nil || key == nil) {
        return;
    }
    [[self store] setObject:object forKey:key];
}

- (void)removeObjectForKey:(id)key
{
    if (key == nil) {
        VL_OBJC_LOG(@"VLRtcDataManager - removeObjectForKey faild by key is nil");
        return;
    }
    [[self store] removeObjectForKey:key];
}

- (void)removeAllObject
{
    [[self store] removeAllObjects];
}

- (id)objectForKey:(id)key
{
    return key != nil ? [[self store] objectForKey:key] : nil;
}
@end

@implementation VLRtcDeviceMotionManager
@synthesize isAutoRotation = _isAutoRotation;
@synthesize delegate = _delegate;
@synthesize motionManager = _motionManager;
@synthesize lastOrientation = _lastOrientation;

+ (instancetype)sharedInstance
{
    @synchronized(self) {
        if (g_motionManager == nil) {
            g_motionManager = [[VLRtcDeviceMotionManager alloc] init];
        }
        return g_motionManager;
    }
}

- (instancetype)init
{
    /* Also run again on a live object (the platform does so on the shared
     * instance): the old motion source is stopped before it is replaced. */
    if (_motionManager == nil) {
        self = [super init];
    }
    if (self != nil) {
        [_motionManager stopDeviceMotionUpdates];
        VLLinuxMotionSource *source = [[VLLinuxMotionSource alloc] init];
        [source setDeviceMotionUpdateInterval:0.5];
        [self setMotionManager:source];
        [source release];
        _lastOrientation = 0;
        _isAutoRotation = NO;
    }
    return self;
}

- (void)dealloc
{
    [_motionManager stopDeviceMotionUpdates];
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [_motionManager release];
    [super dealloc];
}

- (void)startDeviceMotionManager
{
    VLRunOnMainLoop(self, @selector(runStartSequence), nil);
}

- (void)runStartSequence
{
    [self stopDeviceMotionManager];
    if (_isAutoRotation && [_motionManager isDeviceMotionAvailable]) {
        _lastOrientation = 1;
        [_motionManager startDeviceMotionUpdatesWithTarget:self action:@selector(motionUpdate:)];
    }
    VLRunOnMainLoop(self, @selector(observeStatusBar), nil);
}

- (void)observeStatusBar
{
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(statusBarOrientationDidChange:)
                                                 name:VLLinuxStatusBarOrientationDidChangeNotification
                                               object:nil];
}

- (void)motionUpdate:(VLLinuxDeviceMotion *)motion
{
    [self performSelectorOnMainThread:@selector(currentDeviceOrientation:) withObject:motion waitUntilDone:YES];
}

- (void)stopDeviceMotionManager
{
    /* The source forgets its target, so no update reaches this object
     * after it stopped (or was released). */
    if (_motionManager != nil && [_motionManager isDeviceMotionAvailable]) {
        [_motionManager stopDeviceMotionUpdates];
    }
    [[NSNotificationCenter defaultCenter] removeObserver:self];
}

- (void)adjustCurrentDirection
{
    VLRunOnMainLoop(self, @selector(adjustFromStatusBar), nil);
}

- (void)adjustFromStatusBar
{
    switch ([[VLLinuxApplication sharedApplication] statusBarOrientation]) {
    case 0:
    case 1: _lastOrientation = 1; break;
    case 2: _lastOrientation = 2; break;
    case 3: _lastOrientation = 4; break;
    case 4: _lastOrientation = 3; break;
    default: break;
    }
}

- (void)currentDeviceOrientation:(VLLinuxDeviceMotion *)motion
{
    NSInteger orientation = [[VLLinuxApplication sharedApplication] statusBarOrientation];
    if ([_motionManager isDeviceMotionAvailable] && motion != nil) {
        VLLinuxAcceleration g = [motion gravity];
        double ax = fabs(g.x), ay = fabs(g.y), az = fabs(g.z);
        if (ax >= ay && ax >= az) {
            orientation = g.x >= 0 ? 3 : 4;
        } else if (ay > ax && ay > az) {
            orientation = g.y >= 0 ? 2 : 1;
        } else if (az > ax && az > ay) {
            orientation = g.z >= 0 ? 6 : 5;
        }
    }
    if (orientation != _lastOrientation && orientation != 5 && orientation != 6) {
        _lastOrientation = orientation;
        if (_delegate != nil && [_delegate respondsToSelector:@selector(deviceMotionDeviceOrientationChanged)]) {
            [_delegate deviceMotionDeviceOrientationChanged];
        }
    }
}

- (void)statusBarOrientationDidChange:(NSNotification *)notification
{
    if (_delegate != nil && [_delegate respondsToSelector:@selector(deviceMotionDeviceOrientationChanged)]) {
        [_delegate deviceMotionDeviceOrientationChanged];
    }
}

- (BOOL)adjustCamerRotation:(NSUInteger *)cameraRotation
            displayRotation:(NSUInteger *)displayRotation
               byCamerIndex:(NSUInteger)cameraIndex
{
    static const NSUInteger kDisplay[4][4] = {{0, 2, 3, 1}, {2, 0, 1, 3}, {3, 1, 2, 0}, {1, 3, 0, 2}};
    if (cameraRotation == NULL || displayRotation == NULL) {
        return YES;
    }
    const BOOL front = cameraIndex == 1;
    const NSInteger s = [[VLLinuxApplication sharedApplication] statusBarOrientation];
    const NSInteger last = _lastOrientation;
    if (_isAutoRotation && s >= 1 && s <= 4 && last >= 1 && last <= 4) {
        static const NSUInteger kFront[4] = {3, 1, 2, 0};
        static const NSUInteger kBack[4] = {3, 1, 0, 2};
        *cameraRotation = front ? kFront[last - 1] : kBack[last - 1];
        *displayRotation = kDisplay[s - 1][last - 1];
    } else if (!_isAutoRotation && s >= 0 && s <= 4) {
        static const NSUInteger kFront[5] = {3, 3, 1, 0, 2};
        static const NSUInteger kBack[5] = {3, 3, 1, 2, 0};
        *cameraRotation = front ? kFront[s] : kBack[s];
        *displayRotation = 0;
    }
    VL_OBJC_LOG(@"adjust rotation %lu, %lu", (unsigned long)*cameraRotation, (unsigned long)*displayRotation);
    return YES;
}
@end

/* Whether JSON can hold value: dictionaries with string keys, arrays,
 * strings, numbers and null, with a container at the top. */
static BOOL IsJsonValue(id value, BOOL top)
{
    if ([value isKindOfClass:[NSDictionary class]]) {
        NSArray *keys = [value allKeys];
        for (NSUInteger i = 0; i < [keys count]; ++i) {
            id key = [keys objectAtIndex:i];
            if (![key isKindOfClass:[NSString class]] || !IsJsonValue([value objectForKey:key], NO)) {
                return NO;
            }
        }
        return YES;
    }
    if ([value isKindOfClass:[NSArray class]]) {
        for (NSUInteger i = 0; i < [value count]; ++i) {
            if (!IsJsonValue([value objectAtIndex:i], NO)) {
                return NO;
            }
        }
        return YES;
    }
    return !top && ([value isKindOfClass:[NSString class]] || [value isKindOfClass:[NSNumber class]] ||
                    [value isKindOfClass:[NSNull class]]);
}

@implementation VLRtcUtils
@synthesize isCloseMetal = _isCloseMetal;

+ (instancetype)shareUTiles
{
    @synchronized(self) {
        if (g_utils == nil) {
            g_utils = [[VLRtcUtils alloc] init];
            [g_utils setIsCloseMetal:YES];
        }
        return g_utils;
    }
}

+ (void)setToOrientation:(NSInteger)orientation
{
    VLLinuxDevice *device = [VLLinuxDevice currentDevice];
    [device setValue:[NSNumber numberWithInt:0] forKey:@"orientation"];
    [device setValue:[NSNumber numberWithInt:(int)orientation] forKey:@"orientation"];
}

+ (BOOL)runningInBackground
{
    return [[VLLinuxApplication sharedApplication] applicationState] == 2;
}

+ (NSString *)osName
{
    NSString *name = [[VLLinuxDevice currentDevice] systemName];
    return [name length] > 0 ? name : @"iOS";
}

+ (NSString *)osVersion
{
    NSString *version = [[VLLinuxDevice currentDevice] systemVersion];
    return [[self osName] stringByAppendingString:version != nil ? version : @""];
}

+ (NSString *)carrier
{
    NSString *iso = [VLLinuxTelephony carrierIsoCountryCode];
    NSString *name = [VLLinuxTelephony carrierName];
    return ([iso length] > 0 && name != nil) ? name : @"";
}

+ (NSString *)getBundleID
{
    return [[NSBundle mainBundle] bundleIdentifier];
}

+ (NSString *)getDeviceName
{
    return [NSString stringWithFormat:@"%@", [[VLLinuxDevice currentDevice] name]];
}

+ (NSString *)deviceModel
{
    NSString *machine = [[VLLinuxDevice currentDevice] machine];
    if ([machine length] == 0) {
        machine = @"iPhone";
    }
    return [@"Apple-" stringByAppendingString:machine];
}

+ (NSString *)radioTechnologyText:(NSString *)technology
{
    static const char *const kTable[][2] = {
        {"CTRadioAccessTechnologyGPRS", "GPRS"},
        {"CTRadioAccessTechnologyEdge", "2.75G EDGE"},
        {"CTRadioAccessTechnologyWCDMA", "3G"},
        {"CTRadioAccessTechnologyHSDPA", "3.5G HSDPA"},
        {"CTRadioAccessTechnologyHSUPA", "3.5G HSUPA"},
        {"CTRadioAccessTechnologyCDMA1x", "2G"},
        {"CTRadioAccessTechnologyCDMAEVDORev0", "3G"},
        {"CTRadioAccessTechnologyCDMAEVDORevA", "3G"},
        {"CTRadioAccessTechnologyCDMAEVDORevB", "3G"},
        {"CTRadioAccessTechnologyeHRPD", "HRPD"},
        {"CTRadioAccessTechnologyLTE", "4G"},
    };
    const char *key = [technology UTF8String];
    if (key == NULL) {
        return @"";
    }
    for (size_t i = 0; i < sizeof(kTable) / sizeof(kTable[0]); ++i) {
        if (strcmp(key, kTable[i][0]) == 0) {
            return [NSString stringWithUTF8String:kTable[i][1]];
        }
    }
    return @"";
}

+ (NSString *)getNetconnType
{
    NSString *result = @"";
    switch ([[VLLinuxReachability reachabilityWithHostName:@"www.example.com"] currentReachabilityStatus]) {
    case VLLinuxNotReachable: result = @"no network"; break;
    case VLLinuxReachableViaWiFi: result = @"wifi"; break;
    case VLLinuxReachableViaWWAN:
        result = [self radioTechnologyText:[VLLinuxTelephony currentRadioAccessTechnology]];
        break;
    default: break;
    }
    VL_OBJC_LOG(@"getNetconnType :%@", result);
    return result;
}

+ (NSString *)getDeviceIPAddress
{
    return [self getLocalIPAddress];
}

+ (NSString *)getLocalIPAddress
{
    static const char *const kKeys[] = {"vpn", "en0", "en1", "en2", "pdp_ip0", "pdp_ip1", "pdp_ip2", "pdp_ip3"};
    NSDictionary *addresses = [self allLocalIpAddress];
    for (size_t i = 0; i < sizeof(kKeys) / sizeof(kKeys[0]); ++i) {
        NSString *address = [addresses objectForKey:[NSString stringWithUTF8String:kKeys[i]]];
        if ([address length] > 0 && ![address hasPrefix:@"169.254"]) {
            return address;
        }
    }
    VL_OBJC_LOG(@"local ip empty");
    return @"";
}

+ (NSDictionary *)allLocalIpAddress
{
    NSArray *list = [VLLinuxInterfaces interfaceList];
    if (list == nil) {
        return nil;
    }
    NSMutableDictionary *addresses = [NSMutableDictionary dictionary];
    for (NSUInteger i = 0; i < [list count]; ++i) {
        NSArray *entry = [list objectAtIndex:i];
        if ([entry count] != 2) {
            continue;
        }
        NSString *name = [[entry objectAtIndex:0] lowercaseString];
        NSString *address = [entry objectAtIndex:1];
        if ([name length] == 0 || [address length] == 0) {
            continue;
        }
        BOOL tunnel = [name rangeOfString:@"tap"].location != NSNotFound ||
                      [name rangeOfString:@"tun"].location != NSNotFound ||
                      [name rangeOfString:@"ppp"].location != NSNotFound;
        [addresses setObject:address forKey:tunnel ? @"vpn" : name];
    }
    return addresses;
}

+ (NSString *)convertJSONWithDic:(id)object
{
    NSError *error = nil;
    NSData *data = nil;
    /* What JSON cannot hold is an error (GNUstep's serialiser accepts it
     * and writes broken text, or raises). */
    if (IsJsonValue(object, YES)) {
        if (VLObjcRaised([&] {
                data = [NSJSONSerialization dataWithJSONObject:object options:NSJSONWritingPrettyPrinted error:&error];
            })) {
            data = nil;
        }
    }
    if (data == nil || error != nil) {
        return @"字典转JSON出错";
    }
    return [[[NSString alloc] initWithData:data encoding:NSUTF8StringEncoding] autorelease];
}

+ (id)convertDicWithJSON:(NSString *)json
{
    if ([json length] == 0) {
        return nil;
    }
    NSData *data = [json dataUsingEncoding:NSUTF8StringEncoding];
    NSError *error = nil;
    id value = [NSJSONSerialization JSONObjectWithData:data options:NSJSONReadingMutableContainers error:&error];
    return error != nil ? nil : value;
}

+ (int)copyNSString:(NSString *)string toChar:(char *)buffer limitLen:(int)limit
{
    if (string == nil) {
        if (buffer != NULL && limit > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    const char *bytes = [string getCharWithUTF8Encode];
    int length = [string getStringLengthWithUTF8Encode];
    if (buffer == NULL || bytes == NULL || length >= limit) {
        return -1;
    }
    memcpy(buffer, bytes, (size_t)length);
    buffer[length] = '\0';
    return 0;
}

+ (VLLinuxView *)addVideoRenderViewTo:(VLLinuxView *)view
{
    if (view == nil) {
        return nil;
    }
    NSArray *subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; ++i) {
        VLLinuxView *sub = [subviews objectAtIndex:i];
        if ([sub class] == [VLRtcView class]) {
            return sub;
        }
    }
    VLRtcView *render = [[VLRtcView alloc] init];
    [render setTranslatesAutoresizingMaskIntoConstraints:NO];
    [view addSubview:render];
    [view sendSubviewToBack:render];
    const NSInteger attributes[] = {VLLayoutAttributeLeft, VLLayoutAttributeTop, VLLayoutAttributeWidth,
                                    VLLayoutAttributeHeight};
    for (size_t i = 0; i < 4; ++i) {
        [view addConstraint:[self constraintWithView:render superView:view attribute:attributes[i]]];
    }
    [render release];
    return render;
}

+ (VLLinuxLayoutConstraint *)constraintWithView:(VLLinuxView *)view
                                      superView:(VLLinuxView *)superView
                                      attribute:(NSInteger)attribute
{
    return [VLLinuxLayoutConstraint constraintWithItem:view
                                             attribute:attribute
                                                toItem:superView
                                             attribute:attribute
                                            multiplier:1.0
                                              constant:0];
}
@end

@implementation VLRTBeautyOptions
@synthesize buffingLevel = _buffingLevel;
@synthesize complexionAlpha = _complexionAlpha;
@end

@implementation VLRtcView

+ (Class)layerClass
{
    VLLinuxDevice *device = [VLLinuxDevice currentDevice];
    if ([[VLRtcUtils shareUTiles] isCloseMetal] && [device hasGpuDevice] &&
        [[device systemVersion] floatValue] >= 8.0f) {
        return [VLLinuxGpuLayer class];
    }
    return [VLLinuxGlLayer class];
}

- (void)dealloc
{
    free(_x11DisplayName);
    [super dealloc];
}

- (void *)engineView
{
    VLLinuxView *host = [self superview];
    if (host == nil || [host x11Window] == 0) {
        return (void *)self;
    }
    free(_x11DisplayName);
    _x11DisplayName = nullptr;
    NSString *display = [host x11Display];
    if (display != nil) {
        _x11DisplayName = strdup([display UTF8String]);
    }
    (void)memset(&_x11Record, 0, sizeof(_x11Record));
    _x11Record.kind = RTC_VIEW_KIND_X11;
    _x11Record.display = _x11DisplayName;
    _x11Record.window = [host x11Window];
    return &_x11Record;
}
@end
