// x86-64 vector forms of the decoder's inverse transforms with addition
// (see dec_kernels.h for the layout: rows 32 bytes apart, coefficients in
// column order): the 4x4 add and the DC-only adds of a 4x4 and an 8x8
// block in SSE2, and the 8x8 add in AVX2 (eight 32-bit lanes hold a whole
// row, so each pass is one butterfly over eight registers). Same bytes as
// the portable forms for every coefficient value.
#ifndef DODADA_H264_DECODER_X86_DEC_IDCT_X86_H
#define DODADA_H264_DECODER_X86_DEC_IDCT_X86_H

#include <cstdint>

#include "h264/common/kernel_common.h"

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264dec {

// The 4x4 add in 16-bit lanes, for blocks whose coefficients all lie in
// -2048..2047 (the others go to the encoder's 32-bit SSE2 form).
void vldec_idct4x4_add_sse2(uint8_t *dst, int16_t *coef);
void vldec_add_dc4x4_sse2(uint8_t *dst, int16_t dc);
void vldec_add_dc8x8_sse2(uint8_t *dst, int16_t dc);
// Only on a processor with AVX2 (RtcCodecCpuFlags).
void vldec_idct8x8_add_avx2(uint8_t *dst, int16_t *coef);

}  // namespace dodada::h264dec

#endif
#endif
