#include "flat_api/rtc_api_media_hooks.h"

#include "media_ctrl/config/media_ctrl_local.h"
#include "media_feature/rtc_ext_media_source.h"
#include "support/rtc_hook_table.h"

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

constinit rtc_service::HookTable<RtcApiMediaHooks> g_table(kSubsystemHooks);

}  // namespace

extern "C" {

void RtcApiSetMediaHooks(const RtcApiMediaHooks *hooks)
{
    g_table.Install(hooks);
}

const RtcApiMediaHooks *RtcApiGetMediaHooks(void)
{
    return g_table.Get();
}

}  // extern "C"
