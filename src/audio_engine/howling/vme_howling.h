/* Howling (acoustic feedback) detection: a detector per direction decides
 * per 10 ms frame whether the frame looks like a loud, steady, periodic
 * tone; when 80 of the last 100 frames do, notification 30 (up-link) or 31
 * (down-link) goes out once, re-armed after 5 s without such a run. */
#ifndef DODADA_AUDIO_ENGINE_HOWLING_VME_HOWLING_H
#define DODADA_AUDIO_ENGINE_HOWLING_VME_HOWLING_H

#include <stdint.h>

#define VME_HOWLING_HISTORY 150
#define VME_HOWLING_BINS 126
#define VME_HOWLING_WINDOW 256
#define VME_HOWLING_TAPS 128

typedef struct VME_HOWLING_DETECTOR_STRU VME_HOWLING_DETECTOR_STRU;

/* Per-frame figures of the last processed frame. */
typedef struct {
    float fEnergyDb;
    float fPeakToHarmonic;
    float fTemporalCorr;
    float fFlatness;
    float fFlatnessLow;
    float fPeriodicity;
    int32_t iPeakBin;
    int32_t iBestLag;
} VME_HOWLING_FIGURES_STRU;

/* Detector instances. */
VME_HOWLING_DETECTOR_STRU *howling_create(void);
void howling_free(VME_HOWLING_DETECTOR_STRU *detector);
/* 1, -1 (rate), -2 (frame not 8 or 10 ms), -3 (null). */
int32_t howling_init(VME_HOWLING_DETECTOR_STRU *detector, int32_t rate, int32_t frameMs);
/* As init, and -4 for a mode other than 0 or 1. */
int32_t howling_config(VME_HOWLING_DETECTOR_STRU *detector, int32_t rate, int32_t frameMs, int32_t mode);
/* 1 when the frame looks like howling, 0 when not, -3 for null arguments.
 * out (may be null) receives the frame unchanged. */
int32_t howling_process(VME_HOWLING_DETECTOR_STRU *detector, const int16_t *frame, int16_t *out);
void howling_figures(const VME_HOWLING_DETECTOR_STRU *detector, VME_HOWLING_FIGURES_STRU *figures);

/* The engine's two directions. */
int32_t HowlingInit(int32_t rate);
void HowlingUninit(void);
int32_t HowlingUpDetect(const int16_t *frame, int32_t bytes);
int32_t HowlingDownDetect(const int16_t *frame, int32_t bytes);
/* direction non-zero: up-link, zero: down-link. */
void VME_Howling_Enable(int32_t direction, int32_t enable);
/* The clock of the re-arm time; null restores the engine clock. */
void VME_Howling_SetClock(uint32_t (*clock)(void));

#endif
