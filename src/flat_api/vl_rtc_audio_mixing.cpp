// Flat functions of the audio file played into the call (audio mixing):
// start, stop, pause and resume under two sets of names, who hears it and
// whether it mixes with the microphone, its volumes, duration and
// position, and the application's state handler. No room handle: the
// messages go to the main thread with handle -1.
#include <cstring>

#include "control_base/rtc_api_audio_payloads.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/vl_rtc_api.h"
#include "flat_api/rtc_api_audio_payload_post.h"
#include "flat_api/rtc_api_frame.h"
#include "flat_api/rtc_api_mixing_proxy_hooks.h"
#include "flat_api/rtc_api_record_json.h"
#include "flat_api/rtc_api_sync_value.h"

namespace {

using namespace rtc_api;

constexpr uint32_t kMaxMixingVolume = 100;
// Longest path a start message can carry.
constexpr size_t kMaxMixingPathLen = RTC_SERVICE_MSG_MAX_PAYLOAD - RTC_API_START_AUDIO_MIXING_PARAM_LEN(0);

bool IsSwitch(uint32_t value)
{
    return value == 0 || value == 1;
}

}  // namespace

extern "C" {

// ---- Start, stop, pause, resume ----

static uint32_t VL_RTC_StartAudioMixing_Real(const char *filePath, int32_t publish, int32_t replace, int32_t cycle,
                                             int32_t startPos)
{
    RTC_LOG_INF("VL_RTC_StartAudioMixing interface called,filePath:,publish:%u,replace:%u,cycle:%u,startPos:%d",
                static_cast<uint32_t>(publish), static_cast<uint32_t>(replace), static_cast<uint32_t>(cycle),
                startPos);
    if (!IsSwitch(static_cast<uint32_t>(publish)) || !IsSwitch(static_cast<uint32_t>(replace)) || cycle < 0) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (filePath == nullptr) {
        RTC_LOG_ERR("invalid param, filePath is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    RtcRoomHandleLock();
    const RtcRoomHandle joiner = RtcRoomHandleFindJoinerNoLock();
    RtcRoomHandleUnlock();
    if (joiner == RTC_ROOM_HANDLE_NONE) {
        RTC_LOG_INF("VL_RTC_StartAudioMixing role not support");
        return RTC_ERR_CODE_AUDIO_MIXING_ROLE;
    }
    const size_t pathLen = strnlen(filePath, kMaxMixingPathLen + 1);
    if (pathLen > kMaxMixingPathLen) {
        RTC_LOG_ERR("invalid param, filePath is too long!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return PostAudioPathPayload<RtcStartAudioMixingParam>(
        __func__, "RtcStartAudioMixingParam", RTC_SERVICE_MSG_START_AUDIO_MIXING, filePath, pathLen,
        RTC_API_START_AUDIO_MIXING_PARAM_LEN(pathLen), [&](RtcStartAudioMixingParam &param) {
            param.publish = publish;
            param.replace = replace;
            param.cycle = static_cast<uint32_t>(cycle);
            param.startPos = startPos;
        });
}

uint32_t VL_RTC_StartAudioMixing(const char *filePath, int32_t publish, int32_t replace, int32_t cycle,
                                 int32_t startPos)
{
    return RtcApiCall(
        __func__,
        [&] {
            return Struct("filePath", Text(filePath), "publish", Num(publish), "replace", Num(replace), "cycle",
                          Num(cycle), "startPos", Num(startPos));
        },
        [&] { return VL_RTC_StartAudioMixing_Real(filePath, publish, replace, cycle, startPos); });
}

// The audio-file form of the start: the record's path, its play mode as the
// publish switch, its replace switch and cycles, from the beginning.
static uint32_t VL_RTC_StartAudioFile_Real(const RtcStartAudioFileParam *param)
{
    if (param == nullptr) {
        RTC_LOG_ERR("invalid param, startAudioFileParam is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    // A terminated copy: a path that fills the whole field is read no
    // further than the field.
    char path[sizeof(param->fullFilePath) + 1] = {0};
    std::memcpy(path, param->fullFilePath, strnlen(param->fullFilePath, sizeof(param->fullFilePath)));
    return VL_RTC_StartAudioMixing_Real(path, static_cast<int32_t>(param->playMode),
                                        static_cast<int32_t>(param->replace), static_cast<int32_t>(param->cycle), 0);
}

uint32_t VL_RTC_StartAudioFile(const RtcStartAudioFileParam *param)
{
    return RtcApiCall(
        __func__, [&] { return Struct("startAudioFileParam", RtcStartAudioFileParamToJson(param)); },
        [&] { return VL_RTC_StartAudioFile_Real(param); });
}

static uint32_t VL_RTC_StopAudioMixing_Real(void)
{
    RTC_LOG_INF("VL_RTC_StopAudioMixing interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_STOP_AUDIO_MIXING, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_StopAudioMixing(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_StopAudioMixing_Real(); });
}

uint32_t VL_RTC_StopAudioFile(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_StopAudioMixing_Real(); });
}

static uint32_t VL_RTC_PauseAudioMixing_Real(void)
{
    RTC_LOG_INF("VL_RTC_PauseAudioMixing interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_PAUSE_AUDIO_MIXING, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_PauseAudioMixing(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_PauseAudioMixing_Real(); });
}

uint32_t VL_RTC_PauseAudioFile(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_PauseAudioMixing_Real(); });
}

static uint32_t VL_RTC_ResumeAudioMixing_Real(void)
{
    RTC_LOG_INF("VL_RTC_ResumeAudioMixing interface called");
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_RESUME_AUDIO_MIXING, 0, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_ResumeAudioMixing(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_ResumeAudioMixing_Real(); });
}

uint32_t VL_RTC_ResumeAudioFile(void)
{
    return RtcApiCall(
        __func__, [] { return static_cast<RtcJson *>(nullptr); }, [] { return VL_RTC_ResumeAudioMixing_Real(); });
}

// ---- Who hears it, volumes ----

static uint32_t VL_RTC_IsPlayMixMyself_Real(uint32_t myself)
{
    RTC_LOG_INF("VL_RTC_IsPlayMixMyself_Real interface called,myself:%d", static_cast<int32_t>(myself));
    if (!IsSwitch(myself)) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_PLAY_MIXING_MYSELF, myself, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_IsPlayMixMyself(uint32_t myself)
{
    return RtcApiCall(
        __func__, [&] { return Struct("myself", Num(myself)); }, [&] { return VL_RTC_IsPlayMixMyself_Real(myself); });
}

static uint32_t VL_RTC_IsMixWithMicrophone_Real(uint32_t withMic)
{
    RTC_LOG_INF("VL_RTC_IsMixWithMicrophone_Real interface called,withMic:%d", static_cast<int32_t>(withMic));
    if (!IsSwitch(withMic)) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_MIXING_WITH_MICROPHONE, withMic, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_IsMixWithMicrophone(uint32_t withMic)
{
    return RtcApiCall(
        __func__, [&] { return Struct("withMic", Num(withMic)); },
        [&] { return VL_RTC_IsMixWithMicrophone_Real(withMic); });
}

static uint32_t VL_RTC_AdjustAudioMixingVolume_Real(uint32_t volume)
{
    RTC_LOG_INF("VL_RTC_AdjustAudioMixingVolume_Real interface called,volume:%u", volume);
    if (volume > kMaxMixingVolume) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_ADJUST_AUDIO_MIXING_VOLUME, volume, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_AdjustAudioMixingVolume(uint32_t volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volume", Num(volume)); },
        [&] { return VL_RTC_AdjustAudioMixingVolume_Real(volume); });
}

static uint32_t VL_RTC_AdjustAudioMixingPlayoutVolume_Real(uint32_t volume)
{
    RTC_LOG_INF("VL_RTC_AdjustAudioMixingPlayoutVolume_Real interface called,volume:%u", volume);
    if (volume > kMaxMixingVolume) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_ADJUST_AUDIO_MIXING_PLAYOUT_VOLUME, volume, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_AdjustAudioMixingPlayoutVolume(uint32_t volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volume", Num(volume)); },
        [&] { return VL_RTC_AdjustAudioMixingPlayoutVolume_Real(volume); });
}

static uint32_t VL_RTC_AdjustAudioMixingPublishVolume_Real(uint32_t volume)
{
    RTC_LOG_INF("VL_RTC_AdjustAudioMixingPublishVolume_Real interface called,volume:%u", volume);
    if (volume > kMaxMixingVolume) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_ADJUST_AUDIO_MIXING_PUBLISH_VOLUME, volume, 0, 0, nullptr, 0);
}

uint32_t VL_RTC_AdjustAudioMixingPublishVolume(uint32_t volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volume", Num(volume)); },
        [&] { return VL_RTC_AdjustAudioMixingPublishVolume_Real(volume); });
}

// The three volume getters read the player on the caller's thread.

static uint32_t VL_RTC_GetAudioMixingVolume_Real(int32_t *volume)
{
    RTC_LOG_INF("VL_RTC_GetAudioMixingVolume interface called");
    if (volume == nullptr) {
        RTC_LOG_ERR("invalid param, volume is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcApiHookGetAudioMixingVolume(volume);
}

uint32_t VL_RTC_GetAudioMixingVolume(int32_t *volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volume", Addr(volume)); },
        [&] { return VL_RTC_GetAudioMixingVolume_Real(volume); });
}

static uint32_t VL_RTC_GetAudioMixingPlayoutVolume_Real(int32_t *volume)
{
    RTC_LOG_INF("VL_RTC_GetAudioMixingPlayoutVolume_Real interface called");
    if (volume == nullptr) {
        RTC_LOG_ERR("invalid param, volume is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcApiHookGetAudioMixingPlayoutVolume(volume);
}

uint32_t VL_RTC_GetAudioMixingPlayoutVolume(int32_t *volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volume", Addr(volume)); },
        [&] { return VL_RTC_GetAudioMixingPlayoutVolume_Real(volume); });
}

static uint32_t VL_RTC_GetAudioMixingPublishVolume_Real(int32_t *volume)
{
    RTC_LOG_INF("VL_RTC_GetAudioMixingPublishVolume_Real interface called");
    if (volume == nullptr) {
        RTC_LOG_ERR("invalid param, volume is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcApiHookGetAudioMixingPublishVolume(volume);
}

uint32_t VL_RTC_GetAudioMixingPublishVolume(int32_t *volume)
{
    return RtcApiCall(
        __func__, [&] { return Struct("volume", Addr(volume)); },
        [&] { return VL_RTC_GetAudioMixingPublishVolume_Real(volume); });
}

// ---- Duration, position, state handler ----

static uint32_t VL_RTC_GetAudioMixingDuration_Real(uint64_t *duration)
{
    RTC_LOG_INF("VL_RTC_GetAudioMixingDuration interface called");
    if (duration == nullptr) {
        RTC_LOG_ERR("invalid param, duration is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcApiSynGetValue(RTC_SERVICE_MSG_GET_AUDIO_MIXING_DURATION, 0, nullptr, 0, duration);
}

uint32_t VL_RTC_GetAudioMixingDuration(uint64_t *duration)
{
    return RtcApiCall(
        __func__, [&] { return Struct("duration", Addr(duration)); },
        [&] { return VL_RTC_GetAudioMixingDuration_Real(duration); });
}

static uint32_t VL_RTC_GetAudioMixingCurrentPosition_Real(uint64_t *position)
{
    RTC_LOG_INF("VL_RTC_GetAudioMixingCurrentPosition interface called");
    if (position == nullptr) {
        RTC_LOG_ERR("invalid param, position is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return RtcApiSynGetValue(RTC_SERVICE_MSG_GET_AUDIO_MIXING_POSITION, 0, nullptr, 0, position);
}

uint32_t VL_RTC_GetAudioMixingCurrentPosition(uint64_t *position)
{
    return RtcApiCall(
        __func__, [&] { return Struct("position", Addr(position)); },
        [&] { return VL_RTC_GetAudioMixingCurrentPosition_Real(position); });
}

static uint32_t VL_RTC_SetAudioMixingPosition_Real(uint64_t position)
{
    RTC_LOG_INF("VL_RTC_SetAudioMixingPosition interface called,position:%u", static_cast<uint32_t>(position));
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SET_AUDIO_MIXING_POSITION, static_cast<uint32_t>(position),
                                 static_cast<uint32_t>(position >> 32), 0, nullptr, 0);
}

uint32_t VL_RTC_SetAudioMixingPosition(uint64_t position)
{
    return RtcApiCall(
        __func__, [&] { return Struct("position", Num64(position)); },
        [&] { return VL_RTC_SetAudioMixingPosition_Real(position); });
}

static uint32_t VL_RTC_RegisterAudioMixingStateHandler_Real(void *handler)
{
    RTC_LOG_INF("VL_RTC_RegisterAudioMixingStateHandler interface called,handler:%p", handler);
    if (handler == nullptr) {
        RTC_LOG_ERR("invalid param, handler is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const uint64_t address = reinterpret_cast<uintptr_t>(handler);
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_REGISTER_AUDIO_MIXING_STATE_HANDLER, 0, 0, 0, &address,
                                 sizeof(address));
}

uint32_t VL_RTC_RegisterAudioMixingStateHandler(void *handler)
{
    return RtcApiCall(
        __func__, [&] { return Struct("handler", Addr(handler)); },
        [&] { return VL_RTC_RegisterAudioMixingStateHandler_Real(handler); });
}

}  // extern "C"
