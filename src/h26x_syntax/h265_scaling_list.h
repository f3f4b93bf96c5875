// scaling_list_data() of H.265 sequence and picture parameter sets, one
// reading over any reader (h265_ps_reader.h), with the default lists. The
// H.265 decoder keeps the lists (predicted ones resolved, every value
// checked); the RTP stack's reference parser reads past them only.
#ifndef DODADA_H26X_SYNTAX_H265_SCALING_LIST_H
#define DODADA_H26X_SYNTAX_H265_SCALING_LIST_H

#include <cstdint>

#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"
#include "support/securec.h"

namespace dodada::h26x {

// Table 7-6 in up-right diagonal order (8x8 and larger; 4x4 is flat 16).
inline constexpr uint8_t kH265DefaultScalingIntra[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18, 17, 18, 18, 17, 18, 21,
    19, 20, 21, 20, 19, 21, 24, 22, 22, 24, 24, 22, 22, 24, 25, 25, 27, 30, 27, 25, 25, 29,
    31, 35, 35, 31, 29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115};
inline constexpr uint8_t kH265DefaultScalingInter[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 20,
    20, 20, 20, 20, 20, 20, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28,
    28, 28, 28, 28, 28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91};
inline constexpr uint8_t kH265DefaultScaling4x4[16] = {16, 16, 16, 16, 16, 16, 16, 16,
                                                       16, 16, 16, 16, 16, 16, 16, 16};

// The default list of (sizeId, matrixId) into destination (16 values for
// size id 0, else 64). Size id 3 numbers its matrices 0 (intra) and 1.
inline void H265_DefaultScalingList(int32_t sizeId, int32_t matrixId, uint8_t *destination)
{
    const uint8_t *source = kH265DefaultScaling4x4;
    uint32_t count = 16;
    if (sizeId > 0) {
        const bool intra = sizeId == 3 ? matrixId == 0 : matrixId < 3;
        source = intra ? kH265DefaultScalingIntra : kH265DefaultScalingInter;
        count = 64;
    }
    (void)memcpy_s(destination, count, source, count);
}

struct H265ScalingListForm {
    // Keep the lists in the record, resolve predicted ones, and refuse (with
    // a logged line) a delta, DC value or coefficient out of range. Without
    // it the syntax is only read past: nothing is stored or checked, and
    // each list's coefficients stop where the reader has no bits left.
    bool keep;
};

// scaling_list_data(); false after a logged refusal (only when kept). list
// may be null when the form does not keep.
template <class Reader>
bool H265_ReadScalingListData(Reader &reader, H265ScalingList *list, H265ScalingListForm form)
{
    for (int32_t sizeId = 0; sizeId < 4; ++sizeId) {
        const int32_t coefNum = sizeId == 0 ? 16 : 64;
        const int32_t matrices = sizeId == 3 ? 2 : 6;
        for (int32_t matrixId = 0; matrixId < matrices; ++matrixId) {
            const uint32_t predModeFlag = reader.U(1);
            if (!form.keep) {
                if (predModeFlag == 0) {
                    (void)reader.Ue();  // scaling_list_pred_matrix_id_delta
                    continue;
                }
                if (sizeId > 1) {
                    (void)reader.Se();  // scaling_list_dc_coef_minus8
                }
                for (int32_t i = 0; i < coefNum && reader.BitsLeft() > 0; ++i) {
                    (void)reader.Se();  // scaling_list_delta_coef
                }
                continue;
            }
            list->scaling_list_pred_mode_flag[sizeId][matrixId] = static_cast<uint8_t>(predModeFlag);
            list->dc[sizeId][matrixId] = 16;
            uint8_t *coefs = list->lists[sizeId][matrixId];
            if (predModeFlag == 0) {
                const uint32_t delta = reader.Ue();
                list->scaling_list_pred_matrix_id_delta[sizeId][matrixId] = static_cast<int8_t>(delta);
                // Size id 3 numbers its two matrices 0 and 1 here (0 and 3 in
                // the standard's loop), so the delta counts matrices alike.
                if (delta > static_cast<uint32_t>(matrixId)) {
                    reader.Log(H265LogLevel::kError,
                               "IVL265D_Decode : the value of scaling_list_pred_matrix_id_delta should be in the "
                               "range of 0~iMatrixId !\n");
                    return false;
                }
                if (delta == 0) {
                    H265_DefaultScalingList(sizeId, matrixId, coefs);
                } else {
                    const int32_t refId = matrixId - static_cast<int32_t>(delta);
                    (void)memcpy_s(coefs, static_cast<uint32_t>(coefNum), list->lists[sizeId][refId],
                                   static_cast<uint32_t>(coefNum));
                    if (sizeId >= 2) {
                        list->dc[sizeId][matrixId] = list->dc[sizeId][refId];
                        if (list->dc[sizeId][matrixId] == 0) {
                            reader.Log(H265LogLevel::kError,
                                       "IVL265D_Decode : the value of scaling_list_dc_coef should be in the range "
                                       "of 1~255 !\n");
                            return false;
                        }
                    }
                }
                continue;
            }
            int32_t nextCoef = 8;
            if (sizeId >= 2) {
                const int32_t dcMinus8 = reader.Se();
                if (dcMinus8 < -7 || dcMinus8 > 247) {
                    reader.Log(H265LogLevel::kError,
                               "IVL265D_Decode : the value of scaling_list_dc_coef should be in the range of 1~255 "
                               "!\n");
                    return false;
                }
                nextCoef = (dcMinus8 + 8) & 255;
                list->dc[sizeId][matrixId] = static_cast<uint8_t>(nextCoef);
            }
            for (int32_t i = 0; i < coefNum; ++i) {
                const int32_t delta = reader.Se();
                if (delta < -128 || delta > 127) {
                    reader.Log(H265LogLevel::kError,
                               "IVL265D_Decode : the value of scaling_list_delta_coef should be in the range of "
                               "-128~127 !\n");
                    return false;
                }
                nextCoef = (nextCoef + delta + 256) & 255;
                if (nextCoef == 0) {
                    reader.Log(H265LogLevel::kError,
                               "IVL265D_Decode : the value of ScalingList should be bigger than 0 !\n");
                    return false;
                }
                coefs[i] = static_cast<uint8_t>(nextCoef);
            }
        }
    }
    return true;
}

}  // namespace dodada::h26x

#endif
