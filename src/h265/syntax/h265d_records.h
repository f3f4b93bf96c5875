// Records of the H.265 decoder's syntax layer: the bit reader, the SEI values
// kept, and its names for the parameter-set records it shares with the RTP
// stack's reference parser (the NAL unit header, profile-tier-level, HRD,
// the three parameter-set kinds, scaling lists and short-term reference
// picture sets), with the tables it adds to a picture parameter set.
#ifndef DODADA_H265_SYNTAX_H265D_RECORDS_H
#define DODADA_H265_SYNTAX_H265D_RECORDS_H

#include <cstdint>

#include "h26x_syntax/h265_param_sets.h"

namespace dodada::h265dec {

constexpr int kMaxSubLayers = h26x::kH265MaxSubLayers;
constexpr int kMaxCpb = h26x::kH265MaxCpb;
constexpr int kMaxStRps = h26x::kH265MaxStRps;
constexpr int kMaxDeltaPocs = h26x::kH265MaxDeltaPocs;
constexpr int kMaxLtSps = h26x::kH265MaxLtSps;
constexpr int kPaletteEntries = h26x::kH265PaletteEntries;
constexpr uint32_t kSeiUserDataMax = 2048;

struct H265D_BIT_STREAM {
    const uint8_t *data;
    int32_t size;
    int32_t position;
    uint32_t window;
    uint32_t reserve;
    int32_t windowCount;
    int32_t reserveCount;
    uint32_t consumed;
};

using H265D_NAL_UNIT_HEADER = h26x::H265NalHeader;
using H265D_PROFILE = h26x::H265Profile;
using H265D_PTL = h26x::H265Ptl;
using H265D_SUB_LAYER_HRD = h26x::H265SubLayerHrd;
using H265D_HRD = h26x::H265Hrd;
using H265D_VPS = h26x::H265Vps;
using H265D_SCALING_LIST = h26x::H265ScalingList;
using H265D_ST_RPS = h26x::H265StRps;
using H265D_VUI = h26x::H265Vui;
using H265D_SPS = h26x::H265Sps;

// The picture parameter set as read, with the tables the decoder derives
// from it.
struct H265D_PPS : h26x::H265Pps {
    // Tables (pooled per slot)
    int32_t *colBd;
    int32_t *rowBd;
    int32_t *CtbAddrRsToTs;
    int32_t *CtbAddrTsToRs;
    int32_t *TileId;
    // Dequantisation factors, raster order, [matrix][qP % 6][position]
    int16_t dequant4x4[6][6][16];
    int16_t dequant8x8[6][6][64];
    int16_t dequant16x16[6][6][256];
    int16_t dequant32x32[2][6][1024];
};

struct H265D_SEI {
    uint8_t user_data[kSeiUserDataMax];
    uint32_t user_data_length;
    uint32_t display_primaries_x[3];
    uint32_t display_primaries_y[3];
    uint32_t white_point_x;
    uint32_t white_point_y;
    uint32_t max_display_mastering_luminance;
    uint32_t min_display_mastering_luminance;
    uint32_t max_content_light_level;
    uint32_t max_pic_average_light_level;
};

}  // namespace dodada::h265dec

#endif
