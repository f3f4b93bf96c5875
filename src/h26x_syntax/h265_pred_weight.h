// pred_weight_table() of an H.265 slice header, one reading over any bit
// reader for the H.265 decoder and the RTP stack's reference parser; each
// keeps the weights in a record of its own through its side.
//
// The reader is any type with Flag() (one bit), Ue() (0xFFFFFFFF when
// unreadable) and Se() (0x7FFFFFFF when unreadable).
//
// The side is any type with
//   void Error(const char *format, ...)      a refusal's log line
//   bool HasChroma()                         chroma weights are coded
//   int32_t Entries(int32_t list)            entries of list 0 or 1 to read
//   bool HasFlags(int32_t list, int32_t i)   whether entry i codes its flags (else they are 0)
//   void SetLumaDenom(int32_t), SetChromaDenom(int32_t)
//   int32_t LumaDenom(), ChromaDenom()
//   void SetLuma(int32_t list, int32_t i, int32_t weight, int32_t offset)
//   void SetLumaWeight(int32_t list, int32_t i, int32_t weight)
//   void SetChroma(int32_t list, int32_t i, int32_t c, int32_t weight, int32_t offset)
#ifndef DODADA_H26X_SYNTAX_H265_PRED_WEIGHT_H
#define DODADA_H26X_SYNTAX_H265_PRED_WEIGHT_H

#include <cstdint>
#include <limits>

#include "h26x_syntax/h265_ps_reader.h"

namespace dodada::h26x {

struct H265PredWeightForm {
    // luma_log2_weight_denom is stored (saturated) before its check, logged
    // saturated; otherwise stored once accepted and logged as -1 when
    // unreadable.
    bool storeLumaDenomFirst;
    // A refused chroma denominator sum is logged saturated; otherwise as the
    // 32-bit wrapped sum (the unreadable value as it is).
    bool saturateChromaDenomLog;
    // luma_offset_l0/l1 is bounded (and logged) as its 16-bit value;
    // otherwise as read.
    bool lumaOffsetAs16Bits;
    // The luma weight is stored as soon as its delta is accepted; otherwise
    // with the offset once both are.
    bool storeLumaWeightFirst;
    // Entries of a list whose weights are read at most.
    int32_t maxEntries;
};

namespace h265pwt_detail {

constexpr int32_t kFlagEntries = 16;

template <class Reader, class Side>
bool ReadList(Reader &reader, Side &side, const H265PredWeightForm &form, int32_t list)
{
    static const char *const kLumaWeight[2] = {
        "IVL265D_Decode : the value of delta_luma_weight_l0 is %d, when luma_weight_l0_flag is 1, delta_luma_weight_l0 "
        "should be in the range of -128~127!\n",
        "IVL265D_Decode : the value of delta_luma_weight_l1 is %d, when luma_weight_l1_flag is 1, delta_luma_weight_l1 "
        "should be in the range of -128~127!\n"};
    static const char *const kLumaOffset[2] = {
        "IVL265D_Decode : the value of asLumaOffsetL0 is %d, when luma_weight_l0_flag is 1, asLumaOffsetL0 should be "
        "in the range of -128~127!\n",
        "IVL265D_Decode : the value of asLumaOffsetL1 is %d, when luma_weight_l1_flag is 1, asLumaOffsetL1 should be "
        "in the range of -128~127!\n"};
    static const char *const kChromaWeight[2] = {
        "IVL265D_Decode : the value of delta_chroma_weight_l0 is %d, when chroma_weight_l0_flag is 1, "
        "delta_chroma_weight_l0 should be in the range of -128~127!\n",
        "IVL265D_Decode : the value of delta_chroma_weight_l1 is %d, when chroma_weight_l0_flag is 1, "
        "delta_chroma_weight_l1 should be in the range of -128~127!\n"};
    static const char *const kChromaOffset[2] = {
        "IVL265D_Decode : the value of delta_chroma_offset_l0 is %d, delta_chroma_offset_l0 should be in the range "
        "of -512~511!\n",
        "IVL265D_Decode : the value of delta_chroma_offset_l1 is %d, delta_chroma_offset_l1 should be in the range "
        "of -512~511!\n"};
    const int32_t entries = side.Entries(list);
    const bool chroma = side.HasChroma();
    int32_t lumaFlag[kFlagEntries] = {};
    int32_t chromaFlag[kFlagEntries] = {};
    for (int32_t i = 0; i < entries && i < kFlagEntries; ++i) {
        lumaFlag[i] = side.HasFlags(list, i) ? static_cast<int32_t>(reader.Flag()) : 0;
    }
    if (chroma) {
        for (int32_t i = 0; i < entries && i < kFlagEntries; ++i) {
            chromaFlag[i] = side.HasFlags(list, i) ? static_cast<int32_t>(reader.Flag()) : 0;
        }
    }
    for (int32_t i = 0; i < entries && i < form.maxEntries; ++i) {
        const int32_t lumaDenom = side.LumaDenom();
        side.SetLuma(list, i, 1 << lumaDenom, 0);
        if (lumaFlag[i] != 0) {
            const int32_t delta = reader.Se();
            if (delta < -128 || delta > 127) {
                side.Error(kLumaWeight[list], delta);
                return false;
            }
            if (form.storeLumaWeightFirst) {
                side.SetLumaWeight(list, i, (1 << lumaDenom) + delta);
            }
            const int32_t coded = reader.Se();
            const int32_t offset = form.lumaOffsetAs16Bits ? static_cast<int16_t>(coded) : coded;
            if (offset < -128 || offset > 127) {
                side.Error(kLumaOffset[list], offset);
                return false;
            }
            side.SetLuma(list, i, (1 << lumaDenom) + delta, offset);
        }
        const int32_t chromaDenom = side.ChromaDenom();
        for (int32_t c = 0; c < 2; ++c) {
            side.SetChroma(list, i, c, 1 << chromaDenom, 0);
            if (chromaFlag[i] == 0) {
                continue;
            }
            const int32_t delta = reader.Se();
            if (delta < -128 || delta > 127) {
                side.Error(kChromaWeight[list], delta);
                return false;
            }
            const int32_t weight = (1 << chromaDenom) + delta;
            const int32_t deltaOffset = reader.Se();
            if (deltaOffset < -512 || deltaOffset > 511) {
                side.Error(kChromaOffset[list], deltaOffset);
                return false;
            }
            int32_t offset = 128 + deltaOffset - ((128 * weight) >> chromaDenom);
            offset = offset < -128 ? -128 : (offset > 127 ? 127 : offset);
            side.SetChroma(list, i, c, weight, offset);
        }
    }
    return true;
}

}  // namespace h265pwt_detail

// The table of a P slice (list 0) or a B slice (lists 0 and 1); false on a
// refusal (logged through the side).
template <class Reader, class Side>
bool H265_ReadPredWeightTable(Reader &reader, Side &side, const H265PredWeightForm &form, bool bSlice)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const uint32_t denom = reader.Ue();
    const int32_t saturated = denom > static_cast<uint32_t>(kMax) ? kMax : static_cast<int32_t>(denom);
    if (form.storeLumaDenomFirst) {
        side.SetLumaDenom(saturated);
    }
    if (denom > 7) {
        side.Error("IVL265D_Decode : the value of luma_log2_weight_denom is %d, it should be in the range of 0~7!\n",
                   form.storeLumaDenomFirst ? saturated : (denom == kH265UeUnreadable ? -1 : static_cast<int32_t>(denom)));
        return false;
    }
    side.SetLumaDenom(static_cast<int32_t>(denom));
    if (side.HasChroma()) {
        const int32_t delta = reader.Se();
        const int64_t sum = int64_t{static_cast<int32_t>(denom)} + delta;
        if (sum < 0 || sum > 7) {
            int32_t logged = 0;
            if (form.saturateChromaDenomLog) {
                logged = sum > kMax ? kMax : (sum < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                                                          : static_cast<int32_t>(sum));
            } else {
                logged = delta == kH265SeUnreadable ? delta : static_cast<int32_t>(static_cast<uint32_t>(sum));
            }
            side.Error("IVL265D_Decode : the value of chroma_log2_weight_denom is %d, it should be in the range of "
                       "0~7!\n",
                       logged);
            return false;
        }
        side.SetChromaDenom(static_cast<int32_t>(sum));
    }
    if (!h265pwt_detail::ReadList(reader, side, form, 0)) {
        return false;
    }
    return !bSlice || h265pwt_detail::ReadList(reader, side, form, 1);
}

}  // namespace dodada::h26x

#endif
