// profile_tier_level() of H.265 parameter sets, one reading over any bit
// reader, into the shared record (h265_param_sets.h). The H.265 decoder and
// the RTP stack's reference parser both read it here; each logs its own
// warnings on the values afterwards.
//
// The reader is any type with
//   uint32_t U(int32_t n)   n (1..32) bits; whatever the reader gives past the end
//   void Skip(int32_t n)    n bits: 1..32, and 88 and 8 when the form skips
//                           the sub-layer profiles and levels
#ifndef DODADA_H26X_SYNTAX_H265_PROFILE_TIER_LEVEL_H
#define DODADA_H26X_SYNTAX_H265_PROFILE_TIER_LEVEL_H

#include <cstdint>

#include "h26x_syntax/h265_param_sets.h"

namespace dodada::h26x {

struct H265PtlForm {
    // Read each present sub-layer profile and level into the record, or
    // pass over their bits (88 and 8) leaving the record's entries as they
    // were.
    bool readSubLayers;
};

// The profile fields up to and with frame_only_constraint_flag; the 43
// reserved bits and the in-bld / reserved bit after them are passed over.
template <class Reader>
void H265_ReadProfile(Reader &reader, H265Profile &profile)
{
    profile.profile_space = static_cast<int32_t>(reader.U(2));
    profile.tier_flag = static_cast<int32_t>(reader.U(1));
    profile.profile_idc = static_cast<int32_t>(reader.U(5));
    for (int32_t &flag : profile.profile_compatibility_flag) {
        flag = static_cast<int32_t>(reader.U(1));
    }
    profile.progressive_source_flag = static_cast<int32_t>(reader.U(1));
    profile.interlaced_source_flag = static_cast<int32_t>(reader.U(1));
    profile.non_packed_constraint_flag = static_cast<int32_t>(reader.U(1));
    profile.frame_only_constraint_flag = static_cast<int32_t>(reader.U(1));
    reader.Skip(32);
    reader.Skip(12);
}

// profile_tier_level(profilePresentFlag, maxNumSubLayersMinus1); the
// general profile is read only when present (otherwise left as it was).
// maxNumSubLayersMinus1 is 0..7.
template <class Reader>
void H265_ReadPtl(Reader &reader, H265Ptl &ptl, bool profilePresent, int32_t maxNumSubLayersMinus1,
                  H265PtlForm form)
{
    if (profilePresent) {
        H265_ReadProfile(reader, ptl.general);
    }
    ptl.general.level_idc = static_cast<int32_t>(reader.U(8));
    if (maxNumSubLayersMinus1 <= 0) {
        return;
    }
    for (int32_t i = 0; i < maxNumSubLayersMinus1; ++i) {
        ptl.sub_layer_profile_present_flag[i] = static_cast<int32_t>(reader.U(1));
        ptl.sub_layer_level_present_flag[i] = static_cast<int32_t>(reader.U(1));
    }
    for (int32_t i = maxNumSubLayersMinus1; i < 8; ++i) {
        reader.Skip(2);  // reserved_zero_2bits
    }
    for (int32_t i = 0; i < maxNumSubLayersMinus1; ++i) {
        if (ptl.sub_layer_profile_present_flag[i] != 0) {
            if (form.readSubLayers) {
                H265_ReadProfile(reader, ptl.sub_layer[i]);
            } else {
                reader.Skip(88);
            }
        }
        if (ptl.sub_layer_level_present_flag[i] != 0) {
            if (form.readSubLayers) {
                ptl.sub_layer[i].level_idc = static_cast<int32_t>(reader.U(8));
            } else {
                reader.Skip(8);
            }
        }
    }
}

}  // namespace dodada::h26x

#endif
