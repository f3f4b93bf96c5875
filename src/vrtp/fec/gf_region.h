// The region multiply-add dst ^= c * src of GF(2^8) (0x11D) with shuffles
// over split 4-bit tables (c * low nibble, c * high nibble) when the CPU has
// AVX2 (dot products also with AVX-512), chosen at run time; otherwise, and for the bytes past the last full
// 32, the full multiplication table. Both give bit-identical results.
#ifndef DODADA_VRTP_GF_REGION_H
#define DODADA_VRTP_GF_REGION_H

#include <cstdint>

namespace vrtp {

class CauchyRS;

// True when the vector path is used on this machine.
bool GfRegionVectorised();
// dst ^= c * src over len bytes; mulRow is the table row of c
// (mul[c][0..255]).
void GfRegionMulAdd(uint8_t *dst, const uint8_t *mulRow, const uint8_t *src, uint32_t len);
// The same without the vector path (the oracle of the tests).
void GfRegionMulAddTable(uint8_t *dst, const uint8_t *mulRow, const uint8_t *src, uint32_t len);

// out[i] = sum over j of coef[i * cols + j] * in[j], len bytes each (the
// outputs are overwritten; rows <= 16). Each input is read once per 32
// bytes for all outputs on the vector path.
void GfDotProducts(const CauchyRS &field, uint8_t *const *out, uint32_t rows, const uint8_t *coef,
                   const uint8_t *const *in, uint32_t cols, uint32_t len);

}  // namespace vrtp

#endif
