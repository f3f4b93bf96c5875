// Picture bytes for the pixel-buffer and GPU tests: a seeded pattern that
// differs in every plane, row and column, and the size of an I420 picture.
#ifndef DODADA_TESTS_VIDEO_ENGINE_PIXEL_PATTERN_H
#define DODADA_TESTS_VIDEO_ENGINE_PIXEL_PATTERN_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vme_test {

inline std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> data(bytes);
    uint32_t state = seed * 2654435761U + 1;
    for (uint8_t &b : data) {
        state = state * 1103515245U + 12345U;
        b = static_cast<uint8_t>(state >> 16);
    }
    return data;
}

inline size_t I420Size(uint32_t w, uint32_t h)
{
    return static_cast<size_t>(w) * h * 3 / 2;
}

}  // namespace vme_test

#endif
