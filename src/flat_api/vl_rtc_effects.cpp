// Flat functions of the sound effects, identified by the application's
// sound ids: preload, play, stop, pause and resume one or all, their
// volumes, positions and a file's duration. Each only packs its arguments
// into a message for the main thread (handle -1).
#include <cmath>
#include <cstring>

#include "control_base/rtc_api_audio_payloads.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_audio_payload_post.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_sync_value.h"

namespace {

using namespace rtc_api;

// Longest path the play message and the path-only messages can carry.
constexpr size_t kMaxEffectPathLen = RTC_SERVICE_MSG_MAX_PAYLOAD - RTC_API_PLAY_EFFECT_PARAM_LEN(0);
// One byte of the payload is kept back for the terminator, so a path of exactly this length still
// fills the message and no more.
constexpr size_t kMaxPathTextLen = RTC_SERVICE_MSG_MAX_PAYLOAD - 1;

// Volumes, pitch, pan and gain are traced as single-precision numbers.
RtcJson *Float(double value)
{
    // The narrowing affects the trace only. The _Real functions get the original double, so a
    // traced number may differ slightly from the one used.
    return RtcJsonCreateFloatNumber(static_cast<float>(value));
}

// The message carries a volume as an unsigned 32-bit integer, truncated
// toward zero. A negative, non-finite or too large volume has no such
// form and is refused.
bool VolumeToMessageValue(double volume, uint32_t *value)
{
    // The check has to precede the cast, because converting a double outside the range of uint32_t
    // is undefined in C++. The bound is 2 to the power 32: 4294967295.5 passes and becomes
    // 4294967295, 80.9 becomes 80, and -0.5 is refused although it would truncate to 0. On refusal
    // *value is left alone. There is no limit of 100 here, unlike for the device volumes.
    if (!std::isfinite(volume) || volume < 0.0 || volume >= 4294967296.0) {
        return false;
    }
    *value = static_cast<uint32_t>(volume);
    return true;
}

// A path a message can carry: not null and at most maxLen characters (its
// length in *pathLen). 90000005 for any other, logged under func.
uint32_t CheckPathLen(const char *func, const char *filePath, size_t maxLen, size_t *pathLen)
{
    // A null path leaves *pathLen unwritten, so callers may use the length only after success.
    if (filePath == nullptr) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "invalid param, filePath is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    *pathLen = strnlen(filePath, maxLen + 1);
    // strnlen looks at no more than maxLen + 1 characters, just enough to tell a fitting path from
    // a longer one. With maxLen 10, a path of 10 gives 10 and passes, while paths of 11 and of 500
    // both give 11 and fail. An empty path passes with length 0.
    if (*pathLen > maxLen) {
        RTC_API_LOG(func, RTC_LOG_ERROR, "invalid param, filePath is too long!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RTC_ERR_CODE_SUCCESS;
}

// Posts a text with its terminator as the payload: 90000005 for a null or
// too long text, logged under func.
uint32_t PostPathText(const char *func, uint32_t msgId, uint32_t param1, const char *filePath)
{
    size_t pathLen = 0;
    // func is the name of the API function, so a refused path is logged under it and not under
    // this helper.
    const uint32_t check = CheckPathLen(func, filePath, kMaxPathTextLen, &pathLen);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // The added byte is the terminator. Since pathLen is at most kMaxPathTextLen, the total never
    // exceeds RTC_SERVICE_MSG_MAX_PAYLOAD.
    return RtcServiceMsgAsynSend(msgId, param1, 0, 0, filePath, static_cast<uint32_t>(pathLen + 1));
}

}  // namespace

extern "C" {

// ---- Volumes ----

static uint32_t VL_RTC_GetEffectsVolume_Real(uint32_t *volume)
{
    RTC_LOG_INF("VL_RTC_GetEffectsVolume interface called");
    if (volume == nullptr) {
        RTC_LOG_ERR("invalid param, volume is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // No sound id applies to the common volume, so the parameter is 0 and there is no payload; the
    // answer is stored through volume.
    return RtcApiSynGetValue(RTC_SERVICE_MSG_GET_EFFECTS_VOLUME, 0, nullptr, 0, volume);
}

uint32_t VL_RTC_GetEffectsVolume(uint32_t *volume)
{
    // A null argument object stands for no traced arguments. The cast gives the lambda the return
    // type RtcJson * instead of nullptr_t. The volume read is not traced, as this wrapper has no
    // result builder like the device getters have.
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); },
        [&] { return VL_RTC_GetEffectsVolume_Real(volume); });
}

static uint32_t VL_RTC_SetEffectsVolume_Real(double volume)
{
    RTC_LOG_INF("VL_RTC_SetEffectsVolume interface called, volume:%f", volume);
    uint32_t value = 0;
    // A refused volume sends nothing, so the current effects volume stays as it is.
    if (!VolumeToMessageValue(volume, &value)) {
        RTC_LOG_ERR("invalid param, volume:%f is out of range", volume);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_EFFECTS_VOLUME, value, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_SetEffectsVolume(double volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("(GIX_FLOAT)volume", Float(volume)); },
        [&] { return VL_RTC_SetEffectsVolume_Real(volume); });
}

static uint32_t VL_RTC_GetVolumeOfEffect_Real(int32_t soundId, uint32_t *volume)
{
    RTC_LOG_INF("VL_RTC_GetVolumeOfEffect interface called");
    if (volume == nullptr) {
        RTC_LOG_ERR("invalid param, volume is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The cast to unsigned keeps the bits of a negative id: -1 travels as 4294967295 and turns
    // back into -1 when read as a signed 32-bit number. The other messages carrying a sound id as
    // a parameter rely on the same conversion.
    return RtcApiSynGetValue(RTC_SERVICE_MSG_GET_VOLUME_OF_EFFECT, static_cast<uint32_t>(soundId), nullptr, 0,
                             volume);
}

uint32_t VL_RTC_GetVolumeOfEffect(int32_t soundId, uint32_t *volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("soundId", Num(soundId)); },
        [&] { return VL_RTC_GetVolumeOfEffect_Real(soundId, volume); });
}

static uint32_t VL_RTC_SetVolumeOfEffect_Real(int32_t soundId, double volume)
{
    RTC_LOG_INF("VL_RTC_SetVolumeOfEffect interface called, soundId:%d,volume:%f", soundId, volume);
    uint32_t value = 0;
    if (!VolumeToMessageValue(volume, &value)) {
        RTC_LOG_ERR("invalid param, volume:%f is out of range", volume);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The sound id takes the first parameter and the volume the second, whereas the message for
    // all effects has its volume in the first.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_VOLUME_OF_EFFECT, static_cast<uint32_t>(soundId), value, 0,
                                 nullptr, 0);
}

uint32_t VL_RTC_SetVolumeOfEffect(int32_t soundId, double volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("soundId", Num(soundId), "(GIX_FLOAT)volume", Float(volume)); },
        [&] { return VL_RTC_SetVolumeOfEffect_Real(soundId, volume); });
}

// ---- Play, stop, preload, pause, resume ----

static uint32_t VL_RTC_PlayEffect_Real(int32_t soundId, const char *filePath, int32_t loop, double pitch, double pan,
                                       double gain, int32_t publish, int32_t startPos)
{
    // The path's text is left out of this log line; the label filePath: is followed directly by
    // the loop value.
    RTC_LOG_INF("VL_RTC_PlayEffect interface called, soundId:%d,filePath:,loop:%d,pitch:%f,pan:%f,gain:%f,"
                "publish:%d,startPos:%d",
                soundId, loop, pitch, pan, gain, publish, startPos);
    size_t pathLen = 0;
    // The limit here is smaller than for the path-only messages, because the play parameters share
    // the payload with the path. A path accepted by preload may therefore be too long for play.
    const uint32_t check = CheckPathLen(__func__, filePath, kMaxEffectPathLen, &pathLen);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // The path and its length go to the helper separately, and the lambda fills only the numeric
    // fields. The size must be computed from the checked pathLen, which is what keeps it within
    // the payload limit.
    return PostAudioPathPayload<RtcPlayEffectParam>(
        __func__, "RtcPlayEffectParam", RTC_SERVICE_MSG_PLAY_EFFECT, filePath, pathLen,
        RTC_API_PLAY_EFFECT_PARAM_LEN(pathLen), [&](RtcPlayEffectParam &param) {
            // The numbers are stored as given, without range checks at this point. Pitch, pan and
            // gain keep double precision here, unlike in the trace. A field added to
            // RtcPlayEffectParam needs its own assignment in this lambda.
            param.soundId = soundId;
            param.loop = loop;
            param.pitch = pitch;
            param.pan = pan;
            param.gain = gain;
            param.publish = publish;
            param.startPos = startPos;
        });
}

uint32_t VL_RTC_PlayEffect(int32_t soundId, const char *filePath, int32_t loop, double pitch, double pan, double gain,
                           int32_t publish, int32_t startPos)
{
    return RtcApiCall(
        __func__,
        [&] {
            return Struct("soundId", Num(soundId), "filePath", Text(filePath), "loop", Num(loop), "(GIX_FLOAT)pitch",
                          Float(pitch), "(GIX_FLOAT)pan", Float(pan), "(GIX_FLOAT)gain", Float(gain), "publish",
                          Num(publish), "startPos", Num(startPos));
        },
        [&] { return VL_RTC_PlayEffect_Real(soundId, filePath, loop, pitch, pan, gain, publish, startPos); });
}

static uint32_t VL_RTC_StopEffect_Real(int32_t soundId)
{
    RTC_LOG_INF("VL_RTC_StopEffect interface called, soundId:%d", soundId);
    // The id is not compared with any list of known sounds here; this layer keeps no record of
    // them and posts the request for whatever id it gets.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_STOP_EFFECT, static_cast<uint32_t>(soundId), 0, 0, nullptr, 0);
}

uint32_t VL_RTC_StopEffect(int32_t soundId)
{
    return RtcApiCall(
        __func__, [&] { return Struct("soundId", Num(soundId)); }, [&] { return VL_RTC_StopEffect_Real(soundId); });
}

static uint32_t VL_RTC_StopAllEffects_Real(void)
{
    RTC_LOG_INF("VL_RTC_StopAllEffects interface called");
    // Stopping all is a message of its own with zero parameters, not a special sound id, so id 0
    // stays usable in VL_RTC_StopEffect.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_STOP_ALL_EFFECTS, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_StopAllEffects(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_StopAllEffects_Real(); });
}

static uint32_t VL_RTC_PreloadEffect_Real(int32_t soundId, const char *filePath)
{
    RTC_LOG_INF("VL_RTC_PreloadEffect interface called, soundId:%d,filePath:", soundId);
    // The path is checked only inside PostPathText, so a null or too long one is refused after the
    // call has been logged and before anything is posted.
    return PostPathText(__func__, RTC_SERVICE_MSG_PRELOAD_EFFECT, static_cast<uint32_t>(soundId), filePath);
}

uint32_t VL_RTC_PreloadEffect(int32_t soundId, const char *filePath)
{
    return RtcApiCall(
        __func__, [&] { return Struct("soundId", Num(soundId), "filePath", Text(filePath)); },
        [&] { return VL_RTC_PreloadEffect_Real(soundId, filePath); });
}

static uint32_t VL_RTC_UnloadEffect_Real(int32_t soundId)
{
    RTC_LOG_INF("VL_RTC_UnloadEffect interface called, soundId:%d", soundId);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_UNLOAD_EFFECT, static_cast<uint32_t>(soundId), 0, 0, nullptr, 0);
}

uint32_t VL_RTC_UnloadEffect(int32_t soundId)
{
    return RtcApiCall(
        __func__, [&] { return Struct("soundId", Num(soundId)); },
        [&] { return VL_RTC_UnloadEffect_Real(soundId); });
}

static uint32_t VL_RTC_PauseEffect_Real(int32_t soundId)
{
    RTC_LOG_INF("VL_RTC_PauseEffect interface called, soundId:%d", soundId);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_PAUSE_EFFECT, static_cast<uint32_t>(soundId), 0, 0, nullptr, 0);
}

uint32_t VL_RTC_PauseEffect(int32_t soundId)
{
    return RtcApiCall(
        __func__, [&] { return Struct("soundId", Num(soundId)); }, [&] { return VL_RTC_PauseEffect_Real(soundId); });
}

static uint32_t VL_RTC_PauseAllEffects_Real(void)
{
    RTC_LOG_INF("VL_RTC_PauseAllEffects interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_PAUSE_ALL_EFFECTS, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_PauseAllEffects(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_PauseAllEffects_Real(); });
}

static uint32_t VL_RTC_ResumeEffect_Real(int32_t soundId)
{
    RTC_LOG_INF("VL_RTC_ResumeEffect interface called, soundId:%d", soundId);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_RESUME_EFFECT, static_cast<uint32_t>(soundId), 0, 0, nullptr, 0);
}

uint32_t VL_RTC_ResumeEffect(int32_t soundId)
{
    return RtcApiCall(
        __func__, [&] { return Struct("soundId", Num(soundId)); },
        [&] { return VL_RTC_ResumeEffect_Real(soundId); });
}

static uint32_t VL_RTC_ResumeAllEffects_Real(void)
{
    RTC_LOG_INF("VL_RTC_ResumeAllEffects interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_RESUME_ALL_EFFECTS, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_ResumeAllEffects(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_ResumeAllEffects_Real(); });
}

// ---- Positions and duration ----

static uint32_t VL_RTC_GetEffectCurrentPosition_Real(int32_t soundId, uint32_t *position)
{
    RTC_LOG_INF("VL_RTC_GetEffectCurrentPosition interface called, soundId:%d", soundId);
    if (position == nullptr) {
        RTC_LOG_ERR("invalid param, position is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // The position pointer was checked above because the answer is written through it; the sound
    // id is the only input the message needs.
    return RtcApiSynGetValue(RTC_SERVICE_MSG_GET_EFFECT_CURRENT_POSITION, static_cast<uint32_t>(soundId), nullptr, 0,
                             position);
}

uint32_t VL_RTC_GetEffectCurrentPosition(int32_t soundId, uint32_t *position)
{
    return RtcApiCall(
        __func__, [&] { return Struct("soundId", Num(soundId)); },
        [&] { return VL_RTC_GetEffectCurrentPosition_Real(soundId, position); });
}

static uint32_t VL_RTC_SetEffectPosition_Real(int32_t soundId, int32_t pos)
{
    RTC_LOG_INF("VL_RTC_SetEffectPosition interface called, soundId:%d,pos:%d", soundId, pos);
    // pos is converted like the sound id, so a negative position is not refused here but travels
    // with its bits unchanged.
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_EFFECT_POSITION, static_cast<uint32_t>(soundId),
                                 static_cast<uint32_t>(pos), 0, nullptr, 0);
}

uint32_t VL_RTC_SetEffectPosition(int32_t soundId, int32_t pos)
{
    return RtcApiCall(
        __func__, [&] { return Struct("soundId", Num(soundId), "pos", Num(pos)); },
        [&] { return VL_RTC_SetEffectPosition_Real(soundId, pos); });
}

static uint32_t VL_RTC_GetEffectDuration_Real(const char *filePath, uint32_t *duration)
{
    RTC_LOG_INF("VL_RTC_GetEffectDuration interface called, filePath:");
    // The output pointer is tested before the path, so a call with both null logs only the
    // duration error.
    if (duration == nullptr) {
        RTC_LOG_ERR("invalid param, duration is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    size_t pathLen = 0;
    const uint32_t check = CheckPathLen(__func__, filePath, kMaxPathTextLen, &pathLen);
    if (check != RTC_ERR_CODE_SUCCESS) {
        return check;
    }
    // The duration is asked for by file and not by sound id: the parameter is 0 and the path with
    // its terminator is the payload. An effect therefore needs no id of its own for this request.
    return RtcApiSynGetValue(RTC_SERVICE_MSG_GET_EFFECT_DURATION, 0, filePath, static_cast<uint32_t>(pathLen + 1),
                             duration);
}

uint32_t VL_RTC_GetEffectDuration(const char *filePath, uint32_t *duration)
{
    // Only the path is traced; the duration found is seen by the caller alone, through its
    // pointer.
    return RtcApiCall(
        __func__, [&] { return Struct("filePath", Text(filePath)); },
        [&] { return VL_RTC_GetEffectDuration_Real(filePath, duration); });
}

}  // extern "C"
