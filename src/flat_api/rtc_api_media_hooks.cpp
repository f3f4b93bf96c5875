#include "flat_api/rtc_api_media_hooks.h"

#include <atomic>

#include "media_ctrl/media_ctrl_local.h"
#include "media_feature/rtc_ext_media_source.h"
#include "support/rtc_hook_pick.h"

namespace {

constexpr RtcApiMediaHooks kSubsystemHooks = {
    &RtcExtMediaIsRemoteAudioOutEnable,
    &RtcExtMediaIsExtAudioSourceEnable,
    &RtcExtMediaIsExtVideoSourceEnable,
    &RtcExtMediaIsRemoteDataOutEnable,
    &RtcExtMediaGetAudioFrameLen,
    &RtcExtMediaPushExternalAudioFrame,
    &RtcExtMediaPushExternalVideoFrame,
    &RtcExtMediaPushExternalDataFrame,
    &RtcExtMediaGetTextureSupport,
    &MediaCtrlAdjustRecordingVolume,
    &MediaCtrlAdjustPlaybackVolume,
    &MediaCtrlSetScenario,
    &MediaCtrlSetRecordingAudioFrameParameters,
    &MediaCtrlSendAudioSEIMsg,
    &MediaCtrlSetAuxWaterMark,
};

RtcApiMediaHooks g_installed = kSubsystemHooks;
std::atomic<const RtcApiMediaHooks *> g_hooks{&kSubsystemHooks};

}  // namespace

using rtc_service::Pick;

extern "C" {

void RtcApiSetMediaHooks(const RtcApiMediaHooks *hooks)
{
    g_hooks.store(&kSubsystemHooks, std::memory_order_release);
    if (hooks == nullptr) {
        return;
    }
    RtcApiMediaHooks &t = g_installed;
    const RtcApiMediaHooks &d = kSubsystemHooks;
    t.extMediaIsRemoteAudioOutEnable = Pick(hooks->extMediaIsRemoteAudioOutEnable, d.extMediaIsRemoteAudioOutEnable);
    t.extMediaIsExtAudioSourceEnable = Pick(hooks->extMediaIsExtAudioSourceEnable, d.extMediaIsExtAudioSourceEnable);
    t.extMediaIsExtVideoSourceEnable = Pick(hooks->extMediaIsExtVideoSourceEnable, d.extMediaIsExtVideoSourceEnable);
    t.extMediaIsRemoteDataOutEnable = Pick(hooks->extMediaIsRemoteDataOutEnable, d.extMediaIsRemoteDataOutEnable);
    t.extMediaGetAudioFrameLen = Pick(hooks->extMediaGetAudioFrameLen, d.extMediaGetAudioFrameLen);
    t.extMediaPushAudioFrame = Pick(hooks->extMediaPushAudioFrame, d.extMediaPushAudioFrame);
    t.extMediaPushVideoFrame = Pick(hooks->extMediaPushVideoFrame, d.extMediaPushVideoFrame);
    t.extMediaPushDataFrame = Pick(hooks->extMediaPushDataFrame, d.extMediaPushDataFrame);
    t.extMediaGetTextureSupport = Pick(hooks->extMediaGetTextureSupport, d.extMediaGetTextureSupport);
    t.adjustRecordingVolume = Pick(hooks->adjustRecordingVolume, d.adjustRecordingVolume);
    t.adjustPlaybackVolume = Pick(hooks->adjustPlaybackVolume, d.adjustPlaybackVolume);
    t.setScenario = Pick(hooks->setScenario, d.setScenario);
    t.setRecordingAudioFrameParameters =
        Pick(hooks->setRecordingAudioFrameParameters, d.setRecordingAudioFrameParameters);
    t.sendAudioSEIMsg = Pick(hooks->sendAudioSEIMsg, d.sendAudioSEIMsg);
    t.setAuxWaterMark = Pick(hooks->setAuxWaterMark, d.setAuxWaterMark);
    g_hooks.store(&g_installed, std::memory_order_release);
}

const RtcApiMediaHooks *RtcApiGetMediaHooks(void)
{
    return g_hooks.load(std::memory_order_acquire);
}

}  // extern "C"
