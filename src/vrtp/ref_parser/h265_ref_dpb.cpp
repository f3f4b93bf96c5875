// The picture buffer of the H.265 reference parser: the five RPS lists of a
// slice, reference lists 0 and 1, storing a picture and the output step.
#include "support/securec.h"
#include "vrtp/ref_parser/h265_ref_internal.h"

namespace vrtp::h265ref {

namespace {

// Slot of a reference picture of the current coded video sequence: by full
// POC, or by its LSB for a long-term entry without the MSB.
int32_t FindPicInDpb(VL265DECODER *dec, int32_t poc, bool lsbOnly)
{
    const int32_t maxLsb = 1 << dec->activeSps->log2_max_pic_order_cnt_lsb;
    // Left at 1 or 0 as the result of the latest lookup, beside the returned index.
    dec->found = 0;
    for (int32_t i = 0; i < dec->slotCount; ++i) {
        const tagPICTURE &pic = dec->pics[i];
        // POC values repeat from one coded video sequence to the next, so a slot counts only with
        // the current cvsCount, and only while it is still marked for reference.
        if (pic.cvsCount != dec->cvsCount || (pic.flags & kPicReference) == 0 ||
            pic.layerId != dec->nal.nuh_layer_id) {
            continue;
        }
        // With log2_max_pic_order_cnt_lsb at 4 the mask is 15, so a picture with POC 35 answers to
        // LSB 3. The first matching slot wins.
        if (lsbOnly ? (pic.poc & (maxLsb - 1)) == poc : pic.poc == poc) {
            dec->found = 1;
            return i;
        }
    }
    return -1;
}

bool Append(tagREFLIST &list, int32_t poc, int32_t longTerm, int32_t index)
{
    // A full list stays as it is; the false return reaches SortRpsList as a set that does not fit.
    if (list.count >= kH265ListSize) {
        return false;
    }
    list.poc[list.count] = poc;
    list.longTerm[list.count] = longTerm;
    list.dpbIndex[list.count] = static_cast<uint8_t>(index);
    ++list.count;
    return true;
}

bool AddMissing(VL265DECODER *dec, int32_t poc)
{
    // Set even when the table below is full. SortRpsList resets missingCount for each set but not
    // this flag.
    dec->missingRef = 1;
    if (dec->missingCount >= kH265MaxMissing) {
        return false;
    }
    dec->missingPoc[dec->missingCount++] = poc;
    return true;
}

}  // namespace

// Looks up each picture named by the slice's short-term and long-term sets and files its slot in
// one of the five lists, or its POC among the missing. The active SPS, iCurPoc, sh and lt must be
// set first.
int32_t SortRpsList(VL265DECODER *dec)
{
    for (tagREFLIST &list : dec->rps) {
        list.count = 0;
    }
    dec->missingCount = 0;
    bool fits = true;
    const tagShortTermRPS &st = *dec->sh.pstStRps;
    const int32_t poc = dec->iCurPoc;
    for (int32_t dir = 0; dir < 2; ++dir) {
        const int32_t count = dir == 0 ? st.NumNegativePics : st.NumPositivePics;
        for (int32_t i = 0; i < count; ++i) {
            // The sum is taken in 64 bits and clamped, so an extreme delta cannot overflow. POC 8
            // with a delta of -2 looks for POC 6.
            const int32_t refPoc = H265Clamp(int64_t{poc} + (dir == 0 ? st.DeltaPocS0[i] : st.DeltaPocS1[i]));
            const int32_t used = dir == 0 ? st.UsedByCurrPicS0[i] : st.UsedByCurrPicS1[i];
            const int32_t slot = FindPicInDpb(dec, refPoc, false);
            if (slot < 0) {
                // The call stands left of the && so that it still runs after an earlier entry
                // failed to fit; the same holds for the other updates of fits.
                fits = AddMissing(dec, refPoc) && fits;
            } else {
                // Entries the current picture does not use share kStFoll whatever their direction;
                // they are listed only so that RefreshDPB keeps their slots.
                tagREFLIST &list = dec->rps[used == 0 ? kStFoll : (dir == 0 ? kStCurrBefore : kStCurrAfter)];
                fits = Append(list, refPoc, 0, slot) && fits;
            }
        }
    }
    const tagLongTermRPS &lt = dec->lt;
    for (int32_t i = 0; i < lt.num_long_term_sps + lt.num_long_term_pics; ++i) {
        const bool lsbOnly = lt.delta_poc_msb_present_flag[i] == 0;
        const int32_t slot = FindPicInDpb(dec, lt.PocLt[i], lsbOnly);
        if (slot < 0) {
            fits = AddMissing(dec, lt.PocLt[i]) && fits;
        } else {
            tagREFLIST &list = dec->rps[lt.UsedByCurrPicLt[i] != 0 ? kLtCurr : kLtFoll];
            // The slot's full POC is stored because PocLt may be only the LSB: an entry with LSB 3
            // that matched POC 35 is listed as 35.
            fits = Append(list, dec->pics[slot].poc, 1, slot) && fits;
        }
    }
    // The two Foll lists are left out, since they hold pictures kept for later ones only.
    dec->noCurrRef =
        dec->rps[kStCurrBefore].count + dec->rps[kStCurrAfter].count + dec->rps[kLtCurr].count == 0 ? 1 : 0;
    if (!fits) {
        H265REF_LOG(dec, 0, "IVL265D_Decode : the reference picture set names more pictures than the lists hold!\n");
        return -1;
    }
    return 0;
}

// Builds list 0, and list 1 for a B slice, from the lists SortRpsList filled. Returns -1 when
// there is no candidate, or when an entry cannot serve as a reference.
int32_t SetRefList(VL265DECODER *dec)
{
    const tagSLICE_HEADER &sh = dec->sh;
    const bool currPicRef = dec->activePps->pps_curr_pic_ref_enabled_flag != 0;
    const int32_t curIndex = dec->curPic != nullptr ? static_cast<int32_t>(dec->curPic - dec->pics) : 0;
    for (int32_t list = 0; list < (sh.slice_type == kSliceB ? 2 : 1); ++list) {
        // List 0 takes the earlier pictures first and list 1 the later ones; long-term pictures
        // come last in both.
        const int32_t order[3] = {list == 0 ? kStCurrBefore : kStCurrAfter, list == 0 ? kStCurrAfter : kStCurrBefore,
                                  kLtCurr};
        const int32_t active = list == 0 ? sh.num_ref_idx_l0_active : sh.num_ref_idx_l1_active;
        int32_t total = 0;
        for (int32_t k : order) {
            total += dec->rps[k].count;
        }
        const int32_t withCurrent = total + (currPicRef ? 1 : 0);
        // Without any candidate the filling loop below would never advance and, with active above
        // 0, never end.
        if (withCurrent == 0) {
            return -1;
        }
        const int32_t tempSize = active > withCurrent ? active : withCurrent;
        tagREF_ENTRY temp[3 * kH265ListSize + 2];
        int32_t filled = 0;
        // The candidates repeat until the table is full: A and B with five active entries give A B
        // A B A.
        while (filled < tempSize) {
            for (int32_t k : order) {
                const tagREFLIST &rps = dec->rps[k];
                for (int32_t i = 0; i < rps.count && filled < tempSize; ++i) {
                    temp[filled++] = {rps.poc[i], rps.dpbIndex[i], rps.longTerm[i]};
                }
            }
            if (currPicRef && filled < tempSize) {
                temp[filled++] = {dec->iCurPoc, curIndex, 0};
            }
        }
        const int32_t modification = list == 0 ? sh.ref_pic_list_modification_flag_l0 : sh.ref_pic_list_modification_flag_l1;
        const int32_t *entries = list == 0 ? sh.list_entry_l0 : sh.list_entry_l1;
        tagREF_PIC_LIST &out = dec->refList[list];
        out.size = active;
        for (int32_t i = 0; i < active; ++i) {
            // With modification, entries[i] is a position in temp: entries 1, 0 over A B give B A.
            out.entry[i] = temp[modification != 0 ? entries[i] : i];
        }
        // The current picture comes last in a round, so a short list would cut it off. With three
        // RPS pictures and two active entries, entry 1 is replaced by the current picture.
        if (currPicRef && modification == 0 && withCurrent > active) {
            out.entry[active - 1] = {dec->iCurPoc, curIndex, 0};
        }
        // Skipped when the picture may refer to itself, because its own POC is then a valid entry.
        if (!currPicRef) {
            for (int32_t i = 0; i < active; ++i) {
                const tagREF_ENTRY &e = out.entry[i];
                if (e.poc == dec->iCurPoc || dec->pics[e.dpbIndex].state != 1) {
                    return -1;
                }
            }
        }
    }
    return 0;
}

// Updates the marks of the stored pictures, then claims a free slot for the current one and fills
// it. It runs after SortRpsList, whose lists decide which slots stay referenced.
void RefreshDPB(VL265DECODER *dec)
{
    const int32_t type = dec->nal.nal_unit_type;
    dec->prevPicNalType = type;
    if ((type >= kNalBlaWLp && type <= kNalIdrNLp) || dec->afterEos != 0) {
        dec->afterEos = 0;
        dec->NoRaslOutputFlag = 1;
        // From here on FindPicInDpb no longer matches pictures stored under the old count.
        ++dec->cvsCount;
        // A CRA (21) lies outside the range tested above, so it gets here only after an end of
        // sequence; it then drops pictures still waiting for output too.
        const bool clearAll = type == kNalCra || dec->sh.no_output_of_prior_pics_flag != 0;
        for (int32_t i = 0; i < dec->slotCount; ++i) {
            dec->pics[i].flags = clearAll ? 0 : dec->pics[i].flags & ~kPicReference;
        }
    } else if (type >= kNalCra && type <= kNalIrapEnd) {
        dec->NoRaslOutputFlag = 0;
    }
    uint32_t newFlags = dec->sh.pic_output_flag != 0 ? kPicOutput | kPicReference : kPicReference;
    // RASL pictures may refer to pictures before the IRAP picture that are not available when
    // decoding starts there. With no flags, the slot is free again for the next picture.
    if ((type == kNalRaslN || type == kNalRaslR) && dec->NoRaslOutputFlag != 0) {
        newFlags = 0;
    }
    bool named[kH265MaxSlots] = {};
    for (const tagREFLIST &list : dec->rps) {
        for (int32_t i = 0; i < list.count; ++i) {
            named[list.dpbIndex[i]] = true;
        }
    }
    bool allBusy = true;
    for (int32_t i = 0; i < dec->slotCount; ++i) {
        tagPICTURE &pic = dec->pics[i];
        // All five lists count, so a picture absent from the whole set loses its reference mark
        // but can still wait for output.
        if (!named[i]) {
            pic.flags &= ~kPicReference;
        }
        if (pic.state != 1) {
            pic.flags = 0;
        }
        allBusy = allBusy && pic.flags != 0;
    }
    // Slot 0 is given up even if it is referenced or awaiting output, so the search below finds a
    // slot whenever slotCount is above 0.
    if (allBusy) {
        dec->pics[0].flags = 0;
    }
    dec->curPic = nullptr;
    for (int32_t i = 0; i < dec->slotCount; ++i) {
        if ((dec->pics[i].flags & (kPicOutput | kPicReference)) == 0) {
            dec->curPic = &dec->pics[i];
            break;
        }
    }
    if (dec->curPic == nullptr) {
        return;
    }
    tagPICTURE &pic = *dec->curPic;
    const tagSPS &sps = *dec->activeSps;
    // A picture that refers to itself counts as parsed at once. Otherwise state must become 1
    // before the next call, or that call frees the slot.
    pic.state = dec->activePps->pps_curr_pic_ref_enabled_flag != 0 ? 1 : 0;
    pic.uiTimeStamp = dec->uiTimeStamp;
    pic.cvsCount = dec->cvsCount;
    pic.temporalId = dec->nal.TemporalId;
    pic.layerId = 0;
    pic.poc = dec->iCurPoc;
    pic.flags = newFlags;
    // The window offsets count in units of two luma samples, as for 4:2:0: a coded height of 1088
    // with a bottom offset of 4 gives 1080.
    pic.width = sps.pic_width_in_luma_samples - 2 * (sps.conf_win_left_offset + sps.conf_win_right_offset);
    pic.height = sps.pic_height_in_luma_samples - 2 * (sps.conf_win_top_offset + sps.conf_win_bottom_offset);
    for (int32_t k = 0; k < kRpsLists; ++k) {
        pic.rps[k] = dec->rps[k];
    }
    // The pending SEI data moves to the picture (copied only when there is
    // some, or when the slot holds an earlier picture's).
    if (dec->seiPending != 0 || pic.seiPresent != 0) {
        if (memcpy_s(pic.sei, sizeof(tagSEI_DATA), dec->sei, sizeof(tagSEI_DATA)) != 0) {
            H265REF_LOG(dec, 0, "memcpy error");
        }
        // Becomes 0 when the copy only replaced an earlier picture's data, so the next reuse of
        // the slot can skip it.
        pic.seiPresent = dec->seiPending;
        (void)memset_s(dec->sei, sizeof(tagSEI_DATA), 0, sizeof(tagSEI_DATA));
        dec->seiPending = 0;
    }
    pic.seiLength = pic.sei->userDataLength;
    pic.vclBytes = dec->vclBytes;
    dec->vclBytes = 0;
    // kSliceI is the largest slice type value, so a P or B slice compares lower.
    pic.lowestSliceType = kSliceI;
    // What the next picture's POC derivation looks at.
    dec->havePrevPic = 1;
    dec->prevPicTid = pic.temporalId;
    dec->prevPicPoc = pic.poc;
    if (dec->pocHistoryCount < kH265PocHistory) {
        dec->pocHistory[dec->pocHistoryCount++] = pic.poc;
    }
}

// Takes at most one waiting picture per layer and returns 0 if there was one, else -1.
int32_t DisplayPic(VL265DECODER *dec, tagIVL265DRef_OUTARGS *out)
{
    if (dec->activeSps == nullptr) {
        return -1;
    }
    const int32_t layers = dec->activeVps != nullptr && dec->activeVps->vps_max_layers_minus1 > 0 ? 2 : 1;
    bool shown = false;
    for (int32_t layer = 0; layer < layers; ++layer) {
        tagPICTURE *best = nullptr;
        for (int32_t i = 0; i < dec->slotCount; ++i) {
            tagPICTURE &pic = dec->pics[i];
            if ((pic.flags & kPicOutput) == 0 || pic.layerId != layer) {
                continue;
            }
            // The sequence count goes before the POC, which restarts: sequence 3 with POC 40
            // leaves before sequence 4 with POC 0.
            if (best == nullptr || pic.cvsCount < best->cvsCount ||
                (pic.cvsCount == best->cvsCount && pic.poc < best->poc)) {
                best = &pic;
            }
        }
        if (best == nullptr) {
            continue;
        }
        // Cleared before the state test, so an unparsed picture is not chosen again; the reference
        // mark stays.
        best->flags &= ~kPicOutput;
        if (best->state != 1) {
            return -1;
        }
        // The subtraction turns I, P and B (2, 1, 0) into 0, 1 and 2.
        out->iFrameType = out->iPoc == 0 ? 0 : 2 - best->lowestSliceType;
        best->lowestSliceType = kSliceI;
        shown = true;
    }
    return shown ? 0 : -1;
}

int32_t SetFrameParam(VL265DECODER *dec)
{
    const tagSPS &sps = *dec->activeSps;
    if (sps.pic_width_in_luma_samples > dec->iMaxWidth) {
        H265REF_LOG(dec, 0, "IVL265D_Decode : PicWidthInSamplesY is %d, should be less than or equal to %d!\n",
                    sps.pic_width_in_luma_samples, dec->iMaxWidth);
        return kH265RefWidth;
    }
    if (sps.pic_height_in_luma_samples > dec->iMaxHeight) {
        H265REF_LOG(dec, 0, "IVL265D_Decode : PicHeightInSamplesY is %d, should be less than or equal to %d!\n",
                    sps.pic_height_in_luma_samples, dec->iMaxHeight);
        return kH265RefHeight;
    }
    // Reached only within both limits, so a refused size leaves the previous frame values. For
    // 1920x1080 with 64-sample CTBs, 30 by 17 CTBs give an aligned height of 1088 and ctbCount
    // 510.
    tagFRAME &f = dec->frame;
    const int32_t ctb = 1 << sps.CtbLog2SizeY;
    f.lumaWidth = sps.pic_width_in_luma_samples;
    f.lumaHeight = sps.pic_height_in_luma_samples;
    f.chromaWidth = f.lumaWidth / 2;
    f.chromaHeight = f.lumaHeight / 2;
    f.alignedWidth = sps.PicWidthInCtbsY * ctb;
    f.alignedHeight = sps.PicHeightInCtbsY * ctb;
    f.ctbCount = sps.PicWidthInCtbsY * sps.PicHeightInCtbsY;
    f.units4x4 = (f.alignedWidth / 4) * (f.alignedHeight / 4);
    f.units8x8 = (f.alignedWidth / 8) * (f.alignedHeight / 8);
    f.units16x16 = (f.alignedWidth / 16) * (f.alignedHeight / 16);
    // Counted over the coded size, not the CTB-aligned one.
    f.minCbCount = (f.lumaWidth >> sps.MinCbLog2SizeY) * (f.lumaHeight >> sps.MinCbLog2SizeY);
    return 0;
}

}  // namespace vrtp::h265ref
