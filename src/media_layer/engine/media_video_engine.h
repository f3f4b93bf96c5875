/* The process-wide video engine: loading at MEDIA_Init, unloading at
 * MEDIA_Uninit, re-initialisation with a new network-adaptation mode, the
 * capability read behind MEDIA_GetVideoCaps and the application's external
 * codec engine. Free functions over a few atomic process-wide values; the
 * engine is reached through the media layer's VME_V_* table.
 *
 * Cameras come from the capture module's camera table (media_video_capture):
 * the default camera chosen at load, the camera list (caps bit 0x01) and the
 * camera name (bit 0x04); an unload empties the table. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_ENGINE_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_ENGINE_H

#include <stdint.h>

#include "media_layer/common/media_video_caps_records.h"
#include "media_layer/engine/media_vme_video_ops.h"

class CRTCVideo;

/* What a load needs: the engine log directory, the media layer's video log
 * level (0 to 3) and size in MB, and the network-adaptation mode (1: video
 * through the RTP stack). */
struct VideoInitParam {
    const char *pcLogPath;
    uint32_t uiLogLevel;
    uint32_t uiLogSize;
    uint32_t uiNetAdaptMode;
};

/* Log paths of this length or longer leave the engine without one. */
#define VIDEO_LOG_PATH_REFUSED 260U

/* 0, or -1 (already loaded, null record, the engine's initialisation
 * failed). */
uint32_t LoadVideo(const VideoInitParam *param);
/* 0, -1 when not loaded, or the engine's code. light 1 drops the engine
 * without its final global clean-up. */
uint32_t UnloadVideoBase(uint32_t light);
/* Forgets the external codec engine and unloads fully. */
uint32_t UninitVideo(void);
/* 0 or -1: the engine initialisation step of LoadVideo. */
int32_t RTCInitVMEV(const VideoInitParam *param);
/* The log part of the engine's initialisation record. */
void RTCSetLogParams(const VideoInitParam *param, VME_V_ENGINE_INIT_PARAMS *record);
/* Logs a failed engine call (nothing for result 0): "[func:line]" and the
 * format applied to the result. */
void RTCReportVmeInterfaceError(uint32_t module, const char *format, uint32_t result, const char *func,
                                int32_t line);

/* -1 for a null record, else 0 (failed parts are logged). */
uint32_t GetVideoCaps(MediaVideoCapsInfo *capsInfo);
/* Light unload, a load with the new mode, then the sessions' RTP-stack
 * connections made (mode 1) or deleted; 0 or the failing step's code. */
int32_t ReInitVideoDirect(int32_t mode);
/* The re-initialisation asked of a session's video object: on the video
 * thread it runs at once; elsewhere it is posted and waited for, 0 when the
 * video thread finished it, -1 after the bound (about 10 s). */
uint32_t ReInitVideoProcess(CRTCVideo *video, int32_t mode);
/* 0 or -1. */
uint32_t RegisterExtCodecEngine(void *codecEngine);
uint32_t UnRegisterExtCodecEngine(void);

/* Whether MEDIA_Init loads the engine: always when a VME_V_* table other
 * than the built-in one is installed; over the built-in (real) engine
 * unless switched off. Switched off, a MEDIA_Init with video leaves the
 * engine unloaded and only keeps the network-adaptation mode: for tests of
 * the layers above that must run without the real engine. Until set, the
 * switch is read once from the environment: DODADA_VIDEO_ENGINE_LOADING=0
 * switches it off (also for programs a test starts); unset or any other
 * value leaves it on. */
void MediaVideoSetEngineLoading(uint32_t on);
uint32_t VideoEngineLoadingEnabled(void);

/* Readers. */
uint32_t VideoEngineLoaded(void);
uint32_t VideoExtCodecEngineRegistered(void);
/* The engine log path kept by the last load. */
void VideoEngineLogPath(char *out, uint32_t size);

/* The sleep of the re-initialisation (its 100 ms pause and its 10 ms wait
 * ticks); tests step it. Null restores KAVO_SleepMs. */
typedef void (*MediaVideoSleepFunc)(uint32_t ms);
void MediaVideoSetSleepHook(MediaVideoSleepFunc sleep);

#endif
