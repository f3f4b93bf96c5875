#include "h264/decoder/dec_slice_data.h"

#include "h264/decoder/dec_cabac_syntax.h"
#include "h264/decoder/dec_deblock.h"
#include "h264/decoder/dec_macroblock.h"
#include "h264/decoder/decoder_codes.h"

namespace dodada::h264dec {

namespace {

// One macroblock of a CAVLC slice. I slices: mb_type and the macroblock. P
// slices: a pending mb_skip_run, or mb_type and the macroblock. *skip_run is
// -1 when the next macroblock reads a new mb_skip_run (always in I slices).
bool cavlc_decode_mb(dec_obj *dec, int32_t addr, int32_t *skip_run, int32_t *qp)
{
    DecBitstream *bs = dec->bitstream;
    if (dec->sliceType != 0) {
        return decode_intra_mb_cavlc(dec, addr, ue_v(bs), qp);
    }
    if (*skip_run < 0) {
        const uint32_t run = ue_v(bs);
        if (run > static_cast<uint32_t>(dec->picSizeInMbs)) {
            DecLog(dec, "decode_slice_data : mb_skip_run exceeds the picture!\n");
            return false;
        }
        *skip_run = static_cast<int32_t>(run);
    }
    if (*skip_run > 0) {
        --*skip_run;
        return mc_skip(dec, addr, qp);
    }
    *skip_run = -1;
    const uint32_t mbType = ue_v(bs);
    if (mbType > 30) {
        DecLog(dec, "cavlc_decode_mb : mb_type error!\n");
        return false;
    }
    if (mbType >= 5) {
        return decode_intra_mb_cavlc(dec, addr, mbType - 5, qp);
    }
    return DecodeInterMacroblock(dec, addr, mbType, qp);
}

// The macroblocks of a CABAC slice from addr on: each is followed by
// end_of_slice_flag. A slice also ends at the picture's last macroblock and
// when the engine has run more than two bytes past the end of the data.
// *last receives the slice's last macroblock.
bool DecodeCabacMacroblocks(dec_obj *dec, int32_t addr, int32_t *qp, int32_t *last)
{
    DecBitstream *bs = dec->bitstream;
    bs_byte_align(bs);
    const int32_t offset = bs_consumed(bs) / 8;
    if (offset > bs->rbspEnd) {
        DecLog(dec, "decode_slice_data : no slice data!\n");
        return false;
    }
    start_decoding_cabac_slice(&dec->cabac, bs->data + offset, bs->data + bs->rbspEnd, dec->sliceType == 2,
                               dec->cabac_init_idc, dec->sliceQp);
    dec->cabacLastDqp = 0;
    for (;;) {
        if (!cabac_decode_mb(dec, addr, qp)) {
            DecLog(dec, "decode_slice : ENTROPY_decode_mb failed!\n");
            return false;
        }
        dec->lastMbIndex = addr;
        if (dec->cabac.overrun != 0 || CabacDecodeTerminate(&dec->cabac) != 0 || addr + 1 >= dec->picSizeInMbs) {
            break;
        }
        ++addr;
    }
    *last = addr;
    return true;
}

}  // namespace

uint32_t decode_slice(dec_obj *dec, bool *complete)
{
    *complete = false;
    const SliceHeader *sh = &dec->sh;
    // A slice continues where the previous one ended; a picture starts at
    // macroblock 0 after a completed one. After a lost or failed slice the
    // expected start stays, so later slices fail until an IDR picture
    // (which allows any start).
    const int32_t first = sh->first_mb_in_slice;
    const int32_t expected = dec->expectedMbIndex;
    if (expected >= 0 && first != expected && !(first == 0 && expected == dec->picSizeInMbs)) {
        DecLog(dec, "decode_slice_data : first_mb_in_slice does not continue the picture!\n");
        return kDecSliceError;
    }
    if (dec->pictureFailed != 0) {
        // The picture already lost a slice: it stays incomplete.
        DecLog(dec, "decode_slice_data : an earlier slice of the picture failed!\n");
        return kDecSliceError;
    }
    if (sh->first_mb_in_slice >= dec->picSizeInMbs) {
        DecLog(dec, "decode_slice_data : first_mb_in_slice exceeds the picture!\n");
        return kDecSliceError;
    }
    dec->sliceNum++;
    DecBitstream *bs = dec->bitstream;
    int32_t qp = dec->sliceQp;
    int32_t addr = sh->first_mb_in_slice;
    int32_t skip_run = -1;
    const bool cabac = dec->activePps->entropy_coding_mode_flag != 0;
    if (cabac && !DecodeCabacMacroblocks(dec, addr, &qp, &addr)) {
        return kDecSliceError;
    }
    for (; !cabac;) {
        const bool ok = cavlc_decode_mb(dec, addr, &skip_run, &qp);
        if (!ok) {
            DecLog(dec, "decode_slice_data : macroblock syntax error!\n");
            return kDecSliceError;
        }
        dec->lastMbIndex = addr;
        // Skipped macroblocks of the last mb_skip_run follow even when the
        // data has ended; data after the picture's last macroblock is ignored.
        const bool more = skip_run > 0 || (more_rbsp_data(bs) && addr + 1 < dec->picSizeInMbs);
        if (!more) {
            break;
        }
        if (addr + 1 >= dec->picSizeInMbs) {
            DecLog(dec, "decode_slice_data : mb_skip_run runs past the picture end!\n");
            return kDecSliceError;
        }
        ++addr;
    }
    dec->expectedMbIndex = addr + 1;
    *complete = addr + 1 == dec->picSizeInMbs;
    if (*complete) {
        (void)deblock_pictrure(dec);
    }
    return kDecOk;
}

}  // namespace dodada::h264dec
