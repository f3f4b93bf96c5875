/* What every VME_* function has in common: the initialisation state, the
 * last-error word, the refusal messages and the channel check. */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_FRAME_H
#define DODADA_AUDIO_ENGINE_API_VME_API_FRAME_H

#include <stdint.h>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/run/vme_engine_run.h"

/* Initialisation states. */
#define VME_STATE_NONE 0
#define VME_STATE_READY 1
#define VME_STATE_STARTING 2
#define VME_STATE_STOPPING 3

int32_t VmeApiState(void);
void VmeApiSetState(int32_t state);
void VmeApiSetError(uint32_t code);

/* Logs "!!<--Error occur (%x): %s" with the function's name followed by
 * suffix, records code and answers -1. */
int32_t VmeApiFail(const char *func, uint32_t code, const char *suffix);
/* For a call that succeeds all the same (a value set again, a channel
 * already sending): records code and logs the same line as VmeApiFail, at
 * info level, since a working caller meets it. */
void VmeApiNote(const char *func, uint32_t code, const char *suffix);
/* Records 0, logs "<--" and the name at level, answers 0. */
int32_t VmeApiDone(const char *func, uint32_t level);
/* The device stream of the directions with the default request (voice
 * processing asked for, as on the phone), and the engine's own voice
 * processor switched on when the platform's stream gives none
 * (VME_Audio_FollowPlatformVoiceProcessing). VME_AudDev_CreateStream's
 * result. */
uint32_t VmeApiCreateDeviceStream(int32_t direction);
/* true when the state allows the call: READY, or anything but NONE for
 * the channel lifecycle functions. A refusal is recorded (5) with
 * "---VME UnInitialize" or the suffix given. */
bool VmeApiRequireState(const char *func, bool lifecycle, const char *suffix = "---VME UnInitialize");
/* The channel of an id the API was given: 3 ("---INVALID CHANNEL") or the
 * run state's code ("---INVALID CHANNEL 2") recorded on failure. */
bool VmeApiChannel(const char *func, int32_t id, VME_CHANNEL_STRU **channel);

#define VME_API_LOG(level, ...) VME_LOG(VME_LOG_SLOT_ENGINE, level, __VA_ARGS__)

#endif
