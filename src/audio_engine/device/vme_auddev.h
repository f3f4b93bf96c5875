/* The engine's platform-independent view of the audio hardware: per
 * direction (capture, render) whether the built-in device or the
 * application supplies the audio, which factory and stream serve it and
 * whether it runs. The platform device is driven only through the factory
 * and stream operation tables below. Results are 0 or one of the codes. */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_AUDDEV_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_AUDDEV_H

#include <stdint.h>

#define VME_AUDDEV_ERR_NO_STREAM 0x2011U
#define VME_AUDDEV_ERR_PARAM 0x2013U
#define VME_AUDDEV_ERR_STOP 0x2015U
#define VME_AUDDEV_ERR_CREATE 0x2017U
#define VME_AUDDEV_ERR_NO_FACTORY 0x2018U

/* Directions. */
#define VME_AUDDEV_DIR_CAPTURE 1
#define VME_AUDDEV_DIR_RENDER 2
#define VME_AUDDEV_DIR_BOTH 3

/* Stream parameter flags. */
#define VME_AUDDEV_FLAG_READ_CAPTURE_DELAY 0x2U
#define VME_AUDDEV_FLAG_READ_RENDER_DELAY 0x4U
#define VME_AUDDEV_FLAG_BT_INPUT 0x1000U
#define VME_AUDDEV_FLAG_ROUTE 0x2000U
#define VME_AUDDEV_FLAG_VOICE_UNIT 0x4000U
#define VME_AUDDEV_FLAG_INPUT 0x80000U
#define VME_AUDDEV_FLAG_OUTPUT 0x100000U

/* Capability ids of stream_get_cap / stream_set_cap. */
#define VME_AUDDEV_CAP_CAPTURE_DELAY 2U
#define VME_AUDDEV_CAP_RENDER_DELAY 4U
#define VME_AUDDEV_CAP_VOLUME 16U
#define VME_AUDDEV_CAP_BT_INPUT 4096U
#define VME_AUDDEV_CAP_ROUTE 8192U
#define VME_AUDDEV_CAP_VOICE_PROCESSING 16384U
#define VME_AUDDEV_CAP_DEFAULT_ROUTE 0x400000U

/* stream_get_property kinds (delays in samples). */
#define VME_AUDDEV_PROP_CAPTURE_DELAY 1
#define VME_AUDDEV_PROP_RENDER_DELAY 2

/* Route codes. */
#define VME_AUDDEV_ROUTE_LINE 0
#define VME_AUDDEV_ROUTE_SPEAKER 1
#define VME_AUDDEV_ROUTE_BLUETOOTH 2
#define VME_AUDDEV_ROUTE_RECEIVER 3
#define VME_AUDDEV_ROUTE_HEADSET 4

typedef struct {
    int32_t iCaptureOn;
    int32_t iRenderOn;
    int32_t iSampleRate;
    int32_t iChannels;
    int32_t iFrameSamples;
    int32_t iBitsPerSample;
    uint32_t uiFlags;
    int32_t iCaptureDelay; /* ms */
    int32_t iRenderDelay;  /* ms */
    uint8_t ucVoiceProcessing;
    int32_t iBtInputRequest;
    int32_t iBtInputState;
} VME_AUDDEV_STREAM_PARAM_STRU;

typedef struct {
    char szName[32];
    uint32_t uiDefaultRate;
    char szVendor[32];
    uint32_t uiCaps;
    uint32_t uiClosing;
} VME_AUDDEV_INFO_STRU;

struct VME_AUDDEV_FACTORY_STRU;
struct VME_AUDDEV_STREAM_STRU;

typedef struct {
    uint32_t (*factory_init)(struct VME_AUDDEV_FACTORY_STRU *factory);
    void (*factory_destroy)(void);
    uint32_t (*factory_get_dev_count)(void);
    uint32_t (*factory_get_dev_info)(VME_AUDDEV_INFO_STRU *info);
    uint32_t (*factory_get_default_rate)(uint32_t *rate);
    uint32_t (*factory_get_default_channels)(uint32_t *channels);
    struct VME_AUDDEV_STREAM_STRU *(*factory_create_stream)(const VME_AUDDEV_STREAM_PARAM_STRU *param);
    void (*register_callback)(void); /* may be null */
} VME_AUDDEV_FACTORY_OPS;

typedef struct VME_AUDDEV_FACTORY_STRU {
    const VME_AUDDEV_FACTORY_OPS *ops;
    int32_t iWord0; /* 1 */
    int32_t iWord1; /* -1 */
} VME_AUDDEV_FACTORY_STRU;

typedef struct {
    uint32_t (*stream_open)(struct VME_AUDDEV_STREAM_STRU *stream);
    uint32_t (*stream_close)(struct VME_AUDDEV_STREAM_STRU *stream);
    uint32_t (*stream_get_property)(struct VME_AUDDEV_STREAM_STRU *stream, int32_t *out, int32_t kind);
    uint32_t (*stream_get_param)(struct VME_AUDDEV_STREAM_STRU *stream, VME_AUDDEV_STREAM_PARAM_STRU *out);
    uint32_t (*stream_get_cap)(struct VME_AUDDEV_STREAM_STRU *stream, uint32_t cap, int32_t *out);
    uint32_t (*stream_set_cap)(struct VME_AUDDEV_STREAM_STRU *stream, uint32_t cap, const int32_t *in);
    uint32_t (*stream_start)(struct VME_AUDDEV_STREAM_STRU *stream, int32_t direction);
    uint32_t (*stream_stop)(struct VME_AUDDEV_STREAM_STRU *stream, int32_t direction);
    void (*stream_destroy)(struct VME_AUDDEV_STREAM_STRU *stream);
} VME_AUDDEV_STREAM_OPS;

typedef struct VME_AUDDEV_STREAM_STRU {
    const VME_AUDDEV_STREAM_OPS *ops;
} VME_AUDDEV_STREAM_STRU;

/* The platform's factory (the Linux devices unless a test installed its
 * own; null installs "no factory"). */
VME_AUDDEV_FACTORY_STRU *VME_AudDev_PlatformFactory(void);
void VME_AudDev_SetPlatformFactory(VME_AUDDEV_FACTORY_STRU *factory);
/* Puts the platform's own factory back. */
void VME_AudDev_ResetPlatformFactory(void);

/* System. */
uint32_t VME_AudDev_System_Init(int32_t direction);
void VME_AudDev_Shutdown(void);
void VME_AudDev_Shutdown_Capture(void);
void VME_AudDev_Shutdown_Render(void);
void VME_AudDev_ClearCapture(void);
void VME_AudDev_ClearRender(void);
/* 1 capture, otherwise render. */
void VME_AudDev_SetExternal(int32_t capture);
void VME_AudDev_Set_CurRender_To_Capture(void);
void VME_AudDev_Set_CurCapture_To_Render(void);
uint8_t VME_AudDev_IsExternalCapture(void);
uint8_t VME_AudDev_IsExternalRender(void);
uint8_t VME_AudDev_IsCaptureRunning(void);
uint8_t VME_AudDev_IsRenderRunning(void);
/* The layer's default record: voice-processing byte := flag, flags 0x4000,
 * and for direction 1, 2 or 3 the capture/render words and bits 19/20. */
VME_AUDDEV_STREAM_PARAM_STRU *VME_AudDev_SetDefaultCaps(uint8_t flag, int32_t direction);

/* Streams. */
uint32_t VME_AudDev_CreateStream(int32_t direction, const VME_AUDDEV_STREAM_PARAM_STRU *param);
void VME_AudDev_DestroyStream(void);
uint32_t VME_AudDev_GetCaptureFreq(uint32_t *rate);
uint32_t VME_AudDev_GetRenderFreq(uint32_t *rate);
/* The streams in use (null when none); for the platform's own checks. */
VME_AUDDEV_STREAM_STRU *VME_AudDev_CaptureStream(void);
VME_AUDDEV_STREAM_STRU *VME_AudDev_RenderStream(void);

/* Running. */
uint32_t VME_AudDev_StartCapture(void);
uint32_t VME_AudDev_StopCapture(void);
uint32_t VME_AudDev_StartOutputStream(void);
uint32_t VME_AudDev_StopOutputStream(void);

/* Routes, volume, delays, alert. */
uint32_t VME_AudDev_SetAudioRoute(uint32_t route);
uint32_t VME_AudDev_SetAudioDefaultRoute(uint32_t route);
uint32_t VME_AudDev_GetAudioRoute(uint32_t *route);
uint32_t VME_AudDev_SetSpeakerVolume(uint16_t level);
uint32_t VME_AudDev_GetSpeakerVolume(uint16_t *level);
uint32_t VME_AudDev_GetCaptureDelay(int32_t *samples);
uint32_t VME_AudDev_GetRenderDelay(int32_t *samples);
uint32_t VME_AudDev_PlayAlertSound(void);

/* Restarts. */
uint32_t VME_AudDev_RestartDevice(int32_t direction);
uint32_t VME_AudDev_RestartCapture(void);
uint32_t VME_AudDev_RestartRender(void);
uint32_t VME_AudDev_RestartCaptureAndRender(void);

#endif
