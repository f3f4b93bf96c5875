/* The device setting of the Linux platform: which backend serves the
 * engine's audio stream and how. A host process sets it without the
 * engine's interface through environment variables, read when the device
 * factory starts:
 *   DODADA_AUDIO_DEVICE     "pulse" (a PulseAudio server, or PipeWire's
 *                           pulse service), "alsa", "wav", "none" (no
 *                           device) or "auto"; absent: "auto", which takes
 *                           PulseAudio when a server answers, else ALSA
 *                           when its device opens, else the WAV device
 *                           (resolved whenever the factory starts). The
 *                           PulseAudio backend uses the server the
 *                           environment names (PULSE_SERVER, or the
 *                           user's runtime folder) and never starts one;
 *                           a device on a server that went away restarts
 *                           once the server is back
 *   DODADA_AUDIO_IN         WAV file captured (16-bit mono at the rate);
 *                           absent: silence
 *   DODADA_AUDIO_IN_CUE     WAV only: a file whose appearance starts the
 *                           input: the capture is silence until the file
 *                           exists, then the input from its first sample
 *                           (a talker who speaks once the call is up);
 *                           absent: the input starts with the capture
 *   DODADA_AUDIO_OUT        WAV file the render is written to; absent:
 *                           discarded
 *   DODADA_AUDIO_ALSA       ALSA device name (default "default")
 *   DODADA_AUDIO_RATE       44100 (default) or 48000
 *   DODADA_AUDIO_BUFFER     samples per device buffer (WAV default 512,
 *                           ALSA and PulseAudio default 5 ms)
 *   DODADA_AUDIO_PACE       "realtime" (default) or "fast" (WAV only)
 *   DODADA_AUDIO_DELAY_MS   device delay estimate: 37, 67 or 80 (default)
 *   DODADA_AUDIO_CAPTURE_MS / DODADA_AUDIO_RENDER_MS  reported WAV
 *                           latencies (default 10 and 20)
 *   DODADA_AUDIO_ECHO_MS    WAV only: an echo path from render to capture
 *                           with this acoustic delay, 1..1000 (default 0:
 *                           none); the echo comes back after the render
 *                           latency, this delay and the capture latency
 *   DODADA_AUDIO_ECHO_LEVEL the echo path's gain in percent, 0..100
 *                           (default 50)
 *   DODADA_AUDIO_TIMES      file the stream writes the CLOCK_MONOTONIC
 *                           time (ns) of its first captured and first
 *                           rendered buffer to, one "capture N" and one
 *                           "render N" line, so that a process outside can
 *                           put two streams on one time base, and an
 *                           "input N" line once the input file's first
 *                           sample was captured (the first capture time
 *                           plus the silence before it, on the device's
 *                           sample clock); absent: none
 * Tests and tools inside the process may set it directly instead. */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_LINUXDEV_CONFIG_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_LINUXDEV_CONFIG_H

#include <stdint.h>

#define VME_LINUXDEV_WAV 0
#define VME_LINUXDEV_ALSA 1
#define VME_LINUXDEV_NONE 2
#define VME_LINUXDEV_PULSE 3
#define VME_LINUXDEV_AUTO 4
#define VME_LINUXDEV_PATH_LEN 260
#define VME_LINUXDEV_NAME_LEN 64

typedef struct {
    int32_t iBackend;
    char szInput[VME_LINUXDEV_PATH_LEN];
    char szOutput[VME_LINUXDEV_PATH_LEN];
    char szAlsaDevice[VME_LINUXDEV_NAME_LEN];
    int32_t iRate;
    int32_t iBufferSamples; /* 0: the backend's default */
    int32_t iRealTime;      /* 1 paced, 0 as fast as possible */
    int32_t iDelayEstimateMs;
    int32_t iCaptureLatencyMs;
    int32_t iRenderLatencyMs;
    int32_t iEchoDelayMs;  /* acoustic delay; 0: no echo path */
    int32_t iEchoLevelPct; /* gain of the echo path's room response */
    char szTimes[VME_LINUXDEV_PATH_LEN]; /* first-buffer times; empty: none */
    char szInputCue[VME_LINUXDEV_PATH_LEN]; /* the input starts once this exists; empty: at once */
} VME_LINUXDEV_CONFIG_STRU;

/* The built-in defaults of a setting made in-process (WAV without files,
 * 44100 Hz, real time); the environment's default backend is "auto". */
void VME_LinuxDev_DefaultConfig(VME_LINUXDEV_CONFIG_STRU *config);
/* Defaults overridden by the environment; 0, or 1 with a reason in the
 * engine log when a value is not valid (the default is kept). */
uint32_t VME_LinuxDev_ConfigFromEnv(VME_LINUXDEV_CONFIG_STRU *config);
/* Installs a setting that takes the place of the environment from the
 * next factory start on; null goes back to the environment. 0, or 1 for
 * an invalid setting. */
uint32_t VME_LinuxDev_SetConfig(const VME_LINUXDEV_CONFIG_STRU *config);
/* The setting in use (the one read at the last factory start). */
void VME_LinuxDev_GetConfig(VME_LINUXDEV_CONFIG_STRU *config);
/* 0 when the setting is usable. */
uint32_t VME_LinuxDev_CheckConfig(const VME_LINUXDEV_CONFIG_STRU *config);

#endif
