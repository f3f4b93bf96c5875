// Sequence parameter sets with their VUI and extension flags. Only what the
// decoder can decode is accepted: 8-bit 4:2:0, CTBs of 16x16 to 64x64,
// transform sizes 4..32.
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_param_sets.h"
#include "h265/syntax/h265d_ps_reader.h"
#include "h26x_syntax/h265_sps.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

// Serves twice: as the exclusive limit on the coded minus-1 value, so 17 (18 pictures) passes and
// 18 is refused, and as the preset that Slot() writes into every sub-layer entry.
constexpr uint32_t kSpsMaxDecPicBuffering = 18;

// Expects pUserData and logFxn in the enclosing scope and returns from that function, so it fits
// only functions that return a status code.
#define SPS_FAIL(...)                                   \
    do {                                                \
        logFxn(pUserData, kLogError, __VA_ARGS__);      \
        return kH265BadSps;                             \
    } while (0)

// Reached through SpsSide::BeforeVui(). The profile must already be in the record, because one of
// the defaults is derived from its source flags.
void SetVuiDefaults(H265D_SPS *sps)
{
    H265D_VUI &vui = sps->vui;
    vui.aspect_ratio_idc = 0;
    vui.video_format = 5;
    vui.video_full_range_flag = 0;
    vui.colour_primaries = 2;
    vui.transfer_characteristics = 2;
    vui.matrix_coeffs = 2;
    vui.chroma_sample_loc_type_top_field = 0;
    vui.chroma_sample_loc_type_bottom_field = 0;
    vui.neutral_chroma_indication_flag = 0;
    vui.field_seq_flag = 0;
    // Both source flags must be set for a 1 here; progressive 1 with interlaced 0 gives 0.
    vui.frame_field_info_present_flag =
        sps->ptl.general.progressive_source_flag & sps->ptl.general.interlaced_source_flag;
    vui.bitstream_restriction_flag = 0;
    vui.motion_vectors_over_pic_boundaries_flag = 1;
    vui.min_spatial_segmentation_idc = 0;
    vui.max_bytes_per_pic_denom = 2;
    vui.max_bits_per_min_cu_denom = 1;
    vui.log2_max_mv_length_horizontal = 15;
    vui.log2_max_mv_length_vertical = 15;
}

// Sub-layer ordering values; 0 or a refusal code.
uint32_t ReadSubLayerOrdering(H265D_SPS *sps, const H265D_VPS *vps, H265D_BIT_STREAM *bs, void *pUserData,
                              IVL265D_LogFxn logFxn)
{
    // The reader holds the same bs pointer as the direct reads below, so both advance one position
    // and the order of the calls has to follow the order of the syntax.
    H265dPsReader reader{bs, pUserData, logFxn};
    const int32_t maxSub = sps->sps_max_sub_layers_minus1;
    sps->sps_sub_layer_ordering_info_present_flag = static_cast<int32_t>(H265D_bs_read_1_bits(bs));
    // Without the flag only the highest sub-layer is coded. With maxSub 2 the loop then runs for i
    // = 2 alone, otherwise for 0, 1 and 2.
    for (int32_t i = sps->sps_sub_layer_ordering_info_present_flag != 0 ? 0 : maxSub; i <= maxSub; ++i) {
        const uint32_t bufferingMinus1 = H265Dec_ue_v(bs);
        // A failed read keeps its marker instead of being incremented, so the log line below shows
        // the marker itself.
        const uint32_t buffering = bufferingMinus1 == kUeFail ? kUeFail : bufferingMinus1 + 1;
        // Past this check buffering lies in 1..18, so the subtraction of 1 in the reorder check
        // further down cannot wrap below zero.
        if (bufferingMinus1 >= kSpsMaxDecPicBuffering) {
            SPS_FAIL("IVL265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering is %d, should "
                     "be less than %d!\n", i, static_cast<int32_t>(buffering), 19);
        }
        if (buffering > vps->vps_max_dec_pic_buffering[i]) {
            SPS_FAIL("IVL265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering is %d, should "
                     "not be bigger than vps_max_dec_pic_buffering!\n", i, static_cast<int32_t>(buffering));
        }
        // The comparison needs an entry i - 1 that this loop has read. Without the flag that entry
        // still holds the preset 18 from Slot(), and a valid value such as 5 for the highest
        // sub-layer would be refused.
        if (i > 0 && sps->sps_sub_layer_ordering_info_present_flag != 0 &&
            buffering < sps->sps_max_dec_pic_buffering[i - 1]) {
            SPS_FAIL("IVL265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering should not be "
                     "less than The value of pstSPS->temporal_layer[%d].sps_max_dec_pic_buffering!\n", i, i - 1);
        }
        sps->sps_max_dec_pic_buffering[i] = buffering;
        const uint32_t reorder = H265Dec_ue_v(bs);
        // One picture of the buffer is not available for reordering: with buffering 5, reorder may
        // be at most 4, and the VPS value for the same sub-layer can lower that further.
        if (reorder > buffering - 1 || reorder > vps->vps_max_num_reorder_pics[i]) {
            SPS_FAIL("IVL265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics is %d, should "
                     "not be bigger than sps_max_dec_pic_buffering-1 or vps_max_num_reorder_pics!\n", i,
                     static_cast<int32_t>(reorder));
        }
        if (i > 0 && sps->sps_sub_layer_ordering_info_present_flag != 0 &&
            reorder < sps->sps_max_num_reorder_pics[i - 1]) {
            SPS_FAIL("IVL265D_Decode : The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics is %d should "
                     "not be less than The value of pstSPS->temporal_layer[%d].sps_max_num_reorder_pics!", i,
                     static_cast<int32_t>(reorder), i - 1);
        }
        sps->sps_max_num_reorder_pics[i] = reorder;
        if (!h26x::H265_ReadSpsLatency(reader, *vps, *sps, i)) {
            return kH265BadSps;
        }
    }
    // Without the flag, the entries below maxSub have not been touched by the loop, so this has to
    // come after the highest one is checked and stored.
    h26x::H265_FillSpsSubLayerOrdering(*sps);
    return kH265Ok;
}

// Reads the coding and transform block sizes in stream order and derives the CTB size, the picture
// size in CTBs and the QP offsets from them. The picture size and bit depths must already be in
// the record. checkMultiple is false for an SPS whose format was not read from the stream.
uint32_t ReadBlockSizes(H265D_SPS *sps, H265D_BIT_STREAM *bs, bool checkMultiple, void *pUserData,
                        IVL265D_LogFxn logFxn)
{
    const uint32_t minCbMinus3 = H265Dec_ue_v(bs);
    // Testing the unsigned value first keeps the conversion to signed below within 0..3, which
    // gives a log2 size of 3 to 6.
    if (minCbMinus3 > 3) {
        SPS_FAIL("IVL265D_Decode : The value of log2_min_coding_block_size is %d, should be in the range of 3~6!\n",
                 static_cast<int32_t>(minCbMinus3 + 3));
    }
    sps->MinCbLog2SizeY = static_cast<int32_t>(minCbMinus3) + 3;
    H265dPsReader reader{bs, pUserData, logFxn};
    // This check receives only the record, so MinCbLog2SizeY has to be stored before it.
    if (checkMultiple && !h26x::H265_CheckSpsPictureSize(reader, *sps)) {
        return kH265BadSps;
    }
    const uint32_t diffCb = H265Dec_ue_v(bs);
    // The stored copy is capped, while the limit check below uses the raw value: a coded 9 is
    // stored as 7 and then refused. In an accepted SPS the two are equal.
    sps->log2_diff_max_min_luma_coding_block_size = diffCb > 7 ? 7 : static_cast<int32_t>(diffCb);
    const uint32_t minTbMinus2 = H265Dec_ue_v(bs);
    if (minTbMinus2 > 3) {
        SPS_FAIL("IVL265D_Decode : The value of log2_min_transform_block_size is %d, it should be in the range of "
                 "2~5!\n", static_cast<int32_t>(minTbMinus2 + 2));
    }
    sps->Log2MinTrafoSize = static_cast<int32_t>(minTbMinus2) + 2;
    // The smallest transform block must be strictly smaller than the smallest coding block: with
    // 8x8 coding blocks (log2 3) only 4x4 (log2 2) passes.
    if (sps->Log2MinTrafoSize >= sps->MinCbLog2SizeY) {
        SPS_FAIL("IVL265D_Decode : the value of log2_min_transform_block_size should less than "
                 "log2_min_coding_block_size!\n");
    }
    // The unsigned sum can wrap for a huge diffCb and look small again, so diffCb is tested as
    // well as the sum. For example 3 + 3 = 6 passes as a 64x64 CTB, while 4 + 3 = 7 is refused.
    const uint32_t ctbLog2 = static_cast<uint32_t>(sps->MinCbLog2SizeY) + diffCb;
    if (diffCb > 3 || ctbLog2 > 6) {
        SPS_FAIL("IVL265D_Decode : The value of log2_ctb_size is %d, it should be less than 7!\n",
                 static_cast<int32_t>(ctbLog2));
    }
    // The CTB address tables of the picture parameter sets are sized for
    // CTBs of 16x16 and larger (8x8 CTBs are not allowed by the standard).
    if (ctbLog2 < 4) {
        SPS_FAIL("IVL265D_Decode : The value of log2_ctb_size is %d, it should be bigger than 3!\n",
                 static_cast<int32_t>(ctbLog2));
    }
    sps->CtbLog2SizeY = static_cast<int32_t>(ctbLog2);
    const int32_t ctb = 1 << ctbLog2;
    // Rounds up so that a partial CTB at the edge counts as a whole one; 64-bit arithmetic keeps
    // the addition from overflowing. With 64x64 CTBs, 1920 samples give 1983 >> 6 = 30 columns and
    // 1080 lines give 1143 >> 6 = 17 rows.
    sps->PicWidthInCtbsY = static_cast<int32_t>((static_cast<int64_t>(sps->pic_width_in_luma_samples) + ctb - 1) >>
                                                ctbLog2);
    sps->PicHeightInCtbsY = static_cast<int32_t>((static_cast<int64_t>(sps->pic_height_in_luma_samples) + ctb - 1) >>
                                                 ctbLog2);
    // A zero width arrives here as zero columns, since (0 + ctb - 1) >> ctbLog2 is 0.
    if (sps->PicWidthInCtbsY == 0) {
        SPS_FAIL("IVL265D_Decode : The value of pic_width_in_ctbs is %d, should be bigger than 0 !\n",
                 sps->PicWidthInCtbsY);
    }
    // Six QP steps for each bit above 8, so 8-bit samples give an offset of 0.
    sps->QpBdOffsetY = 6 * (sps->BitDepthY - 8);
    sps->QpBdOffsetC = 6 * (sps->BitDepthC - 8);
    return h26x::H265_ReadSpsTransformSizes(reader, *sps) ? kH265Ok : kH265BadSps;
}

// Scaling lists kept, the PCM bound on the largest block, the decoder's
// short-term and VUI forms; no nesting for a second layer's SPS without the
// flag, refused values logged wrapped, zero or huge sizes refused, the bit
// depths kept as read, the sub-sampling set, the extension flags and the
// palette initializers kept.
constexpr h26x::H265SpsForm kSpsForm{.scaling = h26x::H265ScalingListForm{true},
                                     .pcm = h26x::H265SpsPcmForm{true},
                                     .stRps = kDecoderStRpsForm,
                                     .vui = kDecoderVuiForm,
                                     .inferredNesting = 0,
                                     .refusedAsMinus1 = false,
                                     .refuseSizes = true,
                                     .depthsBeforeChecks = true,
                                     .subSampling = true,
                                     .extensions = h26x::H265SpsExtensionsForm{true, false, true}};

// The decoder's parts of the shared SPS reading.
struct SpsSide {
    H265D_DECODER *dec;
    H265D_BIT_STREAM *bs;
    void *pUserData;
    IVL265D_LogFxn logFxn;
    // These three are set by Slot(). Format(), SubLayerOrdering(), BlockSizes() and BeforeVui()
    // work through them, so Slot() has to be called first.
    H265D_SPS *sps = nullptr;
    const H265D_VPS *vps = nullptr;
    bool multilayerInferred = false;

    uint32_t VpsSlots() const { return dec->iMaxVPSNum; }
    // The id indexes the table directly, without a check here, so it must be below VpsSlots().
    const H265D_VPS &Vps(int32_t id) const { return *dec->apstVPS[id]; }
    int32_t LayerId() const { return dec->stNalHeader.nuh_layer_id; }
    // A second layer's SPS reads its profile with no sub-layers.
    void Ptl(H265D_PTL &ptl, int32_t maxSub, int32_t) { (void)DecodePTL(bs, &ptl, maxSub, 1, pUserData, logFxn); }
    uint32_t SpsSlots() const { return dec->iMaxSPSNum; }
    H265D_SPS &Slot(uint32_t id, const H265D_VPS &ofVps, bool inferred)
    {
        // The SPS is parsed straight into its slot, so the set held there before is gone even if
        // the new one is refused later. Clearing the record also clears valid, which the slice
        // header's lookup requires to be non-zero.
        sps = dec->apstSPS[id];
        vps = &ofVps;
        multilayerInferred = inferred;
        (void)memset_s(sps, sizeof(*sps), 0, sizeof(*sps));
        for (uint32_t &buffering : sps->sps_max_dec_pic_buffering) {
            buffering = kSpsMaxDecPicBuffering;
        }
        return *sps;
    }

    // A second layer's SPS with no format takes the ordering of sub-layer 0
    // from the SPS with id 0.
    bool Format()
    {
        if (!multilayerInferred) {
            H265dPsReader reader{bs, pUserData, logFxn};
            return h26x::H265_ReadSpsFormat(reader, *sps, kSpsForm);
        }
        // No bits are consumed on this path; the values come from slot 0 of the decoder's table,
        // not from the stream.
        const H265D_SPS *base = dec->apstSPS[0];
        sps->sps_max_dec_pic_buffering[0] = base->sps_max_dec_pic_buffering[0];
        sps->sps_max_num_reorder_pics[0] = base->sps_max_num_reorder_pics[0];
        sps->sps_max_latency_increase_plus1[0] = base->sps_max_latency_increase_plus1[0];
        return true;
    }
    bool SubLayerOrdering()
    {
        // The short circuit leaves the stream position alone and keeps the entry 0 that Format()
        // copied.
        return multilayerInferred || ReadSubLayerOrdering(sps, vps, bs, pUserData, logFxn) == kH265Ok;
    }
    bool BlockSizes() { return ReadBlockSizes(sps, bs, !multilayerInferred, pUserData, logFxn) == kH265Ok; }
    void BeforeVui() { SetVuiDefaults(sps); }
};

}  // namespace

// Allocates one record for each slot up front; DecodeSPS later clears and refills these records in
// place. iMaxSPSNum, uiAlign and the memory manager must be set before. No SPS is current until a
// slice header activates one.
void InitSPS(H265D_DECODER *dec)
{
    for (uint32_t i = 0; i < dec->iMaxSPSNum; ++i) {
        dec->apstSPS[i] = static_cast<H265D_SPS *>(VL265D_MmMalloc(&dec->stMm, sizeof(H265D_SPS), dec->uiAlign));
    }
    dec->pstCurSPS = nullptr;
}

// The shared H265_ReadSps drives the parsing and calls back into SpsSide for the slot, the profile
// and the decoder's own checks. Every refusal comes back as kH265BadSps, with the detail only in
// the log. Decoding an SPS does not change pstCurSPS.
uint32_t DecodeSPS(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    SpsSide side{dec, bs, pUserData, logFxn};
    H265dPsReader reader{bs, pUserData, logFxn};
    return h26x::H265_ReadSps(reader, side, kSpsForm) ? kH265Ok : kH265BadSps;
}

}  // namespace dodada::h265dec
