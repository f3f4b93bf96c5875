// Row helpers that split and reverse byte lanes, with SSE2 forms on x86-64
// and portable loops elsewhere (and for the row tails). They give the same
// bytes in every form.
#ifndef DODADA_VIDEO_ENGINE_COMMON_BYTE_LANES_H
#define DODADA_VIDEO_ENGINE_COMMON_BYTE_LANES_H

#include <stdint.h>

namespace vme_engine {

// out[i] = in[2 i + phase] for i < count (phase 0 or 1).
void TakeEvenOrOddBytes(const uint8_t *in, uint8_t *out, uint32_t count, uint32_t phase);
// first[i] = in[4 i + a], second[i] = in[4 i + b] for i < count (a, b < 4).
void TakeTwoOfFour(const uint8_t *in, uint8_t *first, uint8_t *second, uint32_t count, uint32_t a, uint32_t b);
// out[i] = in[count - 1 - i]; in and out must not overlap.
void ReverseBytes(const uint8_t *in, uint8_t *out, uint32_t count);

// out[i] = (top[2i] + top[2i+1] + bottom[2i] + bottom[2i+1]) >> 2 for
// i < count; out may be top (it never runs ahead of the samples read).
void HalveRowPair(const uint8_t *top, const uint8_t *bottom, uint8_t *out, uint32_t count);
// For x in 1 .. count - 1: odd[2x] = (row[x-1] + row[x]) >> 1,
// odd[2x+1] = row[x], even[2x] = (above[x-1] + above[x] + row[x-1] + row[x])
// >> 2, even[2x+1] = (above[x] + row[x]) >> 1. The outputs must not overlap
// the inputs.
void DoubleRowPairInterior(const uint8_t *above, const uint8_t *row, uint8_t *even, uint8_t *odd, uint32_t count);

// The byte order of a packed 4:2:2 pixel pair: Y0 U Y1 V or U Y0 V Y1.
enum class Packed422Layout {
    kYuy2,
    kUyvy,
};

// A row pair of packed 4:2:2 pixels into I420 rows in one pass: yUpper and
// yLower take the luma of upper and lower, u and v the chroma of upper.
// With averageLower, yLower[i] is instead (luma of upper + luma of lower)
// >> 1 (the caller passes the row to average with as lower). Vector steps
// only (SSSE3, AVX2 where the processor has it): returns how many pixel
// pairs it converted from the left, at most `pairs`, and the caller
// converts the rest (and everything on other processors) with the portable
// loops. The rows may have any alignment; the outputs must not overlap the
// inputs.
uint32_t Packed422RowPairToI420(const uint8_t *upper, const uint8_t *lower, uint8_t *yUpper, uint8_t *yLower,
                                uint8_t *u, uint8_t *v, uint32_t pairs, Packed422Layout layout, bool averageLower);

}  // namespace vme_engine

#endif
