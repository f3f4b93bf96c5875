// Whether the platform's hardware encoder can code H.264 or H.265, and how
// many temporal layers it offers for H.265. Here the platform encoders are
// libavcodec's libx264 and libx265.
#ifndef DODADA_VIDEO_ENGINE_COMMON_HARDWARE_ENCODER_PROBE_H
#define DODADA_VIDEO_ENGINE_COMMON_HARDWARE_ENCODER_PROBE_H

#include <stdint.h>

namespace vme_engine {

enum HardEncoderCodec {
    kHardEncoderH264 = 0,
    kHardEncoderH265 = 1,
};

// The answer when the encoder opens.
constexpr uint32_t kHardEncoderSupported = 0x100;

// kHardEncoderSupported when a 640x480 encoder of the codec opens, else 0;
// 0 for H.265 when the platform release (platform_version.h) is older than
// the first with hardware H.265.
// For H.265 maxHierarchicalLayer becomes 3 when the encoder takes the
// temporal-layer setting, 0 when it opens only without it; for H.264 it is
// left unchanged.
uint32_t IsSupportHardEncoder(int32_t codec, uint32_t &maxHierarchicalLayer);

// Test seam: make the probe answer "unsupported" as if no encoder existed.
void SetHardEncoderUnsupportedForTest(bool unsupported);

}  // namespace vme_engine

#endif
