// Speech and noise level statistics of the voice-quality monitor: each
// 10 ms frame is classed as speech, noise or merely active by the voice
// activity detector (with a 160 ms onset and hangover), and its level goes
// into 1 s and 5 s window averages.
#ifndef DODADA_AUDIO_ENGINE_VQM_LEVEL_H
#define DODADA_AUDIO_ENGINE_VQM_LEVEL_H

#include <cstdint>

#include "audio_engine/signal/vad.h"

constexpr double kVmeVqmSilenceDb = -90.31;
constexpr int32_t kVmeVqmHistory = 5;

struct VME_VQM_LEVEL_STRU {
    VME_VAD_STATE vad;
    double frameLevel;
    double longSpeechSum;
    int32_t longSpeechCount;
    double longNoiseSum;
    int32_t longNoiseCount;
    double shortSpeechSum;
    int32_t shortSpeechCount;
    double shortNoiseSum;
    int32_t shortNoiseCount;
    double longSpeechLevel;
    double longNoiseLevel;
    double shortSpeechHistory[kVmeVqmHistory];
    double shortNoiseHistory[kVmeVqmHistory];
    int32_t historyIndex;
    int64_t totalSpeechCount;
    double totalSpeechSum;
    int64_t totalNoiseCount;
    double totalNoiseSum;
    int32_t lowLevelFrames;     // in the current long window
    int64_t totalLowLevelFrames;
    double activitySum;
    int32_t activityCount;
    double meanActivity;
    int32_t longWindowMs;
    int32_t shortWindowMs;
    int32_t warmingUp;
    int32_t inSpeech;
    int32_t speechRunMs;
    int32_t hangoverMs;
    int32_t frameCount;
};

// 0; 1 null; 4 when the activity detector cannot be initialised.
int32_t VME_VQMPCMLevel_Init(VME_VQM_LEVEL_STRU *record);
// 0; 1 null; 2 rate other than 8000 or 16000; 3 count above 479.
int32_t VME_VQMPCMLevel_Process(VME_VQM_LEVEL_STRU *record, const int16_t *samples, int32_t count,
                                int32_t sampleRate);
// The detector's activity on the 0..1000 scale the classification uses.
int32_t VME_VQMPCMLevel_Activity(const VME_VAD_RESULT *result);

#endif
