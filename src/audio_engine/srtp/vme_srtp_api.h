// The SRTP functions of the engine interface: per-channel sessions, the
// master key identifier and the payload encryption callbacks the RTP layer
// applies. 0 on success, -1 with the last error set.
#ifndef DODADA_AUDIO_ENGINE_VME_SRTP_API_H
#define DODADA_AUDIO_ENGINE_VME_SRTP_API_H

#include <cstdint>

#include "audio_engine/srtp/vme_srtp.h"

// Replaces the payload when it answers 0 (output room: 2000 bytes).
typedef int32_t (*VME_PayloadEncryptCallback)(void *context, const uint8_t *payload, uint32_t length,
                                              uint8_t *out, uint32_t *outLength);
typedef int32_t (*VME_PayloadDecryptCallback)(void *context, const uint8_t *payload, uint32_t length,
                                              uint8_t *out, uint32_t *outLength);

int32_t VME_EnableSRTPSend(int32_t channel, const VME_SRTP_SETTING_STRU *setting);
int32_t VME_EnableSRTPReceive(int32_t channel, const VME_SRTP_SETTING_STRU *setting);
int32_t VME_DisableSRTPSend(int32_t channel);
int32_t VME_DisableSRTPReceive(int32_t channel);
/* enable 1: the channel's reports leave without the engine's SRTCP, the
 * sender's transport protecting every report of the SSRC in one index
 * series; 0 (the default): the engine protects them. */
int32_t VME_SetReportsByTransport(int32_t channel, int32_t enable);
int32_t VME_EnableSRTPSendMKI(int32_t channel, const VME_SRTP_MKI_STRU *mki);
int32_t VME_EnableSRTPRecvMKI(int32_t channel, const VME_SRTP_MKI_STRU *mki);
int32_t VME_DisableSRTPSendMKI(int32_t channel);
int32_t VME_DisableSRTPRecvMKI(int32_t channel);
int32_t VME_RegDateEncrypt(void *user, VME_PayloadEncryptCallback callback);
int32_t VME_RegDateDecrypt(void *user, VME_PayloadDecryptCallback callback);
int32_t VME_UnRegDateEncrypt();
int32_t VME_UnRegDateDecrypt();

// The registered callbacks (null when none), for the RTP layer.
VME_PayloadEncryptCallback VME_Srtp_EncryptCallback(void **user);
VME_PayloadDecryptCallback VME_Srtp_DecryptCallback(void **user);
// Engine shutdown clears both.
void VME_Srtp_ClearEncrypt();
void VME_Srtp_ClearDecrypt();

#endif
