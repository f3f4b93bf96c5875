/*
 * Splits a byte stream at start codes, parses the unit behind each header byte, and picks the
 * decoded picture to hand back. Units share their state through dec and its common part: the last
 * header byte, the newPicture flag that makes a slice open a picture, and the flush flag.
 * Parameter sets have to arrive before the slices that use them. A slice unit opens a picture if
 * needed, builds its reference list and decodes; once the picture is complete it is stored, and
 * get_decode_output can then return pictures in order of their poc.
 */
#include "h264/decoder/dec_nal_units.h"

#include "h264/decoder/dec_dpb.h"
#include "h264/decoder/dec_param_sets.h"
#include "h264/decoder/dec_quant_tables.h"
#include "h264/decoder/dec_slice_data.h"
#include "h264/decoder/dec_slice_header.h"
#include "h264/decoder/decoder_codes.h"

namespace dodada::h264dec {

namespace {

// The header byte holds 1, 2 and 5 bits: 0x67 gives forbidden_bit 0, nal_ref_idc 3 and
// nal_unit_type 7. The byte is read without a length test, so callers must pass at least one byte.
void RecordHeader(DecCommon *common, const uint8_t *nal)
{
    common->forbidden_bit = (nal[0] >> 7) & 1;
    common->nal_ref_idc = (nal[0] >> 5) & 3;
    common->nal_unit_type = nal[0] & 0x1F;
}

// Ends the use of every frame as a reference and marks it as already output, so the search in
// get_decode_output passes over pictures that were still waiting.
void ReleaseAllFrames(DecCommon *common)
{
    Dpb *dpb = common->dpb;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        UnmarkFrame(dpb->pics[i]);
        dpb->pics[i]->state |= kStateOutput;
    }
}

uint32_t PictureComplete(dec_obj *dec, DecCommon *common)
{
    const uint32_t result = store_pic_in_dpb(dec, common);
    if (result != kDecOk) {
        return result;
    }
    CarryPocForward(dec, common);
    Dpb *dpb = common->dpb;
    DpbPic *cur = common->curPic;
    // Older pictures not yet handed out are given up here unless they share the current frameNum,
    // so that what waits for output stays close to the current picture.
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        DpbPic *pic = dpb->pics[i];
        if (pic != cur && pic->planes[0] != nullptr && (pic->state & kStateOutput) == 0 &&
            pic->frameNum != cur->frameNum) {
            pic->state |= kStateOutput;
        }
    }
    dec->sliceCount = 0;
    dec->pictureOpen = 0;
    // The next slice opens a new picture even if its first_mb_in_slice is not 0.
    common->newPicture = 1;
    return 1;
}

}  // namespace

const uint8_t *find_nal_start_code(const uint8_t *buffer, int32_t length, int32_t *skipped, int32_t *codeLength)
{
    *skipped = 0;
    *codeLength = 0;
    // Below 3 bytes skipped stays 0, whereas the other failing paths set it to length.
    if (length < 3) {
        return nullptr;
    }
    // In exactly 4 bytes a code counts when it is 00 00 01 at the very start; a bare 00 00 00 01
    // gives null with skipped 4.
    if (length == 4) {
        if (buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 1) {
            *codeLength = 3;
            return buffer;
        }
        *skipped = length;
        return nullptr;
    }
    for (int32_t i = 0; i + 2 < length; ++i) {
        if (buffer[i] != 0 || buffer[i + 1] != 0) {
            continue;
        }
        // The longer code is tested first so that its leading zero is not counted as skipped: 09
        // 00 00 00 01 67 gives skipped 1 and codeLength 4, where the test below alone would give 2
        // and 3.
        if (i + 3 < length && buffer[i + 2] == 0 && buffer[i + 3] == 1) {
            *skipped = i;
            *codeLength = 4;
            return buffer + i;
        }
        if (buffer[i + 2] == 1) {
            *skipped = i;
            *codeLength = 3;
            return buffer + i;
        }
    }
    *skipped = length;
    return nullptr;
}

// Reads the type without touching the decoder's state; on an empty unit both outputs keep their
// old values.
uint32_t PVAVCDecGetNALType(const uint8_t *nal, int32_t length, int32_t *nalType, int32_t *nalRefIdc)
{
    if (length <= 0) {
        return kDecNalError;
    }
    *nalRefIdc = (nal[0] >> 5) & 3;
    *nalType = nal[0] & 0x1F;
    return kDecOk;
}

uint32_t decode_sps_nal(dec_obj *dec, uint8_t *nal, int32_t length, int32_t *spsId)
{
    DecCommon *common = dec->common;
    // The header is recorded before the type is checked, so even a refused unit changes
    // nal_unit_type, which get_decode_output reads later.
    RecordHeader(common, nal);
    if (common->forbidden_bit != 0) {
        DecLog(dec, "decode_sps_nal : forbidden_bit is not 0!\n");
        return kDecNalError;
    }
    if (common->nal_unit_type != 7) {
        DecLog(dec, "decode_sps_nal : nal_unit_type is not 7!\n");
        return kDecNalError;
    }
    bs_init(dec->bitstream, nal + 1, length - 1);
    const uint32_t result = decode_sps(dec, dec->bitstream, spsId);
    if (result == kDecOk) {
        dec->sliceCount = 0;
    }
    return result;
}

uint32_t decode_pps_nal(dec_obj *dec, uint8_t *nal, int32_t length)
{
    DecCommon *common = dec->common;
    RecordHeader(common, nal);
    if (common->nal_unit_type != 8) {
        DecLog(dec, "decode_pps_nal : nal_unit_type is not 8!\n");
        return kDecNalError;
    }
    bs_init(dec->bitstream, nal + 1, length - 1);
    int32_t ppsId = 0;
    return decode_pps(dec, common, dec->bitstream, &ppsId);
}

uint32_t decode_SEI_nal(dec_obj *dec, uint8_t *nal, int32_t length)
{
    DecCommon *common = dec->common;
    RecordHeader(common, nal);
    if (common->nal_unit_type != 6) {
        DecLog(dec, "decode_SEI_nal : nal_unit_type is not 6!\n");
        return kDecNalError;
    }
    bs_init(dec->bitstream, nal + 1, length - 1);
    return decode_SEI(dec, dec->bitstream, &common->seiValue);
}

uint32_t decode_slice_nal(dec_obj *dec, uint8_t *nal, int32_t length)
{
    DecCommon *common = dec->common;
    // While flushing, the unit is not parsed at all; the result 1 is the same as for a completed
    // picture. get_decode_output clears the flag once the waiting pictures are drained.
    if (common->flush != 0) {
        return 1;
    }
    // Has to be saved before RecordHeader overwrites it.
    common->prev_nal_unit_type = common->nal_unit_type;
    RecordHeader(common, nal);
    if (common->nal_unit_type != 1 && common->nal_unit_type != 5) {
        return kDecNalError;
    }
    const bool idr = common->nal_unit_type == 5;
    bs_init(dec->bitstream, nal + 1, length - 1);
    uint32_t result = decode_slice_header(dec);
    if (result != kDecOk) {
        return result;
    }
    assign_quant_params(dec);
    const SliceHeader *sh = &dec->sh;
    if (sh->first_mb_in_slice == 0) {
        common->newPicture = 1;
    }
    if (idr) {
        common->prev_ref_frame_num = 0;
        common->prevFrameNum = 0;
    }
    if (common->newPicture != 0) {
        dec->errorFlag = 0;
        dec->pictureFailed = 0;
    }
    // A gap shows when frame_num is neither the last reference's number nor the one after it. With
    // maxFrameNum 16 and a last number of 15, next is 0, so 0 passes and 2 is a gap. The 64-bit
    // sum cannot overflow.
    const int64_t next = (int64_t{common->prev_ref_frame_num} + 1) % common->maxFrameNum;
    if (sh->frame_num != common->prev_ref_frame_num && sh->frame_num != next) {
        dec->waiting = sh->ref_pic_list_reordering_flag_l0 != 0 ? 0 : 1;
    }
    if (common->newPicture != 0) {
        if (dec->pictureOpen != 0 && common->curPic != nullptr && common->curPic->refMarking == 0) {
            // The previous picture lost slices and never completed: its
            // buffer goes back to the free ones instead of staying taken.
            common->curPic->state = kStateFree;
        }
        dec->pictureOpen = 0;
        for (int i = 0; i < 8; ++i) {
            dec->mb_out_info[i] = 0;  // counts of this picture only
        }
        // Runs after the check of the previous picture, as curPic still points to that one, and
        // before the new picture takes a buffer.
        if (idr) {
            ReleaseAllFrames(common);
        }
        result = dpb_init_buffer(common);
        if (result != kDecOk) {
            return result;
        }
        result = decode_poc(dec, common);
        if (result != kDecOk) {
            return result;
        }
        dpb_init_pic(dec, sh->frame_num);
        // The last reference number moves on for reference pictures alone, so the gap test above
        // always compares against a reference.
        if (common->nal_ref_idc == 0) {
            common->curPic->state |= kStateReleased;
        } else {
            common->prev_ref_frame_num = sh->frame_num;
        }
        common->prevFrameNum = sh->frame_num;
        // Cleared only after the whole setup has succeeded: a failure above leaves it at 1, and
        // the next slice tries to open the picture again.
        common->newPicture = 0;
        dec->pictureOpen = 1;
    }
    // Each slice gets its own list; reordering works on the initial one, so the two calls cannot
    // change places.
    ref_list_init(dec);
    result = reorder_list(dec);
    if (result != kDecOk) {
        return result;
    }
    bool complete = false;
    result = decode_slice(dec, &complete);
    if (result != kDecOk) {
        // Stays set for the rest of the picture, until a slice with newPicture set clears it.
        dec->pictureFailed = 1;
        return result;
    }
    if (!complete) {
        dec->sliceCount++;
        return kDecOk;
    }
    return PictureComplete(dec, common);
}

uint32_t get_decode_output(dec_obj *dec, int32_t *index, int32_t *flag, DecodedPicture *out)
{
    DecCommon *common = dec->common;
    Dpb *dpb = common->dpb;
    *index = -1;
    *flag = 0;
    if (dpb->numFrames == 0) {
        return kDecSliceError;
    }
    DpbPic *chosen = nullptr;
    int32_t chosenIndex = -1;
    const bool idr = common->nal_unit_type == 5;
    int32_t pending = 0;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        DpbPic *pic = dpb->pics[i];
        if ((pic->state & kStateOutput) != 0) {
            continue;
        }
        // During a flush the current picture is held back from the search; it can still come out
        // through the fallback below.
        if (common->flush != 0 && pic == common->curPic) {
            continue;
        }
        ++pending;
        if (chosen == nullptr || pic->poc < chosen->poc) {
            chosen = pic;
            chosenIndex = i;
        }
    }
    if (common->flush != 0) {
        // pending includes the picture chosen in this call. With 3 waiting, the calls see 3, 2 and
        // 1, and the third clears flush. If the last unit was an IDR slice, 1 also keeps it set,
        // and a further call with 0 waiting falls back to the current picture.
        if (pending >= 2 || (idr && pending == 1)) {
            *flag = 1;  // more to drain: the flush flag stays set
        } else {
            common->flush = 0;
        }
    }
    // With nothing usable waiting, the current picture is returned whatever its output state; the
    // index stays -1 if it is not among the frames.
    if (chosen == nullptr || chosen->planes[0] == nullptr) {
        chosen = common->curPic;
        chosenIndex = -1;
        for (int32_t i = 0; i < dpb->numFrames; ++i) {
            if (dpb->pics[i] == chosen) {
                chosenIndex = i;
            }
        }
    }
    // No picture to return. If no frame is free either, the short-term reference with the lowest
    // frameNum loses its marking, so that its buffer need not stay taken.
    if (chosen == nullptr) {
        bool anyFree = false;
        DpbPic *oldest = nullptr;
        for (int32_t i = 0; i < dpb->numFrames; ++i) {
            DpbPic *pic = dpb->pics[i];
            if (pic->refMarking == 0 && pic->state == kStateFree) {
                anyFree = true;
            }
            if (pic->refMarking == 3 && pic->longMarking == 0 && (oldest == nullptr || pic->frameNum < oldest->frameNum)) {
                oldest = pic;
            }
        }
        if (!anyFree && oldest != nullptr) {
            UnmarkFrame(oldest);
        }
        return kDecSliceError;
    }
    // Marked now so that the next call moves on to another picture. The planes handed out point
    // into the frame itself and hold its samples only until the frame is reused.
    chosen->state |= kStateOutput;
    *index = chosenIndex;
    out->planes[0] = chosen->planes[0];
    out->planes[1] = chosen->planes[1];
    out->planes[2] = chosen->planes[2];
    out->width = chosen->width;
    out->height = chosen->height;
    out->frameNum = chosen->frameNum;
    out->poc = chosen->poc;
    out->sequence = chosen->sequence;
    return kDecOk;
}

}  // namespace dodada::h264dec
