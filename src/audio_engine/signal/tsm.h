// Time-scale modification on 16-bit PCM in fixed point: a normalised
// cross-correlation best-match search, a linear cross-fade and the routine
// that shortens (compress) or lengthens (stretch) the current 20 ms of a
// 40 ms window by overlap-adding at the best-matching position.
#ifndef DODADA_AUDIO_ENGINE_TSM_H
#define DODADA_AUDIO_ENGINE_TSM_H

#include <cstdint>

enum : int32_t {
    VME_TSM_OK = 0,
    VME_TSM_ERR_NULL = -1,
    VME_TSM_ERR_COUNT = -2,
    VME_TSM_ERR_SHIFT = -3,
    VME_TSM_ERR_ROOM = -4,
    VME_TSM_ERR_RATE = -5,
};

// Lag in 0..range where candidates[lag..lag+length) best matches
// reference[0..length); score receives the match's normalised correlation.
int32_t VME_Tsm_BestMatch(const int16_t *reference, const int16_t *candidates, int32_t length, int32_t range,
                          int32_t *score);

// out[i] fades from a[i] into b[i] over n samples.
void VME_Tsm_CrossFade(const int16_t *a, const int16_t *b, int32_t n, int16_t *out);

// input: 40 ms (20 ms of history, then the current 20 ms); shift > 0
// stretches by that many samples (2.5..7.5 ms), shift = -2.5 ms compresses.
// out receives the new current segment (*outCount samples).
int32_t VME_Tsm_Run(const int16_t *input, int16_t *out, int32_t inputCount, int32_t *outCount, int32_t shift,
                    int32_t sampleRate, int32_t capacity);

#endif
