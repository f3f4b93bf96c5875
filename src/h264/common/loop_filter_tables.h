// The deblocking filter's tables by index A and B (0..51): the edge
// thresholds alpha and beta and the clipping bound tC0 by boundary strength
// (0..3), which the encoder's loop filter and the decoder's deblocking share.
#ifndef DODADA_H264_COMMON_LOOP_FILTER_TABLES_H
#define DODADA_H264_COMMON_LOOP_FILTER_TABLES_H

#include <cstdint>

namespace dodada::h264 {

extern const uint8_t LOOPFILTER_ALPHA_TABLE[52];
extern const uint8_t LOOPFILTER_BETA_TABLE[52];
extern const int8_t LOOPFILTER_TC0_TABLE[52][4];

}  // namespace dodada::h264

#endif
