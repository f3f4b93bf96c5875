// Readers of the H.265 parameter sets into the instance's slots: video
// (with profile-tier-level and HRD), sequence (with VUI, scaling lists and
// short-term reference picture sets) and picture parameter sets (with the
// tile tables and dequantisation factors).
#ifndef DODADA_H265_SYNTAX_H265D_PARAM_SETS_H
#define DODADA_H265_SYNTAX_H265D_PARAM_SETS_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

void InitVPS(H265D_DECODER *dec);
void InitSPS(H265D_DECODER *dec);
void InitPPS(H265D_DECODER *dec);

uint32_t DecodeVPS(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn);
uint32_t DecodeSPS(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn);
uint32_t DecodePPS(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn);

int32_t DecodePTL(H265D_BIT_STREAM *bs, H265D_PTL *ptl, int32_t maxNumSubLayersMinus1, int32_t profilePresentFlag,
                  void *pUserData, IVL265D_LogFxn logFxn);
int32_t DecodeScalingListData(H265D_BIT_STREAM *bs, H265D_SCALING_LIST *list, void *pUserData, IVL265D_LogFxn logFxn);
int32_t DecodeShortTermRPS(const H265D_SPS *sps, H265D_BIT_STREAM *bs, int32_t stRpsIdx,
                           int32_t num_short_term_ref_pic_sets, H265D_ST_RPS *rps, void *pUserData,
                           IVL265D_LogFxn logFxn);
void SetPpsTables(H265D_DECODER *dec, const H265D_SPS *sps, H265D_PPS *pps);

// Up-right diagonal scan position of each raster position (4x4 and 8x8).
extern const uint8_t g_ucDiagScan4x4_inv[16];
extern const uint8_t g_ucDiagScan8x8_inv[64];
extern const int32_t levelScale[6];

}  // namespace dodada::h265dec

#endif
