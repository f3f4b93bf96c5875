/*
 * Predicts the luma QP of a coding block from three values: the QP decoded before its quantisation
 * group and those to the left of and above the group. SetQpY picks the previous value from the
 * slice header, the engine's last QpY or the QP map, then stores the result in the engine for the
 * next block. It reads the map but does not write it, so the map must already hold the blocks
 * decoded earlier.
 */
#include "h265/syntax/h265d_qp.h"

#include "h265/syntax/h265d_cabac_syntax.h"
#include "h265/syntax/h265d_zscan.h"

namespace dodada::h265dec {

namespace {

// Takes luma sample coordinates, which must lie inside the picture.
int32_t MapAt(const H265D_DECODER *dec, int32_t x, int32_t y)
{
    const int32_t log2MinCb = dec->pstCurSPS->MinCbLog2SizeY;
    const int32_t stride = dec->stFrame.iPicWidthInMinCbs;
    return dec->stWork.pucQpMap[(y >> log2MinCb) * stride + (x >> log2MinCb)];
}

// The QP of the last coding block decoded before the group at (xQg, yQg).
int32_t PreviousInDecodingOrder(const H265D_DECODER *dec, int32_t xQg, int32_t yQg)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    const int32_t ctbLog2 = sps->CtbLog2SizeY;
    const int32_t log2MinCb = sps->MinCbLog2SizeY;
    const int32_t xCtb = xQg >> ctbLog2 << ctbLog2;
    const int32_t yCtb = yQg >> ctbLog2 << ctbLog2;
    // The group is not the CTB's first, so z is at least 1 and the search stays in this CTB. It
    // ends at block 0 at the latest, the CTB's origin, which lies in the picture.
    if (xQg != xCtb || yQg != yCtb) {
        const uint32_t z = ZScanInterleave(static_cast<uint32_t>((xQg - xCtb) >> log2MinCb),
                                           static_cast<uint32_t>((yQg - yCtb) >> log2MinCb));
        // The previous block in z-scan that lies in the picture (blocks of
        // a CTB crossing the right or bottom edge are skipped).
        uint32_t x = 0;
        uint32_t y = 0;
        for (uint32_t k = z; k > 0; --k) {
            ZScanDeinterleave(k - 1, &x, &y);
            if (xCtb + static_cast<int32_t>(x << log2MinCb) < sps->pic_width_in_luma_samples &&
                yCtb + static_cast<int32_t>(y << log2MinCb) < sps->pic_height_in_luma_samples) {
                break;
            }
        }
        return MapAt(dec, xCtb + static_cast<int32_t>(x << log2MinCb), yCtb + static_cast<int32_t>(y << log2MinCb));
    }
    // The previous CTB in tile scan, its bottom-right block inside the picture.
    const H265D_PPS *pps = dec->pstCurPPS;
    const int32_t widthCtbs = sps->PicWidthInCtbsY;
    const int32_t rs = (yCtb >> ctbLog2) * widthCtbs + (xCtb >> ctbLog2);
    const int32_t ts = pps->CtbAddrRsToTs[rs];
    // The picture's first CTB has no predecessor.
    if (ts == 0) {
        return dec->stSliceHeader.SliceQpY;
    }
    const int32_t prevRs = pps->CtbAddrTsToRs[ts - 1];
    const int32_t size = 1 << ctbLog2;
    // Clamped for CTBs cut by the edge: with a height of 1080 and 64-sample CTBs, y = 1087 becomes
    // 1079.
    int32_t x = (prevRs % widthCtbs) * size + size - 1;
    int32_t y = (prevRs / widthCtbs) * size + size - 1;
    x = x < sps->pic_width_in_luma_samples ? x : sps->pic_width_in_luma_samples - 1;
    y = y < sps->pic_height_in_luma_samples ? y : sps->pic_height_in_luma_samples - 1;
    return MapAt(dec, x, y);
}

}  // namespace

int32_t SetQpY(H265D_DECODER *dec, H265D_CABAC *cabac, int32_t xCb, int32_t yCb, int32_t log2CbSize,
               int32_t cuQpDeltaVal, int32_t deltaCoded)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    const int32_t ctbMask = (1 << sps->CtbLog2SizeY) - 1;
    const int32_t log2Qg = sps->CtbLog2SizeY - dec->pstCurPPS->diff_cu_qp_delta_depth;
    const int32_t xQg = xCb - (xCb & ((1 << log2Qg) - 1));
    const int32_t yQg = yCb - (yCb & ((1 << log2Qg) - 1));
    int32_t prev = 0;
    if (cabac->bFirstQg != 0) {
        prev = dec->stSliceHeader.SliceQpY;
        // The flag stays set until a block with a coded delta arrives.
        if (deltaCoded != 0) {
            cabac->bFirstQg = 0;
        }
    } else if (log2CbSize < log2Qg) {
        // Blocks sharing a group need the same prediction, and QpY may already come from a
        // sibling.
        prev = PreviousInDecodingOrder(dec, xQg, yQg);
    } else {
        prev = cabac->QpY;
    }
    // A neighbour outside the current CTB is replaced by the previous QP.
    const int32_t qpA = (xQg & ctbMask) != 0 ? MapAt(dec, xQg - 1, yQg) : prev;
    const int32_t qpB = (yQg & ctbMask) != 0 ? MapAt(dec, xQg, yQg - 1) : prev;
    // The mean rounds up: 30 and 33 give 32.
    cabac->QpY = QpYFromPrediction((qpA + qpB + 1) >> 1, cuQpDeltaVal, deltaCoded, sps->QpBdOffsetY);
    return cabac->QpY;
}

}  // namespace dodada::h265dec
