/* A complex radix-2 FFT of a power-of-two size, in place: the input is
 * taken in bit-reversed order, the twiddles are the sine and cosine of
 * pi / half-size, and the inverse direction also divides by the size. */
#ifndef DODADA_AUDIO_ENGINE_HOWLING_VME_HOWLING_FFT_H
#define DODADA_AUDIO_ENGINE_HOWLING_VME_HOWLING_FFT_H

#include <stdint.h>

#define VME_HOWLING_FFT_MAX 1024

typedef struct {
    int32_t iSize;
    int32_t iBits;
    float afCos[VME_HOWLING_FFT_MAX / 2];
    float afSin[VME_HOWLING_FFT_MAX / 2];
    uint16_t ausReverse[VME_HOWLING_FFT_MAX];
} VME_HOWLING_FFT_STRU;

/* 0, or -1 when size is not a power of two in 2..VME_HOWLING_FFT_MAX. */
int32_t VME_HowlingFft_Init(VME_HOWLING_FFT_STRU *fft, int32_t size);
/* re and im hold size values each; inverse 1 runs the inverse direction. */
void VME_HowlingFft_Run(const VME_HOWLING_FFT_STRU *fft, float *re, float *im, int32_t inverse);

#endif
