// The encoder's kernel table: every pixel operation of the encoder is one
// indirect call through a slot of the KernelTable inside its context. The
// table is filled once, when the context is created: first every slot with
// its portable kernel, then the slots that have a vector form for this
// processor (SSE2 on x86-64, then AVX2 where the processor and the system
// have it) with that form, which gives the same results.
#ifndef DODADA_H264_ENCODER_KERNELS_KERNEL_TABLE_H
#define DODADA_H264_ENCODER_KERNELS_KERNEL_TABLE_H

#include "h264/common/deblock.h"
#include "h264/common/kernel_common.h"
#include "h264/encoder/kernels/mc.h"
#include "h264/encoder/kernels/mv_cost.h"
#include "h264/encoder/kernels/pixel.h"
#include "h264/common/predict.h"
#include "h264/encoder/kernels/quant.h"

#include <cstdint>

namespace dodada::h264 {

using SubDct4x4Fxn = void (*)(int16_t dct[16], const uint8_t *fenc, const uint8_t *fdec);
using SubDct4x4GroupFxn = void (*)(int16_t (*dct)[16], const uint8_t *fenc, const uint8_t *fdec);
using SubDct8x8GroupFxn = void (*)(int16_t (*dct)[64], const uint8_t *fenc, const uint8_t *fdec);
using AddIdct4x4Fxn = void (*)(uint8_t *fdec, int16_t dct[16]);
using AddIdct4x4GroupFxn = void (*)(uint8_t *fdec, int16_t (*dct)[16]);
using AddIdct8x8GroupFxn = void (*)(uint8_t *fdec, int16_t (*dct)[64]);
using DcTransformFxn = void (*)(int16_t *dc);
using AddIdctDcFxn = void (*)(uint8_t *fdec, int16_t *dc);
using SubDctDcFxn = void (*)(int16_t dc[4], const uint8_t *fenc, const uint8_t *fdec);
using ZigzagFxn = void (*)(int16_t *level, const int16_t *dct);
using QuantFxn = int (*)(int16_t *dct, const uint16_t *mf, const uint16_t *bias);
using Quant4x4x4Fxn = int (*)(int16_t (*dct)[16], const uint16_t *mf, const uint16_t *bias);
using QuantDcFxn = int (*)(int16_t *dct, int mf, int bias);
using Dequant4x4Fxn = void (*)(int16_t *dct, const int (*dequant)[16], int qp);
using Dequant8x8Fxn = void (*)(int16_t *dct, const int (*dequant)[64], int qp);
using DecimateFxn = int (*)(const int16_t *level);
using OptimizeChromaDcFxn = int (*)(int16_t dct[4], int dequantMf);

// Slots in declaration order, by the initialiser that fills them; the
// groups (PredictFxn, PixelFxn, DctFxn, ZigzagFxn, QuantFxn, PixelMcFxn,
// DeblockFxn, each filled by Init<group>) are interleaved as marked. Size
// index of the per-size arrays: 0 16x16, 1 16x8, 2 8x16, 3 8x8, 4 8x4,
// 5 4x8, 6 4x4 (avg adds 7 4x2, 8 2x4, 9 2x2).
struct KernelTable {
    // PredictFxn group
    PredictFxn predict_16x16[7];   // V, H, DC, P, DC_LEFT, DC_TOP, DC_128
    PredictFxn predict_4x4[12];    // V, H, DC, DDL, DDR, VR, HD, VL, HU, DC_LEFT, DC_TOP, DC_128
    PredictFxn predict_chroma[7];  // DC, H, V, P, DC_LEFT, DC_TOP, DC_128
    Predict8x8Fxn predict_8x8[12];
    Predict8x8FilterFxn predict_8x8_filter;
    // PixelFxn group
    PixelCmpFxn sad[7];
    PixelCmpFxn sad2[7];
    PixelCmpFxn satd[7];
    PixelCmpFxn sa8d[4];  // 16x16, 16x8, 8x16, 8x8
    PixelCmpFxn ssd[7];
    PixelCmpX3Fxn sad_x3[7];
    PixelCmpX3Fxn satd_x3[7];
    PixelCmpX3Fxn cmp_x3[7];  // filled by the analysis set-up
    PixelCmpX4Fxn sad_x4[7];
    PixelCmpX4Fxn satd_x4[7];
    PixelCmpX4Fxn cmp_x4[7];            // filled by the analysis set-up
    IntraCmpX3Fxn intra_sad_x3[4];      // 16x16, 8x8, chroma, 4x4
    IntraCmpX3Fxn intra_satd_x3[4];
    IntraCmpX3Fxn intra_cmp_x3[4];      // filled by the analysis set-up
    PixelVarFxn var[2];                 // 16x16, 8x8
    HistCheckFxn hist_check_16x16;
    // DctFxn group
    SubDct4x4Fxn sub4x4_dct;
    SubDct4x4GroupFxn sub8x8_dct;
    SubDct4x4GroupFxn sub16x16_dct;
    SubDct4x4Fxn sub8x8_dct8;
    SubDct8x8GroupFxn sub16x16_dct8;
    AddIdct4x4Fxn add4x4_idct;
    AddIdct4x4GroupFxn add8x8_idct;
    AddIdct4x4GroupFxn add16x16_idct;
    AddIdct4x4Fxn add8x8_idct8;
    AddIdct8x8GroupFxn add16x16_idct8;
    DcTransformFxn dct2x2dc;
    DcTransformFxn dct4x4dc;
    DcTransformFxn idct4x4dc;
    AddIdctDcFxn add16x16_idct_dc;
    AddIdctDcFxn add8x8_idct_dc;
    SubDctDcFxn sub8x8_dct_dc;
    // ZigzagFxn group
    ZigzagFxn zigzag_scan_4x4;
    ZigzagFxn zigzag_scan_8x8;
    ZigzagFxn zigzag_scan_4x4_ac;
    ZigzagFxn zigzag_scan_2x2_dc;
    // QuantFxn group
    QuantFxn quant_4x4;
    QuantFxn quant_8x8;
    Quant4x4x4Fxn quant_4x4x4;
    QuantDcFxn quant_4x4_dc;
    QuantDcFxn quant_2x2_dc;
    Dequant4x4Fxn dequant_4x4;
    Dequant8x8Fxn dequant_8x8;
    Dequant4x4Fxn dequant_4x4_dc;
    Dequant4x4Fxn dequant_2x2_dc;
    DecimateFxn decimate_score15;
    DecimateFxn decimate_score16;
    DecimateFxn decimate_score64;
    // PixelMcFxn group
    PixelAvgFxn avg[10];
    BlockCopyFxn copy[4];  // 16, 8, 4, 16 wide
    McChromaFxn mc_chroma;
    HpelFilterFxn hpel_filter;
    McHpelFxn mc_hor_ver20;
    McHpelFxn mc_hor_ver02;
    McHpelFxn mc_hor_ver22;
    LowresFxn frame_init_lowres_core;
    StoreInterleaveFxn store_interleave_chroma;
    LoadDeinterleaveFxn load_deinterleave_chroma_fenc;
    LoadDeinterleaveFxn load_deinterleave_chroma_fdec;
    MemcpyFxn memcpy_aligned;
    MemzeroFxn memzero_aligned;
    // DeblockFxn group
    DeblockFxn deblock_h_luma;
    DeblockFxn deblock_v_luma;
    DeblockFxn deblock_h_chroma;
    DeblockFxn deblock_v_chroma;
    DeblockIntraFxn deblock_h_luma_intra;
    DeblockIntraFxn deblock_v_luma_intra;
    DeblockIntraFxn deblock_h_chroma_intra;
    DeblockIntraFxn deblock_v_chroma_intra;
    // PixelMcFxn group
    PlaneInterleaveFxn plane_copy_interleave;
    PlaneDeinterleaveFxn plane_copy_deinterleave;
    // QuantFxn group
    FloatLog2Fxn float_log2;
    // PixelFxn group
    Var2Fxn var2_8x8;
    // QuantFxn group
    OptimizeChromaDcFxn optimize_chroma_2x2_dc;
};

// The portable initialisers; the flags argument is accepted and ignored.
void InitPredictFxn(KernelTable *table, uint32_t cpuFlags);
void InitPixelFxn(KernelTable *table, uint32_t cpuFlags);
void InitDctFxn(KernelTable *table, uint32_t cpuFlags);
void InitZigzagFxn(KernelTable *table, uint32_t cpuFlags);
void InitQuantFxn(KernelTable *table, uint32_t cpuFlags);
void InitDeblockFxn(KernelTable *table, uint32_t cpuFlags);
void InitPixelMcFxn(KernelTable *table, uint32_t cpuFlags);

// The vector initialisers of this build: each overwrites exactly the slots
// that have a vector form of its set, when cpuFlags (RtcCodecCpuFlags bits)
// has that set, and leaves the others (no-ops on a processor without vector
// forms). The AVX2 ones run after the SSE2 ones.
void x86sse2_InitPixelMcFxn(KernelTable *table, uint32_t cpuFlags);
void x86sse2_InitPixelFxn(KernelTable *table, uint32_t cpuFlags);
void x86sse2_InitPredictFxn(KernelTable *table, uint32_t cpuFlags);
void x86sse2_InitDctFxn(KernelTable *table, uint32_t cpuFlags);
void x86sse2_InitZigzagFxn(KernelTable *table, uint32_t cpuFlags);
void x86sse2_InitQuantFxn(KernelTable *table, uint32_t cpuFlags);
void x86sse2_InitDeblockFxn(KernelTable *table, uint32_t cpuFlags);
void x86avx2_InitPixelMcFxn(KernelTable *table, uint32_t cpuFlags);
void x86avx2_InitPixelFxn(KernelTable *table, uint32_t cpuFlags);
void x86avx2_InitDctFxn(KernelTable *table, uint32_t cpuFlags);
void x86avx2_InitDeblockFxn(KernelTable *table, uint32_t cpuFlags);
void x86avx2_InitQuantFxn(KernelTable *table, uint32_t cpuFlags);

// The part of an encoder or pre-analysis context that the table fill
// touches (the contexts embed it), and what it needs of the creation
// record: the host's log callback and its user data.
using VL264LogFxn = void (*)(void *userData, int level, const char *format, ...);

struct KernelArchState {
    KernelTable kernels;
    uint32_t cpuFlags;   // processor flags: 0, consulted by no initialiser
    uint32_t alignment;  // 16
};

struct KernelArchLog {
    void *pUserData;
    VL264LogFxn LogFxn;
};

// Portable pass, flags 0 and alignment 16, one level-2 log line, vector
// pass with the sets RtcCodecCpuFlags reports (none with
// DODADA_CODEC_C_KERNELS set: the table keeps its portable kernels). The two
// differ only in the log text.
void VL264E_InitArch(KernelArchState *state, const KernelArchLog *log);
void VL264PreA_InitArch(KernelArchState *state, const KernelArchLog *log);

}  // namespace dodada::h264

#endif
