// The slice segment header of H.265 before slice_qp_delta, one reading over
// any bit reader into the shared record (h265_slice_header.h): the segment's
// address with the activation of its parameter sets, then for an
// independent segment the slice type, the picture order count, the
// reference picture sets, the SAO flags and the inter fields up to
// use_integer_mv_flag. The H.265 decoder and the RTP stack's reference
// parser both read these parts here. What each changes on the way (its
// picture state, POC derivation, RPS and reference lists, missing
// references, long-term POCs, the active sets) comes through its side's
// hooks; the refusals through the side's log, in the texts both share.
//
// The reader is any type with
//   uint32_t Flag()              one bit
//   uint32_t U(int32_t n)        n (1..32) bits; whatever the reader gives past the end
//   uint32_t Ue()                ue(v), 0xFFFFFFFF when unreadable
//   void Skip(int32_t n)         n (0..32) bits passed over
//
// The side of H265_ReadSliceAddress is any type with
//   void Error(const char *format, ...)   a refusal's log line
//   void NewPicture()                     a first segment starts a picture
//   bool PictureStarted() const           a picture's first segment was accepted...
//   int32_t FirstSegmentTid() const       ...with this TemporalId
//   uint32_t MaxPps() const               PPS ids the user keeps
//   P *FindPps(uint32_t id), S *FindSps(int32_t id), V *FindVps(int32_t id)
//                                         a valid set of the user's by its id, or nullptr
//   void Activate(P *pps, S *sps, V *vps)  the sets made active
//   const H265Pps &Pps() const, const H265Sps &Sps() const   the active sets
//   bool SegmentAddress(const H265SliceHeader &sh)   the address taken; false when a
//                                         dependent segment has no independent header before it
//
// and the side of H265_ReadSliceFields adds
//   void SliceType(int32_t type)          an accepted slice_type
//   void StartPoc(bool idr, bool first)   before the POC: the user's lists cleared, an IDR's POC
//   bool PicOrderCnt(bool first)          the POC of a non-IDR picture derived (first segment)
//                                         or taken from the picture; false when there is none
//   int32_t Poc() const                   that POC
//   bool ExplicitStRps()                  st_ref_pic_set(num_short_term_ref_pic_sets) read
//                                         into the SPS's last set (the user's own reading)
//   void LongTermCounts(uint32_t sps, uint32_t pics)           accepted num_long_term_sps/pics
//   void LongTermEntry(int32_t i, const H265LongTermEntry &e)  one accepted long-term entry
//   bool SortRps()                        the RPS lists of the picture built
//   void StartLists(bool intra)           before the inter fields
//   bool NumPocTotalCurr(int32_t &total)  pictures the current one may refer to (without itself)
//   bool BuildLists()                     the reference lists built; false (the user noting
//                                         the missing references) when some picture is missing
//   bool Weights()                        pred_weight_table()
// A hook that returns false has logged its own line, if any (the reading
// logs the refusals of SegmentAddress and BuildLists); the caller's result
// code for it is the user's.
#ifndef DODADA_H26X_SYNTAX_H265_SLICE_HEAD_H
#define DODADA_H26X_SYNTAX_H265_SLICE_HEAD_H

#include <cstdint>
#include <limits>

#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"
#include "h26x_syntax/h265_slice_header.h"

namespace dodada::h26x {

struct H265SliceHeadForm {
    // Values are stored in the header as read (a ue(v) saturated to
    // INT32_MAX, a count coded minus 1 plus 1) before their checks, so a
    // refusal leaves them there; otherwise each is stored once accepted.
    bool storeRefusedValues;
    // num_ref_idx_active_override_flag and the long-term counts are kept in
    // the header (the counts as read, before their checks); otherwise they
    // are not stored there (the long-term counts only go to the side).
    bool keepEveryField;
    // Unreadable or huge ue(v) values in log lines saturated to INT32_MAX;
    // otherwise -1 for an unreadable value and the value read as a signed
    // 32-bit value.
    bool saturateLoggedUe;
    // The extra slice header bits passed over one at a time; otherwise in
    // one skip (also of none).
    bool extraBitsOneAtATime;
    // A short-term set selected from the SPS must be valid as well as within
    // the sets (an index beyond them is refused with its log line either
    // way).
    bool checkSelectedSet;
    // The refusal of short_term_ref_pic_set_sps_flag without sets in the
    // SPS logs the flag; otherwise colour_plane_id.
    bool logSpsFlagWithoutSets;
    // num_ref_idx_l1_active of a P slice is cleared before the override
    // flag is read; otherwise after the active counts.
    bool clearL1BeforeOverride;
    // The list modification flags are cleared before their condition;
    // otherwise the caller cleared them with its defaults.
    bool clearModificationFlags;
};

// One long-term entry as read: from the SPS (its index) or coded in the
// header (the POC LSBs and the used flag), with its MSB cycle.
struct H265LongTermEntry {
    bool fromSps;
    uint32_t ltIdxSps;
    uint32_t pocLsbLt;
    uint32_t usedByCurrPicLt;
    uint32_t msbPresent;
    uint32_t msbCycle;  // 0 when not present
};

namespace h265head_detail {

constexpr int32_t kSliceB = 0;
constexpr int32_t kSliceP = 1;
constexpr int32_t kSliceI = 2;

// Ceil(Log2(n)), 0 for n <= 1.
inline int32_t CeilLog2(uint32_t n)
{
    int32_t bits = 0;
    while (bits < 32 && (uint64_t{1} << bits) < n) {
        ++bits;
    }
    return bits;
}

inline int32_t Saturated(uint32_t value)
{
    return value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                              : static_cast<int32_t>(value);
}

// A ue(v) value (plus 1 for a count coded minus 1) as stored before its
// check: saturated.
inline int32_t SaturatedPlus(uint32_t value, int32_t plus)
{
    const int32_t v = Saturated(value);
    return v > std::numeric_limits<int32_t>::max() - plus ? std::numeric_limits<int32_t>::max() : v + plus;
}

// The same value as the form logs it.
inline int32_t Logged(uint32_t value, int32_t plus, const H265SliceHeadForm &form)
{
    if (form.saturateLoggedUe) {
        return SaturatedPlus(value, plus);
    }
    return value == kH265UeUnreadable ? -1 : static_cast<int32_t>(value + static_cast<uint32_t>(plus));
}

template <class Reader>
uint32_t Bits(Reader &reader, int32_t n)
{
    return n == 0 ? 0 : reader.U(n);
}

template <class Reader, class Side>
bool ListEntries(Reader &reader, Side &side, const H265SliceHeadForm &form, int32_t total, int32_t active,
                 int32_t *entries, bool l0)
{
    const int32_t bits = CeilLog2(static_cast<uint32_t>(total));
    for (int32_t i = 0; i < active; ++i) {
        const uint32_t entry = Bits(reader, bits);
        if (form.storeRefusedValues) {
            entries[i] = static_cast<int32_t>(entry);
        }
        if (entry >= static_cast<uint32_t>(total)) {
            side.Error(l0 ? "IVL265D_Decode : the value of pstSliceHeader->list_entry_l0[i] is %d, it should be in the "
                            "range of 0~iNumPocTotalCurr -1!\n"
                          : "IVL265D_Decode : the value of pstSliceHeader->list_entry_l1[i] is %d, it should be in the "
                            "range of 0~iNumPocTotalCurr -1!\n",
                       static_cast<int32_t>(entry));
            return false;
        }
        entries[i] = static_cast<int32_t>(entry);
    }
    return true;
}

// A ue(v) value up to max into field (plus 1 for a count coded minus 1),
// stored first where the form stores refused values; false, with the line,
// on a refusal.
template <class Reader, class Side>
bool UeField(Reader &reader, Side &side, const H265SliceHeadForm &form, uint32_t max, int32_t plus, int32_t &field,
             const char *line)
{
    const uint32_t value = reader.Ue();
    if (form.storeRefusedValues) {
        field = SaturatedPlus(value, plus);
    }
    if (value > max) {
        side.Error(line, Logged(value, plus, form));
        return false;
    }
    field = static_cast<int32_t>(value) + plus;
    return true;
}

// short_term_ref_pic_set_sps_flag to the long-term entries.
template <class Reader, class Side>
bool ReferenceSets(Reader &reader, Side &side, const H265SliceHeadForm &form, const H265Sps &sps,
                   H265SliceHeader &sh)
{
    sh.short_term_ref_pic_set_sps_flag = static_cast<int32_t>(reader.Flag());
    const int32_t numSets = sps.num_short_term_ref_pic_sets;
    if (sh.short_term_ref_pic_set_sps_flag != 0) {
        if (numSets == 0) {
            side.Error("IVL265D_Decode : the value of colour_plane_id is %d, it should be equal to 0 when "
                       "num_short_term_ref_pic_sets is equal to 0!\n",
                       form.logSpsFlagWithoutSets ? sh.short_term_ref_pic_set_sps_flag : sh.colour_plane_id);
            return false;
        }
        const uint32_t idx = numSets > 1 ? reader.U(CeilLog2(static_cast<uint32_t>(numSets))) : 0;
        if (form.storeRefusedValues) {
            sh.short_term_ref_pic_set_idx = static_cast<int32_t>(idx);
        }
        if (idx >= static_cast<uint32_t>(numSets) || (form.checkSelectedSet && sps.st_rps[idx].valid == 0)) {
            side.Error("IVL265D_Decode : the value of short_term_ref_pic_set_idx is %d, it should be less than "
                       "num_short_term_ref_pic_sets!\n",
                       static_cast<int32_t>(idx));
            return false;
        }
        sh.short_term_ref_pic_set_idx = static_cast<int32_t>(idx);
        sh.pstStRps = &sps.st_rps[idx];
    } else {
        if (!side.ExplicitStRps()) {
            return false;
        }
        sh.pstStRps = &sps.st_rps[numSets];
    }
    if (sps.long_term_ref_pics_present_flag == 0) {
        return true;
    }
    // sps_max_dec_pic_buffering is at least 1 in an accepted SPS.
    const auto maxLt = static_cast<uint32_t>(sps.sps_max_dec_pic_buffering[sps.sps_max_sub_layers_minus1] - 1);
    const auto ltSpsMax = static_cast<uint32_t>(sps.num_long_term_ref_pics_sps);
    uint32_t ltSps = 0;
    if (ltSpsMax > 0) {
        ltSps = reader.Ue();
        if (form.keepEveryField) {
            sh.num_long_term_sps = Saturated(ltSps);
        }
        if (ltSps > ltSpsMax) {
            side.Error("IVL265D_Decode : the value of num_long_term_sps is %d, it should be in the range of "
                       "0~num_long_term_ref_pics_sps!\n",
                       Logged(ltSps, 0, form));
            return false;
        }
    }
    const uint32_t ltPics = reader.Ue();
    if (form.keepEveryField) {
        sh.num_long_term_pics = Saturated(ltPics);
    }
    if (ltPics > maxLt) {
        side.Error("IVL265D_Decode : the value of num_long_term_pics is %d, it should not be bigger than "
                   "sps_max_dec_pic_buffering_minus1[sps_max_sub_layers_minus1]!\n",
                   Logged(ltPics, 0, form));
        return false;
    }
    const uint32_t total = ltSps + ltPics;
    if (total > maxLt || total > static_cast<uint32_t>(kH265MaxLongTerm)) {
        side.Error("IVL265D_Decode : the value of uiNumLtRps is %d, it should not be bigger than "
                   "sps_max_dec_pic_buffering_minus1[sps_max_sub_layers_minus1]!\n",
                   static_cast<int32_t>(total));
        return false;
    }
    side.LongTermCounts(ltSps, ltPics);
    for (uint32_t i = 0; i < total; ++i) {
        H265LongTermEntry entry{};
        entry.fromSps = i < ltSps;
        if (entry.fromSps) {
            entry.ltIdxSps = ltSpsMax > 1 ? reader.U(CeilLog2(ltSpsMax)) : 0;
            if (form.storeRefusedValues) {
                sh.lt_idx_sps[i] = static_cast<int32_t>(entry.ltIdxSps);
            }
            if (entry.ltIdxSps >= ltSpsMax) {
                side.Error("IVL265D_Decode : the value of lt_idx_sps is %d, it should be in the range of "
                           "0~num_long_term_ref_pics_sps-1!\n",
                           static_cast<int32_t>(entry.ltIdxSps));
                return false;
            }
        } else {
            entry.pocLsbLt = reader.U(sps.log2_max_pic_order_cnt_lsb);
            entry.usedByCurrPicLt = reader.Flag();
        }
        entry.msbPresent = reader.Flag();
        if (entry.msbPresent != 0) {
            entry.msbCycle = reader.Ue();
        }
        side.LongTermEntry(static_cast<int32_t>(i), entry);
    }
    return true;
}

// The fields of P and B slices from num_ref_idx_active_override_flag on.
template <class Reader, class Side>
bool InterFields(Reader &reader, Side &side, const H265SliceHeadForm &form, const H265Pps &pps, const H265Sps &sps,
                 H265SliceHeader &sh)
{
    int32_t total = 0;
    if (!side.NumPocTotalCurr(total)) {
        return false;
    }
    if (pps.pps_curr_pic_ref_enabled_flag != 0) {
        ++total;
    }
    if (total < 1) {
        side.Error("IVL265D_Decode : the value of NumPocTotalCurr is %d, it should be greater than or equal to 1!\n",
                   total);
        return false;
    }
    const bool isB = sh.slice_type == kSliceB;
    if (form.clearL1BeforeOverride && !isB) {
        sh.num_ref_idx_l1_active = 0;
    }
    const uint32_t override = reader.Flag();
    if (form.keepEveryField) {
        sh.num_ref_idx_active_override_flag = static_cast<int32_t>(override);
    }
    if (override != 0) {
        if (!UeField(reader, side, form, 14, 1, sh.num_ref_idx_l0_active,
                     "IVL265D_Decode : the value of num_ref_idx_l0_active is %d, it should be in the range of 1~15!\n")) {
            return false;
        }
        if (isB && !UeField(reader, side, form, 14, 1, sh.num_ref_idx_l1_active,
                            "IVL265D_Decode : the value of num_ref_idx_l1_active is %d, it should be in the range of "
                            "1~15!\n")) {
            return false;
        }
    }
    if (!isB) {
        sh.num_ref_idx_l1_active = 0;
    }
    if (form.clearModificationFlags) {
        sh.ref_pic_list_modification_flag_l0 = 0;
        sh.ref_pic_list_modification_flag_l1 = 0;
    }
    if (pps.lists_modification_present_flag != 0 && total > 1) {
        sh.ref_pic_list_modification_flag_l0 = static_cast<int32_t>(reader.Flag());
        if (sh.ref_pic_list_modification_flag_l0 != 0 &&
            !ListEntries(reader, side, form, total, sh.num_ref_idx_l0_active, sh.list_entry_l0, true)) {
            return false;
        }
        if (isB) {
            sh.ref_pic_list_modification_flag_l1 = static_cast<int32_t>(reader.Flag());
            if (sh.ref_pic_list_modification_flag_l1 != 0 &&
                !ListEntries(reader, side, form, total, sh.num_ref_idx_l1_active, sh.list_entry_l1, false)) {
                return false;
            }
        }
    }
    if (!side.BuildLists()) {
        side.Error("IVL265D_Decode : some of the refrence frames is not exist!\n");
        return false;
    }
    if (isB) {
        sh.mvd_l1_zero_flag = static_cast<int32_t>(reader.Flag());
    }
    if (pps.cabac_init_present_flag != 0) {
        sh.cabac_init_flag = static_cast<int32_t>(reader.Flag());
    }
    if (sh.slice_temporal_mvp_enabled_flag != 0) {
        sh.collocated_from_l0_flag = isB ? static_cast<int32_t>(reader.Flag()) : 1;
        const int32_t active = sh.collocated_from_l0_flag != 0 ? sh.num_ref_idx_l0_active : sh.num_ref_idx_l1_active;
        if (active > 1 &&
            !UeField(reader, side, form, 14, 0, sh.collocated_ref_idx,
                     "IVL265D_Decode : the value of collocated_ref_idx is %d, it should be in the range of 0~14!\n")) {
            return false;
        }
    }
    if (((pps.weighted_pred_flag != 0 && sh.slice_type == kSliceP) || (pps.weighted_bipred_flag != 0 && isB)) &&
        !side.Weights()) {
        return false;
    }
    const uint32_t fiveMinus = reader.Ue();
    if (fiveMinus > 4) {
        side.Error("IVL265D_Decode : the value of max_num_merge_cand is %d, it should be in the range of 1~5!\n",
                   form.saturateLoggedUe ? 5 - Saturated(fiveMinus)
                   : fiveMinus == kH265UeUnreadable ? -1
                                                    : static_cast<int32_t>(5u - fiveMinus));
        return false;
    }
    sh.MaxNumMergeCand = 5 - static_cast<int32_t>(fiveMinus);
    if (sps.motion_vector_resolution_control_idc == 2) {
        sh.use_integer_mv_flag = static_cast<int32_t>(reader.Flag());
    } else {
        sh.use_integer_mv_flag = sps.motion_vector_resolution_control_idc != 0 ? 1 : 0;
    }
    return true;
}

}  // namespace h265head_detail

// first_slice_segment_in_pic_flag to slice_segment_address, with the
// activation of the segment's parameter sets; the address of a first
// segment is 0. False on a refusal.
template <class Reader, class Side>
bool H265_ReadSliceAddress(Reader &reader, Side &side, const H265SliceHeadForm &form, const H265NalHeader &nal,
                           H265SliceHeader &sh)
{
    using namespace h265head_detail;
    sh.first_slice_segment_in_pic_flag = static_cast<int32_t>(reader.Flag());
    if (sh.first_slice_segment_in_pic_flag != 0) {
        side.NewPicture();
    } else if (side.PictureStarted() && nal.TemporalId != side.FirstSegmentTid()) {
        side.Error("IVL265D_Decode : the value of nuh_temporal_id is %d, it is not equal to firstSliceSegment "
                   "nuh_temporal_id!\n",
                   nal.TemporalId);
        return false;
    }
    if (nal.nal_unit_type >= 16 && nal.nal_unit_type <= 23) {
        sh.no_output_of_prior_pics_flag = static_cast<int32_t>(reader.Flag());
    }
    const uint32_t ppsId = reader.Ue();
    if (form.storeRefusedValues) {
        sh.slice_pic_parameter_set_id = Saturated(ppsId);
    }
    if (ppsId >= side.MaxPps()) {
        side.Error("IVL265D_Decode : the value of slice_pic_parameter_set_id is %d, it should be in the range of "
                   "0~(iMaxPPSNum - 1)!\n",
                   Logged(ppsId, 0, form));
        return false;
    }
    auto *pps = side.FindPps(ppsId);
    if (pps == nullptr) {
        side.Error("IVL265D_Decode : The ID of PPS that current SliceHeader refered is %d, which is not exist!\n",
                   static_cast<int32_t>(ppsId));
        return false;
    }
    auto *sps = side.FindSps(pps->pps_seq_parameter_set_id);
    if (sps == nullptr) {
        side.Error("IVL265D_Decode : The ID of SPS that current Slice refered is %d, which is not exist!\n",
                   pps->pps_seq_parameter_set_id);
        return false;
    }
    auto *vps = side.FindVps(sps->sps_video_parameter_set_id);
    if (vps == nullptr) {
        side.Error("IVL265D_Decode : The ID of VPS that current Slice refered is %d, which is not exist!\n",
                   sps->sps_video_parameter_set_id);
        return false;
    }
    side.Activate(pps, sps, vps);
    sh.slice_pic_parameter_set_id = static_cast<int32_t>(ppsId);
    sh.dependent_slice_segment_flag = 0;
    sh.slice_segment_address = 0;
    if (sh.first_slice_segment_in_pic_flag == 0) {
        if (pps->dependent_slice_segments_enabled_flag != 0) {
            sh.dependent_slice_segment_flag = static_cast<int32_t>(reader.Flag());
        }
        // In 32 unsigned bits: a set may announce up to INT32_MAX samples a
        // side, whose CTB count overflows a signed product.
        const uint32_t picCtbs =
            static_cast<uint32_t>(sps->PicWidthInCtbsY) * static_cast<uint32_t>(sps->PicHeightInCtbsY);
        const auto ctbs = static_cast<int32_t>(picCtbs);
        const uint32_t address = Bits(reader, CeilLog2(picCtbs));
        if (form.storeRefusedValues) {
            sh.slice_segment_address = static_cast<int32_t>(address);
        }
        if (address >= picCtbs) {
            side.Error("IVL265D_Decode : the value of slice_segment_address is %d, it should be less than "
                       "PicSizeInCtbsY,whose value is %d !\n",
                       static_cast<int32_t>(address), ctbs);
            return false;
        }
        sh.slice_segment_address = static_cast<int32_t>(address);
    }
    if (!side.SegmentAddress(sh)) {
        side.Error("IVL265D_Decode : the independent slice segment header is invalid !\n");
        return false;
    }
    return true;
}

// An independent segment's fields after its address, up to
// use_integer_mv_flag. The caller set its defaults before (those the form
// does not clear here). False on a refusal.
template <class Reader, class Side>
bool H265_ReadSliceFields(Reader &reader, Side &side, const H265SliceHeadForm &form, const H265NalHeader &nal,
                          H265SliceHeader &sh)
{
    using namespace h265head_detail;
    const H265Pps &pps = side.Pps();
    const H265Sps &sps = side.Sps();
    if (form.extraBitsOneAtATime) {
        for (int32_t i = 0; i < pps.num_extra_slice_header_bits; ++i) {
            reader.Skip(1);
        }
    } else {
        reader.Skip(pps.num_extra_slice_header_bits);
    }
    if (!UeField(reader, side, form, 2, 0, sh.slice_type,
                 "IVL265D_Decode : the value of slice_type is %d, it should be in the range of 0~2!\n")) {
        return false;
    }
    const int32_t type = nal.nal_unit_type;
    const int32_t tid = nal.TemporalId < kH265MaxSubLayers ? nal.TemporalId : kH265MaxSubLayers - 1;
    const bool intraOnly = (type >= 16 && type <= 23) || sps.sps_max_dec_pic_buffering[tid] == 1;
    if (sh.slice_type != kSliceI && intraOnly && nal.nuh_layer_id == 0 && sps.sps_curr_pic_ref_enabled_flag == 0) {
        side.Error("IVL265D_Decode : the value of slice_type is %d, it should be equal to 2!\n", sh.slice_type);
        return false;
    }
    side.SliceType(sh.slice_type);
    if (pps.output_flag_present_flag != 0) {
        sh.pic_output_flag = static_cast<int32_t>(reader.Flag());
    }
    if (sps.separate_colour_plane_flag != 0) {
        sh.colour_plane_id = static_cast<int32_t>(reader.U(2));
        if (sh.colour_plane_id > 2) {
            side.Error("IVL265D_Decode : the value of colour_plane_id is %d, it should be less than 3!\n",
                       sh.colour_plane_id);
            return false;
        }
    }
    const bool first = sh.first_slice_segment_in_pic_flag != 0;
    const bool idr = type == 19 || type == 20;
    side.StartPoc(idr, first);
    if (!idr) {
        sh.slice_pic_order_cnt_lsb = static_cast<int32_t>(reader.U(sps.log2_max_pic_order_cnt_lsb));
        if (!side.PicOrderCnt(first)) {
            side.Error("IVL265D_Decode : the first slice segment in pic is not valid, can't get the poc!\n");
            return false;
        }
        if (side.Poc() < 0) {
            side.Error("IVL265D_Decode : the first slice segment in pic is not valid, the poc should not less than "
                       "0!\n");
            return false;
        }
        if (!ReferenceSets(reader, side, form, sps, sh) || !side.SortRps()) {
            return false;
        }
        if (sps.sps_temporal_mvp_enabled_flag != 0) {
            sh.slice_temporal_mvp_enabled_flag = static_cast<int32_t>(reader.Flag());
        }
    }
    if (sps.sample_adaptive_offset_enabled_flag != 0) {
        sh.slice_sao_luma_flag = static_cast<int32_t>(reader.Flag());
        sh.slice_sao_chroma_flag = static_cast<int32_t>(reader.Flag());
    }
    side.StartLists(sh.slice_type == kSliceI);
    return sh.slice_type == kSliceI || InterFields(reader, side, form, pps, sps, sh);
}

}  // namespace dodada::h26x

#endif
