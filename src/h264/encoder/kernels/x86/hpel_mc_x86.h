// x86-64 forms of the encoder's half-sample interpolation of a block area
// (mc_hor_ver20, 02 and 22 of the kernel table): SSE2 forms eight columns
// at a time and AVX2 forms sixteen, the narrowest areas by the portable
// forms. Same bytes as the portable forms (mc.h) for every input and size;
// they read no sample the portable forms do not read.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_HPEL_MC_X86_H
#define DODADA_H264_ENCODER_KERNELS_X86_HPEL_MC_X86_H

#include "h264/common/kernel_common.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

void vlenc_mc_hor_ver20_sse2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height);
void vlenc_mc_hor_ver02_sse2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height);
void vlenc_mc_hor_ver22_sse2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height);
// Only on a processor with AVX2 (RtcCodecCpuFlags).
void vlenc_mc_hor_ver20_avx2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height);
void vlenc_mc_hor_ver02_avx2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height);
void vlenc_mc_hor_ver22_avx2(const uint8_t *src, int srcStride, uint8_t *dst, int dstStride, int width, int height);

}  // namespace dodada::h264

#endif
#endif
