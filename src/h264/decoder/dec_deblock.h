// The picture-wide deblocking filter for frame macroblocks of 8-bit 4:2:0
// pictures, run once after the picture's last slice, and the extension of
// the picture into its border one macroblock row behind the filter.
#ifndef DODADA_H264_DECODER_DEC_DEBLOCK_H
#define DODADA_H264_DECODER_DEC_DEBLOCK_H

#include <cstdint>

#include "h264/decoder/dec_context.h"

namespace dodada::h264dec {

// Completes the record of a decoded macroblock with what the filter reads:
// chroma QPs, the coded-block mask, the referenced pictures and the
// same-slice neighbour bits.
void DeblockRecordMb(dec_obj *dec, int32_t mbAddr);

// Filters every macroblock of the current picture in raster order and pads
// its borders (32 luma, 16 chroma samples) row by row; the borders are
// padded whatever disable_deblocking_filter_idc says. Returns 0.
uint32_t deblock_pictrure(dec_obj *dec);

// Filters one macroblock whose top-left samples are at y, u and v; the
// first form uses the Cb QP for both chroma components (the two chroma QP
// offsets are equal), the second each component's own QP. Return 0.
uint32_t deblock_mb(dec_obj *dec, int32_t mbX, int32_t mbY, uint8_t *y, uint8_t *u, uint8_t *v);
uint32_t deblock_mb_with_diff_chroma_qp(dec_obj *dec, int32_t mbX, int32_t mbY, uint8_t *y, uint8_t *u, uint8_t *v);

// Boundary strengths of the four vertical (horizontal) luma edges of
// macroblock mbAddr, 4 values per edge from the top (left), edge 0 being the
// macroblock edge: 0 where the edge is not filtered.
void deblock_calc_bs_vertical(const dec_obj *dec, int32_t mbX, int32_t mbAddr, uint8_t bs[16]);
void deblock_calc_bs_horizontal(const dec_obj *dec, int32_t mbY, int32_t mbAddr, uint8_t bs[16]);

// For each of count lines from first (stride apart): the border samples
// left of the line take its first sample, those right of it its last.
void pad_picture_rows(uint8_t *first, int32_t border, int32_t width, int32_t count, int32_t stride);

}  // namespace dodada::h264dec

#endif
