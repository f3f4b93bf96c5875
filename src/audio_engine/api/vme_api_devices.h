/* The system's audio devices through the engine's interface: the devices
 * of a direction and the one chosen (device/vme_linuxdev_devices.h). Each
 * answers 0, or -1 with the reason as the last error: VME_ERR_INVALPARAM
 * for a bad argument, else the device layer's code (0x2013 a device the
 * system does not list, 0x2011 while the sound server is away, 0x2018
 * without a device). */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_DEVICES_H
#define DODADA_AUDIO_ENGINE_API_VME_API_DEVICES_H

#include <stdint.h>

#include "audio_engine/device/vme_linuxdev_devices.h"

/* direction 1 capture, 2 render; *count: capacity in, devices out. */
int32_t VME_GetAudioDevices(int32_t direction, VME_AUDIO_DEVICE_INFO_STRU *devices, uint32_t *count);
/* An empty id goes back to the system's default device. */
int32_t VME_SetAudioDevice(int32_t direction, const char *id);

#endif
