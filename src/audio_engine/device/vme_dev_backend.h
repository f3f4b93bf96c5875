/* One Linux audio backend behind the engine's stream: opened for the
 * directions asked, then driven by the stream's I/O thread (or a thread
 * per direction) one device buffer at a time. */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_BACKEND_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_BACKEND_H

#include <stdint.h>

#include "audio_engine/device/vme_linuxdev_config.h"

/* Read and write results below 0: */
#define VME_DEV_IO_FAILED (-1)
#define VME_DEV_IO_GONE (-2) /* the device vanished */

class IDevBackend {
public:
    virtual ~IDevBackend() = default;
    /* 0, or -1 when a direction cannot be opened (nothing stays open). */
    virtual int32_t Open(bool capture, bool render) = 0;
    virtual void Close() = 0;
    /* Samples per device buffer. */
    virtual uint32_t Buffer() const = 0;
    /* Whether each direction keeps its own pace (a sound server whose
     * capture and playback devices run on clocks and blocks of their own):
     * the stream then reads on one thread and writes on another, each
     * waiting only for its device; otherwise one thread reads, then
     * writes, once per pass. */
    virtual bool PacesEachDirection() const { return false; }
    /* Whether Pace waits for a clock (a device's, or the WAV device's real
     * time). A backend that runs as fast as it can is driven by threads at
     * the normal priority: a real-time thread that never waits would take
     * its processor from every other program for as long as it runs. */
    virtual bool PacedByAClock() const { return true; }
    /* Waits until the next buffer is due (pacing); false to end the loop. */
    virtual bool Pace() = 0;
    /* count samples; 0 or a result above. */
    virtual int32_t Read(int16_t *samples, uint32_t count) = 0;
    virtual int32_t Write(const int16_t *samples, uint32_t count) = 0;
    /* Samples captured before the input's first one: -1 while the input
     * has not started (or the backend has none of its own). */
    virtual int64_t InputStartSample() const { return -1; }
    /* Current latencies in ms (-1 when unknown). */
    virtual int32_t CaptureLatencyMs() = 0;
    virtual int32_t RenderLatencyMs() = 0;
    /* Moves an open direction (1 capture, 2 render) to the device id names
     * (a backend of one device has nothing to move). 0, or -1 when the
     * move could not be asked for. */
    virtual int32_t SelectDevice(int32_t direction, const char *id)
    {
        (void)direction;
        (void)id;
        return 0;
    }
};

IDevBackend *VME_DevBackend_CreateWav(const VME_LINUXDEV_CONFIG_STRU *config);
IDevBackend *VME_DevBackend_CreateAlsa(const VME_LINUXDEV_CONFIG_STRU *config);
/* On the process's PulseAudio connection (vme_pulse_client.h). */
IDevBackend *VME_DevBackend_CreatePulse(const VME_LINUXDEV_CONFIG_STRU *config);
/* Whether the named ALSA device opens for playback now (it is closed at
 * once). */
bool VME_DevBackend_AlsaOpens(const char *name);

#endif
