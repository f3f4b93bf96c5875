// x86-64 AVX2 form of the four-block quantiser: one 16-coefficient block per
// register, the arithmetic of the SSE2 form (quant_sse2.h), so it equals the
// portable form (quant.h) for every input.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_QUANT_AVX2_H
#define DODADA_H264_ENCODER_KERNELS_X86_QUANT_AVX2_H

#include "h264/common/kernel_common.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

// Bit k set when block k holds a non-zero level after quantisation.
int vlenc_quant_4x4x4_avx2(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]);

}  // namespace dodada::h264

#endif
#endif
