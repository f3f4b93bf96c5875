/* The audio engine's notifications turned into media events: the notify
 * handler map (engine notify id to handler), the device-error map, the set
 * of streams whose first decoded packet was reported, the key-log and
 * device alarms, and the engine's played frames handed to the
 * application's frame callbacks on the engine's playout thread. All of it
 * is process-wide; every event is raised with user id 0. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_NOTIFY_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_NOTIFY_H

#include <stdint.h>

#include "media_layer/engine/media_vme_ops.h"

/* Local-state values of event 17. */
#define AUDIO_LOCAL_STATE_FAILED 3U
#define AUDIO_LOCAL_STATE_RECOVERED 4U
/* Alarm types of the engine's device and key-log alarms. */
#define AUDIO_ALARM_MIC_RECORD 8U
#define AUDIO_ALARM_SPEAKER_PLAY 9U
#define AUDIO_ALARM_KEY_INFO 10U

/* The engine's notify callback: runs the handler of the notify id, when an
 * audio event function is set; unknown ids are ignored. */
int32_t RTCAudioNotifyCallBack(const VME_NOTIFY_STRU *notify);
/* Registers RTCAudioNotifyCallBack with the engine (the handler map is
 * built before); 0 or the engine's result. */
int32_t RTCAudioRegisterNotify(void);
/* The engine's key-log callback: raises a key-information alarm with the
 * given bytes (at most 511 of them). */
void RTCAudioRegKeyLogCallback(void *user, const char *text, uint32_t length, uint32_t keyClass);
/* The engine's played-frame callback. */
void RTCAudioPlayDataCallBack(const MediaVmePlayData *data);
/* The local-state error reported for an engine system-API error code. */
uint32_t RTCAudioDeviceError(int32_t engineCode);
/* Forgets the streams whose first decoded packet was reported. */
void RTCAudioClearFirstDecoded(void);

#endif
