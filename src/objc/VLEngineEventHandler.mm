/* The engine event bridge: each engine event becomes the message of the
 * shared engine's delegate, on the thread of the event. Nothing is
 * converted unless the delegate answers the selector; the delegate is held
 * for the length of the event; an exception the delegate raises is logged
 * and the event dropped. */
#import "objc/vl_engine_event_handler.h"

#import "dodada/objc/DODadAdirev.h"
#import "objc/vl_objc_log.h"
#import "objc/vl_objc_raise_guard.h"
#import "objc/vl_objc_stats_convert.h"
#import "objc/vl_objc_thread_scope.h"

using namespace velora::rtc;

namespace {

NSString *Text(const char *text)
{
    if (text == NULL) {
        return @"";
    }
    NSString *string = [NSString stringWithUTF8String:text];
    return string != nil ? string : @"";
}

/* Hands the event to the delegate when it answers selector: send converts
 * the arguments and sends the message. Autoreleased objects of the event
 * are freed with it. */
template <typename Send>
void Deliver(SEL selector, Send send)
{
    VLObjcThreadScope scope;
    id<DODadAdirevDelegate> delegate = VLEngineRetainedDelegate();
    if (delegate == nil) {
        return;
    }
    if (VLObjcRaised([&] {
            if ([delegate respondsToSelector:selector]) {
                send(delegate);
            }
        })) {
        VL_OBJC_LOG(@"the delegate raised in %@; the event is dropped", NSStringFromSelector(selector));
    }
    [delegate release];
}

/* The auxiliary stream's entries: the seven common figures, no user. */
template <typename Record>
VLRtcVideoStatsInfo *AuxVideoInfo(const Record &s)
{
    VLRtcVideoStatsInfo *info = [[[VLRtcVideoStatsInfo alloc] init] autorelease];
    [info setUserId:@""];
    [info setWidth:s.width];
    [info setHeight:s.height];
    [info setBitRate:s.bitRate];
    [info setFrameRate:s.frameRate];
    [info setPacketLoss:s.packetLoss];
    [info setDelay:s.delay];
    [info setJitter:s.jitter];
    return info;
}

/* A list as an array; an empty array for a null list or a count of 0. */
template <typename Record, typename Make>
NSMutableArray *List(const Record *records, int count, Make make)
{
    NSMutableArray *array = [NSMutableArray array];
    if (records != NULL && count > 0) {
        for (int i = 0; i < count; ++i) {
            [array addObject:make(records[i])];
        }
    }
    return array;
}

class VLEngineEventHandler final : public IVRTCEngineEventHandler {
public:
    ~VLEngineEventHandler() override {}

    void onWarning(int, const char *) override {}
    void onError(int errorCode, const char *message) override
    {
        Deliver(@selector(onError:errorMsg:), [&](id<DODadAdirevDelegate> d) {
            [d onError:errorCode errorMsg:Text(message)];
        });
    }
    void onJoinSuccess(const char *roomId, const char *userId) override
    {
        Deliver(@selector(onJoinSuccess:userId:), [&](id<DODadAdirevDelegate> d) {
            [d onJoinSuccess:Text(roomId) userId:Text(userId)];
        });
    }
    void onJoinRoomFailure(int errorCode, const char *message) override
    {
        Deliver(@selector(onJoinRoomFailure:errorMsg:), [&](id<DODadAdirevDelegate> d) {
            [d onJoinRoomFailure:errorCode errorMsg:Text(message)];
        });
    }
    void onLeaveRoom(int reason, const VRTCLeaveStatsInfo *stats) override
    {
        Deliver(@selector(onLeaveRoom:statsInfo:), [&](id<DODadAdirevDelegate> d) {
            VLRtcStatsInfo *info = [[[VLRtcStatsInfo alloc] init] autorelease];
            [info setRoomId:@""];
            [info setUserId:@""];
            if (stats != NULL) {
                [info setMildlyFrozenCounts:static_cast<NSInteger>(stats->mildlyFrozenCounts)];
                [info setSeverelyFrozenCounts:static_cast<NSInteger>(stats->severelyFrozenCounts)];
                [info setTotalMildlyFrozenTime:static_cast<NSInteger>(stats->totalMildlyFrozenTime)];
                [info setTotalSeverelyFrozenTime:static_cast<NSInteger>(stats->totalSeverelyFrozenTime)];
                [info setTotalActiveTime:static_cast<NSInteger>(stats->totalActiveTime)];
            }
            [d onLeaveRoom:reason statsInfo:info];
        });
    }
    void onRejoinRoomSuccess(const char *roomId, const char *userId) override
    {
        Deliver(@selector(onRejoinRoomSuccess:userid:), [&](id<DODadAdirevDelegate> d) {
            [d onRejoinRoomSuccess:Text(roomId) userid:Text(userId)];
        });
    }
    void onRemoteUserOnline(const char *roomId, const char *userId, const char *userName) override
    {
        Deliver(@selector(onRemoteUserOnline:userId:userName:), [&](id<DODadAdirevDelegate> d) {
            [d onRemoteUserOnline:Text(roomId) userId:Text(userId) userName:Text(userName)];
        });
    }
    void onRemoteUserOffline(const char *roomId, const char *userId, int reason) override
    {
        Deliver(@selector(onRemoteUserOffline:userId:reason:), [&](id<DODadAdirevDelegate> d) {
            [d onRemoteUserOffline:Text(roomId) userId:Text(userId) reason:reason];
        });
    }
    void onRemoteUserNameChangedNotify(const char *roomId, const char *userId, const char *userName) override
    {
        Deliver(@selector(onRemoteUserNameChangedNotify:userId:userName:), [&](id<DODadAdirevDelegate> d) {
            [d onRemoteUserNameChangedNotify:Text(roomId) userId:Text(userId) userName:Text(userName)];
        });
    }
    void onUserNameChangedNotify(const char *oldUserName, const char *newUserName) override
    {
        Deliver(@selector(onUserNameChangedNotify:newUserName:), [&](id<DODadAdirevDelegate> d) {
            [d onUserNameChangedNotify:Text(oldUserName) newUserName:Text(newUserName)];
        });
    }
    void onFirstRemoteVideoDecoded(const char *roomId, const char *userId, int width, int height) override
    {
        Deliver(@selector(onFirstRemoteVideoDecoded:userId:width:height:), [&](id<DODadAdirevDelegate> d) {
            [d onFirstRemoteVideoDecoded:Text(roomId) userId:Text(userId) width:width height:height];
        });
    }
    void onFirstRemoteVideoDecoded(const char *roomId, const char *userId, int width, int height, int elapsed) override
    {
        Deliver(@selector(onFirstRemoteVideoDecoded:userId:width:height:elapsed:), [&](id<DODadAdirevDelegate> d) {
            [d onFirstRemoteVideoDecoded:Text(roomId) userId:Text(userId) width:width height:height elapsed:elapsed];
        });
    }
    void onFirstRemoteAuxiliaryStreamDecoded(const char *roomId, const char *userId, int width, int height) override
    {
        Deliver(@selector(onFirstRemoteAuxiliaryStreamDecoded:userId:width:height:), [&](id<DODadAdirevDelegate> d) {
            [d onFirstRemoteAuxiliaryStreamDecoded:Text(roomId) userId:Text(userId) width:width height:height];
        });
    }
    void onFirstRemoteAuxiliaryStreamDecoded(const char *roomId, const char *userId, int width, int height,
                                             int elapsed) override
    {
        Deliver(@selector(onFirstRemoteAuxiliaryStreamDecoded:userId:width:height:elapsed:),
                [&](id<DODadAdirevDelegate> d) {
                    [d onFirstRemoteAuxiliaryStreamDecoded:Text(roomId)
                                                    userId:Text(userId)
                                                     width:width
                                                    height:height
                                                   elapsed:elapsed];
                });
    }
    void onConnectionChangedNotify(int state, int reason, const char *description) override
    {
        if (description == NULL) {
            return;
        }
        Deliver(@selector(onConnectionChangedNotify:reason:description:), [&](id<DODadAdirevDelegate> d) {
            [d onConnectionChangedNotify:state reason:reason description:Text(description)];
        });
    }
    void onDeviceStateChangedNotify(const char *deviceId, int deviceType, int deviceState) override
    {
        Deliver(@selector(onDeviceStateChangedNotify:deviceType:deviceState:), [&](id<DODadAdirevDelegate> d) {
            [d onDeviceStateChangedNotify:Text(deviceId) deviceType:deviceType deviceState:deviceState];
        });
    }
    void onAudioVolumeChanged(int deviceType, int volume, int) override
    {
        Deliver(@selector(onAudioVolumeChanged:volume:), [&](id<DODadAdirevDelegate> d) {
            [d onAudioVolumeChanged:deviceType volume:volume];
        });
    }
    void onLogUploadResult(int result) override
    {
        Deliver(@selector(onLogUploadResult:), [&](id<DODadAdirevDelegate> d) { [d onLogUploadResult:result]; });
    }
    void onLogUploadProgress(int progress) override
    {
        Deliver(@selector(onLogUploadProgress:), [&](id<DODadAdirevDelegate> d) { [d onLogUploadProgress:progress]; });
    }
    void onAgreedStreamAvailable(const char *, const char *, int) override {}
    void onUserRoleChangedNotify(const char *, int oldRole, int newRole) override
    {
        Deliver(@selector(onUserRoleChangedNotify:newRole:), [&](id<DODadAdirevDelegate> d) {
            [d onUserRoleChangedNotify:oldRole newRole:newRole];
        });
    }
    void onVideoStatsNotify(const VRTCLocalVideoStats *local, int localCount, const VRTCRemoteVideoStats *remote,
                            int remoteCount) override
    {
        Deliver(@selector(onVideoStatsNotify:remoteVideoInfo:), [&](id<DODadAdirevDelegate> d) {
            [d onVideoStatsNotify:VLLocalVideoStatsList(local, localCount)
                  remoteVideoInfo:VLRemoteVideoStatsInfoList(remote, remoteCount)];
        });
    }
    void onAudioStatsNotify(const VRTCLocalAudioStats *local, int localCount, const VRTCRemoteAudioStats *remote,
                            int remoteCount) override
    {
        Deliver(@selector(onAudioStatsNotify:remoteAudioInfo:), [&](id<DODadAdirevDelegate> d) {
            [d onAudioStatsNotify:VLLocalAudioStatsList(local, localCount)
                  remoteAudioInfo:VLRemoteAudioStatsInfoList(remote, remoteCount)];
        });
    }
    void onScreenShareStarted() override {}
    void onScreenShareStopped(int) override {}
    void onUserAuxiliaryStreamAvailable(const char *roomId, const char *userId, bool available) override
    {
        Deliver(@selector(onUserAuxiliaryStreamAvailable:userId:isAvailable:), [&](id<DODadAdirevDelegate> d) {
            [d onUserAuxiliaryStreamAvailable:Text(roomId) userId:Text(userId) isAvailable:available ? YES : NO];
        });
    }
    void onAuxiliaryStreamStatsNotify(const VRTCLocalVideoStats *local, int localCount,
                                      const VRTCRemoteVideoStats *remote, int remoteCount) override
    {
        Deliver(@selector(onAuxiliaryStreamStatsNotify:remoteVideoInfo:), [&](id<DODadAdirevDelegate> d) {
            [d onAuxiliaryStreamStatsNotify:List(local, localCount, AuxVideoInfo<VRTCLocalVideoStats>)
                            remoteVideoInfo:List(remote, remoteCount, AuxVideoInfo<VRTCRemoteVideoStats>)];
        });
    }
    void onAuthorizationExpired() override
    {
        Deliver(@selector(onAuthorizationExpired), [&](id<DODadAdirevDelegate> d) { [d onAuthorizationExpired]; });
    }
    void onUserVolumeStatsNotify(const VRTCUserVolumeInfo *users, int userCount, int totalVolume) override
    {
        if (users == NULL) {
            return;
        }
        Deliver(@selector(onUserVolumeStatsNotify:userNumber:totalVolume:), [&](id<DODadAdirevDelegate> d) {
            [d onUserVolumeStatsNotify:VLUserVolumeList(users, userCount) userNumber:userCount totalVolume:totalVolume];
        });
    }
    void onVoiceActivatedUserIdChanged(const char *) override {}
    void onRemoteAudioStateChange(const char *roomId, const char *userId, int state, int reason) override
    {
        Deliver(@selector(onRemoteAudioStateChange:userid:state:reason:), [&](id<DODadAdirevDelegate> d) {
            [d onRemoteAudioStateChange:Text(roomId) userid:Text(userId) state:state reason:reason];
        });
    }
    void onRemoteVideoStateChange(const char *roomId, const char *userId, int state, int reason) override
    {
        Deliver(@selector(onRemoteVideoStateChange:userid:state:reason:), [&](id<DODadAdirevDelegate> d) {
            [d onRemoteVideoStateChange:Text(roomId) userid:Text(userId) state:state reason:reason];
        });
    }
    void onLocalAudioStateChangedNotify(int state, int reason) override
    {
        Deliver(@selector(onLocalAudioStateChangedNotify:reason:), [&](id<DODadAdirevDelegate> d) {
            [d onLocalAudioStateChangedNotify:state reason:reason];
        });
    }
    void onLocalVideoStateChangedNotify(int state, int reason) override
    {
        Deliver(@selector(onLocalVideoStateChangedNotify:reason:), [&](id<DODadAdirevDelegate> d) {
            [d onLocalVideoStateChangedNotify:state reason:reason];
        });
    }
    void onRenderExternalAuxiliaryVideoFrame(const char *, int, const char *, const VRTCExternalVideoFrame *) override {}
    void onRenderExternalVideoFrame(const char *roomId, int direction, const char *userId,
                                    const VRTCExternalVideoFrame *frame) override
    {
        if (frame == NULL) {
            return;
        }
        Deliver(@selector(onRenderExternalVideoFrame:meidaDirection:videoFrame:), [&](id<DODadAdirevDelegate> d) {
            VLRtcVideoFrame *video = [[[VLRtcVideoFrame alloc] init] autorelease];
            [video setFormat:frame->format];
            [video setWidth:frame->width];
            [video setHeight:frame->height];
            [video setDataLen:frame->dataLen];
            if (userId != NULL) {
                [video setUserId:Text(userId)];
            }
            [video setData:frame->data != NULL ? [NSData dataWithBytes:frame->data length:frame->dataLen] : nil];
            [d onRenderExternalVideoFrame:Text(roomId) meidaDirection:direction videoFrame:video];
        });
    }
    void onPlaybackExternalAudioFrame(const char *roomId, int direction, const VRTCExternalAudioFrame *frame) override
    {
        if (frame == NULL) {
            return;
        }
        Deliver(@selector(onPlaybackExternalAudioFrame:meidaDirection:audioFrame:), [&](id<DODadAdirevDelegate> d) {
            VLRtcAudioFrame *audio = [[[VLRtcAudioFrame alloc] init] autorelease];
            [audio setFrameType:frame->frameType];
            [audio setSamples:frame->samples];
            [audio setSamplesPerSec:frame->samplesPerSec];
            [audio setBytesPerSample:frame->bytesPerSample];
            [audio setChannels:frame->channels];
            [audio setData:frame->data != NULL ? [NSData dataWithBytes:frame->data length:frame->dataLen] : nil];
            [audio setDataLen:frame->dataLen];
            [d onPlaybackExternalAudioFrame:Text(roomId) meidaDirection:direction audioFrame:audio];
        });
    }
    void onNetworkTestQuality(int quality) override
    {
        Deliver(@selector(onNetworkTestQuality:), [&](id<DODadAdirevDelegate> d) { [d onNetworkTestQuality:quality]; });
    }
    void onNetworkTestResult(const VRTCNetworkTestResult *result) override
    {
        if (result == NULL) {
            return;
        }
        Deliver(@selector(onNetworkTestResult:), [&](id<DODadAdirevDelegate> d) {
            VLRtcNetworkTestResult *test = [[[VLRtcNetworkTestResult alloc] init] autorelease];
            VLRtcNetworkTestResultParam *up = [[VLRtcNetworkTestResultParam alloc] init];
            VLRtcNetworkTestResultParam *down = [[VLRtcNetworkTestResultParam alloc] init];
            [test setUplinkResult:up];
            [test setDownlinkResult:down];
            [up release];
            [down release];
            [test setState:result->state];
            [[test uplinkResult] setBitRate:result->uplink.bitRate];
            [[test uplinkResult] setDelay:result->uplink.delay];
            [[test uplinkResult] setJitter:result->uplink.jitter];
            [[test uplinkResult] setPacketLoss:result->uplink.packetLoss];
            [[test downlinkResult] setBitRate:result->downlink.bitRate];
            [[test downlinkResult] setDelay:result->downlink.delay];
            [[test downlinkResult] setJitter:result->downlink.jitter];
            [[test downlinkResult] setPacketLoss:result->downlink.packetLoss];
            [d onNetworkTestResult:test];
        });
    }
    void onHowlingUpDetected(int infoCode) override
    {
        Deliver(@selector(onHowlingUpDetected:), [&](id<DODadAdirevDelegate> d) { [d onHowlingUpDetected:infoCode]; });
    }
    void onHowlingDownDetected(int infoCode) override
    {
        Deliver(@selector(onHowlingDownDetected:),
                [&](id<DODadAdirevDelegate> d) { [d onHowlingDownDetected:infoCode]; });
    }
    void onNetworkQualityNotify(const VRTCQualityInfo *upstream, int upCount, const VRTCQualityInfo *downstream,
                                int downCount) override
    {
        Deliver(@selector(onNetworkQualityNotify:downStreamQualityInfo:), [&](id<DODadAdirevDelegate> d) {
            [d onNetworkQualityNotify:VLQualityList(upstream, upCount)
                downStreamQualityInfo:VLQualityList(downstream, downCount)];
        });
    }
    void onMediaStreamRecvPktNotify(const VRTCStreamPacketInfo *entries, int count) override
    {
        if (entries == NULL) {
            return;
        }
        Deliver(@selector(onMediaStreamRecvPktNotify:), [&](id<DODadAdirevDelegate> d) {
            [d onMediaStreamRecvPktNotify:VLStreamPacketList(entries, count)];
        });
    }
    void onRenderSuccessNotify(const char *userId, int isAux) override
    {
        Deliver(@selector(onRenderSuccessNotify:isAux:), [&](id<DODadAdirevDelegate> d) {
            [d onRenderSuccessNotify:Text(userId) isAux:isAux];
        });
    }
    void onLocalVolumeChangedNotify(int volume, int muted) override
    {
        Deliver(@selector(onLocalVolumeChangedNotify:muted:), [&](id<DODadAdirevDelegate> d) {
            [d onLocalVolumeChangedNotify:volume muted:muted];
        });
    }
    void onSeiSendMsgSuccess(const char *message) override
    {
        Deliver(@selector(onSeiSendMsgSuccess:), [&](id<DODadAdirevDelegate> d) {
            [d onSeiSendMsgSuccess:Text(message)];
        });
    }
    void onSeiRecvMsg(const char *userId, const char *message) override
    {
        Deliver(@selector(onSeiRecvMsg:message:), [&](id<DODadAdirevDelegate> d) {
            [d onSeiRecvMsg:Text(userId) message:Text(message)];
        });
    }
    void onFirstLocalAudioFrame(int elapsed) override
    {
        Deliver(@selector(onFirstLocalAudioFrame:), [&](id<DODadAdirevDelegate> d) { [d onFirstLocalAudioFrame:elapsed]; });
    }
    void onFirstLocalVideoFrameNotify(int elapsed) override
    {
        Deliver(@selector(onFirstLocalVideoFrameNotify:),
                [&](id<DODadAdirevDelegate> d) { [d onFirstLocalVideoFrameNotify:elapsed]; });
    }
    void onAudioRouteChange(int route) override
    {
        Deliver(@selector(onAudioRouteChange:), [&](id<DODadAdirevDelegate> d) { [d onAudioRouteChange:route]; });
    }
    void onMediaConnStateChange(int state, int reason, const char *description) override
    {
        Deliver(@selector(onMediaConnStateChange:reason:description:), [&](id<DODadAdirevDelegate> d) {
            [d onMediaConnStateChange:state reason:reason description:Text(description)];
        });
    }
    void onAudioMixStateChangedNotify(int state, int reason, int64_t value) override
    {
        Deliver(@selector(onAudioMixStateChangedNotify:reason:value:), [&](id<DODadAdirevDelegate> d) {
            [d onAudioMixStateChangedNotify:state reason:reason value:value];
        });
    }
    void onAudioClipFinished(int soundId) override
    {
        Deliver(@selector(onAudioClipFinished:), [&](id<DODadAdirevDelegate> d) { [d onAudioClipFinished:soundId]; });
    }
    void onWatchResult(int, const char *, int, const VRTCWatchResultInfo *) override {}
    void onStatsNotify(const VRTCOnStats *stats) override
    {
        if (stats == NULL) {
            return;
        }
        Deliver(@selector(onStatsNotify:), [&](id<DODadAdirevDelegate> d) {
            NSMutableArray *array = [NSMutableArray array];
            convertRtcStatsInfo(stats, array);
            [d onStatsNotify:array];
        });
    }
    void onLocalVideoStatsNotify(const VRTCLocalVideoStats *stats, int count) override
    {
        Deliver(@selector(onLocalVideoStatsNotify:), [&](id<DODadAdirevDelegate> d) {
            [d onLocalVideoStatsNotify:VLLocalVideoStatsObjList(stats, count)];
        });
    }
    void onRemoteVideoStatsNotify(const VRTCRemoteVideoStats *stats, int count) override
    {
        Deliver(@selector(onRemoteVideoStatsNotify:), [&](id<DODadAdirevDelegate> d) {
            [d onRemoteVideoStatsNotify:VLRemoteVideoStatsList(stats, count)];
        });
    }
    void onLocalAudioStatsNotify(const VRTCLocalAudioStats *stats, int count) override
    {
        Deliver(@selector(onLocalAudioStatsNotify:), [&](id<DODadAdirevDelegate> d) {
            [d onLocalAudioStatsNotify:VLLocalAudioStatsObjList(stats, count)];
        });
    }
    void onRemoteAudioStatsNotify(const VRTCRemoteAudioStats *stats, int count) override
    {
        Deliver(@selector(onRemoteAudioStatsNotify:), [&](id<DODadAdirevDelegate> d) {
            [d onRemoteAudioStatsNotify:VLRemoteAudioStatsList(stats, count)];
        });
    }
    void onVideoResolutionChangedNotify(const char *userId, int width, int height) override
    {
        Deliver(@selector(onVideoResolutionChangedNotify:width:height:), [&](id<DODadAdirevDelegate> d) {
            [d onVideoResolutionChangedNotify:Text(userId) width:width height:height];
        });
    }
    void onReservedNotifyValue(int) override {}
    void onReservedNotifyBody(const void *) override {}
    void onStartPublishStream(int result, const char *taskId) override
    {
        Deliver(@selector(onStartPublishStream:taskId:), [&](id<DODadAdirevDelegate> d) {
            [d onStartPublishStream:result taskId:Text(taskId)];
        });
    }
    void onUpdateTransCoding(int result, const char *taskId) override
    {
        Deliver(@selector(onUpdateTransCoding:taskId:), [&](id<DODadAdirevDelegate> d) {
            [d onUpdateTransCoding:result taskId:Text(taskId)];
        });
    }
    void onStopPublishStream(int result, const char *taskId) override
    {
        Deliver(@selector(onStopPublishStream:taskId:), [&](id<DODadAdirevDelegate> d) {
            [d onStopPublishStream:result taskId:Text(taskId)];
        });
    }
    void onStreamPublishStateChangedNotify(int state, const char *taskId, const VRTCPublishUrlStatusList *urls) override
    {
        Deliver(@selector(onStreamPublishStateChangedNotify:taskId:urlStatus:), [&](id<DODadAdirevDelegate> d) {
            NSMutableArray *states = [NSMutableArray array];
            if (urls != NULL) {
                /* The record holds at most five entries, whatever its count says. */
                const int count = urls->count < static_cast<int32_t>(kVRTCMaxPublishUrls)
                                      ? urls->count
                                      : static_cast<int32_t>(kVRTCMaxPublishUrls);
                for (int i = 0; i < count; ++i) {
                    VRTCRtmpUrlInfoModel *model = [[VRTCRtmpUrlInfoModel alloc] init];
                    [model setUrl:Text(urls->urls[i].url)];
                    [model setStatus:urls->urls[i].status];
                    [model setErrCode:urls->urls[i].errCode];
                    [states addObject:model];
                    [model release];
                }
            }
            [d onStreamPublishStateChangedNotify:state taskId:Text(taskId) urlStatus:states];
        });
    }
};

/* The one bridge: constructed at load time, never destroyed before exit. */
VLEngineEventHandler g_bridge;

}  // namespace

IVRTCEngineEventHandler *VLEngineEventHandlerInstance(void)
{
    return &g_bridge;
}
