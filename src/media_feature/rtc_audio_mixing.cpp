// Audio mixing: one audio file played into the call by the default media
// player (id -1), its switches, volumes, position and state events.
#include <atomic>

#include "control_base/rtc_api_audio_payloads.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_msg_id.h"
#include "media_ctrl/player/media_player.h"
#include "media_feature/rtc_audio_mixing_volume.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_media_effect_manager.h"
#include "media_feature/rtc_media_mixing.h"
#include "support/rtc_log.h"

namespace {

constexpr int32_t kPlayer = MEDIA_PLAYER_ID_AUDIO_MIXING;
constexpr uint32_t kFailed = 1;

// Set once the default state handler was put on the player; an
// application's handler registered later is never replaced by it.
std::atomic<bool> g_defaultHandlerSet {false};

// Every state event of the audio-mixing player becomes a notify.
void DefaultStateHandler(const MediaPlayerEvent *event)
{
    (void)RtcServiceMsgNotify(RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED, 0, event, sizeof(*event));
}

uint32_t ReplyU64(void *msg, uint32_t msgId, int64_t value)
{
    RtcServiceMsgSendResp(msg, msgId, 0, static_cast<uint32_t>(value), 0, 0, &value, sizeof(value),
                          RTC_SERVICE_MSG_SEND_MODE);
    return 0;
}

uint32_t ReadVolume(int32_t value, int32_t *volume)
{
    if (volume == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (value < 0) {
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    *volume = value;
    return 0;
}

}  // namespace

extern "C" {

uint32_t RtcServiceStartAudioMixing(const void *param)
{
    const auto *p = static_cast<const RtcStartAudioMixingParam *>(param);
    if (p == nullptr) {
        return kFailed;
    }
    if (RtcServiceEnableAudioMixing() != 0) {
        RTC_LOG_ERR("failed to enable audio mixing");
        return kFailed;
    }
    if (MediaPlayerOpen(kPlayer) != 0) {
        RTC_LOG_ERR("failed to open audio mixing media player");
        return kFailed;
    }
    if (!g_defaultHandlerSet.exchange(true)) {
        (void)MediaPlayerRegisterEventHandler(kPlayer, DefaultStateHandler);
    }
    if (MediaPlayerStartAudioMixing(kPlayer) != 0) {
        RTC_LOG_ERR("failed to start audio mixing");
        return kFailed;
    }
    int32_t ret = MediaPlayerStartAudioPlaying(kPlayer, p->filePath, p->publish, p->replace,
                                               static_cast<int32_t>(p->cycle), p->startPos);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceStartAudioMixing fail, ret:%d", ret);
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceStopAudioMixing(void)
{
    if (RtcServiceDisableAudioMixing() != 0) {
        RTC_LOG_ERR("failed to disable audio mixing");
        return kFailed;
    }
    int32_t ret = MediaPlayerStopAudioPlaying(kPlayer);
    if (ret != 0) {
        RTC_LOG_WARN("RtcServiceStopAudioMixing fail, ret:%d", ret);
        return kFailed;
    }
    return 0;
}

uint32_t RtcServicePauseAudioMixing(void)
{
    if (RtcServiceDisableAudioMixing() != 0) {
        RTC_LOG_ERR("failed to disable audio mixing");
        return kFailed;
    }
    int32_t ret = MediaPlayerPauseAudioPlaying(kPlayer);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServicePauseAudioMixing fail, ret:%d", ret);
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceResumeAudioMixing(void)
{
    if (RtcServiceEnableAudioMixing() != 0) {
        RTC_LOG_ERR("failed to enable audio mixing");
        return kFailed;
    }
    int32_t ret = MediaPlayerResumeAudioPlaying(kPlayer);
    if (ret != 0) {
        RTC_LOG_ERR("MediaPlayerResumeAudioPlaying fail, ret:%d", ret);
        return kFailed;
    }
    return 0;
}

uint32_t RtcServicePlayMixingMyself(uint32_t enable)
{
    if (RtcServiceEnableAudioMixing() != 0) {
        RTC_LOG_ERR("failed to enable audio mixing");
        return kFailed;
    }
    int32_t ret = MediaPlayerPlayMixingMyself(kPlayer, static_cast<int32_t>(enable));
    if (ret != 0) {
        RTC_LOG_ERR("MediaPlayerPlayMixingMyself fail, ret:%d", ret);
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceMixingWithMicrophone(uint32_t enable)
{
    if (RtcServiceEnableAudioMixing() != 0) {
        RTC_LOG_ERR("failed to enable audio mixing");
        return kFailed;
    }
    int32_t ret = MediaPlayerMixingWithMicrophone(kPlayer, static_cast<int32_t>(enable));
    if (ret != 0) {
        RTC_LOG_ERR("MediaPlayerMixingWithMicrophone fail, ret:%d", ret);
        return kFailed;
    }
    return 0;
}

uint32_t RtcServiceAdjustAudioMixingVolume(uint32_t volume)
{
    int32_t ret = MediaPlayerAdjustAudioVolume(kPlayer, static_cast<int32_t>(volume));
    if (ret < 0) {
        RTC_LOG_ERR("RtcServiceAdjustAudioMixingVolume fail, ret:%d", ret);
    }
    return static_cast<uint32_t>(ret);
}

uint32_t RtcServiceAdjustAudioMixingPlayoutVolume(uint32_t volume)
{
    int32_t ret = MediaPlayerAdjustAudioPlayoutVolume(kPlayer, static_cast<int32_t>(volume));
    if (ret < 0) {
        RTC_LOG_ERR("RtcServiceAdjustAudioMixingPlayoutVolume fail, ret:%d", ret);
    }
    return static_cast<uint32_t>(ret);
}

uint32_t RtcServiceAdjustAudioMixingPublishVolume(uint32_t volume)
{
    int32_t ret = MediaPlayerAdjustAudioPublishVolume(kPlayer, static_cast<int32_t>(volume));
    if (ret < 0) {
        RTC_LOG_ERR("RtcServiceAdjustAudioMixingPublishVolume fail, ret:%d", ret);
    }
    return static_cast<uint32_t>(ret);
}

uint32_t RtcServiceGetAudioMixingVolume(int32_t *volume)
{
    return ReadVolume(MediaPlayerGetVolume(kPlayer), volume);
}

uint32_t RtcServiceGetAudioMixingPlayoutVolume(int32_t *volume)
{
    return ReadVolume(MediaPlayerGetPlayoutVolume(kPlayer), volume);
}

uint32_t RtcServiceGetAudioMixingPublishVolume(int32_t *volume)
{
    return ReadVolume(MediaPlayerGetPublishVolume(kPlayer), volume);
}

uint32_t RtcServiceGetAudioMixingDuration(void *msg)
{
    return ReplyU64(msg, RTC_SERVICE_MSG_GET_AUDIO_MIXING_DURATION, MediaPlayerGetAudioDuration(kPlayer));
}

uint32_t RtcServiceGetAudioMixingPosition(void *msg)
{
    return ReplyU64(msg, RTC_SERVICE_MSG_GET_AUDIO_MIXING_POSITION, MediaPlayerGetAudioCurrentPosition(kPlayer));
}

uint32_t RtcServiceSetAudioMixingPosition(uint64_t position)
{
    int32_t ret = MediaPlayerSetAudioPosition(kPlayer, static_cast<int64_t>(position));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetAudioMixingPosition fail, ret:%d", ret);
    }
    return static_cast<uint32_t>(ret);
}

uint32_t RtcServiceRegisterAudioMixingStateHandler(void *handler)
{
    g_defaultHandlerSet.store(true);  // a later start keeps the application's handler
    int32_t ret = MediaPlayerRegisterEventHandler(kPlayer, reinterpret_cast<MediaPlayerEventHandler>(handler));
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceRegisterAudioMixingStateHandler fail, ret:%d", ret);
    }
    return static_cast<uint32_t>(ret);
}

void RtcServiceCloseMediaPlayers(void)
{
    MediaPlayerCloseAll();
    RtcMediaEffectManager::Instance()->Clear();
    g_defaultHandlerSet.store(false);
}

}  // extern "C"
