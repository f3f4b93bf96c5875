/* The process-wide book of sound effects: which effects play or are
 * paused, their own volumes and the effects volume on top of them. Each
 * effect is played by the media player whose id is its sound id. */
#ifndef DODADA_MEDIA_FEATURE_RTC_MEDIA_EFFECT_MANAGER_H
#define DODADA_MEDIA_FEATURE_RTC_MEDIA_EFFECT_MANAGER_H

#include <stdint.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "control_base/rtc_api_audio_payloads.h"

class RtcMediaEffectManager {
public:
    /* The one instance, made on first use. */
    static RtcMediaEffectManager *Instance();
    virtual ~RtcMediaEffectManager() = default;

    int32_t Play(const RtcPlayEffectParam *param);
    int32_t Stop(int32_t soundId);
    int32_t Stop();
    int32_t Pause(int32_t soundId);
    int32_t Pause();
    int32_t Resume(int32_t soundId);
    int32_t Resume();
    int32_t GetVolume(int32_t soundId);
    int32_t SetVolume(int32_t volume);
    int32_t SetVolume(int32_t soundId, int32_t volume);
    int32_t GetPosition(int32_t soundId);
    int32_t SetPosition(int32_t soundId, int32_t position);
    int32_t GetEffectsVolume() const { return effectsVolume_.load(); }
    int32_t ResetVolume(int32_t soundId);
    uint32_t PlayingCount();
    /* Forgets every effect (their players were closed); the effects volume
     * stays. */
    void Clear();

private:
    RtcMediaEffectManager() = default;
    int32_t ApplyVolume(int32_t soundId, int32_t own, int32_t effects);

    std::atomic<int32_t> effectsVolume_ {100};
    std::mutex mutex_;
    std::set<int32_t> playing_;
    std::set<int32_t> paused_;
    std::map<int32_t, int32_t> volumes_;
};

#endif
