// The remembered local media settings.
#include "control_base/rtc_media_cfg_state.h"

#include "support/securec.h"

namespace {

RtcMediaConfig g_rtcMediaConfig = {};

}  // namespace

extern "C" {

void RtcMediaConfigReset(void)
{
    RtcMediaConfig &cfg = g_rtcMediaConfig;
    (void)memset_s(&cfg, sizeof(cfg), 0, sizeof(cfg));
    // These three are 1 only from this call on; at load and after RtcMediaConfigClear the whole
    // record is zero, so both enable flags read as 0.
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

}  // extern "C"
