// Rotation of one 8-bit plane by 0, 90 (clockwise), 180 or -90 degrees into a
// packed destination, with a sample step that splits interleaved chroma.
#include "video_engine/common/plane_rotate.h"

#include <stddef.h>
#include <string.h>

namespace vme_engine {

bool RotatePlane(const uint8_t *source, uint32_t sampleStep, uint32_t rowStride, uint32_t width, uint32_t height,
                 uint8_t *destination, int rotation)
{
    auto at = [&](uint32_t x, uint32_t y) { return source[y * rowStride + x * sampleStep]; };
    switch (rotation) {
        case 0:
            for (uint32_t y = 0; y < height; ++y, destination += width) {
                const uint8_t *__restrict row = source + static_cast<size_t>(y) * rowStride;
                uint8_t *__restrict out = destination;
                if (sampleStep == 1) {
                    memcpy(out, row, width);
                } else {
                    for (uint32_t x = 0; x < width; ++x) {
                        out[x] = row[x * sampleStep];
                    }
                }
            }
            return true;
        case 90:  // output row r is source column r read from the bottom up
            for (uint32_t r = 0; r < width; ++r) {
                for (uint32_t c = 0; c < height; ++c) {
                    *destination++ = at(r, height - 1 - c);
                }
            }
            return true;
        case -90:  // output row r is source column width - 1 - r read downwards
            for (uint32_t r = 0; r < width; ++r) {
                for (uint32_t c = 0; c < height; ++c) {
                    *destination++ = at(width - 1 - r, c);
                }
            }
            return true;
        case 180:
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x) {
                    *destination++ = at(width - 1 - x, height - 1 - y);
                }
            }
            return true;
        default:
            return false;
    }
}

}  // namespace vme_engine
