// Checks of the creation and control records and their application (see
// encoder_params.h).
#include "h264/encoder/encoder_params.h"

#include <cmath>

#include "h264/encoder/encoder_codes.h"
#include "h264/encoder/encoder_rc.h"
#include "h264/encoder/frame_encode.h"
#include "h264/encoder/intra_analysis.h"
#include "h264/encoder/ref_store.h"

namespace dodada::h264 {
namespace {

// Rounds each dimension up to whole 16-pixel macroblocks before multiplying, so 1920x1080 gives
// 120 * 68 = 8160. The 64-bit arguments keep the rounding and the product from overflowing for any
// 32-bit size a caller passes in.
int64_t MacroblockCount(int64_t width, int64_t height)
{
    return ((width + 15) / 16) * ((height + 15) / 16);
}

// Calls the log callback straight from the record, because no encoder context is at hand in the
// creation checks. The do/while wrapper makes the macro act as one statement, for example under an
// if without braces.
#define LOG_ERROR(logFxn, userData, ...)                     \
    do {                                                     \
        (logFxn)((userData), kVl264LogError, __VA_ARGS__);  \
    } while (0)

}  // namespace

// Needs a non-null logFxn, since a refusal calls it directly. The two dimension checks come first,
// so the macroblock count below works on positive even sizes. A size whose sides pass but whose
// area is too large is reported with the height code.
uint32_t CheckMaxSize(IVL264E_LogFxn logFxn, void *userData, int32_t maxWidth, int32_t maxHeight)
{
    if (maxWidth < 64 || maxWidth % 2 != 0) {
        LOG_ERROR(logFxn, userData, "CheckInitParam : Invalid iMaxWidth : %d, it must be divided by 2!\n", maxWidth);
        return kVl264ErrMaxWidth;
    }
    if (maxHeight < 64 || maxHeight % 2 != 0) {
        LOG_ERROR(logFxn, userData, "CheckInitParam : Invalid iMaxHeight : %d, it must be divided by 2!\n",
                  maxHeight);
        return kVl264ErrMaxHeight;
    }
    if (MacroblockCount(maxWidth, maxHeight) > kMaxMacroblocks) {
        LOG_ERROR(logFxn, userData, "CheckInitParam : Invalid resolution %d x %d!\n", maxWidth, maxHeight);
        return kVl264ErrMaxHeight;
    }
    return kVl264Ok;
}

// Returns at the first field that fails, so a record with several faults reports just the earliest
// one. LogFxn is called without a null test, so the caller must have established that both the
// record and this callback are present.
uint32_t CheckInitParam(const IVL264E_INIT_PARAM *p)
{
    IVL264E_LogFxn log = p->LogFxn;
    void *user = p->pUserData;
    if (p->MallocFxn == nullptr) {
        LOG_ERROR(log, user, "CheckInitParam : MallocFxn is null!\n");
        return kVl264ErrMallocFxn;
    }
    if (p->FreeFxn == nullptr) {
        LOG_ERROR(log, user, "CheckInitParam : FreeFxn is null!\n");
        return kVl264ErrFreeFxn;
    }
    if (p->StreamFxn == nullptr) {
        LOG_ERROR(log, user, "CheckInitParam : StreamFxn is null!\n");
        return kVl264ErrStreamFxn;
    }
    const uint32_t size = CheckMaxSize(log, user, p->iMaxWidth, p->iMaxHeight);
    if (size != kVl264Ok) {
        return size;
    }
    // Just the values 1 and 2 are accepted. CheckTemporal later ties two or more temporal layers
    // to the value 1, so an instance created with 2 cannot use them.
    if (p->iRefNum != 1 && p->iRefNum != 2) {
        LOG_ERROR(log, user, "CheckInitParam : Invalid iRefNum : %d!\n", p->iRefNum);
        return kVl264ErrRefCounts;
    }
    if (p->iThreadNum < 1 || p->iThreadNum > 4) {
        LOG_ERROR(log, user, "CheckInitParam : Invalid iThreadNum : %d,  valid range [1, 4]!\n", p->iThreadNum);
        return kVl264ErrThreads;
    }
    if (p->iShortTermRefFrmCnt < 1 || p->iLongTermRefFrmCnt < 0 || p->iLongTermRefFrmInterval < 0) {
        LOG_ERROR(log, user,
                  "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: %d or "
                  "pstInitParam->iShortTermRefFrmCnt: %d or pstInitParam->iLongTermRefFrmInterval: %d!\n",
                  p->iLongTermRefFrmCnt, p->iShortTermRefFrmCnt, p->iLongTermRefFrmInterval);
        return kVl264ErrRefCounts;
    }
    // The two single limits are tested before the sum, and the short-circuit keeps the addition
    // from overflowing on huge counts. With at least one short-term frame required above, 15
    // long-term frames is the highest count that passes: 1 + 15 = 16 is accepted, 10 + 7 = 17 is
    // refused.
    if (p->iShortTermRefFrmCnt > 16 || p->iLongTermRefFrmCnt > 16 ||
        p->iShortTermRefFrmCnt + p->iLongTermRefFrmCnt > 16) {
        LOG_ERROR(log, user,
                  "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: %d or "
                  "pstInitParam->iShortTermRefFrmCnt: %d!\n",
                  p->iLongTermRefFrmCnt, p->iShortTermRefFrmCnt);
        return kVl264ErrRefCounts;
    }
    // Long-term frames need a non-zero interval. The reverse is allowed: an interval given
    // together with a count of zero passes.
    if (p->iLongTermRefFrmCnt > 0 && p->iLongTermRefFrmInterval == 0) {
        LOG_ERROR(log, user,
                  "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: %d or "
                  "pstInitParam->iLongTermRefFrmInterval: %d!\n",
                  p->iLongTermRefFrmCnt, 0);
        return kVl264ErrRefCounts;
    }
    return kVl264Ok;
}

namespace {

// The picture must lie within the creation maximum, or within it turned by
// 90 degrees (every buffer holds that too); a picture with no more
// macroblocks but a larger width or height would overrun the buffers.
uint32_t CheckPictureFits(EncoderContext *ctx, const IVL264E_CTRL_PARAM *p)
{
    // For a maximum of 1280x720, 720x1280 passes as turned. 1920x480 has the same 3600 macroblocks
    // as the maximum and so passes the count check, but it is refused here because 1920 exceeds
    // both 1280 and 720.
    const bool upright = p->iImgWidth <= ctx->maxWidth && p->iImgHeight <= ctx->maxHeight;
    const bool turned = p->iImgWidth <= ctx->maxHeight && p->iImgHeight <= ctx->maxWidth;
    if (upright || turned) {
        return kVl264Ok;
    }
    // If the width is within the maximum, the height must be the side that is too large, or the
    // upright test would have passed. That is why the height refusal below needs no test of its
    // own.
    if (p->iImgWidth > ctx->maxWidth) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iImgWidth : %d, it must be divided by 2!\n", p->iImgWidth);
        return kVl264ErrImgWidth;
    }
    VL264E_LOG(ctx, kVl264LogError, "Invalid iImgHeight : %d, it must be divided by 2!\n", p->iImgHeight);
    return kVl264ErrImgHeight;
}

// Minimum sizes are checked before the macroblock count and the fit test, so both of those see
// positive, even dimensions. The profile is settled before the CABAC and 8x8 transform checks,
// which depend on it.
uint32_t CheckSizeAndCoding(EncoderContext *ctx, const IVL264E_CTRL_PARAM *p)
{
    if (p->eQuality > 2) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid quality level : %d, it must be in [0,2]!\n", p->eQuality);
        return kVl264ErrQuality;
    }
    if (p->iImgWidth < 64 || p->iImgWidth % 2 != 0) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iImgWidth : %d, it must be divided by 2!\n", p->iImgWidth);
        return kVl264ErrImgWidth;
    }
    if (p->iImgHeight < 64 || p->iImgHeight % 2 != 0) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iImgHeight : %d, it must be divided by 2!\n", p->iImgHeight);
        return kVl264ErrImgHeight;
    }
    if (MacroblockCount(p->iImgWidth, p->iImgHeight) > MacroblockCount(ctx->maxWidth, ctx->maxHeight)) {
        VL264E_LOG(ctx, kVl264LogError, "CheckCtrlParam : Invalid resolution %d x %d!\n", p->iImgWidth,
                   p->iImgHeight);
        return kVl264ErrImgHeight;
    }
    const uint32_t fits = CheckPictureFits(ctx, p);
    if (fits != kVl264Ok) {
        return fits;
    }
    // The stride may exceed the width, for padded input lines, but not 3840. Since it must also be
    // at least the width, no picture wider than 3840 can pass, whatever maximum the instance was
    // created with.
    if (p->iImgStride < p->iImgWidth || p->iImgStride > 3840 || p->iImgStride % 2 != 0) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iImgStride : %d, it must be less than %d, and can be divided by 2!\n",
                   p->iImgStride, p->iImgWidth);
        return kVl264ErrImgStride;
    }
    // These are the H.264 profile_idc values for Baseline (66), Main (77) and High (100).
    if (p->eProfile != 66 && p->eProfile != 77 && p->eProfile != 100) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid eProfile : %d!\n", p->eProfile);
        return kVl264ErrProfile;
    }
    // Baseline has no CABAC entropy coding, so the flag is accepted with profiles 77 and 100 only.
    if (p->bCabac > 1 || (p->bCabac == 1 && p->eProfile == 66)) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid cabac!\n");
        return kVl264ErrCabac;
    }
    // After the profile check the comparison with 100 leaves out exactly 66 and 77, so the 8x8
    // transform requires profile 100.
    if (p->bDct8x8 > 1 || (p->bDct8x8 == 1 && p->eProfile < 100)) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid DCT8x8, only high profile supports dct8x8!\n");
        return kVl264ErrDct8x8;
    }
    if (p->isFastEncode != 0) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid isFastEncode!\n");
        return kVl264ErrFastEncode;
    }
    return kVl264Ok;
}

// Tests the layer settings against both the record and the reference counts of the instance. The
// two flags are checked first because they decide whether the other layer fields matter at all.
uint32_t CheckTemporal(EncoderContext *ctx, const IVL264E_CTRL_PARAM *p)
{
    if (p->iHierarchical_flag > 1) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid Hierarchical: %d, it should be 1 or 0!\n", p->iHierarchical_flag);
        return kVl264ErrHierarchical;
    }
    if (p->svc_extension_flag > 1) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid svc flag: %d, it should be 1 or 0!\n", p->svc_extension_flag);
        return kVl264ErrSvcFlag;
    }
    // With both flags off, the layer count and iSmallPFrame_num are accepted unread and may hold
    // any value. Code that uses the stored copies must therefore look at the flags first, as
    // VL264E_FrameRcStart does.
    if (p->iHierarchical_flag != 1 && p->svc_extension_flag != 1) {
        return kVl264Ok;
    }
    if (p->iSmallPFrame_num != 1 && p->iSmallPFrame_num != 2) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iSmallPFrame : %d, it should be in range[1, 2]!\n",
                   p->iSmallPFrame_num);
        return kVl264ErrTemporalLayers;
    }
    if (p->temporallayer_num < 1 || p->temporallayer_num > 3) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid Layernum : %d, it should be in range[1, 3]!\n",
                   p->temporallayer_num);
        return kVl264ErrTemporalLayers;
    }
    if (p->temporallayer_num >= 2 && ctx->refNum != 1) {
        VL264E_LOG(ctx, kVl264LogError,
                   "Invalid iRefNum : %d, it should be 1 when iHierarchical_flag and svc_extension_flag are "
                   "started!\n",
                   ctx->refNum);
        return kVl264ErrRefCounts;
    }
    // Three layers need at least two short-term reference frames. A larger count passes too,
    // although the message names 2.
    if (p->temporallayer_num == 3 && ctx->shortTermCount < 2) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iShortTermRefFrmCnt : %d, it should be 2 when temporallayer_num is 3!\n",
                   ctx->shortTermCount);
        return kVl264ErrRefCounts;
    }
    return kVl264Ok;
}

// Only logs and never refuses, so a rate outside the recommended band is still applied if the hard
// limits accept it.
void WarnRecommendedRate(EncoderContext *ctx, const IVL264E_CTRL_PARAM *p)
{
    // Only for a frame rate the later check accepts (the product must fit).
    if (!(p->fFrameRate >= 1.0F && p->fFrameRate <= 60.0F)) {
        return;
    }
    // The product is pixels per second. For 1280x720 at 30 frames it is 27648000, so a is
    // 82944000, low is (331776 + 999) / 1000 = 332 and high is 33177 kbps. The lower bound is
    // rounded up to a whole kbps, the upper one down.
    const int64_t product = static_cast<int64_t>(static_cast<double>(p->fFrameRate) * p->iImgWidth * p->iImgHeight);
    const int64_t a = 3 * product;
    const int64_t low = (a / 250 + 999) / 1000;
    const int64_t high = a / 2500;
    if (p->iBitRate < low || p->iBitRate > high) {
        VL264E_LOG(ctx, kVl264LogWarning,
                   "improper iBitRate(the compression scale is invalid) : %d, it's better in the range[%d,%d]kbps!\n",
                   p->iBitRate, static_cast<int>(low), static_cast<int>(high));
    }
}

// The bit rate range is tested before the advisory warning, so a rate that is refused outright
// does not also produce the warning. The picture size has been checked by CheckSizeAndCoding
// before this runs.
uint32_t CheckRates(EncoderContext *ctx, const IVL264E_CTRL_PARAM *p)
{
    if (p->iBitRate < 10 || p->iBitRate > 30000) {
        VL264E_LOG(ctx, kVl264LogError,
                   "Invalid iBitRate(the compression scale is invalid) : %d, it must be in the range[%d,%d]kbps!\n",
                   p->iBitRate, 10, 30000);
        return kVl264ErrBitRate;
    }
    WarnRecommendedRate(ctx, p);
    if (p->iMaxBitRate < p->iBitRate) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iMaxBitRate : %d, it must be larger than %d!\n", p->iMaxBitRate,
                   p->iBitRate);
        return kVl264ErrMaxBitRate;
    }
    // Written as a negated range test so that a NaN is refused as well: each comparison with NaN
    // is false, and the negation turns that into an error. The fPeakRatio check below relies on
    // the same form.
    if (!(p->fFrameRate >= 1.0F && p->fFrameRate <= 60.0F)) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid fFrameRate : %f !\n", static_cast<double>(p->fFrameRate));
        return kVl264ErrFrameRate;
    }
    if (p->iKeyInterval < 0) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iKeyInterval : %d, it must be larger or equal to %d !\n",
                   p->iKeyInterval, 0);
        return kVl264ErrKeyInterval;
    }
    // Zero means no limit on slice size and is turned into a very large limit by SetCtrlParam.
    // Values from 1 to 99 are refused, and so is anything negative.
    if (p->iSliceBytes != 0 && p->iSliceBytes < 100) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iSliceBytes : %d!\n", p->iSliceBytes);
        return kVl264ErrSliceBytes;
    }
    if (!(p->fPeakRatio >= 1.0F)) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid fPeakRatio : %f, it must be larger than or equal to 1!\n",
                   static_cast<double>(p->fPeakRatio));
        return kVl264ErrPeakRatio;
    }
    // Only the low 16 bits choose the rate control type; the upper bits pass through unchecked.
    // SettingsOf applies the same mask before the type reaches rate control, so the two masks must
    // stay in step.
    if ((p->eRcType & 0xFFFFU) > 2) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid RC type : %d!\n", p->eRcType);
        return kVl264ErrRcType;
    }
    if (p->iMIR < 0) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iMIR(intra refresh parameters) : %d, it must not be smaller than 0!\n",
                   p->iMIR);
        return kVl264ErrMir;
    }
    return kVl264Ok;
}

// Checks the QP bounds, the on/off switches and the slice limit against the thread count. Equal QP
// bounds are accepted, which pins the range to a single value.
uint32_t CheckModes(EncoderContext *ctx, const IVL264E_CTRL_PARAM *p)
{
    if (p->iMinQP > 51) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iMinQP : %d, it should be in [0,51]!\n", p->iMinQP);
        return kVl264ErrQpRange;
    }
    if (p->iMaxQP > 51) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iMaxQP : %d, it should be in [0,51]!\n", p->iMaxQP);
        return kVl264ErrQpRange;
    }
    if (p->iMaxQP < p->iMinQP) {
        VL264E_LOG(ctx, kVl264LogError, "iMaxQP %d must be larger than or equal to iMinQP %d!\n", p->iMaxQP,
                   p->iMinQP);
        return kVl264ErrQpRange;
    }
    if (p->iDesktopShare > 1) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iDesktopShare : %d, it should be 0 or 1!\n", p->iDesktopShare);
        return kVl264ErrDesktopShare;
    }
    if (p->iDesktopShare == 1 && p->eRcType != 1) {
        VL264E_LOG(ctx, kVl264LogError, "The desktop conferencing  is only supported in the VBR mode!\n");
        return kVl264ErrDesktopShare;
    }
    if (p->iSkipMode > 1) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid bSkip : %d, it should be 0 or 1!\n", p->iSkipMode);
        return kVl264ErrSkipMode;
    }
    if (p->isAdaptQPmax > 1) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid isAdaptQPmax : %d, it should be 0 or 1!\n", p->isAdaptQPmax);
        return kVl264ErrAdaptFlags;
    }
    if (p->iFmeThresh > 50) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iFMEThresh : %d, it should be in [0,50]!\n", p->iFmeThresh);
        return kVl264ErrFmeThresh;
    }
    if (p->isEnhanceRegion > 1) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid isEnhanceRegion : %d, it should be 0 or 1!\n", p->isEnhanceRegion);
        return kVl264ErrAdaptFlags;
    }
    // A byte limit per slice works with one thread only: iSliceBytes of 1200 passes when threadNum
    // is 1 and is refused when it is 2. The thread count comes from the instance, not from this
    // record.
    if (ctx->threadNum > 4 || (p->iSliceBytes != 0 && ctx->threadNum >= 2)) {
        VL264E_LOG(ctx, kVl264LogError, "Invalid iThreadNum : %d  or iSliceBytes must be 0 in MuliThread !\n",
                   ctx->threadNum);
        return kVl264ErrThreads;
    }
    return kVl264Ok;
}

}  // namespace

// Runs the four groups in order and stops at the first refusal. The order matters, because the
// rate warning multiplies the picture size that the first group has bounded. Nothing is stored in
// the coding parameters, so a refused record leaves the current settings as they were.
uint32_t CheckCtrlParam(EncoderContext *ctx, const IVL264E_CTRL_PARAM *p)
{
    uint32_t result = CheckSizeAndCoding(ctx, p);
    if (result == kVl264Ok) {
        result = CheckTemporal(ctx, p);
    }
    if (result == kVl264Ok) {
        result = CheckRates(ctx, p);
    }
    if (result == kVl264Ok) {
        result = CheckModes(ctx, p);
    }
    return result;
}

namespace {

// Prints the record as the caller gave it, not the derived values. An iSliceBytes of 0 is logged
// as 0 although the stored limit is 0x7FFFFFFF, and bFmo and fSkipThresh are logged although
// SetCtrlParam stores fixed values for them.
void LogCtrlParam(EncoderContext *ctx, const IVL264E_CTRL_PARAM *p)
{
    const int info = kVl264LogInfo;
    VL264E_LOG(ctx, info, "Quality         : %d\n", p->eQuality);
    VL264E_LOG(ctx, info, "ImgWidth        : %d\n", p->iImgWidth);
    VL264E_LOG(ctx, info, "ImgHeight       : %d\n", p->iImgHeight);
    VL264E_LOG(ctx, info, "ImgStride       : %d\n", p->iImgStride);
    VL264E_LOG(ctx, info, "BitRate(kbps)   : %d\n", p->iBitRate);
    VL264E_LOG(ctx, info, "MaxBitRate(kbps): %d\n", p->iMaxBitRate);
    VL264E_LOG(ctx, info, "FrameRate       : %.1f\n", static_cast<double>(p->fFrameRate));
    VL264E_LOG(ctx, info, "KeyInterval     : %d\n", p->iKeyInterval);
    VL264E_LOG(ctx, info, "SliceBytes      : %d\n", p->iSliceBytes);
    VL264E_LOG(ctx, info, "Profile         : %d\n", p->eProfile);
    VL264E_LOG(ctx, info, "Fmo             : %d\n", p->bFmo);
    VL264E_LOG(ctx, info, "PeakRatio       : %.1f\n", static_cast<double>(p->fPeakRatio));
    VL264E_LOG(ctx, info, "SkipThresh      : %.1f\n", static_cast<double>(p->fSkipThresh));
    VL264E_LOG(ctx, info, "Cabac           : %d\n", p->bCabac);
    VL264E_LOG(ctx, info, "Dct8x8          : %d\n", p->bDct8x8);
    VL264E_LOG(ctx, info, "RcType          : %d\n", p->eRcType);
    VL264E_LOG(ctx, info, "iHierarchical_flag          : %d\n", p->iHierarchical_flag);
    VL264E_LOG(ctx, info, "svc_extension_flag          : %d\n", p->svc_extension_flag);
    VL264E_LOG(ctx, info, "temporallayer_num           : %d\n", p->temporallayer_num);
    VL264E_LOG(ctx, info, "iSmallPFrame_num           : %d\n", p->iSmallPFrame_num);
    VL264E_LOG(ctx, info, "i3PpDiffRatioMode           : %d\n", p->i3PpDiffRatioMode);
    VL264E_LOG(ctx, info, "iDesktopShare               : %d\n", p->iDesktopShare);
    VL264E_LOG(ctx, info, "iSkipMode                   : %d\n", p->iSkipMode);
    VL264E_LOG(ctx, info, "iMinQP                      : %d\n", p->iMinQP);
    VL264E_LOG(ctx, info, "iMaxQP                      : %d\n", p->iMaxQP);
    VL264E_LOG(ctx, info, "iFastEncode                 : %d\n", p->isFastEncode);
    VL264E_LOG(ctx, info, "isAdaptQPmax                : %d\n", p->isAdaptQPmax);
    VL264E_LOG(ctx, info, "iFmeThresh                  : %d\n", p->iFmeThresh);
}

}  // namespace

// Does no range checks itself, so the record must already have passed CheckCtrlParam. It changes
// only ctx->params; IVL264E_DoCtrlParam carries the result to the other slice contexts.
void SetCtrlParam(EncoderContext *ctx, const IVL264E_CTRL_PARAM *p)
{
    CodingParams *c = &ctx->params;
    c->width = p->iImgWidth;
    c->height = p->iImgHeight;
    c->stride = p->iImgStride;
    c->rcType = p->eRcType;
    c->frameRate = p->fFrameRate;
    c->keyInterval = p->iKeyInterval;
    // Zero becomes the largest 32-bit signed value, so code comparing against the limit needs no
    // special case for "unlimited".
    c->sliceBytes = p->iSliceBytes == 0 ? 0x7FFFFFFF : p->iSliceBytes;
    c->profile = p->eProfile;
    c->skipMode = p->iSkipMode;
    c->fastEncode = p->isFastEncode;
    c->adaptQpMax = p->isAdaptQPmax;
    c->fmeThresh = p->iFmeThresh;
    c->enhanceRegion = p->isEnhanceRegion;
    c->cabac = p->bCabac;
    c->dct8x8 = p->bDct8x8;
    c->quality = p->eQuality;
    // Zero in the record is kept as -1 inside, so a negative value means off. GetCtrlParam
    // reverses this mapping.
    c->mir = p->iMIR == 0 ? -1 : p->iMIR;
    c->mirCounter = 0;
    c->peakRatio = p->fPeakRatio;
    c->ppDiffRatioMode = p->i3PpDiffRatioMode;
    c->desktopShare = p->iDesktopShare;
    c->minQp = p->iMinQP;
    c->maxQp = p->iMaxQP;
    c->bitRate = static_cast<int64_t>(p->iBitRate) * 1000;
    // The record holds kbps and the parameters hold bits per second. iMaxBitRate has no upper
    // check, so the product is formed in 64 bits. The peak is capped at ten times the target: 1000
    // kbps with a maximum of 20000 kbps stores 10000000, not 20000000.
    const int64_t peak = static_cast<int64_t>(p->iMaxBitRate) * 1000;
    const int64_t cap = static_cast<int64_t>(p->iBitRate) * 10000;
    c->maxBitRate = peak < cap ? peak : cap;
    // Level, FMO and skip threshold are fixed here and ignore the record. 51 is the H.264
    // level_idc for level 5.1.
    c->level = 51;
    c->fmo = 0;
    c->skipThresh = 3.0F;
    // Must run before the four assignments below, which overwrite the old layer settings it
    // compares against. Otherwise the flag would be 0 every time.
    c->temporalChanged = (c->hierarchical != p->iHierarchical_flag || c->svcExtension != p->svc_extension_flag ||
                          c->layerNum != p->temporallayer_num || c->smallPNum != p->iSmallPFrame_num)
                             ? 1
                             : 0;
    c->hierarchical = p->iHierarchical_flag;
    c->svcExtension = p->svc_extension_flag;
    c->layerNum = p->temporallayer_num;
    c->smallPNum = p->iSmallPFrame_num;
    LogCtrlParam(ctx, p);
}

// Reads back what SetCtrlParam stored, so derived values are returned in place of the requested
// ones: after it has run, fSkipThresh is 3.0 and bFmo is 0.
void GetCtrlParam(const EncoderContext *ctx, IVL264E_CTRL_PARAM *p)
{
    const CodingParams *c = &ctx->params;
    p->eQuality = c->quality;
    p->iImgWidth = c->width;
    p->iImgHeight = c->height;
    p->iImgStride = c->stride;
    p->iBitRate = static_cast<int32_t>(c->bitRate);
    p->iMaxBitRate = static_cast<int32_t>(c->maxBitRate);
    p->fFrameRate = c->frameRate;
    p->iKeyInterval = c->keyInterval;
    p->eProfile = c->profile;
    p->eRcType = c->rcType;
    p->bCabac = c->cabac;
    p->bDct8x8 = c->dct8x8;
    p->bFmo = static_cast<uint32_t>(c->fmo);
    p->iMIR = c->mir < 0 ? 0 : c->mir;
    p->fPeakRatio = c->peakRatio;
    p->fSkipThresh = c->skipThresh;
    p->iHierarchical_flag = c->hierarchical;
    p->svc_extension_flag = c->svcExtension;
    p->temporallayer_num = c->layerNum;
}

// Reads ctx->params, so it must follow any change to them. In IVL264E_DoCtrlParam it runs for each
// slice context after the parameters have been copied there.
void VL264E_UpdateParamSets(EncoderContext *ctx)
{
    ParamSetInputs in{};
    in.profile = static_cast<int32_t>(ctx->params.profile);
    in.level = ctx->params.level;
    in.width = ctx->params.width;
    in.height = ctx->params.height;
    in.shortTermCount = ctx->shortTermCount;
    in.longTermCount = ctx->longTermCount;
    in.keyInterval = ctx->params.keyInterval;
    in.hierarchical = static_cast<int32_t>(ctx->params.hierarchical);
    in.svcExtension = static_cast<int32_t>(ctx->params.svcExtension);
    in.cabac = static_cast<int32_t>(ctx->params.cabac);
    in.dct8x8 = static_cast<int32_t>(ctx->params.dct8x8);
    VL264E_GenerateSPS(&ctx->sps, &in);
    VL264E_GeneratePPS(&ctx->pps, &in);
    // Taken from the new SPS, so it has to follow VL264E_GenerateSPS. The SPS stores the exponent
    // less 4: a stored 4 gives 8 bits, and frame numbers wrap at 256.
    ctx->frame.log2MaxFrameNum = ctx->sps.log2MaxFrameNumMinus4 + 4;
}

namespace {

// Compares the record with the settings still in force, so it must be called before SetCtrlParam
// overwrites them. Changes to bit rate, frame rate or QP bounds alone do not restart the sequence.
// A non-zero bFmo forces a restart each time.
bool NeedsFullReinit(const CodingParams *c, const IVL264E_CTRL_PARAM *p)
{
    return c->rcType != p->eRcType || c->width != p->iImgWidth || c->height != p->iImgHeight ||
           c->stride != p->iImgStride || c->profile != p->eProfile || c->cabac != p->bCabac ||
           c->dct8x8 != p->bDct8x8 || c->keyInterval != p->iKeyInterval || c->quality != p->eQuality ||
           p->bFmo != 0;
}

// The sequence restarts: the next frame is an IDR frame with frame counter 0
// and both reference stores are free.
void ResetSequence(EncoderContext *ctx)
{
    FrameState *f = &ctx->frame;
    // Rounded up to whole macroblocks, so a height of 1080 gives 68 rows. The sizes come from this
    // context's own params, which must be up to date before the reset.
    f->mbWidth = (ctx->params.width + 15) / 16;
    f->mbHeight = (ctx->params.height + 15) / 16;
    f->frameCounter = 0;
    f->idrFrameCounter = 0;
    f->framesSinceIdr = -1;
    f->frameNum = 0;
    f->refFrameNum = 0;
    f->idrPicId = -1;
    // The restart already covers a new layer structure, so the flag that SetCtrlParam may just
    // have raised is dropped. Without a restart it stays set.
    ctx->params.temporalChanged = 0;
    VL264E_SetFrame(ctx);
    if (ctx->stores.shortTerm != nullptr) {
        VL264E_RefListReset(ctx->stores.shortTerm, ctx->stores.shortCount);
    }
    if (ctx->stores.longTerm != nullptr) {
        VL264E_RefListReset(ctx->stores.longTerm, ctx->stores.longCount);
    }
    ctx->ltr.slotCounter = 0;
}

}  // namespace

// Works on the queued record in ctx, which must have been checked beforehand. Every slice context
// gets the same parameters, and the counters and reference stores are reset only if the change
// calls for a full restart.
void IVL264E_DoCtrlParam(EncoderContext *ctx)
{
    const IVL264E_CTRL_PARAM *record = &ctx->queuedCtrl;
    const bool full = NeedsFullReinit(&ctx->params, record);
    SetCtrlParam(ctx, record);
    for (int32_t i = 0; i < kMaxSliceContexts; i++) {
        EncoderContext *slice = ctx->sliceContexts[i];
        if (slice == nullptr) {
            continue;
        }
        // The calling context can itself be in the table and already has the new parameters. The
        // copy comes before ResetSequence and VL264E_UpdateParamSets, since both read the slice's
        // own params.
        if (slice != ctx) {
            slice->params = ctx->params;
        }
        if (full) {
            ResetSequence(slice);
        }
        VL264E_UpdateParamSets(slice);
        VL264E_InitAnalysis(slice);
        slice->stateWord = kVl264StateConfigured;
    }
    // Called once, for ctx only: the other slice contexts receive their rate control state from it
    // in VL264E_SliceRcStart.
    VL264E_ApplyRcSettings(ctx, full);
}

}  // namespace dodada::h264
