// Flat functions that set how the local device captures, shows, mutes and
// reports its own media, and which notifies the application gets. None
// names a room: requests go to the service main thread without a handle.
// A few settings act on the caller's thread: the notify type, the audio
// scheme, the recorded-frame parameters, audio SEI messages and the texture
// query (the last three untraced, with the audio scheme).
#include <cstring>

#include "control_base/rtc_media_cfg_state.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_media_hooks.h"
#include "flat_api/rtc_api_path_check.h"
#include "flat_api/rtc_api_record_json.h"
#include "service/rtc_config.h"
#include "service/rtc_service_lifecycle.h"

namespace {

using namespace rtc_api;

constexpr int32_t kMinVolumeIntervalMs = 100;
constexpr int32_t kMaxVolumeIntervalMs = 10000;
constexpr int32_t kMinPaddingFps = 5;
constexpr int32_t kMaxPaddingFps = 20;
constexpr int32_t kDefaultPaddingFps = kMinPaddingFps;
constexpr uint32_t kMaxSeiMsgLen = 500;
constexpr uint32_t kMaxSeiRepeat = 10;

// A synchronous request that needs nothing back: 0, 90000004 when no
// answer came, refused when the main thread answered with an error.
uint32_t SendMute(const char *func, uint32_t msgId, int32_t mute, uint32_t refused, const char *refusedText)
{
    uint32_t reply[4] = {0, 0, 0, 0};
    const uint32_t result =
        RtcServiceMsgSynSend(msgId, static_cast<uint32_t>(mute), 0, 0, nullptr, 0, reply, nullptr, nullptr);
    if (result == RTC_ERR_CODE_SUCCESS) {
        return RTC_ERR_CODE_SUCCESS;
    }
    if (reply[0] == 0) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "send msg error, Ret = 0x%x", result);
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    RTC_API_LOG(func, RTC_LOG_ERROR, refusedText, reply[0]);
    return refused;
}

bool IsRecordingSampleRate(int32_t sampleRate)
{
    return sampleRate == 8000 || sampleRate == 16000 || sampleRate == 32000 || sampleRate == 44100 ||
           sampleRate == 48000;
}

}  // namespace

extern "C" {

static uint32_t VL_RTC_SetUserNotifyType_Real(uint32_t type)
{
    return RtcSetUserNotifyType(type);
}

uint32_t VL_RTC_SetUserNotifyType(uint32_t type)
{
    return RtcApiCall(
        __func__, [&] { return Struct("type", Num(type)); }, [&] { return VL_RTC_SetUserNotifyType_Real(type); });
}

static uint32_t VL_RTC_SetAuxiliaryVideoEncodeSmooth_Real(uint32_t enabled)
{
    RTC_LOG_INF("VL_RTC_SetAuxiliaryVideoEncodeSmooth interface called, enabled[%u]", enabled);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_PERENCE_SMOOTH, enabled, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_SetAuxiliaryVideoEncodeSmooth(uint32_t enabled)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enabled", Num(enabled)); },
        [&] { return VL_RTC_SetAuxiliaryVideoEncodeSmooth_Real(enabled); });
}

static uint32_t VL_RTC_SetShareComputerSound_Real(uint32_t enabled)
{
    RTC_LOG_INF("VL_RTC_SetShareComputerSound interface called, enabled[%u]", enabled);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_SHARE_SOUND, enabled, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_SetShareComputerSound(uint32_t enabled)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enabled", Num(enabled)); },
        [&] { return VL_RTC_SetShareComputerSound_Real(enabled); });
}

static uint32_t VL_RTC_SetLocalViewMirror_Real(int32_t mirrorType)
{
    RTC_LOG_INF("VL_RTC_SetLocalViewMirror interface called, mirrorType[%d]", mirrorType);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_LOCAL_VIEW_MIRROR, static_cast<uint32_t>(mirrorType), 0, 0,
                                 nullptr, 0);
}

uint32_t VL_RTC_SetLocalViewMirror(int32_t mirrorType)
{
    return RtcApiCall(
        __func__, [&] { return Struct("mirrorType", Num(mirrorType)); },
        [&] { return VL_RTC_SetLocalViewMirror_Real(mirrorType); });
}

static uint32_t VL_RTC_SetVideoEncoderMirror_Real(int32_t mirrorType)
{
    RTC_LOG_INF("VL_RTC_SetVideoEncoderMirror interface called, mirrorType[%d]", mirrorType);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_VIDEO_ENCODER_MIRROR, static_cast<uint32_t>(mirrorType), 0, 0,
                                 nullptr, 0);
}

uint32_t VL_RTC_SetVideoEncoderMirror(int32_t mirrorType)
{
    return RtcApiCall(
        __func__, [&] { return Struct("mirrorType", Num(mirrorType)); },
        [&] { return VL_RTC_SetVideoEncoderMirror_Real(mirrorType); });
}

static uint32_t VL_RTC_SetLocalViewDisplayMode_Real(int32_t displayMode)
{
    RTC_LOG_INF("VL_RTC_SetLocalViewDisPlayMode interface called, displayMode[%d]", displayMode);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_LOCAL_VIEW_DISPLAYMODE, static_cast<uint32_t>(displayMode), 0,
                                 0, nullptr, 0);
}

uint32_t VL_RTC_SetLocalViewDisplayMode(int32_t displayMode)
{
    return RtcApiCall(
        __func__, [&] { return Struct("displayMode", Num(displayMode)); },
        [&] { return VL_RTC_SetLocalViewDisplayMode_Real(displayMode); });
}

static uint32_t VL_RTC_SetRawDataCallback_Real(const RtcRawDataCallback *callback)
{
    if (callback == nullptr || callback->callback == nullptr) {
        RTC_LOG_ERR("param callback is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_SetRawDataCallback interface called, callback=%p", callback->callback);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_RAW_DATA_CALLBACK, 0, 0, 0, callback, sizeof(*callback));
}

uint32_t VL_RTC_SetRawDataCallback(const RtcRawDataCallback *callback)
{
    return RtcApiCall(
        __func__,
        [&] {
            return Struct("(GIX_INTPTR_T)callback->callback",
                          callback == nullptr ? nullptr : Low32(callback->callback));
        },
        [&] { return VL_RTC_SetRawDataCallback_Real(callback); });
}

static uint32_t VL_RTC_SetVolumeNotifyInterval_Real(int32_t interval)
{
    if (interval != 0 && (interval < kMinVolumeIntervalMs || interval > kMaxVolumeIntervalMs)) {
        RTC_LOG_ERR("SetVolumeNotifyInterval error interval=%d", interval);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("SetVolumeNotifyInterval interface called, interval=%d", interval);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_VOL_NOTIFY_INTERVAL, static_cast<uint32_t>(interval), 0, 0,
                                 nullptr, 0);
}

uint32_t VL_RTC_SetVolumeNotifyInterval(int32_t interval)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volInterval", Num(interval)); },
        [&] { return VL_RTC_SetVolumeNotifyInterval_Real(interval); });
}

static uint32_t VL_RTC_SetCaptureParam_Real(const RtcCaptureParam *captureParam)
{
    if (captureParam == nullptr) {
        RTC_LOG_ERR("Invalid param, captureParam NULL");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_SetCaptureParam interface called, captureIndex:%d, captureRotation:%d",
                captureParam->captureIndex, captureParam->captureRotation);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_CAPTURE_PARAM, 0, 0, 0, captureParam, sizeof(*captureParam));
}

uint32_t VL_RTC_SetCaptureParam(const RtcCaptureParam *captureParam)
{
    return RtcApiCall(
        __func__, [&] { return Struct("captureParam", RtcCaptureParamToJson(captureParam)); },
        [&] { return VL_RTC_SetCaptureParam_Real(captureParam); });
}

static uint32_t VL_RTC_SetRenderParam_Real(const RtcRenderParam *renderParam)
{
    if (renderParam == nullptr) {
        RTC_LOG_ERR("Invalid param, renderParam NULL");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_SetRenderParam interface called, wndType:%d, displayType:%d, rotation:%d,         "
                "mirrorType:%d, devideOrientation:%d",
                renderParam->wndType, renderParam->displayType, renderParam->rotation, renderParam->mirrorType,
                renderParam->devideOrientation);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_DISPLAY_PARAM, 0, 0, 0, renderParam, sizeof(*renderParam));
}

uint32_t VL_RTC_SetRenderParam(const RtcRenderParam *renderParam)
{
    return RtcApiCall(
        __func__, [&] { return Struct("renderParam", RtcRenderParamToJson(renderParam)); },
        [&] { return VL_RTC_SetRenderParam_Real(renderParam); });
}

static uint32_t VL_RTC_MuteLocalAudio_Real(int32_t mute)
{
    RTC_LOG_INF("VL_RTC_MuteLocalAudio interface called mute %d", mute);
    return SendMute(__func__, RTC_SERVICE_MSG_SET_LOCAL_AUDIO_MUTE, mute, RTC_ERR_CODE_MUTE_LOCAL_AUDIO_FAIL,
                    "mute local audio error, result = 0x%x");
}

uint32_t VL_RTC_MuteLocalAudio(int32_t mute)
{
    return RtcApiCall(
        __func__, [&] { return Struct("mute", Num(mute)); }, [&] { return VL_RTC_MuteLocalAudio_Real(mute); });
}

static uint32_t VL_RTC_MuteLocalVideo_Real(int32_t mute)
{
    RTC_LOG_INF("VL_RTC_MuteLocalVideo interface called");
    return SendMute(__func__, RTC_SERVICE_MSG_SET_LOCAL_VIDEO_MUTE, mute, RTC_ERR_CODE_ENABLE_LOCAL_VIDEO_FAIL,
                    "mute local video error, result = 0x%x");
}

uint32_t VL_RTC_MuteLocalVideo(int32_t mute)
{
    return RtcApiCall(
        __func__, [&] { return Struct("mute", Num(mute)); }, [&] { return VL_RTC_MuteLocalVideo_Real(mute); });
}

// A frame rate out of range falls back to the default before the path is
// looked at: only a bad path fails the call.
static uint32_t VL_RTC_SetVideoPaddingImage_Real(const char *imagePath, int32_t fps)
{
    if (fps < kMinPaddingFps || fps > kMaxPaddingFps) {
        RTC_LOG_WARN("Invalid param, fps=%d, change fps to default value", kDefaultPaddingFps);
        fps = kDefaultPaddingFps;
    }
    const bool hasPath = imagePath != nullptr && imagePath[0] != '\0';
    if (hasPath && JudgeValidImagePath(imagePath) != RTC_ERR_CODE_SUCCESS) {
        RTC_LOG_ERR("Invalid param, path format is not correct ");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (hasPath) {
        RTC_LOG_INF("VL_RTC_SetVideoPaddingImage interface called, imagePath: , fps=%d", fps);
    } else {
        RTC_LOG_INF("VL_RTC_SetVideoPaddingImage interface called, imagePath null, fps=%d", fps);
    }
    const char *path = hasPath ? imagePath : "";
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_VIDEO_PADDING_IMAGE, static_cast<uint32_t>(fps), 0, 0, path,
                                 static_cast<uint32_t>(strlen(path) + 1));
}

uint32_t VL_RTC_SetVideoPaddingImage(const char *imagePath, int32_t fps)
{
    return RtcApiCall(
        __func__, [&] { return Struct("imagePath", Text(imagePath), "fps", Num(fps)); },
        [&] { return VL_RTC_SetVideoPaddingImage_Real(imagePath, fps); });
}

// Not offered on this platform.
static uint32_t VL_RTC_SetDefaultImage_Real(const char *)
{
    RTC_LOG_INF("VL_RTC_SetDefaultImage interface called not support, defaultImagePath: ");
    return RTC_ERR_CODE_SYSTEM_ERROR;
}

uint32_t VL_RTC_SetDefaultImage(const char *defaultImagePath)
{
    return RtcApiCall(
        __func__, [&] { return Struct("defaultImagePath", Text(defaultImagePath)); },
        [&] { return VL_RTC_SetDefaultImage_Real(defaultImagePath); });
}

// Not offered on this platform.
static uint32_t VL_RTC_EnableDefaultImage_Real(uint32_t enabled)
{
    RTC_LOG_INF("VL_RTC_EnableDefaultImage interface called, enable[%u]", enabled);
    return RTC_ERR_CODE_SYSTEM_ERROR;
}

uint32_t VL_RTC_EnableDefaultImage(uint32_t enabled)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enabled", Num(enabled)); },
        [&] { return VL_RTC_EnableDefaultImage_Real(enabled); });
}

static uint32_t VL_RTC_SetDefaultMuteLocalVideoStreams_Real(uint32_t enable)
{
    RTC_LOG_INF("VL_RTC_SetDefaultMuteLocalVideoStreams interface called, enable[%u]", enable);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_DEFAULT_MUTE_LOCAL_VIDEO, enable, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_SetDefaultMuteLocalVideoStreams(uint32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enable", Num(enable)); },
        [&] { return VL_RTC_SetDefaultMuteLocalVideoStreams_Real(enable); });
}

static uint32_t VL_RTC_SetEnableAudioRouteManager_Real(int32_t enable)
{
    RTC_LOG_INF("VL_RTC_SetEnableAudioRouteManager interface called,enable:%d", enable);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_ENABLE_AUDIO_ROUTE_MANAGER, static_cast<uint32_t>(enable), 0, 0,
                                 nullptr, 0);
}

uint32_t VL_RTC_SetEnableAudioRouteManager(int32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enable", Num(enable)); },
        [&] { return VL_RTC_SetEnableAudioRouteManager_Real(enable); });
}

static uint32_t VL_RTC_SetAudioScheme_Real(uint32_t scheme)
{
    if (scheme != 1 && scheme != 2) {
        RTC_LOG_ERR("VL_RTC_SetAudioScheme Invalid param");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcSetAudioScheme(scheme);
    return RTC_ERR_CODE_SUCCESS;
}

uint32_t VL_RTC_SetAudioScheme(uint32_t scheme)
{
    return VL_RTC_SetAudioScheme_Real(scheme);
}

// The frames handed out hold between 2 x 1/300 s and 60 ms of samples per
// channel.
static uint32_t VL_RTC_SetRecordingAudioFrameParams_Real(int32_t sampleRate, int32_t channel, int32_t mode,
                                                         int32_t samplesPerCall)
{
    RTC_LOG_INF("sampleRate %d channel %d mode %d samplesPerCall %d", sampleRate, channel, mode, samplesPerCall);
    if (!IsRecordingSampleRate(sampleRate) || (channel != 1 && channel != 2)) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const int32_t maxSamples = 6 * channel * (sampleRate / 100);
    const int32_t minSamples = 2 * channel * (sampleRate / 300);
    if (samplesPerCall < minSamples || samplesPerCall > maxSamples) {
        RTC_LOG_INF("not support samplesPerTime %d maxSamplePerTime %d minSamplePerTime %d", samplesPerCall,
                    maxSamples, minSamples);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcApiGetMediaHooks()->setRecordingAudioFrameParameters(sampleRate, channel, mode, samplesPerCall);
}

uint32_t VL_RTC_SetRecordingAudioFrameParams(int32_t sampleRate, int32_t channel, int32_t mode,
                                             int32_t samplesPerCall)
{
    return RtcApiCall(
        __func__,
        [&] {
            return Struct("sampleRate", Num(sampleRate), "channel", Num(channel), "mode", Num(mode),
                          "samplesPerCall", Num(samplesPerCall));
        },
        [&] { return VL_RTC_SetRecordingAudioFrameParams_Real(sampleRate, channel, mode, samplesPerCall); });
}

static uint32_t VL_RTC_SendAudioSEIMsg_Real(const uint8_t *data, uint32_t length, uint32_t repeatCount)
{
    if (data == nullptr || length == 0 || length > kMaxSeiMsgLen) {
        RTC_LOG_ERR("message msglen=%d fail", length);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (repeatCount == 0 || repeatCount > kMaxSeiRepeat) {
        RTC_LOG_ERR("repeatCount=%d", repeatCount);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const RtcMediaConfig *config = RtcMediaConfigGet();
    if (config == nullptr || config->localAudioEnabled == 0) {
        RTC_LOG_ERR("RTC_ERR_CODE_LOCAL_AUDIO_DISABLE_FAIL");
        return RTC_ERR_CODE_LOCAL_AUDIO_DISABLE_FAIL;
    }
    return RtcApiGetMediaHooks()->sendAudioSEIMsg(data, length, repeatCount);
}

uint32_t VL_RTC_SendAudioSEIMsg(const uint8_t *data, uint32_t length, uint32_t repeatCount)
{
    return VL_RTC_SendAudioSEIMsg_Real(data, length, repeatCount);
}

static uint32_t VL_RTC_GetTextureSupport_Real(void)
{
    return RtcApiGetMediaHooks()->extMediaGetTextureSupport() != 0 ? 1U : 0U;
}

uint32_t VL_RTC_GetTextureSupport(void)
{
    return VL_RTC_GetTextureSupport_Real();
}

}  // extern "C"
