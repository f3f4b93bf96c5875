/* Public records the operations table and the stream object share: DTMF
 * parameters (in-band tone and telephone event) and the playout position. */
#ifndef DODADA_AUDIO_ENGINE_VME_API_RECORDS_H
#define DODADA_AUDIO_ENGINE_VME_API_RECORDS_H

#include <stdint.h>

/* In-band tone: length and pause in ms, level (attenuation in dB). */
typedef struct {
    int32_t iTimeOn;
    int32_t iTimeOff;
    int32_t iLevel;
} VME_DTMF_PARAMS_STRU;

/* Telephone event: length in ms and volume. */
typedef struct {
    int32_t iTimeOn;
    int32_t iLevel;
} VME_2833_PARAMS_STRU;

/* Playout position of a channel: the receive stream's play timestamp and
 * rate, and the peer's last sender report (RTP timestamp, NTP seconds and
 * fraction). */
typedef struct {
    uint32_t uiPlayTs;
    uint32_t uiSampleRate;
    uint32_t uiSrRtpTs;
    uint32_t uiSrNtpSec;
    uint32_t uiSrNtpFrac;
} VME_PLAYOUT_TS_STRU;

#endif
