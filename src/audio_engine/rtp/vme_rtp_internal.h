// Shared by the RTP session files: the process-wide callbacks.
#ifndef DODADA_AUDIO_ENGINE_RTP_VME_RTP_INTERNAL_H
#define DODADA_AUDIO_ENGINE_RTP_VME_RTP_INTERNAL_H

#include <atomic>

#include "audio_engine/rtp/vme_rtp_session.h"

struct VmeRtpCallbacks {
    std::atomic<VME_SeiSendCallback> seiSend{nullptr};
    std::atomic<VME_SeiRecvCallback> seiRecv{nullptr};
    std::atomic<VME_PayloadCryptCallback> encrypt{nullptr};
    std::atomic<void *> encryptContext{nullptr};
    std::atomic<VME_PayloadCryptCallback> decrypt{nullptr};
    std::atomic<void *> decryptContext{nullptr};
};

extern VmeRtpCallbacks g_vmeRtpCallbacks;

#endif
