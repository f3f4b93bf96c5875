/* The audio devices the Linux platform device offers, the one chosen for
 * each direction, and what the system tells of them. With the PulseAudio
 * backend the devices are the server's sinks (render) and sources
 * (capture, monitors of sinks included), the server's default first; its
 * plugs and unplugs become device-state notifies, its default changes
 * default-device notifies, and a change of the route the played audio
 * takes (the port or kind of the sink in use: speaker, headset, Bluetooth)
 * goes to the route listener of the session (VME_DevEvent_RouteChange), so
 * the plug and route notifies follow. The WAV and ALSA backends have one
 * device each way, "microphone" and "speaker". */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_LINUXDEV_DEVICES_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_LINUXDEV_DEVICES_H

#include <stdint.h>

#define VME_AUDIO_DEVICE_TEXT_LEN 257

/* One device: the id that selects it and a name for people. */
typedef struct {
    char acId[VME_AUDIO_DEVICE_TEXT_LEN];
    char acName[VME_AUDIO_DEVICE_TEXT_LEN];
    int32_t iDefault; /* 1: the system's default device of its direction */
} VME_AUDIO_DEVICE_INFO_STRU;

/* iState of VME_AUDIO_DEVICE_STATE_NOTIFY. */
#define VME_AUDIO_DEVICE_ADDED 1
#define VME_AUDIO_DEVICE_REMOVED 2

/* Data of VME_AUDIO_DEVICE_STATE_NOTIFY and VME_AUDIO_DEFAULT_DEVICE_NOTIFY
 * (whose iState is 0). */
typedef struct {
    int32_t iDirection; /* 1 capture, 2 render */
    int32_t iState;
    char acId[VME_AUDIO_DEVICE_TEXT_LEN];
} VME_AUDIO_DEVICE_EVENT_STRU;

/* The devices of a direction (1 capture, 2 render) into devices; *count is
 * the capacity in and the devices written out. 0; VME_AUDDEV_ERR_PARAM for
 * a bad argument; VME_AUDDEV_ERR_NO_FACTORY without a device factory;
 * VME_AUDDEV_ERR_NO_STREAM while the PulseAudio server is away. */
uint32_t VME_LinuxDev_GetDevices(int32_t direction, VME_AUDIO_DEVICE_INFO_STRU *devices, uint32_t *count);
/* Chooses the device of a direction by id (empty: the system's default).
 * A running stream moves to it at once. 0; VME_AUDDEV_ERR_PARAM for a bad
 * direction or an id the PulseAudio server does not list. The one-device
 * backends take any id. */
uint32_t VME_LinuxDev_SelectDevice(int32_t direction, const char *id);

#ifdef __cplusplus
#include <string>
/* The device the PulseAudio backend opens a direction on: the chosen one
 * while the server lists it, else empty (the server's default). */
std::string VME_LinuxDev_PulseDeviceFor(int32_t direction);
/* The factory's start and end with the PulseAudio backend: the client is
 * acquired and listened to, the route in use noted. */
bool LinuxDevPulseStart(void);
void LinuxDevPulseStop(void);
#endif

#endif
