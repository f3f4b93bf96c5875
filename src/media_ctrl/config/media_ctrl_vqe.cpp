// Media control: the voice-quality switches (read, change one field, send
// the whole block of that direction back) and the neural models.
#include "media_ctrl/config/media_ctrl_vqe.h"

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "media_layer/common/media_video_caps_records.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Model types of the audio engine.
constexpr uint32_t kEngineVadModel = 2;
constexpr uint32_t kEngineHowlingModel = 3;
// Sent as downAnr while shared sound is being received; kDefaultDownAnr is sent otherwise.
constexpr uint32_t kShareSoundOffAnr = 0;
constexpr uint32_t kDefaultDownAnr = 3;
// Passed to strcpy_s as the destination size, so a path may have at most 235 characters plus the
// terminator. srModelPath must not be smaller than this.
constexpr uint32_t kSrModelPathLimit = 236;

// Reduces any nonzero value to 1, so an int32_t of -1 cast by the caller also counts as on.
uint32_t Flag(uint32_t value)
{
    return value != 0 ? 1U : 0U;
}

// Reads the direction's block, lets change() set one field and sends the
// block back. The change may refuse (false), then nothing is sent.
template <typename Change>
uint32_t ReadModifyWrite(uint32_t vqeMask, Change change, const char *failText, uint32_t shown)
{
    // The read comes first because the send carries every field of the direction; starting from
    // zeros would reset the switches that were not meant to change.
    MediaAudioCaps caps{};
    const uint32_t read = MediaCtrlGetVqeParamByMask(&caps, MEDIA_AUDIO_CAPS_VQE_MASK, vqeMask);
    if (read != MEDIA_CTRL_OK) {
        return read;
    }
    caps.uiSessionID = 0;
    caps.uiParamMask = MEDIA_AUDIO_CAPS_VQE_MASK;
    // The read replaced the whole stVqeParam, including its mask, so the mask is set again before
    // sending.
    caps.stVqeParam.uiParamMask = vqeMask;
    if (!change(caps.stVqeParam)) {
        return MEDIA_CTRL_ERR_VQE;
    }
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        // failText is used as the format string, so each caller's text must contain one %u for the
        // shown value and then one %d for the result.
        RTC_LOG_ERR(failText, shown, static_cast<int>(ret));
        return MEDIA_CTRL_ERR_VQE;
    }
    return MEDIA_CTRL_OK;
}

// The switches that set one named field to a value.
uint32_t SetVqeField(uint32_t vqeMask, uint32_t MediaAudioVqeParam::*field, uint32_t value, const char *failText)
{
    // The member pointer selects the field, so one function serves both directions; the mask must
    // match the direction that the field belongs to. This change cannot refuse.
    return ReadModifyWrite(
        vqeMask,
        [field, value](MediaAudioVqeParam &v) {
            v.*field = value;
            return true;
        },
        failText, value);
}

// Maps the public parameter index, which starts at 1, to a field. The pointer goes into the block
// passed in, so writing through it changes what will be sent. Index 0 or anything above 7 gives
// null.
uint32_t *UpField(MediaAudioVqeParam &vqe, uint32_t index)
{
    switch (index) {
        case 1: return &vqe.aec;
        case 2: return &vqe.anr;
        case 3: return &vqe.tnr;
        case 4: return &vqe.aiVad;
        case 5: return &vqe.agc;
        case 6: return &vqe.avc;
        case 7: return &vqe.dereverb;
        default: return nullptr;
    }
}

// Has its own numbering: index 2 is downAgc here but anr in UpField.
uint32_t *DownField(MediaAudioVqeParam &vqe, uint32_t index)
{
    switch (index) {
        case 1: return &vqe.downAnr;
        case 2: return &vqe.downAgc;
        default: return nullptr;
    }
}

uint32_t SetModel(uint32_t load, uint32_t engineType, const char *path)
{
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_AI_MODEL_MASK;
    caps.stAIModel.bLoadModel = load;
    caps.stAIModel.uiModelType = engineType;
    // Only loading needs a path. A null path, or one that does not fit with its terminator, is
    // refused before the media layer is called; unloading sends an empty path.
    if (load != 0 && (path == nullptr || strcpy_s(caps.stAIModel.acModelPath, MEDIA_MODEL_PATH_LEN, path) != 0)) {
        RTC_LOG_ERR("strcpy_s failed!");
        return MEDIA_CTRL_ERR_MEDIA;
    }
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("set model fail, load:%u, type:%u, ret:%d", load, engineType, static_cast<int>(ret));
        return MEDIA_CTRL_ERR_AUDIO_SETTING;
    }
    return MEDIA_CTRL_OK;
}

// The model operations flatten every failure to 1.
uint32_t Flatten(uint32_t ret, const char *what, uint32_t type)
{
    // The detailed code survives only in this log line, since callers of the model operations just
    // see 0 or 1.
    if (ret != MEDIA_CTRL_OK) {
        RTC_LOG_WARN("%s fail, modelType:%u, ret:%u", what, type, ret);
        return 1;
    }
    return 0;
}

uint32_t SetSuperResolutionModel(uint32_t load, const char *path, uint32_t ability, uint32_t modelNum)
{
    MediaVideoCaps caps{};
    // The three nested masks each select one level, down to the super resolution part, so all of
    // them are needed for the media layer to look at sr.
    caps.uiParamMask = VIDEOCAPS_VIDEO_PROCESS_MASK;
    caps.stVideoProcess.uiParamMask = MEDIA_VIDEO_PROCESS_RESOURCE_MASK;
    caps.stVideoProcess.resourceInfo.uiParamMask = MEDIA_VIDEO_RESOURCE_SUPER_RESOLUTION_MASK;
    MediaSuperResolutionInfo &sr = caps.stVideoProcess.resourceInfo.stSuperResolutionInfo;
    sr.bLoadModel = load;
    // Unloading leaves the path, ability and count at 0. When loading, ability is narrowed to 16
    // bits and the model count to 8, so larger values do not fit.
    if (load != 0) {
        sr.usAbility = static_cast<uint16_t>(ability);
        sr.ucNums = static_cast<uint8_t>(modelNum);
        if (path == nullptr || strcpy_s(sr.srModelPath, kSrModelPathLimit, path) != 0) {
            RTC_LOG_ERR("strcpy_s failed!");
            return MEDIA_CTRL_ERR_MEDIA;
        }
    }
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR(
            load != 0 ? "LoadVideoSuperResolutionModel fail, ret:%d" : "UnloadVideoSuperResolutionModel fail, ret:%d",
            static_cast<int>(ret));
        return MEDIA_CTRL_ERR_MEDIA;
    }
    return MEDIA_CTRL_OK;
}

}  // namespace

extern "C" {

// Fills only stVqeParam and leaves the other fields of caps to the caller. On failure caps is
// unchanged.
uint32_t MediaCtrlGetVqeParamByMask(MediaAudioCaps *caps, uint32_t capsMask, uint32_t vqeMask)
{
    if (caps == nullptr) {
        return MEDIA_CTRL_ERR_VQE;
    }
    MediaAudioCapsInfo info{};
    info.uiParamMask = capsMask;
    info.stVqeParam.uiParamMask = vqeMask;
    const uint32_t ret = MEDIA_GetAudioCaps_Caller(&info);
    if (ret != 0) {
        RTC_LOG_ERR("failed to get audioCapsInfo! ret:%d, capsMask:%u, vqeMask:%u", static_cast<int>(ret), capsMask,
                    vqeMask);
        return MEDIA_CTRL_ERR_VQE;
    }
    caps->stVqeParam = info.stVqeParam;
    return MEDIA_CTRL_OK;
}

// Changes only the overall upstream switch; the individual settings are read and sent back with
// their present values.
uint32_t MediaCtrlAudioUpVqeEnable(int32_t enable)
{
    return SetVqeField(MEDIA_AUDIO_VQE_UP_MASK, &MediaAudioVqeParam::upVqeEnable, Flag(static_cast<uint32_t>(enable)),
                       "fail to set upVqeEnable: %u, ret:%d");
}

// The value is stored as given, without being reduced to 0 or 1: index 5 with value 2 sets agc to
// 2. An index outside 1 to 7 is refused after the read, so nothing is sent and MEDIA_CTRL_ERR_VQE
// is returned.
uint32_t MediaCtrlSetAudioUpVqeParam(uint32_t paramIndex, int32_t value)
{
    return ReadModifyWrite(
        MEDIA_AUDIO_VQE_UP_MASK,
        [paramIndex, value](MediaAudioVqeParam &v) {
            uint32_t *field = UpField(v, paramIndex);
            if (field == nullptr) {
                RTC_LOG_ERR("invalid param! upVqeIndex:%d", static_cast<int>(paramIndex));
                return false;
            }
            *field = static_cast<uint32_t>(value);
            return true;
        },
        "fail to set upVqeParam, param:%u, ret:%d", static_cast<uint32_t>(value));
}

uint32_t MediaCtrlAudioDownVqeEnable(int32_t enable)
{
    return SetVqeField(MEDIA_AUDIO_VQE_DOWN_MASK, &MediaAudioVqeParam::downVqeEnable,
                       Flag(static_cast<uint32_t>(enable)), "fail to set downVqeEnable: %u, ret:%d");
}

// Index 1 writes downAnr, the field that MediaCtrlRecvShareSound also sets, so whichever call
// comes last decides its value.
uint32_t MediaCtrlSetAudioDownVqeParam(uint32_t paramIndex, int32_t value)
{
    return ReadModifyWrite(
        MEDIA_AUDIO_VQE_DOWN_MASK,
        [paramIndex, value](MediaAudioVqeParam &v) {
            uint32_t *field = DownField(v, paramIndex);
            if (field == nullptr) {
                RTC_LOG_ERR("invalid param! downVqeIndex:%d", static_cast<int>(paramIndex));
                return false;
            }
            *field = static_cast<uint32_t>(value);
            return true;
        },
        "fail to set downVqeParam, param:%u, ret:%d", static_cast<uint32_t>(value));
}

// Writes the same field as index 3 of MediaCtrlSetAudioUpVqeParam, but reduced to 0 or 1.
uint32_t MediaCtrlEnableAudioTNR(uint32_t enable)
{
    return SetVqeField(MEDIA_AUDIO_VQE_UP_MASK, &MediaAudioVqeParam::tnr, Flag(enable),
                       "fail to set TRN, tnr:%u, ret:%d");
}

uint32_t MediaCtrlSetAudioTNR(uint32_t enable)
{
    RTC_LOG_INF("Call MediaCtrlSetAudioTNR, enable:%u", enable);
    return MediaCtrlEnableAudioTNR(enable);
}

// Passes the value on unchanged, without Flag, so 2 is sent as 2.
uint32_t MediaCtrlEnableVoiceActivityDetection(uint32_t enable)
{
    return SetVqeField(MEDIA_AUDIO_VQE_UP_MASK, &MediaAudioVqeParam::aiVad, enable, "set AIVad err, value:%u, ret:%d");
}

// The hc field has no index in UpField, so MediaCtrlSetAudioUpVqeParam cannot reach it.
uint32_t MediaCtrlEnableHowlingSuppression(uint32_t enable)
{
    return SetVqeField(MEDIA_AUDIO_VQE_UP_MASK, &MediaAudioVqeParam::hc, Flag(enable),
                       "set howling enable err, value:%u, ret:%d");
}

uint32_t MediaCtrlRecvShareSound(uint32_t receiving)
{
    // Exactly 1 counts as receiving. Any other value sends 3, which replaces a level set earlier
    // through MediaCtrlSetAudioDownVqeParam instead of restoring it.
    const uint32_t anr = receiving == 1 ? kShareSoundOffAnr : kDefaultDownAnr;
    return SetVqeField(MEDIA_AUDIO_VQE_DOWN_MASK, &MediaAudioVqeParam::downAnr, anr,
                       "fail to set down anc, anc:%u, ret:%d");
}

// Loads the model without touching the aiVad switch, which MediaCtrlEnableVoiceActivityDetection
// sets in a separate call.
uint32_t MediaCtrlLoadVoiceActivityDetectionModel(const char *path)
{
    return SetModel(1, kEngineVadModel, path);
}

uint32_t MediaCtrlLoadHowlingSuppressionModel(const char *path)
{
    return SetModel(1, kEngineHowlingModel, path);
}

uint32_t MediaCtrlUnloadVoiceActivityDetectionModel(void)
{
    // With load 0 the path is not looked at, so null is valid here.
    return SetModel(0, kEngineVadModel, nullptr);
}

uint32_t MediaCtrlUnloadHowlingSuppressionModel(void)
{
    return SetModel(0, kEngineHowlingModel, nullptr);
}

// An unlisted type does nothing and returns 0, the same value as a successful load.
uint32_t MediaCtrlLoadModel(uint32_t type, const char *path)
{
    switch (type) {
        case MEDIA_CTRL_MODEL_VAD: return Flatten(MediaCtrlLoadVoiceActivityDetectionModel(path), "load model", type);
        case MEDIA_CTRL_MODEL_HOWLING: return Flatten(MediaCtrlLoadHowlingSuppressionModel(path), "load model", type);
        default: return 0;
    }
}

uint32_t MediaCtrlUnloadModel(uint32_t type)
{
    switch (type) {
        case MEDIA_CTRL_MODEL_VAD: return Flatten(MediaCtrlUnloadVoiceActivityDetectionModel(), "unload model", type);
        case MEDIA_CTRL_MODEL_HOWLING: return Flatten(MediaCtrlUnloadHowlingSuppressionModel(), "unload model", type);
        default: return 0;
    }
}

// Sets the matching upstream switch and does not check whether the model was loaded. The detection
// switch gets the value as given, the howling one gets 0 or 1.
uint32_t MediaCtrlEnableModel(uint32_t type, uint32_t enable)
{
    RTC_LOG_INF("modelType %u, enabled:%u", type, enable);
    switch (type) {
        case MEDIA_CTRL_MODEL_VAD: return Flatten(MediaCtrlEnableVoiceActivityDetection(enable), "enable model", type);
        case MEDIA_CTRL_MODEL_HOWLING: return Flatten(MediaCtrlEnableHowlingSuppression(enable), "enable model", type);
        default: return 0;
    }
}

uint32_t MediaCtrlLoadVideoSuperResolutionModelProc(const char *path, uint32_t ability, uint32_t modelNum)
{
    RTC_LOG_INF("MediaCtrlLoadVideoSuperResolutionModel, ability: %d nums: %d", static_cast<int>(ability),
                static_cast<int>(modelNum));
    return SetSuperResolutionModel(1, path, ability, modelNum);
}

uint32_t MediaCtrlUnloadVideoSuperResolutionModelProc(void)
{
    RTC_LOG_INF("MediaCtrlUnloadVideoSuperResolutionModel");
    // The null path and the zeros are not read, because SetSuperResolutionModel skips them when
    // load is 0.
    return SetSuperResolutionModel(0, nullptr, 0, 0);
}

}  // extern "C"
