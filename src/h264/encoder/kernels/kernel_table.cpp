// The portable initialisers of the kernel table and the two-pass fill (see
// kernel_table.h).
#include "h264/encoder/kernels/kernel_table.h"

#include "h264/common/dct.h"
#include "h264/encoder/kernels/zigzag.h"
#include "support/rtc_codec_cpu.h"

namespace dodada::h264 {

// Fills the table of function pointers through which pixel comparison, prediction, transform,
// quantisation, deblocking and motion compensation are called. The portable functions go in first,
// group by group; then the SSE2 initialisers and after them the AVX2 ones receive the detected CPU
// flags and can overwrite entries. A later write wins, so this order decides which version runs,
// and a slot the vector passes leave alone keeps its portable function. The portable initialisers
// take a flags argument only to share a signature and do not read it.
void InitPredictFxn(KernelTable *table, uint32_t)
{
    for (int i = 0; i < 7; i++) {
        table->predict_16x16[i] = kPredict16x16C[i];
        table->predict_chroma[i] = kPredictChromaC[i];
    }
    for (int i = 0; i < 12; i++) {
        table->predict_4x4[i] = kPredict4x4C[i];
        table->predict_8x8[i] = kPredict8x8C[i];
    }
    table->predict_8x8_filter = predict_8x8_filter_c;
}

void InitPixelFxn(KernelTable *table, uint32_t)
{
    // The position in these seven-entry arrays is the block size, from 16x16 at 0 through 8x8 at 3
    // to 4x4 at 6. All the arrays here must keep the same order, since a single index picks the
    // size in each table.
    const PixelCmpFxn sad[7] = {VL264E_SAD_16x16, VL264E_SAD_16x8, VL264E_SAD_8x16, VL264E_SAD_8x8,
                                VL264E_SAD_8x4,   VL264E_SAD_4x8,  VL264E_SAD_4x4};
    const PixelCmpFxn satd[7] = {VL264E_SATD4_16x16, VL264E_SATD4_16x8, VL264E_SATD4_8x16, VL264E_SATD4_8x8,
                                 VL264E_SATD4_8x4,   VL264E_SATD4_4x8,  VL264E_SATD4_4x4};
    const PixelCmpFxn ssd[7] = {VL264E_SSD_16x16, VL264E_SSD_16x8, VL264E_SSD_8x16, VL264E_SSD_8x8,
                                VL264E_SSD_8x4,   VL264E_SSD_4x8,  VL264E_SSD_4x4};
    // The M3 kernels take three candidates in a call and the M4 kernels four, with the same size
    // order as the single comparisons.
    const PixelCmpX3Fxn sadX3[7] = {VL264E_SAD_16x16_M3, VL264E_SAD_16x8_M3, VL264E_SAD_8x16_M3, VL264E_SAD_8x8_M3,
                                    VL264E_SAD_8x4_M3,   VL264E_SAD_4x8_M3,  VL264E_SAD_4x4_M3};
    const PixelCmpX3Fxn satdX3[7] = {VL264E_SATD_16x16_M3, VL264E_SATD_16x8_M3, VL264E_SATD_8x16_M3,
                                     VL264E_SATD_8x8_M3,   VL264E_SATD_8x4_M3,  VL264E_SATD_4x8_M3,
                                     VL264E_SATD_4x4_M3};
    const PixelCmpX4Fxn sadX4[7] = {VL264E_SAD_16x16_M4, VL264E_SAD_16x8_M4, VL264E_SAD_8x16_M4, VL264E_SAD_8x8_M4,
                                    VL264E_SAD_8x4_M4,   VL264E_SAD_4x8_M4,  VL264E_SAD_4x4_M4};
    const PixelCmpX4Fxn satdX4[7] = {VL264E_SATD_16x16_M4, VL264E_SATD_16x8_M4, VL264E_SATD_8x16_M4,
                                     VL264E_SATD_8x8_M4,   VL264E_SATD_8x4_M4,  VL264E_SATD_4x8_M4,
                                     VL264E_SATD_4x4_M4};
    for (int i = 0; i < 7; i++) {
        table->sad[i] = sad[i];
        // Both SAD slots get the same function here, so they give equal results unless a vector
        // pass replaces one of them.
        table->sad2[i] = sad[i];
        table->satd[i] = satd[i];
        table->ssd[i] = ssd[i];
        table->sad_x3[i] = sadX3[i];
        table->satd_x3[i] = satdX3[i];
        table->sad_x4[i] = sadX4[i];
        table->satd_x4[i] = satdX4[i];
    }
    // An 8x8 transform needs at least 8 samples each way, so only four sizes exist. They match the
    // first four positions above: index 3 is 8x8 in both.
    table->sa8d[0] = VL264E_SATD8_16x16;
    table->sa8d[1] = VL264E_SATD8_16x8;
    table->sa8d[2] = VL264E_SATD8_8x16;
    table->sa8d[3] = VL264E_SATD8_8x8;
    // The order differs from the block sizes above: 0 is 16x16, 1 is 8x8, 2 is chroma and 3 is
    // 4x4. Index 1 would mean 16x8 in the sad array, so the two kinds of index must not be mixed.
    table->intra_sad_x3[0] = IPredict_V_H_DC_SAD_16x16_M3;
    table->intra_sad_x3[1] = IPredict_V_H_DC_SAD_8x8_M3;
    table->intra_sad_x3[2] = IPredict_V_H_DC_SAD_Chroma_M3;
    table->intra_sad_x3[3] = IPredict_V_H_DC_SAD_4x4_M3;
    // Same order as the SAD row, so a caller can change the metric and keep the index.
    table->intra_satd_x3[0] = IPredict_V_H_DC_SATD_16x16_M3;
    table->intra_satd_x3[1] = IPredict_V_H_DC_SATD_8x8_M3;
    table->intra_satd_x3[2] = IPredict_V_H_DC_SATD_Chroma_M3;
    table->intra_satd_x3[3] = IPredict_V_H_DC_SATD_4x4_M3;
    table->var[0] = PixelVar16x16;
    table->var[1] = PixelVar8x8;
    table->hist_check_16x16 = PixelHistCheck16x16;
    table->var2_8x8 = VL264E_pixel_var2_8x8;
}

void InitDctFxn(KernelTable *table, uint32_t)
{
    // The slots ending in dct8 use the 8x8 transform and the others the 4x4 one. Coefficients must
    // return through the add function of the same kind: sub8x8_dct pairs with add8x8_idct, and
    // sub8x8_dct8 with add8x8_idct8.
    table->sub4x4_dct = VL264E_SubDct4x4K4;
    table->sub8x8_dct = VL264E_SubDct8x8K4;
    table->sub16x16_dct = VL264E_SubDct16x16K4;
    table->sub8x8_dct8 = VL264E_SubDct8x8K8;
    table->sub16x16_dct8 = VL264E_SubDct16x16K8;
    table->add4x4_idct = VL264E_AddIDct4x4K4;
    table->add8x8_idct = VL264E_AddIDct8x8K4;
    table->add16x16_idct = VL264E_AddIDct16x16K4;
    table->add8x8_idct8 = VL264E_AddIDct8x8K8;
    table->add16x16_idct8 = VL264E_AddIDct16x16K8;
    table->dct2x2dc = VL264E_Dct2x2Dc;
    table->dct4x4dc = VL264E_Dct4x4Dc;
    table->idct4x4dc = VL264E_IDct4x4Dc;
    table->add16x16_idct_dc = VL264E_add16x16_idct_dc;
    table->add8x8_idct_dc = VL264E_add8x8_idct_dc;
    table->sub8x8_dct_dc = SubDct8x8Dc;
}

void InitZigzagFxn(KernelTable *table, uint32_t)
{
    // Only frame scans are stored. The AC variant serves blocks whose DC coefficient is coded
    // separately, which leaves 15 of the 16 coefficients.
    table->zigzag_scan_4x4 = VL264E_ZigzagScan4x4Frame;
    table->zigzag_scan_8x8 = VL264E_ZigzagScan8x8Frame;
    table->zigzag_scan_4x4_ac = VL264E_ZigzagScan4x4AcFrame;
    table->zigzag_scan_2x2_dc = VL264E_ZigzagScan2x2DcFrame;
}

void InitQuantFxn(KernelTable *table, uint32_t)
{
    table->quant_4x4 = VL264E_Quant4x4;
    table->quant_8x8 = VL264E_Quant8x8;
    table->quant_4x4x4 = Quant4x4x4;
    table->quant_4x4_dc = VL264E_Quant4x4Dc;
    table->quant_2x2_dc = VL264E_Quant2x2Dc;
    table->dequant_4x4 = VL264E_Dequant4x4;
    table->dequant_8x8 = VL264E_Dequant8x8;
    table->dequant_4x4_dc = VL264E_Dequant4x4Dc;
    table->dequant_2x2_dc = VL264E_Dequant2x2Dc;
    // The number is the count of coefficients scored: 15 for a 4x4 block without its DC, 16 for a
    // full one and 64 for an 8x8 block.
    table->decimate_score15 = DecimateScore15;
    table->decimate_score16 = DecimateScore16;
    table->decimate_score64 = DecimateScore64;
    table->float_log2 = FloatLog2f_c;
    table->optimize_chroma_2x2_dc = optimize_chroma_2x2_dc_c;
    // The coeff_last table by block category is a constant of the library
    // (quant.h): nothing is written to it here, so encoders created on
    // several threads at once share it without a race.
}

void InitDeblockFxn(KernelTable *table, uint32_t)
{
    table->deblock_h_luma = FilterNormalLumaH;
    table->deblock_v_luma = FilterNormalLumaV;
    table->deblock_h_chroma = FilterNormalChromaH;
    table->deblock_v_chroma = FilterNormalChromaV;
    // The intra slots hold the strong filters. H.264 applies these at boundary strength 4, found
    // on macroblock edges that touch intra blocks; strengths 1 to 3 use the normal filters.
    table->deblock_h_luma_intra = FilterStrongLumaH;
    table->deblock_v_luma_intra = FilterStrongLumaV;
    table->deblock_h_chroma_intra = FilterStrongChromaH;
    table->deblock_v_chroma_intra = FilterStrongChromaV;
}

void InitPixelMcFxn(KernelTable *table, uint32_t)
{
    // The first seven sizes follow the order of the comparison arrays. The last three are needed
    // for 4:2:0 chroma, which halves each side: an 8x4 luma partition has a 4x2 chroma block, and
    // a 4x4 one has 2x2.
    const PixelAvgFxn avg[10] = {PixelWAvg16x16, PixelWAvg16x8, PixelWAvg8x16, PixelWAvg8x8, PixelWAvg8x4,
                                 PixelWAvg4x8,   PixelWAvg4x4,  PixelWAvg4x2,  PixelWAvg2x4, PixelWAvg2x2};
    for (int i = 0; i < 10; i++) {
        table->avg[i] = avg[i];
    }
    // Indexed by width, not by the block size order: 0 is 16, 1 is 8 and 2 is 4. Index 3 repeats
    // the 16-wide copy.
    table->copy[0] = BlockCopyW16;
    table->copy[1] = BlockCopyW8;
    table->copy[2] = BlockCopyW4;
    table->copy[3] = BlockCopyW16;
    table->mc_chroma = McChroma;
    table->hpel_filter = HPelFilter;
    table->mc_hor_ver20 = McHorVer20_c;
    table->mc_hor_ver02 = McHorVer02_c;
    table->mc_hor_ver22 = McHorVer22_c;
    table->frame_init_lowres_core = DownSampleLowres;
    table->store_interleave_chroma = StoreInterleaveCbCr;
    table->load_deinterleave_chroma_fenc = LoadDeinterleaveChromaFenc;
    table->load_deinterleave_chroma_fdec = LoadDeinterleaveChromaFdec;
    table->memcpy_aligned = MemcpyAligned;
    table->memzero_aligned = MemzeroAligned;
    // These two are inverses and must agree on the order of the two chroma samples; replacing one
    // means checking the other.
    table->plane_copy_interleave = Interleave;
    table->plane_copy_deinterleave = Deinterleave;
}

namespace {

// Shared by both entry points, which differ only in the line they log.
void InitArch(KernelArchState *state, const KernelArchLog *log, const char *line)
{
    KernelTable *t = &state->kernels;
    InitPredictFxn(t, state->cpuFlags);
    InitPixelFxn(t, state->cpuFlags);
    InitDctFxn(t, state->cpuFlags);
    InitZigzagFxn(t, state->cpuFlags);
    InitQuantFxn(t, state->cpuFlags);
    InitDeblockFxn(t, state->cpuFlags);
    InitPixelMcFxn(t, state->cpuFlags);
    state->cpuFlags = 0;
    // A fixed value, whatever the CPU detection below finds. Pre-analysis creation reads it for
    // its plane layout, so it must be set before any buffers are sized.
    state->alignment = 16;
    // Logging is optional: a null record or a null function skips it. The line goes through a %s
    // format, so a percent sign in it would print as text.
    if (log != nullptr && log->LogFxn != nullptr) {
        log->LogFxn(log->pUserData, 2, "%s", line);
    }
    // The flags field stays 0 (what the context reports); the vector pass
    // takes the detected sets.
    const uint32_t cpu = RtcCodecCpuFlags();
    // SSE2 goes before AVX2 so that the wider versions replace the narrower ones where both
    // provide a function.
    x86sse2_InitPixelMcFxn(t, cpu);
    x86sse2_InitPixelFxn(t, cpu);
    x86sse2_InitPredictFxn(t, cpu);
    x86sse2_InitDctFxn(t, cpu);
    x86sse2_InitZigzagFxn(t, cpu);
    x86sse2_InitQuantFxn(t, cpu);
    x86sse2_InitDeblockFxn(t, cpu);
    // There is no AVX2 initialiser for prediction or zigzag here, so those groups keep what the
    // SSE2 or portable pass stored.
    x86avx2_InitPixelMcFxn(t, cpu);
    x86avx2_InitPixelFxn(t, cpu);
    x86avx2_InitDctFxn(t, cpu);
    x86avx2_InitDeblockFxn(t, cpu);
    x86avx2_InitQuantFxn(t, cpu);
}

}  // namespace

void VL264E_InitArch(KernelArchState *state, const KernelArchLog *log)
{
    InitArch(state, log, "------------- enable ENC NEON asm --------------\n");
}

// Gives the same table and the same state as VL264E_InitArch; a change in InitArch therefore
// reaches the encoder and pre-analysis alike.
void VL264PreA_InitArch(KernelArchState *state, const KernelArchLog *log)
{
    InitArch(state, log, "-------------- enable ENC NEON asm --------------\n");
}

}  // namespace dodada::h264
