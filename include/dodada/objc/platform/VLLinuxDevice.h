/* The device and the application as the interface sees them on Linux.
 * The device's names come from uname and the host name; its orientation is
 * a plain value set by key-value coding (key "orientation"), as a phone's
 * would be; whether a GPU device exists for the render layer is a flag
 * (none by default). The application's status-bar orientation (1 portrait,
 * 2 upside down, 3 landscape right, 4 landscape left) and state (0 active,
 * 1 inactive, 2 background) are fed by whoever owns the window; a change
 * of the orientation posts VLLinuxStatusBarOrientationDidChangeNotification
 * on the thread that made it. Main thread only. */
#ifndef DODADA_OBJC_PLATFORM_VLLINUXDEVICE_H
#define DODADA_OBJC_PLATFORM_VLLINUXDEVICE_H

#import <Foundation/Foundation.h>

extern NSString *const VLLinuxStatusBarOrientationDidChangeNotification;

@interface VLLinuxDevice : NSObject {
@protected
    NSString *_systemName;
    NSString *_systemVersion;
    NSString *_name;
    NSString *_machine;
    NSInteger _orientation;
    NSMutableArray *_orientationHistory;
    BOOL _hasGpuDevice;
}
/* The process's device, made on first use from this machine. */
+ (VLLinuxDevice *)currentDevice;
/* Forgets the process's device; the next currentDevice reads the machine again. */
+ (void)resetCurrentDevice;
@property (nonatomic, copy) NSString *systemName;    /* uname sysname */
@property (nonatomic, copy) NSString *systemVersion; /* uname release */
@property (nonatomic, copy) NSString *name;          /* host name */
@property (nonatomic, copy) NSString *machine;       /* uname machine */
@property (nonatomic, assign) NSInteger orientation;
/* Every orientation set, oldest first (NSNumber). */
@property (nonatomic, readonly) NSArray *orientationHistory;
@property (nonatomic, assign) BOOL hasGpuDevice;
@end

@interface VLLinuxApplication : NSObject {
@protected
    NSInteger _statusBarOrientation;
    NSInteger _applicationState;
}
+ (VLLinuxApplication *)sharedApplication;
/* Portrait and active again (tests). */
+ (void)resetSharedApplication;
@property (nonatomic, assign) NSInteger statusBarOrientation;
@property (nonatomic, assign) NSInteger applicationState;
@end

#endif
