// Flat functions of the local media and of the application's own media:
// camera switch, speaker routing, local audio and video switches, video
// encoder settings, preview, screen sharing and the audio configuration;
// external capture sources, the hand-out of raw frames and the pushing of
// external frames. Settings go to the service main thread without a room
// handle; the frame pushes go straight to external media on the caller's
// thread, once per frame, untraced.
#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_media_hooks.h"
#include "flat_api/rtc_api_record_json.h"

namespace {

using namespace rtc_api;

constexpr uint32_t kMaxEncoderParams = 5;
constexpr uint32_t kMaxStreamType = 4;

// Pixel formats of an external video frame.
enum VideoFrameFormat : uint32_t {
    kFormatI420 = 0,
    kFormatYuy2 = 1,
    kFormatRgb24 = 2,
    kFormatRgba = 3,
    kFormatBgra = 4,
    kFormatTexture = 5,
};

// Bytes the media layer reads from the data of a frame of this format and
// size. Formats it does not know are read as I420.
uint64_t VideoFrameSize(uint32_t format, uint32_t width, uint32_t height)
{
    const uint64_t w = width;
    const uint64_t h = height;
    // Every format needs at least a byte per pixel; a frame of more pixels
    // than a length can count is larger than any buffer (and the products
    // below stay within 64 bits).
    if (w * h > UINT32_MAX) {
        return UINT64_MAX;
    }
    switch (format) {
        case kFormatYuy2:
            return (w + 1) / 2 * 4 * h;
        case kFormatRgb24:
            return w * h * 3;
        case kFormatRgba:
        case kFormatBgra:
            return w * h * 4;
        default:
            return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    }
}

// A memory frame must carry all the bytes its format and size declare; a
// texture frame carries no pixel data. 0, or 90000005 for a short frame.
uint32_t CheckVideoFrameLen(const char *func, const RtcVideoFrame *videoFrame)
{
    if (videoFrame == nullptr || videoFrame->format == kFormatTexture) {
        return RTC_ERR_CODE_SUCCESS;
    }
    const uint64_t need = VideoFrameSize(videoFrame->format, videoFrame->width, videoFrame->height);
    if (videoFrame->data == nullptr || videoFrame->dataLen < need) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "videoFrame dataLen[%u] is less than the frame size[%llu]",
                    videoFrame->data == nullptr ? 0U : videoFrame->dataLen, static_cast<unsigned long long>(need));
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

// Argument object of the encoder settings; never reads more entries than
// one request may carry.
RtcJson *EncParamArgs(int32_t totalBitRate, const RtcVideoEncParam *encoderParams, uint32_t counts)
{
    const uint32_t read = counts < kMaxEncoderParams ? counts : kMaxEncoderParams;
    return Struct("totalBitRate", Num(totalBitRate), "encoderParams",
                  RtcVideoEncParamArrayToJson(static_cast<int32_t>(read), encoderParams), "counts", Num(counts));
}

}  // namespace

extern "C" {

static uint32_t VL_RTC_SwitchCamera_Real(const RtcSwitchCameraParam *rotationParam)
{
    RTC_LOG_INF("VL_RTC_SwitchCamera interface called");
    // A missing record travels as a zero-filled one.
    const RtcSwitchCameraParam none = {};
    const RtcSwitchCameraParam *param = rotationParam != nullptr ? rotationParam : &none;
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SWITCH_CAMERA, 0, 0, 0, param, sizeof(*param));
}

uint32_t VL_RTC_SwitchCamera(const RtcSwitchCameraParam *rotationParam)
{
    return RtcApiCall(
        __func__, [&] { return Struct("rotationParam", RtcSwitchCameraParamToJson(rotationParam)); },
        [&] { return VL_RTC_SwitchCamera_Real(rotationParam); });
}

static uint32_t VL_RTC_SetSpeakerModel_Real(int32_t speakerModel)
{
    RTC_LOG_INF("VL_RTC_SetSpeakerModel interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_SPEAKER_MODEL, static_cast<uint32_t>(speakerModel), 0, 0,
                                 nullptr, 0);
}

uint32_t VL_RTC_SetSpeakerModel(int32_t speakerModel)
{
    return RtcApiCall(
        __func__, [&] { return Struct("speakerModel", Num(speakerModel)); },
        [&] { return VL_RTC_SetSpeakerModel_Real(speakerModel); });
}

static uint32_t VL_RTC_SetDefaultSpeakerModel_Real(uint32_t defaultToSpeaker)
{
    RTC_LOG_INF("VL_RTC_SetDefaultSpeakerModel interface called defaultToSpeaker:%u", defaultToSpeaker);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_DEFAULT_SPEAKER_MODEL, defaultToSpeaker, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_SetDefaultSpeakerModel(uint32_t defaultToSpeaker)
{
    return RtcApiCall(
        __func__, [&] { return Struct("defaultToSpeaker", Num(defaultToSpeaker)); },
        [&] { return VL_RTC_SetDefaultSpeakerModel_Real(defaultToSpeaker); });
}

static uint32_t VL_RTC_EnableLocalVideo_Real(uint32_t enabled)
{
    RTC_LOG_INF("VL_RTC_EnableLocalVideo interface called, enabled:%u", enabled);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_ENABLE_LOCAL_VIDEO, enabled, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_EnableLocalVideo(uint32_t enabled)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enabled", Num(enabled)); },
        [&] { return VL_RTC_EnableLocalVideo_Real(enabled); });
}

static uint32_t VL_RTC_EnableLocalAudio_Real(uint32_t enabled)
{
    RTC_LOG_INF("VL_RTC_EnableLocalAudio interface called, enabled:%u", enabled);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_ENABLE_LOCAL_AUDIO, enabled, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_EnableLocalAudio(uint32_t enabled)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enabled", Num(enabled)); },
        [&] { return VL_RTC_EnableLocalAudio_Real(enabled); });
}

static uint32_t VL_RTC_SetVideoEncParam_Real(int32_t totalBitRate, const RtcVideoEncParam *encoderParams,
                                             uint32_t counts)
{
    if (encoderParams == nullptr) {
        RTC_LOG_ERR("Invalid param, videoEncoder NULL");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (counts == 0 || counts > kMaxEncoderParams) {
        RTC_LOG_ERR("set video enc param error, counts = %u", counts);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    for (uint32_t i = 0; i < counts; ++i) {
        if (encoderParams[i].streamType > kMaxStreamType) {
            RTC_LOG_ERR("streamType[%u] is error", encoderParams[i].streamType);
            return RTC_ERR_CODE_PARAM_ERROR;
        }
    }
    RTC_LOG_INF("VL_RTC_SetVideoEncParam interface called");
    return RtcServiceMsgSynSend(RTC_SERVICE_MSG_SET_VIDEO_ENCODER, static_cast<uint32_t>(totalBitRate), counts, 0,
                                encoderParams, counts * static_cast<uint32_t>(sizeof(RtcVideoEncParam)), nullptr,
                                nullptr, nullptr);
}

uint32_t VL_RTC_SetVideoEncParam(int32_t totalBitRate, const RtcVideoEncParam *encoderParams, uint32_t counts)
{
    return RtcApiCall(
        __func__, [&] { return EncParamArgs(totalBitRate, encoderParams, counts); },
        [&] { return VL_RTC_SetVideoEncParam_Real(totalBitRate, encoderParams, counts); });
}

static uint32_t VL_RTC_StartLocalPreview_Real(void)
{
    RTC_LOG_INF("VL_RTC_StartLocalPreview interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_START_PREVIEW, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_StartLocalPreview(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_StartLocalPreview_Real(); });
}

static uint32_t VL_RTC_StopLocalPreview_Real(void)
{
    RTC_LOG_INF("VL_RTC_StopLocalPreview interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_STOP_PREVIEW, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_StopLocalPreview(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_StopLocalPreview_Real(); });
}

static uint32_t VL_RTC_StartScreenShare_Real(void)
{
    RTC_LOG_INF("VL_RTC_StartScreenShare interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SCREENSHARE_START, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_StartScreenShare(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_StartScreenShare_Real(); });
}

static uint32_t VL_RTC_StopScreenShare_Real(void)
{
    RTC_LOG_INF("VL_RTC_StopScreenShare interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SCREENSHARE_STOP, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_StopScreenShare(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_StopScreenShare_Real(); });
}

// The scenario goes to media control at once; the level is left to the main
// thread. The two steps are independent.
static uint32_t VL_RTC_SetAudioConfig_Real(uint32_t level, uint32_t scene)
{
    RTC_LOG_INF("VL_RTC_SetAudioConfig_Real level %d, scene %d", level, scene);
    RTC_LOG_INF("VL_RTC_SetAudioConfig_Real interface called");
    (void)RtcApiGetMediaHooks()->setScenario(scene);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_AUDIO_CONFIG, level, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_SetAudioConfig(uint32_t level, uint32_t scene)
{
    return RtcApiCall(
        __func__, [&] { return Struct("level", Num(level), "scene", Num(scene)); },
        [&] { return VL_RTC_SetAudioConfig_Real(level, scene); });
}

static uint32_t VL_RTC_SetExternalAudioCapture_Real(int32_t enabled, int32_t sampleRate, int32_t channels)
{
    RTC_LOG_INF("VL_RTC_SetExternalAudioCapture interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_EXTAUDIO_CAPTURE, static_cast<uint32_t>(enabled),
                                 static_cast<uint32_t>(sampleRate), static_cast<uint32_t>(channels), nullptr, 0);
}

uint32_t VL_RTC_SetExternalAudioCapture(int32_t enabled, int32_t sampleRate, int32_t channels)
{
    return RtcApiCall(
        __func__,
        [&] { return Struct("enabled", Num(enabled), "sampleRate", Num(sampleRate), "channels", Num(channels)); },
        [&] { return VL_RTC_SetExternalAudioCapture_Real(enabled, sampleRate, channels); });
}

static uint32_t VL_RTC_SetExternalVideoCapture_Real(int32_t enabled, int32_t format)
{
    RTC_LOG_INF("VL_RTC_SetExternalVideoCapture interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_EXTVIDEO_CAPTURE, static_cast<uint32_t>(enabled),
                                 static_cast<uint32_t>(format), 0, nullptr, 0);
}

uint32_t VL_RTC_SetExternalVideoCapture(int32_t enabled, int32_t format)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enabled", Num(enabled), "format", Num(format)); },
        [&] { return VL_RTC_SetExternalVideoCapture_Real(enabled, format); });
}

static uint32_t VL_RTC_SetAuxExternalVideoCapture_Real(int32_t enabled, int32_t format)
{
    RTC_LOG_INF("VL_RTC_SetAuxExternalVideoCapture interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_EXTDATA_CAPTURE, static_cast<uint32_t>(enabled),
                                 static_cast<uint32_t>(format), 0, nullptr, 0);
}

uint32_t VL_RTC_SetAuxExternalVideoCapture(int32_t enabled, int32_t format)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enabled", Num(enabled), "format", Num(format)); },
        [&] { return VL_RTC_SetAuxExternalVideoCapture_Real(enabled, format); });
}

// A record that enables neither output needs no callback: it turns the
// output off.
static uint32_t VL_RTC_SetExternalMediaFrameOutput_Real(const RtcExtMediaFrameOutParam *param)
{
    RTC_LOG_INF("VL_RTC_SetExternalMediaFrameOutput interface called");
    if (param == nullptr) {
        RTC_LOG_ERR("extMediaFrameOutParam is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if ((param->remoteEnable == 1 || param->localEnable == 1) && param->extMediaFrameOutFun == nullptr) {
        RTC_LOG_ERR("extMediaFrameOutFun is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("mediaType[%d] remoteEnable[%u] localEnable[%u] callback[%p]", param->mediaType,
                param->remoteEnable, param->localEnable, param->extMediaFrameOutFun);
    return RtcServiceMsgSynSend(RTC_SERVICE_MSG_SET_EXTMEDIAFRAME_OUTPUT, 0, 0, 0, param, sizeof(*param), nullptr,
                                nullptr, nullptr);
}

uint32_t VL_RTC_SetExternalMediaFrameOutput(const RtcExtMediaFrameOutParam *param)
{
    return RtcApiCall(
        __func__, [&] { return Struct("extMediaFrameOutParam", RtcExtMediaFrameOutParamToJson(param)); },
        [&] { return VL_RTC_SetExternalMediaFrameOutput_Real(param); });
}

// A buffer shorter than one frame of the configured external audio source
// is refused: the media layer reads a whole frame from it.
static uint32_t VL_RTC_PushExternalAudioFrame_Real(const void *buffer, uint32_t bufLen)
{
    const RtcApiMediaHooks *hooks = RtcApiGetMediaHooks();
    if (buffer != nullptr && bufLen != 0) {
        const uint32_t frameLen = hooks->extMediaGetAudioFrameLen();
        if (bufLen < frameLen) {
            RTC_LOG_ERR("bufLen[%u] is less than the frame size[%u]", bufLen, frameLen);
            return RTC_ERR_CODE_PARAM_ERROR;
        }
    }
    return hooks->extMediaPushAudioFrame(buffer, bufLen);
}

uint32_t VL_RTC_PushExternalAudioFrame(const void *buffer, uint32_t bufLen)
{
    return VL_RTC_PushExternalAudioFrame_Real(buffer, bufLen);
}

static uint32_t VL_RTC_PushExternalVideoFrame_Real(const RtcVideoFrame *videoFrame)
{
    const uint32_t check = CheckVideoFrameLen(__func__, videoFrame);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    return RtcApiGetMediaHooks()->extMediaPushVideoFrame(videoFrame);
}

uint32_t VL_RTC_PushExternalVideoFrame(const RtcVideoFrame *videoFrame)
{
    return VL_RTC_PushExternalVideoFrame_Real(videoFrame);
}

static uint32_t VL_RTC_PushAuxExternalVideoFrame_Real(const RtcVideoFrame *videoFrame)
{
    const uint32_t check = CheckVideoFrameLen(__func__, videoFrame);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    return RtcApiGetMediaHooks()->extMediaPushDataFrame(videoFrame);
}

uint32_t VL_RTC_PushAuxExternalVideoFrame(const RtcVideoFrame *videoFrame)
{
    return VL_RTC_PushAuxExternalVideoFrame_Real(videoFrame);
}

}  // extern "C"
