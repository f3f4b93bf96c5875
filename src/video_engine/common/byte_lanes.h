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

}  // namespace vme_engine

#endif
