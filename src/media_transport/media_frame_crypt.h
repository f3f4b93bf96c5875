/* End-to-end media-frame encryption (AES-128 in counter mode) with the
 * application's 16-character key text, for the built-in frame callbacks of
 * the public API.
 *
 * Audio frame: 3 clear bytes, the encrypted rest, the 16-byte IV.
 * H.264 Annex-B frame: slices and SEI (types 1 to 6) of at least 20 bytes
 * are encrypted from their 17th byte, all other bytes stay clear, and one
 * random IV is appended after the last unit. The key stream runs on from
 * unit to unit under the frame's IV, so no two units share key stream. The
 * encrypted bytes and the IV are escaped with H.264 emulation prevention, so
 * that they never look like a start code to the receiver or to any NAL
 * splitter on the path; a frame without such runs is not changed by it.
 *
 * Every transform takes the buffer's capacity and never writes past it: a
 * frame without room is refused (non-zero), and the caller drops it. A
 * transform returns 0 when the frame is done, which includes frames left as
 * they are (no key set, nothing to encrypt, audio frames below 4 bytes). */
#ifndef DODADA_MEDIA_TRANSPORT_MEDIA_FRAME_CRYPT_H
#define DODADA_MEDIA_TRANSPORT_MEDIA_FRAME_CRYPT_H

#include <stdint.h>

#include "dodada/export.h"

#define MEDIA_FRAME_KEY_LEN 16U
#define MEDIA_FRAME_IV_LEN 16U

DODADA_EXTERN_C_BEGIN

/* The video frame key: 0, or -1 for a text that is not 16 characters. */
int32_t SetEncryptSec(const char *key, uint32_t length);
/* The audio frame key: 0, 2 for a text that is not 16 characters, 5 when
 * the copy fails. */
uint32_t AudioSetEncryptSec(const char *key, uint32_t length);

/* One AES-128-CTR pass with a fresh cipher context: 0, or -1 for a missing
 * argument or a failed cipher call. */
int32_t AesCtrEncrypt(const uint8_t *in, uint32_t inLength, uint8_t *out, uint32_t *outLength, const uint8_t *key,
                      const uint8_t *iv, uint32_t ivLength);
int32_t AesCtrDecrypt(const uint8_t *in, uint32_t inLength, uint8_t *out, uint32_t *outLength, const uint8_t *key,
                      const uint8_t *iv, uint32_t ivLength);

/* Audio frames: encrypt (isEncrypt 1) or decrypt in place. */
int32_t AudioFrameCrypt(uint8_t *data, uint32_t *length, uint32_t capacity, uint32_t isEncrypt);
int32_t AudioFrameEncrypt(uint8_t *data, uint32_t *length, uint32_t capacity);
int32_t AudioFrameDecrypt(uint8_t *data, uint32_t *length, uint32_t capacity);

/* Video frames: split into NAL units, then encrypted or decrypted in place;
 * a frame that cannot be split is refused ("h264Parse.GetInfo failed"). */
int32_t VideoFrameEncryptFrame(uint8_t *data, uint32_t *length, uint32_t capacity);
int32_t VideoFrameDecryptFrame(uint8_t *data, uint32_t *length, uint32_t capacity);

DODADA_EXTERN_C_END

#ifdef __cplusplus
struct NalUnitInfo;
/* The transforms over a unit table of the frame as it is handed in. */
int32_t VideoFrameEncrypt(uint8_t *data, uint32_t *length, uint32_t capacity, const NalUnitInfo *info);
int32_t VideoFrameDecrypt(uint8_t *data, uint32_t *length, const NalUnitInfo *info);

/* Test hook: the IV source (null restores RAND_bytes). */
using MediaFrameIvSource = int (*)(unsigned char *buffer, int length);
void MediaFrameSetIvSource(MediaFrameIvSource source);
#endif

#endif
