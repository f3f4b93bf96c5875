// Video parameter sets (with their hrd_parameters()) and
// profile_tier_level(), in the decoder's forms of the shared readings
// (h26x_syntax).
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_param_sets.h"
#include "h265/syntax/h265d_ps_reader.h"
#include "h26x_syntax/h265_profile_tier_level.h"
#include "h26x_syntax/h265_vps.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

constexpr int32_t kMaxDecPicBuffering = 18;

// The decoder's profile warnings, refusal line and extension pass for the
// shared VPS reading.
struct VpsHooks {
    H265D_BIT_STREAM *bs;
    void *pUserData;
    IVL265D_LogFxn logFxn;

    void Ptl(H265D_PTL &ptl, int32_t maxSub) { (void)DecodePTL(bs, &ptl, maxSub, 1, pUserData, logFxn); }
    void RefuseDecPicBuffering(int32_t i, uint32_t buffering)
    {
        logFxn(pUserData, kLogError,
               "IVL265D_Decode : The value of vps_max_dec_pic_buffering[%d] is %u, should be less than %d!\n", i,
               buffering == kUeFail ? buffering : buffering + 1, kMaxDecPicBuffering + 1);
    }
    void SkipExtension()
    {
        bs_search_next_byte(bs);
        while (more_rbsp_data_265(bs) == 1) {
            bs_skip_n_bits(bs, 1);
        }
    }
};

// Values stored as their checks pass, lower sub-layers filled from the
// highest, the layer flags read one by one, the HRD from its defaults, and
// the first HRD's cprms_present_flag 1 without a read.
constexpr h26x::H265VpsForm kVpsForm{true, true, false, true, false, kDecoderHrdForm};

}  // namespace

void InitVPS(H265D_DECODER *dec)
{
    for (uint32_t i = 0; i < dec->iMaxVPSNum; ++i) {
        dec->apstVPS[i] = static_cast<H265D_VPS *>(VL265D_MmMalloc(&dec->stMm, sizeof(H265D_VPS), dec->uiAlign));
    }
    dec->pstCurVPS = nullptr;
}

int32_t DecodePTL(H265D_BIT_STREAM *bs, H265D_PTL *ptl, int32_t maxNumSubLayersMinus1, int32_t profilePresentFlag,
                  void *pUserData, IVL265D_LogFxn logFxn)
{
    H265dPsReader reader{bs, pUserData, logFxn};
    h26x::H265_ReadPtl(reader, *ptl, profilePresentFlag == 1, maxNumSubLayersMinus1, h26x::H265PtlForm{true});
    if (profilePresentFlag == 1 && ptl->general.profile_space != 0) {
        logFxn(pUserData, kLogWarning,
               "IVL265D_Decode : The value of general_profile_space is %d, should be equal to 0!\n",
               ptl->general.profile_space);
    }
    if (ptl->general.level_idc > 186) {
        logFxn(pUserData, kLogWarning, "IVL265D_Decode : The value of general_level_idc is %d, should not be bigger "
               "than 186!\n", ptl->general.level_idc);
    }
    return 0;
}

uint32_t DecodeVPS(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn)
{
    const int32_t id = static_cast<int32_t>(H265D_bs_read_n_bits(bs, 4));
    if (id > static_cast<int32_t>(dec->iMaxVPSNum) - 1) {
        logFxn(pUserData, kLogError,
               "IVL265D_Decode : The value of vps_video_parameter_set_id is %d, which is more than the value of "
               "iMaxVPSNumMinus1,Please enlarge the parameter of iMaxVPSNum !\n", id);
        return kH265BadVps;
    }
    H265D_VPS *vps = dec->apstVPS[id];
    vps->valid = 0;
    vps->vps_video_parameter_set_id = id;
    bs_skip_n_bits(bs, 2);
    H265dPsReader reader{bs, pUserData, logFxn};
    VpsHooks hooks{bs, pUserData, logFxn};
    if (!h26x::H265_ReadVps(reader, hooks, *vps, dec->stNalHeader.TemporalId, kVpsForm)) {
        return kH265BadVps;
    }
    vps->valid = 1;
    return kH265Ok;
}

}  // namespace dodada::h265dec
