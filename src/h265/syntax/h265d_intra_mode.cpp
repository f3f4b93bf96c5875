/*
 * Derives one prediction block's luma intra mode from its left and above neighbours and stores it
 * in the picture's 4x4 map. Later blocks read their candidates there, so blocks must come in
 * decoding order.
 */
#include "h265/syntax/h265d_intra_mode.h"

#include "h265/syntax/h265d_cabac_syntax.h"

namespace dodada::h265dec {

namespace {

constexpr int32_t kDc = 1;
constexpr uint8_t kUnknown = 255;

int32_t Candidate(const H265D_DECODER *dec, int32_t x, int32_t y)
{
    const uint8_t mode = dec->stWork.pucIntraModeMap[(y >> 2) * dec->stFrame.iPicWidthIn4x4 + (x >> 2)];
    return mode == kUnknown ? kDc : mode;
}

}  // namespace

int32_t luma_intra_pred_mode(H265D_DECODER *dec, int32_t xPb, int32_t yPb, int32_t log2PbSize, int32_t availableA,
                             int32_t availableB, int32_t mpmIdx, int32_t rem, int32_t prevFlag)
{
    const int32_t ctbLog2 = dec->pstCurSPS->CtbLog2SizeY;
    const int32_t candA = availableA != 0 && xPb > 0 ? Candidate(dec, xPb - 1, yPb) : kDc;
    // The above neighbour must share the CTB row: with 64x64 CTBs, yPb 64 gives rows 0 and 1, so
    // candB is DC.
    const bool sameRow = yPb > 0 && ((yPb - 1) >> ctbLog2) == (yPb >> ctbLog2);
    const int32_t candB = availableB != 0 && sameRow ? Candidate(dec, xPb, yPb - 1) : kDc;
    const int32_t mode = LumaIntraMode(candA, candB, prevFlag, mpmIdx, rem);
    // Size in map entries: log2PbSize 3 gives 2, so four entries are written; the loops use at
    // least one.
    const int32_t blocks = (1 << log2PbSize) >> 2;
    const int32_t stride = dec->stFrame.iPicWidthIn4x4;
    for (int32_t j = 0; j < (blocks > 0 ? blocks : 1); ++j) {
        for (int32_t i = 0; i < (blocks > 0 ? blocks : 1); ++i) {
            dec->stWork.pucIntraModeMap[((yPb >> 2) + j) * stride + (xPb >> 2) + i] = static_cast<uint8_t>(mode);
        }
    }
    return mode;
}

}  // namespace dodada::h265dec
