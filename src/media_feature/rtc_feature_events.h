/* Subscriptions and media features: the handlers that the service's event
 * routing calls on the main thread, with the event's room current, for
 * media-control events and for received signalling messages. Each returns
 * a u32 result (0 success). data is the event's data as media control
 * delivered it. */
#ifndef DODADA_MEDIA_FEATURE_RTC_FEATURE_EVENTS_H
#define DODADA_MEDIA_FEATURE_RTC_FEATURE_EVENTS_H

#include <stdint.h>

#include "dodada/export.h"
#include "signalling/rtc_sig_parse.h"

DODADA_EXTERN_C_BEGIN

/* Media-control events (event type in the comment). */
/* 0, 2 and 21 take the JSON text handed over with the event and free it
 * (KAVO_FREE): for 0 the text of the MediaCtrlWatchRspInfo record, for 2
 * and 21 the data itself. */
uint32_t RtcServiceWatchResponseNotify(void *data);                  /* 0 */
uint32_t RtcServiceRecvVideoDecodeSuccess(void *data);               /* 1 */
uint32_t RtcServiceSendWatchMsg(void *data);                         /* 2 */
uint32_t RtcServiceDeviceStateChanged(void *data);                   /* 5 */
uint32_t RtcServiceAudioVolumeChanged(void *data);                   /* 6 */
uint32_t RtcServiceEarpieceModeChanged(uint32_t value);              /* 7 */
uint32_t RtcServiceMobileDeviceStateNotify(uint32_t value);          /* 8 */
uint32_t RtcServiceStartEncoderNotify(void *data);                   /* 12 */
uint32_t RtcServiceUserVolumeNotify(void *data);                     /* 17 */
uint32_t RtcServiceAudioDefaultDeviceChanged(uint32_t value, void *data); /* 18 */
uint32_t RtcServiceAudioFilePlayFin(uint32_t value);                 /* 19 */
uint32_t RtcServiceHowlFlagNotify(void *data);                       /* 20 */
uint32_t RtcServiceVideoUpStreamsChange(uint32_t value, void *data); /* 21 */
uint32_t RtcServiceLocalAudioStateChanged(void *data);               /* 22 */
uint32_t RtcServiceLocalVideoStateChanged(void *data);               /* 23 */
uint32_t RtcServiceVoiceActivatedStreamIdChanged(void *data);        /* 24 */
uint32_t RtcServiceRenderSuccess(void *data);                        /* 25 */
uint32_t RtcServiceFirstRemoteAudioDecodedNotify(uint64_t streamUid); /* 26 */
uint32_t RtcServiceFirstLocalAudioFrameNotify(uint32_t value);       /* 27 */
uint32_t RtcServiceFirstLocalVideoFrameNotify(uint32_t value);       /* 28 */
/* Posts RTC_SERVICE_MSG_START_REJOIN when the media connection needs it. */
uint32_t RtcServiceMediaConnStateChangeNotify(uint32_t value, uint32_t firstWord); /* 29 */
uint32_t RtcServiceVideoSizeChanged(void *data);                     /* 33 */
uint32_t RtcServiceSeiSendMsgSuccess(void *data, uint32_t length);   /* 34 */
uint32_t RtcServiceSEIRecvMsg(void *data);                           /* 35 */

/* Received signalling messages of the current room. */
uint32_t RtcServiceProcessRecvWatchStreamNotify(RtcAdaptWatchParam *notify);
uint32_t RtcServiceProcessNotifyStatus(RtcAdaptNotifyStatusParam *notify);
/* DISCONNECT_NOTIFY to CHANGE_STREAM_STATUS_NOTIFY. */
uint32_t RtcServiceProcessRecvStreamNotify(RtcAdaptStreamNotifyParam *notify, uint32_t flag);
/* Answers to PUSH_STREAM_RESULT and STOP_PUSH_STREAM. */
uint32_t RtcServiceProcessRecvAuxRsp(RtcAdaptResponseParam *rsp);
/* Answer to PUSH_STREAM_RES_ALL. */
uint32_t RtcServiceProcessRecvAppDataRsp(RtcAdaptResponseParam *rsp);
/* SUBS_STREAM answers with video up streams. */
uint32_t RtcServiceProcessRecvWatchRsp(RtcAdaptResponseParam *rsp);
/* SUBS_STREAM answers with audio up streams; body: the stored request body. */
uint32_t RtcServiceProcessRecvSubscribeRsp(void *body, RtcAdaptResponseParam *rsp);
/* Time-out of a screen-share start or stop request. */
uint32_t RtcServiceProcessAuxTimeOut(void);

DODADA_EXTERN_C_END

#endif
