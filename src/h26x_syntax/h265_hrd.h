// hrd_parameters() and sub_layer_hrd_parameters() of H.265 parameter sets,
// one reading over any reader (h265_ps_reader.h) into the shared record. The
// H.265 decoder and the RTP stack's reference parser both read the HRD of
// their VPS and VUI here; a form says what each keeps of it.
#ifndef DODADA_H26X_SYNTAX_H265_HRD_H
#define DODADA_H26X_SYNTAX_H265_HRD_H

#include <cstdint>

#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"

namespace dodada::h26x {

struct H265HrdForm {
    // Read the sub-picture fields (tick_divisor_minus2 .. cpb_size_du_scale)
    // into the record, or pass over their bits (19, then 4) leaving them.
    bool keepSubPicFields;
    // Store each CPB entry and cbr_flag into nal[] / vcl[], or only check
    // the entries and pass over cbr_flag.
    bool keepCpbEntries;
    // Clear low_delay_hrd_flag and cpb_cnt_minus1 of each sub-layer before
    // reading them (otherwise an absent one keeps what the record held).
    bool clearAbsent;
};

namespace h265_hrd_detail {

// One value column of sub_layer_hrd_parameters(): readable, and rising (or
// not rising) against the previous entry; false after the logged refusal.
template <class Reader>
bool CpbValue(Reader &reader, uint32_t &value, uint32_t previous, uint32_t j, bool mustRise, const char *unreadable,
              const char *badOrder)
{
    value = reader.Ue();
    if (value == kH265UeUnreadable) {
        reader.Log(H265LogLevel::kError, unreadable);
        return false;
    }
    if (j > 0 && (mustRise ? value <= previous : value > previous)) {
        reader.Log(H265LogLevel::kError, badOrder);
        return false;
    }
    return true;
}

}  // namespace h265_hrd_detail

// sub_layer_hrd_parameters() with cpbCount entries; false after a logged
// refusal (an unreadable value, or entries out of order).
template <class Reader>
bool H265_ReadSubLayerHrd(Reader &reader, H265SubLayerHrd &sub, uint32_t cpbCount, bool subPic, H265HrdForm form)
{
    using h265_hrd_detail::CpbValue;
    uint32_t bitRate = 0;
    uint32_t cpbSize = 0;
    uint32_t cpbSizeDu = 0;
    uint32_t bitRateDu = 0;
    for (uint32_t j = 0; j < cpbCount; ++j) {
        uint32_t value = 0;
        if (!CpbValue(reader, value, bitRate, j, true,
                      "IVL265D_Decode : The value of bit_rate_value_minus1 is out of the range of 0~2^32-2!\n",
                      "IVL265D_Decode : The value of bit_rate_value_minus1[i] is less than bit_rate_value_minus1[i-1]!\n")) {
            return false;
        }
        bitRate = value;
        if (form.keepCpbEntries) {
            sub.bit_rate_value_minus1[j] = value;
        }
        if (!CpbValue(reader, value, cpbSize, j, false,
                      "IVL265D_Decode : The value of cpb_size_value_minus1 is out of the range of 0~2^32-2!\n",
                      "IVL265D_Decode : The value of cpb_size_value_minus1[i] is greater than "
                      "cpb_size_value_minus1[i-1]!\n")) {
            return false;
        }
        cpbSize = value;
        if (form.keepCpbEntries) {
            sub.cpb_size_value_minus1[j] = value;
        }
        if (subPic) {
            if (!CpbValue(reader, value, cpbSizeDu, j, false,
                          "IVL265D_Decode : The value of cpb_size_du_value_minus1 is out of the range of 0~2^32-2!\n",
                          "IVL265D_Decode : The value of cpb_size_du_value_minus1[i] is greater than "
                          "cpb_size_du_value_minus1[i-1]!\n")) {
                return false;
            }
            cpbSizeDu = value;
            if (form.keepCpbEntries) {
                sub.cpb_size_du_value_minus1[j] = value;
            }
            if (!CpbValue(reader, value, bitRateDu, j, true,
                          "IVL265D_Decode : The value of bit_rate_du_value_minus1 is out of the range of 0~2^32-2!\n",
                          "IVL265D_Decode : The value of bit_rate_du_value_minus1[i] is not bigger than "
                          "bit_rate_du_value_minus1[i-1]!\n")) {
                return false;
            }
            bitRateDu = value;
            if (form.keepCpbEntries) {
                sub.bit_rate_du_value_minus1[j] = value;
            }
        }
        if (form.keepCpbEntries) {
            sub.cbr_flag[j] = static_cast<int32_t>(reader.U(1));
        } else {
            reader.Skip(1);
        }
    }
    return true;
}

// hrd_parameters(commonInfPresentFlag, maxNumSubLayersMinus1) for at most
// kH265MaxSubLayers sub-layers; false after a logged refusal
// (elemental_duration_in_tc_minus1 above 2047, cpb_cnt_minus1 above 31, or a
// refused CPB entry).
template <class Reader>
bool H265_ReadHrd(Reader &reader, H265Hrd &hrd, bool commonInfPresent, int32_t maxNumSubLayersMinus1, H265HrdForm form)
{
    if (commonInfPresent) {
        hrd.nal_hrd_parameters_present_flag = static_cast<int32_t>(reader.U(1));
        hrd.vcl_hrd_parameters_present_flag = static_cast<int32_t>(reader.U(1));
        if (hrd.nal_hrd_parameters_present_flag != 0 || hrd.vcl_hrd_parameters_present_flag != 0) {
            hrd.sub_pic_hrd_params_present_flag = static_cast<int32_t>(reader.U(1));
            if (hrd.sub_pic_hrd_params_present_flag != 0) {
                if (form.keepSubPicFields) {
                    hrd.tick_divisor_minus2 = static_cast<int32_t>(reader.U(8));
                    hrd.du_cpb_removal_delay_increment_length_minus1 = static_cast<int32_t>(reader.U(5));
                    hrd.sub_pic_cpb_params_in_pic_timing_sei_flag = static_cast<int32_t>(reader.U(1));
                    hrd.dpb_output_delay_du_length_minus1 = static_cast<int32_t>(reader.U(5));
                } else {
                    reader.Skip(8 + 5 + 1 + 5);
                }
            }
            hrd.bit_rate_scale = static_cast<int32_t>(reader.U(4));
            hrd.cpb_size_scale = static_cast<int32_t>(reader.U(4));
            if (hrd.sub_pic_hrd_params_present_flag != 0) {
                if (form.keepSubPicFields) {
                    hrd.cpb_size_du_scale = static_cast<int32_t>(reader.U(4));
                } else {
                    reader.Skip(4);
                }
            }
            hrd.initial_cpb_removal_delay_length_minus1 = static_cast<int32_t>(reader.U(5));
            hrd.au_cpb_removal_delay_length_minus1 = static_cast<int32_t>(reader.U(5));
            hrd.dpb_output_delay_length_minus1 = static_cast<int32_t>(reader.U(5));
        }
    }
    for (int32_t i = 0; i <= maxNumSubLayersMinus1 && i < kH265MaxSubLayers; ++i) {
        hrd.fixed_pic_rate_general_flag[i] = static_cast<int32_t>(reader.U(1));
        hrd.fixed_pic_rate_within_cvs_flag[i] =
            hrd.fixed_pic_rate_general_flag[i] != 0 ? 1 : static_cast<int32_t>(reader.U(1));
        if (form.clearAbsent) {
            hrd.low_delay_hrd_flag[i] = 0;
        }
        if (hrd.fixed_pic_rate_within_cvs_flag[i] != 0) {
            const uint32_t duration = reader.Ue();
            if (duration > 2047) {
                reader.Log(H265LogLevel::kError,
                           "IVL265D_Decode : The value of elemental_duration_in_tc_minus1[%d] is %d, should be less "
                           "than 2048!\n",
                           i, static_cast<int32_t>(duration));
                return false;
            }
            hrd.elemental_duration_in_tc_minus1[i] = duration;
        } else {
            hrd.low_delay_hrd_flag[i] = static_cast<int32_t>(reader.U(1));
        }
        if (form.clearAbsent) {
            hrd.cpb_cnt_minus1[i] = 0;
        }
        if (hrd.low_delay_hrd_flag[i] == 0) {
            const uint32_t count = reader.Ue();
            if (count >= static_cast<uint32_t>(kH265MaxCpb)) {
                reader.Log(H265LogLevel::kError,
                           "IVL265D_Decode : The value of cpb_cnt_minus1[%d] is %d, should be less than 32!\n", i,
                           static_cast<int32_t>(count));
                return false;
            }
            hrd.cpb_cnt_minus1[i] = count;
        }
        const uint32_t cpbCount = hrd.cpb_cnt_minus1[i] + 1;
        const bool subPic = hrd.sub_pic_hrd_params_present_flag != 0;
        if (hrd.nal_hrd_parameters_present_flag != 0 &&
            !H265_ReadSubLayerHrd(reader, hrd.nal[i], cpbCount, subPic, form)) {
            return false;
        }
        if (hrd.vcl_hrd_parameters_present_flag != 0 &&
            !H265_ReadSubLayerHrd(reader, hrd.vcl[i], cpbCount, subPic, form)) {
            return false;
        }
    }
    return true;
}

}  // namespace dodada::h26x

#endif
