/*
 * Keeps the decoded picture buffer: works out a picture's order count (POC), finds the pictures it
 * refers to, builds its reference lists, gives it a buffer entry and hands finished pictures out
 * in order. The data sets the order of calls: ComputePicOrderCnt, SetLongTermRPS, SortRpsList,
 * SetRefList, then RefreshDPB, which overwrites the previous-picture fields the POC depends on and
 * fills in placeholders left in the lists. An entry is free when its uiMarking is 0; the reference
 * and output marks can go at different times. The counter iCvsCount separates pictures of
 * different sequences, whose POCs may coincide.
 */
#include "h265/picture/h265d_dpb.h"

#include "h265/picture/h265d_frame.h"
#include "h265/syntax/h265d_memory.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

bool IsIrap(int32_t type)
{
    return type >= 16 && type <= 23;
}

// The % operator keeps the sign of the dividend, but the low bits of a negative POC must still
// come out in 0..modulus - 1: Mod(-3, 16) is 13.
int32_t Mod(int32_t value, int32_t modulus)
{
    const int32_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// The last entry is held apart: the searches, the output and the choice of an entry for a new
// picture all stop before it.
int32_t OrdinaryEntries(const H265D_DECODER *dec)
{
    return dec->iDpbSize - 1;
}

void AddToList(H265D_RPS_LIST *list, int32_t poc, int32_t longTerm, int32_t index)
{
    // An entry beyond the limit is dropped without notice. This bounds each list, and with it the
    // temporary array in SetRefList.
    if (list->iNumPic >= kMaxRpsListPics) {
        return;
    }
    H265D_RPS_ENTRY &e = list->astPic[list->iNumPic++];
    e.iPoc = poc;
    e.bLongTerm = longTerm;
    e.ucDpbIdx = static_cast<uint8_t>(index);
}

bool NamedInRps(const H265D_RPS_LIST *lists, int32_t index)
{
    // The lists for later pictures count too: such a picture has to stay in the buffer although
    // the current one does not use it.
    for (int k = 0; k < RPS_LISTS; ++k) {
        for (int32_t i = 0; i < lists[k].iNumPic; ++i) {
            if (lists[k].astPic[i].ucDpbIdx == index) {
                return true;
            }
        }
    }
    return false;
}

// Whether entry a leaves before entry b: earlier sequence, then smaller POC
// (indices are compared by the callers' scan order).
bool LeavesBefore(const H265D_DPB_PIC &a, const H265D_DPB_PIC &b)
{
    if (a.iCvsIndex != b.iCvsIndex) {
        return a.iCvsIndex < b.iCvsIndex;
    }
    return a.iPoc < b.iPoc;
}

// A full buffer gives up the waiting picture that would leave first among
// those no later picture refers to; a reference is never overwritten.
bool FreeForFullBuffer(H265D_DECODER *dec)
{
    int32_t chosen = -1;
    for (int32_t i = 0; i < OrdinaryEntries(dec); ++i) {
        const H265D_DPB_PIC &e = dec->astDpb[i];
        if ((e.uiMarking & kMarkReference) != 0) {
            continue;
        }
        if (chosen < 0 || LeavesBefore(e, dec->astDpb[chosen])) {
            chosen = i;
        }
    }
    // Every entry is a reference; RefreshDPB then leaves the new picture without an entry.
    if (chosen < 0) {
        return false;
    }
    H265D_LOG(dec, kLogWarning,
              "IVL265D_Decode : the DPB is full, the picture of POC %d is dropped without being output!\n",
              dec->astDpb[chosen].iPoc);
    dec->astDpb[chosen].uiMarking = 0;
    // StartPicture copies these flags into the picture that takes the entry and clears them, so
    // the loss is reported with that picture.
    dec->bErrorFlag = 1;
    dec->bErrorRecorded = 1;
    return true;
}

int32_t LumaStrideFor(const H265D_SPS *sps)
{
    const int32_t ctb = 1 << sps->CtbLog2SizeY;
    // The sum is rounded up to whole CTBs: a width of 1000 with 64x64 CTBs gives 1256, then 1280.
    return (sps->pic_width_in_luma_samples + 256 + ctb - 1) / ctb * ctb;
}

void SetPictureOrigins(const H265D_DECODER *dec, H265D_DPB_PIC *pic)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    const int32_t stride = LumaStrideFor(sps);
    SetPlaneOrigins(&pic->stPlanes, stride);
    if (pic->stPlanes.apucBase[0] == nullptr) {
        return;
    }
    // The window offsets count chroma samples of 4:2:0, hence the factor 2 for luma: a top offset
    // of 4 skips 8 luma rows and 4 chroma rows.
    const intptr_t top = sps->conf_win_top_offset;
    const intptr_t left = sps->conf_win_left_offset;
    pic->apucCropped[0] = pic->stPlanes.apucOrigin[0] + 2 * top * stride + 2 * left;
    for (int c = 1; c < 3; ++c) {
        pic->apucCropped[c] = pic->stPlanes.apucOrigin[c] + top * (stride / 2) + left;
    }
}

// Resets a buffer entry for a new picture. The byte count and error flags gathered in the decoder
// move into the entry and are cleared at the end, so what comes in afterwards counts towards the
// next picture.
void StartPicture(H265D_DECODER *dec, H265D_DPB_PIC *pic, int32_t poc, uint32_t marking, const H265D_RPS_LIST *lists)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    // Until bDecoded becomes 1, DisplayPic does not hand the picture out, and the next RefreshDPB
    // would free the entry.
    pic->bDecoded = 0;
    pic->bSamplesDecoded = 0;
    pic->ullTimeStamp = dec->auiTimeStamp[0];
    pic->iCvsIndex = dec->iCvsCount;
    pic->iTemporalId = dec->stNalHeader.TemporalId;
    pic->iLayerId = 0;
    pic->iPoc = poc;
    pic->uiMarking = marking;
    pic->iCropWidth = sps->pic_width_in_luma_samples - 2 * (sps->conf_win_left_offset + sps->conf_win_right_offset);
    // A coded height of 1088 with a bottom offset of 4 gives 1088 - 8 = 1080.
    pic->iCropHeight =
        sps->pic_height_in_luma_samples - 2 * (sps->conf_win_top_offset + sps->conf_win_bottom_offset);
    SetPictureOrigins(dec, pic);
    for (int k = 0; k < RPS_LISTS; ++k) {
        pic->astRps[k] = lists[k];
    }
    pic->iCodedBytes = dec->uiCodedBytes;
    pic->aiErrorFlag[0] = dec->bErrorFlag;
    pic->aiErrorFlag[1] = dec->bErrorRecorded;
    (void)memset_s(pic->auiCuStat, sizeof(pic->auiCuStat), 0, sizeof(pic->auiCuStat));
    pic->uiUserDataLen = 0;
    H265D_SEI *sei = dec->pstSEI;
    // Data longer than the entry's buffer makes memcpy_s fail, and the picture's length stays 0.
    if (sei != nullptr && pic->pucUserData != nullptr && sei->user_data_length > 0 &&
        memcpy_s(pic->pucUserData, kSeiUserDataMax, sei->user_data, sei->user_data_length) == 0) {
        pic->uiUserDataLen = sei->user_data_length;
    }
    if (sei != nullptr) {
        // Cleared even when nothing was copied, so that the message cannot be attached to a later
        // picture.
        sei->user_data_length = 0;
    }
    pic->uiAspectRatioIdc = static_cast<uint32_t>(sps->vui.aspect_ratio_idc);
    pic->uiSarWidth = static_cast<uint32_t>(sps->vui.sar_width);
    pic->uiSarHeight = static_cast<uint32_t>(sps->vui.sar_height);
    pic->uiNumUnitsInTick = dec->pstCurVPS != nullptr ? dec->pstCurVPS->vps_num_units_in_tick : 0;
    pic->uiTimeScale = dec->pstCurVPS != nullptr ? dec->pstCurVPS->vps_time_scale : 0;
    pic->iPicType = SLICE_I;
    dec->uiCodedBytes = 0;
    dec->bErrorFlag = 0;
    dec->bErrorRecorded = 0;
}

// The plane and user data pointers lead into the buffer entry and are not copies, so the receiver
// has to be done with them before the entry is given to another picture.
void FillOutput(H265D_DECODER *dec, H265D_DPB_PIC *pic, IVL265D_OUTARGS *out)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    out->pUserData = dec->pUserData;
    out->uiTimeStamp = pic->ullTimeStamp;
    out->eFrameType = pic->iPoc == 0 ? 0 : static_cast<uint32_t>(SLICE_I - pic->iPicType);
    out->eDecodeStatus = 0;
    out->uiDecWidth = static_cast<uint32_t>(pic->iCropWidth);
    out->uiDecHeight = static_cast<uint32_t>(pic->iCropHeight);
    out->uiYStride = static_cast<uint32_t>(dec->stFrame.iLumaStride);
    out->uiUVStride = static_cast<uint32_t>(dec->stFrame.iChromaStride);
    out->uiBitDepthY = static_cast<uint32_t>(sps->BitDepthY);
    out->uiBitDepthC = static_cast<uint32_t>(sps->BitDepthC);
    if (dec->pstSEI != nullptr) {
        const H265D_SEI &sei = *dec->pstSEI;
        for (int i = 0; i < 3; ++i) {
            out->auiDisplayPrimariesX[i] = sei.display_primaries_x[i];
            out->auiDisplayPrimariesY[i] = sei.display_primaries_y[i];
        }
        out->uiWhitePointX = sei.white_point_x;
        out->uiWhitePointY = sei.white_point_y;
        out->uiMaxDisplayMasteringLuminance = sei.max_display_mastering_luminance;
        out->uiMinDisplayMasteringLuminance = sei.min_display_mastering_luminance;
        out->uiMaxContentLightLevel = sei.max_content_light_level;
        out->uiMaxPicAverageLightLevel = sei.max_pic_average_light_level;
    }
    // Samples never reconstructed are not handed out as a picture.
    for (int c = 0; c < 3; ++c) {
        out->apucPlane[c] = pic->bSamplesDecoded != 0 ? pic->apucCropped[c] : nullptr;
    }
    out->uiCodedBytes = pic->iCodedBytes;
    out->uiUserDataLen = pic->uiUserDataLen;
    out->pucUserData = pic->pucUserData;
    out->uiAspectRatioIdc = pic->uiAspectRatioIdc;
    out->uiSarWidth = pic->uiSarWidth;
    out->uiSarHeight = pic->uiSarHeight;
    out->uiNumUnitsInTick = pic->uiNumUnitsInTick;
    out->uiTimeScale = pic->uiTimeScale;
    for (int i = 0; i < kCuStatCount; ++i) {
        out->auiCuStat[i] = pic->auiCuStat[i];
    }
    out->bDecodeError = static_cast<uint32_t>(pic->aiErrorFlag[0]);
    out->uiLayerId = static_cast<uint32_t>(pic->iLayerId);
    out->iPoc = pic->iPoc;
    pic->iPicType = SLICE_I;
}

}  // namespace

void InitDpbEntries(H265D_DECODER *dec)
{
    for (int32_t i = 0; i < dec->iDpbSize; ++i) {
        H265D_DPB_PIC &e = dec->astDpb[i];
        // A null buffer is tolerated: StartPicture tests the pointer and then goes without user
        // data.
        e.pucUserData = static_cast<uint8_t *>(VL265D_MmMalloc(&dec->stMm, kSeiUserDataMax, dec->uiAlign));
        e.uiMarking = 0;
        e.iPicType = SLICE_I;
        e.iCodedBytes = 0;
        e.aiErrorFlag[0] = 0;
        e.aiErrorFlag[1] = 0;
    }
    dec->pstCurPic = nullptr;
    dec->bNoRaslOutputFlag = 1;
}

// Keeps the POC from which the high bits of the next one are predicted. The first picture and IDR
// pictures (19, 20) start from 0. Otherwise the preceding picture becomes the anchor only if its
// temporal id is 0 and its type is neither 0 nor in 6..14, the leading and non-reference kinds
// that may be absent from the stream; else the older anchor stays.
void SetPrevTid0Pic(H265D_DECODER *dec)
{
    const int32_t type = dec->stNalHeader.nal_unit_type;
    if (dec->bHavePrevPic == 0 || type == 19 || type == 20) {
        dec->iPrevTid0Poc = 0;
        return;
    }
    const int32_t prevType = dec->iPrevPicNalType;
    if (dec->iPrevPicTid == 0 && prevType != 0 && !(prevType >= 6 && prevType <= 14)) {
        dec->iPrevTid0Poc = dec->iPrevPicPoc;
    }
}

int32_t ComputePicOrderCnt(H265D_DECODER *dec)
{
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    // Later segments belong to the picture already started, so they take its POC and leave the
    // prediction state alone.
    if (sh.first_slice_segment_in_pic_flag == 0) {
        return dec->pstCurPic != nullptr ? dec->pstCurPic->iPoc : 0;
    }
    SetPrevTid0Pic(dec);
    const int32_t maxLsb = 1 << dec->pstCurSPS->log2_max_pic_order_cnt_lsb;
    const int32_t prevLsb = Mod(dec->iPrevTid0Poc, maxLsb);
    const int32_t prevMsb = dec->iPrevTid0Poc - prevLsb;
    const int32_t lsb = sh.slice_pic_order_cnt_lsb;
    int32_t msb = prevMsb;
    // Only the low bits are coded, and a jump of about half their range means they wrapped. With
    // maxLsb 16 and a previous POC of 30 (msb 16, lsb 14), lsb 1 gives 32 + 1 = 33; after POC 33,
    // lsb 15 goes back to 16 + 15 = 31.
    if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) {
        msb = prevMsb + maxLsb;
    } else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) {
        msb = prevMsb - maxLsb;
    }
    const int32_t type = dec->stNalHeader.nal_unit_type;
    if (IsIrap(type)) {
        // Types 16 to 20 (BLA, IDR) start a sequence by themselves, a CRA picture (21) only when
        // bNextPicStartsCvs is set. In that case the high bits are 0 and the POC equals the coded
        // low bits.
        dec->bNoRaslOutputFlag = (type <= 20 || dec->bNextPicStartsCvs != 0) ? 1 : 0;
        if (dec->bNoRaslOutputFlag != 0) {
            msb = 0;
        }
    } else if (dec->bNextPicStartsCvs != 0) {
        dec->bNoRaslOutputFlag = 1;
    }
    return msb + lsb;
}

void SetLongTermRPS(int32_t poc, const H265D_SPS *sps, const H265D_SLICE_HEADER *sh, H265D_LT_RPS *lt)
{
    const int32_t maxLsb = 1 << sps->log2_max_pic_order_cnt_lsb;
    lt->num_long_term_sps = sh->num_long_term_sps;
    lt->num_long_term_pics = sh->num_long_term_pics;
    const int32_t total = sh->num_long_term_sps + sh->num_long_term_pics;
    // 64-bit sums: the coded cycles are unbounded values of the stream.
    int64_t msbCycle = 0;
    for (int32_t i = 0; i < total && i < kMaxLongTerm; ++i) {
        int32_t pocLsb = 0;
        if (i < sh->num_long_term_sps) {
            pocLsb = sps->lt_ref_pic_poc_lsb_sps[sh->lt_idx_sps[i]];
            lt->abUsedByCurr[i] = sps->used_by_curr_pic_lt_sps_flag[sh->lt_idx_sps[i]];
        } else {
            pocLsb = sh->poc_lsb_lt[i];
            lt->abUsedByCurr[i] = sh->used_by_curr_pic_lt_flag[i];
        }
        const int64_t cycle = sh->delta_poc_msb_cycle_lt[i];
        // Cycles are coded as differences within a group, so the sum restarts at the first SPS
        // candidate and at the first one from the slice header.
        msbCycle = (i == 0 || i == sh->num_long_term_sps) ? cycle : cycle + msbCycle;
        lt->abMsbPresent[i] = sh->delta_poc_msb_present_flag[i];
        // For poc 37, maxLsb 16, a cycle sum of 1 and pocLsb 3 this is 37 - 5 - 16 + 3 = 19.
        // Without the high bits only 3 is stored, and FindPicInDpb compares low bits.
        const int64_t full = static_cast<int64_t>(poc) - Mod(poc, maxLsb) - msbCycle * maxLsb + pocLsb;
        lt->aiPoc[i] = lt->abMsbPresent[i] != 0 ? static_cast<int32_t>(static_cast<uint32_t>(full)) : pocLsb;
    }
}

// Returns the first matching reference picture of the current sequence. When there is none it
// returns 0, which is also a valid index, so only bRefMissing tells the two apart; the flag is not
// cleared here.
int32_t FindPicInDpb(int32_t poc, int32_t msbPresent, H265D_DECODER *dec)
{
    const int32_t maxLsb = 1 << dec->pstCurSPS->log2_max_pic_order_cnt_lsb;
    // Later slice segments of a picture run this with the picture itself in
    // the buffer; it is never its own reference.
    const H265D_DPB_PIC *self = dec->stFrame.bFirstSliceInPic != 0 ? dec->pstCurPic : nullptr;
    for (int32_t i = 0; i < OrdinaryEntries(dec); ++i) {
        const H265D_DPB_PIC &e = dec->astDpb[i];
        if (&e == self || e.iCvsIndex != dec->iCvsCount || (e.uiMarking & kMarkReference) == 0) {
            continue;
        }
        // Low bits 3 match a picture of POC 19 when maxLsb is 16; a full POC has to agree exactly,
        // and so does the layer.
        if (msbPresent != 0 ? (e.iPoc == poc && e.iLayerId == dec->stNalHeader.nuh_layer_id)
                            : Mod(e.iPoc, maxLsb) == poc) {
            return i;
        }
    }
    dec->bRefMissing = 1;
    return 0;
}

// Sorts the reference picture set into lists by kind. A picture that is not found still gets an
// entry, with the fallback index 0, so the list counts include it.
void SortRpsList(H265D_DECODER *dec, int32_t poc, const H265D_ST_RPS *st, const H265D_LT_RPS *lt,
                 H265D_RPS_LIST *lists)
{
    for (int k = 0; k < RPS_LISTS; ++k) {
        lists[k].iNumPic = 0;
    }
    for (int32_t i = 0; i < st->NumNegativePics; ++i) {
        const int32_t p = poc + st->DeltaPocS0[i];
        // For poc 8 a delta of -2 names POC 6. If the current picture does not use it, it goes to
        // ST_FOLL, which only keeps it in the buffer for later pictures.
        AddToList(&lists[st->UsedByCurrPicS0[i] != 0 ? ST_CURR_BEF : ST_FOLL], p, 0, FindPicInDpb(p, 1, dec));
    }
    for (int32_t i = 0; i < st->NumPositivePics; ++i) {
        const int32_t p = poc + st->DeltaPocS1[i];
        AddToList(&lists[st->UsedByCurrPicS1[i] != 0 ? ST_CURR_AFT : ST_FOLL], p, 0, FindPicInDpb(p, 1, dec));
    }
    const int32_t total = lt->num_long_term_sps + lt->num_long_term_pics;
    for (int32_t i = 0; i < total && i < kMaxLongTerm; ++i) {
        const int32_t index = FindPicInDpb(lt->aiPoc[i], lt->abMsbPresent[i], dec);
        // aiPoc may hold low bits only, so the entry records the POC of the picture found.
        AddToList(&lists[lt->abUsedByCurr[i] != 0 ? LT_CURR : LT_FOLL], dec->astDpb[index].iPoc, 1, index);
    }
}

uint32_t GetNumPocTotalCurr(H265D_DECODER *dec, const H265D_SLICE_HEADER *sh, const H265D_RPS_LIST *lists,
                            int32_t *count)
{
    (void)sh;
    *count = lists[ST_CURR_BEF].iNumPic + lists[ST_CURR_AFT].iNumPic + lists[LT_CURR].iNumPic;
    // References at types 16 to 21 only raise a warning and decoding goes on; exceeding iMaxRefNum
    // is an error, with *count already set.
    const int32_t type = dec->stNalHeader.nal_unit_type;
    if (type >= 16 && type <= 21 && *count > 0) {
        H265D_LOG(dec, kLogWarning,
                  "IVL265D_Decode : The NALU Type is %d, the variable NumPocTotalCurr should be equal to 0!\n", type);
    }
    if (*count > static_cast<int32_t>(dec->iMaxRefNum)) {
        H265D_LOG(dec, kLogError, "IVL265D_Decode : The value of RefPic is %d, should be less than or equal to %d!\n",
                  *count, static_cast<int32_t>(dec->iMaxRefNum));
        return kH265BadRefNum;
    }
    return kH265Ok;
}

uint32_t SetRefList(H265D_DECODER *dec, const H265D_RPS_LIST *lists, H265D_RPS_LIST *refLists, int32_t poc)
{
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    // List 0 puts the earlier pictures first, list 1 the later ones; both end with the long-term
    // pictures.
    static constexpr H265D_RPS_KIND kOrder[2][3] = {{ST_CURR_BEF, ST_CURR_AFT, LT_CURR},
                                                   {ST_CURR_AFT, ST_CURR_BEF, LT_CURR}};
    // With current-picture referencing the picture itself closes the
    // temporary lists: its entry once a later segment runs, else the
    // placeholder the picture start replaces.
    const bool currentRef = dec->pstCurPPS->pps_curr_pic_ref_enabled_flag != 0;
    H265D_RPS_ENTRY current{poc, 1, kCurrentPicPlaceholder};
    if (dec->pstCurPic != nullptr && dec->stFrame.bFirstSliceInPic != 0 && sh.first_slice_segment_in_pic_flag == 0) {
        current.ucDpbIdx = static_cast<uint8_t>(dec->pstCurPic - dec->astDpb);
    }
    // The counts are set only once a list is complete, so a list rejected halfway stays empty, as
    // does list 1 of a slice that is not B.
    refLists[0].iNumPic = 0;
    refLists[1].iNumPic = 0;
    const int lists_used = sh.slice_type == SLICE_B ? 2 : 1;
    for (int x = 0; x < lists_used; ++x) {
        // Room for three full lists, each capped by AddToList, and the picture itself.
        H265D_RPS_ENTRY temp[3 * kMaxRpsListPics + 1];
        int32_t numTemp = 0;
        for (H265D_RPS_KIND kind : kOrder[x]) {
            for (int32_t i = 0; i < lists[kind].iNumPic; ++i) {
                temp[numTemp++] = lists[kind].astPic[i];
            }
        }
        if (currentRef) {
            temp[numTemp++] = current;
        }
        const int32_t active = x == 0 ? sh.num_ref_idx_l0_active : sh.num_ref_idx_l1_active;
        const int32_t modified = x == 0 ? sh.ref_pic_list_modification_flag_l0 : sh.ref_pic_list_modification_flag_l1;
        const int32_t *entries = x == 0 ? sh.list_entry_l0 : sh.list_entry_l1;
        if (numTemp == 0 || active > kMaxRpsListPics) {
            return kH265BadSliceHeader;
        }
        for (int32_t i = 0; i < active; ++i) {
            // An unmodified list repeats the candidates in turn: two candidates and five active
            // entries give 0, 1, 0, 1, 0.
            const int32_t from = modified != 0 ? entries[i] : i % numTemp;
            if (from >= numTemp) {
                return kH265BadSliceHeader;
            }
            const H265D_RPS_ENTRY &e = temp[from];
            // Without self-reference an entry must be a finished picture other than this one,
            // which also rejects a fallback to an undecoded entry 0. With it the check is skipped,
            // since the picture's own POC is expected and the placeholder does not yet stand for
            // an entry.
            if (!currentRef && (e.iPoc == poc || dec->astDpb[e.ucDpbIdx].bDecoded != 1)) {
                return kH265BadSliceHeader;
            }
            refLists[x].astPic[i] = e;
        }
        if (currentRef && x == 0 && modified == 0 && refLists[0].astPic[active - 1].iPoc != poc) {
            refLists[0].astPic[active - 1] = current;
        }
        refLists[x].iNumPic = active;
    }
    return kH265Ok;
}

// Updates the marks for the new picture and gives it an entry. On return dec->pstCurPic points to
// that entry, or is null when every ordinary entry still holds a reference, so it has to be tested
// before use.
void RefreshDPB(H265D_DECODER *dec, int32_t poc, const H265D_RPS_LIST *lists)
{
    const H265D_SLICE_HEADER &sh = dec->stSliceHeader;
    const int32_t type = dec->stNalHeader.nal_unit_type;
    const int32_t ordinary = OrdinaryEntries(dec);
    // ComputePicOrderCnt reads these fields as those of the preceding picture, so this picture's
    // POC must be known before they change.
    dec->iPrevPicNalType = type;
    dec->bHavePrevPic = 1;
    dec->iPrevPicPoc = poc;
    dec->iPrevPicTid = dec->stNalHeader.TemporalId;
    if ((type >= 16 && type <= 20) || dec->bNextPicStartsCvs != 0) {
        dec->bNextPicStartsCvs = 0;
        dec->bNoRaslOutputFlag = 1;
        // With the higher count, older pictures leave first in LeavesBefore and no longer match in
        // FindPicInDpb, even though the POCs start over.
        dec->iCvsCount++;
        // Type 21 gets here only through bNextPicStartsCvs, and then the pictures still waiting
        // are dropped without output. When nothing is discarded they lose just the reference mark
        // and can still be shown.
        const bool discard = type == 21 || sh.no_output_of_prior_pics_flag != 0;
        for (int32_t i = 0; i < ordinary; ++i) {
            dec->astDpb[i].uiMarking = discard ? 0 : (dec->astDpb[i].uiMarking & ~kMarkReference);
        }
    } else if (IsIrap(type)) {
        // At a CRA picture inside a sequence the earlier references are still there, so types 8
        // and 9 keep their marks below.
        dec->bNoRaslOutputFlag = 0;
    }
    uint32_t marking = sh.pic_output_flag != 0 ? (kMarkOutput | kMarkReference) : kMarkReference;
    // RASL pictures (8, 9) may refer to pictures before the random access point, which were not
    // decoded, so they are neither output nor kept as references.
    if ((type == 8 || type == 9) && dec->bNoRaslOutputFlag != 0) {
        marking = 0;
    }
    bool anyFree = false;
    for (int32_t i = 0; i < ordinary; ++i) {
        H265D_DPB_PIC &e = dec->astDpb[i];
        if (!NamedInRps(lists, i)) {
            e.uiMarking &= ~kMarkReference;
        }
        // An entry that was never finished is freed even if it is waiting for output.
        if (e.bDecoded != 1) {
            e.uiMarking = 0;
        }
        anyFree = anyFree || e.uiMarking == 0;
    }
    dec->pstCurPic = nullptr;
    if (!anyFree && !FreeForFullBuffer(dec)) {
        return;
    }
    // The entry held apart does not pass through StartPicture, so its plane pointers are set for
    // the current SPS here.
    SetPictureOrigins(dec, &dec->astDpb[dec->iDpbSize - 1]);
    for (int32_t i = 0; i < ordinary; ++i) {
        if (dec->astDpb[i].uiMarking == 0) {
            dec->pstCurPic = &dec->astDpb[i];
            StartPicture(dec, dec->pstCurPic, poc, marking, lists);
            if (dec->pstCurPPS->pps_curr_pic_ref_enabled_flag != 0) {
                // The picture refers to itself: complete from the start, and
                // its placeholder in the lists becomes its entry.
                dec->pstCurPic->bDecoded = 1;
                for (H265D_RPS_LIST &list : dec->astRefPicList) {
                    for (int32_t k = 0; k < list.iNumPic; ++k) {
                        if (list.astPic[k].ucDpbIdx == kCurrentPicPlaceholder) {
                            list.astPic[k].ucDpbIdx = static_cast<uint8_t>(i);
                        }
                    }
                }
            }
            return;
        }
    }
}

// Hands out at most one picture per call and returns 1 when out has been filled. A non-zero
// outputFlag releases the first picture in order without waiting for more to arrive.
int32_t DisplayPic(H265D_DECODER *dec, IVL265D_OUTARGS *out, int32_t outputFlag)
{
    const H265D_SPS *sps = dec->pstCurSPS;
    if (sps == nullptr) {
        return 0;
    }
    int32_t waiting = 0;
    int32_t chosen = -1;
    for (int32_t i = 0; i < OrdinaryEntries(dec); ++i) {
        const H265D_DPB_PIC &e = dec->astDpb[i];
        if ((e.uiMarking & kMarkOutput) == 0) {
            continue;
        }
        ++waiting;
        if (chosen < 0 || LeavesBefore(e, dec->astDpb[chosen])) {
            chosen = i;
        }
    }
    if (waiting == 0) {
        return 0;
    }
    H265D_DPB_PIC &pic = dec->astDpb[chosen];
    const int32_t tid = dec->iHighestTid < 0 ? 0 : dec->iHighestTid;
    // A picture waits while one of lower POC may still come. With a reorder limit of 2 and POCs 4,
    // 8 and 6 waiting, three exceed the limit and POC 4 leaves. Pictures of an earlier sequence
    // need not wait, as nothing more can precede them.
    const bool leaves = outputFlag != 0 || pic.iCvsIndex < dec->iCvsCount ||
                        static_cast<uint32_t>(waiting) > sps->sps_max_num_reorder_pics[tid];
    if (!leaves) {
        return 0;
    }
    // Only the output mark goes; a picture still used as a reference keeps its entry.
    pic.uiMarking &= ~kMarkOutput;
    // An unfinished picture loses its turn, and the call returns 0 although others may still be
    // waiting.
    if (pic.bDecoded != 1) {
        return 0;
    }
    FillOutput(dec, &pic, out);
    return 1;
}

}  // namespace dodada::h265dec
