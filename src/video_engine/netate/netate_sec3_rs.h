// The SEC3 code: a systematic Reed-Solomon code over GF(2^8) (field
// polynomial x^8 + x^4 + x^3 + x^2 + 1, primitive element 2) applied to each
// byte position of a group of units. Generator g(x) = (x + a^1)...(x + a^P)
// for an even P of 2..12; the K message symbols of a column are the K
// units' bytes, first unit first (highest power), followed by the P parity
// symbols. Erasures are filled with the erasure locator, the syndromes and
// Forney's formula.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_SEC3_RS_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_SEC3_RS_H

#include <stdint.h>

namespace vme_v_netate {

constexpr uint32_t kSec3MaxMedia = 40;
constexpr uint32_t kSec3MaxParity = 12;
constexpr uint32_t kSec3MaxSymbols = 52;

uint8_t NetATE_GfMul(uint8_t a, uint8_t b);
// a^n for any n (taken modulo 255).
uint8_t NetATE_GfPow(uint32_t n);
// Coefficients g_0..g_P of the generator (g_P = 1); null for P odd or
// outside 2..12.
const uint8_t *NetATE_Sec3Generator(uint32_t parityCount);

// Parity of K units: unit k holds lengths[k] bytes of units[k] and reads as
// zero up to width. parity[0..P) receive width bytes each (register c into
// parity[c]). 0, or -1 for K outside 1..40 or P without generator.
int32_t NetATE_Sec3Encode(const uint8_t *const *units, const uint32_t *lengths, uint32_t unitCount,
                          uint32_t parityCount, uint32_t width, uint8_t *const *parity);

// Fills the erased rows of a codeword of K + P rows of width bytes in place
// (rows 0..K-1 the units, K.. the parity). erased[i] non-zero marks row i;
// its content is ignored. scratch holds P * width bytes. 0, or -1 for more
// erasures than P, K + P above 52, or a P without generator.
int32_t NetATE_Sec3DecodeErasures(uint8_t *const *rows, uint32_t unitCount, uint32_t parityCount, uint32_t width,
                                  const uint8_t *erased, uint8_t *scratch);

}  // namespace vme_v_netate

#endif
