// st_ref_pic_set() of H.265 sequence parameter sets and slice segment
// headers, one reading over any reader (h265_ps_reader.h), with the
// derivation of a set predicted from an earlier one (equations 7-61, 7-62).
// The H.265 decoder and the RTP stack's reference parser both read their
// sets here; a form carries the limits and record handling each applies.
#ifndef DODADA_H26X_SYNTAX_H265_ST_RPS_H
#define DODADA_H26X_SYNTAX_H265_ST_RPS_H

#include <cstdint>

#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"

namespace dodada::h26x {

struct H265StRpsForm {
    // Entries a derived set takes per direction (at most kH265MaxDeltaPocs).
    int32_t maxPerDirection;
    // The reference parser's form: the set is cleared before reading and
    // again after a refusal; explicit counts may reach
    // sps_max_dec_pic_buffering (and maxPerDirection in all); a predicted
    // set that would outgrow maxPerDirection stops deriving there and is
    // refused; NumDeltaPocs is left as cleared. Otherwise (the decoder's):
    // only valid is cleared first; explicit counts stay below
    // sps_max_dec_pic_buffering; a predicted set drops entries past a full
    // direction and is refused above sps_max_dec_pic_buffering - 1; and
    // NumDeltaPocs is set.
    bool referenceParser;
};

namespace h265_st_rps_detail {

struct Deriver {
    int32_t limit;
    bool stopAtFull;
    bool overflow = false;

    void Push(int32_t *deltas, int32_t *used, int32_t &count, int32_t delta, int32_t isUsed)
    {
        if (stopAtFull && overflow) {
            return;
        }
        if (count >= limit) {
            overflow = true;
            return;
        }
        deltas[count] = delta;
        used[count] = isUsed;
        ++count;
    }
};

template <class Reader>
bool Predicted(Reader &reader, H265StRps *sets, int32_t idx, int32_t numSpsSets, uint32_t maxBuffering,
               H265StRpsForm form)
{
    H265StRps &out = sets[idx];
    uint32_t deltaIdxMinus1 = 0;
    if (idx == numSpsSets) {
        deltaIdxMinus1 = reader.Ue();
        if (deltaIdxMinus1 >= static_cast<uint32_t>(idx)) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : the value of delta_idx_minus1 is %d,it should be less than %d !\n",
                       static_cast<int32_t>(deltaIdxMinus1), idx);
            return false;
        }
    }
    const uint32_t sign = reader.U(1);
    const uint32_t absMinus1 = reader.Ue();
    if (absMinus1 >= 32768) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : the value of abs_delta_rps_minus1 is %d,it should be in the range of 0~32767 !\n",
                   static_cast<int32_t>(absMinus1));
        return false;
    }
    const int32_t refIdx = idx - static_cast<int32_t>(deltaIdxMinus1 + 1);
    const H265StRps &ref = sets[refIdx];
    if (ref.valid == 0) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode :  the %d-th candidate short-term RPS is not valid!\n",
                   refIdx);
        return false;
    }
    // A valid set's NumDeltaPocs, where the form sets it.
    const int32_t numDelta = ref.NumNegativePics + ref.NumPositivePics;
    int32_t usedByCurr[kH265MaxDeltaPocs * 2 + 1] = {};
    int32_t useDelta[kH265MaxDeltaPocs * 2 + 1] = {};
    for (int32_t j = 0; j <= numDelta; ++j) {
        usedByCurr[j] = static_cast<int32_t>(reader.U(1));
        useDelta[j] = usedByCurr[j] != 0 ? 1 : static_cast<int32_t>(reader.U(1));
    }
    const int32_t deltaRps = (1 - 2 * static_cast<int32_t>(sign)) * static_cast<int32_t>(absMinus1 + 1);
    // Negative pictures from the reference's positive ones (far to near),
    // the reference picture itself, then its negative ones; and the mirror.
    Deriver d{form.maxPerDirection, form.referenceParser};
    int32_t count = 0;
    for (int32_t j = ref.NumPositivePics - 1; j >= 0; --j) {
        const int32_t dPoc = ref.DeltaPocS1[j] + deltaRps;
        if (dPoc < 0 && useDelta[ref.NumNegativePics + j] != 0) {
            d.Push(out.DeltaPocS0, out.UsedByCurrPicS0, count, dPoc, usedByCurr[ref.NumNegativePics + j]);
        }
    }
    if (deltaRps < 0 && useDelta[numDelta] != 0) {
        d.Push(out.DeltaPocS0, out.UsedByCurrPicS0, count, deltaRps, usedByCurr[numDelta]);
    }
    for (int32_t j = 0; j < ref.NumNegativePics; ++j) {
        const int32_t dPoc = ref.DeltaPocS0[j] + deltaRps;
        if (dPoc < 0 && useDelta[j] != 0) {
            d.Push(out.DeltaPocS0, out.UsedByCurrPicS0, count, dPoc, usedByCurr[j]);
        }
    }
    out.NumNegativePics = count;
    count = 0;
    for (int32_t j = ref.NumNegativePics - 1; j >= 0; --j) {
        const int32_t dPoc = ref.DeltaPocS0[j] + deltaRps;
        if (dPoc > 0 && useDelta[j] != 0) {
            d.Push(out.DeltaPocS1, out.UsedByCurrPicS1, count, dPoc, usedByCurr[j]);
        }
    }
    if (deltaRps > 0 && useDelta[numDelta] != 0) {
        d.Push(out.DeltaPocS1, out.UsedByCurrPicS1, count, deltaRps, usedByCurr[numDelta]);
    }
    for (int32_t j = 0; j < ref.NumPositivePics; ++j) {
        const int32_t dPoc = ref.DeltaPocS1[j] + deltaRps;
        if (dPoc > 0 && useDelta[ref.NumNegativePics + j] != 0) {
            d.Push(out.DeltaPocS1, out.UsedByCurrPicS1, count, dPoc, usedByCurr[ref.NumNegativePics + j]);
        }
    }
    out.NumPositivePics = count;
    // A predicted set obeys the limits of an explicit one: chains of
    // predictions could otherwise grow it past the buffer.
    const bool refused = form.referenceParser
                             ? d.overflow
                             : static_cast<uint32_t>(out.NumNegativePics + out.NumPositivePics) > maxBuffering - 1;
    if (refused) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of num_positive_pics is out of the range!\n");
        return false;
    }
    return true;
}

template <class Reader>
bool Explicit(Reader &reader, H265StRps &out, uint32_t maxBuffering, H265StRpsForm form)
{
    const auto cap = static_cast<uint32_t>(form.maxPerDirection);
    const uint32_t numNegative = reader.Ue();
    if (form.referenceParser ? numNegative > maxBuffering || numNegative > cap : numNegative >= maxBuffering) {
        reader.Log(H265LogLevel::kError,
                   "IVL265D_Decode : the value of num_negative_pics is %d,it should be less than "
                   "sps_max_dec_pic_buffering !\n",
                   static_cast<int32_t>(numNegative));
        return false;
    }
    const uint32_t numPositive = reader.Ue();
    if (form.referenceParser ? numPositive > maxBuffering || numNegative + numPositive > maxBuffering ||
                                   numNegative + numPositive > cap
                             : numPositive >= maxBuffering || numNegative + numPositive > maxBuffering - 1) {
        reader.Log(H265LogLevel::kError, "IVL265D_Decode : the value of num_positive_pics is out of the range!\n");
        return false;
    }
    int32_t poc = 0;
    for (uint32_t i = 0; i < numNegative; ++i) {
        const uint32_t deltaMinus1 = reader.Ue();
        if (deltaMinus1 >= 32768) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : the value of delta_poc_s0_minus1 is %d,it should be less than 32768 !\n",
                       static_cast<int32_t>(deltaMinus1));
            return false;
        }
        poc -= static_cast<int32_t>(deltaMinus1) + 1;
        out.DeltaPocS0[i] = poc;
        out.UsedByCurrPicS0[i] = static_cast<int32_t>(reader.U(1));
    }
    poc = 0;
    for (uint32_t i = 0; i < numPositive; ++i) {
        const uint32_t deltaMinus1 = reader.Ue();
        if (deltaMinus1 >= 32768) {
            reader.Log(H265LogLevel::kError,
                       "IVL265D_Decode : the value of delta_poc_s1_minus1 is %d,it should be less than 32768 !\n",
                       static_cast<int32_t>(deltaMinus1));
            return false;
        }
        poc += static_cast<int32_t>(deltaMinus1) + 1;
        out.DeltaPocS1[i] = poc;
        out.UsedByCurrPicS1[i] = static_cast<int32_t>(reader.U(1));
    }
    out.NumNegativePics = static_cast<int32_t>(numNegative);
    out.NumPositivePics = static_cast<int32_t>(numPositive);
    return true;
}

}  // namespace h265_st_rps_detail

// st_ref_pic_set(idx) into sets[idx]: sets holds the SPS's numSpsSets sets
// (idx == numSpsSets is a slice header's own set), maxBuffering is
// sps_max_dec_pic_buffering of the highest sub-layer. True with the set
// valid; false after a logged refusal, the set not valid.
template <class Reader>
bool H265_ReadStRps(Reader &reader, H265StRps *sets, int32_t idx, int32_t numSpsSets, uint32_t maxBuffering,
                    H265StRpsForm form)
{
    H265StRps &out = sets[idx];
    if (form.referenceParser) {
        out = H265StRps{};
    } else {
        out.valid = 0;
    }
    const uint32_t inter = idx != 0 ? reader.U(1) : 0;
    const bool ok = inter != 0 ? h265_st_rps_detail::Predicted(reader, sets, idx, numSpsSets, maxBuffering, form)
                               : h265_st_rps_detail::Explicit(reader, out, maxBuffering, form);
    if (!ok) {
        if (form.referenceParser) {
            out = H265StRps{};
        }
        return false;
    }
    if (!form.referenceParser) {
        out.NumDeltaPocs = out.NumNegativePics + out.NumPositivePics;
    }
    out.valid = 1;
    return true;
}

}  // namespace dodada::h26x

#endif
