// Filling a block of a picture-wide map (one byte per 4x4, 8x8 or minimum
// coding block) with one value, inline: the blocks are mostly 1 to 16
// entries wide, for which a library call per row costs more than the
// stores.
#ifndef DODADA_H265_SYNTAX_H265D_BLOCK_FILL_H
#define DODADA_H265_SYNTAX_H265D_BLOCK_FILL_H

#include <cstdint>
#include <cstring>

namespace dodada::h265dec {

// Sets width entries of rows rows from row on, stride entries apart. The
// decoder's blocks are 1 to 16 entries wide, a power of two, each such row
// one or two stores; any other width goes in 8-entry parts, then entry by
// entry.
inline void FillMapBlock(uint8_t *row, intptr_t stride, int32_t width, int32_t rows, uint8_t value)
{
    const uint64_t pattern = 0x0101010101010101ULL * value;
    auto eachRow = [&](auto store) {
        for (int32_t j = 0; j < rows; ++j, row += stride) {
            store(row);
        }
    };
    switch (width) {
    case 1:
        eachRow([&](uint8_t *r) { *r = value; });
        return;
    case 2:
        eachRow([&](uint8_t *r) { std::memcpy(r, &pattern, 2); });
        return;
    case 4:
        eachRow([&](uint8_t *r) { std::memcpy(r, &pattern, 4); });
        return;
    case 8:
        eachRow([&](uint8_t *r) { std::memcpy(r, &pattern, 8); });
        return;
    case 16:
        eachRow([&](uint8_t *r) {
            std::memcpy(r, &pattern, 8);
            std::memcpy(r + 8, &pattern, 8);
        });
        return;
    default:
        eachRow([&](uint8_t *r) {
            int32_t x = 0;
            for (; x + 8 <= width; x += 8) {
                std::memcpy(r + x, &pattern, sizeof(pattern));
            }
            for (; x < width; ++x) {
                r[x] = value;
            }
        });
        return;
    }
}

}  // namespace dodada::h265dec

#endif
