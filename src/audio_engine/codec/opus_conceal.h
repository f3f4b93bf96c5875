// The decoder's own concealment stage (post-processing): it keeps a history
// of decoded output and can build a lost frame from it by repeating the last
// pitch period with a fade. Good frames pass through unchanged.
#ifndef DODADA_AUDIO_ENGINE_OPUS_CONCEAL_H
#define DODADA_AUDIO_ENGINE_OPUS_CONCEAL_H

#include <cstdint>

constexpr int32_t kOpusConcealHistory = 2880;  // 60 ms at 48 kHz

struct OpusConcealStage {
    bool initialised;
    int32_t frameLength;  // the decoder's 20 ms frame
    int32_t halfLength;
    int32_t sampleRate;
    int32_t filled;       // valid samples at the end of history
    int32_t lostRun;      // consecutive frames built by the stage
    int32_t period;       // pitch period of the current lost run
    int32_t phase;        // position within the repeated period
    int16_t history[kOpusConcealHistory];
};

void OpusConceal_Init(OpusConcealStage *stage, int32_t sampleRate);
// Records count decoded (or concealed) samples in the history; they are not
// changed. Ends a lost run.
void OpusConceal_Record(OpusConcealStage *stage, const int16_t *pcm, int32_t count);
// Writes count samples of concealment built from the history into pcm; a
// run of lost frames keeps repeating the period found at its start. With no
// history yet the output is silence.
void OpusConceal_Build(OpusConcealStage *stage, int16_t *pcm, int32_t count);

#endif
