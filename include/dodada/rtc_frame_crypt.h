/* The frame record of the frame encryption callbacks
 * (RtcExtEncryptionConfig::encryptCallback and decryptCallback):
 *
 *   void callback(uint64_t roomValue, uint32_t mediaKind, RtcFrameCryptParams *frame);
 *
 * mediaKind: 0 audio, 1 video, 2 auxiliary video. The callback transforms the
 * frame in place and leaves the new length in length; it never writes past
 * capacity, the size of the buffer behind pSamples. A callback that cannot
 * transform a frame it must encrypt sets length to 0: the frame is dropped,
 * never sent in clear. */
#ifndef DODADA_RTC_FRAME_CRYPT_H
#define DODADA_RTC_FRAME_CRYPT_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcFrameCryptParams {
    uint8_t *pSamples;
    uint32_t length;    /* in: the frame's length; out: the new length */
    uint32_t capacity;  /* bytes the buffer holds, at least length */
} RtcFrameCryptParams;

typedef void (*RtcFrameCryptCallback)(uint64_t roomValue, uint32_t mediaKind, RtcFrameCryptParams *frame);

DODADA_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(RtcFrameCryptParams) == 16, "RtcFrameCryptParams is 16 bytes");
#else
_Static_assert(sizeof(RtcFrameCryptParams) == 16, "RtcFrameCryptParams is 16 bytes");
#endif

#endif
