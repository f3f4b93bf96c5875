// Adaptive resolution and frame rate (ARS) of encoder channels, the send
// and flow-control bit rates of the network adaptation and the bit rate the
// engine assigns through TMMBR for a channel paired with a decoder.
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

// Checks an encoder channel's ARS settings, switches them on in the codec and copies them into the
// NetATESendParam record of the network adaptation. The public functions take the engine lock and
// check the handle against the encoder slots before they read through it.
// VME_V_Encoder_SetArsParams reads the network record first, edits it in place and writes it back
// only after the codec accepted the switches. The channel record keeps the last enabled settings
// and the bArsEnable flag, which the getter returns and the send range setter depends on. The
// TMMBR functions reach the paired decoder through the peers table and need it to be started.
const char *const kTag = "Dfx_0_Bs_Enc";

// Both ends are inclusive and shared by CheckArsParams and VME_V_Encoder_SetSendBitrateRange: 12
// and 8000 pass, 11 and 8001 are refused.
constexpr uint32_t kArsMinBitRate = 12;
constexpr uint32_t kArsMaxBitRate = 8000;
constexpr uint32_t kArsMaxFrameRate = 30;

// The cast checks nothing, so callers first run FindEncbDeletedInVideoEngine on the handle,
// directly or through VmeVEnterEncoder.
VME_V_ENC_CHANNEL_HANDLE *AsEncoder(void *handle)
{
    return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
}

// Gives the ladder entries in use one common frame-rate pair. The count comes from a record the
// engine filled in, so the second bound keeps the loop inside the fixed array even if ladderCount
// is larger; a count of 0 changes nothing.
void SetLadderFrameRates(vme_engine::NetATESendParam &param, uint32_t minimum, uint32_t maximum)
{
    for (uint32_t index = 0; index < param.ladderCount && index < vme_engine::kNetATELadderSize; ++index) {
        param.ladder[index].minFrameRate = minimum;
        param.ladder[index].maxFrameRate = maximum;
    }
}

// Accepted frame-rate and bit-rate bounds; the messages name the first
// bound that fails.
uint32_t CheckArsParams(VME_V_ENC_CHANNEL_HANDLE *handle, const VME_V_ARS_PARAMS *params)
{
    void *self = static_cast<void *>(handle);
    // An RTCP-only channel is refused before the numbers are looked at, so its error does not
    // depend on the values passed.
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("Enc Channel(%p) is VME_V_DATATYPE_ONLY_RTCP", self);
        return VME_V_ERR_INVALID_PARAM;
    }
    // The maximum is tested before the minimum because it serves as the upper bound of the next
    // test. With a maximum of 2000 and a minimum of 2500 this test passes and the next one reports
    // the range [12,2000].
    if (params->uiMaxBitRate < kArsMinBitRate || params->uiMaxBitRate > kArsMaxBitRate) {
        VME_V_API_ERROR("%s Enc channel(%p) ARS uiMaxBitRate(%u) is not in the Range[%d,%d]!", kTag, self,
                        params->uiMaxBitRate, static_cast<int>(kArsMinBitRate), static_cast<int>(kArsMaxBitRate));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (params->uiMinBitRate < kArsMinBitRate || params->uiMinBitRate > params->uiMaxBitRate) {
        VME_V_API_ERROR("%s Enc channel(%p) ARS uiMinBitRate(%u) is not in the Range[%d,%d]!", kTag, self,
                        params->uiMinBitRate, static_cast<int>(kArsMinBitRate), static_cast<int>(params->uiMaxBitRate));
        return VME_V_ERR_INVALID_PARAM;
    }
    // VME_V_Encoder_SetArsParams has already lowered a minimum that exceeded the maximum, so a
    // maximum of 0 arrives here as a minimum of 0 and is reported as a bad minimum.
    if (params->uiMinFrameRate == 0 || params->uiMinFrameRate > kArsMaxFrameRate) {
        VME_V_API_ERROR("%s Enc channel(%p) ARS uiMinFrameRate(%u)  is not in the Range[%d,%d]!", kTag, self,
                        params->uiMinFrameRate, 1, static_cast<int>(kArsMaxFrameRate));
        return VME_V_ERR_INVALID_PARAM;
    }
    // With 20 to 40 the minimum passes above and the maximum fails here; with 35 to 40 the minimum
    // is refused first. The comparison with the minimum matters for a caller that has not lowered
    // it beforehand.
    if (params->uiMaxFrameRate > kArsMaxFrameRate || params->uiMaxFrameRate < params->uiMinFrameRate) {
        VME_V_API_ERROR("%s Enc channel(%p) ARS uiMaxFrameRate(%u)  is not in the Range[%d,%d]!", kTag, self,
                        params->uiMaxFrameRate, static_cast<int>(params->uiMinFrameRate),
                        static_cast<int>(kArsMaxFrameRate));
        return VME_V_ERR_INVALID_PARAM;
    }
    return 0;
}

// The engine's ARS switches in order; the first failing call's result is
// returned and the stored ARS state is then left as it was.
uint32_t SetArsParams_internal(VME_V_ENC_CHANNEL_HANDLE *handle, uint32_t bEnable, const VME_V_ARS_PARAMS *params)
{
    vme_engine::ViECodec *codec = VmeVEngine().vieCodec;
    const int32_t channel = handle->iChannelId;
    (void)codec->EnableMotionDetect(channel, static_cast<int32_t>(params->bMotiondetect));
    // This is the one checked call that runs for both enabling and disabling; the finer switches
    // further down are sent only when ARS goes on.
    int32_t result = codec->EnableARS(channel, static_cast<int32_t>(bEnable));
    if (result != 0) {
        VME_V_API_ERROR("EnableARS(ChannelId[%d]) failed!", channel);
        return static_cast<uint32_t>(result);
    }
    // Disabling ends here and clears only the flag. stArsParams keeps the settings of the last
    // successful enable, so VME_V_Encoder_GetArsParams can still return them together with a 0
    // flag.
    if (bEnable == 0) {
        handle->bArsEnable = 0;
        return 0;
    }
    // The complement video has an ARS switch of its own, set only for a channel whose stored
    // parameters have bDataChannel.
    if (handle->stEncParams.bDataChannel != 0) {
        result = codec->EnableComplementVideoARS(channel, 1);
        if (result != 0) {
            VME_V_API_ERROR("EnableComplementVideoARS(ChannelId[%d]) failed!", channel);
            return static_cast<uint32_t>(result);
        }
    }
    result = codec->EnableARSCtrlFec(channel, static_cast<int32_t>(params->bCtrlFec));
    if (result != 0) {
        VME_V_API_ERROR("EnableARSCtrlFec(ChannelId[%d], bCtrlFec[%d]) failed!", channel,
                        static_cast<int>(params->bCtrlFec));
        return static_cast<uint32_t>(result);
    }
    result = codec->EnableARSCtrlSize(channel, static_cast<int32_t>(params->bCtrlResolution));
    if (result != 0) {
        VME_V_API_ERROR("EnableARSCtrlSize(ChannelId[%d], bCtrlResolution[%d]) failed!", channel,
                        static_cast<int>(params->bCtrlResolution));
        return static_cast<uint32_t>(result);
    }
    result = codec->EnableARSCtrlFps(channel, static_cast<int32_t>(params->bCtrlFrameRate));
    if (result != 0) {
        VME_V_API_ERROR("bArsCtrlFrameRate(ChannelId[%d], bArsCtrlFrameRate) failed!", channel);
        return static_cast<uint32_t>(result);
    }
    // The maximum goes before the minimum in this call. Both are plain uint32_t values, so
    // swapping them would compile without a complaint.
    result = codec->SetARSFramerateRange(channel, params->uiMaxFrameRate, params->uiMinFrameRate);
    if (result != 0) {
        VME_V_API_ERROR("SetARSFramerateRange(ChannelId[%d], MaxFramerate[%d], uiMinFramerate[%d]) failed!", channel,
                        static_cast<int>(params->uiMaxFrameRate), static_cast<int>(params->uiMinFrameRate));
        return static_cast<uint32_t>(result);
    }
    const VME_V_ENC_PARAMS &stored = handle->stEncParams;
    const uint32_t levels = stored.uiResolutionLevel;
    // The codec takes parallel arrays, so the stored level structures are taken apart into four of
    // them. The arrays have VME_V_MAX_RESOLUTION_LEVEL entries, and this bound keeps the loop from
    // writing past their ends. With two levels, entries 0 and 1 are filled and the rest stay zero.
    if (levels <= VME_V_MAX_RESOLUTION_LEVEL) {
        uint32_t widths[VME_V_MAX_RESOLUTION_LEVEL] = {};
        uint32_t heights[VME_V_MAX_RESOLUTION_LEVEL] = {};
        uint32_t minimums[VME_V_MAX_RESOLUTION_LEVEL] = {};
        uint32_t maximums[VME_V_MAX_RESOLUTION_LEVEL] = {};
        for (uint32_t index = 0; index < levels; ++index) {
            widths[index] = stored.stResolutionArch[index].uiWidth;
            heights[index] = stored.stResolutionArch[index].uiHeight;
            minimums[index] = stored.stResolutionArch[index].uiMinFrameRate;
            maximums[index] = stored.stResolutionArch[index].uiMaxFrameRate;
        }
        result = codec->SetARSFramesizeRange(channel, levels, widths, heights, minimums, maximums);
        if (result != 0) {
            VME_V_API_ERROR("SetARSFramesizeRange(ChannelId[%d]]) failed!", channel);
            return static_cast<uint32_t>(result);
        }
    }
    // Reached only when the checked codec calls all returned 0, so the settings and the flag
    // change together and describe a configuration the codec accepted.
    handle->stArsParams = *params;
    handle->bArsEnable = 1;
    return 0;
}

// The paired decoder for the TMMBR functions; null when there is none.
void *PairedDecoder(const VME_V_ENC_CHANNEL_HANDLE *handle, const char *missingLine)
{
    // The caller supplies the whole message, and it is printed through "%s" so that a percent sign
    // in it could not be taken for a format. A null result is left to the caller, which turns it
    // into VME_V_ERR_INVALID_HANDLE.
    if (handle->ahDecHandle == nullptr) {
        VME_V_API_ERROR("%s", missingLine);
    }
    return handle->ahDecHandle;
}

// Without a decoderStarted entry in the peers table the decoder counts as not started, and only an
// answer of exactly 1 counts as started.
bool DecoderStarted(void *decoder)
{
    const VmeVEncoderPeers &peers = VmeVEncoderPeersTable();
    return peers.decoderStarted != nullptr && peers.decoderStarted(decoder) == 1;
}

}  // namespace

// Applies the settings in three stages: the ladder in the network record, the codec switches
// through SetArsParams_internal, then the write-back and the re-encoding parameters. pstParams is
// input and output, since an inverted frame-rate pair and bDateTrafficShaping are corrected in the
// caller's structure. It must not be null even when bEnable is 0, because its fields are still
// copied into the network record.
uint32_t VME_V_Encoder_SetArsParams(VME_V_ENC_HANDLE hEncHandle, uint32_t bEnable, VME_V_ARS_PARAMS *pstParams)
{
    if (pstParams == nullptr) {
        VME_V_API_ERROR("pstParams is NULL, failed!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // An inverted pair is repaired instead of refused: a minimum of 25 with a maximum of 15
    // becomes 15 and 15. This happens before the lock is taken, so the caller sees the change even
    // when the call later fails.
    if (pstParams->uiMinFrameRate > pstParams->uiMaxFrameRate) {
        pstParams->uiMinFrameRate = pstParams->uiMaxFrameRate;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Encoder_SetArsParams") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    const VME_V_ARS_PARAMS &p = *pstParams;
    TraceIn(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
            "hEncHandle", hEncHandle, "bEnable", bEnable, "bCtrlResolution", p.bCtrlResolution, "bMotiondetect",
            p.bMotiondetect, "bCtrlFrameRate", p.bCtrlFrameRate);
    TraceIn(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
            "bCtrlFec", p.bCtrlFec, "bDateTrafficShaping", p.bDateTrafficShaping, "uiMaxBitRate", p.uiMaxBitRate,
            "uiMinBitRate", p.uiMinBitRate, "uiMaxFrameRate", p.uiMaxFrameRate, "uiMinFrameRate", p.uiMinFrameRate,
            "bBandWidthRiseCtrl:", p.bBandWidthRiseCtrl);
    // Any non-zero value becomes 1 before it is stored in the handle and the network record. The
    // trace above has already printed the value as the caller passed it.
    pstParams->bDateTrafficShaping = pstParams->bDateTrafficShaping != 0 ? 1 : 0;
    uint32_t code = FindEncbDeletedInVideoEngine(hEncHandle);
    if (code != 0) {
        return code;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // The bounds are tested only for enabling, so ARS can be switched off with a structure whose
    // rates would not pass, such as one filled with zeros.
    if (bEnable != 0) {
        code = CheckArsParams(handle, pstParams);
        if (code != 0) {
            return code;
        }
    }
    vme_engine::ViEBase *base = VmeVEngine().vieBase;
    const int32_t channel = handle->iChannelId;
    // The record is read, changed and written back so that fields this function does not touch
    // keep their present values. The braces zero it first, which leaves it defined even though the
    // result of the read is ignored.
    vme_engine::NetATESendParam net{};
    (void)base->GetNetATESendParam(channel, net);
    // The ladder is rewritten here only when the record is marked as using the default one;
    // otherwise its entries stay as read unless frame-rate control is off.
    if (net.defaultLadder != 0) {
        // The stored parameters have to change before SetArsParams_internal, which builds its
        // frame-size call from uiResolutionLevel and stResolutionArch. With both rates at 1000 the
        // codec then gets one level of the stored width and height, matching the single ladder
        // entry.
        if (pstParams->uiMaxBitRate == pstParams->uiMinBitRate) {
            // One bit rate leaves nothing to adapt: one entry of the full size.
            VME_V_ENC_PARAMS &stored = handle->stEncParams;
            stored.uiResolutionLevel = 1;
            stored.stResolutionArch[0].uiWidth = stored.uiWidth;
            stored.stResolutionArch[0].uiHeight = stored.uiHeight;
            net.ladderCount = 1;
            net.ladder[0].width = stored.uiWidth;
            net.ladder[0].height = stored.uiHeight;
        }
        // Runs after ladderCount may have been cut to 1, so in the single-rate case only the one
        // remaining entry gets the new pair.
        SetLadderFrameRates(net, pstParams->uiMinFrameRate, pstParams->uiMaxFrameRate);
    }
    // The caller gets the engine's last error, not the code of the failed switch. The network
    // record has not been written at this point and keeps its earlier contents in the engine.
    if (SetArsParams_internal(handle, bEnable, pstParams) != 0) {
        return VmeVLastError();
    }
    // Without frame-rate control the ladder is pinned to the configured rate by making both limits
    // equal, which overrides the pair written above. The cast drops the fraction, so 29.97 gives
    // 29 and 29.
    if (pstParams->bCtrlFrameRate == 0) {
        const uint32_t frameRate = static_cast<uint32_t>(handle->stEncParams.fFrameRate);
        SetLadderFrameRates(net, frameRate, frameRate);
    }
    net.ars = bEnable;
    net.arsMaxBitrate = pstParams->uiMaxBitRate;
    net.arsMinBitrate = pstParams->uiMinBitRate;
    net.arsFec = pstParams->bCtrlFec;
    net.trafficShaping = pstParams->bDateTrafficShaping;
    net.motionDetect = pstParams->bMotiondetect;
    net.bandwidthRise = pstParams->bBandWidthRiseCtrl;
    (void)base->SetNetATESendParam(channel, net);
    // Once ARS is on, the stored encoder parameters are applied again through SetVideoEncParams. A
    // channel whose eCodecType is 0 is passed over, as is a call that disables ARS.
    if (bEnable != 0 && handle->stEncParams.eCodecType != 0) {
        code = SetVideoEncParams(handle, &handle->stEncParams);
        if (code != 0) {
            return code;
        }
    }
    // Runs for disabling as well as enabling, after the parameters were applied again, and its
    // error becomes the result of the whole call.
    code = VmeVReapplyComplexityQP(handle);
    if (code != 0) {
        return code;
    }
    TraceFxnOut("VME_V_Encoder_SetArsParams");
    return 0;
}

// Copies the stored settings and flag without asking the engine, so it reports the last settings
// enabled through VME_V_Encoder_SetArsParams. The outputs are written only after the checks pass;
// an error leaves the caller's variables untouched.
uint32_t VME_V_Encoder_GetArsParams(VME_V_ENC_HANDLE hEncHandle, uint32_t *pbEnable, VME_V_ARS_PARAMS *pstParams)
{
    if (pbEnable == nullptr || pstParams == nullptr) {
        VME_V_API_ERROR("pstParams is NULL, failed!");
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    const uint32_t code = VmeVEnterEncoder(lock, "VME_V_Encoder_GetArsParams", hEncHandle);
    if (code != 0) {
        return code;
    }
    const VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // An RTCP-only channel is answered with VME_V_ERR_INVALID_HANDLE here, while the setter
    // answers VME_V_ERR_INVALID_PARAM for the same channel.
    if (VmeVRtcpOnlyRefused(handle)) {
        return VME_V_ERR_INVALID_HANDLE;
    }
    *pstParams = handle->stArsParams;
    *pbEnable = handle->bArsEnable;
    const VME_V_ARS_PARAMS &p = *pstParams;
    TraceOut(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u", "hEncHandle",
             hEncHandle, "*pbEnable", *pbEnable, "bCtrlResolution", p.bCtrlResolution, "bCtrlFrameRate",
             p.bCtrlFrameRate);
    TraceOut(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
             "bCtrlFec", p.bCtrlFec, "bDateTrafficShaping", p.bDateTrafficShaping, "uiMaxBitRate", p.uiMaxBitRate,
             "uiMaxFrameRate", p.uiMaxFrameRate, "uiMinFrameRate", p.uiMinFrameRate);
    TraceFxnOut("VME_V_Encoder_GetArsParams");
    return 0;
}

// Narrows or moves the bit-rate range of a channel whose ARS is already on. The new range goes to
// the network adaptation alone; stArsParams is not updated, so VME_V_Encoder_GetArsParams goes on
// returning the range given at enable time.
uint32_t VME_V_Encoder_SetSendBitrateRange(VME_V_ENC_HANDLE hEncHandle, uint32_t uiMaxBitrate, uint32_t uiMinBitrate)
{
    // The limits depend on no engine state, so they are tested before the lock. The maximum comes
    // first because the minimum is then measured against it.
    if (uiMaxBitrate < kArsMinBitRate || uiMaxBitrate > kArsMaxBitRate) {
        VME_V_API_ERROR("Enc channel(%p) ARS uiMaxBitrate(%u) is not in the Range[%d,%d]!", hEncHandle, uiMaxBitrate,
                        static_cast<int>(kArsMinBitRate), static_cast<int>(kArsMaxBitRate));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (uiMinBitrate < kArsMinBitRate || uiMinBitrate > uiMaxBitrate) {
        VME_V_API_ERROR("Enc channel(%p) ARS uiMinBitrate(%u) is not in the Range[%d,%d]!", hEncHandle, uiMinBitrate,
                        static_cast<int>(kArsMinBitRate), static_cast<int>(uiMaxBitrate));
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Encoder_SetSendBitrateRange") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u", "hEncHandle", hEncHandle, "uiMaxBitrate",
            uiMaxBitrate, "uiMinBitrate", uiMinBitrate);
    const uint32_t code = FindEncbDeletedInVideoEngine(hEncHandle);
    if (code != 0) {
        return code;
    }
    const VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // ARS has to be enabled first through VME_V_Encoder_SetArsParams. Disconnecting the encoder
    // from its decoder can clear this flag, after which the range is refused until ARS is enabled
    // again.
    if (handle->bArsEnable != 1) {
        VME_V_API_ERROR("ARS is not enable");
        return VME_V_ERR_INVALID_PARAM;
    }
    (void)VmeVEngine().vieBase->SetNetATESendBitrateRange(handle->iChannelId, uiMaxBitrate, uiMinBitrate);
    TraceFxnOut("VME_V_Encoder_SetSendBitrateRange");
    return 0;
}

// Passes the value on exactly as given, with no range test and no need for ARS to be enabled. The
// engine's result is dropped, so 0 means only that the engine is up and the handle is known.
uint32_t VME_V_Encoder_SetFlowCtrlBitrate(VME_V_ENC_HANDLE hEncHandle, uint32_t uiFlowCtrlBitrate)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Encoder_SetFlowCtrlBitrate") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%u", "hEncHandle", hEncHandle, "uiFlowCtrlBitrate", uiFlowCtrlBitrate);
    const uint32_t code = FindEncbDeletedInVideoEngine(hEncHandle);
    if (code != 0) {
        return code;
    }
    (void)VmeVEngine().vieBase->SetNetATEFlowCtrlBitrate(AsEncoder(hEncHandle)->iChannelId, uiFlowCtrlBitrate);
    TraceFxnOut("VME_V_Encoder_SetFlowCtrlBitrate");
    return 0;
}

// Within the decoder's TMMBR range (or 0) the value is applied; above a
// non-zero maximum the maximum is applied and the call still answers
// VME_V_ERR_INVALID_PARAM, a notice the media layer acts on.
uint32_t VME_V_Encoder_SetAssignedTMMBR(VME_V_ENC_HANDLE hEncHandle, uint32_t uiSetTMMBR)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    const uint32_t code = FindEncbDeletedInVideoEngine(hEncHandle);
    if (code != 0) {
        return code;
    }
    const VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    void *decoder = PairedDecoder(handle, "pstEncChannelHandle->ahDecHandle is NULL");
    if (decoder == nullptr) {
        return VME_V_ERR_INVALID_HANDLE;
    }
    if (!DecoderStarted(decoder)) {
        VME_V_API_ERROR("pstDecChannelHandle->bStarted is NULL");
        return VME_V_ERR_NOT_STARTED;
    }
    // TMMBR has to be switched on in the channel's RTCP parameters before a value can be assigned.
    if (handle->stRtcpParams.bEnableTmmbr == 0) {
        VME_V_API_ERROR("tmmbr is not enabled value is %d ", static_cast<int>(handle->stRtcpParams.bEnableTmmbr));
        return VME_V_ERR_INVALID_PARAM;
    }
    // Both limits start at 0. If the peers table has no range entry they stay there, and then only
    // a request of 0 gets past the test below.
    uint32_t maximum = 0;
    uint32_t minimum = 0;
    const VmeVEncoderPeers &peers = VmeVEncoderPeersTable();
    if (peers.decoderTmmbrRange != nullptr) {
        peers.decoderTmmbrRange(decoder, &maximum, &minimum);
    }
    vme_engine::ViEBase *base = VmeVEngine().vieBase;
    const int32_t channel = handle->iChannelId;
    // For a decoder range of 100 to 1000, requests of 0 and 500 are applied as they are. A request
    // of 1500 applies 1000 and one of 50 applies nothing, and both are answered with
    // VME_V_ERR_INVALID_PARAM.
    if (uiSetTMMBR == 0 || (uiSetTMMBR >= minimum && uiSetTMMBR <= maximum)) {
        const int32_t result = base->SetAssignedTMMBR(channel, uiSetTMMBR);
        if (result != 0) {
            VME_V_API_ERROR("SetAssignedTMMBR set error");
        }
        return static_cast<uint32_t>(result);
    }
    // The order of the conditions matters: the engine call comes last and is made only for a
    // request above a non-zero maximum. Its failure adds a line to the log but does not alter the
    // code returned.
    if (uiSetTMMBR > maximum && maximum != 0 && base->SetAssignedTMMBR(channel, maximum) != 0) {
        VME_V_API_ERROR("SetAssignedTMMBR MAX VALUE set error");
    }
    VME_V_API_ERROR("uiSetTMMBR illegal curr max is %d , min is %d, and set is %d", static_cast<int>(maximum),
                    static_cast<int>(minimum), static_cast<int>(uiSetTMMBR));
    return VME_V_ERR_INVALID_PARAM;
}

// Reads the assigned value back from the engine. The output is set to 0 before the lock and the
// handle checks, so a refused call leaves 0 and not an old value of the caller.
uint32_t VME_V_Encoder_GetAssignedTMMBR(VME_V_ENC_HANDLE hEncHandle, uint32_t *puiTMMBR)
{
    if (puiTMMBR == nullptr) {
        VME_V_API_ERROR("%s pstParams is NULL, failed!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    *puiTMMBR = 0;
    std::unique_lock<std::mutex> lock;
    if (VmeVLockInited(lock) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    const uint32_t code = FindEncbDeletedInVideoEngine(hEncHandle);
    if (code != 0) {
        VME_V_API_ERROR("iEncHandleAvailable not success");
        return code;
    }
    const VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    void *decoder = PairedDecoder(handle, "pstEncChannelHandle->ahDecHandle is null");
    if (decoder == nullptr) {
        return VME_V_ERR_INVALID_HANDLE;
    }
    // The enable flag is tested before the decoder's state, the reverse of
    // VME_V_Encoder_SetAssignedTMMBR. When both conditions fail, this function answers
    // VME_V_ERR_INVALID_PARAM and the setter VME_V_ERR_NOT_STARTED.
    if (handle->stRtcpParams.bEnableTmmbr == 0) {
        VME_V_API_ERROR("tmmbr is not enabled value is %d ", static_cast<int>(handle->stRtcpParams.bEnableTmmbr));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (!DecoderStarted(decoder)) {
        VME_V_API_ERROR("pstDecChannelHandle->bStarted ==0 ");
        return VME_V_ERR_NOT_STARTED;
    }
    // The engine writes straight into the caller's variable, and its own result is returned
    // instead of the engine's last error.
    const int32_t result = VmeVEngine().vieBase->GetAssignedTMMBR(handle->iChannelId, *puiTMMBR);
    if (result != 0) {
        VME_V_API_ERROR("GetAssignedTMMBR get error");
    }
    VME_V_API_INFO("%d", static_cast<int>(*puiTMMBR));
    return static_cast<uint32_t>(result);
}
