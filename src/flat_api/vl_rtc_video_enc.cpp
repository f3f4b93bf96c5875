// Flat functions of the video encoders (the dual-stream encoder and the
// sub-stream encoder), the media enhancements (beauty, brightening, audio
// noise reduction, howling detection, encode resolution mode), the video
// super-resolution model, the generic loadable models and the watermark of
// the auxiliary stream. None names a room: requests go to the service main
// thread without a handle; the watermark is stored on the caller's thread.
#include <cstring>

#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_media_hooks.h"
#include "flat_api/rtc_api_path_check.h"
#include "flat_api/rtc_api_record_json.h"

namespace {

using namespace rtc_api;

// Both encoder checks use this upper limit: 30 passes and 31 is refused.
constexpr int32_t kMaxFrameRate = 30;
// Applies to the dual-stream encoder only, and only to its upper frame rate. With the limit above,
// an enabled setting needs a frameRate from 10 to 30, while the sub-stream encoder also accepts 0
// to 9.
constexpr int32_t kMinDualStreamFrameRate = 10;
// A floor for the upper bitrate, not for minBitrate: a minBitrate of 0 with a bitrate of 64
// passes, while a bitrate of 63 is refused.
constexpr int32_t kMinDualStreamBitrate = 64;

// Posts a request with a text (sent with its terminator).
uint32_t PostText(uint32_t msgId, uint32_t value1, uint32_t value2, const char *text)
{
    // The added byte is the terminator, so "abc" travels as 4 bytes and the receiver can read the
    // payload as a C string. The text must not be null, because strlen reads it; both model
    // loaders refuse a null path before they come here.
    return RtcServiceMsgAsynSend(msgId, value1, value2, 0, text, static_cast<uint32_t>(strlen(text) + 1));
}

// Gives the watermark's ratio and offsets the JSON node type that Struct takes as a member value,
// as Num and Text do for the other arguments.
RtcJson *Float(float value)
{
    return RtcJsonCreateFloatNumber(value);
}

}  // namespace

extern "C" {

// The record's words are compared as signed numbers.
static uint32_t VL_RTC_SetSubStreamEncParam_Real(const RtcSubStreamEncParam *encoderParams)
{
    if (encoderParams == nullptr) {
        RTC_LOG_ERR("encoderParams is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // After the cast a word such as 0xFFFFFFFF reads as -1 and fails the lower bound below. Zero
    // passes.
    const auto frameRate = static_cast<int32_t>(encoderParams->frameRate);
    if (frameRate < 0 || frameRate > kMaxFrameRate) {
        RTC_LOG_ERR("encoderParams frameRate[%u] is err", encoderParams->frameRate);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Only the sign is tested, so 0 is accepted and no upper limit applies here. Width and height
    // go to the main thread as the caller gave them.
    if (static_cast<int32_t>(encoderParams->bitrate) < 0) {
        RTC_LOG_ERR("encoderParams bitrate[%u] is err", encoderParams->bitrate);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RTC_LOG_INF("VL_RTC_SetSubStreamEncParam[%u] [%d] [%d] [%d] interface called", encoderParams->frameRate,
                encoderParams->width, encoderParams->height, encoderParams->bitrate);
    // The request is queued, so success means that it was posted, not that the encoder has taken
    // the new settings.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_SUBSTREAM_ENCODER, 0, 0, 0, encoderParams,
                                 sizeof(*encoderParams));
}

// The exported functions share this shape: RtcApiCall gets the public name, one lambda that
// describes the arguments as JSON and one that does the work in the matching _Real function.
// Argument checks belong in the _Real function, so the describing lambda is handed the caller's
// pointer as it came.
uint32_t VL_RTC_SetSubStreamEncParam(const RtcSubStreamEncParam *encoderParams)
{
    return RtcApiCall(
        __func__, [&] { return Struct("encoderParams", RtcSubStreamEncParamToJson(encoderParams)); },
        [&] { return VL_RTC_SetSubStreamEncParam_Real(encoderParams); });
}

// The ranges are checked only when the setting is enabled; a disabled one
// is posted as it is.
static uint32_t VL_RTC_SetVideoEncoderParam_Real(uint32_t enable, const RtcVideoEncParam *encoderParams)
{
    // A null record is refused even when enable is 0, because the record is sent in both cases.
    if (encoderParams == nullptr) {
        RTC_LOG_ERR("encoderParams is null");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (enable != 0) {
        const RtcVideoEncParam &p = *encoderParams;
        // Checks 0 <= minFrameRate <= frameRate and 10 <= frameRate <= 30. For example, 15-30 and
        // 20-20 pass, 20-15 fails because the minimum is above the maximum, and 0-9 fails because
        // the upper rate is below 10.
        if (p.minFrameRate < 0 || p.frameRate > kMaxFrameRate || p.frameRate < kMinDualStreamFrameRate ||
            p.minFrameRate > p.frameRate) {
            RTC_LOG_ERR("encoderParams frameRate[%u-%u] is err", p.minFrameRate, p.frameRate);
            return RTC_ERR_CODE_PARAM_ERROR;
        }
        // Checks 0 <= minBitrate <= bitrate and bitrate >= 64. So 0-64 passes, while 100-80 and
        // 0-63 fail; there is no upper limit here.
        if (p.minBitrate < 0 || p.minBitrate > p.bitrate || p.bitrate < kMinDualStreamBitrate) {
            RTC_LOG_ERR("encoderParams bitrate[%u-%u] is err", p.minBitrate, p.bitrate);
            return RTC_ERR_CODE_PARAM_ERROR;
        }
    }
    RTC_LOG_INF("VL_RTC_SetVideoEncoderParam interface called, enable: %u", enable);
    // Unlike the sub-stream setter, this one blocks until the main thread has answered and returns
    // that answer. The last two null arguments are the reply buffer and its length, left out
    // because only the result code is wanted.
    return RtcServiceMsgSynSend(RTC_SERVICE_MSG_SET_VIDEO_ENCODER_FOR_DUALSTREAM, enable, 0, 0, encoderParams,
                                sizeof(*encoderParams), nullptr, nullptr, nullptr);
}

uint32_t VL_RTC_SetVideoEncoderParam(uint32_t enable, const RtcVideoEncParam *encoderParams)
{
    return RtcApiCall(
        __func__,
        [&] { return Struct("enable", Num(enable), "encoderParams", RtcVideoEncParamToJson(encoderParams)); },
        [&] { return VL_RTC_SetVideoEncoderParam_Real(enable, encoderParams); });
}

static uint32_t VL_RTC_SetVideoBeauty_Real(int32_t enable)
{
    RTC_LOG_INF("VL_RTC_SetVideoBeauty interface called");
    // The flag is not reduced to 0 or 1: a 2 arrives as 2 and a -1 as 0xFFFFFFFF, so the receiver
    // decides what counts as on.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_VIDEO_BEAUTY, static_cast<uint32_t>(enable), 0, 0, nullptr, 0);
}

uint32_t VL_RTC_SetVideoBeauty(int32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enable", Num(enable)); }, [&] { return VL_RTC_SetVideoBeauty_Real(enable); });
}

static uint32_t VL_RTC_SetAudioTNR_Real(int32_t enable)
{
    RTC_LOG_INF("VL_RTC_EnableAudioTNR interface called");
    // The switch travels in the first value and there is no payload, hence the null pointer with
    // length 0. The same layout serves the other plain switches here.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_AUDIO_TNR, static_cast<uint32_t>(enable), 0, 0, nullptr, 0);
}

uint32_t VL_RTC_SetAudioTNR(int32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enable", Num(enable)); }, [&] { return VL_RTC_SetAudioTNR_Real(enable); });
}

static uint32_t VL_RTC_EnableHowlingDetect_Real(uint32_t enabled)
{
    RTC_LOG_INF("VL_RTC_EnableHowlingDetect interface called, enabled:%u", enabled);
    // The flag is already unsigned, so it is forwarded without a cast or a range check.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_ENABLE_HOWLING_DETECT, enabled, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_EnableHowlingDetect(uint32_t enabled)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enabled", Num(enabled)); },
        [&] { return VL_RTC_EnableHowlingDetect_Real(enabled); });
}

static uint32_t VL_RTC_SetVideoEncodeResolutionMode_Real(int32_t resolutionMode)
{
    RTC_LOG_INF("VL_RTC_SetVideoEncodeResolutionMode interface called, resolutionMode[%d]", resolutionMode);
    // No mode is refused here. The cast keeps the bits, so a negative mode can be recovered on the
    // other side by casting back to int32_t.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_VIDEO_ENCODE_RESOLUTION_MODE,
                                 static_cast<uint32_t>(resolutionMode), 0, 0, nullptr, 0);
}

uint32_t VL_RTC_SetVideoEncodeResolutionMode(int32_t resolutionMode)
{
    return RtcApiCall(
        __func__, [&] { return Struct("resolutionMode", Num(resolutionMode)); },
        [&] { return VL_RTC_SetVideoEncodeResolutionMode_Real(resolutionMode); });
}

static uint32_t VL_RTC_SetVideoBrighten_Real(int32_t enable)
{
    RTC_LOG_INF("VL_RTC_SetVideoBrighten interface called, enable[%d]", enable);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_VIDEO_BRIGHTEN, static_cast<uint32_t>(enable), 0, 0, nullptr,
                                 0);
}

uint32_t VL_RTC_SetVideoBrighten(int32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enable", Num(enable)); },
        [&] { return VL_RTC_SetVideoBrighten_Real(enable); });
}

// The ability comes back as the reply's 4-byte payload, copied on this
// thread once the answer is in.
static uint32_t VL_RTC_GetVideoSuperResolutionAbility_Real(uint32_t *ability)
{
    RTC_LOG_INF("VL_RTC_GetVideoSuperResolutionAbility interface called");
    // The reply is written through this pointer, so null is refused before any request goes out.
    if (ability == nullptr) {
        RTC_LOG_ERR("invalid param, ability is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Passed by address beside the buffer to give the room for the reply, 4 bytes. Both it and the
    // caller's variable must stay valid until the answer is copied, which is why this request has
    // to be a waiting one.
    uint32_t len = sizeof(*ability);
    return RtcServiceMsgSynSend(RTC_SERVICE_MSG_GET_SUPER_RESOLUTION_ABILITY, 0, 0, 0, nullptr, 0, nullptr, ability,
                                &len);
}

uint32_t VL_RTC_GetVideoSuperResolutionAbility(uint32_t *ability)
{
    // There are no input arguments to describe, so the lambda yields a null JSON pointer. The cast
    // gives it the return type RtcJson * instead of nullptr_t.
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); },
        [&] { return VL_RTC_GetVideoSuperResolutionAbility_Real(ability); });
}

static uint32_t VL_RTC_LoadVideoSuperResolutionModel_Real(const char *modelPath, int32_t ability, int32_t nums)
{
    // This line is logged before the null check, so it needs its own replacement text: passing
    // null to %s is undefined.
    RTC_LOG_INF("VL_RTC_LoadVideoSuperResolutionModel interface called, path:%s ability:%d nums:%d",
                modelPath != nullptr ? modelPath : "null", ability, nums);
    // Only null is refused. An empty path goes out as a single zero byte, whereas VL_RTC_LoadModel
    // rejects it.
    if (modelPath == nullptr) {
        RTC_LOG_ERR("invalid param, path is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The ability takes the first value, the count the second, and the path is the payload.
    return PostText(RTC_SERVICE_MSG_LOAD_VIDEO_SUPER_RESOLUTION_MODEL, static_cast<uint32_t>(ability),
                    static_cast<uint32_t>(nums), modelPath);
}

uint32_t VL_RTC_LoadVideoSuperResolutionModel(const char *modelPath, int32_t ability, int32_t nums)
{
    return RtcApiCall(
        __func__,
        [&] { return Struct("modelPath", Text(modelPath), "ability", Num(ability), "nums", Num(nums)); },
        [&] { return VL_RTC_LoadVideoSuperResolutionModel_Real(modelPath, ability, nums); });
}

static uint32_t VL_RTC_UnloadVideoSuperResolutionModel_Real(void)
{
    RTC_LOG_INF("VL_RTC_UnloadVideoSuperResolutionModel interface called");
    // Success only says that the unload request was queued; the model may still be loaded when
    // this returns.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_UNLOAD_VIEO_SUPER_RESLUTION_MODEL, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_UnloadVideoSuperResolutionModel(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); },
        [] { return VL_RTC_UnloadVideoSuperResolutionModel_Real(); });
}

static uint32_t VL_RTC_EnableVideoSuperResolution_Real(int32_t enable)
{
    RTC_LOG_INF("VL_RTC_EnableVideoSuperResolution interface called,enable:%d", enable);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_ENABLE_VIDEO_SUPER_RESLUTION, static_cast<uint32_t>(enable), 0, 0,
                                 nullptr, 0);
}

uint32_t VL_RTC_EnableVideoSuperResolution(int32_t enable)
{
    return RtcApiCall(
        __func__, [&] { return Struct("enable", Num(enable)); },
        [&] { return VL_RTC_EnableVideoSuperResolution_Real(enable); });
}

static uint32_t VL_RTC_LoadModel_Real(int32_t modelType, const char *modelPath)
{
    RTC_LOG_INF("VL_RTC_LoadModel_Real interface called, modelType[%d], path[%s]", modelType,
                modelPath != nullptr ? modelPath : "null");
    // The null test has to come first, as the second half reads the first character. An empty path
    // is turned away here before the format check sees it.
    if (modelPath == nullptr || modelPath[0] == '\0') {
        RTC_LOG_ERR("LoadModel err, invalid model path");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // Whatever code the path check returns on failure, the caller sees RTC_ERR_CODE_PARAM_ERROR.
    if (JudgeValidModelPath(modelPath) != RTC_ERR_CODE_SUCCESS) {
        RTC_LOG_ERR("LoadModel err, path format is not correct ");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The second value is unused for this message, so it is 0; the model type alone goes with the
    // path.
    return PostText(RTC_SERVICE_MSG_LOAD_MODEL, static_cast<uint32_t>(modelType), 0, modelPath);
}

uint32_t VL_RTC_LoadModel(int32_t modelType, const char *modelPath)
{
    // The path is described through Addr here, while the super-resolution loader describes its
    // path through Text.
    return RtcApiCall(
        __func__, [&] { return Struct("modelType", Num(modelType), "modelPath", Addr(modelPath)); },
        [&] { return VL_RTC_LoadModel_Real(modelType, modelPath); });
}

static uint32_t VL_RTC_UnloadModel_Real(uint32_t modelType)
{
    RTC_LOG_INF("VL_RTC_UnloadModel_Real interface called, modelType[%u]", modelType);
    // The type is unsigned here and signed in VL_RTC_LoadModel, but the cast there keeps the bits,
    // so type 5 is the value 5 in both messages.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_UNLOAD_MODEL, modelType, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_UnloadModel(uint32_t modelType)
{
    return RtcApiCall(
        __func__, [&] { return Struct("modelType", Num(modelType)); },
        [&] { return VL_RTC_UnloadModel_Real(modelType); });
}

static uint32_t VL_RTC_EnableModel_Real(uint32_t modelType, int32_t enabled)
{
    RTC_LOG_INF("VL_RTC_EnableModel_Real interface called, modelType[%u], enable[%d]", modelType, enabled);
    // The type stays in the first value, as in the load and unload requests, and the switch takes
    // the second.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_ENABLE_MODEL, modelType, static_cast<uint32_t>(enabled), 0, nullptr,
                                 0);
}

uint32_t VL_RTC_EnableModel(uint32_t modelType, int32_t enabled)
{
    return RtcApiCall(
        __func__, [&] { return Struct("modelType", Num(modelType), "enabled", Num(enabled)); },
        [&] { return VL_RTC_EnableModel_Real(modelType, enabled); });
}

static uint32_t VL_RTC_SetAuxWaterMark_Real(uint32_t enabled, float widthRatio, float xOffset, float yOffset,
                                            const char *imagePath)
{
    RTC_LOG_INF("VL_RTC_SetAuxWaterMark interface called, enabled:%u", enabled);
    // No message is posted: the hook's result goes straight back to the caller. Ratio, offsets and
    // path are handed over without a check here, so any limits on them have to come from the hook.
    return RtcApiGetMediaHooks()->setAuxWaterMark(enabled, widthRatio, xOffset, yOffset, imagePath);
}

uint32_t VL_RTC_SetAuxWaterMark(uint32_t enabled, float widthRatio, float xOffset, float yOffset,
                                const char *imagePath)
{
    return RtcApiCall(
        __func__,
        [&] {
            return Struct("enabled", Num(enabled), "widthRatio", Float(widthRatio), "xOffset", Float(xOffset),
                          "yOffset", Float(yOffset), "imagePath", Text(imagePath));
        },
        [&] { return VL_RTC_SetAuxWaterMark_Real(enabled, widthRatio, xOffset, yOffset, imagePath); });
}

}  // extern "C"
