/* The engine of the Objective-C interface: the shared object, its life
 * cycle and the conversions of its arguments into the engine's records.
 * Console lines go to the interface's log (standard error). */
#import "dodada/objc/DODadAdirev.h"

#import "dodada/objc/VLRtcAudioRoute.h"
#import "dodada/objc/VLRtcConnection.h"
#import "dodada/objc/VLRtcMediaEngine.h"
#import "dodada/objc/VLString.h"
#import "dodada/objc/VRTCPlatformforiOS.h"
#import "dodada/objc/platform/VLLinuxNetwork.h"
#import "objc/vl_engine_event_handler.h"
#include "objc/vl_engine_lease.h"
#import "objc/vl_media_engine_bridges.h"
#import "objc/vl_objc_log.h"
#import "objc/vl_objc_raise_guard.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "api/vrtc_platform_adaptor.h"
#include "dodada/rtc/ivrtc_engine.h"
#include "support/securec.h"

using namespace velora::rtc;

namespace {

constexpr int kBadArgument = 90000005;
constexpr int kNoEngine = -1;
constexpr int kDeviceListCapacity = 20;
constexpr size_t kDeviceIdBuffer = 257;

/* The shared object and its once-flag (the engine is held by
 * vl_engine_lease). The lock also guards the shared object's delegate
 * against the bridge reading it on the notify thread. */
std::mutex g_sharedLock;
DODadAdirev *g_shared = nil;
bool g_sharedMade = false;
VLEngineFactory g_factory = nullptr;

IVRTCEngine *MakeEngine()
{
    VRTCObjcPlatformInstall();
    return g_factory != nullptr ? g_factory() : createVRtcEngine();
}

const char *Utf8(NSString *string)
{
    return string != nil ? [string UTF8String] : NULL;
}

int Code(uint32_t result)
{
    return static_cast<int>(result);
}

IVRTCAudioDeviceManager *AudioDevices(const VLEngineLease &engine)
{
    return engine ? engine->getAudioDeviceManager() : nullptr;
}

IVRTCVideoDeviceManager *VideoDevices(const VLEngineLease &engine)
{
    return engine ? engine->getVideoDeviceManager() : nullptr;
}

/* Copies text into a fixed field when it fits with its terminator; an
 * empty field otherwise (nothing is written past the field). */
void CopyField(char *field, size_t capacity, const char *text)
{
    field[0] = '\0';
    if (text == NULL) {
        return;
    }
    const size_t length = std::strlen(text);
    if (length < capacity) {
        (void)memcpy_s(field, capacity, text, length + 1);
    }
}

/* The path or device id checks of the guarded methods, and the guard: an
 * Objective-C exception anywhere in body gives 90000005. */
template <typename Body>
int Guarded(id argument, Body body)
{
    int result = kBadArgument;
    if (VLObjcRaised([&] {
            if (argument != nil && [argument isKindOfClass:[NSString class]]) {
                result = body();
            }
        })) {
        VL_OBJC_LOG(@"%s: the argument raised; refused", __func__);
        return kBadArgument;
    }
    return result;
}

VRTCVideoEncParam EncParam(VLRtcVideoEncode *encode, int32_t streamFlag)
{
    VRTCVideoEncParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    param.streamFlag = streamFlag;
    param.width = static_cast<int32_t>([encode width]);
    param.height = static_cast<int32_t>([encode height]);
    param.frameRate = static_cast<int32_t>([encode frameRate]);
    param.minFrameRate = static_cast<int32_t>([encode minFrameRate]);
    param.bitrate = static_cast<int32_t>([encode bitrate]);
    param.minBitrate = static_cast<int32_t>([encode minBitrate]);
    param.disableAdjustRes = [encode disableAdjustRes] != NO;
    return param;
}

void *RenderView(VLRtcVideoCanvas *canvas)
{
    return [(VLRtcView *)[VLRtcUtils addVideoRenderViewTo:[canvas view]] engineView];
}

/* A manager's device list: up to the list's capacity, nil when the
 * manager fails or there is none. */
template <typename Manager>
NSMutableArray *DeviceList(Manager *manager, uint32_t (Manager::*list)(VRTCDeviceInfo *, uint32_t *))
{
    if (manager == nullptr) {
        return nil;
    }
    VRTCDeviceInfo entries[kDeviceListCapacity];
    (void)memset_s(entries, sizeof(entries), 0, sizeof(entries));
    uint32_t count = kDeviceListCapacity;
    if ((manager->*list)(entries, &count) != 0) {
        return nil;
    }
    NSMutableArray *devices = [NSMutableArray array];
    for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(kDeviceListCapacity); ++i) {
        VLRtcDeviceInfo *info = [[VLRtcDeviceInfo alloc] init];
        [info setDeviceId:[DODadAdirev stringWithUTF8String:entries[i].deviceId]];
        [info setDeviceName:[DODadAdirev stringWithUTF8String:entries[i].deviceName]];
        [devices addObject:info];
        [info release];
    }
    return devices;
}

NSString *DeviceText(const char *buffer)
{
    return [DODadAdirev stringWithUTF8String:buffer];
}

/* The three publishing operations' common checks, in the documented order. */
int PublishChecks(const VLEngineLease &engine, NSString *taskId)
{
    if (!engine) {
        return kNoEngine;
    }
    if ([DODadAdirev isEmptySting:taskId] || ![DODadAdirev checkInputWordLegal:taskId]) {
        return kBadArgument;
    }
    return 0;
}

}  // namespace

void VLEngineSetFactory(VLEngineFactory factory)
{
    g_factory = factory;
}

@interface DODadAdirev ()
- (id)retainedDelegateLocked;
@end

id VLEngineRetainedDelegate(void)
{
    std::lock_guard<std::mutex> lock(g_sharedLock);
    return g_shared != nil ? [g_shared retainedDelegateLocked] : nil;
}

void convertRtcStatsInfo(const VRTCOnStats *stats, NSMutableArray *array)
{
    if (stats == NULL || array == nil) {
        return;
    }
    VLRtcOnStatsInfo *info = [[VLRtcOnStatsInfo alloc] init];
    [info setCpuAppUsage:stats->cpuAppUsage];
    [info setCpuTotalUsage:stats->cpuTotalUsage];
    [info setMemoryAppUsageInKbytes:stats->memoryAppUsageInKbytes];
    [info setMemoryAppUsageRatio:stats->memoryAppUsageRatio];
    [info setMemoryTotalUsageRatio:stats->memoryTotalUsageRatio];
    [info setGatewayRtt:stats->gatewayRtt];
    [info setSendBytes:static_cast<NSUInteger>(stats->sendBytes)];
    [info setSendVideoBytes:static_cast<NSUInteger>(stats->sendVideoBytes)];
    [info setSendAudioBytes:static_cast<NSUInteger>(stats->sendAudioBytes)];
    [info setReceiveBytes:static_cast<NSUInteger>(stats->receiveBytes)];
    [info setReceiveVideoBytes:static_cast<NSUInteger>(stats->receiveVideoBytes)];
    [info setReceiveAudioBytes:static_cast<NSUInteger>(stats->receiveAudioBytes)];
    [info setSendBitRate:stats->sendBitRate];
    [info setSendVideoBitRate:stats->sendVideoBitRate];
    [info setSendAudioBitRate:stats->sendAudioBitRate];
    [info setReceiveBitRate:stats->receiveBitRate];
    [info setReceiveVideoBitRate:stats->receiveVideoBitRate];
    [info setReceiveAudioBitRate:stats->receiveAudioBitRate];
    [info setSendLossRate:stats->sendLossRate];
    [info setReceiveLossRate:stats->receiveLossRate];
    [info setLastmileDelay:stats->lastmileDelay];
    [array addObject:info];
    [info release];
}

@implementation DODadAdirev

@synthesize cameraIndex = _cameraIndex;
@synthesize currentNetworkStatus = _currentNetworkStatus;
@synthesize hostReachability = _hostReachability;
@synthesize audioRouteControl = _audioRouteControl;
@synthesize deviceMotionManager = _deviceMotionManager;
@synthesize mediaEngine = _mediaEngine;
@synthesize connection = _connection;

- (void)dealloc
{
    [_delegate release];
    [_mediaEngine release];
    [_hostReachability release];
    [_connection release];
    [_audioRouteControl release];
    [_deviceMotionManager release];
    [super dealloc];
}

- (id<DODadAdirevDelegate>)delegate
{
    std::lock_guard<std::mutex> lock(g_sharedLock);
    return _delegate;
}

- (void)setDelegate:(id<DODadAdirevDelegate>)delegate
{
    id old = nil;
    [delegate retain];
    {
        std::lock_guard<std::mutex> lock(g_sharedLock);
        old = _delegate;
        _delegate = delegate;
    }
    /* An event in progress holds its own reference: this may not be the
     * last one. */
    [old release];
}

- (id)retainedDelegateLocked
{
    return [_delegate retain];
}

/* ---------------- Life cycle ---------------- */

+ (DODadAdirev *)sharedEngine
{
    std::lock_guard<std::mutex> lock(g_sharedLock);
    if (!g_sharedMade) {
        g_sharedMade = true;
        g_shared = [[DODadAdirev alloc] init];
        (void)VLEngineInstall(&MakeEngine);
        g_shared->_mediaEngine = [[VLRtcMediaEngine alloc] init];
    }
    return g_shared;
}

+ (NSString *)getVersion
{
    return [DODadAdirev stringWithUTF8String: ::getVersion()];
}

+ (void)destroy
{
    DODadAdirev *shared = nil;
    {
        std::lock_guard<std::mutex> lock(g_sharedLock);
        shared = g_shared;
        g_shared = nil;
        g_sharedMade = false;
    }
    /* shared holds the reference the library had; it is dropped last. */
    [shared releaseSource];
    [shared setDelegate:nil];
    [[VLRtcDataManager shareInstance] removeAllObject];
    /* Calls in progress on other threads end first; later ones find no
     * engine. */
    VLEngineRetire();
    /* The media engine's frame bridges, now that no media thread can be
     * inside them. */
    VLRtcMediaEngineReleaseBridges();
    [[shared audioRouteControl] resetAudioRoute];
    [shared release];
}

- (void)destroy
{
    [DODadAdirev destroy];
}

- (int)init:(NSString *)domain appId:(NSString *)appId
{
    DODadAdirevConfig *config = [[DODadAdirevConfig alloc] init];
    [config setDomain:domain];
    [config setAppId:appId];
    [config setCountryCode:@""];
    const int result = [self initWithConfig:config];
    [config release];
    return result;
}

- (int)initWithConfig:(DODadAdirevConfig *)config
{
    int result = kBadArgument;
    id domain = [config domain];
    id appId = [config appId];
    if (domain != nil && [domain isKindOfClass:[NSString class]] && appId != nil &&
        [appId isKindOfClass:[NSString class]]) {
        const int32_t domainResult = testConfig(Utf8(domain));
        VL_OBJC_LOG(@"set domain, ret = %d", domainResult);
        const VLEngineLease engine;
        if (!engine) {
            result = kNoEngine;
        } else {
            VRTCEngineConfig engineConfig;
            engineConfig.appId = Utf8(appId);
            engineConfig.countryCode = Utf8([config countryCode]);
            engineConfig.logPath = Utf8([config logPath]);
            engineConfig.enableKsTrace = [config enableKsTrace] != NO;
            engineConfig.muteAudioRoute = [config muteAudioRoute] != NO;
            engineConfig.enableLog = [config enableLog] != NO;
            engineConfig.logLevel = static_cast<uint32_t>([config logLevel]);
            engineConfig.logSize = static_cast<uint32_t>([config logSize]);
            engineConfig.eventHandler = VLEngineEventHandlerInstance();
            result = Code(engine->initialize(&engineConfig));
            VL_OBJC_LOG(@"initialize, ret = %d", result);
        }
    }
    VL_OBJC_LOG(@"关闭vme音频路由功能");
    return result;
}

- (VLRtcConnection *)createConnection:(NSString *)roomId
{
    /* Held while the connection is made: the engine is not released
     * under it. */
    const VLEngineLease engine;
    if (roomId == nil || !engine) {
        return nil;
    }
    return [[[VLRtcConnection alloc] initWithRoomId:roomId] autorelease];
}

- (void)releaseSource
{
    [_deviceMotionManager stopDeviceMotionManager];
    /* The orientation and audio-route notifications: this object observes
     * nothing else, so it leaves the centre altogether. */
    [[NSNotificationCenter defaultCenter] removeObserver:self];
}

/* ---------------- Forwarding ---------------- */

#define VL_FORWARD(call)                            \
    do {                                            \
        const VLEngineLease engine;                 \
        if (!engine) {                              \
            return kNoEngine;                       \
        }                                           \
        return Code(engine->call);                  \
    } while (0)

- (int)joinRoom:(VLRtcJoinParam *)param
{
    VRTCJoinParam join;
    (void)memset_s(&join, sizeof(join), 0, sizeof(join));
    join.authorization = Utf8([param authorization]);
    join.userId = Utf8([param userId]);
    join.userName = Utf8([param userName]);
    join.roomId = Utf8([param roomId]);
    join.scenario = static_cast<int32_t>([param scenario]);
    join.role = static_cast<int32_t>([param role]);
    join.ctime = static_cast<uint64_t>([param ctime]);
    join.optionInfo = Utf8([param optionInfo]);
    join.autoSubscribeAudio = [param autoSubscribeAudio] != NO;
    join.autoSubscribeVideo = [param autoSubscribeVideo] != NO;
    join.sfuType = static_cast<int32_t>([param sfuType]);
    VL_FORWARD(joinRoom(&join));
}

- (int)leaveRoom { VL_FORWARD(leaveRoom()); }
- (int)changeUserRole:(NSInteger)role signature:(NSString *)signature ctime:(NSInteger)ctime
{
    VL_FORWARD(changeUserRole(static_cast<int>(role), Utf8(signature), static_cast<uint64_t>(ctime)));
}
- (int)changeUserName:(NSString *)userName { VL_FORWARD(changeUserName(Utf8(userName))); }
- (int)renewAuthorization:(NSString *)signature time:(NSInteger)ctime
{
    VL_FORWARD(renewAuthorization(Utf8(signature), static_cast<uint64_t>(ctime)));
}
- (int)disableRejoinRoom:(BOOL)disable { VL_FORWARD(disableRejoinRoom(disable != NO)); }
- (int)setEnableRtcStats:(BOOL)enable { VL_FORWARD(setEnableRtcStats(enable != NO)); }
- (int)logUpload { VL_FORWARD(logUpload()); }

- (int)setParameters:(NSString *)parameters
{
    id value = [parameters isKindOfClass:[NSString class]] ? [VLRtcUtils convertDicWithJSON:parameters] : nil;
    if (value == nil || ![value isKindOfClass:[NSDictionary class]] || [value count] == 0) {
        return kBadArgument;
    }
    NSArray *keys = [value allKeys];
    for (NSUInteger i = 0; i < [keys count]; ++i) {
        id key = [keys objectAtIndex:i];
        if ([key isEqual:@"metal"]) {
            id flag = [value objectForKey:key];
            [[VLRtcUtils shareUTiles] setIsCloseMetal:[flag respondsToSelector:@selector(boolValue)] ? [flag boolValue] : NO];
            continue;
        }
        VL_FORWARD(setParameters(Utf8(parameters)));
    }
    return 0;
}

- (int)setEncrytionParam:(VLRTCEncryptionConfig *)config
{
    VRTCEncryptionConfig record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    record.cryptionMode = static_cast<int32_t>([config cryptionMode]);
    record.cryptionSec = Utf8([config cryptionSec]);
    VL_FORWARD(setEncrytionParam(&record));
}

/* ---------------- Video and views ---------------- */

- (int)setupLocalVideo:(VLRtcVideoCanvas *)canvas
{
    if (!VLEngineLease()) {
        return kNoEngine;
    }
    VL_FORWARD(setupLocalVideo(RenderView(canvas)));
}
- (int)setupLocalVideo:(VLRtcVideoCanvas *)canvas viewMode:(NSInteger)viewMode
{
    if (!VLEngineLease()) {
        return kNoEngine;
    }
    VL_FORWARD(setupLocalVideo(RenderView(canvas), static_cast<int>(viewMode)));
}
- (int)setupRemoteView:(VLRtcVideoCanvas *)canvas
{
    if (!VLEngineLease()) {
        return kNoEngine;
    }
    VL_FORWARD(setupRemoteView(Utf8([canvas uid]), RenderView(canvas)));
}
- (int)startRemoteStreamView:(VLRtcVideoCanvas *)canvas streamType:(NSInteger)streamType disableAdjustRes:(BOOL)disable
{
    if (!VLEngineLease()) {
        return kNoEngine;
    }
    VL_FORWARD(startRemoteStreamView(Utf8([canvas uid]), RenderView(canvas), static_cast<int>(streamType), disable != NO));
}
- (int)stopRemoteStreamView:(NSString *)userId { VL_FORWARD(stopRemoteStreamView(Utf8(userId))); }
- (int)startRemoteAuxiliaryStreamView:(VLRtcVideoCanvas *)canvas streamType:(NSInteger)streamType
{
    (void)streamType;
    if (!VLEngineLease()) {
        return kNoEngine;
    }
    VL_FORWARD(startRemoteAuxiliaryStreamView(Utf8([canvas uid]), RenderView(canvas)));
}
- (int)stopRemoteAuxiliaryStreamView:(NSString *)userId { VL_FORWARD(stopRemoteAuxiliaryStreamView(Utf8(userId))); }
- (int)setRemoteViewRotation:(NSInteger)rotation userid:(NSString *)userId
{
    VL_FORWARD(setRemoteViewRotation(Utf8(userId), static_cast<int>(rotation)));
}
- (int)setRemoteAuxiliaryStreamViewRotation:(NSInteger)rotation userid:(NSString *)userId
{
    VL_FORWARD(setRemoteAuxiliaryStreamViewRotation(Utf8(userId), static_cast<int>(rotation)));
}
- (int)setRemoteAuxiliaryStreamViewOrientation:(NSInteger)orientation userid:(NSString *)userId
{
    VL_FORWARD(setRemoteAuxiliaryStreamViewOrientation(Utf8(userId), static_cast<int>(orientation)));
}
- (int)updateLocalRenderMode:(NSInteger)displayMode mirrorMode:(NSInteger)mirrorMode
{
    VL_FORWARD(updateLocalRenderMode(static_cast<int>(displayMode), static_cast<int>(mirrorMode)));
}
- (int)updateRemoteRenderMode:(NSString *)userId displayMode:(NSInteger)displayMode mirrorMode:(NSInteger)mirrorMode
{
    VL_FORWARD(updateRemoteRenderMode(Utf8(userId), static_cast<int>(displayMode), static_cast<int>(mirrorMode)));
}
- (int)updateRemoteAuxiliaryStreamRenderMode:(NSString *)userId
                                 displayMode:(NSInteger)displayMode
                                  mirrorMode:(NSInteger)mirrorMode
{
    VL_FORWARD(updateRemoteAuxiliaryStreamRenderMode(Utf8(userId), static_cast<int>(displayMode),
                                                     static_cast<int>(mirrorMode)));
}
- (int)setPriorRemoteVideoStreamType:(NSInteger)streamType
{
    VL_FORWARD(setPriorRemoteVideoStreamType(static_cast<int>(streamType)));
}
- (int)setRemoteVideoStreamType:(NSString *)userId type:(NSInteger)streamType
{
    VL_FORWARD(setRemoteVideoStreamType(Utf8(userId), static_cast<int>(streamType)));
}
- (int)setRemoteVideoAdjustResolution:(BOOL)enable { VL_FORWARD(setRemoteVideoAdjustResolution(enable != NO)); }
- (int)startLocalPreview { VL_FORWARD(startLocalPreview()); }
- (int)stopLocalPreview { VL_FORWARD(stopLocalPreview()); }
- (int)switchCamera { VL_FORWARD(switchCamera()); }
- (int)applyGSensorMode:(NSInteger)mode { VL_FORWARD(applyGSensorMode(static_cast<int>(mode))); }
- (int)setVideoEncoderMirror:(NSInteger)mirror { VL_FORWARD(setVideoEncoderMirror(static_cast<int>(mirror))); }
- (int)setVideoEncodeResolutionMode:(NSInteger)mode { VL_FORWARD(setVideoEncodeResolutionMode(static_cast<int>(mode))); }
- (int)enableLocalVideo:(BOOL)enable { VL_FORWARD(enableLocalVideo(enable != NO)); }
- (int)pushLocalVideo:(BOOL)push { VL_FORWARD(pushLocalVideo(push != NO)); }
- (int)pullRemoteVideo:(NSString *)userId pull:(BOOL)pull { VL_FORWARD(pullRemoteVideo(Utf8(userId), pull != NO)); }
- (int)pullAllRemoteVideo:(BOOL)pull { VL_FORWARD(pullAllRemoteVideo(pull != NO)); }

- (int)setVideoEncoderConfig:(VLRtcVideoEncode *)config
{
    const VRTCVideoEncParam param = EncParam(config, 3);
    VL_FORWARD(setVideoEncoderConfig(&param));
}

- (int)setVideoEncoderConfig:(NSArray *)configs totalBitRate:(int)totalBitRate
{
    const uint32_t count = static_cast<uint32_t>([configs count]);
    if (count == 0) {
        return -1;
    }
    const VLEngineLease engine;
    if (!engine) {
        return kNoEngine;
    }
    const size_t size = sizeof(VRTCVideoEncParam) * count;
    auto *params = static_cast<VRTCVideoEncParam *>(std::malloc(size));
    if (params == nullptr) {
        return -1;
    }
    (void)memset_s(params, size, 0, size);
    for (uint32_t i = 0; i < count; ++i) {
        VLRtcVideoEncode *encode = [configs objectAtIndex:i];
        VRTCVideoEncParam param = EncParam(encode, static_cast<int32_t>([encode streamFlag]));
        (void)memcpy_s(&params[i], sizeof(VRTCVideoEncParam), &param, sizeof(param));
    }
    const int result = Code(engine->setVideoEncoderConfig(totalBitRate, params, count));
    std::free(params);
    return result;
}

- (int)enableSmallVideoStream:(BOOL)enable encParam:(VLRtcVideoEncode *)encParam
{
    VRTCVideoEncParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    param.streamFlag = 2;
    if (enable) {
        param = EncParam(encParam, 2);
        param.minBitrate = param.bitrate;
    }
    VL_FORWARD(enableSmallVideoStream(enable != NO, &param));
}

- (int)setVideoBeauty:(BOOL)enable option:(VLRTBeautyOptions *)option
{
    (void)option;
    VRTCBeautyOptions options;
    options.buffingLevel = 0.0F;
    options.complexionAlpha = 0.0F;
    VL_FORWARD(setVideoBeauty(enable != NO, &options));
}

- (int)setVideoPaddingImage:(NSString *)path fps:(NSUInteger)fps
{
    if (path != nil && ![path isKindOfClass:[NSString class]]) {
        return kBadArgument;
    }
    const char *file = [path length] > 0 ? Utf8(path) : NULL;
    VL_FORWARD(setVideoPaddingImage(file, static_cast<int>(fps)));
}

- (int)setCameraConfig:(VLRTCCameraConfig *)config
{
    VRTCCameraConfig record;
    record.direction = static_cast<int32_t>([config direction]);
    VL_FORWARD(setCameraConfig(&record));
}

- (int)setExternalVideoCapture:(BOOL)enable format:(NSInteger)format
{
    VL_FORWARD(setExternalVideoCapture(enable != NO, static_cast<int>(format)));
}

- (int)pushExternalVideoFrame:(VLRtcVideoFrame *)frame
{
    VRTCExternalVideoFrame record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    record.format = static_cast<uint32_t>([frame format]);
    record.width = static_cast<uint32_t>([frame width]);
    record.height = static_cast<uint32_t>([frame height]);
    record.data = const_cast<void *>([[frame data] bytes]);
    record.dataLen = static_cast<uint32_t>([frame dataLen]);
    VL_FORWARD(pushExternalVideoFrame(&record));
}

- (int)setExternalMediaFrameOutput:(NSInteger)mediaType remoteEnable:(BOOL)remoteEnable localEnable:(BOOL)localEnable
{
    const bool local = localEnable != NO;
    const bool remote = remoteEnable != NO;
    if (mediaType == 0) {
        VL_FORWARD(setExternalMediaFrameOutput(local, remote));
    }
    if (mediaType == 1) {
        VL_FORWARD(setExternalVideoFrameOutput(local, remote, VRTCImageBufferFormat{}));
    }
    VL_FORWARD(setAuxiliaryExternalVideoFrameOutput(local, remote));
}

- (int)setExternalVideoFrameOutputWithFormat:(VlRtcImageBufferFormat *)format
                                remoteEnable:(BOOL)remoteEnable
                                 localEnable:(BOOL)localEnable
{
    VRTCImageBufferFormat record;
    record.format = static_cast<int32_t>([format format]);
    record.bufferType = static_cast<int32_t>([format bufferType]);
    VL_FORWARD(setExternalVideoFrameOutput(localEnable != NO, remoteEnable != NO, record));
}

/* ---------------- Audio ---------------- */

- (int)enableLocalAudioStream:(BOOL)enable { VL_FORWARD(enableLocalAudioStream(enable != NO)); }
- (int)muteLocalAudio:(BOOL)mute { VL_FORWARD(muteLocalAudio(mute != NO)); }
- (int)muteRemoteAudio:(NSString *)userId muted:(BOOL)muted { VL_FORWARD(muteRemoteAudio(Utf8(userId), muted != NO)); }
- (int)muteAllRemoteAudio:(BOOL)muted { VL_FORWARD(muteAllRemoteAudio(muted != NO)); }
- (int)setSpeakerModel:(NSInteger)mode { VL_FORWARD(setSpeakerModel(static_cast<int>(mode))); }
- (int)setDefaultSpeakerModel:(NSInteger)mode { VL_FORWARD(setDefaultSpeakerModel(static_cast<int>(mode))); }
- (int)isSpeakerphoneEnabled { VL_FORWARD(isSpeakerphoneEnabled()); }
- (int)setVolumeNotifyInterval:(int)interval { VL_FORWARD(setVolumeNotifyInterval(interval)); }
- (int)setExternalAudioCapture:(BOOL)enable sampleRate:(NSUInteger)sampleRate channels:(NSUInteger)channels
{
    VL_FORWARD(setExternalAudioCapture(enable != NO, static_cast<int>(sampleRate), static_cast<int>(channels)));
}
- (int)pushExternalAudioFrame:(NSData *)data
{
    VL_FORWARD(pushExternalAudioFrame(static_cast<const uint8_t *>([data bytes]), static_cast<int>([data length])));
}
- (int)adjustRecordingVolume:(unsigned int)volume { VL_FORWARD(adjustRecordingVolume(static_cast<int>(volume))); }
- (int)adjustPlaybackVolume:(unsigned int)volume { VL_FORWARD(adjustPlaybackVolume(static_cast<int>(volume))); }
- (int)adjustPlaybackVolume:(NSString *)userId volume:(unsigned int)volume
{
    VL_FORWARD(adjustPlaybackVolume(Utf8(userId), static_cast<int>(volume)));
}
- (int)enableHowlingDetect:(BOOL)enable { VL_FORWARD(enableHowlingDetect(enable != NO)); }
- (int)enableAudioTNR:(BOOL)enable { VL_FORWARD(enableAudioTNR(enable != NO)); }
- (int)echoTest:(int)intervalInSeconds { VL_FORWARD(echoTest(intervalInSeconds)); }
- (int)finishEchoTest { VL_FORWARD(finishEchoTest()); }
- (int)setShareComputerSound:(BOOL)enable { VL_FORWARD(setShareComputerSound(enable != NO)); }
- (int)setAudioConfig:(NSInteger)level scene:(NSInteger)scene
{
    VL_FORWARD(setAudioConfig(static_cast<int>(level), static_cast<int>(scene)));
}
- (int)setAudioFrameRecordParameters:(int)sampleRate channel:(int)channel mode:(NSInteger)mode samplesPerCall:(int)samplesPerCall
{
    VL_FORWARD(setAudioFrameRecordParameters(sampleRate, channel, static_cast<int>(mode), samplesPerCall));
}
- (int)sendAudioSeiMsg:(NSString *)message repeateCount:(int)repeatCount
{
    const uint32_t length = message != nil ? static_cast<uint32_t>([message getStringLengthWithUTF8Encode]) : 0;
    VL_FORWARD(sendAudioSeiMsg(Utf8(message), length, repeatCount));
}

/* ---------------- Audio files and clips ---------------- */

- (int)startAudioFile:(VLRtcStartAudioFileParam *)param
{
    id path = nil;
    if (VLObjcRaised([&] { path = [param fullFilePath]; })) {
        VL_OBJC_LOG(@"%s: the parameter raised; refused", __func__);
        return kBadArgument;
    }
    return Guarded(path, [&]() -> int {
        VL_FORWARD(startAudioFile(Utf8(path), static_cast<int>([param playMode]), static_cast<int>([param cycle]),
                                  static_cast<int>([param replace]), 0));
    });
}
- (int)startAudioFile:(NSString *)filePath publish:(unsigned int)publish cycle:(unsigned int)cycle replace:(unsigned int)replace
{
    return Guarded(filePath, [&]() -> int {
        VL_FORWARD(startAudioFile(Utf8(filePath), static_cast<int>(publish), static_cast<int>(cycle),
                                  static_cast<int>(replace)));
    });
}
- (int)startAudioFile:(NSString *)filePath
              publish:(unsigned int)publish
                cycle:(unsigned int)cycle
              replace:(unsigned int)replace
             startPos:(unsigned int)startPos
{
    return Guarded(filePath, [&]() -> int {
        VL_FORWARD(startAudioFile(Utf8(filePath), static_cast<int>(publish), static_cast<int>(cycle),
                                  static_cast<int>(replace), static_cast<int>(startPos)));
    });
}
- (int)stopAudioFile { VL_FORWARD(stopAudioFile()); }
- (int)pauseAudioFile { VL_FORWARD(pauseAudioFile()); }
- (int)resumeAudioFile { VL_FORWARD(resumeAudioFile()); }
- (int)isPlayMixMyself:(BOOL)myself { VL_FORWARD(isPlayMixMyself(myself != NO)); }
- (int)isMixWithMicrophone:(BOOL)withMicrophone { VL_FORWARD(isMixWithMicrophone(withMicrophone != NO)); }
- (int)adjustAudioFileVolume:(unsigned int)volume { VL_FORWARD(adjustAudioFileVolume(static_cast<int>(volume))); }
- (int)adjustAudioFilePlayoutVolume:(unsigned int)volume
{
    VL_FORWARD(adjustAudioFilePlayoutVolume(static_cast<int>(volume)));
}
- (int)adjustAudioFilePublishVolume:(unsigned int)volume
{
    VL_FORWARD(adjustAudioFilePublishVolume(static_cast<int>(volume)));
}
- (int)getAudioFileVolume { VL_FORWARD(getAudioFileVolume()); }
- (int)getAudioFilePlayoutVolume { VL_FORWARD(getAudioFilePlayoutVolume()); }
- (int)getAudioFilePublishVolume { VL_FORWARD(getAudioFilePublishVolume()); }
- (int)getAudioFileDuration { VL_FORWARD(getAudioFileDuration()); }
- (int)getAudioFileCurrentPosition { VL_FORWARD(getAudioFileCurrentPosition()); }
- (int)setAudioFilePosition:(NSUInteger)position { VL_FORWARD(setAudioFilePosition(static_cast<uint32_t>(position))); }
- (int)getAudioClipsVolume { VL_FORWARD(getAudioClipsVolume()); }
- (int)setAudioClipsVolume:(double)volume { VL_FORWARD(setAudioClipsVolume(volume)); }
- (int)getVolumeOfAudioClip:(int)soundId { VL_FORWARD(getVolumeOfAudioClip(soundId)); }
- (int)setVolumeOfAudioClip:(int)soundId volume:(double)volume { VL_FORWARD(setVolumeOfAudioClip(soundId, volume)); }
- (int)playAudioClip:(int)soundId
            filePath:(NSString *)filePath
                loop:(int)loop
               pitch:(double)pitch
                 pan:(double)pan
                gain:(double)gain
             publish:(int)publish
            startPos:(int)startPos
{
    return Guarded(filePath, [&]() -> int {
        VL_FORWARD(playAudioClip(soundId, Utf8(filePath), loop, pitch, pan, gain, publish, startPos));
    });
}
- (int)preloadAudioClip:(int)soundId filePath:(NSString *)filePath
{
    return Guarded(filePath, [&]() -> int { VL_FORWARD(preloadAudioClip(soundId, Utf8(filePath))); });
}
- (int)unloadAudioClip:(int)soundId { VL_FORWARD(unloadAudioClip(soundId)); }
- (int)stopAudioClip:(int)soundId { VL_FORWARD(stopAudioClip(soundId)); }
- (int)stopAllAudioClips { VL_FORWARD(stopAllAudioClips()); }
- (int)pauseAudioClip:(int)soundId { VL_FORWARD(pauseAudioClip(soundId)); }
- (int)pauseAllAudioClips { VL_FORWARD(pauseAllAudioClips()); }
- (int)resumeAudioClip:(int)soundId { VL_FORWARD(resumeAudioClip(soundId)); }
- (int)resumeAllAudioClips { VL_FORWARD(resumeAllAudioClips()); }
- (int)getAudioClipCurrentPosition:(int)soundId { VL_FORWARD(getAudioClipCurrentPosition(soundId)); }
- (int)setAudioClipPosition:(int)soundId pos:(int)pos { VL_FORWARD(setAudioClipPosition(soundId, pos)); }
- (int)getAudioClipDuration:(NSString *)filePath { VL_FORWARD(getAudioClipDuration(Utf8(filePath))); }

/* ---------------- Devices ---------------- */

- (NSMutableArray *)getPlaybackDevices
{
    const VLEngineLease engine;
    return DeviceList(AudioDevices(engine), &IVRTCAudioDeviceManager::getPlaybackDevices);
}

- (NSMutableArray *)getRecordDevices
{
    const VLEngineLease engine;
    return DeviceList(AudioDevices(engine), &IVRTCAudioDeviceManager::getRecordDevices);
}

- (NSMutableArray *)getVideoDevices
{
    const VLEngineLease engine;
    return DeviceList(VideoDevices(engine), &IVRTCVideoDeviceManager::getVideoDevices);
}

- (int)setCurrentPlaybackDevice:(NSString *)deviceId
{
    return Guarded(deviceId, [&]() -> int {
        const VLEngineLease engine;
        IVRTCAudioDeviceManager *manager = AudioDevices(engine);
        return manager != nullptr ? Code(manager->setPlaybackDevice(Utf8(deviceId))) : kNoEngine;
    });
}
- (int)setRecordDevice:(NSString *)deviceId
{
    return Guarded(deviceId, [&]() -> int {
        const VLEngineLease engine;
        IVRTCAudioDeviceManager *manager = AudioDevices(engine);
        return manager != nullptr ? Code(manager->setRecordDevice(Utf8(deviceId))) : kNoEngine;
    });
}
- (int)setVideoDevice:(NSString *)deviceId
{
    return Guarded(deviceId, [&]() -> int {
        const VLEngineLease engine;
        IVRTCVideoDeviceManager *manager = VideoDevices(engine);
        return manager != nullptr ? Code(manager->setVideoDevice(Utf8(deviceId))) : kNoEngine;
    });
}
- (int)setPlaybackDevicesVolume:(unsigned int)volume
{
    const VLEngineLease engine;
    IVRTCAudioDeviceManager *manager = AudioDevices(engine);
    return manager != nullptr ? Code(manager->setPlaybackDevicesVolume(static_cast<int>(volume))) : kNoEngine;
}
- (int)setRecordDeviceVolume:(unsigned int)volume
{
    const VLEngineLease engine;
    IVRTCAudioDeviceManager *manager = AudioDevices(engine);
    return manager != nullptr ? Code(manager->setRecordDeviceVolume(static_cast<int>(volume))) : kNoEngine;
}
- (int)getPlaybackDevicesVolume
{
    const VLEngineLease engine;
    IVRTCAudioDeviceManager *manager = AudioDevices(engine);
    uint32_t volume = 0;
    if (manager == nullptr || manager->getPlaybackDevicesVolume(&volume) != 0) {
        return 0;
    }
    return static_cast<int>(volume);
}
- (int)getRecordingDevicesVolume
{
    const VLEngineLease engine;
    IVRTCAudioDeviceManager *manager = AudioDevices(engine);
    uint32_t volume = 0;
    if (manager != nullptr) {
        (void)manager->getRecordDevicesVolume(&volume);
    }
    return static_cast<int>(volume);
}
- (int)setPlaybackDeviceMuteState:(BOOL)mute
{
    const VLEngineLease engine;
    IVRTCAudioDeviceManager *manager = AudioDevices(engine);
    return manager != nullptr ? Code(manager->setPlaybackDeviceMuteState(mute != NO)) : kNoEngine;
}
- (int)setRecordDeviceMuteState:(BOOL)mute
{
    const VLEngineLease engine;
    IVRTCAudioDeviceManager *manager = AudioDevices(engine);
    return manager != nullptr ? Code(manager->setRecordDeviceMuteState(mute != NO)) : kNoEngine;
}
- (BOOL)getPlaybackDeviceMuteState
{
    const VLEngineLease engine;
    IVRTCAudioDeviceManager *manager = AudioDevices(engine);
    bool mute = false;
    if (manager != nullptr) {
        (void)manager->getPlaybackDeviceMuteState(&mute);
    }
    return mute ? YES : NO;
}
- (BOOL)getRecordDeviceMuteState
{
    const VLEngineLease engine;
    IVRTCAudioDeviceManager *manager = AudioDevices(engine);
    bool mute = false;
    if (manager != nullptr) {
        (void)manager->getRecordDeviceMuteState(&mute);
    }
    return mute ? YES : NO;
}
- (NSString *)getCurrentPlaybackDevice
{
    char buffer[kDeviceIdBuffer] = {};
    const VLEngineLease engine;
    IVRTCAudioDeviceManager *manager = AudioDevices(engine);
    if (manager != nullptr) {
        (void)manager->getCurrentPlaybackDevice(buffer);
    }
    buffer[kDeviceIdBuffer - 1] = '\0';
    return DeviceText(buffer);
}
- (NSString *)getCurrentRecordDevice
{
    char buffer[kDeviceIdBuffer] = {};
    const VLEngineLease engine;
    IVRTCAudioDeviceManager *manager = AudioDevices(engine);
    if (manager != nullptr) {
        (void)manager->getCurrentRecordDevice(buffer);
    }
    buffer[kDeviceIdBuffer - 1] = '\0';
    return DeviceText(buffer);
}
- (NSString *)getCurrentVideoDevice
{
    char buffer[kDeviceIdBuffer] = {};
    const VLEngineLease engine;
    IVRTCVideoDeviceManager *manager = VideoDevices(engine);
    if (manager != nullptr) {
        (void)manager->getCurrentVideoDevice(buffer);
    }
    buffer[kDeviceIdBuffer - 1] = '\0';
    return DeviceText(buffer);
}

/* ---------------- Network test and publishing ---------------- */

- (int)startNetworkTest:(VLRtcNetworkTestConfig *)config
{
    const VLEngineLease engine;
    if (!engine) {
        return kNoEngine;
    }
    VRTCNetworkTestConfig record;
    (void)memset_s(&record, sizeof(record), 0, sizeof(record));
    char *userId = static_cast<char *>(std::calloc(65, 1));
    char *roomId = static_cast<char *>(std::calloc(65, 1));
    char *signature = nullptr;
    int result = 0;
    if (userId == nullptr || roomId == nullptr) {
        result = -1;
    } else if ([DODadAdirev copyNSString:[config userId] toChar:userId limitLen:64] != 0 ||
               [DODadAdirev copyNSString:[config roomId] toChar:roomId limitLen:64] != 0) {
        /* An id that does not fit would reach the engine as an empty one. */
        result = kBadArgument;
    } else if ([config signature] != nil) {
        signature = static_cast<char *>(std::calloc(129, 1));
        if (signature == nullptr) {
            result = -1;
        } else if ([DODadAdirev copyNSString:[config signature] toChar:signature limitLen:128] != 0) {
            result = kBadArgument;
        } else {
            record.ctime = static_cast<int64_t>([config ctime]);
        }
    }
    if (result == 0) {
        record.userId = userId;
        record.roomId = roomId;
        record.signature = signature;
        record.enableUplinkTest = [config enableUplinkTest] ? 1 : 0;
        record.enableDownlinkTest = [config enableDownlinkTest] ? 1 : 0;
        record.expectedUplinkBitrate = static_cast<int32_t>([config expectedUplinkBitrate]);
        record.expectedDownlinkBitrate = static_cast<int32_t>([config expectedDownlinkBitrate]);
        result = Code(engine->startNetworkTest(&record));
    }
    std::free(userId);
    std::free(roomId);
    std::free(signature);
    return result;
}

- (int)stopNetworkTest { VL_FORWARD(stopNetworkTest()); }

- (int)startPublishStream:(NSString *)taskId urls:(NSArray *)urls transcodeConfig:(TranscodeConfigModel *)transcodeConfig
{
    const VLEngineLease engine;
    const int checked = PublishChecks(engine, taskId);
    if (checked != 0) {
        return checked;
    }
    if (urls == nil || transcodeConfig == nil) {
        return kBadArgument;
    }
    /* The records hold 5 addresses and 50 users: more is refused before
     * anything is written. */
    if ([urls count] > kVRTCMaxPublishUrls || [[transcodeConfig mapPublishStreamTypes] count] > kVRTCMaxTranscodeUsers) {
        return kBadArgument;
    }
    auto *list = new VRTCPublishUrlList();
    for (NSUInteger i = 0; i < [urls count]; ++i) {
        id url = [urls objectAtIndex:i];
        CopyField(list->urls[i], kVRTCPublishUrlLen, [url isKindOfClass:[NSString class]] ? Utf8(url) : NULL);
    }
    list->count = static_cast<uint32_t>([urls count]);
    const VRTCTranscodeConfig transcode = [DODadAdirev getCppTranscodeConfig:transcodeConfig];
    const int result = Code(engine->startPublishStream(Utf8(taskId), list, &transcode));
    delete list;
    return result;
}

- (int)updateTransCodingWithTaskId:(NSString *)taskId transcodeConfig:(TranscodeConfigModel *)transcodeConfig
{
    const VLEngineLease engine;
    const int checked = PublishChecks(engine, taskId);
    if (checked != 0) {
        return checked;
    }
    if (transcodeConfig == nil || [[transcodeConfig mapPublishStreamTypes] count] > kVRTCMaxTranscodeUsers) {
        return kBadArgument;
    }
    const VRTCTranscodeConfig transcode = [DODadAdirev getCppTranscodeConfig:transcodeConfig];
    return Code(engine->updateTransCoding(Utf8(taskId), &transcode));
}

- (int)stopPublishStream:(NSString *)taskId
{
    const VLEngineLease engine;
    const int checked = PublishChecks(engine, taskId);
    if (checked != 0) {
        return checked;
    }
    return Code(engine->stopPublishStream(Utf8(taskId)));
}

/* ---------------- Not offered here ---------------- */

- (int)startScreenShare { return 0; }
- (int)stopScreenShare { return 0; }
- (int)setAuxiliaryVideoEncoderConfig:(id)config { (void)config; return 0; }
- (NSArray *)getScreenShareSources { return nil; }
- (int)setAuxiliaryVideoEncodeSmooth:(int)enable { (void)enable; return 0; }
- (int)setScreenShareTarget:(id)target { (void)target; return 0; }
- (int)setNetProxy:(BOOL)enable proxyConfig:(id)config { (void)enable, (void)config; return 0; }

#undef VL_FORWARD

/* ---------------- Helpers ---------------- */

+ (int)copyNSString:(NSString *)string toChar:(char *)buffer limitLen:(int)limit
{
    if (buffer == NULL || limit <= 0) {
        return -1;
    }
    const char *bytes = string != nil ? [string getCharWithUTF8Encode] : "";
    if (bytes == NULL) {
        return -1;
    }
    const int length = static_cast<int>(std::strlen(bytes));
    if (length >= limit) {
        return -1;
    }
    (void)memcpy_s(buffer, static_cast<size_t>(limit), bytes, static_cast<size_t>(length));
    buffer[length] = '\0';
    return 0;
}

+ (NSString *)stringWithUTF8String:(const char *)text
{
    if (text == NULL || text[0] == '\0') {
        return @"";
    }
    NSString *string = nil;
    if (VLObjcRaised([&] { string = [NSString stringWithUTF8String:text]; })) {
        VL_OBJC_LOG(@"%s exception = %@", __func__, @"raised");
    }
    return string != nil ? string : @"";
}

+ (BOOL)isEmptySting:(NSString *)string
{
    return string == nil || [string length] == 0;
}

+ (BOOL)checkInputWordLegal:(NSString *)string
{
    if (![string isKindOfClass:[NSString class]]) {
        return NO;
    }
    NSPredicate *predicate = [NSPredicate predicateWithFormat:@"SELF MATCHES %@", @"^[A-Za-z0-9_-]{1,64}$"];
    return [predicate evaluateWithObject:string];
}

+ (VRTCTranscodeConfig)getCppTranscodeConfig:(TranscodeConfigModel *)model
{
    VRTCTranscodeConfig record;
    record.config.width = 360;
    record.config.height = 640;
    record.config.videoBitrate = 400;
    record.config.videoFramerate = 15;
    record.config.videoGop = 30;
    record.config.audioSampleRate = 16000;
    record.config.audioBitrate = 48;
    record.config.audioChannels = 1;
    record.config.tmplate = 0;
    record.userList.count = 0;
    for (size_t i = 0; i < kVRTCMaxTranscodeUsers; ++i) {
        record.userList.users[i].main = false;
        record.userList.users[i].slides = false;
        record.userList.users[i].desktop = false;
        record.userList.users[i].audio = true;
    }
    RtmpConfigModel *config = [model config];
    record.config.width = [config width];
    record.config.height = [config height];
    record.config.videoBitrate = [config videoBitrate];
    record.config.videoFramerate = [config videoFramerate];
    record.config.videoGop = [config videoGop];
    record.config.audioSampleRate = [config audioSampleRate];
    record.config.audioBitrate = [config audioBitrate];
    record.config.audioChannels = [config audioChannels];
    record.config.tmplate = [config tmplate];

    NSDictionary *types = [model mapPublishStreamTypes];
    NSArray *keys = [types allKeys];
    const NSUInteger count = [keys count] < kVRTCMaxTranscodeUsers ? [keys count] : kVRTCMaxTranscodeUsers;
    for (NSUInteger i = 0; i < count; ++i) {
        id key = [keys objectAtIndex:i];
        PublishStreamTypeModel *type = [types objectForKey:key];
        VRTCRtmpUserInfo &user = record.userList.users[i];
        CopyField(user.userId, sizeof(user.userId), [key isKindOfClass:[NSString class]] ? Utf8(key) : NULL);
        user.main = [type main] != NO;
        user.slides = [type slides] != NO;
        user.desktop = [type desktop] != NO;
        user.audio = [type audio] != NO;
    }
    record.userList.count = static_cast<int32_t>(count);
    return record;
}

@end
