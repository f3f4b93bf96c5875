/* Media control settings that the flat functions apply on the caller's
 * thread: device volume scales, the audio scenario, the recorded-frame
 * hand-out parameters, audio SEI messages and (media_ctrl_config.h) the
 * watermark of the auxiliary stream. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_LOCAL_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_LOCAL_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/config/media_ctrl_config.h"

DODADA_EXTERN_C_BEGIN

/* Recording and playback volume scales, 0 to 100; the media layer's
 * result. */
uint32_t MediaCtrlAdjustRecordingVolume(uint32_t volume);
uint32_t MediaCtrlAdjustPlaybackVolume(uint32_t volume);
/* Audio scenario of the media layer; the media layer's result. */
uint32_t MediaCtrlSetScenario(uint32_t scenario);
/* Parameters of the recorded audio frames handed to the application. */
uint32_t MediaCtrlSetRecordingAudioFrameParameters(int32_t sampleRate, int32_t channel, int32_t mode,
                                                   int32_t samplesPerCall);
/* Sends an audio SEI message (1 to 500 bytes, 1 to 10 repeats); 0 on
 * success. */
uint32_t MediaCtrlSendAudioSEIMsg(const uint8_t *data, uint32_t length, uint32_t repeatCount);

DODADA_EXTERN_C_END

#endif
