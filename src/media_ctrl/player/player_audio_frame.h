/* Decoded audio of a played file as it travels from the file decoder to the
 * player's mixer: a media-layer audio frame plus an end-of-file mark, and
 * the observer interface through which the decoder hands the frames on. */
#ifndef DODADA_MEDIA_CTRL_PLAYER_AUDIO_FRAME_H
#define DODADA_MEDIA_CTRL_PLAYER_AUDIO_FRAME_H

#include <stdint.h>

#include "media_layer/common/media_api.h"

/* A frame with endOfStream 1 carries no data and marks the end of the file.
 * Whoever receives a data frame owns its buffer (malloc'ed) and frees it. */
typedef struct PlayerAudioFrame {
    MediaAudioFrame frame;
    uint32_t endOfStream;
} PlayerAudioFrame;

/* The record of one 10 ms frame of 16 kHz mono 16-bit PCM over buffer
 * (bufferLen bytes, at least the 320 of the data). */
inline MediaAudioFrame TenMsMonoFrame(uint8_t *buffer, uint32_t bufferLen)
{
    MediaAudioFrame frame {};
    frame.eFrameType = 0;
    frame.iSamples = 160;
    frame.iSamplesPerSec = 16000;
    frame.iBytesPerSample = 2;
    frame.iChannels = 1;
    frame.pBuffer = buffer;
    frame.uiDataLen = 320;
    frame.uiBufferLen = bufferLen;
    return frame;
}

class IAudioFrameObserver {
public:
    virtual ~IAudioFrameObserver() = default;
    /* Called on the decode thread with the decoder's lock held: the
     * observer must not call back into the decoder. */
    virtual void onAudioFrame(PlayerAudioFrame *frame) = 0;
    /* Pacing: while this answers false the decode thread decodes nothing
     * and idles, so a whole file is never decoded into memory ahead of the
     * audio that consumes it. */
    virtual bool wantsAudioFrames() { return true; }
};

#endif
