/* The platform object of the Objective-C interface, and the port that puts
 * it under the C++ engine's platform glue in place of the Linux platform.
 *
 * VRTCPlatformforiOS chooses the default audio route and starts the route
 * control before each join, switches the play-and-record category around
 * calls, reports audio route changes to the engine's event handler
 * (onAudioRouteChange: 0 speaker, 1 receiver, 2 headphones, 3 Bluetooth),
 * reports reachability and local-address changes to the service
 * (VL_RTC_NetworkChanged: a new address reports 0 first, then the status),
 * and keeps the camera rotation in step with the device orientation
 * (VL_RTC_SwitchCamera). Its work on the reachability monitor and the
 * orientation runs on the main run loop, which the application must run.
 *
 * VRTCObjcPlatformInstall() makes the engine's glue use this object: each
 * engine initialisation makes a new one (releasing the old one), and the
 * port's release (engine release) ends it: it stops its observers and its
 * motion manager and drops the reference that kept it alive. The device
 * and resource folders stay the Linux platform's. */
#ifndef DODADA_OBJC_VRTCPLATFORMFORIOS_H
#define DODADA_OBJC_VRTCPLATFORMFORIOS_H

#import <Foundation/Foundation.h>

#include <stdint.h>

#import "dodada/objc/VLRtcUtils.h"
#include "dodada/rtc_api_records.h"

@class VLLinuxReachability;
@class VLRtcAudioRouteControl;

#ifdef __cplusplus
namespace velora {
namespace rtc {
class IVRTCEngineEventHandler;
}  // namespace rtc
}  // namespace velora
typedef velora::rtc::IVRTCEngineEventHandler VRTCObjcEngineHandler;
#else
typedef struct VRTCObjcEngineHandler VRTCObjcEngineHandler;
#endif

/* Where the platform object's reports go: by default the flat functions
 * VL_RTC_NetworkChanged, VL_RTC_SwitchCamera and VL_RTC_SetBasicTrackInfo.
 * A null entry restores its default. */
typedef struct VRTCObjcServiceCalls {
    uint32_t (*networkChanged)(int32_t status);
    uint32_t (*switchCamera)(const RtcSwitchCameraParam *param);
    uint32_t (*setBasicTrackInfo)(const RtcBasicTrackInfo *info);
} VRTCObjcServiceCalls;

#ifdef __cplusplus
extern "C" {
#endif
void VRTCObjcSetServiceCalls(const VRTCObjcServiceCalls *calls);
/* Installs the port (the engine's glue then uses the Objective-C platform). */
void VRTCObjcPlatformInstall(void);
/* Gives the Linux platform back to the glue, ending the current object. */
void VRTCObjcPlatformUninstall(void);
#ifdef __cplusplus
}
#endif

@interface VRTCPlatformforiOS : NSObject <VLRtcDeviceMotionManagerDelegate> {
@protected
    int someVar;
    id _retainSelf;
    NSInteger _defaultMode;
    int _cameraIndex;
    NSInteger _currentNetworkStatus;
    VLLinuxReachability *_hostReachability;
    VLRtcAudioRouteControl *_audioRouteControl;
    VLRtcDeviceMotionManager *_deviceMotionManager;
    VRTCObjcEngineHandler *_engineHandler;
    NSString *_lastLocalIp;
}
@property (nonatomic, assign) int cameraIndex;
@property (nonatomic, assign) NSInteger currentNetworkStatus;
@property (nonatomic, retain) VLLinuxReachability *hostReachability;
@property (nonatomic, retain) VLRtcAudioRouteControl *audioRouteControl;
@property (nonatomic, retain) VLRtcDeviceMotionManager *deviceMotionManager;
/* The handler that gets onAudioRouteChange; not owned. */
@property (nonatomic, assign) VRTCObjcEngineHandler *engineHandler;
/* The platform object currently under the glue, or nil. */
+ (VRTCPlatformforiOS *)current;

/* Keeps the object alive until breakRetainCycly. */
- (void)holdSelf;
- (void)breakRetainCycly;
- (void)setPlatFormInit:(VRTCObjcEngineHandler *)handler;
- (void)startNetworkStatus;
- (void)reachabilityChangedCplus:(NSNotification *)notification;
- (NSMutableDictionary *)allLocalIpAddress;
- (NSString *)getLocalIPAddressCplus;
- (void)initAudioRoute;
- (void)onPlatAudioRouteChange;
- (void)setCategoryPlayAndRec:(BOOL)on;
- (int)isSpeakerphoneEnabled;
- (int)setSpeakerModel:(NSInteger)mode;
- (int)setDefaultSpeakerModel:(NSInteger)mode;
- (void)setDefaultCameraIndex:(int)index;
- (int)switchCamera;
- (void)adjustCameraRotate;
- (int)applyGSensorMode:(NSInteger)mode;
- (void)afterJoinRoom;
- (int)setBasicTrackInfo;
/* Stops observers and the motion manager (the port's release). */
- (void)stop;
+ (const char *)getCharWithUTF8Encode:(NSString *)string;
+ (int)getStringLengthWithUTF8Encode:(NSString *)string;
+ (int)copyNSString:(NSString *)string toChar:(char *)buffer limitLen:(int)limit;
@end

#endif
