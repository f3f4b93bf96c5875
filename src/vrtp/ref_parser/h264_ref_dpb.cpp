// Picture buffer of the reference-structure parser: slots, reference list 0
// with its reordering, reference marking and the output step.
#include "support/securec.h"
#include "vrtp/ref_parser/h264_ref_internal.h"

namespace vrtp {

namespace {

// Takes away the reference marks only. The other Flags bits stay, so a picture that
// get_decode_output has not taken yet still waits for its turn, and its frame number and POC
// remain readable.
void Release(tagPIC_SLOT *slot)
{
    slot->RefState = 0;
    slot->LongTermState = 0;
    slot->pic.IsReference = 0;
    slot->pic.IsLongTerm = 0;
    slot->Flags |= kSlotReleased;
}

// Sets Flags to exactly kSlotFree, dropping a pending output as well. decode_slice_nal compares
// for that very value when it looks for a slot.
void FreeSlot(tagPIC_SLOT *slot)
{
    Release(slot);
    slot->Flags = kSlotFree;
}

// A long-term picture also has RefState set, so both fields have to be tested.
bool IsShortTerm(const tagPIC_SLOT *slot)
{
    return slot->RefState == kStateUsed && slot->LongTermState == 0;
}

// Numbers the held short-term pictures against the current frame, then builds the initial list 0.
// The current picture never enters it, because decode_slice_nal clears both of its states
// beforehand.
void ref_list_init(tag_DECODER_OBJECT *obj)
{
    tagDBP_BUFFER *dpb = obj->com.dpb;
    const int32_t frameNum = obj->sh.frame_num;
    const auto maxFrameNum = static_cast<int32_t>(obj->com.MaxFrameNum);
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        tagPIC_SLOT *slot = dpb->slots[i];
        if (IsShortTerm(slot)) {
            // Frame numbers wrap, so one above the current must be older. With MaxFrameNum 16 and
            // current frame 1, a picture with FrameNum 15 becomes -1 and sorts behind frame 0.
            slot->pic.FrameNumWrap = slot->pic.FrameNum - (slot->pic.FrameNum > frameNum ? maxFrameNum : 0);
            slot->pic.PicNum = slot->pic.FrameNumWrap;
        }
    }
    obj->list0Size = 0;
    obj->list1Size = 0;
    for (auto &entry : obj->list0) {
        entry = nullptr;
    }
    // The numbers above are set for every kind of slice, since marking searches by PicNum and the
    // sliding window compares FrameNumWrap. Only kind 0 gets a list.
    if (obj->sh.sliceKind != 0) {
        return;
    }
    int32_t count = 0;
    // Short-term by descending PicNum, then long-term by ascending
    // LongTermPicNum (insertion sorts over at most 17 slots).
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        tagPIC_SLOT *slot = dpb->slots[i];
        if (!IsShortTerm(slot)) {
            continue;
        }
        int32_t at = count++;
        // Smaller numbers move up one place until the new one fits: with 7 and 5 in the list, 6
        // moves 5 to index 2 and takes index 1.
        while (at > 0 && obj->list0[at - 1]->PicNum < slot->pic.PicNum) {
            obj->list0[at] = obj->list0[at - 1];
            --at;
        }
        obj->list0[at] = &slot->pic;
    }
    const int32_t shortCount = count;
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        tagPIC_SLOT *slot = dpb->slots[i];
        if (slot->LongTermState != kStateUsed) {
            continue;
        }
        slot->pic.LongTermPicNum = slot->pic.LongTermFrameIdx;
        int32_t at = count++;
        // The search stops at shortCount, so long-term pictures stay behind all short-term ones
        // whatever their numbers are.
        while (at > shortCount && obj->list0[at - 1]->LongTermPicNum > slot->pic.LongTermPicNum) {
            obj->list0[at] = obj->list0[at - 1];
            --at;
        }
        obj->list0[at] = &slot->pic;
    }
    const int32_t active = obj->sh.num_ref_idx_l0_active_minus1 + 1;
    // With three pictures held and one active entry, only the newest stays. The tail is cleared
    // because reorder_list finds the list's length by its first null.
    obj->list0Size = count < active ? count : active;
    for (int32_t i = obj->list0Size; i < kH264RefListSize; ++i) {
        obj->list0[i] = nullptr;
    }
}

// Puts pic at refIdx and drops its later duplicate (8.2.4.3.1 and 8.2.4.3.2).
void InsertAt(tag_DECODER_OBJECT *obj, int32_t &refIdx, tag_PICTRUE_DATA *pic, bool longTerm, int32_t num)
{
    const int32_t active = obj->sh.num_ref_idx_l0_active_minus1 + 1;
    // Uses one entry beyond the active ones, so the array has to hold active + 1. With A B C and C
    // put at 0, the shift and the store give C A B C; the second C is then dropped and the last
    // entry cleared, leaving C A B.
    for (int32_t c = active; c > refIdx; --c) {
        obj->list0[c] = obj->list0[c - 1];
    }
    obj->list0[refIdx++] = pic;
    int32_t n = refIdx;
    for (int32_t c = refIdx; c <= active; ++c) {
        tag_PICTRUE_DATA *entry = obj->list0[c];
        // Short-term and long-term numbers overlap: PicNum 2 and LongTermPicNum 2 can be two
        // different pictures. The kind has to match as well, or the wrong one would be dropped.
        const bool same = entry != nullptr && entry->IsLongTerm == (longTerm ? 1 : 0) &&
                          (longTerm ? entry->LongTermPicNum : entry->PicNum) == num;
        if (!same) {
            obj->list0[n++] = entry;
        }
    }
    for (; n <= active; ++n) {
        obj->list0[n] = nullptr;
    }
}

// Looks the picture up by the PicNum that ref_list_init has just set. A picture that is no longer
// held, or never arrived, is a syntax error and ends the slice's decoding.
int32_t reorder_short_term(tag_DECODER_OBJECT *obj, int32_t &refIdx, int32_t picNum)
{
    tagDBP_BUFFER *dpb = obj->com.dpb;
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        tagPIC_SLOT *slot = dpb->slots[i];
        if (IsShortTerm(slot) && slot->pic.PicNum == picNum) {
            InsertAt(obj, refIdx, &slot->pic, false, picNum);
            return kH264RefOk;
        }
    }
    return kH264RefSyntax;
}

// Searches all held long-term pictures, not just the initial list, so a picture cut off by the
// active count can be brought back in.
int32_t ReorderLongTerm(tag_DECODER_OBJECT *obj, int32_t &refIdx, int32_t longTermPicNum)
{
    tagDBP_BUFFER *dpb = obj->com.dpb;
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        tagPIC_SLOT *slot = dpb->slots[i];
        if (slot->LongTermState == kStateUsed && slot->pic.LongTermPicNum == longTermPicNum) {
            InsertAt(obj, refIdx, &slot->pic, true, longTermPicNum);
            return kH264RefOk;
        }
    }
    return kH264RefSyntax;
}

// Applies the slice's reordering commands in order, each filling the next index from 0 up. They
// stop at idc 3 or at the end of the command array.
int32_t reorder_list(tag_DECODER_OBJECT *obj)
{
    const tagSLICE_HEADER &sh = obj->sh;
    const auto maxFrameNum = static_cast<int32_t>(obj->com.MaxFrameNum);
    const int32_t curr = obj->com.CurrPicNum;
    int32_t pred = curr;
    int32_t refIdx = 0;
    const int32_t active = sh.num_ref_idx_l0_active_minus1 + 1;
    for (int32_t i = 0; i < kH264RefMaxReorder && sh.reorder[i].reordering_of_pic_nums_idc != 3; ++i) {
        const tagREORDER_CMD &cmd = sh.reorder[i];
        // Each command fills one entry, so there can be no more commands than active entries.
        if (refIdx >= active) {
            return kH264RefSyntax;
        }
        int32_t code = kH264RefOk;
        if (cmd.reordering_of_pic_nums_idc < 2) {
            const int32_t step = cmd.abs_diff_pic_num_minus1 + 1;
            int32_t noWrap = 0;
            if (cmd.reordering_of_pic_nums_idc == 0) {
                // With current 2, MaxFrameNum 16 and a step of 4, 2 - 4 = -2 becomes 14.
                noWrap = pred - step < 0 ? pred - step + maxFrameNum : pred - step;
            } else {
                noWrap = pred + step >= maxFrameNum ? pred + step - maxFrameNum : pred + step;
            }
            // The next command counts from the value before the conversion below. In the example
            // pred stays 14, while the picture is looked up as 14 - 16 = -2, the number
            // ref_list_init gave FrameNum 14.
            pred = noWrap;
            code = reorder_short_term(obj, refIdx, noWrap > curr ? noWrap - maxFrameNum : noWrap);
        } else {
            code = ReorderLongTerm(obj, refIdx, cmd.long_term_pic_num);
        }
        if (code != kH264RefOk) {
            return code;
        }
    }
    // The length is counted afresh, as the commands may have changed it. An entry pushed out to
    // index active is not counted.
    int32_t size = 0;
    while (size < active && obj->list0[size] != nullptr) {
        ++size;
    }
    obj->list0Size = size;
    return kH264RefOk;
}

// Frees a long-term index for a new holder. keep is spared, so that an operation on the current
// picture cannot release that picture itself; null spares none.
void ReleaseLongTermIdx(tag_DECODER_OBJECT *obj, int32_t idx, const tagPIC_SLOT *keep)
{
    tagDBP_BUFFER *dpb = obj->com.dpb;
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        tagPIC_SLOT *slot = dpb->slots[i];
        if (slot != keep && slot->LongTermState == kStateUsed && slot->pic.LongTermFrameIdx == idx) {
            Release(slot);
        }
    }
}

// Cannot return the current picture: its RefState is still 0 during marking, and operation 6 makes
// it long-term at once. Null means no such picture is held, which the callers pass over without an
// error.
tagPIC_SLOT *ShortTermByPicNum(tag_DECODER_OBJECT *obj, int32_t picNum)
{
    tagDBP_BUFFER *dpb = obj->com.dpb;
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        tagPIC_SLOT *slot = dpb->slots[i];
        if (IsShortTerm(slot) && slot->pic.PicNum == picNum) {
            return slot;
        }
    }
    return nullptr;
}

// Runs the slice's marking operations in order on the held pictures and on the current one.
// Operations that name a missing picture do nothing. The list ends at operation 0 or after
// kH264RefMaxMmco entries.
void adaptive_memory_marking(tag_DECODER_OBJECT *obj)
{
    tagDBP_BUFFER *dpb = obj->com.dpb;
    tagPIC_SLOT *curr = obj->com.currSlot;
    for (int32_t i = 0; i < kH264RefMaxMmco; ++i) {
        const tagMMCO &op = obj->sh.mmco[i];
        // Used by operations 1 and 3 only. With CurrPicNum 10 and a coded difference of 2, it
        // names picture 7.
        const int32_t picNumX = obj->com.CurrPicNum - (op.difference_of_pic_nums_minus1 + 1);
        switch (op.memory_management_control_operation) {
        case 1: {
            tagPIC_SLOT *slot = ShortTermByPicNum(obj, picNumX);
            if (slot != nullptr) {
                Release(slot);
            }
            break;
        }
        case 2:
            for (uint32_t s = 0; s < dpb->slotCount; ++s) {
                tagPIC_SLOT *slot = dpb->slots[s];
                if (slot->LongTermState == kStateUsed && slot->pic.LongTermPicNum == op.long_term_pic_num) {
                    Release(slot);
                }
            }
            break;
        case 3: {
            // The index is freed before it is given away. The other way round, the new holder
            // would carry the same index and be released with the old one.
            ReleaseLongTermIdx(obj, op.long_term_frame_idx, nullptr);
            tagPIC_SLOT *slot = ShortTermByPicNum(obj, picNumX);
            if (slot != nullptr) {
                slot->pic.LongTermFrameIdx = op.long_term_frame_idx;
                slot->pic.LongTermPicNum = op.long_term_frame_idx;
                slot->pic.IsLongTerm = 1;
                // RefState stays set; this field is what moves the picture from the short-term to
                // the long-term ones.
                slot->LongTermState = kStateUsed;
            }
            break;
        }
        case 4:
            // A coded 0 gives -1, and since every index is above that, all long-term pictures but
            // the current one are released.
            obj->com.MaxLongTermFrameIdx = op.max_long_term_frame_idx_plus1 - 1;
            for (uint32_t s = 0; s < dpb->slotCount; ++s) {
                tagPIC_SLOT *slot = dpb->slots[s];
                if (slot != curr && slot->LongTermState == kStateUsed &&
                    slot->pic.LongTermFrameIdx > obj->com.MaxLongTermFrameIdx) {
                    Release(slot);
                }
            }
            break;
        case 5:
            obj->com.MaxLongTermFrameIdx = -1;
            for (uint32_t s = 0; s < dpb->slotCount; ++s) {
                if (dpb->slots[s] != curr) {
                    Release(dpb->slots[s]);
                }
            }
            // Makes UpdatePrevPoc restart the counters and get_decode_output drain the older
            // pictures, as after an IDR picture. Until that is done, decode_slice_nal reads no
            // further slice.
            obj->com.flushPending = 1;
            curr->pic.FrameNum = 0;
            // Only the slot's copy changes. obj->poc.Poc, from which HandleSlice reports the POC
            // of this picture, is not touched here.
            curr->pic.Poc = 0;
            break;
        case 6:
            // curr is spared so that giving it the same index twice does not release it.
            ReleaseLongTermIdx(obj, op.long_term_frame_idx, curr);
            curr->RefState = kStateUsed;
            curr->LongTermState = kStateUsed;
            curr->pic.IsReference = 1;
            // This flag tells store_pic_in_dpb to leave the states set here alone.
            curr->pic.IsLongTerm = 1;
            curr->pic.LongTermFrameIdx = op.long_term_frame_idx;
            curr->pic.LongTermPicNum = op.long_term_frame_idx;
            break;
        default:
            return;  // 0 ends the list
        }
    }
}

// Releases pictures until the current one fits within num_ref_frames. It also runs after adaptive
// marking, so the limit holds even if the operations released too few.
int32_t sliding_window(tag_DECODER_OBJECT *obj)
{
    tagDBP_BUFFER *dpb = obj->com.dpb;
    const tagPIC_SLOT *curr = obj->com.currSlot;
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        // Refreshes the reported POC of every slot, the current one included. An operation 5 just
        // before has set that one's Poc to 0, and later slices then see 0 for it.
        dpb->slots[i]->pic.RefPoc = dpb->slots[i]->pic.Poc;
    }
    for (;;) {
        int32_t refs = 0;
        tagPIC_SLOT *oldestShort = nullptr;
        tagPIC_SLOT *oldestLong = nullptr;
        for (uint32_t i = 0; i < dpb->slotCount; ++i) {
            tagPIC_SLOT *slot = dpb->slots[i];
            // The current picture is the one that room is made for, so it is neither counted nor
            // released.
            if (slot == curr) {
                continue;
            }
            // Tested first because a long-term slot has RefState set too and would otherwise count
            // as short-term.
            if (slot->LongTermState != 0) {
                ++refs;
                if (oldestLong == nullptr || slot->pic.FrameNumWrap < oldestLong->pic.FrameNumWrap) {
                    oldestLong = slot;
                }
            } else if (slot->RefState != 0) {
                ++refs;
                if (oldestShort == nullptr || slot->pic.FrameNumWrap < oldestShort->pic.FrameNumWrap) {
                    oldestShort = slot;
                }
            }
        }
        // Strictly less, so one place stays for the current picture. With a limit of 4 and 4 held,
        // the one with the lowest FrameNumWrap goes and 3 remain. Each pass releases one picture,
        // so the loop ends.
        if (refs < obj->activeSps->num_ref_frames) {
            return kH264RefOk;
        }
        // A long-term picture goes only when no short-term one is left.
        tagPIC_SLOT *victim = oldestShort != nullptr ? oldestShort : oldestLong;
        // Reached when num_ref_frames is 0: no picture is held, yet 0 < 0 is false.
        if (victim == nullptr) {
            return kH264RefSyntax;
        }
        Release(victim);
    }
}

// Applies reference marking to the current picture and decides how it is kept. It runs after list
// 0 is built, since it may release pictures that this slice still refers to.
int32_t store_pic_in_dpb(tag_DECODER_OBJECT *obj)
{
    tagDBP_BUFFER *dpb = obj->com.dpb;
    tagPIC_SLOT *curr = obj->com.currSlot;
    const bool idr = obj->com.nal_unit_type == 5;
    if (idr) {
        for (uint32_t i = 0; i < dpb->slotCount; ++i) {
            tagPIC_SLOT *slot = dpb->slots[i];
            if (slot == curr) {
                continue;
            }
            slot->RefState = 0;
            slot->LongTermState = 0;
            slot->Flags = obj->sh.no_output_of_prior_pics_flag != 0 ? kSlotFree : (slot->Flags | kSlotReleased);
        }
        curr->pic.IsReference = 1;
        curr->RefState = kStateUsed;
        // An IDR picture kept as long-term always gets index 0, which then is also the highest
        // index allowed.
        if (obj->sh.long_term_reference_flag != 0) {
            curr->pic.IsLongTerm = 1;
            curr->pic.LongTermFrameIdx = 0;
            curr->LongTermState = kStateUsed;
            obj->com.MaxLongTermFrameIdx = 0;
        } else {
            obj->com.MaxLongTermFrameIdx = -1;
        }
        obj->com.flushPending = 1;
        return kH264RefOk;
    }
    // A picture that is not a reference takes no place among the references, so nothing is
    // released for it.
    if (curr->pic.IsReference != 0) {
        if (obj->sh.adaptive_ref_pic_marking_mode_flag != 0) {
            adaptive_memory_marking(obj);
        }
        const int32_t code = sliding_window(obj);
        if (code != kH264RefOk) {
            return code;
        }
    }
    // The current picture gets its short-term mark only here, after the window has run. One that
    // operation 6 made long-term keeps its states.
    if (curr->pic.IsLongTerm == 0) {
        curr->RefState = curr->pic.IsReference != 0 ? kStateUsed : 0;
        curr->LongTermState = 0;
    }
    return kH264RefOk;
}

// Must run after store_pic_in_dpb, which raises flushPending, and before get_decode_output, which
// may clear it.
void UpdatePrevPoc(tag_DECODER_OBJECT *obj)
{
    tagPOC_STATE &p = obj->poc;
    if (obj->com.flushPending != 0) {
        obj->com.PrevRefFrameNum = 0;
        p.prevFrameNum = 0;
        p.prevPicOrderCntMsb = 0;
        // The next picture is counted from this one as if the sequence began here: the high part
        // is 0 and the low part is this picture's top field count.
        p.prevPicOrderCntLsb = p.TopFieldOrderCnt;
        p.prevFrameNumOffset = 0;
        return;
    }
    p.prevPicOrderCntMsb = p.PicOrderCntMsb;
    p.prevPicOrderCntLsb = obj->sh.pic_order_cnt_lsb;
    p.prevFrameNumOffset = p.FrameNumOffset;
}

}  // namespace

// Sizes the slots for the active parameter set. When it does rebuild, all held pictures and
// references are lost.
int32_t configure_sequence(tag_DECODER_OBJECT *obj)
{
    const tagSPS &sps = *obj->activeSps;
    tagDBP_BUFFER *dpb = obj->com.dpb;
    const int32_t widthMbs = sps.pic_width_in_mbs_minus1 + 1;
    const int32_t heightMbs = sps.pic_height_in_map_units_minus1 + 1;
    // The last test catches an earlier rebuild that ran out of memory. Four reference frames need
    // five slots; if only two were allocated, 4 < 2 fails and the slots are built again, although
    // the sizes match.
    if (widthMbs == obj->PicWidthInMbs && heightMbs == obj->PicHeightInMapUnits &&
        sps.num_ref_frames == obj->numRefFrames && static_cast<uint32_t>(obj->numRefFrames) < dpb->slotCount) {
        return kH264RefOk;
    }
    // The product is taken in 64 bits so that it cannot overflow. Nothing has been changed yet, so
    // a refused size leaves the earlier slots in place.
    if (widthMbs <= 0 || heightMbs <= 0 || static_cast<int64_t>(widthMbs) * heightMbs > kH264RefMaxMbs) {
        H264REF_LOG(obj, "decode_slice_header : frame_reset failed!\n");
        return kH264RefSyntax;
    }
    obj->PicWidthInMbs = widthMbs;
    obj->PicHeightInMapUnits = heightMbs;
    obj->PicSizeInMbs = widthMbs * heightMbs;
    obj->width = widthMbs * 16;
    obj->height = heightMbs * 16;
    obj->numRefFrames = sps.num_ref_frames;
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        mm_free(obj->mem, dpb->slots[i]);
        dpb->slots[i] = nullptr;
    }
    dpb->slotCount = 0;
    // These pointers, and the list entries below, lead into the slots just freed.
    obj->com.currSlot = nullptr;
    obj->com.currPic = nullptr;
    obj->list0Size = 0;
    for (auto &entry : obj->list0) {
        entry = nullptr;
    }
    // One slot more than num_ref_frames, for the current picture next to a full set of references.
    for (int32_t i = 0; i <= sps.num_ref_frames; ++i) {
        auto *slot = static_cast<tagPIC_SLOT *>(mm_malloc(obj->mem, sizeof(tagPIC_SLOT), 16));
        if (slot == nullptr) {
            H264REF_LOG(obj, "decode_slice_header : configure_sequence failed!\n");
            return kH264RefNoMemory;
        }
        slot->Flags = kSlotFree;
        dpb->slots[dpb->slotCount++] = slot;
    }
    obj->com.flushPending = 0;
    obj->com.newPicture = 1;
    return kH264RefOk;
}

// Takes one slice from its header to the stored picture: parse, find a slot, compute the POC,
// build list 0, mark. Returns 0 when done, 1 when a flush has to go on first, or an error code. An
// error after the slot is chosen leaves that slot as the current one.
int32_t decode_slice_nal(tag_DECODER_OBJECT *obj)
{
    tagCOMMON_OBJ &com = obj->com;
    if (com.flushPending != 0) {
        return 1;
    }
    const bool idr = com.nal_unit_type == 5;
    if (idr) {
        obj->poc.prevFrameNum = 0;
        com.PrevRefFrameNum = 0;
        com.nonRefRepeatsFrameNum = 0;
        com.patternDecided = 0;
    }
    int32_t code = decode_slice_header(obj);
    if (code != kH264RefOk) {
        return code;
    }
    tagDBP_BUFFER *dpb = com.dpb;
    // The old pictures go only once the header has parsed, so an IDR slice refused for its header
    // does not reach this step.
    if (idr) {
        for (uint32_t i = 0; i < dpb->slotCount; ++i) {
            FreeSlot(dpb->slots[i]);
        }
    }
    tagPIC_SLOT *slot = nullptr;
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        if (dpb->slots[i]->RefState == 0 && dpb->slots[i]->Flags == kSlotFree) {
            slot = dpb->slots[i];
            break;
        }
    }
    // With no free slot the latest picture's slot is used again. configure_sequence sets currSlot
    // to null, so there may be none to fall back on.
    if (slot == nullptr) {
        slot = com.currSlot;
    }
    if (slot == nullptr) {
        return kH264RefSyntax;
    }
    com.currSlot = slot;
    com.currPic = &slot->pic;
    com.anyPictureStarted = 1;
    com.newPicture = 0;
    ++obj->sh.picturesSinceSps;

    decode_poc(obj);
    obj->poc.prevPoc = obj->poc.Poc;
    tag_PICTRUE_DATA &pic = slot->pic;
    pic.Poc = obj->poc.Poc;
    pic.RefPoc = obj->poc.Poc;
    pic.FrameNum = obj->sh.frame_num;
    pic.FrameNumWrap = com.CurrPicNum;
    pic.PicNum = com.CurrPicNum;
    pic.LongTermPicNum = 0;
    pic.LongTermFrameIdx = 0;
    // With both states at 0 the current picture stays out of its own reference list and out of the
    // PicNum searches while it is being marked.
    slot->RefState = 0;
    slot->LongTermState = 0;
    // Neither released nor taken for output, so the slot cannot be given to another picture yet.
    slot->Flags = 0;
    pic.IsReference = 1;
    pic.IsLongTerm = 0;
    pic.width = obj->width;
    pic.height = obj->height;
    pic.stride = obj->width;
    if (com.nal_ref_idc != 0) {
        // Only reference pictures move this number on, while prevFrameNum below follows every
        // picture.
        com.PrevRefFrameNum = obj->sh.frame_num;
    } else {
        pic.IsReference = 0;
        // No later picture will refer to this one, so its slot has only the output step to wait
        // for.
        slot->Flags |= kSlotReleased;
    }
    obj->poc.prevFrameNum = obj->sh.frame_num;

    ref_list_init(obj);
    if (obj->sh.sliceKind == 0) {
        if (obj->sh.ref_pic_list_reordering_flag_l0 != 0) {
            code = reorder_list(obj);
            if (code != kH264RefOk) {
                return code;
            }
        }
        // A predicted slice without a single held picture, as when a stream is joined between IDR
        // pictures, cannot be followed.
        if (obj->list0Size == 0) {
            return kH264RefSyntax;
        }
    }
    code = store_pic_in_dpb(obj);
    if (code != kH264RefOk) {
        return code;
    }
    UpdatePrevPoc(obj);
    return kH264RefOk;
}

// No picture is handed out here: the step marks at most one slot per call as taken, in POC order,
// so that slots come free as they would in a real decoder.
int32_t get_decode_output(tag_DECODER_OBJECT *obj)
{
    tagDBP_BUFFER *dpb = obj->com.dpb;
    if (dpb->slotCount == 0) {
        return kH264RefSyntax;
    }
    tagPIC_SLOT *curr = obj->com.currSlot;
    tagPIC_SLOT *taken = nullptr;
    if (obj->com.flushPending == 0) {
        for (uint32_t i = 0; i < dpb->slotCount; ++i) {
            tagPIC_SLOT *slot = dpb->slots[i];
            // The current picture competes as well, so it is taken at once when its POC is the
            // lowest.
            if ((slot->Flags & kSlotOutput) == 0 && (taken == nullptr || slot->pic.Poc < taken->pic.Poc)) {
                taken = slot;
            }
        }
    } else {
        int32_t found = 0;
        for (uint32_t i = 0; i < dpb->slotCount; ++i) {
            tagPIC_SLOT *slot = dpb->slots[i];
            // The current picture belongs to the new sequence and has to wait until the older ones
            // are out.
            if (slot == curr || (slot->Flags & kSlotOutput) != 0) {
                continue;
            }
            ++found;
            if (taken == nullptr || slot->pic.Poc < taken->pic.Poc) {
                taken = slot;
            }
        }
        const bool idr = obj->com.nal_unit_type == 5;
        // After operation 5 with three older pictures waiting, found goes 3, 2, 1 over three calls
        // and the third ends the flush, as it takes the last one. After an IDR picture the flush
        // ends only with a call that finds none.
        if (found == 0 || (found == 1 && !idr)) {
            obj->com.flushPending = 0;
        }
    }
    // During a flush this is how the current picture gets its turn, once no older one is waiting.
    if (taken == nullptr && curr != nullptr && (curr->Flags & kSlotOutput) == 0) {
        taken = curr;
    }
    if (taken != nullptr) {
        taken->Flags |= kSlotOutput;
        return kH264RefOk;
    }
    if (curr != nullptr) {
        return kH264RefOk;  // the current picture was already taken
    }
    // Reached only without a current slot and with nothing to take. The oldest short-term picture
    // is given up if no slot is free, and the call still reports an error.
    tagPIC_SLOT *oldest = nullptr;
    bool anyFree = false;
    for (uint32_t i = 0; i < dpb->slotCount; ++i) {
        tagPIC_SLOT *slot = dpb->slots[i];
        anyFree = anyFree || (slot->RefState == 0 && slot->Flags == kSlotFree);
        if (IsShortTerm(slot) && (oldest == nullptr || slot->pic.FrameNumWrap < oldest->pic.FrameNumWrap)) {
            oldest = slot;
        }
    }
    if (!anyFree && oldest != nullptr) {
        Release(oldest);
    }
    return kH264RefSyntax;
}

}  // namespace vrtp
