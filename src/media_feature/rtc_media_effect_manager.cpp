// The sound effects' book and the player calls behind each effect.
#include "media_feature/rtc_media_effect_manager.h"

#include <new>
#include <vector>

#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_msg_id.h"
#include "media_ctrl/player/media_player.h"
#include "media_feature/rtc_media_mixing.h"
#include "support/rtc_log.h"

namespace {

std::atomic<RtcMediaEffectManager *> g_manager {nullptr};
std::mutex g_managerCreation;

// Events of every effect's player: a finished effect is reported to the
// application; an opened one gets its volume again.
void EffectsEventHandler(const MediaPlayerEvent *event)
{
    if (event->state == MEDIA_PLAYER_EVENT_FINISHED) {
        (void)RtcServiceMsgNotify(RTC_NOTIFY_AUDIO_CLIP_FINISHED, 0, event, sizeof(*event));
    } else if (event->state == MEDIA_PLAYER_EVENT_OPENED) {
        (void)RtcServiceResetEffectVolume(event->playerId);
    }
}

// Stops the effect's player and closes it, so that no decode thread stays
// behind for an effect that no longer plays. An effect that finished on its
// own has a stopped player, which is closed all the same.
int32_t StopAndClose(int32_t soundId)
{
    int32_t ret = MediaPlayerStopAudioPlaying(soundId);
    if (ret != 0 && GetPlayerCurrentState(soundId) != MEDIA_PLAYER_STOP) {
        return ret;
    }
    (void)MediaPlayerClose(soundId);
    return 0;
}

}  // namespace

RtcMediaEffectManager *RtcMediaEffectManager::Instance()
{
    RtcMediaEffectManager *manager = g_manager.load();
    if (manager != nullptr) {
        return manager;
    }
    std::lock_guard<std::mutex> lock(g_managerCreation);
    manager = g_manager.load();
    if (manager == nullptr) {
        manager = new RtcMediaEffectManager();
        g_manager.store(manager);
    }
    return manager;
}

int32_t RtcMediaEffectManager::Play(const RtcPlayEffectParam *param)
{
    int32_t id = param->soundId;
    if (MediaPlayerOpen(id) != 0) {
        RTC_LOG_ERR("failed to open audio mixing media player, id %d", id);
        return -1;
    }
    (void)MediaPlayerRegisterEventHandler(id, EffectsEventHandler);
    if (MediaPlayerStartAudioMixing(id) != 0) {
        RTC_LOG_ERR("MediaPlayerStartAudioMixing fail, id:%d", id);
        return -1;
    }
    int32_t ret = MediaPlayerStartAudioPlaying(id, param->filePath, param->publish, 0, param->loop, param->startPos);
    if (ret != 0) {
        RTC_LOG_ERR("MediaPlayerStartAudioPlaying fail, id:%d ret:%d", id, ret);
        return -1;
    }
    auto gain = static_cast<int32_t>(param->gain);
    ret = MediaPlayerAdjustAudioVolume(id, gain);
    if (ret != 0) {
        RTC_LOG_ERR("MediaPlayerAdjustAudioVolume fail, id:%d ret:%d, try again later", id, ret);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    playing_.insert(id);
    volumes_[id] = gain;
    return 0;
}

int32_t RtcMediaEffectManager::Stop(int32_t soundId)
{
    int32_t ret = StopAndClose(soundId);
    if (ret != 0) {
        RTC_LOG_ERR("MediaPlayerStopAudioPlaying fail, id:%d ret:%d", soundId, ret);
        return ret;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    volumes_.erase(soundId);
    if (playing_.erase(soundId) == 0 && paused_.erase(soundId) == 0) {
        RTC_LOG_WARN("soundId:%d not exist", soundId);
    }
    return 0;
}

int32_t RtcMediaEffectManager::Stop()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::set<int32_t> *set : {&playing_, &paused_}) {
        std::vector<int32_t> ids(set->begin(), set->end());
        for (int32_t id : ids) {
            if (StopAndClose(id) != 0) {
                RTC_LOG_ERR("MediaPlayerStopAudioPlaying fail, id:%d", id);
                return -1;
            }
            volumes_.erase(id);
            set->erase(id);
        }
    }
    return 0;
}

int32_t RtcMediaEffectManager::Pause(int32_t soundId)
{
    int32_t ret = MediaPlayerPauseAudioPlaying(soundId);
    if (ret != 0) {
        RTC_LOG_ERR("MediaPlayerPauseAudioPlaying fail, id:%d ret:%d", soundId, ret);
        return ret;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (playing_.erase(soundId) != 0) {
        paused_.insert(soundId);
    } else {
        RTC_LOG_WARN("soundId:%d not exist", soundId);
    }
    return 0;
}

int32_t RtcMediaEffectManager::Pause()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int32_t> ids(playing_.begin(), playing_.end());
    for (int32_t id : ids) {
        if (MediaPlayerPauseAudioPlaying(id) != 0) {
            RTC_LOG_ERR("MediaPlayerPauseAudioPlaying fail, id:%d", id);
            return -1;
        }
        playing_.erase(id);
        paused_.insert(id);
    }
    return 0;
}

int32_t RtcMediaEffectManager::Resume(int32_t soundId)
{
    int32_t ret = MediaPlayerResumeAudioPlaying(soundId);
    if (ret != 0) {
        RTC_LOG_ERR("MediaPlayerResumeAudioPlaying fail, id:%d ret:%d", soundId, ret);
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused_.erase(soundId) != 0) {
        playing_.insert(soundId);
    } else {
        RTC_LOG_WARN("soundId:%d not exist", soundId);
    }
    return 0;
}

int32_t RtcMediaEffectManager::Resume()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int32_t> ids(paused_.begin(), paused_.end());
    for (int32_t id : ids) {
        if (MediaPlayerResumeAudioPlaying(id) != 0) {
            RTC_LOG_ERR("MediaPlayerResumeAudioPlaying fail, id:%d", id);
            return -1;
        }
        paused_.erase(id);
        playing_.insert(id);
    }
    return 0;
}

int32_t RtcMediaEffectManager::GetVolume(int32_t soundId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = volumes_.find(soundId);
    if (it == volumes_.end()) {
        RTC_LOG_ERR("soundId %d not found", soundId);
        return -1;
    }
    return it->second;
}

int32_t RtcMediaEffectManager::ApplyVolume(int32_t soundId, int32_t own, int32_t effects)
{
    int32_t ret = MediaPlayerAdjustAudioVolume(soundId, own * effects / 100);
    if (ret < 0) {
        RTC_LOG_ERR("MediaPlayerAdjustAudioVolume fail, soundId %d ret %d", soundId, ret);
        return -1;
    }
    return 0;
}

int32_t RtcMediaEffectManager::SetVolume(int32_t volume)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::set<int32_t> *set : {&playing_, &paused_}) {
        for (int32_t id : *set) {
            auto it = volumes_.find(id);
            if (it == volumes_.end()) {
                RTC_LOG_ERR("soundId %d not found", id);
                continue;
            }
            if (ApplyVolume(id, it->second, volume) != 0) {
                return -1;
            }
        }
    }
    effectsVolume_.store(volume);
    return 0;
}

int32_t RtcMediaEffectManager::SetVolume(int32_t soundId, int32_t volume)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = volumes_.find(soundId);
    if (it == volumes_.end()) {
        RTC_LOG_ERR("soundId %d not found", soundId);
        return -1;
    }
    it->second = volume;
    return ApplyVolume(soundId, volume, effectsVolume_.load());
}

int32_t RtcMediaEffectManager::ResetVolume(int32_t soundId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = volumes_.find(soundId);
    if (it == volumes_.end()) {
        return -1;
    }
    return ApplyVolume(soundId, it->second, effectsVolume_.load());
}

int32_t RtcMediaEffectManager::GetPosition(int32_t soundId)
{
    int64_t position = MediaPlayerGetAudioCurrentPosition(soundId);
    if (position < 0) {
        RTC_LOG_ERR("MediaPlayerGetAudioCurrentPosition fail, id:%d ret:%d", soundId, static_cast<int32_t>(position));
        return -1;
    }
    return static_cast<int32_t>(position);
}

int32_t RtcMediaEffectManager::SetPosition(int32_t soundId, int32_t position)
{
    int32_t ret = MediaPlayerSetAudioPosition(soundId, position);
    if (ret < 0) {
        RTC_LOG_ERR("MediaPlayerSetAudioPosition fail, id:%d ret:%d", soundId, ret);
        return -1;
    }
    return ret;
}

uint32_t RtcMediaEffectManager::PlayingCount()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(playing_.size());
}

void RtcMediaEffectManager::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    playing_.clear();
    paused_.clear();
    volumes_.clear();
}

extern "C" int32_t RtcServiceResetEffectVolume(int32_t soundId)
{
    return RtcMediaEffectManager::Instance()->ResetVolume(soundId);
}
