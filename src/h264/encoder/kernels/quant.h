// Portable quantisation kernels of the encoder: quantisation and
// dequantisation of coefficient blocks in place, decimation scores of scanned
// level arrays, the last-non-zero searches and the chroma DC level trim.
//
// Quantisation: a coefficient c > 0 becomes ((c + bias) * mf) >> 16, any
// other -(((bias - c) * mf) >> 16), the product unsigned 32-bit. Dequant
// tables hold the level scale per qp % 6 and position (column-major rows of
// 16 or 64 values); qp is 0..51.
#ifndef DODADA_H264_ENCODER_KERNELS_QUANT_H
#define DODADA_H264_ENCODER_KERNELS_QUANT_H

#include <cstdint>

namespace dodada::h264 {

// Decimation scores by the number of zero levels before a level of
// magnitude 1: the 16-entry table of the 4x4 scores (two identical copies,
// the second for the vector forms) and the 64-entry table of the 8x8 score.
extern const uint8_t VL264E_decimate_table4[16];
extern const uint8_t decimate_table4[16];
extern const uint8_t VL264E_decimate_table8[64];

// Results: the OR of all levels (non-zero if any level is non-zero).
int VL264E_Quant4x4(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16]);
int VL264E_Quant8x8(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]);
int VL264E_Quant4x4Dc(int16_t dct[16], int mf, int bias);
int VL264E_Quant2x2Dc(int16_t dct[4], int mf, int bias);
// Four consecutive 4x4 blocks with one pair of tables; bit k of the result
// is set when block k has a non-zero level.
int Quant4x4x4(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]);

void VL264E_Dequant4x4(int16_t dct[16], const int dequant[6][16], int qp);
void VL264E_Dequant8x8(int16_t dct[64], const int dequant[6][64], int qp);
void VL264E_Dequant4x4Dc(int16_t dct[16], const int dequant[6][16], int qp);
void VL264E_Dequant2x2Dc(int16_t dct[4], const int dequant[6][16], int qp);

// Levels 1..15 (index 0 ignored), 0..15 and 0..63; 9 as soon as a level's
// magnitude is above 1.
int DecimateScore15(const int16_t *level);
int DecimateScore16(const int16_t *level);
int DecimateScore64(const int16_t *level);

// Index of the last non-zero level among n, -1 when all are zero.
int VL264E_coeff_last4(const int16_t *level);
int VL264E_coeff_last15(const int16_t *level);
int VL264E_coeff_last16(const int16_t *level);
int VL264E_coeff_last64(const int16_t *level);

// Moves the four chroma DC levels towards zero as far as the reconstructed
// DCs stay the same; dequantMf is the 4x4 level scale of position 0 shifted
// left by qp / 6 (callers keep it at most 2048). Returns 0 when every
// reconstructed DC is zero on entry (levels untouched) or every level could
// go to zero, 1 when a level had to stay.
int optimize_chroma_2x2_dc_c(int16_t dct[4], int dequantMf);

// The last-non-zero search by block category: 0 luma Intra 16x16 DC,
// 1 its AC, 2 luma 4x4, 3 chroma DC, 4 chroma AC, 5 luma 8x8.
using CoeffLastFxn = int (*)(const int16_t *level);
extern const CoeffLastFxn coeff_last[6];

}  // namespace dodada::h264

#endif
