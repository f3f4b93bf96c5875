// Sums across the lanes of an SSE2 vector, shared by the x86 kernels of the
// encoder and the decoder.
#ifndef DODADA_H264_COMMON_X86_SSE2_LANE_SUMS_H
#define DODADA_H264_COMMON_X86_SSE2_LANE_SUMS_H

#include "h264/common/kernel_common.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

#include <emmintrin.h>

namespace dodada::h264 {

// Sum of the four 32-bit lanes, modulo 2^32 (cast to int32_t for a signed
// sum).
inline uint32_t HorizontalSum32(__m128i v)
{
    v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
    v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

}  // namespace dodada::h264

#endif

#endif
