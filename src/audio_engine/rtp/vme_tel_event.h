/* Planning of RTP telephone events (RFC 4733): one payload word per packet
 * time with the growing duration, then the end payload. */
#ifndef DODADA_AUDIO_ENGINE_RTP_VME_TEL_EVENT_H
#define DODADA_AUDIO_ENGINE_RTP_VME_TEL_EVENT_H

#include <stdint.h>

typedef struct {
    uint32_t uiDurationMs; /* 40..200 */
    uint32_t uiVolume;     /* 0..63, -dBm0 */
} VME_TEL_EVENT_REQ_STRU;

/* Payload word: bits 0..7 event, bit 8 end, bits 10..15 volume, bits
 * 16..31 duration in samples. */
#define VME_TEL_EVENT_END (1U << 8)

/* Non-zero when the event code is above 15. */
uint32_t VME_TelEvent_CheckCode(uint32_t code);
/* Non-zero when the volume is 64 or more or the duration is outside
 * 40..200 ms. */
uint32_t VME_TelEvent_CheckRequest(const VME_TEL_EVENT_REQ_STRU *request);
/* Plans the payloads into schedule (capacity words, the end payload
 * included; never written past); 0, or 1 for a refused request. */
uint32_t VME_TelEvent_Plan(const VME_TEL_EVENT_REQ_STRU *request, uint32_t code, uint32_t samplesPerPacket,
                           uint32_t *schedule, uint32_t capacity, uint32_t *count, uint32_t rate);

#endif
