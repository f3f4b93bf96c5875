/* What the device, local media, view and encoding functions call directly
 * on the caller's thread in external media and media control. Calls go
 * through this table so that each neighbour can be replaced (by a recording
 * fake in tests). */
#ifndef DODADA_FLAT_API_RTC_API_MEDIA_HOOKS_H
#define DODADA_FLAT_API_RTC_API_MEDIA_HOOKS_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_api_records.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcApiMediaHooks {
    /* external media */
    uint32_t (*extMediaIsRemoteAudioOutEnable)(void);
    uint32_t (*extMediaIsExtAudioSourceEnable)(void);
    uint32_t (*extMediaIsExtVideoSourceEnable)(void);
    uint32_t (*extMediaIsRemoteDataOutEnable)(void);
    uint32_t (*extMediaGetAudioFrameLen)(void);
    uint32_t (*extMediaPushAudioFrame)(const void *buffer, uint32_t bufLen);
    uint32_t (*extMediaPushVideoFrame)(const RtcVideoFrame *videoFrame);
    uint32_t (*extMediaPushDataFrame)(const RtcVideoFrame *videoFrame);
    uint32_t (*extMediaGetTextureSupport)(void);
    /* media control */
    uint32_t (*adjustRecordingVolume)(uint32_t volume);
    uint32_t (*adjustPlaybackVolume)(uint32_t volume);
    uint32_t (*setScenario)(uint32_t scenario);
    uint32_t (*setRecordingAudioFrameParameters)(int32_t sampleRate, int32_t channel, int32_t mode,
                                                 int32_t samplesPerCall);
    uint32_t (*sendAudioSEIMsg)(const uint8_t *data, uint32_t length, uint32_t repeatCount);
    uint32_t (*setAuxWaterMark)(uint32_t enabled, float widthRatio, float xOffset, float yOffset,
                                const char *imagePath);
} RtcApiMediaHooks;

/* Installs a table; null restores the subsystems' own functions, and a null
 * entry falls back to the subsystem's function. Not while other threads
 * call the flat interface. */
void RtcApiSetMediaHooks(const RtcApiMediaHooks *hooks);
/* The table in force; never null. */
const RtcApiMediaHooks *RtcApiGetMediaHooks(void);

DODADA_EXTERN_C_END

#endif
