// The decoder's sample kernels as one table held by each instance: luma and
// chroma interpolation, the deblocking filters, the inverse transforms and
// the intra predictors.
// Macroblock reconstruction calls every kernel through the table, picking a
// slot by index; the table is filled once when the instance is created and
// only read afterwards.
//
// Reconstruction works in a scratch whose rows are 32 bytes apart (the
// predictors' and add kernels' fixed layout). Coefficient blocks are in
// column order: element 4c + r (8c + r for 8x8) holds horizontal frequency
// c and vertical frequency r. The add kernels receive dequantised
// coefficients and apply the final (x + 32) >> 6; they may use the block as
// scratch space.
#ifndef DODADA_H264_DECODER_DEC_KERNELS_H
#define DODADA_H264_DECODER_DEC_KERNELS_H

#include <cstdint>

#include "h264/decoder/dec_mc.h"
#include "h264/common/deblock.h"
#include "h264/common/predict.h"

namespace dodada::h264dec {

// Adds the inverse transform of the block to the prediction at dst (rows 32
// bytes apart), clipping to 0..255.
using IdctAddFxn = void (*)(uint8_t *dst, int16_t *coef);
// Adds the inverse transform of a block whose only coefficient is the
// dequantised DC one: (dc + 32) >> 6 to every sample, clipping to 0..255.
using IdctDcAddFxn = void (*)(uint8_t *dst, int16_t dc);
// Intra_16x16 DC levels c[i][j] (block row i, column j) at element 4j + i
// in, dequantised dcY of block row i, column j at element 4i + j out.
using LumaDcFxn = void (*)(int16_t dc[16], int32_t factor);
// Chroma DC levels c00, c01, c10, c11 in, dequantised dcC of the blocks
// top-left, top-right, bottom-left, bottom-right out.
using ChromaDcFxn = void (*)(int32_t dc[4], int32_t factor);

// Neighbour availability bits of an Intra_4x4 block.
constexpr int32_t kAvailLeft = 1;
constexpr int32_t kAvailTop = 2;
constexpr int32_t kAvailTopRight = 4;
using Pred4x4Fxn = void (*)(uint8_t *dst, int32_t avail);

// factor is the dequantisation table entry of position (0, 0) for the QP
// in use: LevelScale4x4(QP % 6, 0, 0) x 2^(QP / 6 + 2).
struct H264D_KERNEL_TABLE {
    // 16 x size class (0: 16x16, 1: 8x8, 2: 4x4) + xFrac + 4 x yFrac.
    LumaMcFxn lumaMc[48];
    // 0: 8 wide, 1: 4 wide, 2: 2 wide.
    ChromaMcFxn chromaMc[3];
    // Deblocking, boundary strength 1..3 (tC0 per 4 luma or 2 chroma
    // samples along the edge): 0 vertical edge luma, 1 vertical edge
    // chroma, 2 horizontal edge luma, 3 horizontal edge chroma.
    h264::DeblockFxn deblockNormal[4];
    // Boundary strength 4: 0 horizontal edge luma, 1 horizontal edge
    // chroma, 2 vertical edge luma, 3 vertical edge chroma.
    h264::DeblockIntraFxn deblockStrong[4];
    // Both chroma components' edge in one call (the same strengths, each
    // component with its own thresholds and tc): 0 vertical edge, 1
    // horizontal edge; normal and strong.
    h264::DeblockChromaPairFxn deblockChromaPair[2];
    h264::DeblockChromaPairIntraFxn deblockChromaPairStrong[2];
    IdctAddFxn idct4x4Add;
    IdctAddFxn idct8x8Add;
    // DC-only blocks: 0 a 4x4 block, 1 an 8x8 block.
    IdctDcAddFxn idctDcAdd[2];
    LumaDcFxn lumaDcDequantIdct;
    ChromaDcFxn chromaDcDequantIdct;
    // Intra_16x16: 0 vertical, 1 horizontal, 2 (the DC mode number, never
    // selected) DC 128, 3 plane, 4 DC top only, 5 DC left only, 6 DC, 7 DC
    // 128.
    h264::PredictFxn pred16x16[8];
    // Intra_8x8 by mode number (index 2 empty: DC is chosen by availability),
    // then 9 + (1 if left) + (2 if top): DC 128, left only, top only, both.
    // They read the filtered edge.
    h264::Predict8x8Fxn pred8x8[13];
    // The edge array they read, filtered from the samples around the block.
    h264::Predict8x8FilterFxn pred8x8Filter;
    // Intra_4x4 by mode number; the DC slot (2) picks its form from the
    // availability bits, the other slots ignore them.
    Pred4x4Fxn pred4x4[9];
    // Chroma, as Intra_16x16 with 1 horizontal and 2 vertical.
    h264::PredictFxn predChroma[8];
};

// The DC slot by neighbour availability: Intra_16x16 and chroma 6 both, 5
// left only, 4 top only, 7 neither; Intra_8x8 9 + (1 if left) + (2 if top).
inline int32_t DcSlot16x16(bool left, bool top)
{
    return left && top ? 6 : (left ? 5 : (top ? 4 : 7));
}

inline int32_t DcSlot8x8(bool left, bool top)
{
    return 9 + (left ? 1 : 0) + (top ? 2 : 0);
}

// Fills every slot with the portable kernel; with nonzero vector flags
// (RtcCodecCpuFlags bits) the slots that have a vector form (x86-64 SSE2:
// luma interpolation 16x16 and 8x8 at fractional positions where built, the
// three chroma widths, the four normal-strength deblocking filters, the four
// strong ones, the four two-component chroma ones, the 4x4 and 8x8 adds, the two DC-only adds, the Intra_16x16
// and chroma plane predictors, the directional Intra_8x8 ones and their edge
// filter; with kRtcCpuAvx2 also set, the AVX2 8x8 add,
// 8-wide chroma interpolation and four luma deblocking filters)
// then take it. All give the same bytes.
void init_arch(H264D_KERNEL_TABLE *table, uint32_t vectorFlags);
void init_mc_common(H264D_KERNEL_TABLE *table);
void init_deblock_common(H264D_KERNEL_TABLE *table);
void init_idct_common(H264D_KERNEL_TABLE *table);
void init_predict_common(H264D_KERNEL_TABLE *table);
// The vector forms; each leaves the table as it is in a build without them.
void init_mc_vector(H264D_KERNEL_TABLE *table);
void init_deblock_vector(H264D_KERNEL_TABLE *table);
void init_idct_vector(H264D_KERNEL_TABLE *table);
void init_mc_avx2(H264D_KERNEL_TABLE *table);
void init_idct_avx2(H264D_KERNEL_TABLE *table);
void init_deblock_avx2(H264D_KERNEL_TABLE *table);
void init_predict_vector(H264D_KERNEL_TABLE *table);

// The portable DC kernels: the inverse Hadamard transforms of the luma
// (4x4) and chroma (2x2) DC levels in 32-bit arithmetic, then scaling:
// (f x factor + 128) >> 8 for luma, (f x factor) >> 7 for chroma. Luma
// results saturate to 16 bits.
void vldec_luma_dc_dequant_idct_c(int16_t dc[16], int32_t factor);
void vldec_chroma_dc_dequant_idct_c(int32_t dc[4], int32_t factor);

// The 4x4 and 8x8 adds of a block whose only coefficient is the DC one,
// without the transform: each pass hands the DC on unchanged, so every
// sample of the block (rows 32 bytes apart) gains (dc + 32) >> 6, clipped
// to 0..255. The same bytes as the 4x4 and 8x8 add slots with that block.
void AddDc4x4(uint8_t *dst, int16_t dc);
void AddDc8x8(uint8_t *dst, int16_t dc);

}  // namespace dodada::h264dec

#endif
