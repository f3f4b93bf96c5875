/* The Linux platform device behind the device layer: one process-wide
 * full-duplex stream on the PulseAudio, ALSA or WAV backend with one I/O
 * thread, and the session state (interruptions, routes, restarts pending)
 * that the event injector (vme_dev_events.h) drives. */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_LINUXDEV_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_LINUXDEV_H

#include <stdint.h>

#include "audio_engine/device/vme_dev_platform.h"

/* For the engine run and the hub. */
int32_t VME_LinuxDev_GetInterruptFlag(void);
/* Re-activation check of the engine's device watchdog: at most once per
 * 500 ms; a vanished device is restarted, and when no other audio plays
 * an interrupted stream is resumed. */
void VME_LinuxDev_CheckOtherAudioAndReActive(void);
/* 80, 67 or 37 ms (the device setting). */
int32_t VME_LinuxDev_GetDeviceDelay(void);
void VME_LinuxDev_GetRouteChangeState(int32_t *repeated, int32_t *pending, int32_t *settled, int32_t *times);
/* 0 active, 1 about to resign, 2 background. */
int32_t VME_LinuxDev_GetAppState(void);
void VME_LinuxDev_SetDealInterrupt(int32_t flag);
void VME_LinuxDev_SetCategoryFlag(int32_t flag);

/* Monotonic time (ns) of the first captured and the first rendered buffer
 * since the stream last started; 0 while none. */
void VME_LinuxDev_FirstFrameTimes(uint64_t *captureNs, uint64_t *renderNs);
/* Buffers moved since the stream last started. */
void VME_LinuxDev_BufferCounts(uint64_t *captured, uint64_t *rendered);
/* 1 while the I/O thread runs. */
int32_t VME_LinuxDev_IsRunning(void);

#endif
