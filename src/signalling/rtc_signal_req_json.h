/* Signalling request builders: each takes its request record (read only)
 * and returns a new zero-terminated JSON text (freed with KAVO_MemFree), or
 * null on failure. */
#ifndef DODADA_SIGNALLING_RTC_SIGNAL_REQ_JSON_H
#define DODADA_SIGNALLING_RTC_SIGNAL_REQ_JSON_H

#include <stdint.h>

#include "dodada/export.h"
#include "signalling/rtc_adapter.h"

/* Each builder hands ownership of its text to the caller, which frees it on every path, also when
   the send fails. A text meant for RTC_TRANS_SendMsg has to fit in 8192 bytes with its NUL. */
DODADA_EXTERN_C_BEGIN

char *RtcAdapterJsonJoin(const RtcAdaptJoinParam *param);
char *RtcAdapterJsonReNego(const RtcAdaptReNegoParam *param);
/* This builder and the next two take the same record type, so the compiler does not notice when
   one is called in place of another. */
char *RtcAdapterJsonUpdate(const RtcServiceEventParam *param);
char *RtcAdapterJsonEvent(const RtcServiceEventParam *param);
char *RtcAdapterJsonGetUserInfo(const RtcServiceEventParam *param);
char *RtcAdapterJsonAppData(const RtcAdaptContentParam *param);
char *RtcAdapterJsonAux(const RtcAdaptContentParam *param);
char *RtcAdapterJsonAppSet(const RtcAdaptContentParam *param);
char *RtcAdapterJsonWatch(const RtcAdaptWatchParam *param);
/* The streams come as a separate text beside the record. */
char *RtcAdapterJsonBatchWatch(const RtcAdaptWatchParam *param, const char *streams);
/* Each array comes with its own count, which must not exceed the elements the array really holds. */
char *RtcAdapterJsonMediaStatus(const RtcServiceEventParam *head,
                                const RtcAdaptVideoStreamInfo *video, uint32_t videoCount,
                                const RtcAdaptAudioStreamInfo *audio, uint32_t audioCount);
char *RtcAdapterJsonResponse(const RtcAdaptResponseParam *param);
char *RtcAdapterJsonAudioPolicy(const RtcAdaptAudioPolicyParam *param);
char *RtcAdapterJsonStartRtmp(const RtcServiceEventParam *head, const MediaCtrlCbBlock *block,
                              const RTCRtmpConfig *config);
char *RtcAdapterJsonUpdateRtmp(const RtcServiceEventParam *head, const MediaCtrlCbBlock *block,
                               const RTCRtmpConfig *config);
char *RtcAdapterJsonStopRtmp(const RtcServiceEventParam *head, const RTCRtmpConfig *config);

DODADA_EXTERN_C_END

#endif
