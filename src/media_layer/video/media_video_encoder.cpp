// One encoder channel of the video engine (see media_video_encoder.h).
#include "media_layer/video/media_video_encoder.h"

#include <new>

#include "media_layer/common/media_log.h"
#include "media_layer/common/media_types.h"
#include "media_layer/engine/media_video_codec_config.h"
#include "media_layer/session/media_video_member.h"

namespace {

// Returned for refusals made by these methods themselves and by ZeroOrFail; methods that end in
// Logged hand back the engine's own code instead, so a caller should test for nonzero and not for
// this one value.
constexpr uint32_t kFail = MEDIA_ERR_INVALID;
// Compared with the channel data type given to CreateEncoder; SetRtcpParams sets no ARQ store on
// such a channel.
constexpr uint32_t kChannelRtcpOnly = 2;
constexpr uint32_t kExternalSend = 1;
constexpr uint32_t kArqStoreMs = 1000;
// This id and the stream id's below both mark RTP header extensions of one stream, so the two must
// stay different from each other.
constexpr uint8_t kHarqExtId = 1;
constexpr uint8_t kStreamIdExtId = 5;
// Highest value of a 16-bit RTP sequence number; SetSeqExtParams takes anything above it as no
// number at all.
constexpr int32_t kSeqMax = 65535;

// 0 on success, else logged and -1.
uint32_t ZeroOrFail(uint32_t ret, const char *function)
{
    // The engine's code survives only in the log, since the caller gets kFail whatever the code
    // was.
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "%s failed. ret:%d", function, static_cast<int32_t>(ret));
        return kFail;
    }
    return 0;
}

// The engine's result, logged when it is a failure.
uint32_t Logged(uint32_t ret, const char *function)
{
    // Unlike ZeroOrFail, this passes the engine's code through unchanged, so the caller can still
    // see which failure it was.
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "%s failed. ret:%d", function, static_cast<int32_t>(ret));
    }
    return ret;
}

}  // namespace

// Takes over a channel that the engine has already created; CreateEncoder makes the two together
// so that no object starts without a handle.
CRTCVideoEncoder::CRTCVideoEncoder(VME_V_ENC_HANDLE handle, int32_t channelDataType)
    : hEncoder(handle), m_eChannelDataType(channelDataType)
{
}

// Does not give the engine channel back. The owner has to call Delete before destroying the
// object, because the handle is lost with it.
CRTCVideoEncoder::~CRTCVideoEncoder()
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Destructor");
}

// Creates the engine channel first and then the object around it. The result is null when either
// step fails; otherwise the caller owns the object. Parameters, callbacks and Start are left to
// the caller.
CRTCVideoEncoder *CRTCVideoEncoder::CreateEncoder(int32_t channelDataType)
{
    VME_V_ENC_HANDLE handle = nullptr;
    const uint32_t ret =
        MediaVmeV()->VME_V_Encoder_Create(&handle, kExternalSend, static_cast<uint32_t>(channelDataType));
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Encoder_Create failed. ret:%d", static_cast<int32_t>(ret));
        return nullptr;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_Encoder_Create ok, hEncoder(%p)", handle);
    // The nothrow form turns a failed allocation into a null pointer, which gives the code below
    // the chance to release the channel.
    auto *encoder = new (std::nothrow) CRTCVideoEncoder(handle, channelDataType);
    if (encoder == nullptr) {
        // No object to own the channel: give it back.
        (void)MediaVmeV()->VME_V_Encoder_Delete(handle);
    }
    return encoder;
}

uint32_t CRTCVideoEncoder::RegisterEncoderPktCallBack(uint64_t user, VME_V_PKT_CALLBACK callback)
{
    const uint32_t ret = MediaVmeV()->VME_V_Encoder_SetPktCallBack(hEncoder, user, callback);
    // The user is remembered only once the engine has accepted it, because the deregistering calls
    // present m_pPktUser again.
    if (ret == 0) {
        m_pPktUser = user;
    }
    return Logged(ret, "VME_V_Encoder_SetPktCallBack");
}

// Removes the callback by registering null under the remembered user. m_pPktUser keeps its value
// afterwards, so the encryption hook can still be removed after this call.
uint32_t CRTCVideoEncoder::DeregisterEncoderPktCallback()
{
    return Logged(MediaVmeV()->VME_V_Encoder_SetPktCallBack(hEncoder, m_pPktUser, nullptr),
                  "VME_V_Encoder_SetPktCallBack null");
}

uint32_t CRTCVideoEncoder::RegisterEncryptAfterEncoderCallback(uint64_t user, VME_V_HOOK_CALLBACK hook)
{
    // A null hook would mean removal to the engine call, as DeregisterEncryptAfterEncoderCallback
    // uses it, so it is refused here and cannot remove a hook by accident.
    if (hook == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_DFX_SetHookCallback(VME_V_HOOK_ENCRYPT_AFTER_ENCODER) fxnHook is null.");
        return kFail;
    }
    return Logged(MediaVmeV()->VME_V_DFX_SetHookCallback(hEncoder, user, VME_V_HOOK_ENCRYPT_AFTER_ENCODER, hook),
                  "VME_V_DFX_SetHookCallback(VME_V_HOOK_ENCRYPT_AFTER_ENCODER)");
}

uint32_t CRTCVideoEncoder::DeregisterEncryptAfterEncoderCallback()
{
    return Logged(
        MediaVmeV()->VME_V_DFX_SetHookCallback(hEncoder, m_pPktUser, VME_V_HOOK_ENCRYPT_AFTER_ENCODER, nullptr),
        "VME_V_DFX_SetHookCallback(VME_V_HOOK_ENCRYPT_AFTER_ENCODER) null");
}

uint32_t CRTCVideoEncoder::ConnectDecoder(VME_V_DEC_HANDLE decoder)
{
    const uint32_t ret = MediaVmeV()->VME_V_Encoder_Connect(hEncoder, decoder);
    // Set only on success, so that DisconnectDecoder calls the engine just when there is a
    // connection to undo.
    if (ret == 0) {
        m_bDecoderConnected = 1;
    }
    return Logged(ret, "VME_V_Encoder_Connect");
}

uint32_t CRTCVideoEncoder::DisconnectDecoder()
{
    // Makes the call repeatable: cleanup can run it after a failed or absent ConnectDecoder and
    // gets 0 without an engine call.
    if (m_bDecoderConnected == 0) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "The encoder is already disconnected.");
        return 0;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Encoder_Disconnect(hEncoder);
    // On failure the connected flag stays 1, so a later call tries the engine again.
    if (ret != 0) {
        return ZeroOrFail(ret, "VME_V_Encoder_Disconnect");
    }
    m_bDecoderConnected = 0;
    return 0;
}

uint32_t CRTCVideoEncoder::SetHarqExtParams()
{
    // The attribute call takes a pointer whose target depends on the attribute: one byte here, a
    // record for the stream id, a 16-bit number for the sequence and a 32-bit one for the RTCP
    // switch. A change of a variable's type must keep to that.
    const uint8_t id = kHarqExtId;
    return ZeroOrFail(MediaVmeV()->VME_V_Encoder_SetHighExtAttribute(hEncoder, VME_V_ENCODER_RTPHEADEXT_HARQ_ID, &id),
                      "VME_V_Encoder_SetHighExtAttribute(HARQ_ID)");
}

uint32_t CRTCVideoEncoder::SetStreamIdParams(uint64_t streamId)
{
    VME_V_STREAM_ID_EXT_PARAMS record{};
    record.ucExtId = kStreamIdExtId;
    record.ulStreamId = streamId;
    return ZeroOrFail(
        MediaVmeV()->VME_V_Encoder_SetHighExtAttribute(hEncoder, VME_V_ENCODER_RTPHEADEXT_STREAM_ID, &record),
        "VME_V_Encoder_SetHighExtAttribute(STREAM_ID)");
}

// Lets a channel go on from the sequence number that was used last: 4999 makes the engine start at
// 5000, and -1 makes it start at 0.
uint32_t CRTCVideoEncoder::SetSeqExtParams(int32_t lastSequence)
{
    // A value such as 65536 means there is nothing to continue from. That counts as success, and
    // the engine keeps its own numbering.
    if (lastSequence > kSeqMax) {
        return 0;
    }
    // The next sequence number: 65535 wraps to 0.
    const uint16_t next = static_cast<uint16_t>(lastSequence + 1);
    return ZeroOrFail(MediaVmeV()->VME_V_Encoder_SetHighExtAttribute(hEncoder, VME_V_ENCODER_RTP_SEQ_EXT, &next),
                      "VME_V_Encoder_SetHighExtAttribute(RTP_SEQ_EXT)");
}

uint32_t CRTCVideoEncoder::SetEnableRTCPExtParams(uint32_t value)
{
    return ZeroOrFail(MediaVmeV()->VME_V_Encoder_SetHighExtAttribute(hEncoder, VME_V_ENCODER_ENABLE_RTCP, &value),
                      "VME_V_Encoder_SetHighExtAttribute(ENABLE_RTCP)");
}

// Depends on m_bHardEncoder, so SetEncoderParams stores that member before calling it. Protocol 2
// gets the software H.265 type even when the hardware encoder is asked for, and an unknown
// protocol such as 3 falls back to software H.264.
uint32_t CRTCVideoEncoder::ChooseEncoderType(uint32_t protocol) const
{
    uint32_t type = VME_V_ENCODER_H264_SW;
    if (protocol == 0) {
        type = m_bHardEncoder != 0 ? VME_V_ENCODER_H264_VL : VME_V_ENCODER_H264_SW;
    } else if (protocol == 1) {
        type = m_bHardEncoder != 0 ? VME_V_ENCODER_H265_VL : VME_V_ENCODER_H265_SCC_SW;
    } else if (protocol == 2) {
        type = VME_V_ENCODER_H265_SCC_SW;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "CODEC_TYPE:%d", static_cast<int32_t>(type));
    return type;
}

// Translates the caller's settings into two engine calls, the channel parameters and then the rate
// range of each resolution level. Call it before SetEncoder264Params, SetEncoder265Params or
// UpdateEncoder264Params, which use the members stored here.
uint32_t CRTCVideoEncoder::SetEncoderParams(const EncoderParams *p)
{
    if (p == nullptr) {
        return kFail;
    }
    // Stored before the resolution set is checked, so a call that fails further down has already
    // changed these three members.
    m_bHardEncoder = p->bHardEncoder;
    m_uiScalePNum = p->uiScalePNum;
    m_bEnableLtrf = p->bEnableLtrf;

    // Zeroed as a whole: resolution levels that are not filled and the two hardware switches below
    // rely on starting at 0.
    VME_V_ENC_PARAMS params{};
    params.eChannelPriority = 2;
    params.bDataChannel = p->bDataChannel;
    params.uiPayloadType = p->uiPayloadType;
    params.uiEncQuality = 2;
    params.eEffectPriority = 1;
    params.uiKeyInterval = p->uiKeyInterval;
    params.uiMaxPktLen = p->uiMaxPktLen;
    params.bRtpExtHeader = 1;
    params.eAntiPktLoss = p->uiAntiLossMode == 1 ? 40U : 30U;
    params.eCodecType = ChooseEncoderType(p->enProtocolType);
    params.eCodecDataType = 0;
    params.uiWidth = p->uiWidth;
    params.uiHeight = p->uiHeight;
    params.fFrameRate = p->fFrameRate;
    params.bMirrorY = p->bMirrorY;
    params.uiReserved = 0;
    params.uiExtParam = p->uiReserved;
    params.bPaddingSwitch = p->bPaddingSwitch;
    if (p->bDataChannel != 0) {
        params.eRCType = 1;
        params.eChannelMode = 3;
    } else {
        params.eRCType = 0;
        params.eChannelMode = 2;
    }
    // Changes the rate control type only. With bDataChannel 0 and bRcOverride 1 the channel gets
    // eRCType 1 but keeps eChannelMode 2.
    if (p->bRcOverride != 0) {
        params.eRCType = 1;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "stEncoderParams width:%u, height:%u", params.uiWidth, params.uiHeight);
    const SvcResolutionSet *set = p->pResSet;
    // Nothing has been sent to the engine at this point, so the channel still has its earlier
    // parameters.
    if (set == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "OpenEncoder failed. pResSet is null");
        return kFail;
    }
    // Bounds the row reads and the reversed indexes in both loops below. With an empty table the
    // loops do nothing and the engine is given zero levels.
    const uint32_t levels = set->uiTableNum < VIDEO_ENCODER_MAX_LEVELS ? set->uiTableNum : VIDEO_ENCODER_MAX_LEVELS;
    params.uiResolutionLevel = levels;
    params.uiMaxBitRate = set->usBandwidth;
    params.uiSendBitRate = set->usBandwidth;
    // Over the RTP stack (net-adapt mode 1) a main layer starts at the call's
    // start rate and the receiver's estimate raises it; the engine's own
    // network adaptation (mode 0) keeps the codec's start until its first
    // TMMBR, so there it starts as high as it may.
    const uint32_t start =
        MediaVideoNetAdaptMode() == 1 ? VIDEO_START_BITRATE : VIDEO_ENCODER_START_BITRATE_MAX;
    // A data channel starts at its full bandwidth, while other channels take the smaller of
    // bandwidth and start rate. If start were 500, a bandwidth of 300 would give 300 and one of
    // 2000 would give 500.
    params.uiBitRate = (p->bDataChannel != 0 || set->usBandwidth < start) ? set->usBandwidth : start;
    for (uint32_t i = 0; i < levels; ++i) {
        const SvcResolutionRow &row = set->astTable[i];
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "index:%d uiHeight:%u, uiWidth:%u, uiMaxFrameRate:%u, uiMinFrameRate:%u",
                   static_cast<int32_t>(i), row.usHeight, row.usWidth, row.usMaxFrameRate, row.usMinFrameRate);
        // The engine's array runs opposite to the table: with three levels, row 0 goes to entry 2,
        // row 1 to entry 1 and row 2 to entry 0.
        VME_V_RESOLUTION_ARCH &arch = params.stResolutionArch[levels - 1 - i];
        arch.uiWidth = row.usWidth;
        arch.uiHeight = row.usHeight;
        arch.uiMinFrameRate = row.usMinFrameRate;
        arch.uiMaxFrameRate = row.usMaxFrameRate;
    }
    // Only the hardware types have capabilities to look up; for software types both switches stay
    // 0. The lookup's last argument selects the value, false for resampling and true for stream
    // control.
    if (params.eCodecType == VME_V_ENCODER_H264_VL || params.eCodecType == VME_V_ENCODER_H265_VL) {
        const CRTCVideoCodecConfigSingleton &config = RTCVideoCodecConfig();
        params.bExternalResample = config.HardEncoderCapValue(params.eCodecType, false);
        params.bExternalStreamCtrl = config.HardEncoderCapValue(params.eCodecType, true);
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO,
               "uiWidth:%u, uiHeight:%u, fFrameRate:%f, uiMaxBitRate:%u, uiBitRate:%u, uiSendBitRate:%u eRCType:%u",
               params.uiWidth, params.uiHeight, static_cast<double>(params.fFrameRate), params.uiMaxBitRate,
               params.uiBitRate, params.uiSendBitRate, params.eRCType);
    const uint32_t ret = MediaVmeV()->VME_V_Encoder_SetParams(hEncoder, &params);
    // Stops before the quality parameters, which would otherwise describe levels the engine has
    // not accepted.
    if (ret != 0) {
        return Logged(ret, "VME_V_Encoder_SetParams");
    }
    VME_V_QM_PARAMS quality{};
    quality.uiResolutionLevel = static_cast<uint16_t>(levels);
    for (uint32_t i = 0; i < levels; ++i) {
        // Must use the same reversed index as the resolution loop, or a level would get the bit
        // rate range of another one.
        quality.qmRateArch[levels - 1 - i].uiMinQmRate = set->astTable[i].usMinBitRate;
        quality.qmRateArch[levels - 1 - i].uiMaxQmRate = set->astTable[i].usMaxBitRate;
    }
    return Logged(MediaVmeV()->VME_V_Encoder_SetQulityModeParams(hEncoder, 1, &quality),
                  "VME_V_Encoder_SetQulityModeParams");
}

uint32_t CRTCVideoEncoder::SetFecParams()
{
    VME_V_FEC_PARAMS fec{};
    fec.fLossRate = 5.0F;
    fec.bMultiFrm = 1;
    return Logged(MediaVmeV()->VME_V_Encoder_SetFecParams(hEncoder, &fec), "VME_V_Encoder_SetFecParams");
}

uint32_t CRTCVideoEncoder::SetChrParams()
{
    VME_V_ENC_CHR_PARAMS chr{};
    chr.uiEncOverTimeInterval = 33;
    chr.uiEncDelayOverTimeInterval = 5;
    chr.uiSecPackOverTimeInterval = 18;
    return Logged(MediaVmeV()->VME_V_Encoder_SetChrParams(hEncoder, &chr), "VME_V_Encoder_SetChrParams");
}

// Smooth mode selects quality level 4 and turns static frame skipping off; without it the level is
// 3 and skipping is on. The temporal layer count comes from the last SetEncoderParams.
uint32_t CRTCVideoEncoder::SetEncoder265Params(uint32_t smoothMode)
{
    VME_V_H265_PARAMS h265{};
    h265.eRtpType = 1;
    h265.uiPeakRatio = 5;
    h265.uiWppThreadNum = 2;
    h265.iHierarchical = 1;
    h265.bTransformSkipOn = 0;
    h265.iTemporallayerNum = static_cast<int32_t>(m_uiScalePNum);
    h265.eQualityLevel = smoothMode != 0 ? 4U : 3U;
    h265.bSkipStaticFrameOn = smoothMode != 0 ? 0U : 1U;
    return ZeroOrFail(MediaVmeV()->VME_V_Encoder_SetH265Params(hEncoder, &h265), "VME_V_Encoder_SetH265Params");
}

// Sends a complete set built from fixed values, the peak ratio and two stored members. To change
// only those members later, use UpdateEncoder264Params, which keeps the rest as the engine holds
// it.
uint32_t CRTCVideoEncoder::SetEncoder264Params(uint32_t peakRatio)
{
    VME_V_H264_PARAMS h264{};
    h264.eRtpType = 1;
    h264.bSvcPasciNal = 1;
    h264.eProfile = 100;
    h264.bCabac = 1;
    h264.uiSliceBytes = 0;
    h264.uiPeakRatio = peakRatio;
    h264.uiScalePNum = m_uiScalePNum;
    h264.bEnableEmptyFrame = 0;
    h264.iShortTermRefFrmCnt = 0;
    h264.iLongTermRefFrmCnt = 1;
    h264.iLongTermRefFrmInterval = 0;
    h264.bEnableLtrf = m_bEnableLtrf;
    const uint32_t ret = MediaVmeV()->VME_V_Encoder_SetH264Params(hEncoder, &h264);
    if (ret != 0) {
        return ZeroOrFail(ret, "VME_V_Encoder_SetH264Params");
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "VME_V_Encoder_SetH264Params ok ssrc(%d)", static_cast<int32_t>(m_uiLocalSsrc));
    return 0;
}

// Brings a channel in line with the members after a new SetEncoderParams. It reads the engine's
// current H.264 set and writes back only on a difference; when both values already match it
// returns 0 without a write.
uint32_t CRTCVideoEncoder::UpdateEncoder264Params()
{
    const MediaVmeVideoOps *vme = MediaVmeV();
    VME_V_H264_PARAMS h264{};
    uint32_t ret = vme->VME_V_Encoder_GetH264Params(hEncoder, &h264);
    if (ret != 0) {
        return Logged(ret, "VME_V_Encoder_GetH264Params");
    }
    if (h264.uiScalePNum != m_uiScalePNum) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "H264 ScalePNum %u changed to %u", h264.uiScalePNum, m_uiScalePNum);
        h264.uiScalePNum = m_uiScalePNum;
        ret = vme->VME_V_Encoder_SetH264Params(hEncoder, &h264);
        if (ret != 0) {
            return Logged(ret, "VME_V_Encoder_SetH264Params");
        }
    }
    // The same record is used again, so if both values differ the second write also carries the
    // new uiScalePNum. A failed first write has already returned and this step is not tried.
    if (h264.bEnableLtrf != m_bEnableLtrf) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "H264 Ltrf %d changed to %d", static_cast<int32_t>(h264.bEnableLtrf),
                   static_cast<int32_t>(m_bEnableLtrf));
        h264.bEnableLtrf = m_bEnableLtrf;
        ret = Logged(vme->VME_V_Encoder_SetH264Params(hEncoder, &h264), "VME_V_Encoder_SetH264Params");
    }
    return ret;
}

uint32_t CRTCVideoEncoder::SetPreProcessParams(uint32_t resizeMode)
{
    VME_V_PREPROCESS_PARAMS pre{};
    pre.bDenoise = 0;
    pre.bColorEnhance = 0;
    pre.eResizeMode = resizeMode;
    return Logged(MediaVmeV()->VME_V_Encoder_SetPreProcessParams(hEncoder, &pre),
                  "VME_V_Encoder_SetPreProcessParams");
}

// Gives the engine one range that covers all resolution rows: the lowest minimum and the highest
// maximum. Rows of 300 to 800 and 700 to 2000 become 300 to 2000, and frame rates are merged the
// same way.
uint32_t CRTCVideoEncoder::SetArsParams(const SvcResolutionSet *set, uint32_t disableAdjustRes)
{
    if (set == nullptr) {
        return kFail;
    }
    VME_V_ARS_PARAMS ars{};
    // Row 0 seeds the range whatever uiTableNum says, so the caller must have filled it. The loop
    // below therefore begins at row 1.
    const SvcResolutionRow &first = set->astTable[0];
    ars.uiMaxBitRate = first.usMaxBitRate;
    ars.uiMinBitRate = first.usMinBitRate;
    ars.uiMaxFrameRate = first.usMaxFrameRate;
    ars.uiMinFrameRate = first.usMinFrameRate;
    // Only the rows the set holds are folded in.
    const uint32_t rows = set->uiTableNum < kSvcLayersMax ? set->uiTableNum : kSvcLayersMax;
    for (uint32_t i = 1; i < rows; ++i) {
        const SvcResolutionRow &row = set->astTable[i];
        ars.uiMaxBitRate = row.usMaxBitRate > ars.uiMaxBitRate ? row.usMaxBitRate : ars.uiMaxBitRate;
        ars.uiMinBitRate = row.usMinBitRate < ars.uiMinBitRate ? row.usMinBitRate : ars.uiMinBitRate;
        ars.uiMaxFrameRate = row.usMaxFrameRate > ars.uiMaxFrameRate ? row.usMaxFrameRate : ars.uiMaxFrameRate;
        ars.uiMinFrameRate = row.usMinFrameRate < ars.uiMinFrameRate ? row.usMinFrameRate : ars.uiMinFrameRate;
    }
    // The sense is inverted: the argument disables resolution changes, while the engine's field
    // enables them.
    ars.bCtrlResolution = disableAdjustRes != 0 ? 0U : 1U;
    ars.bCtrlFrameRate = 1;
    ars.bCtrlFec = 1;
    ars.bDateTrafficShaping = 1;
    ars.bMotiondetect = 0;
    ars.bBandWidthRiseCtrl = 0;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO,
               "VME_V_Encoder_SetArsParams, hEncChannel:%p, bEnableArs:%d, bCtrlResolution:%d, bCtrlFrameRate:%d, "
               "bCtrlFec:%d, bitrate scope[%u, %u], framerate scope[%u, %u], bDataShaping:%d, bMotiondetect:%d",
               hEncoder, 1, static_cast<int32_t>(ars.bCtrlResolution), static_cast<int32_t>(ars.bCtrlFrameRate),
               static_cast<int32_t>(ars.bCtrlFec), ars.uiMinBitRate, ars.uiMaxBitRate, ars.uiMinFrameRate,
               ars.uiMaxFrameRate, static_cast<int32_t>(ars.bDateTrafficShaping),
               static_cast<int32_t>(ars.bMotiondetect));
    return ZeroOrFail(MediaVmeV()->VME_V_Encoder_SetArsParams(hEncoder, 1, &ars), "VME_V_Encoder_SetArsParams");
}

uint32_t CRTCVideoEncoder::SetRtcpParams(uint32_t enableTmmbr)
{
    VME_V_RTCP_PARAMS rtcp{};
    rtcp.eRtcpType = 1;
    rtcp.bEnableTmmbr = enableTmmbr;
    const MediaVmeVideoOps *vme = MediaVmeV();
    uint32_t ret = vme->VME_V_Encoder_SetRtcpParams(hEncoder, &rtcp);
    if (ret != 0) {
        return ZeroOrFail(ret, "VME_V_Encoder_SetRtcpParams");
    }
    // ARQ keeps sent packets so they can be sent again, and an RTCP-only channel sends no media
    // packets to keep.
    if (static_cast<uint32_t>(m_eChannelDataType) != kChannelRtcpOnly) {
        ret = vme->VME_V_Encoder_SetArqParams(hEncoder, kArqStoreMs);
        if (ret != 0) {
            return ZeroOrFail(ret, "VME_V_Encoder_SetArqParams");
        }
    }
    return 0;
}

// A failed start ends the channel as well: it is deleted, the handle becomes null and kFail is
// returned. After that the object is only good for destruction, since the other engine calls would
// pass a null handle.
uint32_t CRTCVideoEncoder::Start()
{
    const MediaVmeVideoOps *vme = MediaVmeV();
    const uint32_t ret = vme->VME_V_Encoder_Start(hEncoder);
    if (ret == 0) {
        m_bStarted = 1;
        return 0;
    }
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Encoder_Start failed. ret:%d", static_cast<int32_t>(ret));
    const uint32_t deleted = vme->VME_V_Encoder_Delete(hEncoder);
    if (deleted != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_V_Encoder_Delete failed. ret:%d", static_cast<int32_t>(deleted));
    }
    // Cleared even if the deletion failed, so that a later Delete returns at once and does not
    // hand the same handle to the engine twice.
    hEncoder = nullptr;
    return kFail;
}

uint32_t CRTCVideoEncoder::Stop()
{
    // Stopping a channel that is not running is logged but returns 0, so cleanup need not know how
    // far the opening got.
    if (m_bStarted == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err>VME_V_Encoder_Stop not start");
        return 0;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Encoder_Stop(hEncoder);
    // m_bStarted stays 1 after a failure, which lets another Stop reach the engine again.
    if (ret != 0) {
        return ZeroOrFail(ret, "VME_V_Encoder_Stop");
    }
    m_bStarted = 0;
    return 0;
}

// Makes no attempt to stop or disconnect first. DisconnectDecoder and Stop both need the handle,
// so they belong before this call; the connected flag is not reset here.
uint32_t CRTCVideoEncoder::Delete()
{
    if (hEncoder == nullptr) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "The encoder is already closed.");
        return 0;
    }
    const uint32_t ret = MediaVmeV()->VME_V_Encoder_Delete(hEncoder);
    // Dropped before the result is looked at: a failed deletion is reported once and cannot be
    // repeated through this object.
    hEncoder = nullptr;
    m_bStarted = 0;
    return Logged(ret, "VME_V_Encoder_Delete");
}

uint32_t CRTCVideoEncoder::UpdateRtpStreamTypePadding(int32_t padding)
{
    // Needs a successful Start first, unlike the parameter setters above, which do not check the
    // started flag.
    if (m_bStarted == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "err> encoder not start");
        return kFail;
    }
    return ZeroOrFail(MediaVmeV()->VME_V_Encoder_UpdateRtpStreamTypePadding(hEncoder, padding),
                      "VME_V_Encoder_UpdateRtpStreamTypePadding");
}

uint32_t CRTCVideoEncoder::SetLocalSSRC(uint32_t rtpSsrc, uint32_t rtcpSsrc)
{
    VME_V_LOCAL_SSRC_PARAMS ssrc{};
    ssrc.uiRtpPriorityId = 0;
    ssrc.uiRtpLocalSSRC = rtpSsrc;
    ssrc.uiRtcpLocalSSRC = rtcpSsrc;
    const uint32_t ret = MediaVmeV()->VME_V_Encoder_SetLocalSSRC(hEncoder, &ssrc);
    if (ret != 0) {
        return ZeroOrFail(ret, "VME_V_Encoder_SetLocalSSRC");
    }
    // Only the RTP SSRC is kept, and only after the engine has taken it; SetEncoder264Params
    // prints it in its log line.
    m_uiLocalSsrc = rtpSsrc;
    return 0;
}

uint32_t CRTCVideoEncoder::SetFirResponseInterval(uint32_t ms)
{
    // Refused before the engine sees it, so the interval set earlier stays in force.
    if (ms == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "FIR response interval 0 refused");
        return kFail;
    }
    return ZeroOrFail(MediaVmeV()->VME_V_Encoder_SetFirResponseInterval(hEncoder, ms),
                      "VME_V_Encoder_SetFirResponseInterval");
}

// TMMBR is a receiver's request that the remote sender stay below a bit rate, so this value limits
// the incoming stream and not what this encoder produces.
uint32_t CRTCVideoEncoder::SetAssignedTMMBR(uint32_t kbps)
{
    return Logged(MediaVmeV()->VME_V_Encoder_SetAssignedTMMBR(hEncoder, kbps), "VME_V_Encoder_SetAssignedTMMBR");
}

uint32_t CRTCVideoEncoder::SetFlowCtrlBitrate(uint32_t kbps)
{
    return Logged(MediaVmeV()->VME_V_Encoder_SetFlowCtrlBitrate(hEncoder, kbps), "VME_V_Encoder_SetFlowCtrlBitrate");
}

// Either pointer may be null to leave out that half. The result is 0 even when the engine fails,
// so a caller that must notice missing figures should clear its records beforehand.
uint32_t CRTCVideoEncoder::GetSendStatisticInfo(VME_V_ENC_CHR_STATISTICS *chr, VME_V_ENC_STATISTICS *stat)
{
    const MediaVmeVideoOps *vme = MediaVmeV();
    if (chr != nullptr) {
        (void)Logged(vme->VME_V_Encoder_GetChrStatistics(hEncoder, chr), "VME_V_Encoder_GetChrStatistics");
    }
    if (stat != nullptr) {
        (void)Logged(vme->VME_V_Encoder_GetStatistics(hEncoder, 0, stat), "VME_V_Encoder_GetStatistics");
    }
    return 0;
}
