/* The platform object of the Objective-C interface and its port under the
 * engine's platform glue. */
#import "dodada/objc/VRTCPlatformforiOS.h"

#import "dodada/objc/VLRtcAudioRoute.h"
#import "dodada/objc/VLString.h"
#import "dodada/objc/platform/VLLinuxNetwork.h"
#import "objc/vl_objc_log.h"
#import "objc/vl_objc_thread_scope.h"
#import "objc/vl_objc_main_loop.h"

#include <cstring>

#include "api/vrtc_platform_adaptor.h"
#include "dodada/rtc/ivrtc_engine_event_handler.h"
#include "dodada/vl_rtc_api.h"

static VRTCObjcServiceCalls g_calls = {VL_RTC_NetworkChanged, VL_RTC_SwitchCamera, VL_RTC_SetBasicTrackInfo};
/* The object under the glue; it keeps itself alive (holdSelf) until the
 * port ends it. */
static VRTCPlatformforiOS *g_current = nil;

extern "C" void VRTCObjcSetServiceCalls(const VRTCObjcServiceCalls *calls)
{
    g_calls.networkChanged = (calls != NULL && calls->networkChanged != NULL) ? calls->networkChanged : VL_RTC_NetworkChanged;
    g_calls.switchCamera = (calls != NULL && calls->switchCamera != NULL) ? calls->switchCamera : VL_RTC_SwitchCamera;
    g_calls.setBasicTrackInfo =
        (calls != NULL && calls->setBasicTrackInfo != NULL) ? calls->setBasicTrackInfo : VL_RTC_SetBasicTrackInfo;
}

@implementation VRTCPlatformforiOS
@synthesize cameraIndex = _cameraIndex;
@synthesize currentNetworkStatus = _currentNetworkStatus;
@synthesize hostReachability = _hostReachability;
@synthesize audioRouteControl = _audioRouteControl;
@synthesize deviceMotionManager = _deviceMotionManager;
@synthesize engineHandler = _engineHandler;

+ (VRTCPlatformforiOS *)current
{
    return g_current;
}

- (instancetype)init
{
    self = [super init];
    if (self != nil) {
        _lastLocalIp = [@"" retain];
    }
    return self;
}

- (void)dealloc
{
    [self stop];
    [_hostReachability release];
    [_audioRouteControl release];
    [_deviceMotionManager release];
    [_lastLocalIp release];
    [super dealloc];
}

- (void)holdSelf
{
    if (_retainSelf == nil) {
        _retainSelf = [self retain];
    }
}

- (void)breakRetainCycly
{
    id held = _retainSelf;
    _retainSelf = nil;
    [held release];
}

- (void)stop
{
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [NSObject cancelPreviousPerformRequestsWithTarget:self];
    [_hostReachability stopNotifier];
    if ([_deviceMotionManager delegate] == self) {
        [_deviceMotionManager setDelegate:nil];
    }
    [_deviceMotionManager stopDeviceMotionManager];
}

- (void)setPlatFormInit:(VRTCObjcEngineHandler *)handler
{
    _engineHandler = handler;
    VLRtcDeviceMotionManager *manager = [VLRtcDeviceMotionManager sharedInstance];
    [manager init];
    [self setDeviceMotionManager:manager];
    [manager setDelegate:self];
    [manager startDeviceMotionManager];
    _cameraIndex = 1;
    [self startNetworkStatus];
    [self applyGSensorMode:1];
}

- (void)startNetworkStatus
{
    VLRunOnMainLoop(self, @selector(watchReachability), nil);
}

- (void)watchReachability
{
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(reachabilityChangedCplus:)
                                                 name:VLLinuxReachabilityChangedNotification
                                               object:nil];
    [self setHostReachability:[VLLinuxReachability reachabilityWithHostName:@"www.example.com"]];
    [_hostReachability startNotifier];
}

- (void)reachabilityChangedCplus:(NSNotification *)notification
{
    NSString *ip = [self getLocalIPAddressCplus];
    if ([_lastLocalIp length] > 0) {
        if (![ip isEqualToString:_lastLocalIp]) {
            _currentNetworkStatus = 0;
            [_lastLocalIp release];
            _lastLocalIp = [ip copy];
            g_calls.networkChanged(0);
        }
    } else {
        [_lastLocalIp release];
        _lastLocalIp = [ip copy];
    }
    id monitor = [notification object];
    NSAssert([monitor isKindOfClass:[VLLinuxReachability class]], @"reachability notification without a monitor");
    NSInteger status = [monitor currentReachabilityStatus];
    if (status == _currentNetworkStatus) {
        return;
    }
    _currentNetworkStatus = status;
    g_calls.networkChanged((int32_t)status);
}

- (NSMutableDictionary *)allLocalIpAddress
{
    return [NSMutableDictionary dictionaryWithDictionary:[VLRtcUtils allLocalIpAddress]];
}

- (NSString *)getLocalIPAddressCplus
{
    return [VLRtcUtils getLocalIPAddress];
}

- (void)initAudioRoute
{
    [self setAudioRouteControl:[VLRtcAudioRouteControl shareInstance]];
    /* Once per object, however many joins set the route up. */
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    [center removeObserver:self name:VLMAudioRouteChangedNotification object:nil];
    [center addObserver:self
               selector:@selector(onPlatAudioRouteChange)
                   name:VLMAudioRouteChangedNotification
                 object:nil];
    if (_defaultMode == 0) {
        [_audioRouteControl setDefaultAudioRouteToReceiver];
    } else if (_defaultMode == 1) {
        [_audioRouteControl setDefaultAudioRouteToSpeaker];
    }
}

- (void)onPlatAudioRouteChange
{
    NSUInteger route = [VLRtcAudioRouteTool currentAudioRoute];
    int value = 0;
    if (route == VLRtcAudioRouteSpeaker) {
        value = 0;
    } else if (route == VLRtcAudioRouteReceiver) {
        value = 1;
    } else if (route == VLRtcAudioRouteHeadphones) {
        value = 2;
    } else if ((route & VLRtcAudioRouteBluetoothMask) != 0) {
        value = 3;
    } else {
        VL_OBJC_LOG(@"onPlatAudioRouteChange-default");
    }
    if (_engineHandler != NULL) {
        _engineHandler->onAudioRouteChange(value);
    }
}

- (void)setCategoryPlayAndRec:(BOOL)on
{
    if (on) {
        [_audioRouteControl setCategoryPlayAndRec];
    } else {
        [_audioRouteControl unsetCategoryPlayAndRec];
    }
}

- (int)isSpeakerphoneEnabled
{
    return _audioRouteControl != nil && [_audioRouteControl isSpeakerphoneEnabled] ? 1 : 0;
}

- (int)setSpeakerModel:(NSInteger)mode
{
    if (mode == 0) {
        return [_audioRouteControl setAudioRouteToReceiver];
    }
    if (mode == 1) {
        return [_audioRouteControl setAudioRouteToSpeaker];
    }
    return 0;
}

- (int)setDefaultSpeakerModel:(NSInteger)mode
{
    _defaultMode = mode;
    return 0;
}

- (void)setDefaultCameraIndex:(int)index
{
    _cameraIndex = index;
}

- (RtcSwitchCameraParam)rotationParam
{
    RtcSwitchCameraParam param;
    memset(&param, 0, sizeof(param));
    NSUInteger capture = 0, display = 0;
    [_deviceMotionManager adjustCamerRotation:&capture displayRotation:&display byCamerIndex:(NSUInteger)_cameraIndex];
    param.captureIndex = (uint32_t)_cameraIndex;
    param.captureRotation = (uint32_t)capture;
    param.wndType = 1;
    param.displayRotation = (uint32_t)display;
    return param;
}

- (int)switchCamera
{
    _cameraIndex = (_cameraIndex + 1) % 2;
    RtcSwitchCameraParam param = [self rotationParam];
    return (int)g_calls.switchCamera(&param);
}

- (void)adjustCameraRotate
{
    VLRunOnMainLoop(self, @selector(applyCameraRotation), nil);
}

- (void)applyCameraRotation
{
    RtcSwitchCameraParam param = [self rotationParam];
    g_calls.switchCamera(&param);
}

- (void)deviceMotionDeviceOrientationChanged
{
    [self adjustCameraRotate];
}

- (int)applyGSensorMode:(NSInteger)mode
{
    if (mode == 1 && ![_deviceMotionManager isAutoRotation]) {
        [_deviceMotionManager setIsAutoRotation:YES];
        [_deviceMotionManager startDeviceMotionManager];
    } else if (mode == 0 && [_deviceMotionManager isAutoRotation]) {
        [_deviceMotionManager setIsAutoRotation:NO];
        [_deviceMotionManager stopDeviceMotionManager];
    }
    return 0;
}

- (void)afterJoinRoom
{
    [_deviceMotionManager adjustCurrentDirection];
    [self adjustCameraRotate];
}

- (int)setBasicTrackInfo
{
    RtcBasicTrackInfo info;
    memset(&info, 0, sizeof(info));
    Class utils = [VLRtcUtils class];
    if ([utils copyNSString:[VLRtcUtils getNetconnType] toChar:info.accessNet limitLen:sizeof(info.accessNet)] != 0 ||
        [utils copyNSString:[VLRtcUtils carrier] toChar:info.carrier limitLen:sizeof(info.carrier)] != 0) {
        return -1;
    }
    [utils copyNSString:@"native-iOS" toChar:info.clientType limitLen:sizeof(info.clientType)];
    if ([utils copyNSString:[VLRtcUtils osVersion] toChar:info.platform limitLen:sizeof(info.platform)] != 0 ||
        [utils copyNSString:[VLRtcUtils deviceModel] toChar:info.useragent limitLen:sizeof(info.useragent)] != 0) {
        return -1;
    }
    return (int)g_calls.setBasicTrackInfo(&info);
}

+ (const char *)getCharWithUTF8Encode:(NSString *)string
{
    return [string getCharWithUTF8Encode];
}

+ (int)getStringLengthWithUTF8Encode:(NSString *)string
{
    return [string getStringLengthWithUTF8Encode];
}

+ (int)copyNSString:(NSString *)string toChar:(char *)buffer limitLen:(int)limit
{
    return [VLRtcUtils copyNSString:string toChar:buffer limitLen:limit];
}
@end

/* The port: the glue's platform steps on the current object. Each entry
 * may come from any thread of the engine: it registers the thread with
 * GNUstep and gives the work an autorelease pool. */
namespace {

using PortScope = VLObjcThreadScope;

void EndCurrent()
{
    VRTCPlatformforiOS *old = g_current;
    g_current = nil;
    [old stop];
    [old breakRetainCycly];
}

void PortInit(void)
{
    PortScope scope;
    EndCurrent();
    VRTCPlatformforiOS *platform = [[VRTCPlatformforiOS alloc] init];
    [platform holdSelf];
    [platform release];
    g_current = platform;
}

int32_t PortSetBasicTrackInfo(void)
{
    PortScope scope;
    if (g_current == nil) {
        VL_OBJC_LOG(@"setBasicTrackInfo nullptr");
        PortInit();
    }
    int result = [g_current setBasicTrackInfo];
    VL_OBJC_LOG(@"setBasicTrackInfo result = %d", result);
    return result;
}

void PortSetPlatFormInit(velora::rtc::IVRTCEngineEventHandler *handler)
{
    PortScope scope;
    [g_current setPlatFormInit:handler];
}

void PortInitAudioRoute(void)
{
    PortScope scope;
    [g_current initAudioRoute];
}

void PortSetCategoryPlayAndRec(void)
{
    PortScope scope;
    [g_current setCategoryPlayAndRec:YES];
}

void PortUnsetCategoryPlayAndRec(void)
{
    PortScope scope;
    [g_current setCategoryPlayAndRec:NO];
}

uint32_t PortSetSpeakerModel(int mode)
{
    PortScope scope;
    int result = [g_current setSpeakerModel:mode];
    VL_OBJC_LOG(@"setSpeakerModel result = %d", result);
    return (uint32_t)result;
}

uint32_t PortSetDefaultSpeakerModel(int mode)
{
    PortScope scope;
    return (uint32_t)[g_current setDefaultSpeakerModel:mode];
}

uint32_t PortIsSpeakerphoneEnabled(void)
{
    PortScope scope;
    return (uint32_t)[g_current isSpeakerphoneEnabled];
}

uint32_t PortApplyGSensorMode(int mode)
{
    PortScope scope;
    return (uint32_t)[g_current applyGSensorMode:mode];
}

void PortSetDefaultCameraIndex(int index)
{
    PortScope scope;
    [g_current setDefaultCameraIndex:index];
}

uint32_t PortSwitchCamera(void)
{
    PortScope scope;
    [g_current switchCamera];
    return 0;
}

void PortAfterJoinRoom(void)
{
    PortScope scope;
    [g_current afterJoinRoom];
}

void PortRelease(void)
{
    PortScope scope;
    EndCurrent();
}

/* The resource folder stays the Linux platform's (a null entry). */
const VRTCPlatformAdaptor kObjcPort = {
    PortInit,
    PortSetBasicTrackInfo,
    PortSetPlatFormInit,
    nullptr,
    PortInitAudioRoute,
    PortSetCategoryPlayAndRec,
    PortUnsetCategoryPlayAndRec,
    PortSetSpeakerModel,
    PortSetDefaultSpeakerModel,
    PortIsSpeakerphoneEnabled,
    PortApplyGSensorMode,
    PortSetDefaultCameraIndex,
    PortSwitchCamera,
    PortAfterJoinRoom,
    PortRelease,
};

}  // namespace

extern "C" void VRTCObjcPlatformInstall(void)
{
    VRTCSetPlatformAdaptor(&kObjcPort);
}

extern "C" void VRTCObjcPlatformUninstall(void)
{
    PortRelease();
    VRTCSetPlatformAdaptor(nullptr);
}
