// Portable transform kernels of the encoder: the H.264 4x4 and 8x8 integer
// transforms over their block groups, the luma 4x4 and chroma 2x2 DC
// transforms and the DC-only inverses.
//
// Coefficient blocks are column-major in frequency: element 4u+v (8u+v for
// 8x8) holds horizontal frequency u and vertical frequency v. Residuals are
// fenc (rows 16 bytes apart) minus fdec (rows 32 bytes apart). Groups of 4x4
// blocks follow the luma4x4BlkIdx order (8x8 quadrants, each with its four
// 4x4 blocks); DC arrays of the DC-only inverses are row-major by position.
// The inverse kernels may use the coefficient block as scratch space.
#ifndef DODADA_H264_ENCODER_KERNELS_DCT_H
#define DODADA_H264_ENCODER_KERNELS_DCT_H

#include <cstdint>

namespace dodada::h264 {

void VL264E_SubDct4x4K4(int16_t dct[16], const uint8_t *fenc, const uint8_t *fdec);
void VL264E_SubDct8x8K4(int16_t dct[4][16], const uint8_t *fenc, const uint8_t *fdec);
void VL264E_SubDct16x16K4(int16_t dct[16][16], const uint8_t *fenc, const uint8_t *fdec);
void VL264E_SubDct8x8K8(int16_t dct[64], const uint8_t *fenc, const uint8_t *fdec);
void VL264E_SubDct16x16K8(int16_t dct[4][64], const uint8_t *fenc, const uint8_t *fdec);

void VL264E_AddIDct4x4K4(uint8_t *fdec, int16_t dct[16]);
void VL264E_AddIDct8x8K4(uint8_t *fdec, int16_t dct[4][16]);
void VL264E_AddIDct16x16K4(uint8_t *fdec, int16_t dct[16][16]);
void VL264E_AddIDct8x8K8(uint8_t *fdec, int16_t dct[64]);
void VL264E_AddIDct16x16K8(uint8_t *fdec, int16_t dct[4][64]);

// Chroma 2x2 DC transform in place: (c0..c3 top-left, top-right,
// bottom-left, bottom-right) -> sum, top - bottom, left - right, diagonal.
void VL264E_Dct2x2Dc(int16_t dc[4]);
// Luma DC Hadamard in place: row-major by block position in, column-major
// out, every result halved with rounding.
void VL264E_Dct4x4Dc(int16_t dc[16]);
// Inverse luma DC Hadamard in place, unscaled: column-major in, row-major out.
void VL264E_IDct4x4Dc(int16_t dc[16]);

// DC-only inverses: (dc + 32) >> 6 added to every sample of each 4x4 block.
void VL264E_add8x8_idct_dc(uint8_t *fdec, int16_t dc[4]);
void VL264E_add16x16_idct_dc(uint8_t *fdec, int16_t dc[16]);

// The four 4x4 DC sums of an 8x8 residual, 2x2-transformed as Dct2x2Dc does.
void SubDct8x8Dc(int16_t dc[4], const uint8_t *fenc, const uint8_t *fdec);

}  // namespace dodada::h264

#endif
