// x86-64 SSE2 forms of the averaging, copy, chroma interpolation,
// half-resolution, (de)interleaving and memory kernels. Same pixels as the
// portable forms (mc.h) for every argument, and they touch no byte outside
// the area the portable forms read and write.
#ifndef DODADA_H264_ENCODER_KERNELS_X86_MC_SSE2_H
#define DODADA_H264_ENCODER_KERNELS_X86_MC_SSE2_H

#include "h264/common/kernel_common.h"
#include "h264/encoder/kernels/mc.h"

#include <cstdint>

#if DODADA_H264_HAVE_SSE2

namespace dodada::h264 {

// The 2-wide averages stay portable.
#define DODADA_H264_AVG_SIZES_SSE2(X) X(16, 16) X(16, 8) X(8, 16) X(8, 8) X(8, 4) X(4, 8) X(4, 4) X(4, 2)
// Token pasting builds the name from the size, so X(16, 8) declares vlenc_pixel_avg_16x8_sse2. The
// block size is part of the name and is not checked against the arguments.
#define DODADA_H264_DECLARE_AVG_SSE2(W, H)                                                                          \
    void vlenc_pixel_avg_##W##x##H##_sse2(uint8_t *dst, int dstStride, const uint8_t *a, int strideA, const uint8_t *b, \
                                          int strideB, int weight);
// Only the declaring macro is undefined afterwards; the size list stays defined, so an including
// file can expand it again with a macro of its own and stay in step with these prototypes.
DODADA_H264_AVG_SIZES_SSE2(DODADA_H264_DECLARE_AVG_SSE2)
#undef DODADA_H264_DECLARE_AVG_SSE2

void vlenc_mc_copy_w16_sse2(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height);
void vlenc_mc_copy_w8_sse2(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height);
void vlenc_mc_copy_w4_sse2(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int height);
// One source pointer feeds both outputs, and the two outputs share dstStride.
void vlenc_mc_chroma_sse2(uint8_t *dstCb, uint8_t *dstCr, int dstStride, const uint8_t *src, int srcStride, int mvx,
                          int mvy, int width, int height);
// A single stride serves src and the three outputs, so the four planes must have the same row
// pitch.
void vlenc_hpel_filter_sse2(uint8_t *dstH, uint8_t *dstV, uint8_t *dstC, const uint8_t *src, int stride, int width,
                            int height, int16_t *scratch);
void vlenc_frame_init_lowres_core_sse2(const uint8_t *src, uint8_t *dst, int srcStride, int dstStride, int width,
                                       int height);
// The source planes come without a stride and the width is not passed either: both are fixed by
// the kernel, not chosen by the caller.
void vlenc_store_interleave_chroma_sse2(uint8_t *dst, int dstStride, const uint8_t *srcCb, const uint8_t *srcCr,
                                        int height);
// Here the destination has no stride argument, so dst must already have the layout that the chosen
// form writes.
void vlenc_load_deinterleave_chroma_fenc_sse2(uint8_t *dst, const uint8_t *src, int srcStride, int height);
void vlenc_load_deinterleave_chroma_fdec_sse2(uint8_t *dst, const uint8_t *src, int srcStride, int height);
void vlenc_memcpy_aligned_sse2(void *dst, const void *src, int n);
void vlenc_memzero_aligned_sse2(void *dst, int n);
// Unlike the fixed-layout chroma forms above, the plane forms take a stride for each plane and an
// explicit width.
void vlenc_plane_copy_interleave_sse2(uint8_t *dst, int dstStride, const uint8_t *srcCb, int strideCb,
                                      const uint8_t *srcCr, int strideCr, int width, int height);
void vlenc_plane_copy_deinterleave_sse2(uint8_t *dstCb, int strideCb, uint8_t *dstCr, int strideCr,
                                        const uint8_t *src, int srcStride, int width, int height);

}  // namespace dodada::h264

#endif
#endif
