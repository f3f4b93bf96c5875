// The vector pass of the kernel table on x86-64: SSE2 forms (the x86-64
// baseline) for the slots that have them, then AVX2 forms where the
// processor detection (RtcCodecCpuFlags) reports AVX2. With no sets
// reported (DODADA_CODEC_C_KERNELS), and on other processors, the pass
// leaves every slot as the portable pass set it.
#include "h264/encoder/kernels/kernel_table.h"

#include "h264/common/kernel_common.h"
#include "support/rtc_codec_cpu.h"

#if DODADA_H264_HAVE_SSE2
#include "h264/encoder/kernels/x86/dct_avx2.h"
#include "h264/common/x86/dct_sse2.h"
#include "h264/common/x86/deblock_avx2.h"
#include "h264/common/x86/deblock_sse2.h"
#include "h264/encoder/kernels/x86/hpel_mc_x86.h"
#include "h264/encoder/kernels/x86/mc_sse2.h"
#include "h264/encoder/kernels/x86/pixel_avx2.h"
#include "h264/encoder/kernels/x86/pixel_sse2.h"
#include "h264/common/x86/predict_directional_sse2.h"
#include "h264/common/x86/predict_sse2.h"
#include "h264/encoder/kernels/x86/quant_avx2.h"
#include "h264/encoder/kernels/x86/quant_sse2.h"
#endif

namespace dodada::h264 {

#if DODADA_H264_HAVE_SSE2

// Points slots of a KernelTable at vector kernels, one pass per instruction set and kernel family.
// A pass first tests the bit of its set in cpuFlags and leaves the table alone when the bit is
// clear. An SSE2 pass fills the broad range of slots and the AVX2 pass of the same family then
// overwrites some of them, so the AVX2 pass has to run second or the SSE2 forms would replace the
// wider ones. Slots that no pass names keep their earlier value, so they need a callable form
// beforehand. Without SSE2 support in the build, the same functions exist with empty bodies.
void x86sse2_InitPixelMcFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuSse2) == 0) {
        return;
    }
    // The position in this array is the slot index, so the order is the contract: 0 is 16x16, 3 is
    // 8x8 and 7 is 4x2. The compare kernels use the same order but stop at 4x4, index 6.
    const PixelAvgFxn avg[8] = {vlenc_pixel_avg_16x16_sse2, vlenc_pixel_avg_16x8_sse2, vlenc_pixel_avg_8x16_sse2,
                                vlenc_pixel_avg_8x8_sse2,   vlenc_pixel_avg_8x4_sse2,  vlenc_pixel_avg_4x8_sse2,
                                vlenc_pixel_avg_4x4_sse2,   vlenc_pixel_avg_4x2_sse2};
    for (int i = 0; i < 8; i++) {
        table->avg[i] = avg[i];
    }
    // The index selects a width: 0 is 16, 1 is 8 and 2 is 4. Slot 3 repeats the 16-wide form, so a
    // copy through it also moves 16 bytes a row.
    table->copy[0] = vlenc_mc_copy_w16_sse2;
    table->copy[1] = vlenc_mc_copy_w8_sse2;
    table->copy[2] = vlenc_mc_copy_w4_sse2;
    table->copy[3] = vlenc_mc_copy_w16_sse2;
    table->mc_chroma = vlenc_mc_chroma_sse2;
    table->hpel_filter = vlenc_hpel_filter_sse2;
    table->frame_init_lowres_core = vlenc_frame_init_lowres_core_sse2;
    table->store_interleave_chroma = vlenc_store_interleave_chroma_sse2;
    table->load_deinterleave_chroma_fenc = vlenc_load_deinterleave_chroma_fenc_sse2;
    table->load_deinterleave_chroma_fdec = vlenc_load_deinterleave_chroma_fdec_sse2;
    table->memcpy_aligned = vlenc_memcpy_aligned_sse2;
    table->memzero_aligned = vlenc_memzero_aligned_sse2;
    table->plane_copy_interleave = vlenc_plane_copy_interleave_sse2;
    table->plane_copy_deinterleave = vlenc_plane_copy_deinterleave_sse2;
    // These three are the only slots of this family that x86avx2_InitPixelMcFxn replaces.
    table->mc_hor_ver20 = vlenc_mc_hor_ver20_sse2;
    table->mc_hor_ver02 = vlenc_mc_hor_ver02_sse2;
    table->mc_hor_ver22 = vlenc_mc_hor_ver22_sse2;
}

// Tests the AVX2 bit alone and does not install SSE2 forms as a fallback. Averaging, copy, chroma
// and plane slots stay as the SSE2 pass left them.
void x86avx2_InitPixelMcFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuAvx2) == 0) {
        return;
    }
    table->mc_hor_ver20 = vlenc_mc_hor_ver20_avx2;
    table->mc_hor_ver02 = vlenc_mc_hor_ver02_avx2;
    table->mc_hor_ver22 = vlenc_mc_hor_ver22_avx2;
}

// Installs the block comparison kernels. One index means the same block size in each of the five
// arrays: 0 is 16x16, 1 is 16x8, 2 is 8x16, 3 is 8x8, 4 is 8x4, 5 is 4x8 and 6 is 4x4. An entry
// out of place would compare the wrong area without any compile error, since the entries of an
// array share one type.
void x86sse2_InitPixelFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuSse2) == 0) {
        return;
    }
    const PixelCmpFxn sad[7] = {vlenc_pixel_sad_16x16_sse2, vlenc_pixel_sad_16x8_sse2, vlenc_pixel_sad_8x16_sse2,
                                vlenc_pixel_sad_8x8_sse2,   vlenc_pixel_sad_8x4_sse2,  vlenc_pixel_sad_4x8_sse2,
                                vlenc_pixel_sad_4x4_sse2};
    const PixelCmpFxn satd[7] = {vlenc_pixel_satd_16x16_sse2, vlenc_pixel_satd_16x8_sse2, vlenc_pixel_satd_8x16_sse2,
                                 vlenc_pixel_satd_8x8_sse2,   vlenc_pixel_satd_8x4_sse2,  vlenc_pixel_satd_4x8_sse2,
                                 vlenc_pixel_satd_4x4_sse2};
    const PixelCmpFxn ssd[7] = {vlenc_pixel_ssd_16x16_sse2, vlenc_pixel_ssd_16x8_sse2, vlenc_pixel_ssd_8x16_sse2,
                                vlenc_pixel_ssd_8x8_sse2,   vlenc_pixel_ssd_8x4_sse2,  vlenc_pixel_ssd_4x8_sse2,
                                vlenc_pixel_ssd_4x4_sse2};
    const PixelCmpX3Fxn sadX3[7] = {vlenc_pixel_sad_x3_16x16_sse2, vlenc_pixel_sad_x3_16x8_sse2,
                                    vlenc_pixel_sad_x3_8x16_sse2,  vlenc_pixel_sad_x3_8x8_sse2,
                                    vlenc_pixel_sad_x3_8x4_sse2,   vlenc_pixel_sad_x3_4x8_sse2,
                                    vlenc_pixel_sad_x3_4x4_sse2};
    const PixelCmpX4Fxn sadX4[7] = {vlenc_pixel_sad_x4_16x16_sse2, vlenc_pixel_sad_x4_16x8_sse2,
                                    vlenc_pixel_sad_x4_8x16_sse2,  vlenc_pixel_sad_x4_8x8_sse2,
                                    vlenc_pixel_sad_x4_8x4_sse2,   vlenc_pixel_sad_x4_4x8_sse2,
                                    vlenc_pixel_sad_x4_4x4_sse2};
    for (int i = 0; i < 7; i++) {
        table->sad[i] = sad[i];
        // sad2 holds the same functions as sad, so a change to one slot needs the same change in
        // the other, as the AVX2 pass does.
        table->sad2[i] = sad[i];
        table->satd[i] = satd[i];
        table->ssd[i] = ssd[i];
        table->sad_x3[i] = sadX3[i];
        table->sad_x4[i] = sadX4[i];
    }
    // Here 0 and 3 are the block size indices of 16x16 and 8x8; entries 1 and 2 are left as they
    // were.
    table->sa8d[0] = vlenc_pixel_sa8d_16x16_sse2;
    table->sa8d[3] = vlenc_pixel_sa8d_8x8_sse2;
    // The intra slots have their own numbering, not the block size index: 0 is 16x16 luma, 1 is
    // 8x8, 2 is chroma and 3 is 4x4. The SAD and SATD tables agree on it.
    table->intra_sad_x3[0] = IPredict_V_H_DC_SAD_16x16_M3_sse2;
    table->intra_satd_x3[0] = IPredict_V_H_DC_SATD_16x16_M3_sse2;
    table->intra_sad_x3[1] = IPredict_V_H_DC_SAD_8x8_M3_sse2;
    table->intra_satd_x3[1] = IPredict_V_H_DC_SATD_8x8_M3_sse2;
    table->intra_sad_x3[2] = IPredict_V_H_DC_SAD_Chroma_M3_sse2;
    table->intra_sad_x3[3] = IPredict_V_H_DC_SAD_4x4_M3_sse2;
    table->intra_satd_x3[2] = IPredict_V_H_DC_SATD_Chroma_M3_sse2;
    table->intra_satd_x3[3] = IPredict_V_H_DC_SATD_4x4_M3_sse2;
    // Another separate numbering: 8x8 is index 1 here but 3 in sa8d.
    table->var[0] = vlenc_pixel_var_16x16_sse2;
    table->var[1] = vlenc_pixel_var_8x8_sse2;
}

// Replaces SAD forms only. The satd, ssd, sa8d and var slots, and the sad slots from index 2 up,
// continue with what the SSE2 pass installed, so a table on an AVX2 processor mixes both sets.
void x86avx2_InitPixelFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuAvx2) == 0) {
        return;
    }
    // Sizes 16x16 .. 8x4 (indices 0 .. 4); the 4-wide ones keep SSE2.
    const PixelCmpFxn sad[5] = {vlenc_pixel_sad_16x16_avx2, vlenc_pixel_sad_16x8_avx2, vlenc_pixel_sad_8x16_avx2,
                                vlenc_pixel_sad_8x8_avx2, vlenc_pixel_sad_8x4_avx2};
    const PixelCmpX3Fxn sadX3[5] = {vlenc_pixel_sad_x3_16x16_avx2, vlenc_pixel_sad_x3_16x8_avx2,
                                    vlenc_pixel_sad_x3_8x16_avx2, vlenc_pixel_sad_x3_8x8_avx2,
                                    vlenc_pixel_sad_x3_8x4_avx2};
    const PixelCmpX4Fxn sadX4[5] = {vlenc_pixel_sad_x4_16x16_avx2, vlenc_pixel_sad_x4_16x8_avx2,
                                    vlenc_pixel_sad_x4_8x16_avx2, vlenc_pixel_sad_x4_8x8_avx2,
                                    vlenc_pixel_sad_x4_8x4_avx2};
    for (int i = 0; i < 5; i++) {
        // The one-candidate SAD of an 8-wide block gains nothing from the
        // wider registers (four row loads per register): it keeps SSE2.
        if (i < 2) {
            table->sad[i] = sad[i];
            table->sad2[i] = sad[i];
        }
        table->sad_x3[i] = sadX3[i];
        table->sad_x4[i] = sadX4[i];
    }
    // Only the 16x16 SAD gets a wider form; its SATD partner and the smaller intra sizes stay with
    // SSE2.
    table->intra_sad_x3[0] = IPredict_V_H_DC_SAD_16x16_M3_avx2;
}

// Installs the intra predictors by mode number. The assignments are not in index order, so go by
// the index and not by the position when adding one. Luma modes 0 to 3 for 16x16 and 0 to 8 for
// 4x4 follow the H.264 mode numbers.
void x86sse2_InitPredictFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuSse2) == 0) {
        return;
    }
    table->predict_16x16[0] = vlenc_predict_16x16_v_sse2;
    table->predict_16x16[1] = vlenc_predict_16x16_h_sse2;
    table->predict_16x16[2] = vlenc_predict_16x16_dc_sse2;
    // H.264 codes just modes 0 to 3 for a 16x16 block, so 4 and 5 are internal numbers for DC
    // variants and cannot be written to the stream as they are.
    table->predict_16x16[4] = vlenc_predict_16x16_dc_left_sse2;
    table->predict_16x16[5] = vlenc_predict_16x16_dc_top_sse2;
    table->predict_16x16[3] = vlenc_predict_16x16_p_sse2;
    table->predict_4x4[0] = vlenc_predict_4x4_v_sse2;
    table->predict_4x4[1] = vlenc_predict_4x4_h_sse2;
    table->predict_4x4[2] = vlenc_predict_4x4_dc_sse2;
    // Index 10 is likewise past the nine coded 4x4 modes. Index 9 is not set here and keeps its
    // earlier form.
    table->predict_4x4[10] = vlenc_predict_4x4_dc_top_sse2;
    table->predict_4x4[3] = vlenc_predict_4x4_ddl_sse2;
    table->predict_4x4[4] = vlenc_predict_4x4_ddr_sse2;
    table->predict_4x4[5] = vlenc_predict_4x4_vr_sse2;
    table->predict_4x4[6] = vlenc_predict_4x4_hd_sse2;
    table->predict_4x4[7] = vlenc_predict_4x4_vl_sse2;
    table->predict_4x4[8] = vlenc_predict_4x4_hu_sse2;
    // Chroma modes are numbered differently from 16x16 luma, as in H.264: DC is 0 and vertical is
    // 2, so a luma mode number must not index this table.
    table->predict_chroma[0] = vlenc_predict_8x8c_dc_sse2;
    table->predict_chroma[1] = vlenc_predict_8x8c_h_sse2;
    table->predict_chroma[2] = vlenc_predict_8x8c_v_sse2;
    table->predict_chroma[4] = vlenc_predict_8x8c_dc_left_sse2;
    table->predict_chroma[5] = vlenc_predict_8x8c_dc_top_sse2;
    table->predict_chroma[3] = vlenc_predict_8x8c_p_sse2;
    // Only the directional modes 3 to 8 have vector forms; 8x8 modes 0 to 2 keep the earlier ones.
    table->predict_8x8[3] = vlenc_predict_8x8_ddl_sse2;
    table->predict_8x8[4] = vlenc_predict_8x8_ddr_sse2;
    table->predict_8x8[5] = vlenc_predict_8x8_vr_sse2;
    table->predict_8x8[6] = vlenc_predict_8x8_hd_sse2;
    table->predict_8x8[7] = vlenc_predict_8x8_vl_sse2;
    table->predict_8x8[8] = vlenc_predict_8x8_hu_sse2;
    // H.264 smooths the neighbouring samples before 8x8 luma prediction, which the 4x4 modes do
    // not do, hence a filter slot for this size alone.
    table->predict_8x8_filter = vlenc_predict_8x8_filter_sse2;
}

void x86sse2_InitDctFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuSse2) == 0) {
        return;
    }
    table->sub4x4_dct = vlenc_sub4x4_dct_sse2;
    table->sub8x8_dct = vlenc_sub8x8_dct_sse2;
    table->sub16x16_dct = vlenc_sub16x16_dct_sse2;
    table->sub8x8_dct8 = vlenc_sub8x8_dct8_sse2;
    table->sub16x16_dct8 = vlenc_sub16x16_dct8_sse2;
    table->add4x4_idct = vlenc_add4x4_idct_sse2;
    table->add8x8_idct = vlenc_add8x8_idct_sse2;
    table->add16x16_idct = vlenc_add16x16_idct_sse2;
    table->add8x8_idct8 = vlenc_add8x8_idct8_sse2;
    table->dct4x4dc = vlenc_dct4x4dc_sse2;
    table->idct4x4dc = vlenc_idct4x4dc_sse2;
    table->add16x16_idct_dc = vlenc_add16x16_idct_dc_sse2;
    table->add8x8_idct_dc = vlenc_add8x8_idct_dc_sse2;
    table->sub8x8_dct_dc = vlenc_sub8x8_dct_dc_sse2;
}

// Replaces four of the transform slots. The 4x4 forms, the 8x8 transforms (dct8) and the DC forms
// remain SSE2, so both sets must agree on coefficient layout: a block transformed by one may be
// rebuilt by the other.
void x86avx2_InitDctFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuAvx2) == 0) {
        return;
    }
    table->sub8x8_dct = vlenc_sub8x8_dct_avx2;
    table->sub16x16_dct = vlenc_sub16x16_dct_avx2;
    table->add8x8_idct = vlenc_add8x8_idct_avx2;
    table->add16x16_idct = vlenc_add16x16_idct_avx2;
}

// Both slots get the frame scan order, not the field one. There is no AVX2 pass for this family.
void x86sse2_InitZigzagFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuSse2) == 0) {
        return;
    }
    table->zigzag_scan_4x4 = vlenc_zigzag_scan_4x4_frame_sse2;
    table->zigzag_scan_8x8 = vlenc_zigzag_scan_8x8_frame_sse2;
}

void x86sse2_InitQuantFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuSse2) == 0) {
        return;
    }
    table->quant_4x4 = vlenc_quant_4x4_sse2;
    table->quant_8x8 = vlenc_quant_8x8_sse2;
    table->quant_4x4x4 = vlenc_quant_4x4x4_sse2;
    table->quant_4x4_dc = vlenc_quant_4x4_dc_sse2;
    table->quant_2x2_dc = vlenc_quant_2x2_dc_sse2;
    table->dequant_4x4 = vlenc_dequant_4x4_sse2;
    table->dequant_8x8 = vlenc_dequant_8x8_sse2;
    table->dequant_4x4_dc = vlenc_dequant_4x4_dc_sse2;
    table->decimate_score15 = vlenc_decimate_score15_sse2;
    table->decimate_score16 = vlenc_decimate_score16_sse2;
}

// Only the form for four 4x4 blocks is replaced; single blocks, DC, dequantisation and the
// decimation scores stay with SSE2.
void x86avx2_InitQuantFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuAvx2) == 0) {
        return;
    }
    table->quant_4x4x4 = vlenc_quant_4x4x4_avx2;
}

void x86sse2_InitDeblockFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuSse2) == 0) {
        return;
    }
    table->deblock_h_luma = vlenc_deblock_h_luma_sse2;
    table->deblock_v_luma = vlenc_deblock_v_luma_sse2;
    table->deblock_h_chroma = vlenc_deblock_h_chroma_sse2;
    table->deblock_v_chroma = vlenc_deblock_v_chroma_sse2;
    table->deblock_h_luma_intra = vlenc_deblock_h_luma_intra_sse2;
    table->deblock_v_luma_intra = vlenc_deblock_v_luma_intra_sse2;
    table->deblock_h_chroma_intra = vlenc_deblock_h_chroma_intra_sse2;
    table->deblock_v_chroma_intra = vlenc_deblock_v_chroma_intra_sse2;
}

// Covers the same eight slots as the SSE2 deblocking pass, so with both bits set none of the SSE2
// deblocking forms remains in the table.
void x86avx2_InitDeblockFxn(KernelTable *table, uint32_t cpuFlags)
{
    if ((cpuFlags & kRtcCpuAvx2) == 0) {
        return;
    }
    table->deblock_h_luma = vlenc_deblock_h_luma_avx2;
    table->deblock_v_luma = vlenc_deblock_v_luma_avx2;
    table->deblock_h_luma_intra = vlenc_deblock_h_luma_intra_avx2;
    table->deblock_v_luma_intra = vlenc_deblock_v_luma_intra_avx2;
    table->deblock_h_chroma = vlenc_deblock_h_chroma_avx2;
    table->deblock_v_chroma = vlenc_deblock_v_chroma_avx2;
    table->deblock_h_chroma_intra = vlenc_deblock_h_chroma_intra_avx2;
    table->deblock_v_chroma_intra = vlenc_deblock_v_chroma_intra_avx2;
}

#else

// One empty function for each pass defined above, with the same signature. A new pass needs its
// stub here too, or a caller would fail to link in builds without SSE2.
void x86sse2_InitPixelMcFxn(KernelTable *, uint32_t) {}
void x86sse2_InitPixelFxn(KernelTable *, uint32_t) {}
void x86sse2_InitPredictFxn(KernelTable *, uint32_t) {}
void x86sse2_InitDctFxn(KernelTable *, uint32_t) {}
void x86sse2_InitZigzagFxn(KernelTable *, uint32_t) {}
void x86sse2_InitQuantFxn(KernelTable *, uint32_t) {}
void x86sse2_InitDeblockFxn(KernelTable *, uint32_t) {}
void x86avx2_InitPixelMcFxn(KernelTable *, uint32_t) {}
void x86avx2_InitPixelFxn(KernelTable *, uint32_t) {}
void x86avx2_InitDctFxn(KernelTable *, uint32_t) {}
void x86avx2_InitDeblockFxn(KernelTable *, uint32_t) {}
void x86avx2_InitQuantFxn(KernelTable *, uint32_t) {}

#endif

}  // namespace dodada::h264
