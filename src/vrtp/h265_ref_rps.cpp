// Short-term reference picture sets (st_ref_pic_set) and the picture order
// count of the H.265 reference parser.
#include "vrtp/h265_ref_internal.h"

namespace vrtp::h265ref {

namespace {

// Appends one derived entry; false when the set would exceed its arrays.
bool Push(int32_t *deltas, int32_t *used, int32_t &count, int32_t delta, int32_t isUsed)
{
    // On a full array nothing is written and count stays as it is, so the entries already stored
    // remain intact.
    if (count >= kH265RpsPics) {
        return false;
    }
    deltas[count] = delta;
    used[count] = isUsed;
    ++count;
    return true;
}

// Derives a set by shifting every entry of an earlier set by deltaRps and sorting the results by
// sign. With S0 {-1, -3}, S1 {2}, deltaRps -1 and all flags 1, the new set is S0 {-1, -2, -4} and
// S1 {1}.
int32_t PredictedRps(VL265DECODER *dec, BitStream &bs, tagSPS &sps, int32_t idx, tagShortTermRPS &rps)
{
    uint32_t deltaIdxMinus1 = 0;
    // Only a set coded behind those of the SPS may choose its reference; within the SPS it is the
    // set just before. With 8 SPS sets, idx 8 and a code of 2 give reference 5.
    if (idx == sps.num_short_term_ref_pic_sets) {
        deltaIdxMinus1 = H265Dec_ue_v(bs);
        if (deltaIdxMinus1 >= static_cast<uint32_t>(idx)) {
            H265REF_LOG(dec, 0, "IVL265D_Decode : the value of delta_idx_minus1 is %d,it should be less than %d !\n",
                        static_cast<int32_t>(deltaIdxMinus1), idx);
            return -1;
        }
    }
    const uint32_t sign = H265D_u(bs, 1);
    const uint32_t absMinus1 = H265Dec_ue_v(bs);
    if (absMinus1 > 32767) {
        H265REF_LOG(dec, 0,
                    "IVL265D_Decode : the value of abs_delta_rps_minus1 is %d,it should be in the range of 0~32767 !\n",
                    static_cast<int32_t>(absMinus1));
        return -1;
    }
    // Lies between 0 and idx - 1, because the code was bounded by idx and idx 0 is not predicted.
    // The reference is thus a different entry from the one being filled.
    const int32_t refIdx = idx - static_cast<int32_t>(deltaIdxMinus1 + 1);
    const tagShortTermRPS &ref = sps.st_rps[refIdx];
    if (ref.valid == 0) {
        H265REF_LOG(dec, 0, "IVL265D_Decode :  the %d-th candidate short-term RPS is not valid!\n", refIdx);
        return -1;
    }
    // Sign 1 means negative: a code of 2 with sign 1 gives -3. The result cannot be zero.
    const int32_t deltaRps = (1 - 2 * static_cast<int32_t>(sign)) * static_cast<int32_t>(absMinus1 + 1);
    const int32_t numDelta = ref.NumNegativePics + ref.NumPositivePics;
    // Each direction of the reference holds at most kH265RpsPics entries, and one more flag
    // belongs to the reference picture itself.
    int32_t usedByCurr[kH265RpsPics * 2 + 1] = {};
    int32_t useDelta[kH265RpsPics * 2 + 1] = {};
    for (int32_t j = 0; j <= numDelta; ++j) {
        usedByCurr[j] = static_cast<int32_t>(H265D_u(bs, 1));
        // A picture in use is kept without a further bit. For an unused one the extra bit tells
        // whether it stays in the set or is dropped.
        useDelta[j] = usedByCurr[j] != 0 ? 1 : static_cast<int32_t>(H265D_u(bs, 1));
    }
    // 7.4.8: negative pictures from the reference's positive ones (far to
    // near), the reference picture itself, then its negative ones.
    int32_t count = 0;
    bool fits = true;
    // Flags are indexed with the negative entries first, then the positive ones, then the
    // reference picture at numDelta. Hence the offset by NumNegativePics here.
    for (int32_t j = ref.NumPositivePics - 1; j >= 0; --j) {
        const int32_t dPoc = ref.DeltaPocS1[j] + deltaRps;
        // A shifted distance of zero would be the current picture, so neither direction takes it.
        if (dPoc < 0 && useDelta[ref.NumNegativePics + j] != 0) {
            fits = fits && Push(rps.DeltaPocS0, rps.UsedByCurrPicS0, count, dPoc, usedByCurr[ref.NumNegativePics + j]);
        }
    }
    // The reference picture goes between the two loops: shifted positive entries lie nearer than
    // deltaRps and shifted negative ones farther away, which keeps the list ordered from near to
    // far.
    if (deltaRps < 0 && useDelta[numDelta] != 0) {
        fits = fits && Push(rps.DeltaPocS0, rps.UsedByCurrPicS0, count, deltaRps, usedByCurr[numDelta]);
    }
    for (int32_t j = 0; j < ref.NumNegativePics; ++j) {
        const int32_t dPoc = ref.DeltaPocS0[j] + deltaRps;
        if (dPoc < 0 && useDelta[j] != 0) {
            fits = fits && Push(rps.DeltaPocS0, rps.UsedByCurrPicS0, count, dPoc, usedByCurr[j]);
        }
    }
    rps.NumNegativePics = count;
    count = 0;
    // The mirror image for the positive direction: negative entries from far to near, the
    // reference picture, then the positive entries.
    for (int32_t j = ref.NumNegativePics - 1; j >= 0; --j) {
        const int32_t dPoc = ref.DeltaPocS0[j] + deltaRps;
        if (dPoc > 0 && useDelta[j] != 0) {
            fits = fits && Push(rps.DeltaPocS1, rps.UsedByCurrPicS1, count, dPoc, usedByCurr[j]);
        }
    }
    if (deltaRps > 0 && useDelta[numDelta] != 0) {
        fits = fits && Push(rps.DeltaPocS1, rps.UsedByCurrPicS1, count, deltaRps, usedByCurr[numDelta]);
    }
    for (int32_t j = 0; j < ref.NumPositivePics; ++j) {
        const int32_t dPoc = ref.DeltaPocS1[j] + deltaRps;
        if (dPoc > 0 && useDelta[ref.NumNegativePics + j] != 0) {
            fits = fits && Push(rps.DeltaPocS1, rps.UsedByCurrPicS1, count, dPoc, usedByCurr[ref.NumNegativePics + j]);
        }
    }
    rps.NumPositivePics = count;
    // Once one entry failed to fit, fits blocks all further pushes; the partly filled set is
    // cleared by DecodeShortTermRPS.
    if (!fits) {
        H265REF_LOG(dec, 0, "IVL265D_Decode : the value of num_positive_pics is out of the range!\n");
        return -1;
    }
    return 0;
}

int32_t ExplicitRps(VL265DECODER *dec, BitStream &bs, const tagSPS &sps, tagShortTermRPS &rps)
{
    // Taken from the highest sub-layer, so the buffering values of the SPS must be parsed before
    // its reference sets.
    const uint32_t limit = static_cast<uint32_t>(sps.sps_max_dec_pic_buffering[sps.sps_max_sub_layers_minus1]);
    const uint32_t negative = H265Dec_ue_v(bs);
    if (negative > limit || negative > static_cast<uint32_t>(kH265RpsPics)) {
        H265REF_LOG(dec, 0,
                    "IVL265D_Decode : the value of num_negative_pics is %d,it should be less than "
                    "sps_max_dec_pic_buffering !\n",
                    static_cast<int32_t>(negative));
        return -1;
    }
    const uint32_t positive = H265Dec_ue_v(bs);
    // Each count is bounded on its own before the sum is formed, so the unsigned addition cannot
    // wrap.
    if (positive > limit || negative + positive > limit || negative + positive > static_cast<uint32_t>(kH265RpsPics)) {
        H265REF_LOG(dec, 0, "IVL265D_Decode : the value of num_positive_pics is out of the range!\n");
        return -1;
    }
    rps.NumNegativePics = static_cast<int32_t>(negative);
    rps.NumPositivePics = static_cast<int32_t>(positive);
    // Distances are coded as steps from the previous entry: codes 0 and 1 give -1 and -3. The
    // positive loop starts again from zero and adds.
    int32_t poc = 0;
    for (int32_t i = 0; i < rps.NumNegativePics; ++i) {
        const uint32_t minus1 = H265Dec_ue_v(bs);
        if (minus1 > 32767) {
            H265REF_LOG(dec, 0, "IVL265D_Decode : the value of delta_poc_s0_minus1 is %d,it should be less than 32768 !\n",
                        static_cast<int32_t>(minus1));
            return -1;
        }
        poc -= static_cast<int32_t>(minus1 + 1);
        rps.DeltaPocS0[i] = poc;
        rps.UsedByCurrPicS0[i] = static_cast<int32_t>(H265D_u(bs, 1));
    }
    poc = 0;
    for (int32_t i = 0; i < rps.NumPositivePics; ++i) {
        const uint32_t minus1 = H265Dec_ue_v(bs);
        if (minus1 > 32767) {
            H265REF_LOG(dec, 0, "IVL265D_Decode : the value of delta_poc_s1_minus1 is %d,it should be less than 32768 !\n",
                        static_cast<int32_t>(minus1));
            return -1;
        }
        poc += static_cast<int32_t>(minus1 + 1);
        rps.DeltaPocS1[i] = poc;
        rps.UsedByCurrPicS1[i] = static_cast<int32_t>(H265D_u(bs, 1));
    }
    return 0;
}

}  // namespace

int32_t DecodeShortTermRPS(VL265DECODER *dec, BitStream &bs, tagSPS &sps, int32_t idx)
{
    tagShortTermRPS &rps = sps.st_rps[idx];
    // The slot may hold an older set, so it is cleared before parsing.
    rps = tagShortTermRPS{};
    // The first set has nothing to be predicted from, so no flag is coded for it.
    const uint32_t inter = idx != 0 ? H265D_u(bs, 1) : 0;
    const int32_t code = inter != 0 ? PredictedRps(dec, bs, sps, idx, rps) : ExplicitRps(dec, bs, sps, rps);
    if (code != 0) {
        // Clearing also resets valid, which makes PredictedRps refuse this entry as a reference
        // later.
        rps = tagShortTermRPS{};
        return -1;
    }
    rps.valid = 1;
    return 0;
}

// 8.3.1 with prevTid0Pic from the picture stored last.
void ComputePicOrderCnt(VL265DECODER *dec)
{
    const int32_t type = dec->nal.nal_unit_type;
    // At the start and after an IDR picture the anchor for the count restarts at zero.
    if (dec->havePrevPic == 0 || dec->prevPicNalType == kNalIdrWRadl || dec->prevPicNalType == kNalIdrNLp) {
        dec->prevPocTid0 = 0;
        dec->pocHistoryCount = 0;
    } else if (dec->prevPicTid == 0 && dec->prevPicNalType != kNalTrailN &&
               !(dec->prevPicNalType >= 6 && dec->prevPicNalType <= 14)) {
        // Only a picture of temporal layer 0 outside the excluded types moves the anchor; after
        // any other the older anchor stays.
        dec->prevPocTid0 = dec->prevPicPoc;
    }
    const bool irap = type >= kNalBlaWLp && type <= kNalIrapEnd;
    // Types that match neither branch leave the flag as an earlier picture set it.
    if ((type >= kNalBlaWLp && type <= kNalIdrNLp) || (irap && dec->afterEos != 0)) {
        dec->NoRaslOutputFlag = 1;
    } else if (type == kNalCra) {
        dec->NoRaslOutputFlag = 0;
    }
    // Needs the active SPS and the slice header to be in place before the call.
    const int32_t maxLsb = 1 << dec->activeSps->log2_max_pic_order_cnt_lsb;
    const int32_t lsb = dec->sh.slice_pic_order_cnt_lsb;
    int64_t msb = 0;
    // An IRAP picture with the flag set starts a new count, so its high part stays 0.
    if (!(irap && dec->NoRaslOutputFlag != 0)) {
        const int32_t prevLsb = dec->prevPocTid0 & (maxLsb - 1);
        const int64_t prevMsb = int64_t{dec->prevPocTid0} - prevLsb;
        // The low bits wrapped upwards: with maxLsb 256, an anchor of 250 and lsb 4 the difference
        // 246 reaches 128, so the result is 260 and not 4.
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) {
            msb = prevMsb + maxLsb;
        } else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) {
            // The opposite case, a picture before the wrap: an anchor of 260 and lsb 250 give 250.
            msb = prevMsb - maxLsb;
        } else {
            msb = prevMsb;
        }
    }
    // Beyond the 32-bit range: negative, which the slice refuses.
    const int64_t poc = msb + lsb;
    dec->iCurPoc = poc > INT32_MAX ? -1 : static_cast<int32_t>(poc);
}

}  // namespace vrtp::h265ref
