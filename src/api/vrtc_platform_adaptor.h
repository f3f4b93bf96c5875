/* The platform under the glue: one operation per step the glue asks of the
 * platform (audio session and route, camera, device motion, track
 * information, resource folder). The glue's functions keep the logic
 * (muted route, in-call count, domain override); a platform port only
 * answers. The default is the Linux platform (platform/linux_platform.h). */
#ifndef DODADA_API_VRTC_PLATFORM_ADAPTOR_H
#define DODADA_API_VRTC_PLATFORM_ADAPTOR_H

#include <cstdint>

#include "dodada/export.h"
#include "dodada/rtc/ivrtc_engine_event_handler.h"
#include "platform/vrtc_platform_adaptor_record.h"

DODADA_API const VRTCPlatformAdaptor &VRTCGetPlatformAdaptor();
/* Installs an adaptor; null restores the default. Null entries fall back to
 * the default's. */
DODADA_API void VRTCSetPlatformAdaptor(const VRTCPlatformAdaptor *adaptor);

/* The glue's functions over the adaptor. */
uint32_t initPlatformPara(velora::rtc::IVRTCEngineEventHandler *handler, char *path, uint32_t pathLen);
void releasePlatformPara(void);
uint32_t setMuteAudioRoute(bool muted);
uint32_t rtcPrepareforJoinroom(void);
uint32_t afterJoinRoomCpp(const char *roomId);
void enableAudioRouteInCall(bool enable);
void setSurfaceNullFromIndex(void *view);
uint32_t switchCameraCpp(void);
uint32_t isSpeakerphoneEnabledCpp(void);
uint32_t setSpeakerModel(int mode);
uint32_t setDefaultSpeakerModel(int mode);
uint32_t applyGSensorMode(int mode);
uint32_t setDefaultCameraIndex(int index);
/* The domain testConfig registered, or null. */
const char *VRTCDomainOverride(void);
/* Rooms this process is in, as counted by enableAudioRouteInCall. */
int32_t VRTCInCallCount(void);

/* Registers a domain the engine's initialisation hands to the service:
 * 0, or -1 for a null domain. */
extern "C" DODADA_API int32_t testConfig(const char *domain);

#endif
