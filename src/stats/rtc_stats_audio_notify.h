/* The audio statistics notifies: media control's audio UI statistics become
 * RTC_NOTIFY_AUDIO_STATS for the room (and, for the publishing role,
 * RTC_NOTIFY_LOCAL_AUDIO_STATS with the local half). The two fill steps are
 * separate so that the body can be checked without a room. Service main
 * thread. */
#ifndef DODADA_STATS_RTC_STATS_AUDIO_NOTIFY_H
#define DODADA_STATS_RTC_STATS_AUDIO_NOTIFY_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_notify_bodies.h"
#include "control_base/media_ctrl_notify_records.h"

DODADA_EXTERN_C_BEGIN

/* The RTTs the last video statistics left (0 when there were none): an
 * audio stream without an RTT of its own reports them instead. */
typedef struct RtcStatsVideoRtt {
    uint32_t encRtt;
    uint32_t decRtt;
} RtcStatsVideoRtt;

/* The local half: the encoder count and the first encoder entry. */
void RtcServiceSetAudioEncodeStat(const MediaCtrlAudioDotdata *record, const RtcStatsVideoRtt *videoRtt,
                                  RtcNotifyAudioStatsInfo *body);
/* The remote half: one entry per decoder entry (at most 17), the user id
 * the text after the first '-' of the stream's "ssrc_uid" label, the frozen
 * time accumulated in the room's user list. */
void RtcServiceSetAudioDecodeStat(const MediaCtrlAudioDotdata *record, const RtcStatsVideoRtt *videoRtt,
                                  RtcNotifyAudioStatsInfo *body);

DODADA_EXTERN_C_END

#endif
