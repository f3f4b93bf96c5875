// The slice data loop: macroblocks from first_mb_in_slice until the data
// ends, with the continuity check against the picture's next expected
// macroblock.
#ifndef DODADA_H264_DECODER_DEC_SLICE_DATA_H
#define DODADA_H264_DECODER_DEC_SLICE_DATA_H

#include <cstdint>

#include "h264/decoder/dec_context.h"

namespace dodada::h264dec {

// Decodes the slice data behind the parsed header. *complete: the slice
// ended at the picture's last macroblock. Returns kDecOk or kDecSliceError.
uint32_t decode_slice(dec_obj *dec, bool *complete);

}  // namespace dodada::h264dec

#endif
