// What the NAL layer calls for slice segments and output until slice
// decoding exists: slice segments are skipped (their bytes still count as
// coded bytes), so no picture is decoded and none is ever ready for output.
#ifndef DODADA_H265_PICTURE_H265D_SLICE_SKIP_H
#define DODADA_H265_PICTURE_H265D_SLICE_SKIP_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// One slice segment NAL unit (RBSP in the instance reader): skipped, 0.
uint32_t DecodeSliceSegment(H265D_DECODER *dec);
// The picture to return, written to out; 1 when one was returned, else 0.
int32_t DisplayPic(H265D_DECODER *dec, IVL265D_OUTARGS *out, int32_t outputFlag);

}  // namespace dodada::h265dec

#endif
