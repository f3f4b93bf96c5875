// SRTP and SRTCP settings shared by encoder and decoder channels: the
// parameter check and the operation that applies one direction's setting.
// Both expect the engine mutex held.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_SRTP_H
#define DODADA_VIDEO_ENGINE_API_VME_V_SRTP_H

#include <stdint.h>

#include "video_engine/api/vme_v_enc_api.h"

#define VME_V_CIPHER_NULL 0U
#define VME_V_CIPHER_AES128 1U
#define VME_V_AUTH_NULL 0U
#define VME_V_AUTH_HMACSHA1 3U

uint32_t CodecCheckSrtpParams(const VME_V_SRTP_PARAMS *params, uint32_t bRtp);
// handle: an encoder (bEncoder 1) or decoder (bEncoder 0) record. On
// success of an enable the direction's record is stored and its flag set;
// the caller sets the flag of a disable.
uint32_t SetSrtpParams(void *handle, uint32_t bEnable, uint32_t bRtp, uint32_t bEncoder, VME_V_SRTP_PARAMS *params);
// Obtains the encryption interface on first use (and initialises the SRTP
// library once); false when it cannot be obtained.
bool VmeVEnsureEncryption();

#endif
