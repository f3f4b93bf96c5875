/* Device motion on Linux. A machine here has no motion sensor: the source
 * reports device motion as unavailable until someone feeds it gravity
 * (feedGravityX:y:z:, e.g. from an accelerometer driver or a test). While
 * updates run, the latest fed gravity is delivered to the target every
 * deviceMotionUpdateInterval seconds by a timer of the run loop that
 * started them. The target is not retained: stop the updates before
 * releasing it. */
#ifndef DODADA_OBJC_PLATFORM_VLLINUXMOTIONSOURCE_H
#define DODADA_OBJC_PLATFORM_VLLINUXMOTIONSOURCE_H

#import <Foundation/Foundation.h>

typedef struct {
    double x;
    double y;
    double z;
} VLLinuxAcceleration;

/* One motion update: the gravity vector in units of g. */
@interface VLLinuxDeviceMotion : NSObject {
@protected
    VLLinuxAcceleration _gravity;
}
+ (instancetype)motionWithGravityX:(double)x y:(double)y z:(double)z;
@property (nonatomic, assign) VLLinuxAcceleration gravity;
@end

@interface VLLinuxMotionSource : NSObject {
@protected
    double _deviceMotionUpdateInterval;
    BOOL _deviceMotionAvailable;
    id _target;
    SEL _action;
    NSTimer *_timer;
    VLLinuxDeviceMotion *_latest;
}
@property (nonatomic, assign) double deviceMotionUpdateInterval;
/* YES once gravity was fed (or set directly). */
@property (nonatomic, assign, getter=isDeviceMotionAvailable) BOOL deviceMotionAvailable;
@property (nonatomic, readonly, getter=isDeviceMotionActive) BOOL deviceMotionActive;
/* action takes one VLLinuxDeviceMotion. Nothing starts when motion is unavailable. */
- (void)startDeviceMotionUpdatesWithTarget:(id)target action:(SEL)action;
/* Stops the timer and forgets the target. */
- (void)stopDeviceMotionUpdates;
- (void)feedGravityX:(double)x y:(double)y z:(double)z;
@end

#endif
