// The engine's one voice detector: fed with every up-link frame while
// started, it tells the application through notify event 34 when the local
// user keeps talking, at most once every 5 seconds.
#ifndef DODADA_AUDIO_ENGINE_VOICE_DETECT_H
#define DODADA_AUDIO_ENGINE_VOICE_DETECT_H

#include <cstdint>

#include "audio_engine/signal/vad.h"

// A detector record: the activity detector and the talk-spurt counters.
struct VME_VOICE_DETECT_STRU {
    uint8_t initialised;
    uint8_t started;
    VME_VAD_STATE vad;
    VME_VAD_RESULT last;
    int32_t warmUpMs;
    int32_t talkMs;
    int32_t quietMs;
    int32_t talkFrames;
    int32_t voiceFrameCount;
    int32_t talking;
    int32_t warmedUp;
    int32_t reportMs;
};

constexpr int32_t kVmeVoiceDetectWarmUpMs = 1000;
constexpr int32_t kVmeVoiceDetectReportGapMs = 5000;
constexpr int32_t kVmeVoiceDetectReportFrames = 110;

// Caller-owned records: 0; 1 null; 4 when the activity detector fails.
int32_t VME_VoiceDetect_InitRecord(VME_VOICE_DETECT_STRU *record);
// 0; 1 null arguments; 2 rate other than 8000 or 16000; 3 for 480 samples
// or more.
int32_t VME_VoiceDetect_Feed(VME_VOICE_DETECT_STRU *record, const int16_t *samples, int32_t count,
                             int32_t sampleRate);

// The global detector.
int32_t VoiceDetectInit();
void VoiceDetectUnInit();
int32_t StartVoiceDetect();
int32_t StopVoiceDetect();
void VoiceDetect(const int16_t *samples, int32_t count, int32_t sampleRate);
// Read-only view for the tests and the statistics.
const VME_VOICE_DETECT_STRU *VoiceDetectRecord();

#endif
