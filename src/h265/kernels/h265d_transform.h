// Portable dequantisation and inverse transform kernels of the H.265
// decoder for 8-bit samples: flat and scaling-list dequantisation of the
// leading levels of a block, the 4x4 DST of intra luma, the 4- to 32-point
// DCT-like transforms with the reconstruction fused into the second stage
// (the prediction in the destination is read and overwritten), transform
// skip and the lossless bypass.
#ifndef DODADA_H265_KERNELS_H265D_TRANSFORM_H
#define DODADA_H265_KERNELS_H265D_TRANSFORM_H

#include <cstdint>

namespace dodada::h265dec {

// The standard's 32x32 transformation matrix; the N-point matrix is rows
// 0, 32/N, 2*32/N, ... with the first N columns.
const int8_t (*TransformMatrix())[32];

// Flat dequantisation of the first count levels: scale = levelScale[qP % 6]
// << (qP / 6); shift 1..4 for N = 4..32.
void IQuant4x4(int32_t count, int32_t scale, int16_t *coeffs);
void IQuant8x8(int32_t count, int32_t scale, int16_t *coeffs);
void IQuant16x16(int32_t count, int32_t scale, int16_t *coeffs);
void IQuant32x32(int32_t count, int32_t scale, int16_t *coeffs);
// Scaling-list dequantisation: factors m x levelScale in raster order.
void IQuant4x4_Scaling(int32_t count, const int16_t *factors, int32_t per, int16_t *coeffs);
void IQuant8x8_Scaling(int32_t count, const int16_t *factors, int32_t per, int16_t *coeffs);
void IQuant16x16_Scaling(int32_t count, const int16_t *factors, int32_t per, int16_t *coeffs);
void IQuant32x32_Scaling(int32_t count, const int16_t *factors, int32_t per, int16_t *coeffs);

// Inverse transforms adding the residual to the destination (stride in
// bytes); the coefficients are overwritten by the first stage. columns: the
// leading columns that may hold non-zero coefficients (the rest are zero).
void ITransform4x4Luma(int32_t stride, int16_t *coeffs, uint8_t *dst);
void ITransform4x4(int32_t stride, int16_t *coeffs, uint8_t *dst);
void ITransform8x8(int32_t stride, int16_t *coeffs, uint8_t *dst);
void ITransform16x16(int32_t stride, int16_t *coeffs, uint8_t *dst, int32_t columns);
void ITransform32x32(int32_t stride, int16_t *coeffs, uint8_t *dst, int32_t columns);

// The DCT-like transform of a block whose only non-zero level is the DC
// one: every residual sample is the same, worked out with the two stages'
// rounding and saturation, and added to the N x N destination. Equals
// the full transforms above for such blocks (not the DST).
void ITransformDcOnly(int32_t stride, int16_t dc, uint8_t *dst, int32_t size);

// Transform skip (8-bit): residual = (level + (1 << (4 - k))) >> (5 - k),
// k = log2 N - 2.
void ITransformSkip(int32_t stride, const int16_t *coeffs, uint8_t *dst, int32_t size);
// Bypass: the levels are the residual.
void TransquantBypass(int32_t stride, const int16_t *coeffs, uint8_t *dst, int32_t size);

}  // namespace dodada::h265dec

#endif
