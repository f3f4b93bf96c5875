// Voice-quality switches, volumes and levels, the sample trace, the
// application as audio device, routes, the playout timestamp and the run
// complexity: each call checks what it is given and hands the value to the
// hub, the device layer, the hook trace or the engine run.
#include "audio_engine/api/vme_api_vqe_device.h"

#include <mutex>

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_version.h"
#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/device/vme_device_frame.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/run/vme_complexity.h"

namespace {

constexpr uint32_t kSlowCallMs = 500;
constexpr uint32_t kMaxSpeakerLevel = 100;
constexpr uint32_t kDeviceVolumeMax = 255;
constexpr uint32_t kRoutes = 6;
constexpr float kScaleMax = 10.0f;
// Refusal of an operation the present state does not allow.
constexpr uint32_t kNotSupported = 7;

bool ScaleInRange(float level)
{
    return level >= 0.0f && level <= kScaleMax;
}

// Initialisation check and a non-null out pointer (2 otherwise).
template <typename T>
bool ReadyWith(const char *func, const T *out)
{
    if (!VmeApiRequireState(func, false)) {
        return false;
    }
    if (out == nullptr) {
        (void)VmeApiFail(func, VME_ERR_INVALPARAM, "---INVALID PARAM");
        return false;
    }
    return true;
}

// The switches the audio device carries out itself.
int32_t SystemVqe(const char *func, uint32_t mode, uint32_t level = VME_LOG_INFO)
{
    VME_API_LOG(level, "<-- %s(%u) unsupported, Use system VQE", func, static_cast<unsigned>(mode));
    return 0;
}

int32_t SystemVqeGetter(const char *func)
{
    VME_API_LOG(VME_LOG_INFO, "<-- %s unsupported, Use system VQE", func);
    return 0;
}

bool RenderExternal()
{
    return VME_AudDev_IsExternalRender() != 0;
}

// The frame record the device entries take for a block of the application.
VME_AUDIO_FRAME_STRU ExternalFrame(const int16_t *samples, int32_t rate, int32_t count)
{
    return VME_AUDIO_FRAME_STRU {const_cast<int16_t *>(samples), 2 * count, rate, 16, 1, 0, 0, 0, 0};
}

void LogIfSlow(const char *func, uint32_t start)
{
    const uint32_t cost = VME_OS_GetTickCount() - start;
    if (cost > kSlowCallMs) {
        VME_API_LOG(VME_LOG_INFO, "<-- %s costTime %dms", func, static_cast<int>(cost));
    }
}

}  // namespace

/* Voice-quality switches. */

int32_t VME_SetUpVqeStatus(int32_t upVqeEnable, const VME_UP_VQE_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_SetUpVqeStatus";
    VME_API_LOG(VME_LOG_INFO, "--> VME_SetUpVqeStatus(upVqeEnable = %d)", static_cast<int>(upVqeEnable));
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_Audio_SetUpVqeStatus(upVqeEnable != 0 ? 1U : 0U);
    if (upVqeEnable != 0 && params != nullptr) {
        VME_API_LOG(VME_LOG_INFO, "VME_SetUpVqeStatus avc(%d) aiVad(%d)", static_cast<int>(params->avc),
                    static_cast<int>(params->aiVad));
        (void)VME_SetECStatus(static_cast<uint32_t>(params->aec));
        (void)VME_SetNRStatus(static_cast<uint32_t>(params->anr));
        (void)VME_SetTNRStatus(static_cast<uint32_t>(params->tnr));
        (void)VME_SetAGCStatus(static_cast<uint32_t>(params->agc));
    }
    // The switches' own refusals do not make this call fail.
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetUpVqeStatus(uint8_t *enable, VME_UP_VQE_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_GetUpVqeStatus";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (enable == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", pEnable, INVALID PARAM");
    }
    if (params == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", param, INVALID PARAM");
    }
    *enable = VME_AUDIO_GetUpVqeStatus();
    uint32_t tnr = 0;
    VME_Audio_GetVqeTnrStatus(&tnr);
    params->tnr = static_cast<int32_t>(tnr);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SetTNRStatus(uint32_t mode)
{
    static const char *const kFunc = "VME_SetTNRStatus";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (mode >= 2) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, ", INVALID PARAM");
    }
    VME_Audio_SetVqeTnrStatus(mode);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetTNRStatus(uint32_t *mode)
{
    static const char *const kFunc = "VME_GetTNRStatus";
    if (!ReadyWith(kFunc, mode)) {
        return -1;
    }
    VME_Audio_GetVqeTnrStatus(mode);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SetDownVqeStatus(int32_t downVqeEnable, VME_DOWN_VQE_PARAMS_STRU params)
{
    static const char *const kFunc = "VME_SetDownVqeStatus";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_Audio_SetDownVqeStatus(downVqeEnable != 0 ? 1U : 0U);
    if (downVqeEnable != 0) {
        VME_API_LOG(VME_LOG_INFO, "Call beg: VME_SetDownNRStatus(%d)", static_cast<int>(params.anr));
        (void)VME_SetDownAGCStatus(static_cast<uint32_t>(params.agc));
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetdownVqeStatus(uint8_t *enable, VME_DOWN_VQE_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_GetdownVqeStatus";
    if (!ReadyWith(kFunc, enable) || !ReadyWith(kFunc, params)) {
        return -1;
    }
    *enable = VME_AUDIO_GetDownVqeStatus();
    uint32_t anr = 0;
    (void)VME_Audio_GetDownNRStatus(&anr);
    params->anr = static_cast<int32_t>(anr);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetDownNRStatus(uint32_t *mode)
{
    static const char *const kFunc = "VME_GetDownNRStatus";
    if (!ReadyWith(kFunc, mode)) {
        return -1;
    }
    (void)VME_Audio_GetDownNRStatus(mode);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_DisableVqe(uint32_t upDisable, uint32_t downDisable)
{
    static const char *const kFunc = "VME_DisableVqe";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    const uint32_t ret = VME_Audio_SetVqeDisable(upDisable != 0 ? 1U : 0U, downDisable != 0 ? 1U : 0U);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Audio_SetVqeAecType");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_EnableVQM(int32_t direction, uint32_t enable)
{
    static const char *const kFunc = "VME_EnableVQM";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    const uint8_t flag = enable != 0 ? 1U : 0U;
    if (direction != 0) {
        VME_Audio_EnableUpVQM(flag);
    } else {
        VME_Audio_EnableDownVQM(flag);
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_EnableVoiceDetect(uint32_t enable)
{
    static const char *const kFunc = "VME_EnableVoiceDetect";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_Audio_EnableVoiceDetect(enable != 0 ? 1U : 0U);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SetVqeVersion(uint32_t version)
{
    static const char *const kFunc = "VME_SetVqeVersion";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_API_LOG(VME_LOG_INFO, "<-- VME_SetVqeVersion(version = %d) not support", static_cast<int>(version));
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

int32_t VME_SetECStatus(uint32_t mode)
{
    return SystemVqe("VME_SetECStatus", mode);
}

int32_t VME_SetNRStatus(uint32_t mode)
{
    return SystemVqe("VME_SetNRStatus", mode);
}

int32_t VME_SetAGCStatus(uint32_t mode)
{
    return SystemVqe("VME_SetAGCStatus", mode, VME_LOG_KEY_API);
}

int32_t VME_SetHCStatus(uint32_t mode)
{
    return SystemVqe("VME_SetHCStatus", mode);
}

int32_t VME_SetDownNRStatus(uint32_t mode)
{
    return SystemVqe("VME_SetDownNRStatus", mode);
}

int32_t VME_SetDownAGCStatus(uint32_t mode)
{
    return SystemVqe("VME_SetDownAGCStatus", mode);
}

int32_t VME_SetOpenSLESMode(uint32_t mode)
{
    VME_API_LOG(VME_LOG_INFO, "<-- VME_SetOpenSLESMode unsupported!! (%u)", static_cast<unsigned>(mode));
    return 0;
}

int32_t VME_GetECStatus(uint32_t *)
{
    return SystemVqeGetter("VME_GetECStatus");
}

int32_t VME_GetNRStatus(uint32_t *)
{
    return SystemVqeGetter("VME_GetNRStatus");
}

int32_t VME_GetAGCStatus(uint32_t *)
{
    return SystemVqeGetter("VME_GetAGCStatus");
}

int32_t VME_GetHCStatus(uint32_t *)
{
    return SystemVqeGetter("VME_GetHCStatus");
}

int32_t VME_GetDownAGCStatus(uint32_t *)
{
    return SystemVqeGetter("VME_GetDownAGCStatus");
}

/* Volumes and levels. */

int32_t VME_SetSpeakerVolume(uint32_t level)
{
    static const char *const kFunc = "VME_SetSpeakerVolume";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (level > kMaxSpeakerLevel) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (RenderExternal()) {
        VME_API_LOG(VME_LOG_INFO, "VME_SetSpeakerVolume---External render");
        return 0;
    }
    const uint32_t ret = VME_AudDev_SetSpeakerVolume(static_cast<uint16_t>(level * kDeviceVolumeMax / 100));
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_SetSpeakerVolume");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetSpeakerVolume(uint8_t *level)
{
    static const char *const kFunc = "VME_GetSpeakerVolume";
    const uint32_t start = VME_OS_GetTickCount();
    if (!ReadyWith(kFunc, level)) {
        return -1;
    }
    if (RenderExternal()) {
        VME_API_LOG(VME_LOG_INFO, "VME_GetSpeakerVolume---External render");
        return 0;
    }
    uint16_t value = 0;
    const uint32_t ret = VME_AudDev_GetSpeakerVolume(&value);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_AudDev_GetSpeakerVolume");
    }
    *level = static_cast<uint8_t>(value / 100);
    LogIfSlow(kFunc, start);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetInputLevel(int32_t *level)
{
    static const char *const kFunc = "VME_GetInputLevel";
    if (!ReadyWith(kFunc, level)) {
        return -1;
    }
    int16_t value = 0;
    VME_Audio_GetInputLevel(&value);
    *level = value;
    return VmeApiDone(kFunc, VME_LOG_DEBUG);
}

int32_t VME_GetOutputLevel(int32_t *level)
{
    static const char *const kFunc = "VME_GetOutputLevel";
    if (!ReadyWith(kFunc, level)) {
        return -1;
    }
    int16_t value = 0;
    VME_Audio_GetOutputLevel(&value);
    *level = value;
    return VmeApiDone(kFunc, VME_LOG_DEBUG);
}

int32_t VME_SetMicVolumeScale(float level)
{
    static const char *const kFunc = "VME_SetMicVolumeScale";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (!ScaleInRange(level)) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_Audio_SetMicVolumeScale(level);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetMicVolumeScale(float *level)
{
    static const char *const kFunc = "VME_GetMicVolumeScale";
    const uint32_t start = VME_OS_GetTickCount();
    if (!ReadyWith(kFunc, level)) {
        return -1;
    }
    VME_Audio_GetMicVolumeScale(level);
    LogIfSlow(kFunc, start);
    return VmeApiDone(kFunc, VME_LOG_DEBUG);
}

int32_t VME_SetSpeakerVolumeScale(float level)
{
    static const char *const kFunc = "VME_SetSpeakerVolumeScale";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (!ScaleInRange(level)) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_Audio_SetSpeakerVolumeScale(level);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetSpeakerVolumeScale(float *level)
{
    static const char *const kFunc = "VME_GetSpeakerVolumeScale";
    if (!ReadyWith(kFunc, level)) {
        return -1;
    }
    VME_Audio_GetSpeakerVolumeScale(level);
    return VmeApiDone(kFunc, VME_LOG_DEBUG);
}

/* Sample trace. */

int32_t VME_SetSampleTracePoint(const VME_SAMPLE_TRACE_POINT_STRU *points)
{
    static const char *const kFunc = "VME_SetSampleTracePoint";
    if (!ReadyWith(kFunc, points)) {
        return -1;
    }
    if (VME_EngineRun_IsAllChannelStopped() == 0) {
        return VmeApiFail(kFunc, kNotSupported, "===>VME_SetSampleTracePoint not support this operation");
    }
    const uint32_t ret = VME_ADHook_SetTracePoint(points);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_ADHook_SetTracePoint");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetSampleTracePoint(VME_SAMPLE_TRACE_POINT_STRU *points)
{
    static const char *const kFunc = "VME_GetSampleTracePoint";
    if (!ReadyWith(kFunc, points)) {
        return -1;
    }
    const uint32_t ret = VME_ADHook_GetTracePoint(points);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_ADHook_GetTracePoint");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SetSampleTraceStatus(uint32_t status)
{
    static const char *const kFunc = "VME_SetSampleTraceStatus";
    if (status >= 3) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    const uint32_t ret = VME_ADHook_SetAutoTraceStatus(static_cast<int32_t>(status));
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_ADHook_SetAutoTraceStatus");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetSampleTraceStatus(uint32_t *status)
{
    static const char *const kFunc = "VME_GetSampleTraceStatus";
    if (!ReadyWith(kFunc, status)) {
        return -1;
    }
    int32_t value = 0;
    const uint32_t ret = VME_ADHook_GetTraceStatus(&value);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_ADHook_GetTraceStatus");
    }
    *status = static_cast<uint32_t>(value);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

/* The application as audio device. */

int32_t VME_SetAudioDeviceParams(const VME_AUDIO_DEVICE_PARAMS_STRU *params)
{
    static const char *const kFunc = "VME_SetAudioDeviceParams";
    if (!ReadyWith(kFunc, params)) {
        return -1;
    }
    VME_API_LOG(VME_LOG_INFO, "--> VME_SetAudioDeviceParams(uiDevDir = %u, bEnableExternal = %u, rate = %d)",
                static_cast<unsigned>(params->uiDevDir), static_cast<unsigned>(params->bEnableExternal),
                static_cast<int>(params->iSampleRate));
    std::lock_guard<std::recursive_mutex> guard(VmeApiInitMutex());
    const uint32_t ret = VME_Audio_SetDeviceParams(params);
    if (ret != 0) {
        (void)VmeApiFail(kFunc, ret, "---VME_Audio_SetDeviceParams");
        return static_cast<int32_t>(ret);
    }
    VME_API_LOG(VME_LOG_INFO, "<-- VME_SetAudioDeviceParams");
    return 0;
}

int32_t VME_External_Recording_SendData(const int16_t *samples, int32_t sampleRate, int32_t, int32_t samplesPerChannel)
{
    static const char *const kFunc = "VME_External_Recording_SendData";
    if (!ReadyWith(kFunc, samples)) {
        return -1;
    }
    if (VME_AudDev_IsExternalCapture() == 0) {
        return VmeApiFail(kFunc, VME_ERR_NOTINIT, "---not External capture");
    }
    if (VME_AudDev_IsCaptureRunning() == 0) {
        return VmeApiFail(kFunc, VME_ERR_NOTINIT, "---capture is not running");
    }
    VME_AUDIO_FRAME_STRU frame = ExternalFrame(samples, sampleRate, samplesPerChannel);
    return VME_Device_PutRecordFrame(&frame);
}

int32_t VME_External_GetPlayData(int16_t *buffer, int32_t sampleRate, int32_t, int32_t samplesPerChannel)
{
    static const char *const kFunc = "VME_External_GetPlayData";
    if (!ReadyWith(kFunc, buffer)) {
        return -1;
    }
    if (!RenderExternal()) {
        return VmeApiFail(kFunc, VME_ERR_NOTINIT, "---not External render");
    }
    VME_AUDIO_FRAME_STRU frame = ExternalFrame(buffer, sampleRate, samplesPerChannel);
    return VME_Device_GetPlayFrame(&frame);
}

int32_t VME_External_RecordPoolIsFull(void)
{
    if (VmeApiState() != VME_STATE_READY) {
        return 1;
    }
    return VME_EngineRun_UpPoolIsFull();
}

int32_t VME_RegPlayDataCallBack(int32_t type, VME_PlayDataCallback callback, void *user)
{
    static const char *const kFunc = "VME_RegPlayDataCallBack";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_API_LOG(VME_LOG_INFO, "--> VME_RegPlayDataCallBack(type = %d)", static_cast<int>(type));
    if (type == 0) {
        VME_EngineRun_RegPlayDataCallback(callback, user);
    } else if (type == 1 && RenderExternal()) {
        VME_EngineRun_RegExternalRenderCallback(callback, user);
    }
    return 0;
}

/* Routes and session. */

int32_t VME_SetAudioRoute(uint32_t route)
{
    static const char *const kFunc = "VME_SetAudioRoute";
    VME_API_LOG(VME_LOG_KEY_API, "--> VME_SetAudioRoute(route = %u)", static_cast<unsigned>(route));
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (route >= kRoutes) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (RenderExternal()) {
        VME_API_LOG(VME_LOG_INFO, "VME_SetAudioRoute---External render");
        return 0;
    }
    const uint32_t ret = VME_AudDev_SetAudioRoute(route);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_AudDev_SetAudioRoute");
    }
    return VmeApiDone(kFunc, VME_LOG_KEY_API);
}

int32_t VME_SetAudioDefaultRoute(uint32_t route)
{
    static const char *const kFunc = "VME_SetAudioDefaultRoute";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (route >= kRoutes) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (RenderExternal()) {
        VME_API_LOG(VME_LOG_INFO, "VME_SetAudioDefaultRoute---External AudioDevice");
        return 0;
    }
    const uint32_t ret = VME_AudDev_SetAudioDefaultRoute(route);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_AudDev_SetAudioDefaultRoute");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetAudioRoute(uint32_t *route)
{
    static const char *const kFunc = "VME_GetAudioRoute";
    if (!ReadyWith(kFunc, route)) {
        return -1;
    }
    if (RenderExternal()) {
        VME_API_LOG(VME_LOG_INFO, "VME_GetAudioRoute---External Render");
        return 0;
    }
    const uint32_t ret = VME_AudDev_GetAudioRoute(route);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_AudDev_GetAudioRoute failed");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_GetConnectDevType(void *type)
{
    static const char *const kFunc = "VME_GetConnectDevType";
    if (!ReadyWith(kFunc, type)) {
        return -1;
    }
    VME_API_LOG(VME_LOG_INFO, "VME_GetConnectDevType is not supported");
    return 0;
}

int32_t VME_SetEnableAudioRouteManager(uint32_t enable)
{
    static const char *const kFunc = "VME_SetEnableAudioRouteManager";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (RenderExternal()) {
        VME_API_LOG(VME_LOG_INFO, "VME_SetEnableAudioRouteManager---External render (%u)", static_cast<unsigned>(enable));
        return 0;
    }
    VME_API_LOG(VME_LOG_INFO, "VME_SetEnableAudioRouteManager only support android mobile platform");
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

int32_t VME_SetCategoryByVME(uint32_t flag)
{
    static const char *const kFunc = "VME_SetCategoryByVME";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_LinuxDev_SetCategoryFlag(flag != 0 ? 1 : 0);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SetDealInterruptByVME(uint32_t flag)
{
    static const char *const kFunc = "VME_SetDealInterruptByVME";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_LinuxDev_SetDealInterrupt(flag != 0 ? 1 : 0);
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SetBluetoothStatus(uint32_t status)
{
    static const char *const kFunc = "VME_SetBluetoothStatus";
    if (VmeApiState() == VME_STATE_READY) {
        return VmeApiFail(kFunc, VME_ERR_STATUS, "---VME already Initialized!");
    }
    VME_API_LOG(VME_LOG_INFO, "VME_SetBluetoothStatus not supported (%u)", static_cast<unsigned>(status));
    return 0;
}

int32_t VME_GetBluetoothStatus(void *status)
{
    if (status == nullptr) {
        return VmeApiFail("VME_GetBluetoothStatus", VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_API_LOG(VME_LOG_INFO, "VME_GetBluetoothStatus not supported");
    return 0;
}

int32_t VME_PlayAlertSound(void)
{
    static const char *const kFunc = "VME_PlayAlertSound";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    const uint32_t ret = VME_AudDev_PlayAlertSound();
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_AudDev_PlayAlertSound Error");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SetStbInputDevice(void)
{
    VME_API_LOG(VME_LOG_INFO, "VME_SetStbInputDevice not support");
    return 0;
}

/* Channel timing, complexity and logging. */

int32_t VME_GetPlayoutTimestamp(int32_t channel, uint32_t *playTs, uint32_t *sampleRate, uint32_t *rtpTs,
                                uint32_t *ntpSec, uint32_t *ntpFrac)
{
    static const char *const kFunc = "VME_GetPlayoutTimestamp";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (playTs == nullptr || sampleRate == nullptr || rtpTs == nullptr || ntpSec == nullptr || ntpFrac == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    if (record->iRtcpEnable == 0) {
        return VmeApiFail(kFunc, VME_ERR_STATUS, "---RTCP is Disable");
    }
    VME_PLAYOUT_TS_STRU position {};
    const uint32_t ret = VME_Ops()->pfnStreamGetPlayoutTimestamp(record->hStream, VME_OS_GetTickCount(), &position);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Stream_GetPlayoutTimestamp");
    }
    *playTs = position.uiPlayTs;
    *sampleRate = position.uiSampleRate;
    *rtpTs = position.uiSrRtpTs;
    *ntpSec = position.uiSrNtpSec;
    *ntpFrac = position.uiSrNtpFrac;
    return VmeApiDone(kFunc, VME_LOG_DEBUG);
}

int32_t VME_GetRunComplexity(int32_t *complexity)
{
    static const char *const kFunc = "VME_GetRunComplexity";
    if (!ReadyWith(kFunc, complexity)) {
        return -1;
    }
    const uint32_t ret = VME_ComplexityControl_Get(complexity);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---can not Get Complexity");
    }
    VME_API_LOG(VME_LOG_INFO, "<-- VME_GetRunComplexity(%d)", static_cast<int>(*complexity));
    return 0;
}

int32_t VME_SetRunComplexity(int32_t complexity)
{
    static const char *const kFunc = "VME_SetRunComplexity";
    VME_API_LOG(VME_LOG_INFO, "--> VME_SetRunComplexity(%d)", static_cast<int>(complexity));
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    const uint32_t ret = VME_ComplexityControl_Set(complexity);
    if (ret != 0) {
        VME_API_LOG(VME_LOG_ERROR, "VME_ComplexityControl_Set---can not Set this Complexity");
        return VmeApiFail(kFunc, ret, "---VME_ComplexityControl_Set---can not Set this Complexity");
    }
    VME_API_LOG(VME_LOG_INFO, "<-- VME_SetRunComplexity");
    return 0;
}

int32_t VME_EnableUpstreamSVC(int32_t channel, int32_t enable)
{
    static const char *const kFunc = "VME_EnableUpstreamSVC";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    VME_EngineRun_EnableUpstreamSVC(channel, enable != 0 ? 1U : 0U);
    return 0;
}

int32_t VME_GetLogStatus(int32_t *status)
{
    if (status == nullptr) {
        return -1;
    }
    *status = VME_Log_GetStatus();
    return 0;
}

int32_t VME_SetLogStatus(int32_t status)
{
    VME_Log_SetStatus(status != 0 ? 1 : 0);
    return 0;
}
