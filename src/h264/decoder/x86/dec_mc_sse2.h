// x86-64 SSE2 forms of the decoder's interpolation: luma 16x16 and 8x8 at
// the 15 fractional positions each, chroma for the 8, 4 and 2 sample wide
// blocks. They read and write exactly what the portable forms (dec_mc.h) do
// and give the same bytes.
#ifndef DODADA_H264_DECODER_X86_DEC_MC_SSE2_H
#define DODADA_H264_DECODER_X86_DEC_MC_SSE2_H

#include <cstdint>

#include "h264/decoder/dec_mc.h"
#include "h264/common/kernel_common.h"

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264dec {

// Index xFrac + 4 x yFrac; entry 0 (the integer position) is null.
extern const LumaMcFxn kLumaMc16Sse2[16];
extern const LumaMcFxn kLumaMc8Sse2[16];

void vldec_chroma_mc8_sse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t height,
                           int32_t fx, int32_t fy);
void vldec_chroma_mc4_sse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t height,
                           int32_t fx, int32_t fy);
void vldec_chroma_mc2_sse2(uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, int32_t height,
                           int32_t fx, int32_t fy);

}  // namespace dodada::h264dec

#endif
#endif
