// The application of the remembered local media settings to a room.
#include "service/rtc_media_cfg.h"

#include "media_feature/rtc_local_media.h"
#include "support/rtc_hook_table.h"
#include "support/rtc_log.h"

namespace {

// The entries are matched to the struct's fields by position. Ten of the eleven share one
// signature, so two swapped entries would still compile and apply a setting to the wrong feature;
// keep the order of RtcMediaConfigOps.
constexpr RtcMediaConfigOps kFeatureOps = {
    RtcServiceEnableLocalVideo,       RtcServiceMuteLocalAudioStream,
    RtcServiceMuteLocalVideoStream,   RtcServiceSetVideoPaddingImage,
    RtcServiceEnableLocalAudio,       RtcServiceSetVideoBrighten,
    RtcServiceEnableVideoSuperResolution, RtcServiceSetPerfenceSmooth,
    RtcServiceSetLocalViewMirror,     RtcServiceSetLocalViewDisplayMode,
    RtcServiceSetVideoEncoderMirror,
};

// constinit makes the compiler reject any initialisation at run time, so the table is ready before
// the first dynamic initialiser runs.
constinit rtc_service::HookTable<RtcMediaConfigOps> g_ops(kFeatureOps);

}  // namespace

extern "C" {

void RtcMediaConfigSetOps(const RtcMediaConfigOps *ops)
{
    g_ops.Install(ops);
}

uint32_t RtcMediaConfigApply(void)
{
    const RtcMediaConfig &cfg = *RtcMediaConfigGet();
    // The table is looked up once, and all the calls below go through this one reference.
    const RtcMediaConfigOps &ops = *g_ops.Get();
    // ret holds the result of the latest call only; each step overwrites it after logging, so one
    // failure does not affect the next setting.
    uint32_t ret = ops.enableLocalVideo(cfg.localVideoEnabled);
    if (ret != 0) {
        // The cast shows codes as signed numbers: 4294967295 is logged as -1.
        RTC_LOG_ERR("RtcServiceEnableLocalVideo failed, ret: %d", (int32_t)ret);
    }
    ret = ops.muteLocalAudioStream(cfg.localAudioStreamMuted);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMuteLocalAudioStream failed, ret: %d", (int32_t)ret);
    }
    ret = ops.muteLocalVideoStream(cfg.localVideoStreamMuted);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMuteLocalVideoStream failed, ret: %d", (int32_t)ret);
    }
    // The one setting made of two values; path and flag are passed together in a single call.
    ret = ops.setVideoPaddingImage(cfg.paddingImagePath, cfg.paddingImageFlag);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetVideoPaddingImage failed, ret: %d", (int32_t)ret);
    }
    ret = ops.enableLocalAudio(cfg.localAudioEnabled);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceEnableLocalAudio failed, ret: %d", (int32_t)ret);
    }
    ret = ops.setVideoBrighten(cfg.videoBrighten);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetVideoBrighten failed, ret: %d", (int32_t)ret);
    }
    ret = ops.enableVideoSuperResolution(cfg.videoSuperResolution);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceEnableVideoSuperResolution failed, ret: %d", (int32_t)ret);
    }
    ret = ops.setPerfenceSmooth(cfg.preferSmooth);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetPerfenceSmooth failed, ret: %d", (int32_t)ret);
    }
    ret = ops.setLocalViewMirror(cfg.localViewMirror);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetLocalViewMirror failed, ret: %d", (int32_t)ret);
    }
    ret = ops.setLocalViewDisplayMode(cfg.localViewDisplayMode);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetLocalViewDisplayMode failed, ret: %d", (int32_t)ret);
    }
    ret = ops.setVideoEncoderMirror(cfg.videoEncoderMirror);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetVideoEncoderMirror failed, ret: %d", (int32_t)ret);
    }
    // The result is 0 even if every setting failed; failures can be seen in the log alone.
    return 0;
}

}  // extern "C"
