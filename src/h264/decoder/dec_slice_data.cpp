#include "h264/decoder/dec_slice_data.h"

#include "h264/decoder/dec_macroblock.h"
#include "h264/decoder/decoder_codes.h"

namespace dodada::h264dec {

uint32_t decode_slice_data(DecObj *dec, bool *complete)
{
    *complete = false;
    const SliceHeader *sh = &dec->sh;
    if (dec->activePps->entropy_coding_mode_flag != 0 || dec->sliceType != 2) {
        // CABAC and P slices are not reconstructed yet: the slice completes
        // its picture without touching the samples.
        dec->lastMbIndex = dec->picSizeInMbs - 1;
        dec->expectedMbIndex = 0;
        *complete = true;
        return kDecOk;
    }
    if (dec->expectedMbIndex >= 0 && sh->first_mb_in_slice != dec->expectedMbIndex) {
        DecLog(dec, "decode_slice_data : first_mb_in_slice does not continue the picture!\n");
        return kDecSliceError;
    }
    dec->sliceNum++;
    DecBitstream *bs = dec->bitstream;
    int32_t qp = dec->sliceQp;
    int32_t addr = sh->first_mb_in_slice;
    do {
        if (addr >= dec->picSizeInMbs) {
            DecLog(dec, "decode_slice_data : slice data runs past the picture end!\n");
            return kDecSliceError;
        }
        const uint32_t mbType = ue_v(bs);
        if (!DecodeIntraMacroblock(dec, addr, mbType, &qp)) {
            DecLog(dec, "decode_slice_data : macroblock syntax error!\n");
            return kDecSliceError;
        }
        dec->lastMbIndex = addr;
        ++addr;
    } while (more_rbsp_data(bs));
    dec->expectedMbIndex = addr;
    *complete = addr == dec->picSizeInMbs;
    return kDecOk;
}

}  // namespace dodada::h264dec
