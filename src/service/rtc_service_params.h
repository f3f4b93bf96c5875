/* The parameters JSON of the application: one object whose members are
 * named by their full dotted keys ("video.decode.max_frame", "proxy.type"
 * and the "experimental" voice-quality keys of the publish and subscribe
 * directions). Handled on the service main thread. */
#ifndef DODADA_SERVICE_RTC_SERVICE_PARAMS_H
#define DODADA_SERVICE_RTC_SERVICE_PARAMS_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/rtc_json.h"

/* Members looked at, at most. */
#define RTC_PARAMS_MAX_KEYS 128U
/* A key-table entry's key buffer. */
#define RTC_VQE_KEY_LEN 64U
/* Result of an enable key whose value is not a boolean. */
#define RTC_PARAMS_BAD_BOOL 0xFFFFFFFFU

DODADA_EXTERN_C_BEGIN

typedef uint32_t (*RtcVqeKeyProc)(const RtcJson *root, uint32_t paramIndex, const char *key);

typedef struct RtcVqeKeyEntry {
    char key[RTC_VQE_KEY_LEN];
    uint32_t paramIndex;
    RtcVqeKeyProc proc;
} RtcVqeKeyEntry;

/* Handler of RTC_SERVICE_MSG_SET_PARAMETERS: RtcAdapterParseParameters's
 * result. */
uint32_t RtcServiceSetParameters(const char *text);
/* 0 for an absent or unparsable text, else the handling's result. */
uint32_t RtcAdapterParseParameters(const char *text);
/* The sum of the results of the handled keys. */
uint32_t RtcServiceHandleConfigParameters(const RtcJson *root);
/* The result of the key-table handler the key selects, or 0. */
uint32_t RtcConfgExperimentalProc(const RtcJson *root, const char *key);

uint32_t RtcConfgAudioUpVqeEnableProc(const RtcJson *root, uint32_t paramIndex, const char *key);
uint32_t RtcConfgSetAudioUpVqeParamProc(const RtcJson *root, uint32_t paramIndex, const char *key);
uint32_t RtcConfgAudioDownVqeEnableProc(const RtcJson *root, uint32_t paramIndex, const char *key);
uint32_t RtcConfgSetAudioDownVqeParamProc(const RtcJson *root, uint32_t paramIndex, const char *key);

DODADA_EXTERN_C_END

#endif
