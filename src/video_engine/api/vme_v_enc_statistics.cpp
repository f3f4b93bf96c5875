// Statistics of encoder channels for the media layer's polling: the short
// statistics record and the thresholds of the quality counters. The getter
// traces only while the auto-test log is on, and then at most once per
// clock tick of its print gate.
#include <chrono>

#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_log_files.h"
#include "video_engine/api/vme_v_statistics_frame.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;

namespace {

// Inclusive upper bound for eType: 3 is accepted and 4 is refused.
constexpr uint32_t kMaxStatType = 3;
// Must differ from 6 and 7, the two modes the getter translates, so that an untouched preset ends
// up as uiContentMode 0.
constexpr uint32_t kContentModePreset = 23;

// The cast checks nothing, so callers run FindEncbDeletedInVideoEngine on the handle before they
// read through the result.
VME_V_ENC_CHANNEL_HANDLE *AsEncoder(void *handle)
{
    return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
}

// Milliseconds of the monotonic clock: the gate must not be fooled by a
// wall-clock step backwards.
uint64_t MonotonicMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// One value shared by all channels and all eType values, read and written under the engine mutex;
// 0 means that no time has been stored yet.
uint64_t g_statisticsPrinted = 0;

}  // namespace

// True when the result lines may be written now (remembers the time); the
// caller holds the engine mutex.
bool VmeVStatisticsPrintGate(uint64_t &remembered, bool traced)
{
    const uint64_t now = MonotonicMs();
    if (remembered != 0 && now < remembered) {
        if (traced) {
            vme_engine::TraceArgumentsOut(0, " not to print time");
        }
        return false;
    }
    remembered = now;
    return true;
}

// Fills the caller's record in two passes, first from the codec side and then from the RTP side,
// with the engine mutex held throughout. Nothing here clears the record beforehand, so after an
// error its contents mean nothing.
uint32_t VME_V_Encoder_GetStatistics(VME_V_ENC_HANDLE hEncHandle, uint32_t eType, VME_V_ENC_STATISTICS *pstStatistics)
{
    if (pstStatistics == nullptr) {
        VME_V_API_ERROR("pstStatistics is NULL!");
        return VME_V_ERR_INVALID_PARAM;
    }
    // eType is unsigned, so a negative value from the caller arrives as a huge number and this one
    // comparison refuses it too.
    if (eType > kMaxStatType) {
        VME_V_API_ERROR("eType(%d) is not in range [%d, %d]!", static_cast<int>(eType), 0,
                        static_cast<int>(kMaxStatType));
        return VME_V_ERR_INVALID_PARAM;
    }
    // Read once, so that the entry, argument and exit traces of one call agree even if the switch
    // changes meanwhile.
    const bool traced = VmeVAutoTestLog() != 0;
    // Starts without a mutex and is filled by VmeVEnterStatistics. Every early return below
    // releases it through the destructor.
    std::unique_lock<std::mutex> lock;
    if (VmeVEnterStatistics(lock, "VME_V_Encoder_GetStatistics", traced) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    if (traced) {
        vme_engine::TraceArgumentsIn(1, "%-37s%p\r\n                %-37s%u", "hEncHandle", hEncHandle, "eType", eType);
    }
    // Has to come before any read through the handle; its error code goes back to the caller
    // unchanged.
    const uint32_t check = FindEncbDeletedInVideoEngine(hEncHandle);
    if (check != 0) {
        return check;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    if (VmeVRtcpOnlyRefused(handle)) {
        return VME_V_ERR_INVALID_HANDLE;
    }
    if (handle->bStarted == 0) {
        VME_V_API_ERROR("Enc channel(%p) has not started!", hEncHandle);
        return VME_V_ERR_NOT_STARTED;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    const int32_t channel = handle->iChannelId;
    uint32_t contentMode = kContentModePreset;
    VME_V_ENC_STATISTICS &out = *pstStatistics;
    // The image, rate, interval and buffer values land directly in the caller's record; only the
    // content mode takes a detour through a local, because it is translated below.
    if (engine.vieCodec->GetCurEncInfo(channel, static_cast<int32_t>(eType), out.uiImageWidth, out.uiImageHeight,
                                       out.uiEncFrameRate, out.uiEncBitRate, out.uiStatInterval, out.uiBufferData,
                                       contentMode) != 0) {
        VME_V_API_ERROR("ChannelId[%d], failed!", channel);
        return VmeVLastError();
    }
    const uint32_t type = handle->stEncParams.eCodecType;
    out.eStatCodecType = static_cast<int32_t>(VME_Video_CodecTypeConversionToProtocol(type));
    // Mode 6 becomes 1, 7 becomes 2 and anything else 0. For other codec types uiContentMode is
    // not assigned here.
    if (type == VME_V_ENCODER_H265_SCC_AUTO) {
        out.uiContentMode = contentMode == 6 ? 1 : (contentMode == 7 ? 2 : 0);
    }
    // Integer division drops the remainder: 2999 becomes 2 and 999 becomes 0. The network call
    // that follows adds to the same record, and its result is ignored, so a failure there still
    // lets the getter return 0.
    out.uiStatInterval /= 1000;
    (void)engine.vieRtpRtcp->GetSendNetStatus(channel, static_cast<int32_t>(eType), pstStatistics);
    if (VmeVStatisticsPrintGate(g_statisticsPrinted, traced) && traced) {
        vme_engine::TraceArgumentsOut(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
                                      "uiStatInterval", out.uiStatInterval, "uiImageWidth", out.uiImageWidth,
                                      "uiImageHeight", out.uiImageHeight, "uiEncFrameRate", out.uiEncFrameRate,
                                      "uiEncBitRate", out.uiEncBitRate, "uiPktRate", out.uiPktRate);
        vme_engine::TraceArgumentsOut(0, "%-37s%u\r\n                %-37s%f\r\n                %-37s%f\r\n                %-37s%f\r\n                %-37s%u\r\n                %-37s%d",
                                      "uiSendBitRate", out.uiSendBitRate, "fKeyRedundanceRate",
                                      static_cast<double>(out.fKeyRedundanceRate), "fRefRedundanceRate",
                                      static_cast<double>(out.fRefRedundanceRate), "fNoRefRedundanceRate",
                                      static_cast<double>(out.fNoRefRedundanceRate), "uiBufferData", out.uiBufferData,
                                      "eStatCodecType", out.eStatCodecType);
    }
    // Released by hand so that the exit trace runs outside the mutex; the shared print time and
    // the engine must not be touched after this.
    lock.unlock();
    if (traced) {
        vme_engine::TraceFxnOutEx("VME_V_Encoder_GetStatistics");
    }
    return 0;
}

uint32_t VME_V_Encoder_SetChrParams(VME_V_ENC_HANDLE hEncHandle, const VME_V_ENC_CHR_PARAMS *pstEncParams)
{
    std::unique_lock<std::mutex> lock;
    // A null pstEncParams has to end here with a nonzero code, since the trace below already reads
    // its fields.
    const uint32_t entered =
        VmeVEnterWithArgument(lock, "VME_V_Encoder_SetChrParams", pstEncParams, " pstEncParams is NULL, failed!");
    if (entered != 0) {
        return entered;
    }
    TraceIn(1, "%-50s%p\r\n                %-50s%u\r\n                %-50s%u\r\n                %-50s%u", "hEncHandle",
            hEncHandle, "uiEncDelayOverTimeInterval", pstEncParams->uiEncDelayOverTimeInterval,
            "uiEncOverTimeInterval", pstEncParams->uiEncOverTimeInterval, "uiSecPackOverTimeInterval",
            pstEncParams->uiSecPackOverTimeInterval);
    const uint32_t check = FindEncbDeletedInVideoEngine(hEncHandle);
    if (check != 0) {
        return check;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    // Unlike the getter, this does not ask for bStarted, so the thresholds can be set before the
    // channel starts.
    const int32_t channel = AsEncoder(hEncHandle)->iChannelId;
    (void)engine.vieBase->SetSendNetChrParams(channel, pstEncParams->uiSecPackOverTimeInterval);
    // The encode threshold goes first and the delay threshold second, the reverse of the trace
    // above. The packing threshold has already been handed to vieBase, and a failure here does not
    // take it back.
    if (engine.vieCodec->SetChrEncoderParams(channel, pstEncParams->uiEncOverTimeInterval,
                                             pstEncParams->uiEncDelayOverTimeInterval) != 0) {
        VME_V_API_ERROR("SetChrEncoderParams failed!");
        return VmeVLastError();
    }
    TraceFxnOut("VME_V_Encoder_SetChrParams");
    return 0;
}
