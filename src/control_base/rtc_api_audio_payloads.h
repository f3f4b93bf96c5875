/* Payloads of the audio-mixing and sound-effect service messages that the
 * flat functions build: fixed fields, then the file path with its
 * terminator, then four zero bytes. Each is allocated per call with room
 * for its path, posted and freed by the poster; the main thread's handler
 * reads the path through filePathLen. */
#ifndef DODADA_CONTROL_BASE_RTC_API_AUDIO_PAYLOADS_H
#define DODADA_CONTROL_BASE_RTC_API_AUDIO_PAYLOADS_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"

/* Zero bytes that follow the path's terminator in both payloads. */
#define RTC_API_AUDIO_PAYLOAD_TAIL_LEN 4U

DODADA_EXTERN_C_BEGIN

/* Payload of RTC_SERVICE_MSG_START_AUDIO_MIXING: path length + 25 bytes. */
typedef struct RtcStartAudioMixingParam {
    int32_t publish;        /* 0 or 1 */
    int32_t replace;        /* 0 or 1 */
    uint32_t cycle;
    int32_t startPos;
    uint32_t filePathLen;   /* without the terminator */
    char filePath[];        /* the path and its terminator */
} RtcStartAudioMixingParam;

/* Payload of RTC_SERVICE_MSG_PLAY_EFFECT: path length + 49 bytes. */
typedef struct RtcPlayEffectParam {
    int32_t soundId;
    int32_t loop;
    double pitch;
    double pan;
    double gain;
    int32_t publish;
    int32_t startPos;
    uint32_t filePathLen;   /* without the terminator */
    char filePath[];        /* the path and its terminator */
} RtcPlayEffectParam;

DODADA_EXTERN_C_END

#ifdef __cplusplus
static_assert(offsetof(RtcStartAudioMixingParam, filePath) == 20, "audio mixing path follows five words");
static_assert(offsetof(RtcPlayEffectParam, filePath) == 44, "effect path follows the fixed fields");
#endif

/* Payload sizes for a path of pathLen characters. */
#define RTC_API_START_AUDIO_MIXING_PARAM_LEN(pathLen) \
    (offsetof(RtcStartAudioMixingParam, filePath) + (pathLen) + 1U + RTC_API_AUDIO_PAYLOAD_TAIL_LEN)
#define RTC_API_PLAY_EFFECT_PARAM_LEN(pathLen) \
    (offsetof(RtcPlayEffectParam, filePath) + (pathLen) + 1U + RTC_API_AUDIO_PAYLOAD_TAIL_LEN)

#endif
