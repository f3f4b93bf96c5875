/* The event bridge of one VLRtcConnection and its remote-frame bridge. */
#import "objc/vl_connection_bridges.h"

#include <new>

#import "objc/vl_objc_log.h"
#import "objc/vl_objc_raise_guard.h"
#import "objc/vl_objc_stats_convert.h"

using namespace velora::rtc;

VlRtcConnectionEventHandler::VlRtcConnectionEventHandler(VLRtcConnection *connection)
    : connection_([connection retain])
{
}

VlRtcConnectionEventHandler::~VlRtcConnectionEventHandler()
{
    [connection_ release];
}

template <typename Send>
void VlRtcConnectionEventHandler::deliver(SEL selector, Send send)
{
    id delegate = [connection_ retainedDelegateFor:selector];
    if (delegate == nil) {
        return;
    }
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    if (VLObjcRaised([&] { send(delegate); })) {
        VL_OBJC_LOG(@"connection delegate raised in %s; event dropped", sel_getName(selector));
    }
    [pool release];
    [delegate release];
}

void VlRtcConnectionEventHandler::onError(IVRTCConnection *, int errorCode, const char *message)
{
    deliver(@selector(connection:onError:errorMsg:), [&](id d) {
        [d connection:connection_ onError:errorCode errorMsg:VLStringFromUTF8(message)];
    });
}

void VlRtcConnectionEventHandler::onConnectionChangedNotify(IVRTCConnection *, int state, int reason,
                                                            const char *description)
{
    deliver(@selector(connection:onConnectionChangedNotify:reason:description:), [&](id d) {
        [d connection:connection_ onConnectionChangedNotify:state reason:reason
                      description:VLStringFromUTF8(description)];
    });
}

void VlRtcConnectionEventHandler::onJoinSuccess(IVRTCConnection *, const char *userId)
{
    deliver(@selector(connection:onJoinSuccess:),
            [&](id d) { [d connection:connection_ onJoinSuccess:VLStringFromUTF8(userId)]; });
}

void VlRtcConnectionEventHandler::onJoinRoomFailure(IVRTCConnection *, int errorCode, const char *message)
{
    deliver(@selector(connection:onJoinRoomFailure:errorMsg:), [&](id d) {
        [d connection:connection_ onJoinRoomFailure:errorCode errorMsg:VLStringFromUTF8(message)];
    });
}

void VlRtcConnectionEventHandler::onRejoinRoomSuccess(IVRTCConnection *, const char *userId)
{
    deliver(@selector(connection:onRejoinRoomSuccess:),
            [&](id d) { [d connection:connection_ onRejoinRoomSuccess:VLStringFromUTF8(userId)]; });
}

void VlRtcConnectionEventHandler::onLeaveRoom(IVRTCConnection *c, int reason, const VRTCLeaveStatsInfo *stats)
{
    deliver(@selector(connection:onLeaveRoom:statsInfo:), [&](id d) {
        VLRtcStatsInfo *info = [[[VLRtcStatsInfo alloc] init] autorelease];
        const char *roomId = c != nullptr ? c->getRoomId() : nullptr;
        NSString *room = roomId != nullptr ? VLStringFromUTF8(roomId) : VLEmptyString();
        [info setRoomId:room];
        [info setUserId:VLEmptyString()];
        if (stats != nullptr) {
            [info setMildlyFrozenCounts:static_cast<NSInteger>(stats->mildlyFrozenCounts)];
            [info setSeverelyFrozenCounts:static_cast<NSInteger>(stats->severelyFrozenCounts)];
            [info setTotalMildlyFrozenTime:static_cast<NSInteger>(stats->totalMildlyFrozenTime)];
            [info setTotalSeverelyFrozenTime:static_cast<NSInteger>(stats->totalSeverelyFrozenTime)];
            [info setTotalActiveTime:static_cast<NSInteger>(stats->totalActiveTime)];
        }
        [d connection:connection_ onLeaveRoom:reason statsInfo:info];
    });
}

void VlRtcConnectionEventHandler::onUserRoleChangedNotify(IVRTCConnection *, int oldRole, int newRole)
{
    deliver(@selector(connection:onUserRoleChangedNotify:newRole:),
            [&](id d) { [d connection:connection_ onUserRoleChangedNotify:oldRole newRole:newRole]; });
}

void VlRtcConnectionEventHandler::onRemoteUserOnline(IVRTCConnection *, const char *userId, const char *userName)
{
    deliver(@selector(connection:onRemoteUserOnline:userName:), [&](id d) {
        [d connection:connection_ onRemoteUserOnline:VLStringFromUTF8(userId) userName:VLStringFromUTF8(userName)];
    });
}

void VlRtcConnectionEventHandler::onRemoteUserOffline(IVRTCConnection *, const char *userId, int reason)
{
    deliver(@selector(connection:onRemoteUserOffline:reason:), [&](id d) {
        [d connection:connection_ onRemoteUserOffline:VLStringFromUTF8(userId) reason:static_cast<NSInteger>(reason)];
    });
}

void VlRtcConnectionEventHandler::onRemoteAudioStateChange(IVRTCConnection *, const char *userId, int state,
                                                           int reason)
{
    deliver(@selector(connection:onRemoteAudioStateChange:userid:state:reason:), [&](id d) {
        [d connection:connection_ onRemoteAudioStateChange:VLEmptyString() userid:VLStringFromUTF8(userId)
                  state:state reason:reason];
    });
}

void VlRtcConnectionEventHandler::onRemoteVideoStateChange(IVRTCConnection *, const char *userId, int state,
                                                           int reason)
{
    deliver(@selector(connection:onRemoteVideoStateChange:userid:state:reason:), [&](id d) {
        [d connection:connection_ onRemoteVideoStateChange:VLEmptyString() userid:VLStringFromUTF8(userId)
                  state:state reason:reason];
    });
}

void VlRtcConnectionEventHandler::onUserVolumeStatsNotify(IVRTCConnection *, const VRTCUserVolumeInfo *users,
                                                          int userCount, int totalVolume)
{
    if (users == nullptr) {
        return;
    }
    deliver(@selector(connection:onUserVolumeStatsNotify:userNumber:totalVolume:), [&](id d) {
        [d connection:connection_ onUserVolumeStatsNotify:VLUserVolumeList(users, userCount)
               userNumber:static_cast<NSUInteger>(static_cast<uint32_t>(userCount))
              totalVolume:static_cast<NSUInteger>(static_cast<uint32_t>(totalVolume))];
    });
}

void VlRtcConnectionEventHandler::onUserAuxiliaryStreamAvailable(IVRTCConnection *, const char *userId,
                                                                 bool available)
{
    deliver(@selector(connection:onUserAuxiliaryStreamAvailable:isAvailable:), [&](id d) {
        [d connection:connection_ onUserAuxiliaryStreamAvailable:VLStringFromUTF8(userId)
                 isAvailable:available ? YES : NO];
    });
}

void VlRtcConnectionEventHandler::onFirstRemoteVideoDecoded(IVRTCConnection *, const char *userId, int width,
                                                            int height)
{
    deliver(@selector(connection:onFirstRemoteVideoDecoded:width:height:), [&](id d) {
        [d connection:connection_ onFirstRemoteVideoDecoded:VLStringFromUTF8(userId) width:width height:height];
    });
}

void VlRtcConnectionEventHandler::onFirstRemoteVideoDecoded(IVRTCConnection *, const char *userId, int width,
                                                            int height, int elapsed)
{
    deliver(@selector(connection:onFirstRemoteVideoDecoded:width:height:elapsed:), [&](id d) {
        [d connection:connection_ onFirstRemoteVideoDecoded:VLStringFromUTF8(userId) width:width height:height
                   elapsed:elapsed];
    });
}

void VlRtcConnectionEventHandler::onFirstRemoteAuxiliaryStreamDecoded(IVRTCConnection *, const char *userId,
                                                                      int width, int height)
{
    deliver(@selector(connection:onFirstRemoteAuxiliaryStreamDecoded:width:height:), [&](id d) {
        [d connection:connection_ onFirstRemoteAuxiliaryStreamDecoded:VLStringFromUTF8(userId) width:width
                    height:height];
    });
}

void VlRtcConnectionEventHandler::onFirstRemoteAuxiliaryStreamDecoded(IVRTCConnection *, const char *userId,
                                                                      int width, int height, int elapsed)
{
    deliver(@selector(connection:onFirstRemoteAuxiliaryStreamDecoded:width:height:elapsed:), [&](id d) {
        [d connection:connection_ onFirstRemoteAuxiliaryStreamDecoded:VLStringFromUTF8(userId) width:width
                    height:height elapsed:elapsed];
    });
}

void VlRtcConnectionEventHandler::onMediaStreamRecvPktNotify(IVRTCConnection *, const VRTCStreamPacketInfo *entries,
                                                             int count)
{
    if (entries == nullptr) {
        return;
    }
    deliver(@selector(connection:onMediaStreamRecvPktNotify:), [&](id d) {
        [d connection:connection_ onMediaStreamRecvPktNotify:VLStreamPacketList(entries, count)];
    });
}

void VlRtcConnectionEventHandler::onRenderSuccessNotify(IVRTCConnection *, const char *userId, int isAux)
{
    deliver(@selector(connection:onRenderSuccessNotify:isAux:), [&](id d) {
        [d connection:connection_ onRenderSuccessNotify:VLStringFromUTF8(userId) isAux:isAux];
    });
}

void VlRtcConnectionEventHandler::onAudioStatsNotify(IVRTCConnection *, const VRTCLocalAudioStats *local,
                                                     int localCount, const VRTCRemoteAudioStats *remote,
                                                     int remoteCount)
{
    deliver(@selector(connection:onAudioStatsNotify:remoteAudioInfo:), [&](id d) {
        [d connection:connection_ onAudioStatsNotify:VLLocalAudioStatsList(local, localCount)
              remoteAudioInfo:VLRemoteAudioStatsInfoList(remote, remoteCount)];
    });
}

void VlRtcConnectionEventHandler::onVideoStatsNotify(IVRTCConnection *, const VRTCLocalVideoStats *local,
                                                     int localCount, const VRTCRemoteVideoStats *remote,
                                                     int remoteCount)
{
    deliver(@selector(connection:onVideoStatsNotify:remoteVideoInfo:), [&](id d) {
        [d connection:connection_ onVideoStatsNotify:VLLocalVideoStatsList(local, localCount)
              remoteVideoInfo:VLRemoteVideoStatsInfoList(remote, remoteCount)];
    });
}

void VlRtcConnectionEventHandler::onAuxiliaryStreamStatsNotify(IVRTCConnection *, const VRTCLocalVideoStats *local,
                                                               int localCount, const VRTCRemoteVideoStats *remote,
                                                               int remoteCount)
{
    deliver(@selector(connection:onAuxiliaryStreamStatsNotify:remoteVideoInfo:), [&](id d) {
        [d connection:connection_ onAuxiliaryStreamStatsNotify:VLLocalVideoStatsList(local, localCount)
              remoteVideoInfo:VLRemoteVideoStatsInfoList(remote, remoteCount)];
    });
}

void VlRtcConnectionEventHandler::onNetworkQualityNotify(IVRTCConnection *, const VRTCQualityInfo *upstream,
                                                         int upCount, const VRTCQualityInfo *downstream,
                                                         int downCount)
{
    deliver(@selector(connection:onNetworkQualityNotify:downStreamQualityInfo:), [&](id d) {
        [d connection:connection_ onNetworkQualityNotify:VLQualityList(upstream, upCount)
              downStreamQualityInfo:VLQualityList(downstream, downCount)];
    });
}

void VlRtcConnectionEventHandler::onRemoteVideoStatsNotify(IVRTCConnection *, const VRTCRemoteVideoStats *stats,
                                                           int count)
{
    deliver(@selector(connection:onRemoteVideoStatsNotify:),
            [&](id d) { [d connection:connection_ onRemoteVideoStatsNotify:VLRemoteVideoStatsList(stats, count)]; });
}

void VlRtcConnectionEventHandler::onRemoteAudioStatsNotify(IVRTCConnection *, const VRTCRemoteAudioStats *stats,
                                                           int count)
{
    deliver(@selector(connection:onRemoteAudioStatsNotify:),
            [&](id d) { [d connection:connection_ onRemoteAudioStatsNotify:VLRemoteAudioStatsList(stats, count)]; });
}

void VlRtcConnectionEventHandler::onVideoResolutionChangedNotify(IVRTCConnection *, const char *userId, int width,
                                                                 int height)
{
    deliver(@selector(connection:onVideoResolutionChangedNotify:width:height:), [&](id d) {
        [d connection:connection_ onVideoResolutionChangedNotify:VLStringFromUTF8(userId)
                         width:static_cast<NSInteger>(width) height:static_cast<NSInteger>(height)];
    });
}

void VlRtcConnectionEventHandler::onConnectionReleased(IVRTCConnection *)
{
    [connection_ markReleased];
    delete this;
}

VLRtcVideoFrame *VLNewVideoFrame(const VRTCExternalVideoFrame *frame)
{
    VLRtcVideoFrame *object = [[VLRtcVideoFrame alloc] init];
    [object setFormat:static_cast<NSInteger>(frame->format)];
    [object setWidth:frame->width];
    [object setHeight:frame->height];
    [object setDataLen:frame->dataLen];
    [object setDataBuf:frame->data];
    return object;
}

VlRtcConnectionVideoFrameObserver::VlRtcConnectionVideoFrameObserver(id observer, VLRtcConnection *connection)
    : observer_([observer retain]), connection_([connection retain])
{
}

VlRtcConnectionVideoFrameObserver::~VlRtcConnectionVideoFrameObserver()
{
    [observer_ release];
    [connection_ release];
}

bool VlRtcConnectionVideoFrameObserver::onVideoFrameRender(IVRTCConnection *, const char *userId,
                                                           const VRTCExternalVideoFrame *frame)
{
    if (observer_ == nil || frame == nullptr ||
        ![observer_ respondsToSelector:@selector(connection:onVideoFrameRender:videoFrame:)]) {
        return false;
    }
    bool sent = true;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    VLRtcVideoFrame *object = VLNewVideoFrame(frame);
    if (VLObjcRaised([&] {
            [observer_ connection:connection_ onVideoFrameRender:VLStringFromUTF8(userId) videoFrame:object];
        })) {
        VL_OBJC_LOG(@"connection frame observer raised; frame dropped");
        sent = false;
    }
    [object release];
    [pool release];
    return sent;
}
