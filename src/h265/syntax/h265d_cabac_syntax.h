// Syntax elements of the H.265 slice data over the CABAC engine: the
// binarisation and context slot of each element (slots as laid out in the
// initialisation table), the motion vector difference with its 16-bit
// bounds, the luma intra mode from the most probable modes, and the QP
// derivation from the predicted QP. Neighbour conditions (condL, condA) and
// the maps they come from belong to the coding-tree parser, which passes
// them in.
#ifndef DODADA_H265_SYNTAX_H265D_CABAC_SYNTAX_H
#define DODADA_H265_SYNTAX_H265D_CABAC_SYNTAX_H

#include <cstdint>

#include "dodada/vl265_decoder.h"
#include "h265/syntax/h265d_cabac_engine.h"

namespace dodada::h265dec {

// Context slots.
enum H265D_CTX_SLOT {
    CTX_SAO_MERGE = 0,
    CTX_SAO_TYPE = 1,
    CTX_SPLIT_CU = 2,
    CTX_TRANSQUANT_BYPASS = 5,
    CTX_CU_SKIP = 6,
    CTX_CU_QP_DELTA = 9,
    CTX_PALETTE_MODE = 11,
    CTX_PRED_MODE = 12,
    CTX_PART_MODE = 13,
    CTX_PREV_INTRA_LUMA = 17,
    CTX_INTRA_CHROMA = 18,
    CTX_MERGE_FLAG = 20,
    CTX_MERGE_IDX = 21,
    CTX_INTER_PRED_IDC = 22,
    CTX_REF_IDX = 27,
    CTX_MVD_GREATER0 = 31,
    CTX_MVD_GREATER1 = 34,
    CTX_MVP_FLAG = 35,
    CTX_RQT_ROOT_CBF = 36,
    CTX_SPLIT_TRANSFORM = 37,
    CTX_CBF_LUMA = 40,
    CTX_CBF_CHROMA = 42,
    CTX_TRANSFORM_SKIP = 46,
    CTX_LAST_X_PREFIX = 48,
    CTX_LAST_Y_PREFIX = 66,
    CTX_PALETTE_RUN_PREFIX = 160,  // 8 slots
    CTX_PALETTE_COPY_ABOVE = 168,  // both copy-above flags
    CTX_PALETTE_TRANSPOSE = 169,
};

enum H265D_PART_MODE {
    PART_2Nx2N = 0,
    PART_2NxN = 1,
    PART_Nx2N = 2,
    PART_NxN = 3,
    PART_2NxnU = 4,
    PART_2NxnD = 5,
    PART_nLx2N = 6,
    PART_nRx2N = 7,
};

enum H265D_INTER_PRED { PRED_L0 = 0, PRED_L1 = 1, PRED_BI = 2 };

int32_t decode_sao_merge_flag(H265D_CABAC *c);
int32_t decode_sao_type_idx(H265D_CABAC *c);
int32_t decode_sao_offset_abs(H265D_CABAC *c, int32_t bitDepth);
int32_t decode_sao_offset_sign(H265D_CABAC *c);
int32_t decode_sao_band_position(H265D_CABAC *c);
int32_t decode_sao_eo_class(H265D_CABAC *c);
int32_t decode_split_coding_unit_flag(H265D_CABAC *c, int32_t condL, int32_t condA);
int32_t decode_cu_transquant_bypass_flag(H265D_CABAC *c);
int32_t decode_cu_skip_flag(H265D_CABAC *c, int32_t condL, int32_t condA);
int32_t decode_pred_mode_flag(H265D_CABAC *c);
int32_t decode_palette_mode_flag(H265D_CABAC *c);
// intra: CuPredMode is MODE_INTRA; atMinSize: log2CbSize equals MinCbLog2SizeY.
int32_t decode_part_mode(H265D_CABAC *c, int32_t intra, int32_t atMinSize, int32_t log2CbSize, int32_t ampEnabled);
int32_t decode_prev_intra_luma_pred_flag(H265D_CABAC *c);
int32_t decode_mpm_idx(H265D_CABAC *c);
int32_t decode_rem_intra_luma_pred_mode(H265D_CABAC *c);
int32_t decode_intra_chroma_pred_mode(H265D_CABAC *c);
int32_t decode_merge_flag(H265D_CABAC *c);
int32_t decode_merge_idx(H265D_CABAC *c, int32_t maxNumMergeCand);
int32_t decode_inter_pred_idc(H265D_CABAC *c, int32_t nPbW, int32_t nPbH, int32_t cqtDepth);
int32_t decode_ref_idx_lx(H265D_CABAC *c, int32_t numRefIdxActive);
int32_t decode_abs_mvd_greater0_flag(H265D_CABAC *c);
int32_t decode_abs_mvd_greater1_flag(H265D_CABAC *c);
// abs_mvd_minus2 (EG1) plus 2 and its sign: the signed value.
int32_t decode_mvd(H265D_CABAC *c);
int32_t decode_mvd_sign_flag(H265D_CABAC *c);
// Both components into mvd[2]; 0 or kH265BadSliceData (logged) for a value
// outside signed 16 bits.
uint32_t mvd_coding(H265D_CABAC *c, int16_t mvd[2], void *pUserData, IVL265D_LogFxn logFxn);
int32_t decode_mvp_lx_flag(H265D_CABAC *c);
int32_t decode_no_residual_syntax_flag(H265D_CABAC *c);
int32_t decode_split_transform_flag(H265D_CABAC *c, int32_t log2TrafoSize);
int32_t decode_cbf_luma(H265D_CABAC *c, int32_t trafoDepth);
int32_t decode_cbf_cb_cr(H265D_CABAC *c, int32_t trafoDepth);
int32_t decode_transform_skip_flag(H265D_CABAC *c, int32_t cIdx);
int32_t decode_last_significant_coeff_x_prefix(H265D_CABAC *c, int32_t log2TrafoSize, int32_t cIdx);
int32_t decode_last_significant_coeff_y_prefix(H265D_CABAC *c, int32_t log2TrafoSize, int32_t cIdx);
// The position from a prefix (with its suffix read when the prefix is over 3).
int32_t decode_last_significant_coeff_suffix(H265D_CABAC *c, int32_t prefix);
uint32_t decode_coeff_sign_flag(H265D_CABAC *c, int32_t n);
int32_t decode_cu_qp_delta_abs(H265D_CABAC *c);
int32_t decode_cu_qp_delta_sign_flag(H265D_CABAC *c);

// k-th order Exp-Golomb in bypass bins, the unary prefix limited to 32
// ones (values beyond 32 bits saturate).
uint32_t decode_exp_golomb_bypass(H265D_CABAC *c, int32_t k);
// Truncated binary code of n symbols (n >= 1; one symbol takes no bins).
uint32_t xReadTruncBinCode(H265D_CABAC *c, uint32_t n);

// Palette elements.
uint32_t decode_palette_predictor_run(H265D_CABAC *c);           // EG0
uint32_t decode_num_signalled_palette_entries(H265D_CABAC *c);   // EG0
int32_t decode_new_palette_entry(H265D_CABAC *c);                // FL 8
int32_t decode_palette_escape_val_present_flag(H265D_CABAC *c);  // bypass
// coeff_abs_level_remaining with the Rice parameter of MaxPaletteIndex.
uint64_t decode_num_palette_indices_minus1(H265D_CABAC *c, int32_t maxPaletteIndex);
// Truncated binary with cMax (no bins for 0).
int32_t decode_palette_index_idc(H265D_CABAC *c, int32_t cMax);
int32_t decode_copy_above_palette_indices_flag(H265D_CABAC *c);
int32_t decode_copy_above_indices_for_final_run_flag(H265D_CABAC *c);
int32_t decode_palette_transpose_flag(H265D_CABAC *c);
// The run (PaletteRunMinus1) from palette_run_prefix and palette_run_suffix
// for maxRun (PaletteMaxRunMinus1) above 0: copyAbove selects the contexts
// of copy-above runs, indexIdc (the signalled palette_index_idc) those of
// the first bin of index runs.
int32_t decode_palette_run_value(H265D_CABAC *c, int32_t maxRun, int32_t copyAbove, int32_t indexIdc);
// palette_escape_val: FL 8 under transquant bypass, else EG3.
uint32_t decode_palette_escape_val(H265D_CABAC *c, int32_t transquantBypass);

// PCM samples after pcm_flag: the bytes where the arithmetic code stopped,
// unpacked most significant bit first into luma (nCbS x nCbS), then Cb and
// Cr (nCbS / 2 square each), each shifted up to the sample depth; the
// engine restarts after them. 0, or kH265BadSliceData (logged) when the
// data hold fewer bytes than the samples need.
uint32_t pcm_sample(H265D_CABAC *c, int32_t log2CbSize, int32_t pcmBitDepthY, int32_t pcmBitDepthC,
                    int32_t bitDepth, int16_t *luma, int16_t *cb, int16_t *cr, void *pUserData,
                    IVL265D_LogFxn logFxn);

// The three most probable modes from the neighbours' modes (clause 8.4.2).
void IntraMpmList(int32_t candA, int32_t candB, int32_t list[3]);
// The luma mode from the list: list[mpmIdx] with the flag, else rem raised
// past the sorted list entries.
int32_t LumaIntraMode(int32_t candA, int32_t candB, int32_t prevFlag, int32_t mpmIdx, int32_t rem);
// QpY from the predicted QP, with or without a coded delta.
int32_t QpYFromPrediction(int32_t qpPred, int32_t cuQpDeltaVal, int32_t deltaCoded, int32_t qpBdOffsetY);

}  // namespace dodada::h265dec

#endif
