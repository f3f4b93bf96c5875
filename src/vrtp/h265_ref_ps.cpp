// Video and picture parameter sets of the H.265 reference parser, with the
// profile/tier/level, HRD and scaling-list syntax they share with the SPS.
#include "h26x_syntax/h265_pps.h"
#include "h26x_syntax/h265_profile_tier_level.h"
#include "support/securec.h"
#include "vrtp/h265_ref_internal.h"
#include "vrtp/h265_ref_syntax_reader.h"

namespace vrtp::h265ref {

// Uses the variables named channel and log of the function around it, so both must be in scope.
// Level 0 goes with the checks that make the parameter set fail; level 1 mostly reports a value
// that is odd but kept, the nesting flag check in ParseVps being the exception that logs 1 and
// still refuses.
#define PS_LOG(level, ...) log(channel, (level), __VA_ARGS__)

namespace {

// The parser's reader as the shared profile_tier_level() reading takes it.
struct PtlReader {
    // Held by reference, so whatever the shared reading consumes also moves the caller's position,
    // and parsing of the set goes on right behind profile_tier_level().
    BitStream &bs;
    uint32_t U(int32_t n) { return H265D_u(bs, n); }
    void Skip(int32_t n) { bs_skip_n_bits(bs, static_cast<uint32_t>(n)); }
};

}  // namespace

// Sub-layer profiles and levels are passed over.
int32_t DecodePTL(BitStream &bs, tagPTL &ptl, int32_t profilePresent, int32_t maxNumSubLayersMinus1, uint32_t channel,
                  IVL265DRef_LogFxn log)
{
    // maxNumSubLayersMinus1 decides how many sub-layer entries lie in the stream, so a wrong count
    // here would shift every field read afterwards.
    PtlReader reader{bs};
    dodada::h26x::H265_ReadPtl(reader, ptl, profilePresent != 0, maxNumSubLayersMinus1,
                               dodada::h26x::H265PtlForm{false});
    // The checks from here on only warn: the function returns 0 whatever the values are, and the
    // VPS reading drops that result.
    if (ptl.general.profile_space != 0) {
        PS_LOG(1, "IVL265D_Decode : The value of general_profile_space is %d, should be equal to 0!\n",
               ptl.general.profile_space);
    }
    // A warning is given as soon as one of the three values differs. A stream with
    // general_profile_idc 2, for example, is reported here and still accepted.
    if (ptl.general.profile_idc != 1 || ptl.general.profile_compatibility_flag[1] != 1 ||
        ptl.general.profile_compatibility_flag[2] != 1) {
        PS_LOG(1,
               "IVL265D_Decode : The value of general_profile_idc and pstPTL->general_profile_compatibility_flag[1] "
               "and pstPTL->general_profile_compatibility_flag[2] should all equal to 1, which is %d, %d and %d!\n",
               ptl.general.profile_idc, ptl.general.profile_compatibility_flag[1],
               ptl.general.profile_compatibility_flag[2]);
    }
    if (ptl.general.level_idc > 186) {
        PS_LOG(1, "IVL265D_Decode : The value of general_profile_idc is %d, it should be less than 186!\n",
               ptl.general.level_idc);
    }
    return 0;
}

namespace {

// One of the four value columns of sub_layer_hrd_parameters(): readable, and
// rising (or not rising) against the previous entry.
bool HrdValue(BitStream &bs, uint32_t &previous, int32_t k, bool mustRise, const char *unreadable,
              const char *badOrder, uint32_t channel, IVL265DRef_LogFxn log)
{
    // The readability test must come before the order test, since the failure marker would
    // otherwise be compared, and perhaps stored, as if it were a real value.
    const uint32_t value = H265Dec_ue_v(bs);
    if (value == kH265UeFail) {
        PS_LOG(0, unreadable);
        return false;
    }
    // The first entry has no predecessor, so its order is not tested. With mustRise equal
    // neighbours are refused: 100, 200 passes and 200, 200 fails. Without it only growth is
    // refused: 50, 50 and 50, 40 pass, 40, 50 fails.
    if (k > 0 && (mustRise ? value <= previous : value > previous)) {
        PS_LOG(0, badOrder);
        return false;
    }
    // Updated only after both tests passed, so the next entry is measured against an accepted
    // value.
    previous = value;
    return true;
}

// Walks the cpbCnt entries of one sub_layer_hrd_parameters() to check them and move past them; no
// value leaves this function. The NAL and the VCL block are read by separate calls, so the rising
// and falling order starts anew in each.
bool SubLayerHrd(BitStream &bs, int32_t cpbCnt, int32_t subPic, uint32_t channel, IVL265DRef_LogFxn log)
{
    // One running value for each column, as the columns are interleaved in the stream and each is
    // compared with its own previous entry.
    uint32_t bitRate = 0;
    uint32_t cpbSize = 0;
    uint32_t cpbSizeDu = 0;
    uint32_t bitRateDu = 0;
    for (int32_t k = 0; k < cpbCnt; ++k) {
        // The chained conditions also fix the read order: bit rate, then buffer size, then the two
        // sub-picture values, then one flag bit. Swapping operands would assign the codes to the
        // wrong columns.
        if (!HrdValue(bs, bitRate, k, true,
                      "IVL265D_Decode : The value of bit_rate_value_minus1 is out of the range of 0~2^32-2!\n",
                      "IVL265D_Decode : The value of bit_rate_value_minus1[i] is less than bit_rate_value_minus1[i-1]!\n",
                      channel, log) ||
            !HrdValue(bs, cpbSize, k, false,
                      "IVL265D_Decode : The value of cpb_size_value_minus1 is out of the range of 0~2^32-2!\n",
                      "IVL265D_Decode : The value of cpb_size_value_minus1[i] is greater than cpb_size_value_minus1[i-1]!\n",
                      channel, log)) {
            return false;
        }
        // The sub-picture pair is in the stream only when the HRD announced it, and here the size
        // comes before the rate, the reverse of the pair above.
        if (subPic != 0 &&
            (!HrdValue(bs, cpbSizeDu, k, false,
                       "IVL265D_Decode : The value of cpb_size_du_value_minus1 is out of the range of 0~2^32-2!\n",
                       "IVL265D_Decode : The value of cpb_size_du_value_minus1[i] is greater than "
                       "cpb_size_du_value_minus1[i-1]!\n",
                       channel, log) ||
             !HrdValue(bs, bitRateDu, k, true,
                       "IVL265D_Decode : The value of bit_rate_du_value_minus1 is out of the range of 0~2^32-2!\n",
                       "IVL265D_Decode : The value of bit_rate_du_value_minus1[i] is not bigger than "
                       "bit_rate_du_value_minus1[i-1]!\n",
                       channel, log))) {
            return false;
        }
        bs_skip_n_bits(bs, 1);  // cbr_flag
    }
    return true;
}

}  // namespace

// Reads the common part only when commonInfPresentFlag is set; otherwise the present flags and
// scales already in hrd stay in force and steer the sub-layer loop. The caller must therefore pass
// an hrd that is either cleared or holds the entry to inherit from.
int32_t DecodeHRD(BitStream &bs, tagHRD &hrd, int32_t commonInfPresentFlag, int32_t maxNumSubLayersMinus1,
                  uint32_t channel, IVL265DRef_LogFxn log)
{
    if (commonInfPresentFlag != 0) {
        hrd.nal_hrd_parameters_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
        hrd.vcl_hrd_parameters_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
        // With neither a NAL nor a VCL HRD the stream carries no scales or delay lengths, and the
        // loop further down reads no CPB entries.
        if (hrd.nal_hrd_parameters_present_flag != 0 || hrd.vcl_hrd_parameters_present_flag != 0) {
            hrd.sub_pic_hrd_params_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
            if (hrd.sub_pic_hrd_params_present_flag != 0) {
                // Four fixed-width sub-picture fields, 19 bits together, that are not kept but
                // must be stepped over to reach the scales.
                bs_skip_n_bits(bs, 8 + 5 + 1 + 5);
            }
            hrd.bit_rate_scale = static_cast<int32_t>(H265D_u(bs, 4));
            hrd.cpb_size_scale = static_cast<int32_t>(H265D_u(bs, 4));
            if (hrd.sub_pic_hrd_params_present_flag != 0) {
                bs_skip_n_bits(bs, 4);  // cpb_size_du_scale
            }
            hrd.initial_cpb_removal_delay_length_minus1 = static_cast<int32_t>(H265D_u(bs, 5));
            hrd.au_cpb_removal_delay_length_minus1 = static_cast<int32_t>(H265D_u(bs, 5));
            hrd.dpb_output_delay_length_minus1 = static_cast<int32_t>(H265D_u(bs, 5));
        }
    }
    // One pass per sub-layer, so a maximum of 0 still gives one. The second condition keeps the
    // index inside the per-sub-layer arrays whatever count the caller passes.
    for (int32_t i = 0; i <= maxNumSubLayersMinus1 && i < kH265SubLayers; ++i) {
        hrd.fixed_pic_rate_general_flag[i] = static_cast<int32_t>(H265D_u(bs, 1));
        // A fixed rate in general implies a fixed rate within the sequence, so in that case the
        // flag is set to 1 without reading a bit.
        hrd.fixed_pic_rate_within_cvs_flag[i] =
            hrd.fixed_pic_rate_general_flag[i] != 0 ? 1 : static_cast<int32_t>(H265D_u(bs, 1));
        // Cleared first because the bit is coded only when the rate is not fixed; without this, a
        // value left by an earlier entry in the same hrd would decide whether a CPB count is read.
        hrd.low_delay_hrd_flag[i] = 0;
        if (hrd.fixed_pic_rate_within_cvs_flag[i] != 0) {
            const uint32_t duration = H265Dec_ue_v(bs);
            if (duration >= 2048) {
                PS_LOG(0, "IVL265D_Decode : The value of elemental_duration_in_tc_minus1[%d] is %d, should be less "
                          "than 2048!\n",
                       i, static_cast<int32_t>(duration));
                return -1;
            }
            hrd.elemental_duration_in_tc_minus1[i] = duration;
        } else {
            hrd.low_delay_hrd_flag[i] = static_cast<int32_t>(H265D_u(bs, 1));
        }
        // Zero stands for one CPB entry, which is what applies when low delay is set and no count
        // is coded.
        hrd.cpb_cnt_minus1[i] = 0;
        if (hrd.low_delay_hrd_flag[i] == 0) {
            const uint32_t cpbCnt = H265Dec_ue_v(bs);
            // 31 is the largest accepted code and gives 32 entries. The bound also limits how long
            // SubLayerHrd can loop.
            if (cpbCnt >= 32) {
                PS_LOG(0, "IVL265D_Decode : The value of cpb_cnt_minus1[%d] is %d, should be less than 32!\n", i,
                       static_cast<int32_t>(cpbCnt));
                return -1;
            }
            hrd.cpb_cnt_minus1[i] = cpbCnt;
        }
        // The NAL block comes before the VCL block in the stream. Both use the same entry count
        // and the same sub-picture flag, and each is read only if its own flag is set.
        for (int32_t which = 0; which < 2; ++which) {
            const int32_t present =
                which == 0 ? hrd.nal_hrd_parameters_present_flag : hrd.vcl_hrd_parameters_present_flag;
            if (present != 0 && !SubLayerHrd(bs, static_cast<int32_t>(hrd.cpb_cnt_minus1[i]) + 1,
                                             hrd.sub_pic_hrd_params_present_flag, channel, log)) {
                return -1;
            }
        }
    }
    return 0;
}

// Moves the reader past scaling_list_data() without keeping a coefficient. It reports nothing to
// its caller, and its only effect is the new position, which must be exact for the fields that
// follow the lists.
void DecodeScalingListData(BitStream &bs)
{
    for (int32_t sizeId = 0; sizeId < 4; ++sizeId) {
        // The largest size has only two matrices, so the step of 3 visits ids 0 and 3; the other
        // sizes visit all six.
        for (int32_t matrixId = 0; matrixId < 6; matrixId += sizeId == 3 ? 3 : 1) {
            if (H265D_u(bs, 1) == 0) {
                (void)H265Dec_ue_v(bs);  // scaling_list_pred_matrix_id_delta
                // A list predicted from another one carries just the reference code, no
                // coefficients.
                continue;
            }
            // The count is capped at 64: sizeId 0 gives 16, sizeId 1 gives 64, and sizeId 2 would
            // give 256 but still codes 64.
            const int32_t coefNum = 1 << (4 + (sizeId << 1)) < 64 ? 1 << (4 + (sizeId << 1)) : 64;
            // Only the two larger sizes code a separate DC value ahead of their coefficients.
            if (sizeId > 1) {
                (void)H265D_se_v(bs);  // scaling_list_dc_coef_minus8
            }
            // The test on remaining bits ends the loop early when the data runs out, instead of
            // decoding up to 64 failed codes for each list.
            for (int32_t i = 0; i < coefNum && bs_bits_left(bs) > 0; ++i) {
                (void)H265D_se_v(bs);  // scaling_list_delta_coef
            }
        }
    }
}

namespace {

// Reads the VPS behind its id and the two base-layer flags. It expects a cleared vps, because
// fields that are not coded are mostly left untouched. On -1 the structure is partly filled, and
// DecodeVPS marks it as not valid.
int32_t ParseVps(VL265DECODER *dec, BitStream &bs, tagVPS &vps, uint32_t channel, IVL265DRef_LogFxn log)
{
    vps.vps_max_layers_minus1 = static_cast<int32_t>(H265D_u(bs, 6));
    vps.vps_max_sub_layers_minus1 = static_cast<int32_t>(H265D_u(bs, 3));
    // Three bits can hold 7, one more than is allowed. The value later serves as the index limit
    // of the per-sub-layer arrays, so it has to be bounded before the ordering loop.
    if (vps.vps_max_sub_layers_minus1 >= 7) {
        PS_LOG(0, "IVL265D_Decode : The value of vps_max_sub_layers_minus1 is %d, which should be in the range of "
                  "0~6!\n",
               vps.vps_max_sub_layers_minus1);
        return -1;
    }
    // The NAL unit that carries the VPS cannot itself sit in a temporal layer above the highest
    // one the VPS declares.
    if (dec->nal.TemporalId > vps.vps_max_sub_layers_minus1) {
        PS_LOG(0, "IVL265D_Decode : The value of iNalTemporalID is %d, which should not be bigger than "
                  "vps_max_sub_layers_minus1\n",
               dec->nal.TemporalId);
        return -1;
    }
    vps.vps_temporal_id_nesting_flag = static_cast<int32_t>(H265D_u(bs, 1));
    // With a single sub-layer the nesting flag has to be 1. Despite the warning level, this one
    // refuses the VPS.
    if (vps.vps_max_sub_layers_minus1 == 0 && vps.vps_temporal_id_nesting_flag != 1) {
        PS_LOG(1, "IVL265D_Decode : when vps_max_sub_layers_minus1 is equal to 0,The value of "
                  "vps_temporal_id_nesting_flag should be equal to 1, but now it is %d!\n",
               vps.vps_temporal_id_nesting_flag);
        return -1;
    }
    bs_skip_n_bits(bs, 16);  // vps_reserved_0xffff_16bits
    (void)DecodePTL(bs, vps.ptl, 1, vps.vps_max_sub_layers_minus1, channel, log);
    vps.vps_sub_layer_ordering_info_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    // Without the present flag a single set of values is coded, for the highest sub-layer. With
    // vps_max_sub_layers_minus1 at 3, only entry 3 is read, and entries 0 to 2 keep the zeros from
    // the clearing in DecodeVPS.
    for (int32_t i = vps.vps_sub_layer_ordering_info_present_flag != 0 ? 0 : vps.vps_max_sub_layers_minus1;
         i <= vps.vps_max_sub_layers_minus1; ++i) {
        const uint32_t buffering = H265Dec_ue_v(bs);
        // The code is one less than the buffer size, so the largest accepted code, 17, is stored
        // as 18.
        if (buffering > 17) {
            PS_LOG(0, "IVL265D_Decode : The value of vps_max_dec_pic_buffering[%d] is %d, should be in the range of "
                      "1 ~ %d!\n",
                   i, static_cast<int32_t>(buffering + 1), 18);
            return -1;
        }
        const uint32_t reorder = H265Dec_ue_v(bs);
        // Pictures waiting for reordering occupy the buffer, so with a code of 4, meaning 5
        // buffers, at most 4 may be reordered.
        if (reorder > buffering) {
            PS_LOG(0, "IVL265D_Decode : The value of vps_num_reorder_pics[%d] is bigger than  "
                      "vps_max_dec_pic_buffering[%d]-1!\n",
                   i, i);
            return -1;
        }
        const uint32_t latency = H265Dec_ue_v(bs);
        if (latency == kH265UeFail) {
            PS_LOG(0, "IVL265D_Decode : The value of vps_max_latency_increase_plus1[%d] is out of the range of "
                      "0~2^32-1!\n",
                   i);
            return -1;
        }
        // Stored only once all three codes of the sub-layer passed, with the buffer size converted
        // from its minus1 form.
        vps.vps_max_dec_pic_buffering[i] = buffering + 1;
        vps.vps_max_num_reorder_pics[i] = reorder;
        vps.vps_max_latency_increase_plus1[i] = latency;
    }
    vps.vps_max_layer_id = static_cast<int32_t>(H265D_u(bs, 6));
    const uint32_t layerSets = H265Dec_ue_v(bs);
    // Bounding the count first also keeps the product of the skip below small: 1023 sets of 64
    // flags are 65472 bits.
    if (layerSets >= 1024) {
        PS_LOG(0, "IVL265D_Decode : The value of vps_num_layer_sets_minus1 is %d,  it should be in the range of "
                  "0~1023!\n",
               static_cast<int32_t>(layerSets));
        return -1;
    }
    vps.vps_num_layer_sets_minus1 = layerSets;
    // layer_id_included_flag of layer sets 1..vps_num_layer_sets_minus1.
    bs_skip_n_bits(bs, layerSets * static_cast<uint32_t>(vps.vps_max_layer_id + 1));
    // Defaults for a VPS without timing information: 60000 / 1001 is about 59.94 ticks a second.
    // Coded values replace them below, and a coded zero is warned about but stored as it is.
    vps.vps_num_units_in_tick = 1001;
    vps.vps_time_scale = 60000;
    vps.vps_timing_info_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    if (vps.vps_timing_info_present_flag != 0) {
        vps.vps_num_units_in_tick = H265D_u(bs, 32);
        vps.vps_time_scale = H265D_u(bs, 32);
        if (vps.vps_num_units_in_tick == 0) {
            PS_LOG(1, "IVL265D_Decode : The value of vps_num_units_in_tick is %d, should be bigger than 0!\n", 0);
        }
        if (vps.vps_time_scale == 0) {
            PS_LOG(1, "IVL265D_Decode : The value of vps_time_scale is %d, should be bigger than 0!\n", 0);
        }
        vps.vps_poc_proportional_to_timing_flag = static_cast<int32_t>(H265D_u(bs, 1));
        if (vps.vps_poc_proportional_to_timing_flag != 0) {
            vps.vps_num_ticks_poc_diff_one_minus1 = H265Dec_ue_v(bs);
            // Every readable code is accepted here, so the failure marker is the one value to
            // refuse.
            if (vps.vps_num_ticks_poc_diff_one_minus1 == kH265UeFail) {
                PS_LOG(0, "IVL265D_Decode : The value of vps_num_ticks_poc_diff_one_minus1 is out of the range of "
                          "0~2^32-1!\n");
                return -1;
            }
        }
        const uint32_t hrdCount = H265Dec_ue_v(bs);
        if (hrdCount > 1024) {
            PS_LOG(0, "IVL265D_Decode : The value of vps_num_hrd_parameters is %d, it should be in the range of "
                      "0~1024!\n",
                   static_cast<int32_t>(hrdCount));
            return -1;
        }
        vps.vps_num_hrd_parameters = hrdCount;
        // More than one HRD is only worth a warning; all of them must still be read to reach the
        // extension flag behind them.
        if (hrdCount > 1) {
            PS_LOG(1, "IVL265D_Decode : The value of vps_num_hrd_parameters is %d, it should not be bigger than 1!\n",
                   static_cast<int32_t>(vps.vps_num_hrd_parameters));
        }
        // Each round writes the same three places, so after the loop the layer set index, the flag
        // and vps.hrd belong to the last entry. Sharing vps.hrd is also what lets an entry without
        // common information take over that of the entry before it.
        for (uint32_t i = 0; i < hrdCount; ++i) {
            const uint32_t setIdx = H265Dec_ue_v(bs);
            if (setIdx >= 1024) {
                PS_LOG(0, "IVL265D_Decode : The value of hrd_layer_set_idx is %d, it should be in the range of "
                          "0~1023!\n",
                       static_cast<int32_t>(setIdx));
                return -1;
            }
            vps.hrd_layer_set_idx = setIdx;
            if (setIdx != 0) {
                PS_LOG(1, "IVL265D_Decode : The value of hrd_layer_set_idx is %d, it should be equal to 0!\n",
                       static_cast<int32_t>(vps.hrd_layer_set_idx));
            }
            vps.cprms_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
            if (i == 0 && vps.cprms_present_flag != 1) {
                PS_LOG(1, "IVL265D_Decode : The value of cprms_present_flag[0] is %d, should be equal to 1!\n",
                       vps.cprms_present_flag);
            }
            if (DecodeHRD(bs, vps.hrd, vps.cprms_present_flag, vps.vps_max_sub_layers_minus1, channel, log) != 0) {
                return -1;
            }
        }
    }
    vps.vps_extension_flag = static_cast<int32_t>(H265D_u(bs, 1));
    if (vps.vps_extension_flag != 0) {
        // The extension is not interpreted: the rest of the data is consumed, so nothing can be
        // read from this NAL unit after it.
        bs_byte_align(bs);
        bs_skip_n_bits(bs, bs_bits_left(bs));
    }
    return 0;
}

}  // namespace

// Reads the id, clears the slot it names and hands the rest to ParseVps. The slot is reused in
// place, so a VPS that fails to parse also removes the valid one stored earlier under the same id.
int32_t DecodeVPS(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log)
{
    const auto id = static_cast<int32_t>(H265D_u(bs, 4));
    // Four bits give ids 0 to 15, while the decoder may have been set up with fewer slots; the
    // test must come before dec->vps is indexed.
    if (id >= dec->iMaxVPSNum) {
        PS_LOG(0, "IVL265D_Decode : The value of vps_video_parameter_set_id is %d, which is more than the value of "
                  "iMaxVPSNumMinus1,Please enlarge the parameter of iMaxVPSNum !\n",
               id);
        return kH265RefVpsError;
    }
    tagVPS &vps = *dec->vps[id];
    (void)memset_s(&vps, sizeof(vps), 0, sizeof(vps));
    vps.vps_video_parameter_set_id = id;
    bs_skip_n_bits(bs, 2);  // vps_base_layer_internal_flag, vps_base_layer_available_flag
    if (ParseVps(dec, bs, vps, channel, log) != 0) {
        vps.valid = 0;
        return kH265RefVpsError;
    }
    // Set last, so a slot counts as valid only after the complete syntax was accepted.
    vps.valid = 1;
    return kH265RefOk;
}

namespace {

// What this parser reads differently: only the extension values it acts on
// are kept, both tile counts read before either is bounded (also by the
// kept tables), every explicit tile size read, reference-location entries
// read while data is left.
constexpr dodada::h26x::H265PpsForm kPpsForm{.keepExtensionFields = false,
                                             .readRowsBeforeColumnCheck = true,
                                             .tileCountLimit = static_cast<uint32_t>(kH265MaxTiles),
                                             .tileSizesStopWhenFull = false,
                                             .uniformSpacingByDefault = false,
                                             .saturateLoggedOffsets = true,
                                             .unreadableMergeLevelAsMinus1 = true,
                                             .maxRefLocOffsets = UINT32_MAX};

// The parser's part of the PPS reading: its log and tile tables, the
// scaling lists passed over; it refuses nothing beyond the shared checks.
struct PpsSide : H265RefSyntaxLog {
    // The tile tables live in the decoder and not in the PPS, so every PPS parsed is handed the
    // same storage for its column widths and row heights.
    VL265DECODER *dec;
    // Has to be the same stream that the syntax reader wraps: the scaling lists lie in the middle
    // of the PPS, and what is read here must move the shared reading along.
    BitStream &bs;

    // Part of the interface the shared reading calls; returning true adds no restriction of this
    // parser to the tile grid.
    static bool TileGrid(uint32_t, uint32_t) { return true; }
    int32_t *ColumnWidths() { return dec->columnWidth; }
    int32_t *RowHeights() { return dec->rowHeight; }
    static void SingleTile() {}
    static void TilesRead() {}
    void TileSizeOverrun(bool columns, int32_t index, int64_t last, int32_t ctbSize)
    {
        // The size left for the last column or row is counted in coding tree blocks and reported
        // in samples: -1 with a block size of 64 is logged as -64.
        Error(columns ? "IVL265D_Decode : column_width[%d] of tile is %d, it should be bigger than 0!\n"
                      : "IVL265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n",
              index, static_cast<int32_t>(last * ctbSize));
    }
    bool ScalingList(bool present)
    {
        // The list data is in the stream only when its flag is set; reading it otherwise would eat
        // the fields that follow.
        if (present) {
            DecodeScalingListData(bs);
        }
        return true;
    }
    static bool ChromaQpOffsetLists(int32_t) { return true; }
};

// Reads the PPS behind its id. The SPS it names must already have been parsed, because the shared
// reading takes that SPS as an input.
int32_t ParsePps(VL265DECODER *dec, BitStream &bs, tagPPS &pps, uint32_t channel, IVL265DRef_LogFxn log)
{
    const uint32_t spsId = H265Dec_ue_v(bs);
    if (spsId >= static_cast<uint32_t>(dec->iMaxSPSNum)) {
        PS_LOG(0, "IVL265D_Decode : the value of pps_seq_parameter_set_id is %d, it should be in the range of "
                  "0~iMaxSPSNum - 1!\n",
               static_cast<int32_t>(spsId));
        return -1;
    }
    const tagSPS &sps = *dec->sps[spsId];
    // A slot exists for each permitted id, even if no SPS was stored there, so being in range is
    // not enough and the valid flag has to be tested too.
    if (sps.valid == 0) {
        PS_LOG(0, "IVL265D_Decode : The ID of SPS that current PPS refered is %d, which is not exist!\n",
               static_cast<int32_t>(spsId));
        return -1;
    }
    pps.pps_seq_parameter_set_id = static_cast<int32_t>(spsId);
    H265RefSyntaxReader reader{bs};
    // The inner braces fill the logging base, the other two the members. Reader and side both
    // refer to bs and so share one position.
    PpsSide side{{channel, log}, dec, bs};
    return dodada::h26x::H265_ReadPps(reader, side, kPpsForm, pps, sps) ? 0 : -1;
}

}  // namespace

// Works as DecodeVPS does, except that the id is a variable-length code. A refused PPS likewise
// leaves its slot cleared and not valid, even if an earlier one was stored there.
int32_t DecodePPS(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log)
{
    const uint32_t id = H265Dec_ue_v(bs);
    // Two limits apply: the fixed maximum of the format and the number of slots this decoder was
    // set up with. Both are tested unsigned, before the id is used as an index.
    if (id >= static_cast<uint32_t>(kH265MaxPps)) {
        PS_LOG(0, "IVL265D_Decode : the value of pps_pic_parameter_set_id is %d, it should be less than 64 !\n",
               static_cast<int32_t>(id));
        return kH265RefPpsError;
    }
    if (id >= static_cast<uint32_t>(dec->iMaxPPSNum)) {
        PS_LOG(0, "IVL265D_Decode : The value of pps_pic_parameter_set_id is %d, which is more than the value of "
                  "iMaxPPSNumMinus1,Please enlarge the parameter of iMaxPPSNum !\n",
               static_cast<int32_t>(id));
        return kH265RefPpsError;
    }
    tagPPS &pps = *dec->pps[id];
    (void)memset_s(&pps, sizeof(pps), 0, sizeof(pps));
    pps.pps_pic_parameter_set_id = static_cast<int32_t>(id);
    if (ParsePps(dec, bs, pps, channel, log) != 0) {
        pps.valid = 0;
        return kH265RefPpsError;
    }
    pps.valid = 1;
    return kH265RefOk;
}

}  // namespace vrtp::h265ref
