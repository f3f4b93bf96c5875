// The slice road the NAL layer calls for every slice segment: its header is
// read (activation, reference sets, lists and the picture start through the
// picture buffer); the slice data is not decoded yet. A picture counts as
// complete once its first slice segment's header is read, so reference
// lists and output order work; its samples are not reconstructed, so it
// leaves without planes (no picture for the caller to show).
#ifndef DODADA_H265_PICTURE_H265D_SLICE_SKIP_H
#define DODADA_H265_PICTURE_H265D_SLICE_SKIP_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// One slice segment NAL unit (RBSP in the instance reader): 0 or the
// header's error.
uint32_t DecodeSliceSegment(H265D_DECODER *dec);

}  // namespace dodada::h265dec

#endif
