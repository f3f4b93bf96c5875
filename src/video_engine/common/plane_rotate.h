// Rotation of one 8-bit plane by 0, 90 (clockwise), 180 or -90 degrees into a
// packed destination, reading samples with a sample step so that an
// interleaved chroma plane can be split while it turns.
#ifndef DODADA_VIDEO_ENGINE_COMMON_PLANE_ROTATE_H
#define DODADA_VIDEO_ENGINE_COMMON_PLANE_ROTATE_H

#include <stdint.h>

namespace vme_engine {

// The destination is height wide for +-90, else width wide. false for
// another rotation (nothing written).
bool RotatePlane(const uint8_t *source, uint32_t sampleStep, uint32_t rowStride, uint32_t width, uint32_t height,
                 uint8_t *destination, int rotation);

}  // namespace vme_engine

#endif
