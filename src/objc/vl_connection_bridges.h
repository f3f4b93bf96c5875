/* The C++ side of VLRtcConnection: the state it shares with its bridges,
 * the event bridge the connection object reports to, and the bridge of
 * the connection's remote video frames.
 *
 * Ownership: the event bridge retains its VLRtcConnection from
 * initWithRoomId: until the library releases the room
 * (onConnectionReleased), where it marks the state released, frees every
 * frame bridge the connection made, drops the delegate and frees itself.
 * onConnectionReleased runs with the service's room-handle lock held: it
 * takes only the state's own lock, which no one holds across a call into
 * the library. A frame bridge retains its observer and the connection; no
 * frame can be inside one once the room is released (frames are delivered
 * with a reference on the room's handle). */
#ifndef DODADA_SRC_OBJC_VL_CONNECTION_BRIDGES_H
#define DODADA_SRC_OBJC_VL_CONNECTION_BRIDGES_H

#import "dodada/objc/VLRtcConnection.h"

#include <mutex>
#include <vector>

#include "dodada/rtc/ivrtc_connection.h"
#include "dodada/rtc/ivrtc_media_engine.h"
#include "dodada/rtc_room_handle.h"

class VlRtcConnectionVideoFrameObserver;

/* What a VLRtcConnection shares with its bridges; every field under mutex. */
struct VLRtcConnectionState {
    std::mutex mutex;
    bool released = false;
    /* The event bridge heard onConnectionReleased and freed itself. */
    bool bridgeGone = false;
    RtcRoomHandle handle = RTC_ROOM_HANDLE_NONE;
    id delegate = nil;  // retained
    /* Every frame bridge made for the connection, the current one last. */
    std::vector<VlRtcConnectionVideoFrameObserver *> frameBridges;
};

@interface VLRtcConnection (Bridges)
/* The delegate, retained for the caller, when it answers selector; else nil. */
- (id)retainedDelegateFor:(SEL)selector;
/* The room was released: later methods refuse, the delegate and the frame
 * bridges are let go. */
- (void)markReleased;
/* The connection object (do not follow it once the room is released). */
- (velora::rtc::IVRTCConnection *)engineConnection;
@end

class VlRtcConnectionEventHandler : public velora::rtc::IVRTCConnectionEventHandler {
public:
    explicit VlRtcConnectionEventHandler(VLRtcConnection *connection);
    ~VlRtcConnectionEventHandler() override;

    void onError(velora::rtc::IVRTCConnection *c, int errorCode, const char *message) override;
    void onConnectionChangedNotify(velora::rtc::IVRTCConnection *c, int state, int reason,
                                   const char *description) override;
    void onJoinSuccess(velora::rtc::IVRTCConnection *c, const char *userId) override;
    void onJoinRoomFailure(velora::rtc::IVRTCConnection *c, int errorCode, const char *message) override;
    void onRejoinRoomSuccess(velora::rtc::IVRTCConnection *c, const char *userId) override;
    void onLeaveRoom(velora::rtc::IVRTCConnection *c, int reason,
                     const velora::rtc::VRTCLeaveStatsInfo *stats) override;
    void onUserRoleChangedNotify(velora::rtc::IVRTCConnection *c, int oldRole, int newRole) override;
    void onRemoteUserOnline(velora::rtc::IVRTCConnection *c, const char *userId, const char *userName) override;
    void onRemoteUserOffline(velora::rtc::IVRTCConnection *c, const char *userId, int reason) override;
    void onRemoteAudioStateChange(velora::rtc::IVRTCConnection *c, const char *userId, int state,
                                  int reason) override;
    void onRemoteVideoStateChange(velora::rtc::IVRTCConnection *c, const char *userId, int state,
                                  int reason) override;
    void onUserVolumeStatsNotify(velora::rtc::IVRTCConnection *c, const velora::rtc::VRTCUserVolumeInfo *users,
                                 int userCount, int totalVolume) override;
    void onUserAuxiliaryStreamAvailable(velora::rtc::IVRTCConnection *c, const char *userId,
                                        bool available) override;
    void onFirstRemoteVideoDecoded(velora::rtc::IVRTCConnection *c, const char *userId, int width,
                                   int height) override;
    void onFirstRemoteVideoDecoded(velora::rtc::IVRTCConnection *c, const char *userId, int width, int height,
                                   int elapsed) override;
    void onFirstRemoteAuxiliaryStreamDecoded(velora::rtc::IVRTCConnection *c, const char *userId, int width,
                                             int height) override;
    void onFirstRemoteAuxiliaryStreamDecoded(velora::rtc::IVRTCConnection *c, const char *userId, int width,
                                             int height, int elapsed) override;
    void onMediaStreamRecvPktNotify(velora::rtc::IVRTCConnection *c, const velora::rtc::VRTCStreamPacketInfo *entries,
                                    int count) override;
    void onRenderSuccessNotify(velora::rtc::IVRTCConnection *c, const char *userId, int isAux) override;
    void onAudioStatsNotify(velora::rtc::IVRTCConnection *c, const velora::rtc::VRTCLocalAudioStats *local,
                            int localCount, const velora::rtc::VRTCRemoteAudioStats *remote,
                            int remoteCount) override;
    void onVideoStatsNotify(velora::rtc::IVRTCConnection *c, const velora::rtc::VRTCLocalVideoStats *local,
                            int localCount, const velora::rtc::VRTCRemoteVideoStats *remote,
                            int remoteCount) override;
    void onAuxiliaryStreamStatsNotify(velora::rtc::IVRTCConnection *c, const velora::rtc::VRTCLocalVideoStats *local,
                                      int localCount, const velora::rtc::VRTCRemoteVideoStats *remote,
                                      int remoteCount) override;
    void onNetworkQualityNotify(velora::rtc::IVRTCConnection *c, const velora::rtc::VRTCQualityInfo *upstream,
                                int upCount, const velora::rtc::VRTCQualityInfo *downstream,
                                int downCount) override;
    void onRemoteVideoStatsNotify(velora::rtc::IVRTCConnection *c, const velora::rtc::VRTCRemoteVideoStats *stats,
                                  int count) override;
    void onRemoteAudioStatsNotify(velora::rtc::IVRTCConnection *c, const velora::rtc::VRTCRemoteAudioStats *stats,
                                  int count) override;
    void onVideoResolutionChangedNotify(velora::rtc::IVRTCConnection *c, const char *userId, int width,
                                        int height) override;
    /* Marks the connection released and frees this bridge. */
    void onConnectionReleased(velora::rtc::IVRTCConnection *c) override;

private:
    /* Sends one event: send(delegate) runs with a retained delegate that
     * answers selector, inside an autorelease pool; an exception it raises
     * is logged and the event dropped. */
    template <typename Send>
    void deliver(SEL selector, Send send);

    VLRtcConnection *connection_;
};

class VlRtcConnectionVideoFrameObserver : public velora::rtc::IVRTCConnectionVideoFrameObserver {
public:
    VlRtcConnectionVideoFrameObserver(id observer, VLRtcConnection *connection);
    ~VlRtcConnectionVideoFrameObserver() override;

    bool onVideoFrameRender(velora::rtc::IVRTCConnection *connection, const char *userId,
                            const velora::rtc::VRTCExternalVideoFrame *frame) override;

private:
    id observer_;
    VLRtcConnection *connection_;
};

/* A frame object over the library's pixels (not copied); data and userId
 * stay nil. Returned retained. */
VLRtcVideoFrame *VLNewVideoFrame(const velora::rtc::VRTCExternalVideoFrame *frame);

#endif
