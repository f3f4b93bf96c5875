// The network adaptation switch and settings of a channel.
#include "audio_engine/api/vme_api_channel.h"
#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/run/vme_engine_run_internal.h"

namespace {

constexpr int32_t kModeCount = 5;
constexpr int32_t kRates[] = {16000, 24000, 48000};

// Highest, lowest and available bit rates per mode (1..4) and rate.
struct Preset {
    int32_t highest;
    int32_t lowest;
    int32_t bandwidth;
};
constexpr Preset kPresets[4][3] = {
    {{23000, 7000, 31000}, {31000, 22000, 40000}, {48000, 32000, 56000}},
    {{23000, 7000, 56000}, {31000, 22000, 80000}, {64000, 32000, 112000}},
    {{30000, 7000, 150000}, {31000, 22000, 150000}, {64000, 32000, 150000}},
    {{30000, 7000, 95000}, {31000, 22000, 95000}, {64000, 32000, 112000}},
};

// The settings of a mode at the send codec's rate: adaptation on, the
// rates of the table, the largest frame 60 ms and the smallest 40 ms in
// mode 1 and 20 ms otherwise; all 0 for mode 0.
VME_NETATE_PARAMS_STRU PresetFor(int32_t mode, int32_t rate)
{
    VME_NETATE_PARAMS_STRU params {};
    if (mode == 0) {
        return params;
    }
    params.aiParam[0] = 1;
    for (int32_t i = 0; i < 3; ++i) {
        if (kRates[i] != rate) {
            continue;
        }
        const Preset &preset = kPresets[mode - 1][i];
        params.aiParam[1] = preset.highest;
        params.aiParam[2] = preset.lowest;
        params.aiParam[3] = preset.bandwidth;
        params.aiParam[4] = rate * 60 / 1000;
        params.aiParam[5] = rate * (mode == 1 ? 40 : 20) / 1000;
    }
    return params;
}

}  // namespace

int32_t VME_EnableNetATE(int32_t channel, int32_t mode)
{
    static const char *const kFunc = "VME_EnableNetATE";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    VME_ENCODER_RECORD_STRU encoder {};
    uint32_t ret = ops->pfnStreamGetEncoder(record->hStream, -1, &encoder);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, ", VME_Stream_GetEncoder error");
    }
    if (mode < 0 || mode >= kModeCount) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", INVALID PARAM");
    }
    const VME_NETATE_PARAMS_STRU params = PresetFor(mode, encoder.stCodec.iSampleFreq);
    ret = ops->pfnNetateSetParams(record->hAdapter, &params);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, ", VME_AdaptNetATE_SetParams error");
    }
    record->iNetateMode = mode;
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetEnableStatusOfNetATE(int32_t channel, int32_t *mode)
{
    static const char *const kFunc = "VME_GetEnableStatusOfNetATE";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (mode == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---PARA enable NULL!");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    *mode = record->iNetateMode;
    VME_API_LOG(VME_LOG_INFO, "<-- VME_GetEnableStatusOfNetATE : %d", static_cast<int>(*mode));
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

int32_t VME_SetNetATEParams(int32_t channel, VME_NETATE_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_SetNetATEParams";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (params == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    int32_t *p = params->aiParam;
    // The automatic adaptation keeps at least one redundant block, but not
    // on a bandwidth that cannot carry the lowest rate twice: there the
    // block would only fill a queue the link cannot drain.
    if (p[0] == 1 && p[6] < 2 && !(p[2] > 0 && p[3] < 2 * static_cast<int64_t>(p[2]))) {
        p[6] = 1;
    }
    VME_API_LOG(VME_LOG_INFO, ". VME_SetNetATEParams, VME_NETATE_PARAMS_STRU(%d,%d,%d,%d,%d,%d,%d,%d,%d,%d)",
                static_cast<int>(p[0]), static_cast<int>(p[1]), static_cast<int>(p[2]), static_cast<int>(p[3]),
                static_cast<int>(p[4]), static_cast<int>(p[5]), static_cast<int>(p[6]), static_cast<int>(p[7]),
                static_cast<int>(p[8]), static_cast<int>(p[9]));
    VME_CHANNEL_STRU *record = nullptr;
    if (VME_CheckChID(channel) != 0 || VME_EngineRun_GetChannel(&record, channel) != 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, "---INVALID CHANNEL HANDLE");
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    uint32_t ret = ops->pfnNetateSetParams(record->hAdapter, params);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, ",VME_AdaptNetATE_SetParams error");
    }
    VME_ENCODER_RECORD_STRU encoder {};
    if (p[0] == 0 && p[6] != 0 && ops->pfnStreamGetEncoder(record->hStream, -1, &encoder) == 0) {
        const VME_CODEC_PARAMS_STRU &codec = encoder.stCodec;
        const int32_t ms = codec.iSampleFreq != 0 ? codec.iPacketSize * 1000 / codec.iSampleFreq : 0;
        ops->pfnNetateSetPacketTime(record->hAdapter, ms);
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetNetATEParams(int32_t channel, VME_NETATE_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_GetNetATEParams";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (params == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", PARA enable NULL!");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    uint32_t ret = 0;
    {
        // The send thread sets the redundancy level under its lock.
        VmeLocks guard {g_vmeRun.sendLock};
        ret = VME_Ops()->pfnNetateGetParams(record->hAdapter, params);
    }
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, ",VME_AdaptNetATE_GetParams error");
    }
    VmeApiSetError(VME_ERR_OK);
    return 0;
}
