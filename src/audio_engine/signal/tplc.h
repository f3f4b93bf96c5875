// The jitter buffer's own time-domain loss concealment: it keeps 32.5 ms of
// played history followed by pending samples, repeats the last pitch period
// (with a cross-faded joint and a fading gain) for lost frames, splices the
// next good frame in at its best-matching position, and stretches good
// frames while too little is pending.
#ifndef DODADA_AUDIO_ENGINE_TPLC_H
#define DODADA_AUDIO_ENGINE_TPLC_H

#include <cstdint>

constexpr int32_t kVmeTplcHistory = 5400;
constexpr int32_t kVmeTplcGainStep = 30;

enum : int32_t {
    VME_TPLC_GOOD = 1,
    VME_TPLC_LOST = 3,
};

enum : int32_t {
    VME_TPLC_OK = 0,
    VME_TPLC_ERR_NULL = -1,
    VME_TPLC_ERR_COUNT = -2,
    VME_TPLC_ERR_TYPE = -3,
    VME_TPLC_ERR_GAP = -4,
    VME_TPLC_ERR_ROOM = -5,
    VME_TPLC_ERR_RATE = -6,
};

struct VME_TPLC_STRU {
    int16_t pitchPeriod;
    int16_t gainQ15;
    int32_t lostFrames;
    int16_t overlap[1024];
    uint8_t lostCalls;
    int16_t pending;
    int16_t mergeLimit;
    int32_t writePosition;
    int32_t outputPosition;
    int32_t sampleRate;
    uint32_t randomState;
    int16_t history[kVmeTplcHistory];
};

const char *VME_Tplc_Version();
int32_t VME_Tplc_Init(VME_TPLC_STRU *state, int32_t sampleRate);
// type VME_TPLC_GOOD: input holds a good frame of 10 or 20 ms; type
// VME_TPLC_LOST: input may be null. produced: samples written to output.
int32_t VME_Tplc_Process(VME_TPLC_STRU *state, const int16_t *input, int16_t *output, int32_t count,
                         int32_t *produced, int32_t type, int32_t gap, int32_t capacity);

#endif
