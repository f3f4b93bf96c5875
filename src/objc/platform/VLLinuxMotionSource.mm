/* Device motion on Linux: fed gravity delivered at the update interval. */
#import "dodada/objc/platform/VLLinuxMotionSource.h"

@implementation VLLinuxDeviceMotion
@synthesize gravity = _gravity;

+ (instancetype)motionWithGravityX:(double)x y:(double)y z:(double)z
{
    VLLinuxDeviceMotion *motion = [[self alloc] init];
    VLLinuxAcceleration g = {x, y, z};
    [motion setGravity:g];
    return [motion autorelease];
}
@end

@implementation VLLinuxMotionSource
@synthesize deviceMotionUpdateInterval = _deviceMotionUpdateInterval;
@synthesize deviceMotionAvailable = _deviceMotionAvailable;

- (void)dealloc
{
    [self stopDeviceMotionUpdates];
    [_latest release];
    [super dealloc];
}

- (BOOL)isDeviceMotionActive
{
    return _timer != nil;
}

- (void)startDeviceMotionUpdatesWithTarget:(id)target action:(SEL)action
{
    [self stopDeviceMotionUpdates];
    if (!_deviceMotionAvailable || target == nil) {
        return;
    }
    _target = target;
    _action = action;
    double interval = _deviceMotionUpdateInterval > 0 ? _deviceMotionUpdateInterval : 0.01;
    /* The timer retains the source until stopDeviceMotionUpdates invalidates it. */
    _timer = [[NSTimer scheduledTimerWithTimeInterval:interval
                                               target:self
                                             selector:@selector(deliver:)
                                             userInfo:nil
                                              repeats:YES] retain];
}

- (void)stopDeviceMotionUpdates
{
    _target = nil;
    _action = NULL;
    if (_timer != nil) {
        NSTimer *timer = _timer;
        _timer = nil;
        [timer invalidate];
        [timer release];
    }
}

- (void)feedGravityX:(double)x y:(double)y z:(double)z
{
    [_latest release];
    _latest = [[VLLinuxDeviceMotion motionWithGravityX:x y:y z:z] retain];
    _deviceMotionAvailable = YES;
}

- (void)deliver:(NSTimer *)timer
{
    if (_target != nil && _latest != nil) {
        [_target performSelector:_action withObject:_latest];
    }
}
@end
