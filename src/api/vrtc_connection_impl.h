/* One room connection over a room handle of the service. */
#ifndef DODADA_API_VRTC_CONNECTION_IMPL_H
#define DODADA_API_VRTC_CONNECTION_IMPL_H

#include <atomic>
#include <cstdint>

#include "dodada/export.h"
#include "dodada/rtc/ivrtc_connection.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_room_handle.h"

namespace velora {
namespace rtc {
class IVRTCConnectionVideoFrameObserver;
}  // namespace rtc
}  // namespace velora

class IVRTCConnectionImpl : public velora::rtc::IVRTCConnection {
public:
    IVRTCConnectionImpl();
    ~IVRTCConnectionImpl() override;

    void destroyConnection() override;
    const char *getRoomId() override;
    uint32_t enableStreamRecvPacketNotify(bool enable, int interval) override;
    uint32_t setEncryption(const velora::rtc::VRTCEncryptionConfig *config) override;
    uint32_t joinRoom(const velora::rtc::VRTCJoinParam *param) override;
    uint32_t leaveRoom() override;
    uint32_t renewAuthorization(const char *authorization, uint64_t ctime) override;
    uint32_t disableRejoinRoom(bool disable) override;
    uint32_t changeUserRole(int role, const char *authorization, uint64_t ctime) override;
    uint32_t muteRemoteAudio(const char *userId, bool mute) override;
    uint32_t muteAllRemoteAudio(bool mute) override;
    uint32_t setPriorRemoteVideoStreamType(int type) override;
    uint32_t setupAllRemoteView(unsigned count, const velora::rtc::VRTCViewInfo *views) override;
    uint32_t setupRemoteView(const char *userId, void *view) override;
    uint32_t startRemoteStreamView(const char *userId, void *view, int streamType, bool disableAdjustRes) override;
    uint32_t stopRemoteStreamView(const char *userId) override;
    uint32_t setRemoteVideoStreamType(const char *userId, int type) override;
    uint32_t setRemoteViewRotation(const char *userId, int rotation) override;
    uint32_t updateRemoteRenderMode(const char *userId, int displayMode, int mirrorMode) override;
    uint32_t setLocalViewMirror(int displayMode, int mirrorMode) override;
    uint32_t setRemoteViewOrientation(const char *userId, int orientation) override;
    uint32_t startRemoteAuxiliaryStreamView(const char *userId, void *view) override;
    uint32_t stopRemoteAuxiliaryStreamView(const char *userId) override;
    uint32_t setRemoteAuxiliaryStreamViewRotation(const char *userId, int rotation) override;
    uint32_t setRemoteAuxiliaryStreamViewOrientation(const char *userId, int orientation) override;
    uint32_t updateRemoteAuxiliaryStreamRenderMode(const char *userId, int displayMode, int mirrorMode) override;
    uint32_t pullRemoteVideo(const char *userId, bool pull) override;
    uint32_t pullAllRemoteVideo(bool pull) override;
    uint32_t setRemoteVideoAdjustResolution(bool enable) override;
    uint32_t changeUserName(const char *userName) override;
    uint32_t adjustPlaybackVolume(const char *userId, int volume) override;
    uint32_t setAudioConfig(int level, int scene) override;

    /* The room handle, -1 until attached. */
    DODADA_API RtcRoomHandle getHandle() const;
    void attachHandle(RtcRoomHandle handle, velora::rtc::IVRTCConnectionEventHandler *eventHandler);
    uint32_t bindRoomId(const char *roomId);
    uint32_t setVideoFrameObserver(velora::rtc::IVRTCConnectionVideoFrameObserver *observer);
    velora::rtc::IVRTCConnectionVideoFrameObserver *getVideoFrameObserver() const { return videoFrameObserver_.load(); }
    velora::rtc::IVRTCConnectionEventHandler *getEventHandler() const { return eventHandler_.load(); }

    /* Turns one notify of this connection's room into handler calls (notify
     * thread). */
    void notifyCallback(uint32_t notifyId, int32_t infoCode, void *body);

private:
    RtcRoomHandle handle_;
    /* Read by the notify thread, which finds the connection through its
     * handle as soon as the handle exists, before it is attached. */
    std::atomic<velora::rtc::IVRTCConnectionEventHandler *> eventHandler_;
    char roomId_[RTC_API_ROOM_ID_LEN];
    /* Read by the media threads. */
    std::atomic<velora::rtc::IVRTCConnectionVideoFrameObserver *> videoFrameObserver_;
};

/* The mirror value the flat layer takes: 1 mirrors, 2 does not. */
inline int32_t VRTCMirrorMode(int mirrorMode)
{
    return mirrorMode == 1 ? 1 : 2;
}

/* The release function handed to VL_RTC_CreateConnection with each
 * connection: tells the connection's handler and frees the connection, once. */
void VRTCConnectionRelease(void *connection);
/* Keeps track of the connections the engine made, so that release frees
 * those whose handles vanish with the service. */
void VRTCConnectionTrack(IVRTCConnectionImpl *connection);
/* Forgets a connection that was never attached to a handle and frees it. */
void VRTCConnectionDiscard(IVRTCConnectionImpl *connection);
/* Releases every tracked connection (onConnectionReleased, then freed). */
void VRTCConnectionReleaseAll();

#endif
