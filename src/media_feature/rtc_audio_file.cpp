// The audio file played by the media layer's own file player, used for
// audio mixing when the default media player is not available. One file at
// a time: idle, playing or paused, kept in the global configuration.
#include "control_base/rtc_api_audio_payloads.h"
#include "control_base/rtc_global_cfg.h"
#include "media_ctrl/device/media_ctrl_audio_file.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "support/rtc_log.h"

namespace {

constexpr uint32_t kFailed = 1;
constexpr uint32_t kIdle = 0;
constexpr uint32_t kPlaying = 1;
constexpr uint32_t kPaused = 2;

// The configuration when the file is in one of the wanted states (a mask
// of 1 << state), else null after logging the refusal.
RtcServiceGlobalCfg *FileInState(uint32_t wanted, const char *refusal)
{
    RtcServiceGlobalCfg *cfg = RtcConfigGetGlobalCfg();
    if (cfg == nullptr) {
        return nullptr;
    }
    if ((wanted & (1U << cfg->audioFileState)) == 0) {
        RTC_LOG_ERR(refusal, cfg->audioFileState);
        return nullptr;
    }
    return cfg;
}

}  // namespace

extern "C" {

uint32_t RtcServiceStartAudioFile(const void *param)
{
    const auto *p = static_cast<const RtcStartAudioMixingParam *>(param);
    RtcServiceGlobalCfg *cfg = FileInState(1U << kIdle, "audio play status is not idle, status:%u");
    if (p == nullptr || cfg == nullptr) {
        return kFailed;
    }
    int32_t index = 0;
    uint32_t ret = MediaCtrlStartAudioFile(p->filePath, static_cast<uint32_t>(p->publish), p->cycle, &index);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlStartAudioFile fail, Ret:%u", ret);
        return kFailed;
    }
    cfg->audioFilePlayerId = static_cast<uint32_t>(index);
    cfg->audioFileState = kPlaying;
    return 0;
}

uint32_t RtcServiceStopAudioFile(void)
{
    RtcServiceGlobalCfg *cfg = FileInState((1U << kPlaying) | (1U << kPaused), "audio play status is idle");
    if (cfg == nullptr) {
        return kFailed;
    }
    uint32_t ret = MediaCtrlStopAudioFile(static_cast<int32_t>(cfg->audioFilePlayerId));
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlStopAudioFile fail, Ret:%u", ret);
        return kFailed;
    }
    cfg->audioFilePlayerId = 0;
    cfg->audioFileState = kIdle;
    return 0;
}

uint32_t RtcServicePauseAudioFile(void)
{
    RtcServiceGlobalCfg *cfg = FileInState(1U << kPlaying, "audio play status is not start, status:%u");
    if (cfg == nullptr) {
        return kFailed;
    }
    uint32_t ret = MediaCtrlPauseAudioFile(static_cast<int32_t>(cfg->audioFilePlayerId));
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlPauseAudioFile fail, Ret:%u", ret);
        return kFailed;
    }
    cfg->audioFileState = kPaused;
    return 0;
}

uint32_t RtcServiceResumeAudioFile(void)
{
    RtcServiceGlobalCfg *cfg = FileInState(1U << kPaused, "audio play status is not pause, status:%u");
    if (cfg == nullptr) {
        return kFailed;
    }
    uint32_t ret = MediaCtrlResumeAudioFile(static_cast<int32_t>(cfg->audioFilePlayerId));
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlResumeAudioFile fail, Ret:%u", ret);
        return kFailed;
    }
    cfg->audioFileState = kPlaying;
    return 0;
}

uint32_t RtcServiceAudioFilePlayFin(uint32_t value)
{
    RtcServiceGlobalCfg *cfg = FileInState((1U << kPlaying) | (1U << kPaused), "audio play status is idle");
    if (cfg == nullptr) {
        return kFailed;
    }
    if (cfg->audioFilePlayerId != value) {
        RTC_LOG_ERR("playIndex:%d is not play", static_cast<int32_t>(value));
        return kFailed;
    }
    cfg->audioFilePlayerId = 0;
    cfg->audioFileState = kIdle;
    return 0;
}

}  // extern "C"
