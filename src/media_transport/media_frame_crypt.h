/* The media transport's frame encryption as the public API uses it: the
 * process-wide frame keys and the in-place frame transforms of the built-in
 * frame encryption. Encryption appends a 16-byte IV (the frame grows by 16
 * bytes), decryption removes it. A transform returns 0 when the frame is
 * done (left unchanged without a key) and non-zero when it could not be
 * transformed. */
#ifndef DODADA_MEDIA_TRANSPORT_MEDIA_FRAME_CRYPT_H
#define DODADA_MEDIA_TRANSPORT_MEDIA_FRAME_CRYPT_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* The video frame key (16 bytes): 0, -1 for another length. */
int32_t VideoFrameSetEncryptKey(const char *key, uint32_t length);
/* The audio frame key (16 bytes): 0, 2 for another length, 5 when the copy
 * fails. */
uint32_t AudioFrameSetEncryptKey(const char *key, uint32_t length);
/* Annex-B video frames: -1 when the frame cannot be split into units. */
int32_t VideoFrameEncryptFrame(uint8_t *data, uint32_t *length);
int32_t VideoFrameDecryptFrame(uint8_t *data, uint32_t *length);
/* Audio frames of at least 4 bytes. */
int32_t AudioFrameEncrypt(uint8_t *data, uint32_t *length);
int32_t AudioFrameDecrypt(uint8_t *data, uint32_t *length);

DODADA_EXTERN_C_END

#endif
