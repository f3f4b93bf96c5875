/* The event handler of the engine's default connection: relays the
 * connection's events to the engine event handler, with the connection's
 * room id where the engine's operation takes one. */
#ifndef DODADA_API_VRTC_CONN_TO_ENGINE_HANDLER_H
#define DODADA_API_VRTC_CONN_TO_ENGINE_HANDLER_H

#include "dodada/rtc/ivrtc_connection.h"
#include "dodada/rtc/ivrtc_engine_event_handler.h"

class VRTCConnectionToEngineHandler : public velora::rtc::IVRTCConnectionEventHandler {
public:
    explicit VRTCConnectionToEngineHandler(velora::rtc::IVRTCEngineEventHandler *engineHandler)
        : engineHandler_(engineHandler)
    {
    }

    using C = velora::rtc::IVRTCConnection;

    void onError(C *c, int errorCode, const char *message) override;
    void onWarning(C *c, int code, const char *message) override;
    void onConnectionChangedNotify(C *c, int state, int reason, const char *description) override;
    void onAuthorizationExpired(C *c) override;
    void onJoinSuccess(C *c, const char *userId) override;
    void onJoinRoomFailure(C *c, int errorCode, const char *message) override;
    void onRejoinRoomSuccess(C *c, const char *userId) override;
    void onLeaveRoom(C *c, int reason, const velora::rtc::VRTCLeaveStatsInfo *stats) override;
    void onUserRoleChangedNotify(C *c, int oldRole, int newRole) override;
    void onRemoteUserOnline(C *c, const char *userId, const char *userName) override;
    void onRemoteUserOffline(C *c, const char *userId, int reason) override;
    void onRemoteUserNameChangedNotify(C *c, const char *userId, const char *userName) override;
    void onUserNameChangedNotify(C *c, const char *oldUserName, const char *newUserName) override;
    void onRemoteAudioStateChange(C *c, const char *userId, int state, int reason) override;
    void onRemoteVideoStateChange(C *c, const char *userId, int state, int reason) override;
    void onUserVolumeStatsNotify(C *c, const velora::rtc::VRTCUserVolumeInfo *users, int userCount,
                                 int totalVolume) override;
    void onVoiceActivatedUserIdChanged(C *c, const char *userId) override;
    void onUserAuxiliaryStreamAvailable(C *c, const char *userId, bool available) override;
    void onFirstRemoteVideoDecoded(C *c, const char *userId, int width, int height) override;
    void onFirstRemoteVideoDecoded(C *c, const char *userId, int width, int height, int elapsed) override;
    void onFirstRemoteAuxiliaryStreamDecoded(C *c, const char *userId, int width, int height) override;
    void onFirstRemoteAuxiliaryStreamDecoded(C *c, const char *userId, int width, int height, int elapsed) override;
    void onMediaStreamRecvPktNotify(C *c, const velora::rtc::VRTCStreamPacketInfo *entries, int count) override;
    void onRenderSuccessNotify(C *c, const char *userId, int isAux) override;
    void onAudioStatsNotify(C *c, const velora::rtc::VRTCLocalAudioStats *local, int localCount,
                            const velora::rtc::VRTCRemoteAudioStats *remote, int remoteCount) override;
    void onVideoStatsNotify(C *c, const velora::rtc::VRTCLocalVideoStats *local, int localCount,
                            const velora::rtc::VRTCRemoteVideoStats *remote, int remoteCount) override;
    void onAuxiliaryStreamStatsNotify(C *c, const velora::rtc::VRTCLocalVideoStats *local, int localCount,
                                      const velora::rtc::VRTCRemoteVideoStats *remote, int remoteCount) override;
    void onNetworkQualityNotify(C *c, const velora::rtc::VRTCQualityInfo *upstream, int upCount,
                                const velora::rtc::VRTCQualityInfo *downstream, int downCount) override;
    void onConnectionReleased(C *c) override;
    void onMediaConnStateChange(C *c, int state, int reason, const char *description) override;
    void onWatchResult(C *c, int code, const char *errorMessage, int count,
                       const velora::rtc::VRTCWatchResultInfo *entries) override;
    void onStatsNotify(C *c, const velora::rtc::VRTCOnStats *stats) override;
    void onRemoteVideoStatsNotify(C *c, const velora::rtc::VRTCRemoteVideoStats *stats, int count) override;
    void onRemoteAudioStatsNotify(C *c, const velora::rtc::VRTCRemoteAudioStats *stats, int count) override;
    void onVideoResolutionChangedNotify(C *c, const char *userId, int width, int height) override;
    void onStartPublishStream(C *c, int result, const char *taskId) override;
    void onUpdateTransCoding(C *c, int result, const char *taskId) override;
    void onStopPublishStream(C *c, int result, const char *taskId) override;
    void onStreamPublishStateChangedNotify(C *c, int state, const char *taskId,
                                           const velora::rtc::VRTCPublishUrlStatusList *urls) override;

private:
    velora::rtc::IVRTCEngineEventHandler *engineHandler_;
};

#endif
