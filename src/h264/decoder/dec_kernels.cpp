/*
 * Supplies the portable residual routines and fills the decoder's kernel table, through which
 * transforms, motion compensation, intra prediction and deblocking are called. init_arch is the
 * entry point: it first sets the portable functions in every group, then lets the SSE2 and AVX2
 * steps replace single slots according to the CPU flags. The order matters, because a vector step
 * covers just some slots and the rest must already hold a portable function. The slot order of
 * each array is a contract with the code that indexes it, so a replacement has to sit in the same
 * slot as the function it replaces.
 */
#include "h264/decoder/dec_kernels.h"

#include "h264/decoder/x86/dec_idct_x86.h"
#include "h264/decoder/x86/dec_mc_avx2.h"
#include "h264/decoder/x86/dec_mc_sse2.h"
#include "h264/common/dct.h"
#include "h264/common/x86/dct_sse2.h"
#include "h264/common/x86/deblock_avx2.h"
#include "h264/common/x86/deblock_sse2.h"
#include "h264/common/x86/predict_directional_sse2.h"
#include "h264/common/x86/predict_sse2.h"
#include "support/rtc_codec_cpu.h"

namespace dodada::h264dec {

namespace k = dodada::h264;

// Inverse transform and scaling of the 16 luma DC values of an Intra_16x16 macroblock, in place.
// The input holds block row i at dc[i], dc[4 + i], dc[8 + i] and dc[12 + i], while the output is
// in plain row order, so the two passes also transpose the block.
void vldec_luma_dc_dequant_idct_c(int16_t dc[16], int32_t factor)
{
    int32_t t[16];  // t[4i + j]: row pass over block row i
    for (int i = 0; i < 4; ++i) {
        const int32_t x0 = dc[i];
        const int32_t x1 = dc[4 + i];
        const int32_t x2 = dc[8 + i];
        const int32_t x3 = dc[12 + i];
        t[4 * i] = x0 + x1 + x2 + x3;
        t[4 * i + 1] = x0 + x1 - x2 - x3;
        t[4 * i + 2] = x0 - x1 - x2 + x3;
        t[4 * i + 3] = x0 - x1 + x2 - x3;
    }
    for (int j = 0; j < 4; ++j) {
        const int32_t x0 = t[j];
        const int32_t x1 = t[4 + j];
        const int32_t x2 = t[8 + j];
        const int32_t x3 = t[12 + j];
        const int32_t f[4] = {x0 + x1 + x2 + x3, x0 + x1 - x2 - x3, x0 - x1 - x2 + x3, x0 - x1 + x2 - x3};
        for (int i = 0; i < 4; ++i) {
            // Rounds to nearest in 64 bits, as the product may exceed 32. With only dc[0] = 16 set
            // and factor 160, every output is (2560 + 128) >> 8 = 10. The clamp keeps large values
            // from wrapping in the 16-bit store.
            const int64_t v = (int64_t{f[i]} * factor + 128) >> 8;
            dc[4 * i + j] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
        }
    }
}

// The 2x2 counterpart for one chroma component, in place. All four sums are formed before the
// first write, since each needs all the inputs.
void vldec_chroma_dc_dequant_idct_c(int32_t dc[4], int32_t factor)
{
    const int32_t g[4] = {dc[0] + dc[1] + dc[2] + dc[3], dc[0] - dc[1] + dc[2] - dc[3],
                          dc[0] + dc[1] - dc[2] - dc[3], dc[0] - dc[1] - dc[2] + dc[3]};
    for (int i = 0; i < 4; ++i) {
        // No rounding term is added here, so the shift rounds down: a sum of 4 with factor 160
        // gives 640 >> 7 = 5, and a product of -64 gives -1.
        dc[i] = static_cast<int32_t>((int64_t{g[i]} * factor) >> 7);
    }
}

namespace {

// Shortcut for a block whose only coefficient is the DC: the inverse transform would then add the
// same value to every sample. The destination rows are 32 bytes apart, so dst must point into a
// buffer with that stride.
template <int N>
void AddDcNxN(uint8_t *dst, int16_t dc)
{
    // A dc of 100 adds 132 >> 6 = 2 to each sample, and -100 adds -68 >> 6 = -2. The sum is
    // clamped below, so 254 + 2 is stored as 255.
    const int32_t add = (int32_t{dc} + 32) >> 6;
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const int32_t v = dst[32 * y + x] + add;
            dst[32 * y + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
}

}  // namespace

void AddDc4x4(uint8_t *dst, int16_t dc)
{
    AddDcNxN<4>(dst, dc);
}

void AddDc8x8(uint8_t *dst, int16_t dc)
{
    AddDcNxN<8>(dst, dc);
}

// Fills all 48 luma and 3 chroma slots. init_mc_vector shows the grouping: slots 0 to 15 are for
// 16-wide blocks and 16 to 31 for 8-wide ones.
void init_mc_common(H264D_KERNEL_TABLE *table)
{
    for (int i = 0; i < 48; ++i) {
        table->lumaMc[i] = kLumaMc[i];
    }
    for (int i = 0; i < 3; ++i) {
        table->chromaMc[i] = kChromaMc[i];
    }
}

// The normal and strong arrays are ordered differently: normal starts with the H filters, strong
// with the V filters. An index computed for one must not be used for the other. The chroma pair
// arrays both have H first.
void init_deblock_common(H264D_KERNEL_TABLE *table)
{
    table->deblockNormal[0] = &k::FilterNormalLumaH;
    table->deblockNormal[1] = &k::FilterNormalChromaPlanarH;
    table->deblockNormal[2] = &k::FilterNormalLumaV;
    table->deblockNormal[3] = &k::FilterNormalChromaPlanarV;
    table->deblockStrong[0] = &k::FilterStrongLumaV;
    table->deblockStrong[1] = &k::FilterStrongChromaPlanarV;
    table->deblockStrong[2] = &k::FilterStrongLumaH;
    table->deblockStrong[3] = &k::FilterStrongChromaPlanarH;
    table->deblockChromaPair[0] = &k::FilterNormalChromaPairH;
    table->deblockChromaPair[1] = &k::FilterNormalChromaPairV;
    table->deblockChromaPairStrong[0] = &k::FilterStrongChromaPairH;
    table->deblockChromaPairStrong[1] = &k::FilterStrongChromaPairV;
}

// The portable 4x4 and 8x8 adds: the transforms the decoder shares with the
// encoder (h264/common/dct).
constexpr IdctAddFxn vldec_idct_4x4_add_c = &k::VL264E_AddIDct4x4K4;
constexpr IdctAddFxn vldec_idct_8x8_add_c = &k::VL264E_AddIDct8x8K8;

// DC-only adds are indexed by block size, 4x4 in slot 0 and 8x8 in slot 1. The two DC dequant
// entries set here are not replaced by any vector step.
void init_idct_common(H264D_KERNEL_TABLE *table)
{
    table->idct4x4Add = vldec_idct_4x4_add_c;
    table->idct8x8Add = vldec_idct_8x8_add_c;
    table->idctDcAdd[0] = &AddDc4x4;
    table->idctDcAdd[1] = &AddDc8x8;
    table->lumaDcDequantIdct = &vldec_luma_dc_dequant_idct_c;
    table->chromaDcDequantIdct = &vldec_chroma_dc_dequant_idct_c;
}

namespace {

// The encoder's portable predictors behind the decoder's slot order.
template <int Mode>
void Pred4x4Mode(uint8_t *dst, int32_t)
{
    k::kPredict4x4C[Mode](dst);
}

// Picks the DC variant by the neighbours present: entry 2 of the encoder's table with both, 9 with
// left only, 10 with top only, 11 with neither. This is the one 4x4 predictor that reads avail;
// Pred4x4Mode ignores it.
void vldec_intra_4x4_pred_dc(uint8_t *dst, int32_t avail)
{
    const bool left = (avail & kAvailLeft) != 0;
    const bool top = (avail & kAvailTop) != 0;
    k::kPredict4x4C[left && top ? 2 : (left ? 9 : (top ? 10 : 11))](dst);
}

// The Intra_4x4 predictors by mode number (2, DC, above).
constexpr Pred4x4Fxn vldec_pred_4x4_vertical = &Pred4x4Mode<0>;
constexpr Pred4x4Fxn vldec_pred_4x4_horizontal = &Pred4x4Mode<1>;
constexpr Pred4x4Fxn vldec_pred_4x4_diagonal_down_left = &Pred4x4Mode<3>;
constexpr Pred4x4Fxn vldec_pred_4x4_diagonal_down_right = &Pred4x4Mode<4>;
constexpr Pred4x4Fxn vldec_pred_4x4_diagonal_vertical_right = &Pred4x4Mode<5>;
constexpr Pred4x4Fxn vldec_pred_4x4_diagonal_horizontal_down = &Pred4x4Mode<6>;
constexpr Pred4x4Fxn vldec_pred_4x4_vertical_left = &Pred4x4Mode<7>;
constexpr Pred4x4Fxn vldec_pred_4x4_horizontal_up = &Pred4x4Mode<8>;

// The portable Intra_16x16, Intra_8x8 (over the filtered edge) and chroma
// predictors: those the decoder shares with the encoder (h264/common/predict).
constexpr h264::PredictFxn vldec_pred16x16_vertical_8_c = &k::PredI16x16V;
constexpr h264::PredictFxn vldec_pred16x16_horizontal_8_c = &k::PredI16x16H;
constexpr h264::PredictFxn vldec_pred16x16_dc_8_c = &k::PredI16x16DC;
// DC prediction has one function per set of available neighbours, here and for 8x8 and chroma. The
// choice is thus made by picking a slot and not inside the predictor.
constexpr h264::PredictFxn vldec_pred16x16_left_dc_8_c = &k::PredI16x16DCLeft;
constexpr h264::PredictFxn vldec_pred16x16_top_dc_8_c = &k::PredI16x16DCTop;
constexpr h264::PredictFxn vldec_pred16x16_128_dc_8_c = &k::PredI16x16DC128;
constexpr h264::PredictFxn vldec_pred16x16_plane_8_c = &k::PredI16x16P;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_vertical_c = &k::VL264E_predict_8x8_v_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_horizontal_c = &k::VL264E_predict_8x8_h_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_dc_c = &k::VL264E_predict_8x8_dc_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_left_dc_c = &k::predict_8x8_dc_left_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_top_dc_c = &k::predict_8x8_dc_top_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_128_dc_c = &k::predict_8x8_dc_128_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_down_left_c = &k::predict_8x8_ddl_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_down_right_c = &k::predict_8x8_ddr_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_vertical_right_c = &k::predict_8x8_vr_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_horizontal_down_c = &k::predict_8x8_hd_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_vertical_left_c = &k::predict_8x8_vl_c;
constexpr h264::Predict8x8Fxn vldec_pred8x8l_horizontal_up_c = &k::predict_8x8_hu_c;
constexpr h264::PredictFxn vldec_chroma_pred_dc_full = &k::PredChromaDC;
constexpr h264::PredictFxn vldec_chroma_pred_dc_left = &k::PredChromaDCLeft;
constexpr h264::PredictFxn vldec_chroma_pred_dc_top = &k::PredChromaDCTop;
constexpr h264::PredictFxn vldec_chroma_pred_dc_128 = &k::PredChromaDC128;
constexpr h264::PredictFxn vldec_chroma_pred_horizontal = &k::PredChromaH;
constexpr h264::PredictFxn vldec_chroma_pred_vertical = &k::PredChromaV;
constexpr h264::PredictFxn vldec_chroma_pred_plane = &k::PredChromaP;

}  // namespace

// Builds the intra tables from local arrays whose positions are the slot numbers, so moving an
// entry changes which predictor a mode gets.
void init_predict_common(H264D_KERNEL_TABLE *table)
{
    // The slot orders of the table (dec_kernels.h); slot 2 of Intra_16x16
    // and chroma is never selected.
    const h264::PredictFxn pred16[8] = {vldec_pred16x16_vertical_8_c, vldec_pred16x16_horizontal_8_c,
                                        vldec_pred16x16_128_dc_8_c,   vldec_pred16x16_plane_8_c,
                                        vldec_pred16x16_top_dc_8_c,   vldec_pred16x16_left_dc_8_c,
                                        vldec_pred16x16_dc_8_c,       vldec_pred16x16_128_dc_8_c};
    // Slots 4 to 7 hold the DC variants in the same order as for Intra_16x16: top only, left only,
    // both, neither. One availability index can therefore serve both tables.
    const h264::PredictFxn chroma[8] = {vldec_chroma_pred_dc_128,  vldec_chroma_pred_horizontal,
                                        vldec_chroma_pred_vertical, vldec_chroma_pred_plane,
                                        vldec_chroma_pred_dc_top,  vldec_chroma_pred_dc_left,
                                        vldec_chroma_pred_dc_full, vldec_chroma_pred_dc_128};
    for (int i = 0; i < 8; ++i) {
        table->pred16x16[i] = pred16[i];
        table->predChroma[i] = chroma[i];
    }
    // Slot 2, the plain DC mode, is null. A DC block has to be sent to slots 9 to 12 instead,
    // ordered neither, left, top, both, which is not the order of the 16x16 table.
    const h264::Predict8x8Fxn pred8[13] = {vldec_pred8x8l_vertical_c,        vldec_pred8x8l_horizontal_c,
                                           nullptr,                          vldec_pred8x8l_down_left_c,
                                           vldec_pred8x8l_down_right_c,      vldec_pred8x8l_vertical_right_c,
                                           vldec_pred8x8l_horizontal_down_c, vldec_pred8x8l_vertical_left_c,
                                           vldec_pred8x8l_horizontal_up_c,   vldec_pred8x8l_128_dc_c,
                                           vldec_pred8x8l_left_dc_c,         vldec_pred8x8l_top_dc_c,
                                           vldec_pred8x8l_dc_c};
    for (int i = 0; i < 13; ++i) {
        table->pred8x8[i] = pred8[i];
    }
    // The 8x8 predictors work on an edge prepared by this filter, so the two belong together and
    // are replaced together in init_predict_vector.
    table->pred8x8Filter = &k::predict_8x8_filter_c;
    // Unlike the 8x8 table, slot 2 is filled here, because the DC function sorts out the
    // neighbours itself.
    const Pred4x4Fxn pred4[9] = {vldec_pred_4x4_vertical,
                                 vldec_pred_4x4_horizontal,
                                 &vldec_intra_4x4_pred_dc,
                                 vldec_pred_4x4_diagonal_down_left,
                                 vldec_pred_4x4_diagonal_down_right,
                                 vldec_pred_4x4_diagonal_vertical_right,
                                 vldec_pred_4x4_diagonal_horizontal_down,
                                 vldec_pred_4x4_vertical_left,
                                 vldec_pred_4x4_horizontal_up};
    for (int i = 0; i < 9; ++i) {
        table->pred4x4[i] = pred4[i];
    }
}

// Replaces 30 of the 48 luma slots. The loop starts at 1, so slots 0 and 16 keep the portable
// functions, as do slots 32 to 47. Without SSE2 support in the build this and the other vector
// steps do nothing.
void init_mc_vector(H264D_KERNEL_TABLE *table)
{
#if DODADA_H264_HAVE_SSE2
    for (int i = 1; i < 16; ++i) {
        table->lumaMc[i] = kLumaMc16Sse2[i];
        table->lumaMc[16 + i] = kLumaMc8Sse2[i];
    }
    table->chromaMc[0] = &vldec_chroma_mc8_sse2;
    table->chromaMc[1] = &vldec_chroma_mc4_sse2;
    table->chromaMc[2] = &vldec_chroma_mc2_sse2;
#else
    (void)table;
#endif
}

// Replaces every deblocking slot, keeping the H and V order of init_deblock_common, with the
// strong filters starting at V.
void init_deblock_vector(H264D_KERNEL_TABLE *table)
{
#if DODADA_H264_HAVE_SSE2
    table->deblockNormal[0] = &k::vlenc_deblock_h_luma_sse2;
    table->deblockNormal[1] = &k::vlenc_deblock_h_chroma_planar_sse2;
    table->deblockNormal[2] = &k::vlenc_deblock_v_luma_sse2;
    table->deblockNormal[3] = &k::vlenc_deblock_v_chroma_planar_sse2;
    table->deblockStrong[0] = &k::vlenc_deblock_v_luma_intra_sse2;
    table->deblockStrong[1] = &k::vlenc_deblock_v_chroma_planar_intra_sse2;
    table->deblockStrong[2] = &k::vlenc_deblock_h_luma_intra_sse2;
    table->deblockStrong[3] = &k::vlenc_deblock_h_chroma_planar_intra_sse2;
    table->deblockChromaPair[0] = &k::vlenc_deblock_h_chroma_pair_sse2;
    table->deblockChromaPair[1] = &k::vlenc_deblock_v_chroma_pair_sse2;
    table->deblockChromaPairStrong[0] = &k::vlenc_deblock_h_chroma_pair_intra_sse2;
    table->deblockChromaPairStrong[1] = &k::vlenc_deblock_v_chroma_pair_intra_sse2;
#else
    (void)table;
#endif
}

// Covers the adds only; the luma and chroma DC dequant entries stay portable.
void init_idct_vector(H264D_KERNEL_TABLE *table)
{
#if DODADA_H264_HAVE_SSE2
    table->idct4x4Add = &vldec_idct4x4_add_sse2;
    table->idct8x8Add = &k::vlenc_add8x8_idct8_sse2;
    table->idctDcAdd[0] = &vldec_add_dc4x4_sse2;
    table->idctDcAdd[1] = &vldec_add_dc8x8_sse2;
#else
    (void)table;
#endif
}

// Overrides just the 8x8 add, so the 4x4 and DC adds remain the SSE2 ones set before.
void init_idct_avx2(H264D_KERNEL_TABLE *table)
{
#if DODADA_H264_HAVE_SSE2
    table->idct8x8Add = &vldec_idct8x8_add_avx2;
#else
    (void)table;
#endif
}

// Overrides the widest chroma size; widths 4 and 2 keep their SSE2 versions.
void init_mc_avx2(H264D_KERNEL_TABLE *table)
{
#if DODADA_H264_HAVE_SSE2
    table->chromaMc[0] = &vldec_chroma_mc8_avx2;
#else
    (void)table;
#endif
}

void init_deblock_avx2(H264D_KERNEL_TABLE *table)
{
#if DODADA_H264_HAVE_SSE2
    // The luma filters (16 lines in one register); the chroma ones of
    // this width take interleaved components and the pairs stay SSE2.
    table->deblockNormal[0] = &k::vlenc_deblock_h_luma_avx2;
    // Even slots of both arrays are luma and odd ones chroma, so only 0 and 2 change.
    table->deblockNormal[2] = &k::vlenc_deblock_v_luma_avx2;
    table->deblockStrong[0] = &k::vlenc_deblock_v_luma_intra_avx2;
    table->deblockStrong[2] = &k::vlenc_deblock_h_luma_intra_avx2;
#else
    (void)table;
#endif
}

// The vertical, horizontal and DC predictors are not replaced, nor is the 4x4 table.
void init_predict_vector(H264D_KERNEL_TABLE *table)
{
#if DODADA_H264_HAVE_SSE2
    // The plane predictors (Intra_16x16 and chroma slot 3), the directional
    // Intra_8x8 ones (slots 3..8) and their edge filter (the encoder's SSE2
    // forms).
    table->pred16x16[3] = &k::vlenc_predict_16x16_p_sse2;
    table->predChroma[3] = &k::vlenc_predict_8x8c_p_sse2;
    table->pred8x8[3] = &k::vlenc_predict_8x8_ddl_sse2;
    table->pred8x8[4] = &k::vlenc_predict_8x8_ddr_sse2;
    table->pred8x8[5] = &k::vlenc_predict_8x8_vr_sse2;
    table->pred8x8[6] = &k::vlenc_predict_8x8_hd_sse2;
    table->pred8x8[7] = &k::vlenc_predict_8x8_vl_sse2;
    table->pred8x8[8] = &k::vlenc_predict_8x8_hu_sse2;
    table->pred8x8Filter = &k::vlenc_predict_8x8_filter_sse2;
#else
    (void)table;
#endif
}

// Fills a table for the given CPU flags; with flags 0 it is entirely portable.
void init_arch(H264D_KERNEL_TABLE *table, uint32_t vectorFlags)
{
    init_deblock_common(table);
    init_mc_common(table);
    init_idct_common(table);
    init_predict_common(table);
    // Any flag at all turns on the SSE2 step, not a particular one. A nonzero value must therefore
    // be passed only where SSE2 can run.
    if (vectorFlags != 0) {
        init_mc_vector(table);
        init_deblock_vector(table);
        init_idct_vector(table);
        init_predict_vector(table);
    }
    // The AVX2 bit makes vectorFlags nonzero, so the SSE2 step has always run before this one. It
    // must stay second, or the SSE2 functions would overwrite the AVX2 ones.
    if ((vectorFlags & kRtcCpuAvx2) != 0) {
        init_mc_avx2(table);
        init_idct_avx2(table);
        init_deblock_avx2(table);
    }
}

}  // namespace dodada::h264dec
