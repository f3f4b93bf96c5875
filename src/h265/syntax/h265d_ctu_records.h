// Records of one coding tree unit as the parse fills them and the
// reconstruction reads them: the CTU record with its position, its
// neighbourhood, the packed coefficient buffer and the CU, PU and TU
// records in parse order.
#ifndef DODADA_H265_SYNTAX_H265D_CTU_RECORDS_H
#define DODADA_H265_SYNTAX_H265D_CTU_RECORDS_H

#include <cstdint>

#include "h265/syntax/h265d_cabac_engine.h"
#include "h265/syntax/h265d_palette.h"

namespace dodada::h265dec {

constexpr int kMaxCtuCus = 64;
constexpr int kMaxCtuTus = 256;
constexpr int kCtuLumaCoeffs = 4096;
constexpr int kCtuChromaCoeffs = 1024;

enum H265D_CU_PRED_MODE { MODE_INTER = 0, MODE_INTRA = 1, MODE_SKIP = 2, MODE_PALETTE = 3 };

struct H265D_PU_INFO {
    int32_t merge_flag;
    int32_t merge_idx;
    int32_t inter_pred_idc;
    int32_t ref_idx_l0;
    int32_t ref_idx_l1;
    int32_t mvp_l0_flag;
    int32_t mvp_l1_flag;
    int16_t mvd_l0[2];
    int16_t mvd_l1[2];
};

struct H265D_CU_INFO {
    int32_t x0;
    int32_t y0;
    uint8_t log2CbSize;
    uint8_t cu_transquant_bypass_flag;
    uint8_t cu_skip_flag;
    uint8_t rqt_root_cbf;
    uint8_t pcm_flag;
    int32_t CuPredMode;
    int32_t PartMode;
    int32_t aiLumaMode[4];
    int32_t iChromaMode;
    int32_t iQpY;  // Qp'Y, Qp'Cb, Qp'Cr
    int32_t iQpCb;
    int32_t iQpCr;
    int32_t iTuCount;
    int32_t iPuCount;
    H265D_PU_INFO astPu[4];
};

struct H265D_TU_INFO {
    int32_t x0;
    int32_t y0;
    int32_t aiNonZeroEnd[3];
    int32_t iCoeffOffset;  // luma offset; the chroma areas at a quarter of it
    uint8_t log2TrafoSize;
    uint8_t cbf_cb;
    uint8_t cbf_cr;
    uint8_t cbf_luma;
    uint8_t aucTransformSkip[3];
};

struct H265D_CTU_INFO {
    int32_t iCtbX;  // in CTBs
    int32_t iCtbY;
    int32_t x;  // in luma samples
    int32_t y;
    int32_t Log2MinCbSizeY;
    int32_t Log2MinTbSizeY;
    int32_t CtbLog2SizeY;
    int32_t CtbSizeY;
    int32_t iChromaCtbWidth;
    int32_t iChromaCtbHeight;
    int32_t end_of_slice_segment_flag;
    int32_t iCuCount;
    int32_t iTuCount;
    int32_t iTileLeftX;
    int32_t iTileRightX;
    int32_t iBottomY;
    uint8_t bAboveAvail;
    uint8_t bLeftAvail;
    uint8_t bAboveLeftAvail;
    uint8_t bAboveRightAvail;
    uint8_t bLeftOtherTile;
    uint8_t bLeftOtherSlice;
    uint8_t bAboveOtherTile;
    uint8_t bAboveOtherSlice;
    int16_t asCoeff[kCtuLumaCoeffs + 2 * kCtuChromaCoeffs];
    H265D_CU_INFO astCu[kMaxCtuCus];
    H265D_TU_INFO astTu[kMaxCtuTus];
};

constexpr int kInterPredBlock = 64 * 64;

// The decoding context of the slice data: the CABAC engine, the CTU record
// it fills, the 16-bit scratch blocks of inter prediction (row stride 64),
// the palette predictor with its store for the start of the next wavefront
// row and the palette data of the CU being decoded. The instance has one;
// with row threads each thread has one more (h265d_row_worker).
struct H265D_SLICE_CONTEXT {
    H265D_CABAC stCabac;
    // The record the parse fills: stCtu on one thread; with row threads the
    // thread's record of the CTU in its run, which its reconstruction reads
    // later (a record is some 34 KB: no copy per CTU).
    H265D_CTU_INFO *pstCtu;
    H265D_CTU_INFO stCtu;
    int16_t asInterPredBuf[4][kInterPredBlock];
    H265D_PALETTE_PRED stPalettePred;
    H265D_PALETTE_PRED stPaletteWppStore;
    H265D_PALETTE_CU stPaletteCu;
};

}  // namespace dodada::h265dec

#endif
