// Short-term reference picture sets (st_ref_pic_set, in this parser's form
// of the shared reading) and the picture order count of the H.265 reference
// parser.
#include "h26x_syntax/h265_st_rps.h"
#include "vrtp/ref_parser/h265_ref_internal.h"
#include "vrtp/ref_parser/h265_ref_ps_reader.h"

namespace vrtp::h265ref {

// Gives the slice header its short-term reference set and its picture order count. The set is read
// from the stream against the buffering limit of the highest sub-layer; the count is rebuilt from
// its coded low bits and an anchor kept in the decoder between pictures.
int32_t DecodeShortTermRPS(VL265DECODER *dec, BitStream &bs, tagSPS &sps, int32_t idx)
{
    PsReader reader{bs, dec->uiChannel, dec->LogFxn};
    const auto maxBuffering = static_cast<uint32_t>(sps.sps_max_dec_pic_buffering[sps.sps_max_sub_layers_minus1]);
    return dodada::h26x::H265_ReadStRps(reader, sps.st_rps, idx, sps.num_short_term_ref_pic_sets, maxBuffering,
                                        kRefStRpsForm)
               ? 0
               : -1;
}

// 8.3.1 with prevTid0Pic from the picture stored last.
void ComputePicOrderCnt(VL265DECODER *dec)
{
    const int32_t type = dec->nal.nal_unit_type;
    if (dec->havePrevPic == 0 || dec->prevPicNalType == kNalIdrWRadl || dec->prevPicNalType == kNalIdrNLp) {
        dec->prevPocTid0 = 0;
        dec->pocHistoryCount = 0;
    } else if (dec->prevPicTid == 0 && dec->prevPicNalType != kNalTrailN &&
               !(dec->prevPicNalType >= 6 && dec->prevPicNalType <= 14)) {
        // The anchor moves only to a temporal-layer-0 picture that is neither TRAIL_N nor of types
        // 6 to 14; after others the older anchor stays.
        dec->prevPocTid0 = dec->prevPicPoc;
    }
    const bool irap = type >= kNalBlaWLp && type <= kNalIrapEnd;
    // A CRA gets 1 only after an end of sequence; non-IRAP types leave the flag as it was.
    if ((type >= kNalBlaWLp && type <= kNalIdrNLp) || (irap && dec->afterEos != 0)) {
        dec->NoRaslOutputFlag = 1;
    } else if (type == kNalCra) {
        dec->NoRaslOutputFlag = 0;
    }
    const int32_t maxLsb = 1 << dec->activeSps->log2_max_pic_order_cnt_lsb;
    const int32_t lsb = dec->sh.slice_pic_order_cnt_lsb;
    int64_t msb = 0;
    if (!(irap && dec->NoRaslOutputFlag != 0)) {
        const int32_t prevLsb = dec->prevPocTid0 & (maxLsb - 1);
        const int64_t prevMsb = int64_t{dec->prevPocTid0} - prevLsb;
        // With maxLsb 256, a previous POC of 250 and lsb 3 differ by 247, at least 128, so msb
        // becomes 256 and the POC 259.
        if (lsb < prevLsb && prevLsb - lsb >= maxLsb / 2) {
            msb = prevMsb + maxLsb;
        } else if (lsb > prevLsb && lsb - prevLsb > maxLsb / 2) {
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
