// Vector forms of the RGB converters' inner loops on x86-64: a pair of rows
// at a time, 16 pixels a step, each step giving exactly the bytes of the
// table-driven per-pixel formulas of yuv_pixel.h. Each function returns how
// many 2 x 2 blocks it converted from the left; the caller finishes the rest
// of the rows (and runs everything on other processors) with the portable
// loops. Forms are chosen once from the processor's features.
#ifndef DODADA_VIDEO_ENGINE_COMMON_RGB_ROWS_H
#define DODADA_VIDEO_ENGINE_COMMON_RGB_ROWS_H

#include <stdint.h>

namespace vme_engine {

enum class RgbRowLayout {
    kBgra,   // B, G, R, 255 per pixel (the ARGB type)
    kRgb24,  // R, G, B per pixel
};

// I420 rows yTop/yBottom with their shared chroma row u/v into two output
// rows of the given layout; at most `pairs` blocks.
uint32_t I420RowPairToRgb(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u, const uint8_t *v,
                          uint8_t *top, uint8_t *bottom, uint32_t pairs, RgbRowLayout layout);

// Two rows of 3-byte B, G, R pixels into two luma rows and one chroma row
// each of U and V (the mean of the four pixels' own U and V); at most
// `pairs` blocks.
uint32_t Bgr24RowPairToI420(const uint8_t *top, const uint8_t *bottom, uint8_t *yTop, uint8_t *yBottom, uint8_t *u,
                            uint8_t *v, uint32_t pairs);

}  // namespace vme_engine

#endif
