// Portable deblocking filter kernels of the encoder: the H.264 normal
// (boundary strength 1..3) and strong (4) edge filters for luma and for
// interleaved chroma (Cb, Cr byte pairs), on vertical ("H": filtering along
// each row) and horizontal ("V": down each column) edges. pix points at q0
// of the first line; luma edges have 16 lines, chroma edges 8 lines per
// component. tc holds one entry per group of lines: luma tC0 (negative:
// group untouched), chroma tC0 + 1 (0 or less: group untouched).
#ifndef DODADA_H264_ENCODER_KERNELS_DEBLOCK_H
#define DODADA_H264_ENCODER_KERNELS_DEBLOCK_H

#include <cstdint>

namespace dodada::h264 {

using DeblockFxn = void (*)(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
using DeblockIntraFxn = void (*)(uint8_t *pix, int pitch, int alpha, int beta);
// Both planar chroma components' edge at the same place (Cb at u, Cr at v,
// one pitch): the thresholds of Cb in the low byte of alphas and betas,
// those of Cr in the next one (0 leaves that component as it is), tc[0..3]
// of Cb and tc[4..7] of Cr.
using DeblockChromaPairFxn = void (*)(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas,
                                      const int8_t tc[8]);
using DeblockChromaPairIntraFxn = void (*)(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas);

void FilterNormalLumaH(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void FilterNormalLumaV(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void FilterNormalChromaH(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void FilterNormalChromaV(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void FilterStrongLumaH(uint8_t *pix, int pitch, int alpha, int beta);
void FilterStrongLumaV(uint8_t *pix, int pitch, int alpha, int beta);
void FilterStrongChromaH(uint8_t *pix, int pitch, int alpha, int beta);
void FilterStrongChromaV(uint8_t *pix, int pitch, int alpha, int beta);

// The chroma filters on one planar component (the decoder's layout): 8
// samples along the edge, each tc entry covering 2 of them.
void FilterNormalChromaPlanarH(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void FilterNormalChromaPlanarV(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4]);
void FilterStrongChromaPlanarH(uint8_t *pix, int pitch, int alpha, int beta);
void FilterStrongChromaPlanarV(uint8_t *pix, int pitch, int alpha, int beta);
// The same on both planar components at once: each component as its own
// planar filter with its own thresholds and tc entries.
void FilterNormalChromaPairH(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas, const int8_t tc[8]);
void FilterNormalChromaPairV(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas, const int8_t tc[8]);
void FilterStrongChromaPairH(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas);
void FilterStrongChromaPairV(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas);

}  // namespace dodada::h264

#endif
