/* One room connection and its event handler.
 *
 * Results: operations return an RtcErrorCode (dodada/rtc_error.h). 0 means
 * the request was accepted and handed to the service's main thread: it does
 * not mean it took effect. Outcomes arrive later as events (a join as
 * onJoinSuccess or onJoinRoomFailure, a leave as onLeaveRoom). 90000005 is a
 * refused argument: a null record or a null text that the operation needs.
 *
 * Lifetime: a connection made with IVRTCEngine::createConnection lives until
 * destroyConnection; the library then leaves the room and, when the room's
 * last reference goes, calls onConnectionReleased and frees the object. Do
 * not use the object after destroyConnection. If the engine is released
 * first, every connection still alive gets onConnectionReleased during
 * IVRTCEngine::release and is freed there.
 *
 * Threads: operations may be called from any application thread; the
 * connection takes no lock. Event handler operations run on the library's
 * notify thread (onConnectionReleased: on the thread that drops the room's
 * last reference), one at a time; texts and records are valid during the
 * call only. A handler must not call IVRTCEngine::release. */
#ifndef DODADA_RTC_IVRTC_CONNECTION_H
#define DODADA_RTC_IVRTC_CONNECTION_H

#include <cstdint>

#include "dodada/rtc/vrtc_types.h"

namespace velora {
namespace rtc {

class IVRTCConnection {
public:
    virtual ~IVRTCConnection() {}

    /* Leaves the room and gives the connection up (see Lifetime). */
    virtual void destroyConnection() = 0;
    /* The bound room id; valid while the connection lives. */
    virtual const char *getRoomId() = 0;
    /* Per-stream receive packet counts every interval seconds (1 to 60). */
    virtual uint32_t enableStreamRecvPacketNotify(bool enable, int interval) = 0;
    /* Switches media encryption on and installs the frame encryption of the
     * configuration (see VRTCEncryptionConfig). Media encryption stays on when
     * a later step fails. */
    virtual uint32_t setEncryption(const VRTCEncryptionConfig *config) = 0;
    /* Joins the bound room. */
    virtual uint32_t joinRoom(const VRTCJoinParam *param) = 0;
    virtual uint32_t leaveRoom() = 0;
    virtual uint32_t renewAuthorization(const char *authorization, uint64_t ctime) = 0;
    virtual uint32_t disableRejoinRoom(bool disable) = 0;
    /* With an authorization the role change is signed. */
    virtual uint32_t changeUserRole(int role, const char *authorization, uint64_t ctime) = 0;
    virtual uint32_t muteRemoteAudio(const char *userId, bool mute) = 0;
    virtual uint32_t muteAllRemoteAudio(bool mute) = 0;
    virtual uint32_t setPriorRemoteVideoStreamType(int type) = 0;
    /* Up to 25 views: 90000014 beyond. */
    virtual uint32_t setupAllRemoteView(unsigned count, const VRTCViewInfo *views) = 0;
    virtual uint32_t setupRemoteView(const char *userId, void *view) = 0;
    virtual uint32_t startRemoteStreamView(const char *userId, void *view, int streamType, bool disableAdjustRes) = 0;
    virtual uint32_t stopRemoteStreamView(const char *userId) = 0;
    virtual uint32_t setRemoteVideoStreamType(const char *userId, int type) = 0;
    virtual uint32_t setRemoteViewRotation(const char *userId, int rotation) = 0;
    /* mirrorMode 1 mirrors, anything else does not. 0 when either setting was
     * taken, 1 when both were refused. */
    virtual uint32_t updateRemoteRenderMode(const char *userId, int displayMode, int mirrorMode) = 0;
    virtual uint32_t setLocalViewMirror(int displayMode, int mirrorMode) = 0;
    virtual uint32_t setRemoteViewOrientation(const char *userId, int orientation) = 0;
    virtual uint32_t startRemoteAuxiliaryStreamView(const char *userId, void *view) = 0;
    virtual uint32_t stopRemoteAuxiliaryStreamView(const char *userId) = 0;
    virtual uint32_t setRemoteAuxiliaryStreamViewRotation(const char *userId, int rotation) = 0;
    virtual uint32_t setRemoteAuxiliaryStreamViewOrientation(const char *userId, int orientation) = 0;
    virtual uint32_t updateRemoteAuxiliaryStreamRenderMode(const char *userId, int displayMode, int mirrorMode) = 0;
    /* pull false stops receiving the user's video. */
    virtual uint32_t pullRemoteVideo(const char *userId, bool pull) = 0;
    virtual uint32_t pullAllRemoteVideo(bool pull) = 0;
    virtual uint32_t setRemoteVideoAdjustResolution(bool enable) = 0;
    virtual uint32_t changeUserName(const char *userName) = 0;
    /* volume 0 to 100. */
    virtual uint32_t adjustPlaybackVolume(const char *userId, int volume) = 0;
    /* Service-wide, not per connection. */
    virtual uint32_t setAudioConfig(int level, int scene) = 0;
};

/* The events of one connection; c is the connection that reports. Every
 * operation has an empty default. */
class IVRTCConnectionEventHandler {
public:
    virtual ~IVRTCConnectionEventHandler() {}

    virtual void onError(IVRTCConnection *c, int errorCode, const char *message)
    {
        (void)c, (void)errorCode, (void)message;
    }
    virtual void onWarning(IVRTCConnection *c, int code, const char *message) { (void)c, (void)code, (void)message; }
    virtual void onConnectionChangedNotify(IVRTCConnection *c, int state, int reason, const char *description)
    {
        (void)c, (void)state, (void)reason, (void)description;
    }
    virtual void onAuthorizationExpired(IVRTCConnection *c) { (void)c; }
    virtual void onJoinSuccess(IVRTCConnection *c, const char *userId) { (void)c, (void)userId; }
    virtual void onJoinRoomFailure(IVRTCConnection *c, int errorCode, const char *message)
    {
        (void)c, (void)errorCode, (void)message;
    }
    virtual void onRejoinRoomSuccess(IVRTCConnection *c, const char *userId) { (void)c, (void)userId; }
    virtual void onLeaveRoom(IVRTCConnection *c, int reason, const VRTCLeaveStatsInfo *stats)
    {
        (void)c, (void)reason, (void)stats;
    }
    virtual void onUserRoleChangedNotify(IVRTCConnection *c, int oldRole, int newRole)
    {
        (void)c, (void)oldRole, (void)newRole;
    }
    virtual void onRemoteUserOnline(IVRTCConnection *c, const char *userId, const char *userName)
    {
        (void)c, (void)userId, (void)userName;
    }
    virtual void onRemoteUserOffline(IVRTCConnection *c, const char *userId, int reason)
    {
        (void)c, (void)userId, (void)reason;
    }
    virtual void onRemoteUserNameChangedNotify(IVRTCConnection *c, const char *userId, const char *userName)
    {
        (void)c, (void)userId, (void)userName;
    }
    virtual void onUserNameChangedNotify(IVRTCConnection *c, const char *oldUserName, const char *newUserName)
    {
        (void)c, (void)oldUserName, (void)newUserName;
    }
    virtual void onRemoteAudioStateChange(IVRTCConnection *c, const char *userId, int state, int reason)
    {
        (void)c, (void)userId, (void)state, (void)reason;
    }
    virtual void onRemoteVideoStateChange(IVRTCConnection *c, const char *userId, int state, int reason)
    {
        (void)c, (void)userId, (void)state, (void)reason;
    }
    virtual void onUserVolumeStatsNotify(IVRTCConnection *c, const VRTCUserVolumeInfo *users, int userCount,
                                         int totalVolume)
    {
        (void)c, (void)users, (void)userCount, (void)totalVolume;
    }
    /* userId may be null. */
    virtual void onVoiceActivatedUserIdChanged(IVRTCConnection *c, const char *userId) { (void)c, (void)userId; }
    virtual void onUserAuxiliaryStreamAvailable(IVRTCConnection *c, const char *userId, bool available)
    {
        (void)c, (void)userId, (void)available;
    }
    virtual void onFirstRemoteVideoDecoded(IVRTCConnection *c, const char *userId, int width, int height)
    {
        (void)c, (void)userId, (void)width, (void)height;
    }
    virtual void onFirstRemoteVideoDecoded(IVRTCConnection *c, const char *userId, int width, int height, int elapsed)
    {
        (void)c, (void)userId, (void)width, (void)height, (void)elapsed;
    }
    virtual void onFirstRemoteAuxiliaryStreamDecoded(IVRTCConnection *c, const char *userId, int width, int height)
    {
        (void)c, (void)userId, (void)width, (void)height;
    }
    virtual void onFirstRemoteAuxiliaryStreamDecoded(IVRTCConnection *c, const char *userId, int width, int height,
                                                     int elapsed)
    {
        (void)c, (void)userId, (void)width, (void)height, (void)elapsed;
    }
    virtual void onMediaStreamRecvPktNotify(IVRTCConnection *c, const VRTCStreamPacketInfo *entries, int count)
    {
        (void)c, (void)entries, (void)count;
    }
    virtual void onRenderSuccessNotify(IVRTCConnection *c, const char *userId, int isAux)
    {
        (void)c, (void)userId, (void)isAux;
    }
    /* A list whose count is 0 comes as a null pointer. */
    virtual void onAudioStatsNotify(IVRTCConnection *c, const VRTCLocalAudioStats *local, int localCount,
                                    const VRTCRemoteAudioStats *remote, int remoteCount)
    {
        (void)c, (void)local, (void)localCount, (void)remote, (void)remoteCount;
    }
    virtual void onVideoStatsNotify(IVRTCConnection *c, const VRTCLocalVideoStats *local, int localCount,
                                    const VRTCRemoteVideoStats *remote, int remoteCount)
    {
        (void)c, (void)local, (void)localCount, (void)remote, (void)remoteCount;
    }
    virtual void onAuxiliaryStreamStatsNotify(IVRTCConnection *c, const VRTCLocalVideoStats *local, int localCount,
                                              const VRTCRemoteVideoStats *remote, int remoteCount)
    {
        (void)c, (void)local, (void)localCount, (void)remote, (void)remoteCount;
    }
    virtual void onNetworkQualityNotify(IVRTCConnection *c, const VRTCQualityInfo *upstream, int upCount,
                                        const VRTCQualityInfo *downstream, int downCount)
    {
        (void)c, (void)upstream, (void)upCount, (void)downstream, (void)downCount;
    }
    /* The connection is freed right after this call. */
    virtual void onConnectionReleased(IVRTCConnection *c) { (void)c; }
    virtual void onMediaConnStateChange(IVRTCConnection *c, int state, int reason, const char *description)
    {
        (void)c, (void)state, (void)reason, (void)description;
    }
    virtual void onWatchResult(IVRTCConnection *c, int code, const char *errorMessage, int count,
                               const VRTCWatchResultInfo *entries)
    {
        (void)c, (void)code, (void)errorMessage, (void)count, (void)entries;
    }
    virtual void onStatsNotify(IVRTCConnection *c, const VRTCOnStats *stats) { (void)c, (void)stats; }
    virtual void onRemoteVideoStatsNotify(IVRTCConnection *c, const VRTCRemoteVideoStats *stats, int count)
    {
        (void)c, (void)stats, (void)count;
    }
    virtual void onRemoteAudioStatsNotify(IVRTCConnection *c, const VRTCRemoteAudioStats *stats, int count)
    {
        (void)c, (void)stats, (void)count;
    }
    virtual void onVideoResolutionChangedNotify(IVRTCConnection *c, const char *userId, int width, int height)
    {
        (void)c, (void)userId, (void)width, (void)height;
    }
    virtual void onStartPublishStream(IVRTCConnection *c, int result, const char *taskId)
    {
        (void)c, (void)result, (void)taskId;
    }
    virtual void onUpdateTransCoding(IVRTCConnection *c, int result, const char *taskId)
    {
        (void)c, (void)result, (void)taskId;
    }
    virtual void onStopPublishStream(IVRTCConnection *c, int result, const char *taskId)
    {
        (void)c, (void)result, (void)taskId;
    }
    /* state is always 111. */
    virtual void onStreamPublishStateChangedNotify(IVRTCConnection *c, int state, const char *taskId,
                                                   const VRTCPublishUrlStatusList *urls)
    {
        (void)c, (void)state, (void)taskId, (void)urls;
    }
};

}  // namespace rtc
}  // namespace velora

#endif
