/* Subscriptions and media features: the media-state signal
 * (CHANGE_STREAM_STATUS), local and remote mute, the remote audio and video
 * state notifies, and the handling of remote users' stream and status
 * notifications. Service main thread only, for the thread's current room.
 * Each returns 0 on success. */
#ifndef DODADA_MEDIA_FEATURE_RTC_MEDIA_STATE_H
#define DODADA_MEDIA_FEATURE_RTC_MEDIA_STATE_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_feature/rtc_audio_subscribe.h"
#include "media_feature/rtc_screen_share.h"
#include "media_feature/rtc_watch.h"
#include "room/rtc_room_features.h"
#include "room/rtc_room_users.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_sig_parse.h"

/* Error codes of the mute operations. */
#define RTC_ERR_LOCAL_AUDIO_MUTE 90000041U
#define RTC_ERR_REMOTE_AUDIO_MUTE 90000033U

DODADA_EXTERN_C_BEGIN

/* CHANGE_STREAM_STATUS of the given type (2 audio, 3 video) and state (1
 * on, 2 off): 0 sent or not needed; 1 send failure; all ones when the room
 * has no media control block. */
uint32_t RtcServiceSendMediaStateSignal(uint32_t type, uint32_t mediaStatus);
/* The (mediaStatus, streamStatus) an audio signal carries for a requested
 * mediaStatus: an external audio source keeps the stream sending (1) but
 * tells the requested state; disabled local audio says off (2, 2). */
void RtcMediaStateChooseAudio(uint32_t extAudioSource, uint32_t localAudioEnabled, uint32_t requested,
                              uint32_t *mediaStatus, uint32_t *streamStatus);

/* The synchronous local mute messages: stores the mute (param1) in
 * *stored, mutes the joined room with muteFn (0 without a joined room) and
 * answers the request with the result. */
uint32_t RtcServiceMuteLocalStreamSyn(void *msg, uint32_t msgId, uint32_t *stored, uint32_t (*muteFn)(uint32_t));

/* Local state notifies 37 and 38 with the given state and reason; the post
 * result. */
uint32_t RtcServiceLocalAudioStateNotify(uint32_t state, uint32_t reason);
uint32_t RtcServiceLocalVideoStateNotify(uint32_t state, uint32_t reason);

/* Local video: 1 when a mute image is configured; the image switch and
 * the video up-stream switch with its signal (0, 1 or 90000042). */
uint32_t RtcServiceHasMuteImage(void);
uint32_t RtcServiceEnableImage(uint32_t enable);
uint32_t RtcServiceEnableSendingVideoImage(uint32_t enable);

/* Remote state notifies 31 and 32 for the current room; the video one
 * through the user's last reported state posts each state once. */
uint32_t RtcServiceRemoteAudioStateChangedNotify(const char *roomId, const char *userId, uint32_t state,
                                                 uint32_t reason);
uint32_t RtcServiceRemoteVideoStateChangedNotify(const char *roomId, const char *userId, uint32_t state,
                                                 uint32_t reason);
uint32_t RtcServiceRemoteVideoStatusProcessOnRecvNtf(const char *roomId, const char *userId, uint32_t state,
                                                     uint32_t reason);

/* Shared sound: an item of a media-status list of type 1, and the
 * re-evaluation of the downlink noise suppression. */
void RtcServiceMediaStatusShareSoundItem(const RtcMediaStatusDetail *item, const char *localUserId,
                                         uint32_t *anyOther, uint32_t *anyOn);
void RtcServiceRecvShareSoundProc(uint32_t receiving);

/* Stream notifications: a user's published streams and media states. */
uint32_t RtcServiceUpdateUpStreamInfo(const RtcAdaptStreamNotifyParam *entry);
uint32_t RtcServiceDelUpStreamInfo(const RtcAdaptStreamNotifyParam *entry);
uint32_t RtcServiceUpdateMediaStatus(const RtcAdaptStreamNotifyParam *entry);
/* Pull-stream statistics of the users of a media-status list: streams
 * switched off while their statistics run are recorded as stopped; the
 * users' statistics marks are cleared. trigger 0: a stream notification. */
void RtcServiceMediaStatusChangePullStreamStats(const RtcMediaStatusInfo *list, const char *roomId, uint32_t trigger);
/* Answers a watch-stream notification with the JSON media control made
 * (data: MediaCtrlWatchRspInfo whose user id holds the server's request
 * id); frees the JSON. */
uint32_t RtcServiceSendWatchRsponse(void *data);

/* Where screen-share reports go (tests); null restores
 * RtcServiceReportAuxInfo. */
typedef uint32_t (*RtcAuxReportFunc)(const char *roomId, const RtcAuxStreamReport *report);
void RtcStreamNotifySetAuxReport(RtcAuxReportFunc report);

DODADA_EXTERN_C_END

#endif
