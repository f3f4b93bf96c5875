// Shared constants and helpers of the encoder's pixel kernels: the fixed row
// pitches of the macroblock's source ("fenc") and reconstruction ("fdec")
// blocks, sample clipping, and whether this build has the x86-64 SSE2 forms.
#ifndef DODADA_H264_ENCODER_KERNELS_KERNEL_COMMON_H
#define DODADA_H264_ENCODER_KERNELS_KERNEL_COMMON_H

#include <cstdint>

// SSE2 is the x86-64 baseline: on for every x86-64 build unless the build
// sets it to 0 (a portable-only build).
#ifndef DODADA_H264_HAVE_SSE2
#if defined(__x86_64__)
#define DODADA_H264_HAVE_SSE2 1
#else
#define DODADA_H264_HAVE_SSE2 0
#endif
#endif

namespace dodada::h264 {

// Source block rows are 16 bytes apart, reconstruction block rows 32.
constexpr int kFencStride = 16;
constexpr int kFdecStride = 32;

inline uint8_t ClipPixel(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline int Clip3(int lo, int hi, int v)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace dodada::h264

#endif
