// The engine's SRTP interface: it checks the engine and the channel and
// hands each set-up to the channel, which builds the libsrtp2 session of
// one direction (sent or received RTP or RTCP) and gives it to its sender
// or receiver. The library itself is started and stopped by the API layer
// through the process-wide counted pair (InitSrtp / DeinitSrtp).
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_ENCRYPTION_IMPL_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_ENCRYPTION_IMPL_H

#include <stdint.h>

#include "video_engine/common/vie_interfaces.h"
#include "video_engine/common/vie_ref_count.h"
#include "video_engine/core/vie_shared_data.h"

namespace vme_engine {

// DisableSRTP: no channel of that id; the channel failed to free the session.
constexpr int32_t kViEEncryptionInvalidChannelId = 12700;
constexpr int32_t kViEEncryptionUnknownError = 12701;

class ViEEncryptionImpl : public virtual ViESharedData, public ViEEncryption, public ViERefCount {
public:
    ViEEncryptionImpl();
    ~ViEEncryptionImpl() override;
    int32_t Release() override;
    int32_t EnableSRTP(int32_t channel, int32_t cipher, int32_t cipherKeyLength, int32_t auth, int32_t authKeyLength,
                       int32_t tagLength, const uint8_t *key, int32_t rtp, int32_t encoder, int32_t allowRepeat,
                       uint32_t replayWindow) override;
    int32_t DisableSRTP(int32_t channel, int32_t rtp, int32_t encoder) override;
    // -1 when the channel refuses the MKI (longer than 16 bytes).
    int32_t EnableSRTPMKI(int32_t channel, int32_t rtp, uint32_t mkiLength, const uint8_t *mki,
                          int32_t encoder) override;
    int32_t DisableSRTPMKI(int32_t channel, int32_t rtp, int32_t encoder) override;

private:
    // The initialisation test of the set-up operations; traces when false.
    bool Ready();
};

}  // namespace vme_engine

#endif
