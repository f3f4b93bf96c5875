/* The device and the application on Linux. */
#import "dodada/objc/platform/VLLinuxDevice.h"

#include <sys/utsname.h>
#include <unistd.h>

NSString *const VLLinuxStatusBarOrientationDidChangeNotification = @"VLLinuxStatusBarOrientationDidChangeNotification";

static VLLinuxDevice *g_currentDevice = nil;
static VLLinuxApplication *g_sharedApplication = nil;

@implementation VLLinuxDevice
@synthesize systemName = _systemName;
@synthesize systemVersion = _systemVersion;
@synthesize name = _name;
@synthesize machine = _machine;
@synthesize orientation = _orientation;
@synthesize hasGpuDevice = _hasGpuDevice;

+ (VLLinuxDevice *)currentDevice
{
    @synchronized(self) {
        if (g_currentDevice == nil) {
            g_currentDevice = [[VLLinuxDevice alloc] init];
        }
        return g_currentDevice;
    }
}

+ (void)resetCurrentDevice
{
    @synchronized(self) {
        [g_currentDevice release];
        g_currentDevice = nil;
    }
}

- (instancetype)init
{
    self = [super init];
    if (self != nil) {
        struct utsname u;
        if (uname(&u) == 0) {
            _systemName = [[NSString alloc] initWithUTF8String:u.sysname];
            _systemVersion = [[NSString alloc] initWithUTF8String:u.release];
            _machine = [[NSString alloc] initWithUTF8String:u.machine];
        }
        char host[256] = {0};
        if (gethostname(host, sizeof(host) - 1) == 0) {
            _name = [[NSString alloc] initWithUTF8String:host];
        }
        _orientationHistory = [[NSMutableArray alloc] init];
    }
    return self;
}

- (void)dealloc
{
    [_systemName release];
    [_systemVersion release];
    [_name release];
    [_machine release];
    [_orientationHistory release];
    [super dealloc];
}

- (void)setOrientation:(NSInteger)orientation
{
    _orientation = orientation;
    [_orientationHistory addObject:[NSNumber numberWithInteger:orientation]];
}

- (NSArray *)orientationHistory
{
    return [NSArray arrayWithArray:_orientationHistory];
}
@end

@implementation VLLinuxApplication
@synthesize applicationState = _applicationState;

+ (VLLinuxApplication *)sharedApplication
{
    @synchronized(self) {
        if (g_sharedApplication == nil) {
            g_sharedApplication = [[VLLinuxApplication alloc] init];
        }
        return g_sharedApplication;
    }
}

+ (void)resetSharedApplication
{
    @synchronized(self) {
        [g_sharedApplication release];
        g_sharedApplication = nil;
    }
}

- (instancetype)init
{
    self = [super init];
    if (self != nil) {
        _statusBarOrientation = 1;
    }
    return self;
}

- (NSInteger)statusBarOrientation
{
    return _statusBarOrientation;
}

- (void)setStatusBarOrientation:(NSInteger)orientation
{
    if (orientation == _statusBarOrientation) {
        return;
    }
    _statusBarOrientation = orientation;
    [[NSNotificationCenter defaultCenter] postNotificationName:VLLinuxStatusBarOrientationDidChangeNotification
                                                        object:self];
}
@end
