/*
 * Hands out frame buffers, marks decoded frames as short-term or long-term references and builds
 * reference list 0 from them. configure_sequence takes its sizes from the geometry that
 * frame_reset writes into dec, so frame_reset has to come first. For a picture, dpb_init_buffer
 * picks the free frame that becomes common->curPic and dpb_init_pic fills in its fields;
 * ref_list_init numbers the references and reorder_list edits the list it leaves. store_pic_in_dpb
 * comes last and decides which frames stay marked for later pictures. The functions share
 * common->dpb, curPic and the numbers stored on the frames.
 */
#include "h264/decoder/dec_dpb.h"

#include "h264/decoder/dec_param_sets.h"
#include "h264/decoder/decoder_codes.h"

namespace dodada::h264dec {

namespace {

// Both markings are only written as 0 or 3 here. A long-term frame keeps refMarking at 3 as well,
// so longMarking alone tells the two kinds apart.
bool IsShortTermRef(const DpbPic *pic)
{
    return pic->refMarking == 3 && pic->longMarking == 0;
}

bool IsLongTermRef(const DpbPic *pic)
{
    return pic->refMarking == 3 && pic->longMarking == 3;
}

// Sorts in place; less must be strict, which keeps equal items in their given order. A count of 0
// or 1 leaves the list alone.
template <typename Less>
void InsertionSort(DpbPic **list, int32_t count, Less less)
{
    for (int32_t i = 1; i < count; ++i) {
        DpbPic *item = list[i];
        int32_t j = i - 1;
        while (j >= 0 && less(item, list[j])) {
            list[j + 1] = list[j];
            --j;
        }
        list[j + 1] = item;
    }
}

// Leaves refMarking and isReference alone, so the frame must already be a reference or the caller
// must set them, as mem_mgr_ctrl_op6 does. For frames the picture number equals the frame index.
void MakeLongTerm(DpbPic *pic, int32_t longTermFrameIdx)
{
    pic->longTermFrameIdx = longTermFrameIdx;
    pic->longTermPicNum = longTermFrameIdx;
    pic->isLongTerm = 1;
    pic->longMarking = 3;
}

// Ends the short-term use of one frame, found by its distance from the current frame_num. A number
// that matches no frame changes nothing.
void mem_mgr_ctrl_op1(dec_obj *dec, DecCommon *common, int32_t differenceMinus1)
{
    // With frame_num 10 and differenceMinus1 2 the target is 10 - 3 = 7. A result below zero is
    // normal: it matches frames from before frame_num wrapped, whose picNum ref_list_init made
    // negative.
    const int64_t picNumX = int64_t{dec->sh.frame_num} - (int64_t{differenceMinus1} + 1);
    Dpb *dpb = common->dpb;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        DpbPic *pic = dpb->pics[i];
        if (pic != common->curPic && IsShortTermRef(pic) && pic->picNum == picNumX) {
            UnmarkFrame(pic);
            return;
        }
    }
}

// Relies on longTermPicNum as MakeLongTerm or ref_list_init last wrote it; short-term frames are
// skipped even if an old value there matches.
void mem_mgr_ctrl_op2(DecCommon *common, int32_t longTermPicNum)
{
    Dpb *dpb = common->dpb;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        DpbPic *pic = dpb->pics[i];
        if (IsLongTermRef(pic) && pic->longTermPicNum == longTermPicNum) {
            UnmarkFrame(pic);
        }
    }
}

// Turns a short-term frame into a long-term one without changing its refMarking.
void mem_mgr_ctrl_op3(dec_obj *dec, DecCommon *common, int32_t differenceMinus1, int32_t longTermFrameIdx)
{
    // The index is taken from its old holder first, so two frames never share it. The frame about
    // to be converted is still short-term and is not touched by this call.
    unmark_long_term_frame_for_reference_by_frame_idx(common, longTermFrameIdx);
    const int64_t picNumX = int64_t{dec->sh.frame_num} - (int64_t{differenceMinus1} + 1);
    Dpb *dpb = common->dpb;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        DpbPic *pic = dpb->pics[i];
        if (pic != common->curPic && IsShortTermRef(pic) && pic->picNum == picNumX) {
            MakeLongTerm(pic, longTermFrameIdx);
            return;
        }
    }
}

// Sets the highest long-term index allowed and drops the frames above it. A value of 2 allows
// indexes 0 and 1; a value of 0 gives -1, which drops every long-term frame but the current one.
void mem_mgr_ctrl_op4(DecCommon *common, int32_t maxLongTermFrameIdxPlus1)
{
    common->maxLongTermFrameIdx = maxLongTermFrameIdxPlus1 - 1;
    Dpb *dpb = common->dpb;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        DpbPic *pic = dpb->pics[i];
        if (pic != common->curPic && pic->longMarking == 3 && pic->longTermFrameIdx > common->maxLongTermFrameIdx) {
            UnmarkFrame(pic);
        }
    }
}

// Has the effect of an IDR picture in mid-stream: all frames but the current one lose their
// marking, and -1 means that no long-term index is allowed.
void mem_mgr_ctrl_op5(DecCommon *common)
{
    common->maxLongTermFrameIdx = -1;
    Dpb *dpb = common->dpb;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        if (dpb->pics[i] != common->curPic) {
            UnmarkFrame(dpb->pics[i]);
        }
    }
    common->flush = 1;
    // Later pictures number this frame from 0, because ref_list_init derives frameNumWrap and
    // picNum from frameNum.
    common->curPic->frameNum = 0;
    common->curPic->poc = 0;
    // The picture counts from zero from here on (clause 8.2.1).
    common->topFieldOrderCnt = 0;
    common->bottomFieldOrderCnt = 0;
    common->picOrderCnt = 0;
}

// Marks the current picture itself as long-term. store_pic_in_dpb later sees isLongTerm set and
// does not turn it back into a short-term frame.
void mem_mgr_ctrl_op6(DecCommon *common, int32_t longTermFrameIdx)
{
    unmark_long_term_frame_for_reference_by_frame_idx(common, longTermFrameIdx);
    DpbPic *cur = common->curPic;
    cur->refMarking = 3;
    cur->isReference = 1;
    MakeLongTerm(cur, longTermFrameIdx);
}

}  // namespace

// longTermFrameIdx and longTermPicNum keep their old values, so a search by them has to check the
// marking too. The state bit is ORed in so that bits set earlier survive.
void UnmarkFrame(DpbPic *pic)
{
    pic->refMarking = 0;
    pic->longMarking = 0;
    pic->isReference = 0;
    pic->isLongTerm = 0;
    pic->state |= kStateReleased;
}

// Derives all picture dimensions from the size in macroblocks. A rejected size leaves dec
// unchanged, while a failed allocation returns after the new geometry is already in place.
uint32_t frame_reset(dec_obj *dec, int32_t widthMbs, int32_t heightMbs, int32_t reallocate)
{
    // The product is taken in 64 bits, so two large factors cannot overflow and slip under the
    // limit.
    if (widthMbs <= 0 || heightMbs <= 0 || int64_t{widthMbs} * heightMbs > kMaxMbs) {
        return kDecSliceError;
    }
    dec->widthMbs = widthMbs;
    const auto width = static_cast<uint64_t>(widthMbs);
    // This is 2^32 / width rounded up, which allows a division by multiply and shift. For width
    // 120 it is 35791395, and (241 * 35791395) >> 32 gives 2, the row of macroblock 241.
    dec->widthMbsReciprocal = ((uint64_t{1} << 32) + width - 1) / width;
    dec->heightMbs = heightMbs;
    dec->picSizeInMbs = widthMbs * heightMbs;
    dec->width = 16 * widthMbs;
    dec->height = 16 * heightMbs;
    dec->chromaWidth = 8 * widthMbs;
    dec->chromaHeight = 8 * heightMbs;
    dec->lumaStride = dec->width + 2 * kLumaBorder;
    dec->chromaStride = dec->chromaWidth + 2 * kChromaBorder;
    dec->mbRows = heightMbs;
    // Without reallocate the old mbInfo array stays, so its size must still fit picSizeInMbs.
    if (reallocate != 0) {
        mm_free(&dec->mm, dec->mbInfo);
        dec->mbInfo = static_cast<mb_info *>(
            mm_malloc(&dec->mm, static_cast<uint32_t>(sizeof(mb_info)) * static_cast<uint32_t>(dec->picSizeInMbs), 16));
        if (dec->mbInfo == nullptr) {
            return kDecNoMemory;
        }
        for (int32_t i = 0; i < dec->picSizeInMbs; ++i) {
            dec->mbInfo[i].sliceNum = -1;  // belongs to no slice: never a neighbour
        }
    }
    return kDecOk;
}

// Frees the frame records and the sample block and clears every pointer to them held in curPic and
// refList0, so nothing refers to freed memory and a second call finds only nulls. The sliceMap is
// not part of this.
void cleanup_dpb(dec_obj *dec, DecCommon *common)
{
    Dpb *dpb = common->dpb;
    for (DpbPic *&pic : dpb->pics) {
        mm_free(&dec->mm, pic);
        pic = nullptr;
    }
    mm_free(&dec->mm, dpb->block);
    dpb->block = nullptr;
    dpb->size = 0;
    dpb->used = 0;
    dpb->numFrames = 0;
    common->curPic = nullptr;
    for (DpbPic *&entry : dec->refList0) {
        entry = nullptr;
    }
    dec->refList0Len = 0;
}

// Allocates one block for the samples of all frames and one record per frame. The pics pointers
// are overwritten with null without being freed, so cleanup_dpb must have run before, as
// configure_sequence arranges.
uint32_t init_dpb(dec_obj *dec, DecCommon *common, int32_t withBorders)
{
    Dpb *dpb = common->dpb;
    for (DpbPic *&pic : dpb->pics) {
        pic = nullptr;
    }
    const uint64_t paddedW = uint64_t(dec->width) + 2 * kLumaBorder;
    const uint64_t paddedH = uint64_t(dec->height) + 2 * kLumaBorder;
    // A macroblock takes 256 luma and 128 chroma bytes in 4:2:0, together 384.
    uint64_t frameSize = 384 * uint64_t(dec->picSizeInMbs);
    if (withBorders != 0) {
        // The border runs along all four sides. For 1280x720 the luma plane is 1344 * 784 =
        // 1053696 bytes, and with both chroma planes the frame takes 1580544.
        frameSize = paddedW * paddedH * 3 / 2;
    }
    mm_free(&dec->mm, dpb->block);
    // The extra frame is for the picture being decoded while all the references are held.
    dpb->numFrames = dec->geometryRefFrames + 1;
    const uint64_t total = frameSize * uint64_t(dpb->numFrames);
    // mm_malloc takes a 32-bit size, so a larger total is refused here rather than cut short by
    // the cast.
    dpb->block = total > UINT32_MAX - 255 ? nullptr
                                          : static_cast<uint8_t *>(mm_malloc(&dec->mm, static_cast<uint32_t>(total), 16));
    if (dpb->block == nullptr) {
        dpb->numFrames = 0;
        return kDecNoMemory;
    }
    dpb->size = total;
    dpb->used = 0;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        DpbPic *pic = static_cast<DpbPic *>(mm_malloc(&dec->mm, sizeof(DpbPic), 16));
        if (pic == nullptr) {
            // Frames built so far remain in dpb->pics; configure_sequence frees them through
            // cleanup_dpb.
            return kDecNoMemory;
        }
        dpb->pics[i] = pic;
        pic->base = dpb->block + frameSize * uint64_t(i);
        dpb->used += frameSize;
        pic->refMarking = 0;
        pic->longMarking = 0;
        pic->state = kStateFree;
        pic->isReference = 0;
        dec->refList0[i] = pic;
    }
    return kDecOk;
}

// Replaces the whole buffer for a new geometry. On any failure the buffer is left empty with
// numFrames 0, so dpb_init_buffer then reports an error instead of handing out a frame.
uint32_t configure_sequence(dec_obj *dec, DecCommon *common, int32_t withBorders)
{
    Dpb *dpb = common->dpb;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        if (dpb->pics[i] != nullptr) {
            UnmarkFrame(dpb->pics[i]);
        }
    }
    cleanup_dpb(dec, common);
    uint32_t result = init_dpb(dec, common, withBorders);
    if (result != kDecOk) {
        // A partly built buffer is not used: no frame can be found free.
        cleanup_dpb(dec, common);
        return result;
    }
    mm_free(&dec->mm, common->sliceMap);
    // The map holds 8 bytes per macroblock, so it has to be replaced together with the frames when
    // the size changes.
    common->sliceMap =
        static_cast<uint8_t *>(mm_malloc(&dec->mm, 8u * static_cast<uint32_t>(dec->picSizeInMbs), 16));
    if (common->sliceMap == nullptr) {
        cleanup_dpb(dec, common);
        return kDecNoMemory;
    }
    return kDecOk;
}

// Takes the first frame that is neither marked as a reference nor in any state other than
// kStateFree. When none qualifies, curPic keeps its old value, so the result must be checked
// before curPic is used.
uint32_t dpb_init_buffer(DecCommon *common)
{
    Dpb *dpb = common->dpb;
    for (int32_t i = 0; i < dpb->numFrames && i < kMaxDpbFrames; ++i) {
        DpbPic *pic = dpb->pics[i];
        if (pic != nullptr && pic->refMarking == 0 && pic->state == kStateFree) {
            common->curPic = pic;
            return kDecOk;
        }
    }
    return kDecSliceError;
}

// Prepares the frame chosen by dpb_init_buffer. It starts unmarked, which keeps it out of its own
// reference list until store_pic_in_dpb marks it.
void dpb_init_pic(dec_obj *dec, int32_t frameNum)
{
    DecCommon *common = dec->common;
    DpbPic *pic = common->curPic;
    const int32_t w = dec->width;
    const int32_t h = dec->height;
    const uint64_t lumaPlane = (uint64_t(w) + 64) * (uint64_t(h) + 64);
    pic->poc = common->picOrderCnt;
    pic->frameNum = frameNum;
    pic->frameNumWrap = frameNum;
    pic->picNum = frameNum;
    pic->state = 0;
    pic->refMarking = 0;
    pic->longMarking = 0;
    pic->isReference = 0;
    pic->isLongTerm = 0;
    // Each plane pointer skips the top border rows and the left border, so negative offsets reach
    // into the border. At 1280x720 the luma starts at 32 * 1344 + 32 = 43040 bytes from base.
    pic->planes[0] = pic->base + kLumaBorder * (uint64_t(w) + 64) + kLumaBorder;
    pic->planes[1] = pic->base + lumaPlane + kChromaBorder * (uint64_t(w) / 2 + 32) + kChromaBorder;
    // A chroma plane with its 16-sample border is half the padded luma size both ways, hence a
    // quarter of its bytes.
    pic->planes[2] = pic->planes[1] + lumaPlane / 4;
    pic->width = w;
    pic->height = h;
    pic->stride = dec->lumaStride;
    pic->sequence = SeqOutputFieldsOf(dec->activeSps);
}

// Frees a long-term index for a new holder. The current picture is passed over, since it may be
// the one receiving the index.
void unmark_long_term_frame_for_reference_by_frame_idx(DecCommon *common, int32_t longTermFrameIdx)
{
    Dpb *dpb = common->dpb;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        DpbPic *pic = dpb->pics[i];
        if (pic != common->curPic && pic->longMarking == 3 && pic->longTermFrameIdx == longTermFrameIdx) {
            UnmarkFrame(pic);
        }
    }
}

// Unmarks the oldest references until fewer than num_ref_frames remain, which leaves room for the
// current picture. With a limit of 4 and 4 other frames marked, one goes and 3 stay.
uint32_t sliding_window_process(dec_obj *dec, DecCommon *common)
{
    Dpb *dpb = common->dpb;
    const int32_t maxRefs = dec->activeSps->num_ref_frames;
    for (;;) {
        int32_t count = 0;
        DpbPic *oldestShort = nullptr;
        DpbPic *oldestLong = nullptr;
        for (int32_t i = 0; i < dpb->numFrames; ++i) {
            DpbPic *pic = dpb->pics[i];
            if (pic == common->curPic || pic->refMarking != 3) {
                continue;
            }
            ++count;
            DpbPic *&oldest = pic->longMarking == 3 ? oldestLong : oldestShort;
            // The smallest frameNumWrap is the oldest frame. The wrapped number is needed here:
            // after a wrap, frame 14 of 16 counts as -2 and so goes before frame 1.
            if (oldest == nullptr || pic->frameNumWrap < oldest->frameNumWrap) {
                oldest = pic;
            }
        }
        if (count < maxRefs) {
            return kDecOk;
        }
        // Long-term frames go too when no short-term one is left.
        DpbPic *victim = oldestShort != nullptr ? oldestShort : oldestLong;
        // Reached when nothing is left to unmark and the count still does not satisfy the limit,
        // as with a limit of 0.
        if (victim == nullptr) {
            return kDecSliceError;
        }
        UnmarkFrame(victim);
    }
}

// Runs the commands of the slice header in order until a 0. An unknown command, or a list with no
// 0 in it, gives an error, but the commands already carried out keep their effect.
uint32_t adaptive_memory_marking(dec_obj *dec, DecCommon *common)
{
    const SliceHeader *sh = &dec->sh;
    for (int i = 0; i < kMaxMmcoCmds; ++i) {
        switch (sh->mmco[i].memory_management_control_operation) {
        case 0:
            return kDecOk;
        case 1:
            mem_mgr_ctrl_op1(dec, common, sh->mmco[i].difference_of_pic_nums_minus1);
            break;
        case 2:
            mem_mgr_ctrl_op2(common, sh->mmco[i].long_term_pic_num);
            break;
        case 3:
            mem_mgr_ctrl_op3(dec, common, sh->mmco[i].difference_of_pic_nums_minus1, sh->mmco[i].long_term_frame_idx);
            break;
        case 4:
            mem_mgr_ctrl_op4(common, sh->mmco[i].max_long_term_frame_idx_plus1);
            break;
        case 5:
            mem_mgr_ctrl_op5(common);
            break;
        case 6:
            mem_mgr_ctrl_op6(common, sh->mmco[i].long_term_frame_idx);
            break;
        default:
            return kDecSliceError;
        }
    }
    return kDecSliceError;
}

// Updates the marking once the current picture is decoded. Types with nal_ref_idc 0 leave the
// other frames as they are.
uint32_t store_pic_in_dpb(dec_obj *dec, DecCommon *common)
{
    DpbPic *cur = common->curPic;
    Dpb *dpb = common->dpb;
    const SliceHeader *sh = &dec->sh;
    // NAL type 5 is an IDR picture: every earlier reference goes, so no sliding window is needed
    // afterwards.
    if (common->nal_unit_type == 5) {
        for (int32_t i = 0; i < dpb->numFrames; ++i) {
            DpbPic *pic = dpb->pics[i];
            if (pic != cur) {
                pic->refMarking = 0;
                pic->longMarking = 0;
                pic->state |= kStateReleased;
                // The assignment replaces the state bits just set, so dpb_init_buffer can hand the
                // frame out again at once.
                if (sh->no_output_of_prior_pics_flag != 0) {
                    pic->state = kStateFree;
                }
            }
        }
        cur->isReference = 1;
        cur->refMarking = 3;
        if (sh->long_term_reference_flag != 0) {
            // An IDR picture marked long-term gets index 0, which is then also the highest index
            // allowed.
            MakeLongTerm(cur, 0);
            common->maxLongTermFrameIdx = 0;
        } else {
            cur->longMarking = 0;
            common->maxLongTermFrameIdx = -1;
        }
        common->flush = 1;
        return kDecOk;
    }
    uint32_t result = kDecOk;
    if (common->nal_ref_idc != 0) {
        cur->isReference = 1;
        // The result of the commands is dropped, so a bad list does not by itself fail the
        // picture. The sliding window still follows and keeps the number of references within the
        // limit.
        if (sh->adaptive_ref_pic_marking_mode_flag != 0) {
            (void)adaptive_memory_marking(dec, common);
        }
        result = sliding_window_process(dec, common);
    }
    // Command 6 may have made the picture long-term already; otherwise it becomes short-term, or
    // unmarked if it is not a reference.
    if (cur->isLongTerm == 0) {
        cur->refMarking = cur->isReference != 0 ? 3 : 0;
        cur->longMarking = 0;
    }
    return result;
}

// Numbers the short-term frames relative to the current frame_num and fills list 0 in its default
// order: short-term frames from newest to oldest, then long-term frames by rising index.
void ref_list_init(dec_obj *dec)
{
    DecCommon *common = dec->common;
    Dpb *dpb = common->dpb;
    const int32_t currFrameNum = dec->sh.frame_num;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        DpbPic *pic = dpb->pics[i];
        if (IsShortTermRef(pic)) {
            // A frame_num above the current one dates from before the wrap. With maxFrameNum 16
            // and current 2, frames 14, 15 and 1 become -2, -1 and 1, so the list order is 1, 15,
            // 14.
            pic->frameNumWrap = pic->frameNum > currFrameNum ? pic->frameNum - common->maxFrameNum : pic->frameNum;
            pic->picNum = pic->frameNumWrap;
        }
    }
    dec->refList0Len = 0;
    dec->refList1Len = 0;
    if (dec->sliceType == 2) {
        return;
    }
    DpbPic *shortTerm[kMaxDpbFrames];
    DpbPic *longTerm[kMaxDpbFrames];
    int32_t shortCount = 0;
    int32_t longCount = 0;
    for (int32_t i = 0; i < dpb->numFrames; ++i) {
        DpbPic *pic = dpb->pics[i];
        if (IsShortTermRef(pic)) {
            shortTerm[shortCount++] = pic;
        } else if (IsLongTermRef(pic)) {
            pic->longTermPicNum = pic->longTermFrameIdx;
            longTerm[longCount++] = pic;
        }
    }
    InsertionSort(shortTerm, shortCount, [](const DpbPic *a, const DpbPic *b) { return a->picNum > b->picNum; });
    InsertionSort(longTerm, longCount,
                  [](const DpbPic *a, const DpbPic *b) { return a->longTermPicNum < b->longTermPicNum; });
    int32_t n = 0;
    for (int32_t i = 0; i < shortCount; ++i) {
        dec->refList0[n++] = shortTerm[i];
    }
    for (int32_t i = 0; i < longCount; ++i) {
        dec->refList0[n++] = longTerm[i];
    }
    const int32_t active = dec->sh.num_ref_idx_l0_active_minus1 + 1;
    // All frames found are stored, but only the active count is used; with fewer frames than that
    // the list is shorter.
    dec->refList0Len = n < active ? n : active;
}

// Applies the reordering commands to the list from ref_list_init, each one moving a frame to the
// next position from the front. A command naming a frame that is not a matching reference fails
// the slice.
uint32_t reorder_list(dec_obj *dec)
{
    if (dec->sliceType == 2) {
        return kDecOk;
    }
    const SliceHeader *sh = &dec->sh;
    DecCommon *common = dec->common;
    if (sh->ref_pic_list_reordering_flag_l0 != 0) {
        // Keeps last at 32 or below, the highest slot the code below writes.
        if (sh->num_ref_idx_l0_active_minus1 >= 32) {
            return kDecSliceError;
        }
        const int32_t last = sh->num_ref_idx_l0_active_minus1 + 1;  // list length during reordering is last + 1
        const int64_t currPicNum = sh->frame_num;
        const int64_t maxFrameNum = common->maxFrameNum;
        int64_t picNumPred = currPicNum;
        int32_t refIdx = 0;
        for (int i = 0; i < kMaxReorderCmds; ++i) {
            const int32_t idc = sh->reorder[i].reordering_of_pic_nums_idc;
            if (idc == 3) {
                break;
            }
            if (idc > 3 || idc < 0) {
                return kDecSliceError;
            }
            DpbPic *found = nullptr;
            Dpb *dpb = common->dpb;
            if (idc < 2) {
                const int64_t abs = int64_t{sh->reorder[i].abs_diff_pic_num_minus1} + 1;
                int64_t noWrap = 0;
                if (idc == 0) {
                    // With frame_num 2, maxFrameNum 16 and a difference of 4, the result is -2,
                    // wrapped to 14. As 14 is above 2, picNum becomes -2 again and finds the frame
                    // that ref_list_init numbered so.
                    noWrap = picNumPred - abs;
                    if (noWrap < 0) {
                        noWrap += maxFrameNum;
                    }
                } else {
                    noWrap = picNumPred + abs;
                    if (noWrap >= maxFrameNum) {
                        noWrap -= maxFrameNum;
                    }
                }
                // The next difference counts from this unsigned value, not from picNum, which may
                // be negative.
                picNumPred = noWrap;
                const int64_t picNum = noWrap > currPicNum ? noWrap - maxFrameNum : noWrap;
                for (int32_t k = 0; k < dpb->numFrames; ++k) {
                    if (IsShortTermRef(dpb->pics[k]) && dpb->pics[k]->picNum == picNum) {
                        found = dpb->pics[k];
                        break;
                    }
                }
            } else {
                for (int32_t k = 0; k < dpb->numFrames; ++k) {
                    DpbPic *pic = dpb->pics[k];
                    if (pic->refMarking == 3 && pic->isLongTerm == 1 &&
                        pic->longTermPicNum == sh->reorder[i].long_term_pic_num) {
                        found = pic;
                        break;
                    }
                }
            }
            if (found == nullptr) {
                return kDecSliceError;
            }
            if (refIdx > sh->num_ref_idx_l0_active_minus1) {
                dec->refList0[refIdx < 32 ? refIdx : 32] = found;
            } else {
                // Insert at refIdx, shift the rest down, drop later duplicates.
                for (int32_t k = last; k > refIdx; --k) {
                    // Moving from the end down copies each entry before it is overwritten; the
                    // extra slot at last catches the one pushed out.
                    dec->refList0[k] = dec->refList0[k - 1];
                }
                dec->refList0[refIdx] = found;
                // Moving C to the front of A B C gives C A B C after the shift. The pass keeps C A
                // B and sets the fourth slot to null.
                int32_t n = refIdx + 1;
                for (int32_t k = refIdx + 1; k <= last; ++k) {
                    if (dec->refList0[k] != nullptr && dec->refList0[k] != found) {
                        dec->refList0[n++] = dec->refList0[k];
                    }
                }
                for (; n <= last; ++n) {
                    dec->refList0[n] = nullptr;
                }
            }
            ++refIdx;
            // Commands may name the same frame twice, so the list can grow beyond the number of
            // frames ref_list_init found.
            if (dec->refList0Len < refIdx && refIdx <= sh->num_ref_idx_l0_active_minus1 + 1) {
                dec->refList0Len = refIdx;
            }
        }
    }
    if (dec->refList0Len == 0) {
        return kDecSliceError;
    }
    return kDecOk;
}

}  // namespace dodada::h264dec
