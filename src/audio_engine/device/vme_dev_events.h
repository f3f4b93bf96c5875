/* The engine's event injector: what a platform audio session would tell
 * the device (interruptions, route changes, media-services resets, output
 * volume, call end, return to the foreground, background) is handed in
 * through these calls by the host process or a test, on any thread. Each
 * drives the matching listener of the Linux device. */
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_EVENTS_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_EVENTS_H

#include <stdint.h>

#define VME_DEV_INTERRUPTION_ENDED 0
#define VME_DEV_INTERRUPTION_BEGAN 1

/* Route-change reasons. */
#define VME_DEV_ROUTE_REASON_NEW_DEVICE 1
#define VME_DEV_ROUTE_REASON_OLD_DEVICE_GONE 2
#define VME_DEV_ROUTE_REASON_CATEGORY 3

/* Application states. */
#define VME_DEV_APP_ACTIVE 0
#define VME_DEV_APP_RESIGNING 1
#define VME_DEV_APP_BACKGROUND 2

void VME_DevEvent_Interruption(int32_t type);
/* The route is now route (codes of vme_auddev.h) for the reason given. */
void VME_DevEvent_RouteChange(int32_t route, int32_t reason);
void VME_DevEvent_MediaServicesReset(void);
void VME_DevEvent_OutputVolume(float volume);
void VME_DevEvent_CallEnd(void);
void VME_DevEvent_BecomeActive(void);
void VME_DevEvent_AppState(int32_t state);
/* Whether another application plays audio (read by the re-activation
 * check). */
void VME_DevEvent_OtherAudio(int32_t playing);
/* Switches the ALSA device by name: the stream is rebuilt on it and the
 * change is reported as a route change to route. 0, 1 for a bad name, or
 * the device layer's restart result. */
uint32_t VME_DevEvent_SelectDevice(const char *name, int32_t route);

#endif
