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
    uint32_t (*getAudioMixingVolume)(int32_t *volume);
    uint32_t (*getAudioMixingPlayoutVolume)(int32_t *volume);
    uint32_t (*getAudioMixingPublishVolume)(int32_t *volume);
    void (*setNeedProxy)(uint32_t enable);
} RtcApiMixingProxyHooks;

/* Installs a table (kept by address: it must outlive its use); null
 * restores the subsystems' functions, and a null entry falls back to the
 * subsystem's function. Not while other threads call the flat functions. */
void RtcApiSetMixingProxyHooks(const RtcApiMixingProxyHooks *hooks);

/* The functions in force; the getters as RtcServiceGetAudioMixingVolume. */
uint32_t RtcApiHookGetAudioMixingVolume(int32_t *volume);
uint32_t RtcApiHookGetAudioMixingPlayoutVolume(int32_t *volume);
uint32_t RtcApiHookGetAudioMixingPublishVolume(int32_t *volume);
void RtcApiHookSetNeedProxy(uint32_t enable);

DODADA_EXTERN_C_END

#endif
