// The extensions of an H.265 SPS, from sps_extension_present_flag to the
// end, one reading over any reader (h265_ps_reader.h, with
// SkipExtensionData for the extension data) for the H.265 decoder and the
// RTP stack's reference parser (h265_sps.h reads the rest): the range and
// multilayer extensions and sps_scc_extension() with the palette refusals
// both users make, and a form for what each keeps.
#ifndef DODADA_H26X_SYNTAX_H265_SPS_EXTENSIONS_H
#define DODADA_H26X_SYNTAX_H265_SPS_EXTENSIONS_H

#include <cstdint>

#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"

namespace dodada::h26x {

struct H265SpsExtensionsForm {
    // Keep the range, 3D and screen-content extension flags and
    // sps_extension_4bits.
    bool keepFlags;
    // Keep inter_view_mv_vert_constraint_flag.
    bool keepInterViewConstraint;
    // Keep the palette sizes as read (before their checks), the
    // initializers' presence, count and values, refusing more than the 128
    // entries they are kept in; otherwise the sizes are kept once accepted
    // and the initializers passed over.
    bool keepPalette;
};

// sps_scc_extension(); false after a logged refusal.
template <class Reader>
bool H265_ReadSpsScc(Reader &reader, H265Sps &sps, H265SpsExtensionsForm form)
{
    sps.sps_curr_pic_ref_enabled_flag = static_cast<int32_t>(reader.U(1));
    sps.palette_mode_enabled_flag = static_cast<int32_t>(reader.U(1));
    if (sps.palette_mode_enabled_flag != 0) {
        constexpr auto kEntries = static_cast<uint32_t>(kH265PaletteEntries);
        const uint32_t maxSize = reader.Ue();
        if (form.keepPalette) {
            sps.palette_max_size = maxSize;
        }
        if (maxSize > 63) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : the value of palette_max_size is %d,should not be bigger than 63 !\n",
                       static_cast<int32_t>(maxSize));
            return false;
        }
        const uint32_t delta = reader.Ue();
        if (form.keepPalette) {
            sps.delta_palette_max_predictor_size = delta;
        }
        if (delta > kEntries) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : the value of delta_palette_max_predictor_size is %d,should not be bigger "
                       "than 128 !\n",
                       static_cast<int32_t>(delta));
            return false;
        }
        const uint32_t predictorSize = maxSize + delta;
        if (predictorSize > kEntries) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : the value of PaletteMaxPredictorSize is %d,should not be bigger than 128 !\n",
                       static_cast<int32_t>(predictorSize));
            return false;
        }
        sps.palette_max_size = maxSize;
        sps.delta_palette_max_predictor_size = delta;
        const uint32_t present = reader.U(1);
        if (form.keepPalette) {
            sps.sps_palette_predictor_initializers_present_flag = static_cast<int32_t>(present);
        }
        if (present != 0) {
            const uint32_t minus1 = reader.Ue();
            if (form.keepPalette && minus1 >= kEntries) {
                reader.Log(H265LogLevel::kError,
                           "IVL265D_Decode : the value of sps_num_palette_predictor_initializer_minus1 is %d,should "
                           "not be bigger than 128 !\n",
                           static_cast<int32_t>(minus1));
                return false;
            }
            if (minus1 == kH265UeUnreadable || minus1 + 1 > predictorSize) {
                reader.Log(H265LogLevel::kError,
                           "IVL265D_Decode : the value of sps_num_palette_predictor_initializer_minus1 + 1 is "
                           "%d,should not be larger than PaletteMaxPredictorSize %d !\n",
                           static_cast<int32_t>(minus1 + 1), static_cast<int32_t>(predictorSize));
                return false;
            }
            const int32_t components = sps.chroma_format_idc == 0 ? 1 : 3;
            if (form.keepPalette) {
                sps.sps_num_palette_predictor_initializers_minus1 = minus1;
                for (int32_t c = 0; c < components; ++c) {
                    for (uint32_t i = 0; i <= minus1; ++i) {
                        sps.palette_predictor_initializers[c][i] = static_cast<uint8_t>(reader.U(8));
                    }
                }
            } else {
                reader.Skip(components * static_cast<int32_t>(minus1 + 1) * 8);
            }
        }
    }
    sps.motion_vector_resolution_control_idc = static_cast<int32_t>(reader.U(2));
    sps.intra_boundary_filtering_disabled_flag = static_cast<int32_t>(reader.U(1));
    return true;
}

// From sps_extension_present_flag to the end: the range and multilayer
// extensions, the screen-content one, and the extension data passed over
// with the reader's SkipExtensionData (sps_3d_extension() is not read);
// false after a logged refusal.
template <class Reader>
bool H265_ReadSpsExtensions(Reader &reader, H265Sps &sps, H265SpsExtensionsForm form)
{
    sps.sps_extension_present_flag = static_cast<int32_t>(reader.U(1));
    if (sps.sps_extension_present_flag == 0) {
        return true;
    }
    const uint32_t range = reader.U(1);
    sps.sps_multilayer_extension_flag = static_cast<int32_t>(reader.U(1));
    const uint32_t threeD = reader.U(1);
    const uint32_t scc = reader.U(1);
    const uint32_t fourBits = reader.U(4);
    if (form.keepFlags) {
        sps.sps_range_extension_flag = static_cast<int32_t>(range);
        sps.sps_3d_extension_flag = static_cast<int32_t>(threeD);
        sps.sps_scc_extension_flag = static_cast<int32_t>(scc);
        sps.sps_extension_4bits = static_cast<int32_t>(fourBits);
    }
    if (range != 0) {
        int32_t *flags[] = {&sps.transform_skip_rotation_enabled_flag, &sps.transform_skip_context_enabled_flag,
                            &sps.implicit_rdpcm_enabled_flag,          &sps.explicit_rdpcm_enabled_flag,
                            &sps.extended_precision_processing_flag,   &sps.intra_smoothing_disabled_flag,
                            &sps.high_precision_offsets_enabled_flag,  &sps.persistent_rice_adaptation_enabled_flag,
                            &sps.cabac_bypass_alignment_enabled_flag};
        for (int32_t *flag : flags) {
            *flag = static_cast<int32_t>(reader.U(1));
        }
    }
    if (sps.sps_multilayer_extension_flag != 0) {
        const uint32_t constraint = reader.U(1);
        if (form.keepInterViewConstraint) {
            sps.inter_view_mv_vert_constraint_flag = static_cast<int32_t>(constraint);
        }
    }
    if (scc != 0 && !H265_ReadSpsScc(reader, sps, form)) {
        return false;
    }
    if (fourBits != 0) {
        reader.SkipExtensionData();
    }
    return true;
}

}  // namespace dodada::h26x

#endif
