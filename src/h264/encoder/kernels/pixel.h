// Portable pixel cost kernels of the encoder: SAD, SSD, SATD (4x4 Hadamard),
// SA8D (8x8 Hadamard), their multi-candidate forms, intra predict-and-cost,
// variance, the histogram band test, the chroma variance against the
// prediction and the SSD of an area of any size. Blocks are 8-bit pixels
// addressed by their top-left pixel and a row stride; fenc blocks have rows
// 16 bytes apart, fdec blocks 32.
#ifndef DODADA_H264_ENCODER_KERNELS_PIXEL_H
#define DODADA_H264_ENCODER_KERNELS_PIXEL_H

#include <cstdint>

namespace dodada::h264 {

using PixelCmpFxn = uint32_t (*)(const uint8_t *a, int strideA, const uint8_t *b, int strideB);
using PixelCmpX3Fxn = void (*)(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1, const uint8_t *c2,
                               int stride, int32_t scores[3]);
using PixelCmpX4Fxn = void (*)(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1, const uint8_t *c2,
                               const uint8_t *c3, int stride, int32_t scores[4]);
// (fenc block, fdec block or, for 8x8, the filtered edge array, scores).
using IntraCmpX3Fxn = void (*)(const uint8_t *fenc, uint8_t *fdecOrEdge, int32_t scores[3]);
using PixelVarFxn = uint64_t (*)(const uint8_t *pix, int stride);
using HistCheckFxn = int (*)(const uint8_t *pix, int stride);
using Var2Fxn = int (*)(const uint8_t *fenc, const uint8_t *fdec, int ssd[2]);

// Size index 0 16x16, 1 16x8, 2 8x16, 3 8x8, 4 8x4, 5 4x8, 6 4x4.
#define DODADA_H264_PIXEL_SIZES(X) X(16, 16) X(16, 8) X(8, 16) X(8, 8) X(8, 4) X(4, 8) X(4, 4)

#define DODADA_H264_DECLARE_COST(W, H)                                                               \
    uint32_t VL264E_SAD_##W##x##H(const uint8_t *a, int strideA, const uint8_t *b, int strideB);     \
    uint32_t VL264E_SSD_##W##x##H(const uint8_t *a, int strideA, const uint8_t *b, int strideB);     \
    uint32_t VL264E_SATD4_##W##x##H(const uint8_t *a, int strideA, const uint8_t *b, int strideB);   \
    void VL264E_SAD_##W##x##H##_M3(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,        \
                                   const uint8_t *c2, int stride, int32_t scores[3]);                \
    void VL264E_SAD_##W##x##H##_M4(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,        \
                                   const uint8_t *c2, const uint8_t *c3, int stride, int32_t scores[4]); \
    void VL264E_SATD_##W##x##H##_M3(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,       \
                                    const uint8_t *c2, int stride, int32_t scores[3]);               \
    void VL264E_SATD_##W##x##H##_M4(const uint8_t *fenc, const uint8_t *c0, const uint8_t *c1,       \
                                    const uint8_t *c2, const uint8_t *c3, int stride, int32_t scores[4]);
DODADA_H264_PIXEL_SIZES(DODADA_H264_DECLARE_COST)
#undef DODADA_H264_DECLARE_COST

uint32_t VL264E_SATD8_16x16(const uint8_t *a, int strideA, const uint8_t *b, int strideB);
uint32_t VL264E_SATD8_16x8(const uint8_t *a, int strideA, const uint8_t *b, int strideB);
uint32_t VL264E_SATD8_8x16(const uint8_t *a, int strideA, const uint8_t *b, int strideB);
uint32_t VL264E_SATD8_8x8(const uint8_t *a, int strideA, const uint8_t *b, int strideB);

// Scores [V, H, DC] (chroma [DC, H, V]); 16x16 and 4x4 leave the DC
// prediction in fdec, chroma the vertical one; 8x8 reads the edge array and
// writes nothing of the caller's.
void IPredict_V_H_DC_SAD_16x16_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
void IPredict_V_H_DC_SAD_8x8_M3(const uint8_t *fenc, uint8_t *edge, int32_t scores[3]);
void IPredict_V_H_DC_SAD_Chroma_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
void IPredict_V_H_DC_SAD_4x4_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
void IPredict_V_H_DC_SATD_16x16_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
void IPredict_V_H_DC_SATD_8x8_M3(const uint8_t *fenc, uint8_t *edge, int32_t scores[3]);
void IPredict_V_H_DC_SATD_Chroma_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);
void IPredict_V_H_DC_SATD_4x4_M3(const uint8_t *fenc, uint8_t *fdec, int32_t scores[3]);

// Sum of squares in the high 32 bits, sum of pixels in the low 32 bits.
uint64_t PixelVar16x16(const uint8_t *pix, int stride);
uint64_t PixelVar8x8(const uint8_t *pix, int stride);
// 1 when 120..253 pixels have a value in 15..18 or 142..145.
int PixelHistCheck16x16(const uint8_t *pix, int stride);
// Cb and Cr of the fenc and fdec chroma blocks: ssd[0], ssd[1] and the sum
// of both (ssd - sum * sum / 64).
int VL264E_pixel_var2_8x8(const uint8_t *fenc, const uint8_t *fdec, int ssd[2]);

// The sum of squared differences over a width x height area of any size
// (the picture quality measure; no slot holds it). Nothing for an empty area.
uint64_t PixelSSD(const uint8_t *a, int strideA, const uint8_t *b, int strideB, int width, int height);

}  // namespace dodada::h264

#endif
