// Placeholder of the mixing switches until the audio hooks are built: the
// switches are recorded in the block; no hook is installed yet.
#include "media_ctrl/media_ctrl_mixing_switch.h"

#include "support/rtc_log.h"

extern "C" {

void MediaCtrlEnableAudioMixing(MediaCtrlCbBlock *block)
{
    if (block != nullptr) {
        block->audioMixing = 1;
        RTC_LOG_INF("Enable audio mixing");
    }
}

void MediaCtrlDisableAudioMixing(MediaCtrlCbBlock *block)
{
    if (block != nullptr) {
        block->audioMixing = 0;
        RTC_LOG_INF("Disable audio mixing");
    }
}

uint32_t MediaCtrlEnableEffectsMixing(MediaCtrlCbBlock *block)
{
    if (block != nullptr) {
        block->effectsMixing = 1;
        RTC_LOG_INF("Enable effects mixing");
    }
    return 0;
}

uint32_t MediaCtrlDisableEffectsMixing(MediaCtrlCbBlock *block)
{
    if (block != nullptr) {
        block->effectsMixing = 0;
        RTC_LOG_INF("Disable effects mixing");
    }
    return 0;
}

}  // extern "C"
