// Unaligned SSE2 loads and stores of 4, 8 and 16 bytes, shared by the x86
// kernels of the encoder and the decoder: the low 4 or 8 bytes of a vector
// (the rest zero on a load), through memcpy for 4 bytes so no access is
// wider than the bytes named.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_SSE2_MEMORY_H
#define DODADA_H264_ENCODER_KERNELS_X86_SSE2_MEMORY_H

#include "h264/common/kernel_common.h"

#include <cstring>

#if DODADA_H264_HAVE_SSE2

#include <emmintrin.h>

namespace dodada::h264::sse2_memory {

inline __m128i Load32(const void *p)
{
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

inline void Store32(void *p, __m128i v)
{
    const int x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
}

inline __m128i Load64(const void *p)
{
    return _mm_loadl_epi64(static_cast<const __m128i *>(p));
}

inline void Store64(void *p, __m128i v)
{
    _mm_storel_epi64(static_cast<__m128i *>(p), v);
}

inline __m128i Load128(const void *p)
{
    return _mm_loadu_si128(static_cast<const __m128i *>(p));
}

inline void Store128(void *p, __m128i v)
{
    _mm_storeu_si128(static_cast<__m128i *>(p), v);
}

}  // namespace dodada::h264::sse2_memory

#endif
#endif
