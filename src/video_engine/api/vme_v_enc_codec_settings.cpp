// Codec-specific encoder settings: the H.264 and H.265 parameter records
// (checked, stored in the handle and applied by re-applying the channel's
// encoder parameters), the complexity-control QP switch of the H.264
// software encoder and the H.264 calls this platform lacks (each answers
// VME_V_ERR_NOT_SUPPORTED).
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

// Largest uiScalePNum the check lets through: 3 passes and 4 is refused.
constexpr uint32_t kMaxScalePNum = 3;
// Lower bound for a non-zero uiSliceBytes. Zero is a separate legal value, so 0 and 100 pass while
// 99 is refused.
constexpr uint32_t kMinSliceBytes = 100;
// Bounds each reference count alone and also their sum: 10 short-term with 6 long-term frames
// pass, 10 with 7 do not.
constexpr int32_t kMaxRefFrames = 16;

// The cast proves nothing about the pointer. Call it only after FindEncbDeletedInVideoEngine or an
// enter helper that takes the handle has returned 0.
VME_V_ENC_CHANNEL_HANDLE *AsEncoder(void *handle)
{
    return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
}

// Covers the software, SVC and VL types alike. The complexity-control QP code is narrower and
// accepts VME_V_ENCODER_H264_SW alone, so don't use this test there.
bool IsH264Type(uint32_t type)
{
    return type == VME_V_ENCODER_H264_SW || type == VME_V_ENCODER_SVC_SW || type == VME_V_ENCODER_H264_VL;
}

bool IsH265Type(uint32_t type)
{
    return type == VME_V_ENCODER_H265_SCC_SW || type == VME_V_ENCODER_H265_VL || type == VME_V_ENCODER_H265_SCC_AUTO;
}

// Shared answer of the unsupported calls at the end. It takes no lock and sees no handle, so the
// result is the same whatever the engine's state.
uint32_t NotSupported()
{
    VME_V_API_WARN("this function is not support now!");
    return VME_V_ERR_NOT_SUPPORTED;
}

// Writes one record as three trace entries. Only the first gets the caller's marker, the other two
// pass 0. Each name and value pair consumes two conversions of the format, so a new field needs
// both the format and the argument list extended, with %u for unsigned and %d for signed values.
void TraceH264(int marker, const VME_V_H264_PARAMS &p, void *handle, bool out)
{
    // The setter traces as input and the getter as output. Choosing between them this way requires
    // both trace functions to have the same signature.
    auto line = out ? TraceOut : TraceIn;
    line(marker, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
         "hEncHandle", handle, "eRtpType", p.eRtpType, "bSvcPasciNal", p.bSvcPasciNal, "eProfile", p.eProfile,
         "bCabac", p.bCabac);
    line(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u", "uiSliceBytes",
         p.uiSliceBytes, "uiPeakRatio", p.uiPeakRatio, "uiScalePNum", p.uiScalePNum, "bEnableEmptyFrame",
         p.bEnableEmptyFrame);
    line(0, "%-37s%u\r\n                %-37s%d\r\n                %-37s%d\r\n                %-37s%d", "bEnableLtrf",
         p.bEnableLtrf, "iShortTermRefFrmCnt", p.iShortTermRefFrmCnt, "iLongTermRefFrmCnt", p.iLongTermRefFrmCnt,
         "iLongTermRefFrmInterval", p.iLongTermRefFrmInterval);
}

}  // namespace

// Sends the stored bControlQP to the engine again. VME_V_Encoder_SetH264Params runs it after
// re-applying the encoder parameters, so the switch keeps the value last stored by
// VME_V_Encoder_Enable_ComplexityControlQP.
uint32_t VmeVReapplyComplexityQP(VME_V_ENC_CHANNEL_HANDLE *handle)
{
    const VME_V_ENC_PARAMS &stored = handle->stEncParams;
    // A channel that misses one of these four conditions has nothing to re-apply, and that is
    // success, not an error. Setting H.264 parameters on a VME_V_ENCODER_H264_VL channel, for
    // example, ends here with 0.
    if (stored.eCodecType != VME_V_ENCODER_H264_SW || stored.bDataChannel != 1 || stored.eRCType != 1 ||
        handle->bH264ParamsSet != 1) {
        return 0;
    }
    // A non-zero result counts as a failure only when the engine also reports a last error. With a
    // last error of 0 the function falls through and returns 0.
    if (VmeVEngine().vieCodec->EnableH264ComplexityControlQP(handle->iChannelId,
                                                             static_cast<int32_t>(handle->bControlQP)) != 0) {
        const uint32_t error = VmeVLastError();
        if (error != 0) {
            VME_V_API_ERROR("EnableH264ComplexityControlQP ERR");
            return error;
        }
    }
    return 0;
}

// Returns 0 or the code of the first rule that fails. It is more than a check, because it may
// write iShortTermRefFrmCnt into the caller's record. The setter runs it before storing anything,
// so a refused record doesn't replace the one in the handle.
uint32_t EncoderChannel_CheckH264Params(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_H264_PARAMS *params)
{
    const uint32_t type = handle->stEncParams.eCodecType;
    // Tested ahead of the codec type, so an RTCP-only channel gets this message whatever type it
    // has stored. Both refusals return the same code, and only the log tells them apart.
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("Enc Channel(%p) is VME_V_DATATYPE_ONLY_RTCP", static_cast<void *>(handle));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (!IsH264Type(type)) {
        VME_V_API_ERROR("eCodecType is not VME_V_ENCODER_H264_SW or VME_V_ENCODER_SVC_SW or VME_V_ENCODER_H264_VL");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->uiScalePNum > kMaxScalePNum) {
        VME_V_API_ERROR("Enc channel(%p) ARS uiScalePNum(%u) is not in the Range[0,%d]!", static_cast<void *>(handle),
                        params->uiScalePNum, static_cast<int>(kMaxScalePNum));
        return VME_V_ERR_INVALID_PARAM;
    }
    // Only zero is refused and there is no upper limit here, unlike the H.265 check, which wants 2
    // to 10.
    if (params->uiPeakRatio == 0) {
        VME_V_API_ERROR("H264 enc params uiPeakRatio(%d) is invalid !Min value(%d)",
                        static_cast<int>(params->uiPeakRatio), 1);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->uiSliceBytes != 0 && params->uiSliceBytes < kMinSliceBytes) {
        VME_V_API_ERROR("SliceBytes[%d] is invalid !Range{0,>=%d}", static_cast<int>(params->uiSliceBytes),
                        static_cast<int>(kMinSliceBytes));
        return VME_V_ERR_INVALID_PARAM;
    }
    // These are the profile_idc values of the H.264 standard: 66 is Baseline, 77 is Main and 100
    // is High.
    if (params->eProfile != 66 && params->eProfile != 77 && params->eProfile != 100) {
        VME_V_API_ERROR("Enc channel(%p) ARS eProfile(%u) is not VME_V_H264_BP or VME_V_H264_MP or VME_V_H264_HP!",
                        static_cast<void *>(handle), params->eProfile);
        return VME_V_ERR_INVALID_PARAM;
    }
    // Both counts are copied before the correction further down, so the tests below work on the
    // values as they were passed in.
    const int32_t longTerm = params->iLongTermRefFrmCnt;
    const int32_t shortTerm = params->iShortTermRefFrmCnt;
    // The single counts are tested before the sum, and the || stops at the first hit. Two huge
    // positive counts are therefore never added, which would overflow a signed integer.
    if (longTerm > kMaxRefFrames || shortTerm > kMaxRefFrames || longTerm + shortTerm > kMaxRefFrames) {
        VME_V_API_ERROR("Enc channel(%p) uiLongTermRefFrmCnt plus uiShortTermRefFrmCnt is invalid !Range[1,16]",
                        static_cast<void *>(handle));
        return VME_V_ERR_INVALID_PARAM;
    }
    // Having no reference frame at all is repaired with a warning instead of refused: 0 and 0
    // become one short-term frame. VME_V_Encoder_SetH264Params has already put 1 and 0 in the
    // record, so on that path this branch is not taken.
    if (longTerm + shortTerm == 0) {
        VME_V_API_WARN("Enc channel(%p) uiLongTermRefFrmCnt plus uiShortTermRefFrmCnt is invalid !Range[1,16]",
                       static_cast<void *>(handle));
        params->iShortTermRefFrmCnt = 1;
    }
    // Comparing the two booleans works as an exclusive or. Count 2 with interval 0 gives false
    // against true and is refused, while 2 with 30, or 0 with 0, passes.
    if ((longTerm == 0) != (params->iLongTermRefFrmInterval == 0)) {
        VME_V_API_ERROR("Enc channel(%p) uiLongTermRefFrmCnt and uiLongTermRefFrmInterval should enable or disable at "
                        "the same time",
                        static_cast<void *>(handle));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->eRtpType > 2) {
        VME_V_API_ERROR("H264 enc params eRtpType(%d) is invalid !range[%d, %d]", static_cast<int>(params->eRtpType), 0,
                        2);
        return VME_V_ERR_INVALID_PARAM;
    }
    // Packetization type 0 is open to the software encoders only. A VME_V_ENCODER_H264_VL channel
    // must use 1 or 2.
    if (params->eRtpType == 0 && type == VME_V_ENCODER_H264_VL) {
        VME_V_API_ERROR("hardware encode not support VME_V_H264_PACKET_SINGLE");
        return VME_V_ERR_INVALID_PARAM;
    }
    return 0;
}

// Works like the H.264 check, but the record it may change is changed in two flags, which are
// brought to 0 or 1. The caller's record is the one edited, so the setter stores the cleaned
// flags.
uint32_t EncoderChannel_CheckH265Params(VME_V_ENC_CHANNEL_HANDLE *handle, VME_V_H265_PARAMS *params)
{
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("Enc Channel(%p) is VME_V_DATATYPE_ONLY_RTCP", static_cast<void *>(handle));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (!IsH265Type(handle->stEncParams.eCodecType)) {
        VME_V_API_ERROR("eCodecType is not VME_V_ENCODER_H265");
        return VME_V_ERR_INVALID_PARAM;
    }
    // A ratio of 1, which the H.264 check accepts, is refused here.
    if (params->uiPeakRatio < 2 || params->uiPeakRatio > 10) {
        VME_V_API_ERROR("H265 enc params uiPeakRatio(%d) is invalid !range[%d, %d]",
                        static_cast<int>(params->uiPeakRatio), 2, 10);
        return VME_V_ERR_INVALID_PARAM;
    }
    // Type 1 is the single packetization accepted, so the setter can only ever pass 1 on to the
    // network parameters.
    if (params->eRtpType != 1) {
        VME_V_API_ERROR("H265 enc params eRtpType(%d) is invalid !", static_cast<int>(params->eRtpType));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->uiWppThreadNum < 1 || params->uiWppThreadNum > 4) {
        VME_V_API_ERROR("H265 enc params uiWppThreadNum(%d) is invalid !", static_cast<int>(params->uiWppThreadNum));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->eQualityLevel != 3 && params->eQualityLevel != 4) {
        VME_V_API_ERROR("H265 enc params eQualityLevel(%d) is invalid !", static_cast<int>(params->eQualityLevel));
        return VME_V_ERR_INVALID_PARAM;
    }
    // Any non-zero flag value, such as 5, becomes 1. This happens before the layer test, so a
    // record refused for its iTemporallayerNum comes back with its flags already rewritten.
    params->bTransformSkipOn = params->bTransformSkipOn != 0 ? 1 : 0;
    params->bSkipStaticFrameOn = params->bSkipStaticFrameOn != 0 ? 1 : 0;
    if (params->iTemporallayerNum < 1 || params->iTemporallayerNum > 3) {
        VME_V_API_ERROR("H265 enc params iTemporallayerNum(%d) is invalid !", params->iTemporallayerNum);
        return VME_V_ERR_INVALID_PARAM;
    }
    return 0;
}

// Checks the record, stores it in the handle, re-applies the encoder parameters and the
// complexity-control QP, and last updates the network parameters. The caller's record is input and
// output: its reference fields and bEnableEmptyFrame may come back changed.
uint32_t VME_V_Encoder_SetH264Params(VME_V_ENC_HANDLE hEncHandle, VME_V_H264_PARAMS *pstParams)
{
    // Starts without a mutex and is handed to the enter helper. A mutex the helper locks through
    // it stays held until this function returns, on the error paths too.
    std::unique_lock<std::mutex> lock;
    const uint32_t entered =
        VmeVEnterWithArgument(lock, "VME_V_Encoder_SetH264Params", pstParams, "pstParams is NULL!");
    if (entered != 0) {
        return entered;
    }
    // The reference structure is fixed; what the caller put there is not used.
    pstParams->iShortTermRefFrmCnt = 1;
    // With 1, 0 and 0 the reference rules of EncoderChannel_CheckH264Params hold: the sum is 1,
    // and count and interval are both off.
    pstParams->iLongTermRefFrmCnt = 0;
    pstParams->iLongTermRefFrmInterval = 0;
    // Traced after the reference fields were overwritten but before the flag is normalised, so the
    // trace shows the fixed reference values beside the caller's raw bEnableEmptyFrame.
    TraceH264(1, *pstParams, hEncHandle, false);
    // The tests below compare with exactly 1. Without this step a caller's 2 would be treated as
    // off.
    pstParams->bEnableEmptyFrame = pstParams->bEnableEmptyFrame != 0 ? 1 : 0;
    // Empty frames and a non-zero uiScalePNum exclude each other. This rule needs no channel, so
    // it is reported even before the handle is looked up.
    if (pstParams->bEnableEmptyFrame == 1 && pstParams->uiScalePNum != 0) {
        VME_V_API_ERROR("pstParams->bEnableEmptyFrame %d pstParams->uiScalePNum %d",
                        static_cast<int>(pstParams->bEnableEmptyFrame), static_cast<int>(pstParams->uiScalePNum));
        return VME_V_ERR_INVALID_PARAM;
    }
    // The handle comes from the application, and nothing may dereference it until this look-up has
    // returned 0.
    uint32_t code = FindEncbDeletedInVideoEngine(hEncHandle);
    if (code != 0) {
        return code;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    code = EncoderChannel_CheckH264Params(handle, pstParams);
    if (code != 0) {
        return code;
    }
    // Must come before the two apply calls below. SetVideoEncParams is given no H.264 record, so
    // the handle is the only way the new one can reach it, and VmeVReapplyComplexityQP does
    // nothing unless this flag is 1.
    handle->bH264ParamsSet = 1;
    handle->stH264Params = *pstParams;
    const int32_t channel = handle->iChannelId;
    if (pstParams->bEnableEmptyFrame == 1 && VmeVEngine().vieCodec->EnableEmptyFrame(channel, 1) != 0) {
        VME_V_API_ERROR("EnableEmptyFrame(ChannelId[%d], failed!", channel);
        return VmeVLastError();
    }
    // Passes the channel its own stored parameters, so the second argument points into the first.
    // Code in SetVideoEncParams has to cope with input and stored record being the same object.
    code = SetVideoEncParams(handle, &handle->stEncParams);
    if (code != 0) {
        return code;
    }
    code = VmeVReapplyComplexityQP(handle);
    if (code != 0) {
        return code;
    }
    const VME_V_H264_PARAMS params = *pstParams;
    // Reached only when every step above succeeded, so the network parameters never describe a
    // record that was refused.
    VmeVUpdateNetATESendParam(handle, [&](vme_engine::NetATESendParam &param) {
        // The check has already limited eRtpType to 0, 1 or 2, so the guard holds for every record
        // that gets this far.
        if (params.eRtpType <= 2) {
            param.h264Packetization = params.eRtpType;
        }
        param.scalePCount = params.uiScalePNum;
        param.svcPacsiNal = params.bSvcPasciNal;
        param.longTermRef = params.bEnableLtrf;
    });
    TraceFxnOut("VME_V_Encoder_SetH264Params");
    return 0;
}

// Answers from the copy in the handle and does not ask the engine.
uint32_t VME_V_Encoder_GetH264Params(VME_V_ENC_HANDLE hEncHandle, VME_V_H264_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t code = VmeVEnterWithArgument(VmeVEnterMediaEncoder, lock, "VME_V_Encoder_GetH264Params", hEncHandle,
                                                pstParams, "pstParams is NULL, failed!");
    if (code != 0) {
        return code;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // The software H.264 encoders are switched on by every initialisation
    // and switched off by nothing, so only the stored type is looked at.
    if (!IsH264Type(handle->stEncParams.eCodecType)) {
        VME_V_API_ERROR("eCodecType is not VME_V_ENCODER_H264_SW or VME_V_ENCODER_H264_VL or VME_V_ENCODER_SVC_SW!");
        return VME_V_ERR_INVALID_PARAM;
    }
    *pstParams = handle->stH264Params;
    // Traced after the copy, so the trace shows what the caller receives.
    TraceH264(1, *pstParams, hEncHandle, true);
    TraceFxnOut("VME_V_Encoder_GetH264Params");
    return 0;
}

// Follows the same path as the H.264 setter, without a fixed reference structure and without the
// complexity-control step.
uint32_t VME_V_Encoder_SetH265Params(VME_V_ENC_HANDLE hEncHandle, VME_V_H265_PARAMS *pstParams)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t entered =
        VmeVEnterWithArgument(lock, "VME_V_Encoder_SetH265Params", pstParams, "pstParams is NULL!");
    if (entered != 0) {
        return entered;
    }
    // A reference, not a copy. The trace is written before the check, so it shows the flags as the
    // caller passed them.
    const VME_V_H265_PARAMS &p = *pstParams;
    TraceIn(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%d\r\n                %-37s%u",
            "hEncHandle", hEncHandle, "eRtpType", p.eRtpType, "uiPeakRatio", p.uiPeakRatio, "uiWppThreadNum",
            p.uiWppThreadNum, "eQualityLevel", p.eQualityLevel, "iHierarchical", p.iHierarchical, "bTransformSkipOn",
            p.bTransformSkipOn);
    TraceIn(0, "%-37s%u\r\n                %-37s%d", "bSkipStaticFrameOn", p.bSkipStaticFrameOn, "iTemporallayerNum",
            p.iTemporallayerNum);
    uint32_t code = FindEncbDeletedInVideoEngine(hEncHandle);
    if (code != 0) {
        return code;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    code = EncoderChannel_CheckH265Params(handle, pstParams);
    if (code != 0) {
        return code;
    }
    // Stored first for the same reason as in the H.264 setter: SetVideoEncParams can find the new
    // record only through the handle.
    handle->bH265ParamsSet = 1;
    handle->stH265Params = *pstParams;
    code = SetVideoEncParams(handle, &handle->stEncParams);
    if (code != 0) {
        return code;
    }
    const uint32_t rtpType = pstParams->eRtpType;
    VmeVUpdateNetATESendParam(handle, [&](vme_engine::NetATESendParam &param) {
        if (rtpType <= 2) {
            param.h265Packetization = rtpType;
        }
    });
    TraceFxnOut("VME_V_Encoder_SetH265Params");
    return 0;
}

// This platform has no H.265 read-back: the call answers "not supported"
// instead of success with the caller's record left untouched.
uint32_t VME_V_Encoder_GetH265Params(VME_V_ENC_HANDLE hEncHandle, VME_V_H265_PARAMS *pstParams)
{
    // The entry checks still run, so a null record or a failed entry gets its own error ahead of
    // the "not supported" answer. The handle itself is not looked up.
    std::unique_lock<std::mutex> lock;
    const uint32_t entered =
        VmeVEnterWithArgument(lock, "VME_V_Encoder_GetH265Params", pstParams, "pstParams is NULL, failed!");
    if (entered != 0) {
        return entered;
    }
    TraceIn(1, "%-37s%p", "hEncHandle", hEncHandle);
    VME_V_API_WARN("not android, don't support H265!");
    return VME_V_ERR_NOT_SUPPORTED;
}

// Stores the switch and passes it to the engine. It requires an earlier
// VME_V_Encoder_SetH264Params and the plain software encoder.
uint32_t VME_V_Encoder_Enable_ComplexityControlQP(VME_V_ENC_HANDLE hEncHandle, uint32_t bControlQP)
{
    if (hEncHandle == nullptr) {
        VME_V_API_ERROR("hEncHandle is NULL!");
        return VME_V_ERR_INVALID_HANDLE;
    }
    std::unique_lock<std::mutex> lock;
    // Whatever code VmeVEnter returns, the caller sees VME_V_ERR_NOT_INITED.
    if (VmeVEnter(lock, "VME_V_Encoder_Enable_ComplexityControlQP") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%u", "hEncHandle", hEncHandle, "bControlQP", bControlQP);
    const uint32_t code = FindEncbDeletedInVideoEngine(hEncHandle);
    if (code != 0) {
        return code;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    if (handle->bH264ParamsSet != 1) {
        VME_V_API_ERROR("H264 Codec params has not been configured");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (handle->stEncParams.eCodecType != VME_V_ENCODER_H264_SW) {
        VME_V_API_ERROR("H264 FastMode just support codec type [%d]", static_cast<int>(VME_V_ENCODER_H264_SW));
        return VME_V_ERR_INVALID_PARAM;
    }
    // Brought to 0 or 1 so that the comparison with the stored value works: a caller's 5 equals a
    // stored 1 and needs no engine call.
    const uint32_t value = bControlQP != 0 ? 1 : 0;
    if (value == handle->bControlQP) {
        TraceFxnOut("VME_V_Encoder_Enable_ComplexityControlQP");
        return 0;
    }
    // VmeVReapplyComplexityQP reads this field, so the choice lasts through later parameter
    // changes.
    handle->bControlQP = value;
    if (VmeVEngine().vieCodec->EnableH264ComplexityControlQP(handle->iChannelId, static_cast<int32_t>(value)) != 0) {
        const uint32_t error = VmeVLastError();
        if (error != 0) {
            VME_V_API_ERROR("EnableH264ComplexityControlQP ERR");
            return error;
        }
    }
    TraceFxnOut("VME_V_Encoder_Enable_ComplexityControlQP");
    return 0;
}

// Answers without looking at its arguments, so a null handle gets the same code as a valid one.
uint32_t VME_V_Encoder_EnableH264EncFastMode(VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable)
{
    (void)hEncHandle;
    (void)bEnable;
    return NotSupported();
}

uint32_t VME_V_Encoder_SetH264EncThreadNumber(VME_V_ENC_HANDLE hEncHandle, uint32_t uiThreadNum)
{
    (void)hEncHandle;
    (void)uiThreadNum;
    return NotSupported();
}

// Neither the buffer nor the length is written, so the caller must not read them after this
// answer.
uint32_t VME_V_Encoder_GetH264SpsPps(VME_V_ENC_HANDLE hEncHandle, uint8_t *pucBuffer, uint32_t *puiLength)
{
    (void)hEncHandle;
    (void)pucBuffer;
    (void)puiLength;
    return NotSupported();
}
