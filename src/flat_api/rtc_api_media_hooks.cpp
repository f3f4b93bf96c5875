#include "flat_api/rtc_api_media_hooks.h"

#include <atomic>

#include "media_ctrl/media_ctrl_local.h"
#include "media_feature/rtc_ext_media_source.h"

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

// Copies the given entry, or the subsystem's own function for a null one.
template <typename Fn>
void Take(Fn &slot, Fn given, Fn fallback)
{
    slot = given != nullptr ? given : fallback;
}

}  // namespace

extern "C" {

void RtcApiSetMediaHooks(const RtcApiMediaHooks *hooks)
{
    g_hooks.store(&kSubsystemHooks, std::memory_order_release);
    if (hooks == nullptr) {
        return;
    }
    RtcApiMediaHooks &t = g_installed;
    const RtcApiMediaHooks &d = kSubsystemHooks;
    Take(t.extMediaIsRemoteAudioOutEnable, hooks->extMediaIsRemoteAudioOutEnable, d.extMediaIsRemoteAudioOutEnable);
    Take(t.extMediaIsExtAudioSourceEnable, hooks->extMediaIsExtAudioSourceEnable, d.extMediaIsExtAudioSourceEnable);
    Take(t.extMediaIsExtVideoSourceEnable, hooks->extMediaIsExtVideoSourceEnable, d.extMediaIsExtVideoSourceEnable);
    Take(t.extMediaIsRemoteDataOutEnable, hooks->extMediaIsRemoteDataOutEnable, d.extMediaIsRemoteDataOutEnable);
    Take(t.extMediaGetAudioFrameLen, hooks->extMediaGetAudioFrameLen, d.extMediaGetAudioFrameLen);
    Take(t.extMediaPushAudioFrame, hooks->extMediaPushAudioFrame, d.extMediaPushAudioFrame);
    Take(t.extMediaPushVideoFrame, hooks->extMediaPushVideoFrame, d.extMediaPushVideoFrame);
    Take(t.extMediaPushDataFrame, hooks->extMediaPushDataFrame, d.extMediaPushDataFrame);
    Take(t.extMediaGetTextureSupport, hooks->extMediaGetTextureSupport, d.extMediaGetTextureSupport);
    Take(t.adjustRecordingVolume, hooks->adjustRecordingVolume, d.adjustRecordingVolume);
    Take(t.adjustPlaybackVolume, hooks->adjustPlaybackVolume, d.adjustPlaybackVolume);
    Take(t.setScenario, hooks->setScenario, d.setScenario);
    Take(t.setRecordingAudioFrameParameters, hooks->setRecordingAudioFrameParameters,
         d.setRecordingAudioFrameParameters);
    Take(t.sendAudioSEIMsg, hooks->sendAudioSEIMsg, d.sendAudioSEIMsg);
    Take(t.setAuxWaterMark, hooks->setAuxWaterMark, d.setAuxWaterMark);
    g_hooks.store(&g_installed, std::memory_order_release);
}

const RtcApiMediaHooks *RtcApiGetMediaHooks(void)
{
    return g_hooks.load(std::memory_order_acquire);
}

}  // extern "C"
