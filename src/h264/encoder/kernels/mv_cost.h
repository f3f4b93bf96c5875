// The motion-vector cost row kernel: costs of the vector components
// -8192..8192 around a row centre from a base-2 logarithm approximation.
#ifndef DODADA_H264_ENCODER_KERNELS_MV_COST_H
#define DODADA_H264_ENCODER_KERNELS_MV_COST_H

#include <cstdint>

namespace dodada::h264 {

using FloatLog2Fxn = void (*)(uint16_t *costCentre, int lambda, float offset);

// For m = 1..8192: cost[m] = cost[-m] = the integer part of
// 2 log2(m + 1) lambda + offset, with log2 taken as the position of the
// highest set bit of m + 1 plus a 7-bit fraction table. costCentre[0] is
// left to the caller.
void FloatLog2f_c(uint16_t *costCentre, int lambda, float offset);

}  // namespace dodada::h264

#endif
