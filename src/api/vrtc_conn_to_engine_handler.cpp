#include "api/vrtc_conn_to_engine_handler.h"

#include "api/vrtc_connection_impl.h"
#include "dodada/vl_rtc_api.h"

using namespace velora::rtc;

namespace {

const char *RoomOf(IVRTCConnection *c)
{
    return c != nullptr ? c->getRoomId() : "";
}

}  // namespace

void VRTCConnectionToEngineHandler::onError(C *, int errorCode, const char *message)
{
    engineHandler_->onError(errorCode, message);
}

void VRTCConnectionToEngineHandler::onWarning(C *, int code, const char *message)
{
    engineHandler_->onWarning(code, message);
}

void VRTCConnectionToEngineHandler::onConnectionChangedNotify(C *, int state, int reason, const char *description)
{
    engineHandler_->onConnectionChangedNotify(state, reason, description);
}

void VRTCConnectionToEngineHandler::onAuthorizationExpired(C *)
{
    engineHandler_->onAuthorizationExpired();
}

void VRTCConnectionToEngineHandler::onJoinSuccess(C *c, const char *userId)
{
    engineHandler_->onJoinSuccess(RoomOf(c), userId);
}

void VRTCConnectionToEngineHandler::onJoinRoomFailure(C *, int errorCode, const char *message)
{
    engineHandler_->onJoinRoomFailure(errorCode, message);
}

void VRTCConnectionToEngineHandler::onRejoinRoomSuccess(C *c, const char *userId)
{
    engineHandler_->onRejoinRoomSuccess(RoomOf(c), userId);
}

void VRTCConnectionToEngineHandler::onLeaveRoom(C *c, int reason, const VRTCLeaveStatsInfo *stats)
{
    auto *impl = dynamic_cast<IVRTCConnectionImpl *>(c);
    if (impl == nullptr) {
        return;
    }
    // The default connection leaves its room inactive before the
    // application hears of the leave.
    (void)VL_RTC_DeactivateConnection(impl->getHandle());
    engineHandler_->onLeaveRoom(reason, stats);
}

void VRTCConnectionToEngineHandler::onUserRoleChangedNotify(C *c, int oldRole, int newRole)
{
    engineHandler_->onUserRoleChangedNotify(RoomOf(c), oldRole, newRole);
}

void VRTCConnectionToEngineHandler::onRemoteUserOnline(C *c, const char *userId, const char *userName)
{
    engineHandler_->onRemoteUserOnline(RoomOf(c), userId, userName);
}

void VRTCConnectionToEngineHandler::onRemoteUserOffline(C *c, const char *userId, int reason)
{
    engineHandler_->onRemoteUserOffline(RoomOf(c), userId, reason);
}

void VRTCConnectionToEngineHandler::onRemoteUserNameChangedNotify(C *c, const char *userId, const char *userName)
{
    engineHandler_->onRemoteUserNameChangedNotify(RoomOf(c), userId, userName);
}

void VRTCConnectionToEngineHandler::onUserNameChangedNotify(C *, const char *oldUserName, const char *newUserName)
{
    engineHandler_->onUserNameChangedNotify(oldUserName, newUserName);
}

void VRTCConnectionToEngineHandler::onRemoteAudioStateChange(C *c, const char *userId, int state, int reason)
{
    engineHandler_->onRemoteAudioStateChange(RoomOf(c), userId, state, reason);
}

void VRTCConnectionToEngineHandler::onRemoteVideoStateChange(C *c, const char *userId, int state, int reason)
{
    engineHandler_->onRemoteVideoStateChange(RoomOf(c), userId, state, reason);
}

void VRTCConnectionToEngineHandler::onUserVolumeStatsNotify(C *, const VRTCUserVolumeInfo *users, int userCount,
                                                            int totalVolume)
{
    engineHandler_->onUserVolumeStatsNotify(users, userCount, totalVolume);
}

void VRTCConnectionToEngineHandler::onVoiceActivatedUserIdChanged(C *, const char *userId)
{
    engineHandler_->onVoiceActivatedUserIdChanged(userId);
}

void VRTCConnectionToEngineHandler::onUserAuxiliaryStreamAvailable(C *c, const char *userId, bool available)
{
    engineHandler_->onUserAuxiliaryStreamAvailable(RoomOf(c), userId, available);
}

void VRTCConnectionToEngineHandler::onFirstRemoteVideoDecoded(C *c, const char *userId, int width, int height)
{
    engineHandler_->onFirstRemoteVideoDecoded(RoomOf(c), userId, width, height);
}

void VRTCConnectionToEngineHandler::onFirstRemoteVideoDecoded(C *c, const char *userId, int width, int height,
                                                              int elapsed)
{
    engineHandler_->onFirstRemoteVideoDecoded(RoomOf(c), userId, width, height, elapsed);
}

void VRTCConnectionToEngineHandler::onFirstRemoteAuxiliaryStreamDecoded(C *c, const char *userId, int width,
                                                                        int height)
{
    engineHandler_->onFirstRemoteAuxiliaryStreamDecoded(RoomOf(c), userId, width, height);
}

void VRTCConnectionToEngineHandler::onFirstRemoteAuxiliaryStreamDecoded(C *c, const char *userId, int width,
                                                                        int height, int elapsed)
{
    engineHandler_->onFirstRemoteAuxiliaryStreamDecoded(RoomOf(c), userId, width, height, elapsed);
}

void VRTCConnectionToEngineHandler::onMediaStreamRecvPktNotify(C *, const VRTCStreamPacketInfo *entries, int count)
{
    engineHandler_->onMediaStreamRecvPktNotify(entries, count);
}

void VRTCConnectionToEngineHandler::onRenderSuccessNotify(C *, const char *userId, int isAux)
{
    engineHandler_->onRenderSuccessNotify(userId, isAux);
}

void VRTCConnectionToEngineHandler::onAudioStatsNotify(C *, const VRTCLocalAudioStats *local, int localCount,
                                                       const VRTCRemoteAudioStats *remote, int remoteCount)
{
    engineHandler_->onAudioStatsNotify(local, localCount, remote, remoteCount);
}

void VRTCConnectionToEngineHandler::onVideoStatsNotify(C *, const VRTCLocalVideoStats *local, int localCount,
                                                       const VRTCRemoteVideoStats *remote, int remoteCount)
{
    engineHandler_->onVideoStatsNotify(local, localCount, remote, remoteCount);
}

void VRTCConnectionToEngineHandler::onAuxiliaryStreamStatsNotify(C *, const VRTCLocalVideoStats *local,
                                                                 int localCount, const VRTCRemoteVideoStats *remote,
                                                                 int remoteCount)
{
    engineHandler_->onAuxiliaryStreamStatsNotify(local, localCount, remote, remoteCount);
}

void VRTCConnectionToEngineHandler::onNetworkQualityNotify(C *, const VRTCQualityInfo *upstream, int upCount,
                                                           const VRTCQualityInfo *downstream, int downCount)
{
    engineHandler_->onNetworkQualityNotify(upstream, upCount, downstream, downCount);
}

void VRTCConnectionToEngineHandler::onConnectionReleased(C *)
{
    // The relay lives exactly as long as the default connection.
    delete this;
}

void VRTCConnectionToEngineHandler::onMediaConnStateChange(C *, int state, int reason, const char *description)
{
    engineHandler_->onMediaConnStateChange(state, reason, description);
}

void VRTCConnectionToEngineHandler::onWatchResult(C *, int code, const char *errorMessage, int count,
                                                  const VRTCWatchResultInfo *entries)
{
    engineHandler_->onWatchResult(code, errorMessage, count, entries);
}

void VRTCConnectionToEngineHandler::onStatsNotify(C *, const VRTCOnStats *stats)
{
    engineHandler_->onStatsNotify(stats);
}

void VRTCConnectionToEngineHandler::onRemoteVideoStatsNotify(C *, const VRTCRemoteVideoStats *stats, int count)
{
    engineHandler_->onRemoteVideoStatsNotify(stats, count);
}

void VRTCConnectionToEngineHandler::onRemoteAudioStatsNotify(C *, const VRTCRemoteAudioStats *stats, int count)
{
    engineHandler_->onRemoteAudioStatsNotify(stats, count);
}

void VRTCConnectionToEngineHandler::onVideoResolutionChangedNotify(C *, const char *userId, int width, int height)
{
    engineHandler_->onVideoResolutionChangedNotify(userId, width, height);
}

void VRTCConnectionToEngineHandler::onStartPublishStream(C *, int result, const char *taskId)
{
    engineHandler_->onStartPublishStream(result, taskId);
}

void VRTCConnectionToEngineHandler::onUpdateTransCoding(C *, int result, const char *taskId)
{
    engineHandler_->onUpdateTransCoding(result, taskId);
}

void VRTCConnectionToEngineHandler::onStopPublishStream(C *, int result, const char *taskId)
{
    engineHandler_->onStopPublishStream(result, taskId);
}

void VRTCConnectionToEngineHandler::onStreamPublishStateChangedNotify(C *, int state, const char *taskId,
                                                                      const VRTCPublishUrlStatusList *urls)
{
    engineHandler_->onStreamPublishStateChangedNotify(state, taskId, urls);
}
