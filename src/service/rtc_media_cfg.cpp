// The remembered local media settings and their application to a room.
#include "service/rtc_media_cfg.h"

#include "media_feature/rtc_local_media.h"
#include "support/rtc_hook_pick.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

RtcMediaConfig g_rtcMediaConfig = {};

constexpr RtcMediaConfigOps kFeatureOps = {
    RtcServiceEnableLocalVideo,       RtcServiceMuteLocalAudioStream,
    RtcServiceMuteLocalVideoStream,   RtcServiceSetVideoPaddingImage,
    RtcServiceEnableLocalAudio,       RtcServiceSetVideoBrighten,
    RtcServiceEnableVideoSuperResolution, RtcServiceSetPerfenceSmooth,
    RtcServiceSetLocalViewMirror,     RtcServiceSetLocalViewDisplayMode,
    RtcServiceSetVideoEncoderMirror,
};

RtcMediaConfigOps g_ops = kFeatureOps;

using rtc_service::Pick;

}  // namespace

extern "C" {

void RtcMediaConfigSetOps(const RtcMediaConfigOps *ops)
{
    if (ops == nullptr) {
        g_ops = kFeatureOps;
        return;
    }
    g_ops.enableLocalVideo = Pick(ops->enableLocalVideo, kFeatureOps.enableLocalVideo);
    g_ops.muteLocalAudioStream = Pick(ops->muteLocalAudioStream, kFeatureOps.muteLocalAudioStream);
    g_ops.muteLocalVideoStream = Pick(ops->muteLocalVideoStream, kFeatureOps.muteLocalVideoStream);
    g_ops.setVideoPaddingImage = Pick(ops->setVideoPaddingImage, kFeatureOps.setVideoPaddingImage);
    g_ops.enableLocalAudio = Pick(ops->enableLocalAudio, kFeatureOps.enableLocalAudio);
    g_ops.setVideoBrighten = Pick(ops->setVideoBrighten, kFeatureOps.setVideoBrighten);
    g_ops.enableVideoSuperResolution = Pick(ops->enableVideoSuperResolution, kFeatureOps.enableVideoSuperResolution);
    g_ops.setPerfenceSmooth = Pick(ops->setPerfenceSmooth, kFeatureOps.setPerfenceSmooth);
    g_ops.setLocalViewMirror = Pick(ops->setLocalViewMirror, kFeatureOps.setLocalViewMirror);
    g_ops.setLocalViewDisplayMode = Pick(ops->setLocalViewDisplayMode, kFeatureOps.setLocalViewDisplayMode);
    g_ops.setVideoEncoderMirror = Pick(ops->setVideoEncoderMirror, kFeatureOps.setVideoEncoderMirror);
}

void RtcMediaConfigReset(void)
{
    RtcMediaConfig &cfg = g_rtcMediaConfig;
    (void)memset_s(&cfg, sizeof(cfg), 0, sizeof(cfg));
    cfg.localVideoEnabled = 1;
    cfg.localAudioEnabled = 1;
    cfg.localViewDisplayMode = 1;
}

void RtcMediaConfigClear(void)
{
    (void)memset_s(&g_rtcMediaConfig, sizeof(g_rtcMediaConfig), 0, sizeof(g_rtcMediaConfig));
}

RtcMediaConfig *RtcMediaConfigGet(void)
{
    return &g_rtcMediaConfig;
}

uint32_t RtcMediaConfigApply(void)
{
    const RtcMediaConfig &cfg = g_rtcMediaConfig;
    uint32_t ret = g_ops.enableLocalVideo(cfg.localVideoEnabled);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceEnableLocalVideo failed, ret: %d", (int32_t)ret);
    }
    ret = g_ops.muteLocalAudioStream(cfg.localAudioStreamMuted);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMuteLocalAudioStream failed, ret: %d", (int32_t)ret);
    }
    ret = g_ops.muteLocalVideoStream(cfg.localVideoStreamMuted);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceMuteLocalVideoStream failed, ret: %d", (int32_t)ret);
    }
    ret = g_ops.setVideoPaddingImage(cfg.paddingImagePath, cfg.paddingImageFlag);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetVideoPaddingImage failed, ret: %d", (int32_t)ret);
    }
    ret = g_ops.enableLocalAudio(cfg.localAudioEnabled);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceEnableLocalAudio failed, ret: %d", (int32_t)ret);
    }
    ret = g_ops.setVideoBrighten(cfg.videoBrighten);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetVideoBrighten failed, ret: %d", (int32_t)ret);
    }
    ret = g_ops.enableVideoSuperResolution(cfg.videoSuperResolution);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceEnableVideoSuperResolution failed, ret: %d", (int32_t)ret);
    }
    ret = g_ops.setPerfenceSmooth(cfg.preferSmooth);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetPerfenceSmooth failed, ret: %d", (int32_t)ret);
    }
    ret = g_ops.setLocalViewMirror(cfg.localViewMirror);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetLocalViewMirror failed, ret: %d", (int32_t)ret);
    }
    ret = g_ops.setLocalViewDisplayMode(cfg.localViewDisplayMode);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetLocalViewDisplayMode failed, ret: %d", (int32_t)ret);
    }
    ret = g_ops.setVideoEncoderMirror(cfg.videoEncoderMirror);
    if (ret != 0) {
        RTC_LOG_ERR("RtcServiceSetVideoEncoderMirror failed, ret: %d", (int32_t)ret);
    }
    return 0;
}

}  // extern "C"
