// The service handlers of the sound effects.
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "media_ctrl/player/media_player.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_media_effect_manager.h"
#include "media_feature/rtc_media_mixing.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kFailed = static_cast<uint32_t>(-1);

RtcMediaEffectManager &Effects()
{
    return *RtcMediaEffectManager::Instance();
}

void ReplyI32(void *msg, uint32_t msgId, int32_t value)
{
    RtcServiceMsgSendResp(msg, msgId, 0, static_cast<uint32_t>(value), 0, 0, &value, sizeof(value),
                          RTC_SERVICE_MSG_SEND_MODE);
}

// Effects mixing goes off once no effect plays any more.
uint32_t DisableMixingWhenIdle()
{
    if (Effects().PlayingCount() == 0 && RtcServiceDisableEffectsMixing() != 0) {
        RTC_LOG_ERR("Failed to disable effects mixing");
        return kFailed;
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcServiceGetEffectsVolume(void *msg)
{
    ReplyI32(msg, RTC_SERVICE_MSG_GET_EFFECTS_VOLUME, Effects().GetEffectsVolume());
    return 0;
}

uint32_t RtcServiceSetEffectsVolume(uint32_t volume)
{
    int32_t ret = Effects().SetVolume(static_cast<int32_t>(volume));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetEffectsVolume fail, ret:%d", ret);
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceGetVolumeOfEffect(uint32_t soundId, void *msg)
{
    ReplyI32(msg, RTC_SERVICE_MSG_GET_VOLUME_OF_EFFECT, Effects().GetVolume(static_cast<int32_t>(soundId)));
    return 0;
}

uint32_t RtcServiceSetVolumeOfEffect(uint32_t soundId, uint32_t volume)
{
    int32_t ret = Effects().SetVolume(static_cast<int32_t>(soundId), static_cast<int32_t>(volume));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetVolumeOfEffect fail, id:%d ret:%d", static_cast<int32_t>(soundId), ret);
        return kFailed;
    }
    return 0;
}

uint32_t RtcServicePlayEffect(const void *param)
{
    const auto *p = static_cast<const RtcPlayEffectParam *>(param);
    if (p == nullptr) {
        return kFailed;
    }
    if (RtcServiceEnableEffectsMixing() != 0) {
        RTC_LOG_ERR("Failed to enable effects mixing");
        return kFailed;
    }
    if (Effects().Play(p) != 0) {
        RTC_LOG_ERR("Failed to play effect, id:%d", p->soundId);
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceStopEffect(uint32_t soundId)
{
    if (Effects().Stop(static_cast<int32_t>(soundId)) != 0) {
        RTC_LOG_ERR("Failed to stop effect, id:%d", static_cast<int32_t>(soundId));
        return kFailed;
    }
    return DisableMixingWhenIdle();
}

uint32_t RtcServiceStopAllEffects(void)
{
    if (RtcServiceDisableEffectsMixing() != 0) {
        RTC_LOG_ERR("Failed to disable effects mixing");
        return kFailed;
    }
    if (Effects().Stop() != 0) {
        RTC_LOG_ERR("Failed to stop all effects");
        return kFailed;
    }
    return 0;
}

uint32_t RtcServicePreloadEffect(uint32_t, const char *)
{
    RTC_LOG_INF("RtcServicePreloadEffect unsupprted");
    return 0;
}

uint32_t RtcServiceUnloadEffect(uint32_t)
{
    RTC_LOG_INF("RtcServiceUnloadEffect unsupprted");
    return 0;
}

uint32_t RtcServicePauseEffect(uint32_t soundId)
{
    if (Effects().Pause(static_cast<int32_t>(soundId)) != 0) {
        RTC_LOG_ERR("Failed to pause effect, id:%d", static_cast<int32_t>(soundId));
        return kFailed;
    }
    return DisableMixingWhenIdle();
}

uint32_t RtcServicePauseAllEffects(void)
{
    if (RtcServiceDisableEffectsMixing() != 0) {
        RTC_LOG_ERR("Failed to disable effects mixing");
        return kFailed;
    }
    if (Effects().Pause() != 0) {
        RTC_LOG_ERR("Failed to pause all effects");
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceResumeEffect(uint32_t soundId)
{
    if (RtcServiceEnableEffectsMixing() != 0) {
        RTC_LOG_ERR("Failed to enable effects mixing");
        return kFailed;
    }
    if (Effects().Resume(static_cast<int32_t>(soundId)) != 0) {
        RTC_LOG_ERR("Failed to resume effect, id:%d", static_cast<int32_t>(soundId));
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceResumeAllEffects(void)
{
    if (RtcServiceEnableEffectsMixing() != 0) {
        RTC_LOG_ERR("Failed to enable effects mixing");
        return kFailed;
    }
    if (Effects().Resume() != 0) {
        RTC_LOG_ERR("Failed to resum all effects");
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceGetEffectCurrentPosition(uint32_t soundId, void *msg)
{
    ReplyI32(msg, RTC_SERVICE_MSG_GET_EFFECT_CURRENT_POSITION, Effects().GetPosition(static_cast<int32_t>(soundId)));
    return 0;
}

uint32_t RtcServiceSetEffectPosition(uint32_t soundId, uint32_t positionMs)
{
    int32_t ret = Effects().SetPosition(static_cast<int32_t>(soundId), static_cast<int32_t>(positionMs));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetEffectPosition fail, id:%d ret:%d", static_cast<int32_t>(soundId), ret);
        return kFailed;
    }
    return 0;
}

// The duration of a file, read by the probe player (left open for the next
// query). The reply carries the duration or a negative value.
uint32_t RtcServiceGetEffectDuration(const char *path, void *msg)
{
    constexpr int32_t probe = MEDIA_PLAYER_ID_DURATION_PROBE;
    if (MediaPlayerOpen(probe) != 0) {
        RTC_LOG_ERR("failed to open audio mixing media player, id %x", probe);
        ReplyI32(msg, RTC_SERVICE_MSG_GET_EFFECT_DURATION, -1);
        return kFailed;
    }
    int32_t ret = MediaPlayerOpenAudioFile(probe, path);
    if (ret != 0) {
        RTC_LOG_ERR("MediaPlayerOpenAudioFile fail, id:%x ret:%d", probe, ret);
        ReplyI32(msg, RTC_SERVICE_MSG_GET_EFFECT_DURATION, -1);
        return kFailed;
    }
    int64_t duration = MediaPlayerGetAudioDuration(probe);
    if (duration < 0) {
        RTC_LOG_ERR("MediaPlayerGetAudioDuration fail, id:%x ret:%d", probe, static_cast<int32_t>(duration));
        ReplyI32(msg, RTC_SERVICE_MSG_GET_EFFECT_DURATION, static_cast<int32_t>(duration));
        return kFailed;
    }
    ReplyI32(msg, RTC_SERVICE_MSG_GET_EFFECT_DURATION, static_cast<int32_t>(duration));
    return 0;
}

}  // extern "C"
