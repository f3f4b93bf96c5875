/* The engine event handler: what the engine reports to the application.
 *
 * Threads: every operation except the three frame operations runs on the
 * library's notify thread, one event at a time, in the order the events
 * happened. A handler that blocks delays every later event; it must not wait
 * for anything the notify thread delivers. The frame operations
 * (onRenderExternalVideoFrame, onRenderExternalAuxiliaryVideoFrame,
 * onPlaybackExternalAudioFrame) run on the media thread that delivers the
 * frame, concurrently with the notify thread.
 *
 * What a handler must not call: IVRTCEngine::release (it waits for running
 * handler calls to end) and operations that wait for the service (device
 * lists, getters) from the notify thread.
 *
 * Every text and record argument is valid only during the call. Room events
 * reach this handler only for the engine's default connection; connections
 * made with createConnection report to their own handler. Every operation
 * has an empty default: override what you need. */
#ifndef DODADA_RTC_IVRTC_ENGINE_EVENT_HANDLER_H
#define DODADA_RTC_IVRTC_ENGINE_EVENT_HANDLER_H

#include <cstdint>

#include "dodada/rtc/vrtc_types.h"

namespace velora {
namespace rtc {

class IVRTCEngineEventHandler {
public:
    virtual ~IVRTCEngineEventHandler() {}

    virtual void onWarning(int code, const char *message) { (void)code, (void)message; }
    virtual void onError(int errorCode, const char *message) { (void)errorCode, (void)message; }
    /* The join posted by joinRoom succeeded. */
    virtual void onJoinSuccess(const char *roomId, const char *userId) { (void)roomId, (void)userId; }
    /* The join posted by joinRoom failed; errorCode is an RtcErrorCode. */
    virtual void onJoinRoomFailure(int errorCode, const char *message) { (void)errorCode, (void)message; }
    virtual void onLeaveRoom(int reason, const VRTCLeaveStatsInfo *stats) { (void)reason, (void)stats; }
    virtual void onRejoinRoomSuccess(const char *roomId, const char *userId) { (void)roomId, (void)userId; }
    virtual void onRemoteUserOnline(const char *roomId, const char *userId, const char *userName)
    {
        (void)roomId, (void)userId, (void)userName;
    }
    virtual void onRemoteUserOffline(const char *roomId, const char *userId, int reason)
    {
        (void)roomId, (void)userId, (void)reason;
    }
    virtual void onRemoteUserNameChangedNotify(const char *roomId, const char *userId, const char *userName)
    {
        (void)roomId, (void)userId, (void)userName;
    }
    virtual void onUserNameChangedNotify(const char *oldUserName, const char *newUserName)
    {
        (void)oldUserName, (void)newUserName;
    }
    virtual void onFirstRemoteVideoDecoded(const char *roomId, const char *userId, int width, int height)
    {
        (void)roomId, (void)userId, (void)width, (void)height;
    }
    virtual void onFirstRemoteVideoDecoded(const char *roomId, const char *userId, int width, int height,
                                           int elapsed)
    {
        (void)roomId, (void)userId, (void)width, (void)height, (void)elapsed;
    }
    virtual void onFirstRemoteAuxiliaryStreamDecoded(const char *roomId, const char *userId, int width, int height)
    {
        (void)roomId, (void)userId, (void)width, (void)height;
    }
    virtual void onFirstRemoteAuxiliaryStreamDecoded(const char *roomId, const char *userId, int width, int height,
                                                     int elapsed)
    {
        (void)roomId, (void)userId, (void)width, (void)height, (void)elapsed;
    }
    virtual void onConnectionChangedNotify(int state, int reason, const char *description)
    {
        (void)state, (void)reason, (void)description;
    }
    virtual void onDeviceStateChangedNotify(const char *deviceId, int deviceType, int deviceState)
    {
        (void)deviceId, (void)deviceType, (void)deviceState;
    }
    virtual void onAudioVolumeChanged(int deviceType, int volume, int muted)
    {
        (void)deviceType, (void)volume, (void)muted;
    }
    virtual void onLogUploadResult(int result) { (void)result; }
    virtual void onLogUploadProgress(int progress) { (void)progress; }
    /* Not raised by this library. */
    virtual void onAgreedStreamAvailable(const char *roomId, const char *userId, int streamType)
    {
        (void)roomId, (void)userId, (void)streamType;
    }
    virtual void onUserRoleChangedNotify(const char *roomId, int oldRole, int newRole)
    {
        (void)roomId, (void)oldRole, (void)newRole;
    }
    /* A list whose count is 0 comes as a null pointer. */
    virtual void onVideoStatsNotify(const VRTCLocalVideoStats *local, int localCount, const VRTCRemoteVideoStats *remote,
                                    int remoteCount)
    {
        (void)local, (void)localCount, (void)remote, (void)remoteCount;
    }
    virtual void onAudioStatsNotify(const VRTCLocalAudioStats *local, int localCount, const VRTCRemoteAudioStats *remote,
                                    int remoteCount)
    {
        (void)local, (void)localCount, (void)remote, (void)remoteCount;
    }
    virtual void onScreenShareStarted() {}
    virtual void onScreenShareStopped(int infoCode) { (void)infoCode; }
    virtual void onUserAuxiliaryStreamAvailable(const char *roomId, const char *userId, bool available)
    {
        (void)roomId, (void)userId, (void)available;
    }
    virtual void onAuxiliaryStreamStatsNotify(const VRTCLocalVideoStats *local, int localCount,
                                              const VRTCRemoteVideoStats *remote, int remoteCount)
    {
        (void)local, (void)localCount, (void)remote, (void)remoteCount;
    }
    virtual void onAuthorizationExpired() {}
    virtual void onUserVolumeStatsNotify(const VRTCUserVolumeInfo *users, int userCount, int totalVolume)
    {
        (void)users, (void)userCount, (void)totalVolume;
    }
    virtual void onVoiceActivatedUserIdChanged(const char *userId) { (void)userId; }
    virtual void onRemoteAudioStateChange(const char *roomId, const char *userId, int state, int reason)
    {
        (void)roomId, (void)userId, (void)state, (void)reason;
    }
    virtual void onRemoteVideoStateChange(const char *roomId, const char *userId, int state, int reason)
    {
        (void)roomId, (void)userId, (void)state, (void)reason;
    }
    virtual void onLocalAudioStateChangedNotify(int state, int reason) { (void)state, (void)reason; }
    virtual void onLocalVideoStateChangedNotify(int state, int reason) { (void)state, (void)reason; }
    /* Media thread; the frame bytes are valid during the call only. */
    virtual void onRenderExternalAuxiliaryVideoFrame(const char *roomId, int direction, const char *userId,
                                                     const VRTCExternalVideoFrame *frame)
    {
        (void)roomId, (void)direction, (void)userId, (void)frame;
    }
    /* Media thread; the frame bytes are valid during the call only. */
    virtual void onRenderExternalVideoFrame(const char *roomId, int direction, const char *userId,
                                            const VRTCExternalVideoFrame *frame)
    {
        (void)roomId, (void)direction, (void)userId, (void)frame;
    }
    /* Media thread; the frame bytes are valid during the call only. */
    virtual void onPlaybackExternalAudioFrame(const char *roomId, int direction, const VRTCExternalAudioFrame *frame)
    {
        (void)roomId, (void)direction, (void)frame;
    }
    virtual void onNetworkTestQuality(int quality) { (void)quality; }
    virtual void onNetworkTestResult(const VRTCNetworkTestResult *result) { (void)result; }
    virtual void onHowlingUpDetected(int infoCode) { (void)infoCode; }
    virtual void onHowlingDownDetected(int infoCode) { (void)infoCode; }
    virtual void onNetworkQualityNotify(const VRTCQualityInfo *upstream, int upCount, const VRTCQualityInfo *downstream,
                                        int downCount)
    {
        (void)upstream, (void)upCount, (void)downstream, (void)downCount;
    }
    virtual void onMediaStreamRecvPktNotify(const VRTCStreamPacketInfo *entries, int count)
    {
        (void)entries, (void)count;
    }
    virtual void onRenderSuccessNotify(const char *userId, int isAux) { (void)userId, (void)isAux; }
    virtual void onLocalVolumeChangedNotify(int volume, int muted) { (void)volume, (void)muted; }
    virtual void onSeiSendMsgSuccess(const char *message) { (void)message; }
    virtual void onSeiRecvMsg(const char *userId, const char *message) { (void)userId, (void)message; }
    virtual void onFirstLocalAudioFrame(int elapsed) { (void)elapsed; }
    virtual void onFirstLocalVideoFrameNotify(int elapsed) { (void)elapsed; }
    virtual void onAudioRouteChange(int route) { (void)route; }
    virtual void onMediaConnStateChange(int state, int reason, const char *description)
    {
        (void)state, (void)reason, (void)description;
    }
    virtual void onAudioMixStateChangedNotify(int state, int reason, int64_t value)
    {
        (void)state, (void)reason, (void)value;
    }
    virtual void onAudioClipFinished(int soundId) { (void)soundId; }
    virtual void onWatchResult(int code, const char *errorMessage, int count, const VRTCWatchResultInfo *entries)
    {
        (void)code, (void)errorMessage, (void)count, (void)entries;
    }
    virtual void onStatsNotify(const VRTCOnStats *stats) { (void)stats; }
    virtual void onLocalVideoStatsNotify(const VRTCLocalVideoStats *stats, int count) { (void)stats, (void)count; }
    virtual void onRemoteVideoStatsNotify(const VRTCRemoteVideoStats *stats, int count) { (void)stats, (void)count; }
    virtual void onLocalAudioStatsNotify(const VRTCLocalAudioStats *stats, int count) { (void)stats, (void)count; }
    virtual void onRemoteAudioStatsNotify(const VRTCRemoteAudioStats *stats, int count) { (void)stats, (void)count; }
    virtual void onVideoResolutionChangedNotify(const char *userId, int width, int height)
    {
        (void)userId, (void)width, (void)height;
    }
    virtual void onReservedNotifyValue(int value) { (void)value; }
    virtual void onReservedNotifyBody(const void *body) { (void)body; }
    virtual void onStartPublishStream(int result, const char *taskId) { (void)result, (void)taskId; }
    virtual void onUpdateTransCoding(int result, const char *taskId) { (void)result, (void)taskId; }
    virtual void onStopPublishStream(int result, const char *taskId) { (void)result, (void)taskId; }
    /* state is always 111. */
    virtual void onStreamPublishStateChangedNotify(int state, const char *taskId, const VRTCPublishUrlStatusList *urls)
    {
        (void)state, (void)taskId, (void)urls;
    }
};

}  // namespace rtc
}  // namespace velora

#endif
