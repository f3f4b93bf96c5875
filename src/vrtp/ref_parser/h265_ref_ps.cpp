// Video and picture parameter sets of the H.265 reference parser, with the
// profile/tier/level and scaling-list syntax they share with the SPS.
#include "h26x_syntax/h265_pps.h"
#include "h26x_syntax/h265_profile_tier_level.h"
#include "h26x_syntax/h265_scaling_list.h"
#include "h26x_syntax/h265_vps.h"
#include "support/securec.h"
#include "vrtp/ref_parser/h265_ref_internal.h"
#include "vrtp/ref_parser/h265_ref_ps_reader.h"
#include "vrtp/ref_parser/h265_ref_syntax_reader.h"

namespace vrtp::h265ref {

#define PS_LOG(level, ...) log(channel, (level), __VA_ARGS__)

// Sub-layer profiles and levels are passed over.
int32_t DecodePTL(BitStream &bs, tagPTL &ptl, int32_t profilePresent, int32_t maxNumSubLayersMinus1, uint32_t channel,
                  IVL265DRef_LogFxn log)
{
    PsReader reader{bs, channel, log};
    dodada::h26x::H265_ReadPtl(reader, ptl, profilePresent != 0, maxNumSubLayersMinus1,
                               dodada::h26x::H265PtlForm{false});
    if (ptl.general.profile_space != 0) {
        PS_LOG(1, "IVL265D_Decode : The value of general_profile_space is %d, should be equal to 0!\n",
               ptl.general.profile_space);
    }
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

// Read past only: nothing is kept or checked, so nothing is logged.
void DecodeScalingListData(BitStream &bs)
{
    PsReader reader{bs, 0, nullptr};
    (void)dodada::h26x::H265_ReadScalingListData(reader, nullptr, dodada::h26x::H265ScalingListForm{false});
}

namespace {

// This parser's profile warnings, refusal line and extension pass for the
// shared VPS reading.
struct VpsHooks {
    BitStream &bs;
    uint32_t channel;
    IVL265DRef_LogFxn log;

    void Ptl(tagPTL &ptl, int32_t maxSub) { (void)DecodePTL(bs, ptl, 1, maxSub, channel, log); }
    void RefuseDecPicBuffering(int32_t i, uint32_t buffering)
    {
        PS_LOG(0, "IVL265D_Decode : The value of vps_max_dec_pic_buffering[%d] is %d, should be in the range of "
                  "1 ~ %d!\n",
               i, static_cast<int32_t>(buffering + 1), 18);
    }
    void SkipExtension()
    {
        bs_byte_align(bs);
        bs_skip_n_bits(bs, bs_bits_left(bs));
    }
};

// vps_max_sub_layers_minus1 stored as read and each sub-layer's ordering
// values together, the layer flags in one skip, and the first HRD's
// cprms_present_flag read (a warning when it is not 1).
constexpr dodada::h26x::H265VpsForm kVpsForm{false, false, true, false, true, kRefHrdForm};

int32_t ParseVps(VL265DECODER *dec, BitStream &bs, tagVPS &vps, uint32_t channel, IVL265DRef_LogFxn log)
{
    PsReader reader{bs, channel, log};
    VpsHooks hooks{bs, channel, log};
    return dodada::h26x::H265_ReadVps(reader, hooks, vps, dec->nal.TemporalId, kVpsForm) ? 0 : -1;
}

}  // namespace

int32_t DecodeVPS(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log)
{
    const auto id = static_cast<int32_t>(H265D_u(bs, 4));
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
    VL265DECODER *dec;
    BitStream &bs;

    static bool TileGrid(uint32_t, uint32_t) { return true; }
    int32_t *ColumnWidths() { return dec->columnWidth; }
    int32_t *RowHeights() { return dec->rowHeight; }
    static void SingleTile() {}
    static void TilesRead() {}
    void TileSizeOverrun(bool columns, int32_t index, int64_t last, int32_t ctbSize)
    {
        Error(columns ? "IVL265D_Decode : column_width[%d] of tile is %d, it should be bigger than 0!\n"
                      : "IVL265D_Decode : row_height[%d] of tile is %d, it should be bigger than 64!\n",
              index, static_cast<int32_t>(last * ctbSize));
    }
    bool ScalingList(bool present)
    {
        if (present) {
            DecodeScalingListData(bs);
        }
        return true;
    }
    static bool ChromaQpOffsetLists(int32_t) { return true; }
};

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
    if (sps.valid == 0) {
        PS_LOG(0, "IVL265D_Decode : The ID of SPS that current PPS refered is %d, which is not exist!\n",
               static_cast<int32_t>(spsId));
        return -1;
    }
    pps.pps_seq_parameter_set_id = static_cast<int32_t>(spsId);
    H265RefSyntaxReader reader{bs};
    PpsSide side{{channel, log}, dec, bs};
    return dodada::h26x::H265_ReadPps(reader, side, kPpsForm, pps, sps) ? 0 : -1;
}

}  // namespace

int32_t DecodePPS(VL265DECODER *dec, BitStream &bs, uint32_t channel, IVL265DRef_LogFxn log)
{
    const uint32_t id = H265Dec_ue_v(bs);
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
