// scaling_list_data() with the default lists, and st_ref_pic_set() with the
// derivation of the sets it describes (explicit or predicted from an
// earlier set).
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_param_sets.h"
#include "h265/syntax/h265d_ps_reader.h"
#include "h26x_syntax/h265_scaling_list.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

// Appends the standard's derivation of a predicted set (equations 7-61, 7-62).
void DerivePredicted(const H265D_ST_RPS &ref, int32_t deltaRps, const int32_t *usedByCurr, const int32_t *useDelta,
                     H265D_ST_RPS *out)
{
    int32_t i = 0;
    for (int32_t j = ref.NumPositivePics - 1; j >= 0; --j) {
        const int32_t dPoc = ref.DeltaPocS1[j] + deltaRps;
        if (dPoc < 0 && useDelta[ref.NumNegativePics + j] != 0 && i < kMaxDeltaPocs) {
            out->DeltaPocS0[i] = dPoc;
            out->UsedByCurrPicS0[i++] = usedByCurr[ref.NumNegativePics + j];
        }
    }
    if (deltaRps < 0 && useDelta[ref.NumDeltaPocs] != 0 && i < kMaxDeltaPocs) {
        out->DeltaPocS0[i] = deltaRps;
        out->UsedByCurrPicS0[i++] = usedByCurr[ref.NumDeltaPocs];
    }
    for (int32_t j = 0; j < ref.NumNegativePics; ++j) {
        const int32_t dPoc = ref.DeltaPocS0[j] + deltaRps;
        if (dPoc < 0 && useDelta[j] != 0 && i < kMaxDeltaPocs) {
            out->DeltaPocS0[i] = dPoc;
            out->UsedByCurrPicS0[i++] = usedByCurr[j];
        }
    }
    out->NumNegativePics = i;
    i = 0;
    for (int32_t j = ref.NumNegativePics - 1; j >= 0; --j) {
        const int32_t dPoc = ref.DeltaPocS0[j] + deltaRps;
        if (dPoc > 0 && useDelta[j] != 0 && i < kMaxDeltaPocs) {
            out->DeltaPocS1[i] = dPoc;
            out->UsedByCurrPicS1[i++] = usedByCurr[j];
        }
    }
    if (deltaRps > 0 && useDelta[ref.NumDeltaPocs] != 0 && i < kMaxDeltaPocs) {
        out->DeltaPocS1[i] = deltaRps;
        out->UsedByCurrPicS1[i++] = usedByCurr[ref.NumDeltaPocs];
    }
    for (int32_t j = 0; j < ref.NumPositivePics; ++j) {
        const int32_t dPoc = ref.DeltaPocS1[j] + deltaRps;
        if (dPoc > 0 && useDelta[ref.NumNegativePics + j] != 0 && i < kMaxDeltaPocs) {
            out->DeltaPocS1[i] = dPoc;
            out->UsedByCurrPicS1[i++] = usedByCurr[ref.NumNegativePics + j];
        }
    }
    out->NumPositivePics = i;
}

}  // namespace

void SetDefaultScalingList(int32_t sizeId, int32_t matrixId, uint8_t *destination)
{
    h26x::H265_DefaultScalingList(sizeId, matrixId, destination);
}

void SetFlatScalingList(H265D_SCALING_LIST *list)
{
    (void)memset_s(list->lists, sizeof(list->lists), 16, sizeof(list->lists));
    (void)memset_s(list->dc, sizeof(list->dc), 16, sizeof(list->dc));
}

// The lists are kept, predicted ones resolved and every value checked.
int32_t DecodeScalingListData(H265D_BIT_STREAM *bs, H265D_SCALING_LIST *list, void *pUserData, IVL265D_LogFxn logFxn)
{
    H265dPsReader reader{bs, pUserData, logFxn};
    return h26x::H265_ReadScalingListData(reader, list, h26x::H265ScalingListForm{true}) ? 0 : -1;
}

int32_t DecodeShortTermRPS(const H265D_SPS *sps, H265D_BIT_STREAM *bs, int32_t stRpsIdx,
                           int32_t num_short_term_ref_pic_sets, H265D_ST_RPS *rps, void *pUserData,
                           IVL265D_LogFxn logFxn)
{
    H265D_ST_RPS *out = &rps[stRpsIdx];
    out->valid = 0;
    const int32_t inter = stRpsIdx != 0 ? static_cast<int32_t>(H265D_bs_read_1_bits(bs)) : 0;
    if (inter != 0) {
        uint32_t deltaIdxMinus1 = 0;
        if (stRpsIdx == num_short_term_ref_pic_sets) {
            deltaIdxMinus1 = H265Dec_ue_v(bs);
        }
        if (deltaIdxMinus1 > static_cast<uint32_t>(stRpsIdx - 1)) {
            logFxn(pUserData, kLogError, "IVL265D_Decode : the value of delta_idx_minus1 is %d,it should be less than %d !\n",
                   static_cast<int32_t>(deltaIdxMinus1), stRpsIdx);
            return -1;
        }
        const uint32_t sign = H265D_bs_read_1_bits(bs);
        const uint32_t absMinus1 = H265Dec_ue_v(bs);
        if (absMinus1 >= 32768) {
            logFxn(pUserData, kLogError,
                   "IVL265D_Decode : the value of abs_delta_rps_minus1 is %d,it should be in the range of 0~32767 !\n",
                   static_cast<int32_t>(absMinus1));
            return -1;
        }
        const int32_t refIdx = stRpsIdx - static_cast<int32_t>(deltaIdxMinus1 + 1);
        const H265D_ST_RPS &ref = rps[refIdx];
        if (ref.valid == 0) {
            logFxn(pUserData, kLogError, "IVL265D_Decode :  the %d-th candidate short-term RPS is not valid!\n",
                   refIdx);
            return -1;
        }
        int32_t usedByCurr[kMaxDeltaPocs + 1] = {};
        int32_t useDelta[kMaxDeltaPocs + 1] = {};
        for (int32_t j = 0; j <= ref.NumDeltaPocs; ++j) {
            usedByCurr[j] = static_cast<int32_t>(H265D_bs_read_1_bits(bs));
            useDelta[j] = usedByCurr[j] == 0 ? static_cast<int32_t>(H265D_bs_read_1_bits(bs)) : 1;
        }
        const int32_t deltaRps = (1 - 2 * static_cast<int32_t>(sign)) * static_cast<int32_t>(absMinus1 + 1);
        DerivePredicted(ref, deltaRps, usedByCurr, useDelta, out);
        // A predicted set obeys the limits of an explicit one: chains of
        // predictions could otherwise grow it past the buffer.
        const uint32_t maxBuffering = sps->sps_max_dec_pic_buffering[sps->sps_max_sub_layers_minus1];
        if (static_cast<uint32_t>(out->NumNegativePics + out->NumPositivePics) > maxBuffering - 1) {
            logFxn(pUserData, kLogError, "IVL265D_Decode : the value of num_positive_pics is out of the range!\n");
            return -1;
        }
    } else {
        const uint32_t maxBuffering = sps->sps_max_dec_pic_buffering[sps->sps_max_sub_layers_minus1];
        const uint32_t numNegative = H265Dec_ue_v(bs);
        if (numNegative >= maxBuffering) {
            logFxn(pUserData, kLogError,
                   "IVL265D_Decode : the value of num_negative_pics is %d,it should be less than "
                   "sps_max_dec_pic_buffering !\n", static_cast<int32_t>(numNegative));
            return -1;
        }
        const uint32_t numPositive = H265Dec_ue_v(bs);
        if (numPositive >= maxBuffering || numNegative + numPositive > maxBuffering - 1) {
            logFxn(pUserData, kLogError, "IVL265D_Decode : the value of num_positive_pics is out of the range!\n");
            return -1;
        }
        int32_t poc = 0;
        for (uint32_t i = 0; i < numNegative; ++i) {
            const uint32_t deltaMinus1 = H265Dec_ue_v(bs);
            if (deltaMinus1 >= 32768) {
                logFxn(pUserData, kLogError,
                       "IVL265D_Decode : the value of delta_poc_s0_minus1 is %d,it should be less than 32768 !\n",
                       static_cast<int32_t>(deltaMinus1));
                return -1;
            }
            poc -= static_cast<int32_t>(deltaMinus1) + 1;
            out->DeltaPocS0[i] = poc;
            out->UsedByCurrPicS0[i] = static_cast<int32_t>(H265D_bs_read_1_bits(bs));
        }
        poc = 0;
        for (uint32_t i = 0; i < numPositive; ++i) {
            const uint32_t deltaMinus1 = H265Dec_ue_v(bs);
            if (deltaMinus1 >= 32768) {
                logFxn(pUserData, kLogError,
                       "IVL265D_Decode : the value of delta_poc_s1_minus1 is %d,it should be less than 32768 !\n",
                       static_cast<int32_t>(deltaMinus1));
                return -1;
            }
            poc += static_cast<int32_t>(deltaMinus1) + 1;
            out->DeltaPocS1[i] = poc;
            out->UsedByCurrPicS1[i] = static_cast<int32_t>(H265D_bs_read_1_bits(bs));
        }
        out->NumNegativePics = static_cast<int32_t>(numNegative);
        out->NumPositivePics = static_cast<int32_t>(numPositive);
    }
    out->NumDeltaPocs = out->NumNegativePics + out->NumPositivePics;
    out->valid = 1;
    return 0;
}

}  // namespace dodada::h265dec
