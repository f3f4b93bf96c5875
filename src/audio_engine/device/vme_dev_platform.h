/* What the device layer asks of the platform device beyond the operation
 * tables: its factory and its alert sound. */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_PLATFORM_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_PLATFORM_H

#include <stdint.h>

#include "audio_engine/device/vme_auddev.h"

/* The Linux device factory (PulseAudio, ALSA or WAV file, by the device
 * setting; "auto" takes PulseAudio when a server answers, else ALSA when it
 * opens, else the WAV files). */
VME_AUDDEV_FACTORY_STRU *VME_LinuxDev_Factory(void);
/* The alert sound: logged only (no vibration on this platform). */
uint32_t VME_LinuxDev_PlayAlert(void);

#endif
