// Level meters: a 0..10 speech level over ten frames and an audio level in
// -dBov smoothed over the last ten frames.
#ifndef DODADA_AUDIO_ENGINE_PCM_LEVEL_H
#define DODADA_AUDIO_ENGINE_PCM_LEVEL_H

#include <cstdint>

struct VME_PCM_LEVEL_STRU {
    int16_t latestLevel;
    uint64_t energySum;
    int32_t frameCount;
    int16_t history[2];
    uint8_t historyIndex;
};

constexpr int32_t kVmeEnergyQueueLength = 10;

// The last ten -dBov values; full (count 10) once initialised.
struct VME_ENERGY_QUEUE_STRU {
    int32_t count;
    int32_t oldest;
    uint8_t values[kVmeEnergyQueueLength];
};

struct VME_PCM_DBOV_STRU {
    uint8_t currentDbov;  // 0 loud .. 127 silence
    VME_ENERGY_QUEUE_STRU queue;
};

// Feeds one frame; every tenth frame the level is updated.
void VME_PCMLevel_Process(const int16_t *samples, VME_PCM_LEVEL_STRU *level, int32_t count);
// The larger of the two last levels.
void VME_PCMLevel_GetLevel(const VME_PCM_LEVEL_STRU *level, int16_t *out);

void VME_EnergyQue_Init(VME_ENERGY_QUEUE_STRU *queue);
void VME_EnergyQue_Destroy(VME_ENERGY_QUEUE_STRU *queue);

void VME_PCMLevel_CalcDbov(const int16_t *samples, VME_PCM_DBOV_STRU *record, int32_t count);
void VME_PCMLevel_GetDbov(const VME_PCM_DBOV_STRU *record, uint8_t *out);

#endif
