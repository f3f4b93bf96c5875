// Portable intra prediction kernels of the encoder. Each predictor writes
// its whole block into the fdec block (rows 32 bytes apart) at dst and reads
// the neighbours from the same area: the row above at dst - 32, the left
// column at dst - 1 of each row, the top-left sample at dst - 33 (the 4x4
// down-left and vertical-left modes also the four samples above-right). The
// 8x8 predictors read the filtered edge array that predict_8x8_filter_c
// builds: edge[14 - y] left of row y, edge[15] top-left, edge[16 + x] above
// column x, edge[24..31] above-right, edge[32] a copy of edge[31].
// Availability is the caller's business.
#ifndef DODADA_H264_ENCODER_KERNELS_PREDICT_H
#define DODADA_H264_ENCODER_KERNELS_PREDICT_H

#include <cstdint>

namespace dodada::h264 {

using PredictFxn = void (*)(uint8_t *dst);
using Predict8x8Fxn = void (*)(uint8_t *dst, const uint8_t edge[33]);
// Fills the 8x8 predictors' edge array from the samples around src (see
// predict_8x8_filter_c).
using Predict8x8FilterFxn = void (*)(const uint8_t *src, uint8_t edge[33], int neighbours, int filters);

// Modes of predict_16x16 and predict_chroma number 0..6, those of the 4x4
// and 8x8 predictors 0..11 (see the tables at the end).
void PredI16x16V(uint8_t *dst);
void PredI16x16H(uint8_t *dst);
void PredI16x16DC(uint8_t *dst);
void PredI16x16P(uint8_t *dst);
void PredI16x16DCLeft(uint8_t *dst);
void PredI16x16DCTop(uint8_t *dst);
void PredI16x16DC128(uint8_t *dst);

void PredI4x4V(uint8_t *dst);
void PredI4x4H(uint8_t *dst);
void PredI4x4DC(uint8_t *dst);
void PredI4x4DDL(uint8_t *dst);
void PredI4x4DDR(uint8_t *dst);
void PredI4x4VR(uint8_t *dst);
void PredI4x4HD(uint8_t *dst);
void PredI4x4VL(uint8_t *dst);
void PredI4x4HU(uint8_t *dst);
void PredI4x4DCLeft(uint8_t *dst);
void PredI4x4DCTop(uint8_t *dst);
void PredI4x4DC128(uint8_t *dst);

// One 8x8 chroma component.
void PredChromaDC(uint8_t *dst);
void PredChromaH(uint8_t *dst);
void PredChromaV(uint8_t *dst);
void PredChromaP(uint8_t *dst);
void PredChromaDCLeft(uint8_t *dst);
void PredChromaDCTop(uint8_t *dst);
void PredChromaDC128(uint8_t *dst);

void VL264E_predict_8x8_v_c(uint8_t *dst, const uint8_t edge[33]);
void VL264E_predict_8x8_h_c(uint8_t *dst, const uint8_t edge[33]);
void VL264E_predict_8x8_dc_c(uint8_t *dst, const uint8_t edge[33]);
void predict_8x8_ddl_c(uint8_t *dst, const uint8_t edge[33]);
void predict_8x8_ddr_c(uint8_t *dst, const uint8_t edge[33]);
void predict_8x8_vr_c(uint8_t *dst, const uint8_t edge[33]);
void predict_8x8_hd_c(uint8_t *dst, const uint8_t edge[33]);
void predict_8x8_vl_c(uint8_t *dst, const uint8_t edge[33]);
void predict_8x8_hu_c(uint8_t *dst, const uint8_t edge[33]);
void predict_8x8_dc_left_c(uint8_t *dst, const uint8_t edge[33]);
void predict_8x8_dc_top_c(uint8_t *dst, const uint8_t edge[33]);
void predict_8x8_dc_128_c(uint8_t *dst, const uint8_t edge[33]);

// Neighbour availability bits and the parts of the edge array to build.
constexpr int kNeighbourTopLeft = 8;
constexpr int kNeighbourTopRight = 4;
constexpr int kFilterLeft = 1;      // left column and top-left
constexpr int kFilterTop = 2;       // row above
constexpr int kFilterTopRight = 4;  // above-right, only together with kFilterTop

// Builds the low-pass filtered 8x8 edge array from the block at src (fdec).
void predict_8x8_filter_c(const uint8_t *src, uint8_t edge[33], int neighbours, int filters);

// The portable predictors by mode number.
extern const PredictFxn kPredict16x16C[7];  // V, H, DC, P, DC_LEFT, DC_TOP, DC_128
extern const PredictFxn kPredict4x4C[12];   // V, H, DC, DDL, DDR, VR, HD, VL, HU, DC_LEFT, DC_TOP, DC_128
extern const PredictFxn kPredictChromaC[7];  // DC, H, V, P, DC_LEFT, DC_TOP, DC_128
extern const Predict8x8Fxn kPredict8x8C[12];  // as the 4x4 modes

}  // namespace dodada::h264

#endif
