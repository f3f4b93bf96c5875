#include "h265/picture/h265d_slice_skip.h"

#include "h265/syntax/h265d_slice_header.h"

namespace dodada::h265dec {

uint32_t DecodeSliceSegment(H265D_DECODER *dec)
{
    const uint32_t result = DecodeMultSliceHeader(dec, &dec->stBs, &dec->stSliceHeader, 0);
    if (result != kH265Ok) {
        return result;
    }
    // Slice data would be decoded here for a picture that is kept (a RASL
    // picture after a sequence start has marking 0 and is only parsed).
    H265D_DPB_PIC *pic = dec->pstCurPic;
    if (pic != nullptr && pic->uiMarking != 0 && dec->stFrame.bFirstSliceInPic != 0) {
        pic->bDecoded = 1;
    }
    return kH265Ok;
}

}  // namespace dodada::h265dec
