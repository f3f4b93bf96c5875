/* The operations a platform answers under the glue (api/vrtc_platform_adaptor.h):
 * one per step the glue asks of the platform (audio session and route,
 * camera, device motion, track information, resource folder). Below the
 * glue, so that a platform port (platform/linux_platform.h) fills it
 * without including the glue. */
#ifndef DODADA_PLATFORM_VRTC_PLATFORM_ADAPTOR_RECORD_H
#define DODADA_PLATFORM_VRTC_PLATFORM_ADAPTOR_RECORD_H

#include <cstdint>

#include "dodada/rtc/ivrtc_engine_event_handler.h"

struct VRTCPlatformAdaptor {
    /* A new platform object (the glue releases the old one first). */
    void (*init)(void);
    /* Track information of the device and network to the service. */
    int32_t (*setBasicTrackInfo)(void);
    /* Starts the platform's watchers; handler gets audio route changes. */
    void (*setPlatFormInit)(velora::rtc::IVRTCEngineEventHandler *handler);
    /* The route-service configuration folder into path (capacity len), or
     * an empty text. */
    void (*getKrsConfigPath)(char *path, uint32_t len);
    void (*initAudioRoute)(void);
    void (*setCategoryPlayAndRec)(void);
    void (*unsetCategoryPlayAndRec)(void);
    uint32_t (*setSpeakerModel)(int mode);
    uint32_t (*setDefaultSpeakerModel)(int mode);
    uint32_t (*isSpeakerphoneEnabled)(void);
    uint32_t (*applyGSensorMode)(int mode);
    void (*setDefaultCameraIndex)(int index);
    uint32_t (*switchCamera)(void);
    void (*afterJoinRoom)(void);
    /* Ends the platform object (its watchers stop). */
    void (*release)(void);
};

#endif
