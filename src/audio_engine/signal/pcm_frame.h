// The format fields of a 10 ms frame of 16-bit mono PCM.
#ifndef DODADA_AUDIO_ENGINE_PCM_FRAME_H
#define DODADA_AUDIO_ENGINE_PCM_FRAME_H

#include <algorithm>
#include <cstdint>

#include "audio_engine/vme_types.h"

// Samples of 10 ms at rate, at most the 480 of a 960-byte buffer.
inline int32_t VME_PCM_FrameSamples(uint32_t rate)
{
    return std::min<int32_t>(static_cast<int32_t>(rate / 100), 480);
}

// bytes of 16-bit mono samples at rate.
inline void VME_PCM_SetFrameFormat(VME_AUDIO_FRAME_STRU *frame, int32_t bytes, uint32_t rate)
{
    frame->iBytes = bytes;
    frame->iFrequency = static_cast<int32_t>(rate);
    frame->iBitsPerSample = 16;
    frame->iChannels = 1;
}

#endif
