/* Neighbours that the audio-file and proxy flat functions call directly on
 * the caller's thread: the audio-file player's volumes and media control's
 * proxy switch. Calls go through this table so that tests can put
 * recording fakes in place of the subsystems. */
#ifndef DODADA_FLAT_API_RTC_API_MIXING_PROXY_HOOKS_H
#define DODADA_FLAT_API_RTC_API_MIXING_PROXY_HOOKS_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcApiMixingProxyHooks {
    int32_t (*getAudioMixingVolume)(void);
    int32_t (*getAudioMixingPlayoutVolume)(void);
    int32_t (*getAudioMixingPublishVolume)(void);
    void (*setNeedProxy)(uint32_t enable);
} RtcApiMixingProxyHooks;

/* Installs a table (kept by address: it must outlive its use); null
 * restores the subsystems' functions, and a null entry falls back to the
 * subsystem's function. Not while other threads call the flat functions. */
void RtcApiSetMixingProxyHooks(const RtcApiMixingProxyHooks *hooks);

/* The functions in force. */
int32_t RtcApiHookGetAudioMixingVolume(void);
int32_t RtcApiHookGetAudioMixingPlayoutVolume(void);
int32_t RtcApiHookGetAudioMixingPublishVolume(void);
void RtcApiHookSetNeedProxy(uint32_t enable);

DODADA_EXTERN_C_END

#endif
