/* What the signalling adapter and its connections use of their neighbours:
 * the WebSocket transport, the timers and clocks, the statistics, and the
 * request builders, parser and request tracking. Every call goes through
 * this table so that each neighbour can be replaced (by a recording fake in
 * tests). A null entry uses the neighbour's own function. */
#ifndef DODADA_SIGNALLING_RTC_ADAPTER_HOOKS_H
#define DODADA_SIGNALLING_RTC_ADAPTER_HOOKS_H

#include <stdint.h>

#include "control_base/rtc_service_event_record.h"
#include "dodada/export.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_signal_conn.h"
#include "signalling/rtc_trans.h"
#include "support/kavo_timer.h"

DODADA_EXTERN_C_BEGIN

typedef struct RtcAdapterHooks {
    /* Transport. */
    void (*transRegisterCallBack)(RtcTransNotifyFunc fn);
    uint32_t (*transInit)(void);
    uint32_t (*transUinit)(void);
    uint32_t (*transSetUp)(uint32_t *linkId, RtcAdaptLoginInfo *login);
    uint32_t (*transSendMsg)(uint32_t linkId, const char *data, uint32_t len);
    uint32_t (*transShutDown)(uint32_t linkId, int32_t graceful);
    uint32_t (*transSetProxy)(const RtcTransProxyParam *proxy);
    uint32_t (*transIsFastReconnect)(const RtcAdaptLoginInfo *login);
    char *(*transGetLocalIp)(void);

    /* Relative timers and clocks. */
    KAVO_RelTimer (*createRelTimer)(KAVO_TimerCallback callback, uint32_t mode, uint32_t line,
                                    const char *file);
    int32_t (*startRelTimer)(KAVO_RelTimer timer, uint32_t periodMs, uint64_t param);
    int32_t (*stopRelTimer)(KAVO_RelTimer timer, KAVO_TimerDoneFn done, void *doneArg);
    int32_t (*freeRelTimer)(KAVO_RelTimer timer);
    uint64_t (*getTimeMs)(void);
    int64_t (*getTimeUs)(void);

    /* Statistics. */
    void (*joinQosDestroy)(void *timeline);
    void (*joinQosSetState)(void *timeline, uint32_t state, uint64_t timeMs);
    void (*joinQosSetErr)(void *timeline, uint32_t rspCode, uint32_t errCode, const char *errMsg,
                          uint64_t timeMs);
    void (*joinQosSetLastData)(void *timeline, uint64_t value);
    void (*joinQosSetDomain)(void *timeline, const char *address, uint32_t length);
    void (*joinQosSetRedirectAddr)(void *timeline, const char *address);
    uint32_t (*taviGenerate32)(char *buf, uint32_t size);
    uint32_t (*taviGenerate16)(char *buf, uint32_t size);
    uint32_t (*taviTraceSendSignal)(uint32_t kind, const RtcServiceEventParam *head);
    uint32_t (*trackSignalRequest)(const char *requestId, const char *eventName, uint32_t failed,
                                   uint64_t timeMs, const char *text, uint32_t direction);
    uint32_t (*trackSignalResponse)(const char *requestId, const char *eventName,
                                    uint32_t failed, uint64_t timeMs, const char *text,
                                    uint32_t result, uint32_t direction);
    uint32_t (*trackWatch)(uint32_t batch, const char *requestId, uint32_t result, const char *text);

    /* Service: masking of user values before a text is logged. */
    uint32_t (*filterUserInfo)(const char *json, uint32_t jsonLen, const char *key,
                               uint32_t keyLen, char *dst, uint32_t dstSize);

    /* Received texts and request tracking. */
    uint32_t (*parseData)(uint32_t signalLinkId, const char *data, uint32_t length);
    void (*requestListAddNode)(RtcConnectInst *conn, uint32_t kind, const char *requestId,
                               uint32_t requestIdLength, const char *text, uint32_t length);
    uint32_t (*startCheckRequestTimer)(RtcConnectInst *conn);
    uint32_t (*stopCheckRequestTimer)(RtcConnectInst *conn);
    uint32_t (*checkRequestTimerDeal)(uint32_t signalLinkId);

    /* Request builders. */
    char *(*jsonJoin)(const RtcAdaptJoinParam *param);
    char *(*jsonReNego)(const RtcAdaptReNegoParam *param);
    char *(*jsonUpdate)(const RtcServiceEventParam *param);
    char *(*jsonEvent)(const RtcServiceEventParam *param);
    char *(*jsonGetUserInfo)(const RtcServiceEventParam *param);
    char *(*jsonAppData)(const RtcAdaptContentParam *param);
    char *(*jsonAux)(const RtcAdaptContentParam *param);
    char *(*jsonAppSet)(const RtcAdaptContentParam *param);
    char *(*jsonWatch)(const RtcAdaptWatchParam *param);
    char *(*jsonBatchWatch)(const RtcAdaptWatchParam *param, const char *streams);
    char *(*jsonMediaStatus)(const RtcServiceEventParam *head, const RtcAdaptVideoStreamInfo *video,
                             uint32_t videoCount, const RtcAdaptAudioStreamInfo *audio,
                             uint32_t audioCount);
    char *(*jsonResponse)(const RtcAdaptResponseParam *param);
    char *(*jsonAudioPolicy)(const RtcAdaptAudioPolicyParam *param);
    char *(*jsonStartRtmp)(const RtcServiceEventParam *head, const MediaCtrlCbBlock *block,
                           const RTCRtmpConfig *config);
    char *(*jsonUpdateRtmp)(const RtcServiceEventParam *head, const MediaCtrlCbBlock *block,
                            const RTCRtmpConfig *config);
    char *(*jsonStopRtmp)(const RtcServiceEventParam *head, const RTCRtmpConfig *config);
} RtcAdapterHooks;

/* Installs a table (never while links or timers exist); null restores the
 * neighbours' own functions. Null entries fall back one by one. */
void RtcAdapterSetHooks(const RtcAdapterHooks *hooks);
/* The table in force, every entry set. */
const RtcAdapterHooks *RtcAdapterGetHooks(void);

DODADA_EXTERN_C_END

#endif
