/* The platform glue the engine, its connections and the notify dispatch
 * call where a step depends on the platform (audio session and route,
 * camera, preparation before a join), reached through a port of function
 * pointers whose default is the glue itself (vrtc_platform_adaptor.h).
 * Tests of its callers install a recording port.
 *
 * The glue functions that only convert arguments for a flat function, and
 * the plain forwarders, are plain functions below. */
#ifndef DODADA_API_VRTC_PLATFORM_GLUE_H
#define DODADA_API_VRTC_PLATFORM_GLUE_H

#include <cstdint>

#include "dodada/rtc/vrtc_types.h"
#include "dodada/rtc_room_handle.h"

/* Capacity of the route-service configuration path initPlatformPara fills. */
constexpr uint32_t kVRTCPlatformPathLen = 256;

struct VRTCPlatformPort {
    /* Prepares the platform at engine initialisation; fills path (capacity
     * pathLen) with the route-service configuration folder, or leaves it
     * empty. Non-zero fails the initialisation with that code. */
    uint32_t (*initPlatformPara)(velora::rtc::IVRTCEngineEventHandler *handler, char *path, uint32_t pathLen);
    void (*releasePlatformPara)(void);
    uint32_t (*setMuteAudioRoute)(bool muted);
    /* Before each join; the result is only logged. */
    uint32_t (*rtcPrepareforJoinroom)(void);
    uint32_t (*afterJoinRoom)(const char *roomId);
    /* true after each join success, false after each leave. */
    void (*enableAudioRouteInCall)(bool enable);
    /* A remote view that no longer shows anything. */
    void (*setSurfaceNullFromIndex)(void *view);
    uint32_t (*switchCamera)(void);
    uint32_t (*isSpeakerphoneEnabled)(void);
    uint32_t (*setSpeakerModel)(int mode);
    uint32_t (*setDefaultSpeakerModel)(int mode);
    uint32_t (*applyGSensorMode)(int mode);
    uint32_t (*setDefaultCameraIndex)(int index);
    /* The domain registered for initialisation, or null. */
    const char *(*domainOverride)(void);
};

/* The port in force; never null. */
const VRTCPlatformPort &VRTCGetPlatformPort();
/* Installs a port; null restores the default. A null entry falls back to
 * the default's. */
void VRTCSetPlatformPort(const VRTCPlatformPort *port);

/* Conversions onto the flat view and encoder functions. */
uint32_t setupAllRemoteViewCpp(RtcRoomHandle handle, unsigned count, const velora::rtc::VRTCViewInfo *views);
uint32_t startRemoteStreamViewCpp(RtcRoomHandle handle, const char *userId, void *view, int streamType,
                                  bool disableAdjustRes);
uint32_t startRemoteAuxiliaryStreamViewCpp(RtcRoomHandle handle, const char *userId, void *view);
uint32_t setSubStreamEncParamCpp(const velora::rtc::VRTCAuxVideoEncParam *param);
uint32_t setupLocalViewExCpp(void *view, int viewMode);
uint32_t setVideoEncodeResolutionModeCpp(int mode);
uint32_t createRendererCpp(void *param1, void *param2);

/* Plain forwarders: arguments unchanged to the flat function of the same
 * name, a boolean as 0 or 1. */
uint32_t setDefaultLogPathCpp(const char *filePath);
uint32_t setRemoteVideoStreamTypeCpp(RtcRoomHandle handle, const char *userId, uint32_t type);
uint32_t setRemoteViewOrientationCpp(RtcRoomHandle handle, const char *userId, int32_t orientation);
uint32_t setRemoteViewRotationCpp(RtcRoomHandle handle, const char *userId, int32_t rotation);
uint32_t setRemoteAuxiliaryStreamViewOrientationCpp(RtcRoomHandle handle, const char *userId, int32_t orientation);
uint32_t setAuxiliaryVideoEncodeSmoothCpp(bool enable);
uint32_t setShareComputerSoundCpp(bool enable);
uint32_t setUserNotifyTypeCpp(uint32_t type);
uint32_t setVideoBrightenCpp(bool enable);
uint32_t startScreenShareCpp(void);
uint32_t stopScreenShareCpp(void);
uint32_t setupLocalViewCpp(void *view);
uint32_t setupRemoteViewCpp(RtcRoomHandle handle, const char *userId, void *view);
uint32_t stopRemoteStreamViewCpp(RtcRoomHandle handle, const char *userId);
uint32_t stopRemoteAuxiliaryStreamViewCpp(RtcRoomHandle handle, const char *userId);
uint32_t enableSrtpCpp(RtcRoomHandle handle, bool enable);
uint32_t enableTlsCpp(RtcRoomHandle handle, bool enable);

#endif
