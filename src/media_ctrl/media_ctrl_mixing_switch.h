/* The audio-mixing and effects-mixing switches of a media control block:
 * while one is on, the block's audio hooks mix the audio file players into
 * the captured and played-out audio. A null block does nothing. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_MIXING_SWITCH_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_MIXING_SWITCH_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/media_ctrl_cb.h"

DODADA_EXTERN_C_BEGIN

void MediaCtrlEnableAudioMixing(MediaCtrlCbBlock *block);
void MediaCtrlDisableAudioMixing(MediaCtrlCbBlock *block);
/* 0, or the failure of a stream-record builder. */
uint32_t MediaCtrlEnableEffectsMixing(MediaCtrlCbBlock *block);
uint32_t MediaCtrlDisableEffectsMixing(MediaCtrlCbBlock *block);

DODADA_EXTERN_C_END

#endif
