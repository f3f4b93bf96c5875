// x86-64 AVX2 form of the decoder's 8 sample wide chroma interpolation: two
// rows of one block in the two 128-bit lanes. Only on a processor with AVX2
// (RtcCodecCpuFlags). It reads and writes exactly what the portable form
// (dec_mc.h) does and gives the same bytes.
#ifndef DODADA_H264_DECODER_X86_DEC_MC_AVX2_H
#define DODADA_H264_DECODER_X86_DEC_MC_AVX2_H

#include <cstdint>

#include "h264/common/kernel_common.h"

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264dec {

void vldec_chroma_mc8_avx2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t height,
                           int32_t fx, int32_t fy);

}  // namespace dodada::h264dec

#endif
#endif
