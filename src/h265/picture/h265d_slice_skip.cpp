#include "h265/picture/h265d_slice_skip.h"

namespace dodada::h265dec {

uint32_t DecodeSliceSegment(H265D_DECODER *dec)
{
    (void)dec;
    return kH265Ok;
}

int32_t DisplayPic(H265D_DECODER *dec, IVL265D_OUTARGS *out, int32_t outputFlag)
{
    (void)dec;
    (void)out;
    (void)outputFlag;
    return 0;
}

}  // namespace dodada::h265dec
