/* Frame encryption of the C++ interface: the built-in frame callbacks of
 * mode 1 over the media transport's frame ciphers, and the process-wide pair
 * of application callbacks of mode 2. */
#ifndef DODADA_API_VRTC_FRAME_CRYPT_H
#define DODADA_API_VRTC_FRAME_CRYPT_H

#include <cstdint>

#include "dodada/rtc_frame_crypt.h"

/* The frame ciphers the built-in callbacks use; the defaults are the media
 * transport's. Tests install their own. */
struct VRTCFrameCipherOps {
    int32_t (*videoSetKey)(const char *key, uint32_t length);
    uint32_t (*audioSetKey)(const char *key, uint32_t length);
    /* In-place transforms within capacity bytes: 0 done, else refused. */
    int32_t (*videoEncrypt)(uint8_t *data, uint32_t *length, uint32_t capacity);
    int32_t (*videoDecrypt)(uint8_t *data, uint32_t *length, uint32_t capacity);
    int32_t (*audioEncrypt)(uint8_t *data, uint32_t *length, uint32_t capacity);
    int32_t (*audioDecrypt)(uint8_t *data, uint32_t *length, uint32_t capacity);
};

const VRTCFrameCipherOps &VRTCGetFrameCipherOps();
/* Null restores the defaults. */
void VRTCSetFrameCipherOps(const VRTCFrameCipherOps *ops);

/* Bytes encryption adds to a frame (the IV). */
constexpr uint32_t kVRTCFrameCryptGrowth = 16;

void EncryptFrameCallback(uint64_t roomValue, uint32_t mediaKind, RtcFrameCryptParams *params);
void DecryptFrameCallback(uint64_t roomValue, uint32_t mediaKind, RtcFrameCryptParams *params);

/* The application's callbacks of mode 2 (set by the media engine when an
 * encrypt/decrypt frame observer is registered). */
void setEncDecryptFrameCallbacks(RtcFrameCryptCallback encrypt, RtcFrameCryptCallback decrypt);
void getEncDecryptFrameCallbacks(RtcFrameCryptCallback *encrypt, RtcFrameCryptCallback *decrypt);

#endif
