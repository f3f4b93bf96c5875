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

}  // namespace dodada::h264

#endif
