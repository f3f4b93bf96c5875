/* Deferred service messages. Some requests must wait while a room's
 * exchange with the server that they would disturb is outstanding: a role
 * switch waiting for its answer (condition key 0) or a screen-share start or
 * stop waiting for its answer (key 1). The main-thread dispatcher offers
 * every message here first; a deferrable asynchronous message whose
 * condition holds is copied and kept, and after every processed message the
 * copies whose condition has cleared are replayed in arrival order. Only the
 * service main thread uses the cache. */
#ifndef DODADA_SERVICE_RTC_SERVICE_DEFER_H
#define DODADA_SERVICE_RTC_SERVICE_DEFER_H

#include <stdint.h>

#include "dodada/export.h"

#define RTC_MSG_CACHE_KEY_ROLE_SWITCH 0U
#define RTC_MSG_CACHE_KEY_SCREEN_SHARE 1U

DODADA_EXTERN_C_BEGIN

typedef struct RtcMsgCache RtcMsgCache;

/* The process-wide cache, made on first use. */
RtcMsgCache *GetMsgCache(void);
/* 1 when the message was deferred (the caller must not process it). */
uint32_t TryCacheMsg(RtcMsgCache *cache, void *msg);
/* 1 when the key's condition does not hold, 0 when it holds. */
uint32_t IsCacheConditionClear(RtcMsgCache *cache, uint32_t key);
/* Replays every deferred message whose condition has cleared. */
void DoCacheMsg(RtcMsgCache *cache);

/* The same on the process-wide cache. */
uint32_t RtcServiceCacheMsg(void *msg);
void RtcServiceDoCacheMsg(void);
/* Frees every deferred copy without running it. */
void RtcServiceClearCacheMsg(void);
/* Number of copies held under a key (diagnostics and tests). */
uint32_t RtcServiceCacheMsgCount(uint32_t key);

/* What holds a key's condition, read over the control blocks of all live
 * rooms: key 0 holds while a room's roleSwitchFlag is 1, key 1 while its
 * screenShareStatus is a start or stop waiting for its answer. The room
 * session and the media features set those fields; tests may install their
 * own condition. Null restores the default. */
typedef uint32_t (*RtcMsgCacheConditionFunc)(uint32_t key);
void RtcMsgCacheSetConditionFunc(RtcMsgCacheConditionFunc func);

DODADA_EXTERN_C_END

#endif
