/* The two entries through which the audio device hands 10 ms frames to the
 * engine and takes 10 ms frames from it. Both answer 0, or -1 (the last
 * error untouched) for a null record or data, an engine that is not
 * initialised, a rate other than 8000, 16000, 44100 or 48000 Hz or a byte
 * count other than rate / 50, or when the engine refuses the frame. */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_DEVICE_FRAME_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_DEVICE_FRAME_H

#include <stdint.h>

#include "audio_engine/vme_types.h"

int32_t VME_Device_PutRecordFrame(VME_AUDIO_FRAME_STRU *frame);
int32_t VME_Device_GetPlayFrame(VME_AUDIO_FRAME_STRU *frame);

#endif
