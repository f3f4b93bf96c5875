/*
 * Chooses, for the CTU at a tile-scan address, where its context states come from and whether the
 * arithmetic decoder starts or restarts. CabacInit belongs before the CTU is parsed and SaveStates
 * after it. They share the wavefront store, where a row start picks up what an earlier row left.
 */
#include "h265/syntax/h265d_cabac_ctu.h"

#include "support/securec.h"

namespace dodada::h265dec {

void CabacInit(H265D_DECODER *dec, H265D_CABAC *cabac, int32_t ctbAddrTs)
{
    const H265D_PPS *pps = dec->pstCurPPS;
    const H265D_SPS *sps = dec->pstCurSPS;
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    const bool sliceStart = ctbAddrTs == pps->CtbAddrRsToTs[sh.slice_segment_address];
    const bool tileChange =
        pps->tiles_enabled_flag != 0 && ctbAddrTs > 0 && pps->TileId[ctbAddrTs] != pps->TileId[ctbAddrTs - 1];
    const bool wppRowStart = pps->entropy_coding_sync_enabled_flag != 0 && ctbAddrTs % sps->PicWidthInCtbsY == 0;
    const int32_t initType = CabacInitType(sh.slice_type, sh.cabac_init_flag);
    // A dependent slice segment that starts neither a tile nor a wavefront row takes neither
    // branch and goes on with the states already in the record.
    if ((sliceStart && sh.dependent_slice_segment_flag == 0) || tileChange) {
        CabacStateInit(cabac, initType, sh.SliceQpY);
    } else if (wppRowStart) {
        if (sps->PicWidthInCtbsY == 1) {
            CabacStateInit(cabac, initType, sh.SliceQpY);
        } else {
            (void)memcpy_s(cabac->states, sizeof(cabac->states), dec->pucCabacContextStore, kCabacStates);
        }
    }
    if (sliceStart) {
        CabacDecoderInit(&dec->stBs, cabac);
    } else if (tileChange || wppRowStart) {
        CabacReInit(cabac);
    }
}

void SaveStates(H265D_DECODER *dec, const H265D_CABAC *cabac, int32_t ctbAddrTs)
{
    // A remainder modulo 1 is 0, so a picture one CTB wide stores nothing.
    if (dec->pstCurPPS->entropy_coding_sync_enabled_flag != 0 && ctbAddrTs % dec->pstCurSPS->PicWidthInCtbsY == 1) {
        (void)memcpy_s(dec->pucCabacContextStore, kCabacStates, cabac->states, kCabacStates);
    }
}

}  // namespace dodada::h265dec
