/* Subscriptions and media features: remote audio subscription and the
 * remote audio modes (0 top-N, 1 subscribed, 2 top three): SUBS_STREAM and
 * CANCEL_SUBS_STREAM with their tracking records, new publishers, the
 * resubscription after a rejoin and the server's answer. Service main
 * thread; the current room is the thread's current room. */
#ifndef DODADA_MEDIA_FEATURE_RTC_AUDIO_SUBSCRIBE_H
#define DODADA_MEDIA_FEATURE_RTC_AUDIO_SUBSCRIBE_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "control_base/rtc_stats_report_records.h"
#include "room/rtc_room_user.h"
#include "signalling/rtc_sig_parse.h"

DODADA_EXTERN_C_BEGIN

/* users: count records (more than 17 are cut to 17); muted 1 unsubscribes.
 * 0, 1, or media control's code; failures post error 90000033. */
uint32_t RtcServiceSubscribeRemoteAudio(RtcRoomUser *const *users, uint32_t count, uint32_t muted, uint32_t resubscribe,
                                        uint32_t audioSubType);
uint32_t RtcServiceSubscribeNewPushUsers(const RtcAdaptStreamNotifyParam *records, uint32_t count);
uint32_t RtcServiceSetRemoteAudioForRejoin(void);
void RtcServiceSetSubscribeDotInfo(RtcSubscribeDotInfo *record, uint32_t isRejoin, const char *requestId,
                                   uint32_t muted, uint32_t mode, uint32_t several,
                                   const MediaCtrlAudioDownStream *changed);

DODADA_EXTERN_C_END

#endif
