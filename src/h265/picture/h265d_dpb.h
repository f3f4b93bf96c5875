// The decoded picture buffer of the H.265 decoder: picture order count,
// reference picture sets with their marking, the reference picture lists,
// the start of a new picture in a free entry and the output of waiting
// pictures. Pictures are kept apart by a coded-video-sequence counter; a
// missing reference is replaced by entry 0 and flagged (bRefMissing).
#ifndef DODADA_H265_PICTURE_H265D_DPB_H
#define DODADA_H265_PICTURE_H265D_DPB_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// Entries per picture allocation, the user-data buffers; called at creation.
void InitDpbEntries(H265D_DECODER *dec);

int32_t ComputePicOrderCnt(H265D_DECODER *dec);
void SetPrevTid0Pic(H265D_DECODER *dec);
// Short-term entries use the SPS-derived sets of the syntax layer.
void SetLongTermRPS(int32_t poc, const H265D_SPS *sps, const H265D_SLICE_HEADER *sh, H265D_LT_RPS *lt);
// Index of the first ordinary entry of the current sequence used for
// reference whose POC (or, without MSB, POC LSBs) matches; 0 with
// bRefMissing set when none does.
int32_t FindPicInDpb(int32_t poc, int32_t msbPresent, H265D_DECODER *dec);
void SortRpsList(H265D_DECODER *dec, int32_t poc, const H265D_ST_RPS *st, const H265D_LT_RPS *lt,
                 H265D_RPS_LIST *lists);
uint32_t GetNumPocTotalCurr(H265D_DECODER *dec, const H265D_SLICE_HEADER *sh, const H265D_RPS_LIST *lists,
                            int32_t *count);
uint32_t SetRefList(H265D_DECODER *dec, const H265D_RPS_LIST *lists, H265D_RPS_LIST *refLists, int32_t poc);
// Marks the buffer and starts the new picture in a free ordinary entry
// (pstCurPic); leaves pstCurPic unset when every entry is a reference.
void RefreshDPB(H265D_DECODER *dec, int32_t poc, const H265D_RPS_LIST *lists);
// One waiting picture into out when it is due (outputFlag 1: the earliest
// waiting one at once). 1 when a picture was returned, else 0.
int32_t DisplayPic(H265D_DECODER *dec, IVL265D_OUTARGS *out, int32_t outputFlag);

}  // namespace dodada::h265dec

#endif
