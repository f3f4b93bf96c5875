/* Device, motion and network utilities of the Objective-C interface.
 *
 * The shared instances (VLRtcDataManager shareInstance, VLRtcDeviceMotionManager
 * sharedInstance, VLRtcUtils shareUTiles) are made on first use and live for
 * the process. Memory is managed by hand.
 *
 * Threads: VLRtcDeviceMotionManager does its work on the main thread (its
 * start sequence and status-bar reading are performed there, and its
 * delegate is always called there), so the application must run the main
 * run loop. The delegate is not retained: set it to nil (or stop the
 * manager) before releasing it. VLRtcDataManager has no lock: use it from
 * one thread at a time. */
#ifndef DODADA_OBJC_VLRTCUTILS_H
#define DODADA_OBJC_VLRTCUTILS_H

#import <Foundation/Foundation.h>

#import "dodada/objc/platform/VLLinuxView.h"
#include "dodada/rtc_x11_view.h"

@class VLLinuxMotionSource;
@class VLLinuxDeviceMotion;

/* A process-wide key/value store: every instance works on the shared one. */
@interface VLRtcDataManager : NSObject {
@protected
    NSMutableDictionary *_dataDictionary;
}
@property (nonatomic, retain) NSMutableDictionary *dataDictionary;
+ (instancetype)shareInstance;
/* Replaces an earlier value; a nil object or key is ignored. */
- (void)addObject:(id)object key:(id)key;
/* A nil key only logs. */
- (void)removeObjectForKey:(id)key;
- (void)removeAllObject;
- (id)objectForKey:(id)key;
@end

@protocol VLRtcDeviceMotionManagerDelegate <NSObject>
@required
- (void)deviceMotionDeviceOrientationChanged;
@end

/* Follows the device orientation (0 unknown, 1 portrait, 2 upside down,
 * 3 landscape left, 4 landscape right, 5 face up, 6 face down) and turns it
 * into camera and display rotations (steps 0 to 3). */
@interface VLRtcDeviceMotionManager : NSObject {
@protected
    BOOL _isAutoRotation;
    id<VLRtcDeviceMotionManagerDelegate> _delegate;
    VLLinuxMotionSource *_motionManager;
    NSInteger _lastOrientation;
}
@property (nonatomic, assign) BOOL isAutoRotation;
/* Not retained. */
@property (nonatomic, assign) id<VLRtcDeviceMotionManagerDelegate> delegate;
@property (nonatomic, retain) VLLinuxMotionSource *motionManager;
@property (nonatomic, assign) NSInteger lastOrientation;
+ (instancetype)sharedInstance;
/* Performs the start sequence on the main thread and returns at once. */
- (void)startDeviceMotionManager;
/* Stops motion updates and the status-bar observer; caller's thread. */
- (void)stopDeviceMotionManager;
/* Sets lastOrientation from the status bar, on the main thread. */
- (void)adjustCurrentDirection;
/* Judges one motion update; notifies the delegate on a change. */
- (void)currentDeviceOrientation:(VLLinuxDeviceMotion *)motion;
- (void)statusBarOrientationDidChange:(NSNotification *)notification;
- (BOOL)adjustCamerRotation:(NSUInteger *)cameraRotation
            displayRotation:(NSUInteger *)displayRotation
               byCamerIndex:(NSUInteger)cameraIndex;
@end

@interface VLRtcUtils : NSObject {
@protected
    BOOL _isCloseMetal;
}
/* YES (the default) lets VLRtcView use the GPU layer where one exists. */
@property (nonatomic, assign) BOOL isCloseMetal;
+ (instancetype)shareUTiles;
+ (void)setToOrientation:(NSInteger)orientation;
+ (BOOL)runningInBackground;
+ (NSString *)osName;
+ (NSString *)osVersion;
+ (NSString *)carrier;
+ (NSString *)getBundleID;
+ (NSString *)getDeviceName;
+ (NSString *)deviceModel;
+ (NSString *)getNetconnType;
+ (NSString *)getDeviceIPAddress;
+ (NSString *)getLocalIPAddress;
+ (NSDictionary *)allLocalIpAddress;
+ (NSString *)convertJSONWithDic:(id)object;
+ (id)convertDicWithJSON:(NSString *)json;
/* 0 and the NUL-terminated UTF-8 bytes in buffer when they fit below
 * limit; -1 and nothing written otherwise. */
+ (int)copyNSString:(NSString *)string toChar:(char *)buffer limitLen:(int)limit;
/* The render view inside view (made, placed at the back and constrained to
 * cover it on first use); held by view. nil for a nil view. */
+ (VLLinuxView *)addVideoRenderViewTo:(VLLinuxView *)view;
+ (VLLinuxLayoutConstraint *)constraintWithView:(VLLinuxView *)view
                                      superView:(VLLinuxView *)superView
                                      attribute:(NSInteger)attribute;
@end

/* Layout attributes of constraintWithView:superView:attribute:. */
enum {
    VLLayoutAttributeLeft = 1,
    VLLayoutAttributeRight = 2,
    VLLayoutAttributeTop = 3,
    VLLayoutAttributeBottom = 4,
    VLLayoutAttributeWidth = 7,
    VLLayoutAttributeHeight = 8,
};

/* Two beauty settings; nothing in the library reads them. */
@interface VLRTBeautyOptions : NSObject {
@protected
    float _buffingLevel;
    float _complexionAlpha;
}
@property (nonatomic, assign) float buffingLevel;
@property (nonatomic, assign) float complexionAlpha;
@end

/* The render view. Its layer is the GPU layer (VLLinuxGpuLayer) when the
 * shared VLRtcUtils allows it (isCloseMetal), the device has a GPU and its
 * system version reads as at least 8.0; the GL layer (VLLinuxGlLayer)
 * otherwise. */
@interface VLRtcView : VLLinuxView {
@protected
    RtcX11View _x11Record;
    char *_x11DisplayName;
}
+ (Class)layerClass;
/* What the engine is handed for this render view: when its superview
 * stands for an X11 window (x11Window), the window's record
 * (dodada/rtc_x11_view.h), filled now and kept by this view for as long as
 * it lives; this view itself (drawn off-screen) otherwise. */
- (void *)engineView;
@end

#endif
