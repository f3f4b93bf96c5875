/* VLRtcConnection: each method holds the connection's room handle around
 * its call, so a call racing the library's release of the room still ends
 * on a live connection object; once the room is released the methods
 * refuse with 90000005. */
#import "dodada/objc/VLRtcConnection.h"

#include <cstring>
#include <new>

#import "dodada/objc/VLRtcUtils.h"
#include "api/vrtc_connection_hold.h"
#include "dodada/rtc/ivrtc_engine.h"
#include "dodada/rtc_error.h"
#include "support/securec.h"
#import "objc/vl_connection_bridges.h"
#include "objc/vl_engine_lease.h"

using namespace velora::rtc;

namespace {

constexpr int kGone = static_cast<int>(RTC_ERR_CODE_PARAM_ERROR);
constexpr int kNoEngine = -1;

/* Runs call(connection) with the room handle held; kGone once released. */
template <typename Call>
int WithConnection(VLRtcConnectionState *state, void *connection, Call call)
{
    RtcRoomHandle handle = RTC_ROOM_HANDLE_NONE;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->released) {
            return kGone;
        }
        handle = state->handle;
    }
    if (VRTCConnectionHold(handle) != 0) {
        return kGone;
    }
    const uint32_t ret = call(static_cast<IVRTCConnection *>(connection));
    VRTCConnectionUnhold(handle);
    return static_cast<int>(ret);
}

const char *UTF8(NSString *text)
{
    return text != nil ? [text UTF8String] : nullptr;
}

/* The render view inside the canvas's view, untyped for the connection. */
void *RenderView(VLRtcVideoCanvas *canvas)
{
    return [(VLRtcView *)[VLRtcUtils addVideoRenderViewTo:[canvas view]] engineView];
}

}  // namespace

#define VL_STATE (static_cast<VLRtcConnectionState *>(_state))
#define VL_CALL(expr) WithConnection(VL_STATE, rtcEngineConn, [&](IVRTCConnection *c) { return (expr); })

@implementation VLRtcConnection

- (instancetype)initWithRoomId:(NSString *)roomId
{
    self = [super init];
    if (self == nil) {
        return nil;
    }
    _state = new (std::nothrow) VLRtcConnectionState();
    const VLEngineLease lease;  // the engine is not released under the call
    IVRTCEngine *engine = getVRtcEngine();
    if (_state == nullptr || engine == nullptr) {
        [self release];
        return nil;
    }
    auto *bridge = new (std::nothrow) VlRtcConnectionEventHandler(self);
    if (bridge == nullptr) {
        [self release];
        return nil;
    }
    IVRTCConnection *connection = engine->createConnection(UTF8(roomId), bridge);
    if (connection == nullptr) {
        // A refused room id: the connection object was made and given
        // back at once, and its release (onConnectionReleased) freed the
        // bridge before createConnection returned (a room never joined
        // holds no other reference on its handle). No free handle: the
        // bridge was never attached and is freed here.
        bool attached = false;
        {
            std::lock_guard<std::mutex> lock(VL_STATE->mutex);
            attached = VL_STATE->bridgeGone;
        }
        if (!attached) {
            delete bridge;
        }
        [self release];
        return nil;
    }
    rtcEngineConn = connection;
    {
        std::lock_guard<std::mutex> lock(VL_STATE->mutex);
        VL_STATE->handle = VRTCConnectionHandleOf(connection);
    }
    return self;
}

- (void)dealloc
{
    // Frame bridges retain the connection: none is left by now.
    if (_state != nullptr) {
        [VL_STATE->delegate release];
        delete VL_STATE;
    }
    [_handleValue release];
    [super dealloc];
}

- (id)retainedDelegateFor:(SEL)selector
{
    id delegate = nil;
    {
        std::lock_guard<std::mutex> lock(VL_STATE->mutex);
        delegate = [VL_STATE->delegate retain];
    }
    if (delegate != nil && ![delegate respondsToSelector:selector]) {
        [delegate release];
        delegate = nil;
    }
    return delegate;
}

- (void)markReleased
{
    id delegate = nil;
    std::vector<VlRtcConnectionVideoFrameObserver *> bridges;
    {
        std::lock_guard<std::mutex> lock(VL_STATE->mutex);
        VL_STATE->released = true;
        VL_STATE->bridgeGone = true;
        delegate = VL_STATE->delegate;
        VL_STATE->delegate = nil;
        bridges.swap(VL_STATE->frameBridges);
    }
    for (VlRtcConnectionVideoFrameObserver *bridge : bridges) {
        delete bridge;
    }
    [delegate release];
}

- (IVRTCConnection *)engineConnection
{
    return static_cast<IVRTCConnection *>(rtcEngineConn);
}

- (id<VLRtcConnectionDelegate>)delegate
{
    id delegate = nil;
    {
        std::lock_guard<std::mutex> lock(VL_STATE->mutex);
        delegate = [VL_STATE->delegate retain];
    }
    return [delegate autorelease];
}

- (void)setDelegate:(id<VLRtcConnectionDelegate>)delegate
{
    id old = nil;
    {
        std::lock_guard<std::mutex> lock(VL_STATE->mutex);
        if (VL_STATE->released) {
            // No event comes any more: holding it would only keep it alive.
            return;
        }
        old = VL_STATE->delegate;
        VL_STATE->delegate = [delegate retain];
    }
    [old release];
}

- (NSNumber *)handleValue
{
    return [[_handleValue retain] autorelease];
}

- (void)setHandleValue:(NSNumber *)handleValue
{
    NSNumber *old = _handleValue;
    _handleValue = [handleValue retain];
    [old release];
}

- (void)destroyConnection
{
    (void)VL_CALL((c->destroyConnection(), 0U));
}

- (NSString *)getRoomId
{
    NSString *roomId = nil;
    (void)VL_CALL(([&] {
        const char *text = c->getRoomId();
        roomId = text != nullptr ? [[NSString alloc] initWithUTF8String:text] : nil;
        return 0U;
    }()));
    return roomId != nil ? [roomId autorelease] : @"";
}

- (int)joinRoom:(VLRtcJoinParam *)joinParam
{
    VRTCJoinParam param;
    (void)memset_s(&param, sizeof(param), 0, sizeof(param));
    param.role = static_cast<int32_t>([joinParam role]);
    param.userId = UTF8([joinParam userId]);
    param.userName = UTF8([joinParam userName]);
    param.roomId = UTF8([joinParam roomId]);
    param.authorization = UTF8([joinParam authorization]);
    param.ctime = static_cast<uint64_t>([joinParam ctime]);
    param.scenario = static_cast<int32_t>([joinParam scenario]);
    param.sfuType = static_cast<int32_t>([joinParam sfuType]);
    param.autoSubscribeAudio = [joinParam autoSubscribeAudio] != NO;
    param.autoSubscribeVideo = [joinParam autoSubscribeVideo] != NO;
    param.optionInfo = UTF8([joinParam optionInfo]);
    return VL_CALL(c->joinRoom(&param));
}

- (int)leaveRoom
{
    return VL_CALL(c->leaveRoom());
}

- (int)renewAuthorization:(NSString *)authorization ctime:(NSInteger)ctime
{
    return VL_CALL(c->renewAuthorization(UTF8(authorization), static_cast<uint64_t>(ctime)));
}

- (int)disableRejoinRoom:(BOOL)disable
{
    return VL_CALL(c->disableRejoinRoom(disable != NO));
}

- (int)changeUserRole:(NSInteger)role signature:(NSString *)signature ctime:(NSInteger)ctime
{
    return VL_CALL(c->changeUserRole(static_cast<int>(role), UTF8(signature), static_cast<uint64_t>(ctime)));
}

- (int)muteRemoteAudio:(NSString *)userId mute:(BOOL)mute
{
    return VL_CALL(c->muteRemoteAudio(UTF8(userId), mute != NO));
}

- (int)muteAllRemoteAudio:(BOOL)mute
{
    return VL_CALL(c->muteAllRemoteAudio(mute != NO));
}

- (int)setPriorRemoteVideoStreamType:(NSInteger)streamType
{
    return VL_CALL(c->setPriorRemoteVideoStreamType(static_cast<int>(streamType)));
}

- (int)setupRemoteView:(VLRtcVideoCanvas *)canvas
{
    return VL_CALL(c->setupRemoteView(UTF8([canvas uid]), RenderView(canvas)));
}

- (int)startRemoteStreamView:(VLRtcVideoCanvas *)canvas
                  streamType:(NSInteger)streamType
            disableAdjustRes:(BOOL)disableAdjustRes
{
    return VL_CALL(c->startRemoteStreamView(UTF8([canvas uid]), RenderView(canvas), static_cast<int>(streamType),
                                            disableAdjustRes != NO));
}

- (int)stopRemoteStreamView:(NSString *)userId
{
    return VL_CALL(c->stopRemoteStreamView(UTF8(userId)));
}

- (int)setRemoteVideoStreamType:(NSString *)userId type:(NSInteger)type
{
    return VL_CALL(c->setRemoteVideoStreamType(UTF8(userId), static_cast<int>(type)));
}

- (int)setRemoteViewRotation:(NSString *)userId rotation:(NSInteger)rotation
{
    return VL_CALL(c->setRemoteViewRotation(UTF8(userId), static_cast<int>(rotation)));
}

- (int)updateRemoteRenderMode:(NSString *)userId displayMode:(NSInteger)displayMode mirrorMode:(NSInteger)mirrorMode
{
    return VL_CALL(
        c->updateRemoteRenderMode(UTF8(userId), static_cast<int>(displayMode), static_cast<int>(mirrorMode)));
}

- (int)setRemoteViewOrientation:(NSString *)userId orientation:(NSInteger)orientation
{
    return VL_CALL(c->setRemoteViewOrientation(UTF8(userId), static_cast<int>(orientation)));
}

- (int)startRemoteAuxiliaryStreamView:(VLRtcVideoCanvas *)canvas
{
    return VL_CALL(c->startRemoteAuxiliaryStreamView(UTF8([canvas uid]), RenderView(canvas)));
}

- (int)stopRemoteAuxiliaryStreamView:(NSString *)userId
{
    return VL_CALL(c->stopRemoteAuxiliaryStreamView(UTF8(userId)));
}

- (int)setRemoteAuxiliaryStreamViewRotation:(NSString *)userId rotation:(NSInteger)rotation
{
    return VL_CALL(c->setRemoteAuxiliaryStreamViewRotation(UTF8(userId), static_cast<int>(rotation)));
}

- (int)updateRemoteAuxiliaryStreamRenderMode:(NSString *)userId
                                 displayMode:(NSInteger)displayMode
                                  mirrorMode:(NSInteger)mirrorMode
{
    return VL_CALL(c->updateRemoteAuxiliaryStreamRenderMode(UTF8(userId), static_cast<int>(displayMode),
                                                            static_cast<int>(mirrorMode)));
}

- (int)setRemoteAuxiliaryStreamViewOrientation:(NSString *)userId orientation:(NSInteger)orientation
{
    return VL_CALL(c->setRemoteAuxiliaryStreamViewOrientation(UTF8(userId), static_cast<int>(orientation)));
}

- (int)pullRemoteVideo:(NSString *)userId pull:(BOOL)pull
{
    return VL_CALL(c->pullRemoteVideo(UTF8(userId), pull != NO));
}

- (int)pullAllRemoteVideo:(BOOL)pull
{
    return VL_CALL(c->pullAllRemoteVideo(pull != NO));
}

- (int)setRemoteVideoAdjustResolution:(BOOL)enable
{
    return VL_CALL(c->setRemoteVideoAdjustResolution(enable != NO));
}

- (int)adjustPlaybackVolume:(NSString *)userId volume:(unsigned int)volume
{
    return VL_CALL(c->adjustPlaybackVolume(UTF8(userId), static_cast<int>(volume)));
}

- (int)changeUserName:(NSString *)userName
{
    return VL_CALL(c->changeUserName(UTF8(userName)));
}

- (int)setVideoFrameObserver:(id)observer
{
    const VLEngineLease lease;  // the engine is not released under the call
    IVRTCEngine *engine = getVRtcEngine();
    IVRTCMediaEngine *media = engine != nullptr ? engine->getMediaEngine() : nullptr;
    if (media == nullptr) {
        return kNoEngine;
    }
    VlRtcConnectionVideoFrameObserver *bridge = nullptr;
    if (observer != nil) {
        bridge = new (std::nothrow) VlRtcConnectionVideoFrameObserver(observer, self);
        if (bridge == nullptr) {
            return static_cast<int>(RTC_ERR_CODE_MEMORY_NOT_ENOUGH);
        }
        // Kept before it is handed over: the release that frees the
        // connection's bridges may come the moment the call returns.
        bool kept = false;
        {
            std::lock_guard<std::mutex> lock(VL_STATE->mutex);
            if (!VL_STATE->released) {
                VL_STATE->frameBridges.push_back(bridge);
                kept = true;
            }
        }
        if (!kept) {
            delete bridge;
            return kGone;
        }
    }
    return VL_CALL(media->setConnectionVideoFrameObserver(c, bridge));
}

- (int)setExternalAudioFrameOutput:(BOOL)enable
{
    return 0;
}

- (int)setExternalVideoFrameOutput:(BOOL)enable
{
    return 0;
}

- (int)setAuxiliaryExternalVideoFrameOutput:(BOOL)enable
{
    return 0;
}

@end
