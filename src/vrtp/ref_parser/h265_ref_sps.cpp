// Sequence parameter sets of the H.265 reference parser with their VUI.
#include "h26x_syntax/h265_sps.h"
#include "support/securec.h"
#include "vrtp/ref_parser/h265_ref_internal.h"
#include "vrtp/ref_parser/h265_ref_ps_reader.h"

namespace vrtp::h265ref {

// Reads a sequence parameter set into the decoder's table. DecodeSPS hands the shared reading a
// bit reader and an SpsSide, which picks the table slot and supplies the parts this parser handles
// itself: format, sub-layer ordering and block sizes. Slot has to come first, since those parts
// work through the pointers it sets. The direct bit reads and the shared helpers advance one
// stream, so their order is the syntax order. A refused value is logged where it is found and ends
// the reading with an error.
#define PS_LOG(level, ...) log(channel, (level), __VA_ARGS__)

namespace {

// Reads buffering, reorder and latency for each coded sub-layer, checking each against the VPS,
// the sub-layer below and each other. Returns 0, or -1 at the first refusal, with the entries
// accepted so far left in the set.
int32_t SubLayerOrdering(VL265DECODER *dec, BitStream &bs, tagSPS &sps, const tagVPS &vps, uint32_t channel,
                         IVL265DRef_LogFxn log)
{
    (void)dec;
    PsReader reader{bs, channel, log};
    sps.sps_sub_layer_ordering_info_present_flag = static_cast<int32_t>(H265D_u(bs, 1));
    const int32_t highest = sps.sps_max_sub_layers_minus1;
    // Without the flag only the highest sub-layer is coded, so the loop runs once.
    const int32_t first = sps.sps_sub_layer_ordering_info_present_flag != 0 ? 0 : highest;
    for (int32_t i = first; i <= highest; ++i) {
        const uint32_t buffering = H265Dec_ue_v(bs);
        // The coded value is one less than the size: 17 gives 18 pictures and passes, 18 would
        // give 19 and is refused. An unreadable value is refused here too and logged as -1.
        if (buffering > 17) {
            PS_LOG(0, "IVL265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering is %d, "
                      "should be less than %d!\n",
                   i, buffering == kH265UeFail ? -1 : static_cast<int32_t>(buffering + 1), 19);
            return -1;
        }
        sps.sps_max_dec_pic_buffering[i] = buffering + 1;
        const uint32_t reorder = H265Dec_ue_v(bs);
        // Only the VPS entries it carried are compared against.
        if (vps.vps_max_dec_pic_buffering[i] != 0 &&
            (sps.sps_max_dec_pic_buffering[i] > vps.vps_max_dec_pic_buffering[i] ||
             reorder > vps.vps_max_num_reorder_pics[i])) {
            PS_LOG(0, "IVL265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering is %d, "
                      "should not be bigger than vps_max_dec_pic_buffering!\n",
                   i, static_cast<int32_t>(sps.sps_max_dec_pic_buffering[i]));
            return -1;
        }
        // The first coded entry has no predecessor that was read, hence i > first; later ones may
        // stay equal or grow, never shrink.
        if (i > first && sps.sps_max_dec_pic_buffering[i] < sps.sps_max_dec_pic_buffering[i - 1]) {
            PS_LOG(0, "IVL265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering should not "
                      "be less than The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering!\n",
                   i, i - 1);
            return -1;
        }
        // Compared with the coded value, not the stored one: a buffer of 5 pictures is coded as 4
        // and allows at most 4 reordered ones.
        if (reorder > buffering) {
            PS_LOG(0, "IVL265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics is %d, "
                      "should be less than 17!\n",
                   i, reorder == kH265UeFail ? -1 : static_cast<int32_t>(reorder));
            return -1;
        }
        sps.sps_max_num_reorder_pics[i] = reorder;
        if (i > first && sps.sps_max_num_reorder_pics[i] < sps.sps_max_num_reorder_pics[i - 1]) {
            PS_LOG(0, "IVL265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics is %d "
                      "should not be less than The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics!\n",
                   i, static_cast<int32_t>(sps.sps_max_num_reorder_pics[i]), i - 1);
            return -1;
        }
        if (!dodada::h26x::H265_ReadSpsLatency(reader, vps, sps, i)) {
            return -1;
        }
    }
    // When only the highest sub-layer was coded, the entries below it have not been read at this
    // point.
    dodada::h26x::H265_FillSpsSubLayerOrdering(sps);
    return 0;
}

// Derives the coding block, transform block and CTB sizes as log2 values, then the picture size in
// CTBs. Returns -1 on the first refused value; later fields are then neither read nor set.
int32_t CodingBlockSizes(BitStream &bs, tagSPS &sps, uint32_t channel, IVL265DRef_LogFxn log)
{
    const uint32_t minCb = H265Dec_ue_v(bs);
    if (minCb > 3) {
        PS_LOG(0, "IVL265D_Decode : The value of log2_min_coding_block_size is %d, should be in the range of 3~6!\n",
               minCb == kH265UeFail ? -1 : static_cast<int32_t>(minCb + 3));
        return -1;
    }
    sps.MinCbLog2SizeY = static_cast<int32_t>(minCb + 3);
    PsReader reader{bs, channel, log};
    // Runs once MinCbLog2SizeY is set and before the next two reads, so a refused picture size is
    // reported ahead of any error in them.
    if (!dodada::h26x::H265_CheckSpsPictureSize(reader, sps)) {
        return -1;
    }
    // The stream codes this difference before the transform size, so it is read here although its
    // check comes after the transform checks.
    const uint32_t diffCb = H265Dec_ue_v(bs);
    const uint32_t minTb = H265Dec_ue_v(bs);
    if (minTb > 3) {
        PS_LOG(0, "IVL265D_Decode : The value of log2_min_transform_block_size is %d, it should be in the range of "
                  "2~5!\n",
               minTb == kH265UeFail ? -1 : static_cast<int32_t>(minTb + 2));
        return -1;
    }
    sps.Log2MinTrafoSize = static_cast<int32_t>(minTb + 2);
    // The smallest transform must be strictly smaller than the smallest coding block: with
    // MinCbLog2SizeY 3, only a coded 0 (log2 size 2) passes.
    if (sps.Log2MinTrafoSize >= sps.MinCbLog2SizeY) {
        PS_LOG(0, "IVL265D_Decode : the value of log2_min_transform_block_size should less than "
                  "log2_min_coding_block_size!\n");
        return -1;
    }
    // Testing diffCb alone first keeps the cast and the sum small. The CTB is at most 64 samples
    // wide: 3 + 3 = 6 passes, 4 + 3 = 7 is refused.
    if (diffCb > 3 || sps.MinCbLog2SizeY + static_cast<int32_t>(diffCb) >= 7) {
        PS_LOG(0, "IVL265D_Decode : The value of log2_ctb_size is %d, it should be less than 7!\n",
               diffCb > 64 ? -1 : sps.MinCbLog2SizeY + static_cast<int32_t>(diffCb));
        return -1;
    }
    sps.log2_diff_max_min_luma_coding_block_size = static_cast<int32_t>(diffCb);
    sps.CtbLog2SizeY = sps.MinCbLog2SizeY + sps.log2_diff_max_min_luma_coding_block_size;
    if (!dodada::h26x::H265_ReadSpsTransformSizes(reader, sps)) {
        return -1;
    }
    // In 64 bits: this parser keeps sizes up to INT32_MAX, where the rounding
    // up would overflow.
    const int64_t ctbSize = int64_t{1} << sps.CtbLog2SizeY;
    // Rounds up so that a partial CTB at the edge counts: with 64-sample CTBs, 1920x1080 gives 30
    // by 17.
    sps.PicWidthInCtbsY = static_cast<int32_t>((sps.pic_width_in_luma_samples + ctbSize - 1) / ctbSize);
    sps.PicHeightInCtbsY = static_cast<int32_t>((sps.pic_height_in_luma_samples + ctbSize - 1) / ctbSize);
    return 0;
}

// Scaling lists read past, the PCM size difference bounded by
// min(CtbLog2SizeY, 5) itself, this parser's short-term and VUI forms; a
// second layer's SPS without the nesting flag nests, huge refused values are
// logged as -1, sizes above INT32_MAX kept as 0, the bit depths kept once
// accepted, of the extensions only the multilayer flags and the palette
// sizes kept.
constexpr dodada::h26x::H265SpsForm kSpsForm{.scaling = dodada::h26x::H265ScalingListForm{false},
                                             .pcm = dodada::h26x::H265SpsPcmForm{false},
                                             .stRps = kRefStRpsForm,
                                             .vui = kRefVuiForm,
                                             .inferredNesting = 1,
                                             .refusedAsMinus1 = true,
                                             .refuseSizes = false,
                                             .depthsBeforeChecks = false,
                                             .subSampling = false,
                                             .extensions = dodada::h26x::H265SpsExtensionsForm{false, true, false}};

// This parser's parts of the shared SPS reading; a second layer's SPS
// takes its format and ordering from the SPS with id 0.
struct SpsSide {
    VL265DECODER *dec;
    BitStream &bs;
    uint32_t channel;
    IVL265DRef_LogFxn log;
    // Null until Slot() runs; Format(), SubLayerOrdering() and BlockSizes() dereference it without
    // a check.
    tagSPS *slot = nullptr;
    const tagVPS *ofVps = nullptr;
    // Set from the inferred argument of Slot(); when true, format and ordering are copied from SPS
    // 0 and no bits are read for them.
    bool multiLayer = false;

    uint32_t VpsSlots() const { return static_cast<uint32_t>(dec->iMaxVPSNum); }
    const tagVPS &Vps(int32_t id) const { return *dec->vps[id]; }
    int32_t LayerId() const { return dec->nal.nuh_layer_id; }
    // A second-layer SPS carries its own sub-layer count in the PTL but is
    // treated as having one sub-layer (coded is below 7 here).
    void Ptl(tagPTL &ptl, int32_t, int32_t coded) { (void)DecodePTL(bs, ptl, 1, coded, channel, log); }
    uint32_t SpsSlots() const { return static_cast<uint32_t>(dec->iMaxSPSNum); }
    // Remembers the slot and its VPS for the later steps. The id indexes the table directly, so it
    // must be below SpsSlots(). Clearing drops the set held under this id even if the new one is
    // refused later.
    tagSPS &Slot(uint32_t id, const tagVPS &vps, bool inferred)
    {
        slot = dec->sps[id];
        ofVps = &vps;
        multiLayer = inferred;
        (void)memset_s(slot, sizeof(*slot), 0, sizeof(*slot));
        return *slot;
    }

    bool Format()
    {
        if (!multiLayer) {
            PsReader reader{bs, channel, log};
            return dodada::h26x::H265_ReadSpsFormat(reader, *slot, kSpsForm);
        }
        // No format fields: those of the SPS with id 0.
        const tagSPS &base = *dec->sps[0];
        tagSPS &sps = *slot;
        sps.chroma_format_idc = base.chroma_format_idc;
        sps.pic_width_in_luma_samples = base.pic_width_in_luma_samples;
        sps.pic_height_in_luma_samples = base.pic_height_in_luma_samples;
        sps.conformance_window_flag = base.conformance_window_flag;
        sps.conf_win_left_offset = base.conf_win_left_offset;
        sps.conf_win_right_offset = base.conf_win_right_offset;
        sps.conf_win_top_offset = base.conf_win_top_offset;
        sps.conf_win_bottom_offset = base.conf_win_bottom_offset;
        sps.BitDepthY = base.BitDepthY;
        sps.BitDepthC = base.BitDepthC;
        return true;
    }
    bool SubLayerOrdering()
    {
        if (!multiLayer) {
            // The namespace is spelled out because this member hides the free function of the same
            // name.
            return h265ref::SubLayerOrdering(dec, bs, *slot, *ofVps, channel, log) == 0;
        }
        const tagSPS &base = *dec->sps[0];
        tagSPS &sps = *slot;
        sps.sps_sub_layer_ordering_info_present_flag = base.sps_sub_layer_ordering_info_present_flag;
        // Copies the whole array range, not just the coded sub-layers, so no filling step is
        // needed on this path.
        for (int32_t i = 0; i < kH265SubLayers; ++i) {
            sps.sps_max_dec_pic_buffering[i] = base.sps_max_dec_pic_buffering[i];
            sps.sps_max_num_reorder_pics[i] = base.sps_max_num_reorder_pics[i];
            sps.sps_max_latency_increase_plus1[i] = base.sps_max_latency_increase_plus1[i];
        }
        return true;
    }
    bool BlockSizes() { return CodingBlockSizes(bs, *slot, channel, log) == 0; }
    void BeforeVui() {}
};

}  // namespace

// The side and the reader wrap the same stream, so bits taken through one are gone for the other.
// The result stays in dec->sps; the caller gets only a status code.
int32_t DecodeSPS(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log)
{
    SpsSide side{dec, bs, channel, log};
    PsReader reader{bs, channel, log};
    return dodada::h26x::H265_ReadSps(reader, side, kSpsForm) ? kH265RefOk : kH265RefSpsError;
}

}  // namespace vrtp::h265ref
