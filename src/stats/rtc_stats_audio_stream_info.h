/* The audio stream info record (track id 32): every 5 seconds while a room
 * is joined, the audio streams the client receives with their packets
 * since the previous record, the changes of users and audio subscriptions,
 * and the remote users expected to be heard who delivered nothing. The
 * way of counting follows the room's remote audio mode (0 and 1 per
 * stream, any other the rule of at most three heard streams). Service main
 * thread; the encoder runs on the statistics thread. */
#ifndef DODADA_STATS_RTC_STATS_AUDIO_STREAM_INFO_H
#define DODADA_STATS_RTC_STATS_AUDIO_STREAM_INFO_H

#include <stdint.h>

#include "dodada/export.h"
#include "room/rtc_room_user.h"
#include "stats/rtc_stats_track.h"

#define RTC_STATS_EVENT_AUDIO_STREAM_INFO 1007U
#define RTC_STATS_AUDIO_STREAMS 17U
#define RTC_STATS_AUDIO_INFO_ADDR_LEN 129U
#define RTC_STATS_AUDIO_INFO_USER_ID_LEN 65U

DODADA_EXTERN_C_BEGIN

typedef struct RtcStatsAudioStreamEntry {
    uint32_t ssrc;
    char userId[RTC_STATS_AUDIO_INFO_USER_ID_LEN];
    uint32_t packetCount;
} RtcStatsAudioStreamEntry;

typedef struct RtcStatsAudioStreamInfoRecord {
    RtcStatsTrackHead head;
    char accessAddr[RTC_STATS_AUDIO_INFO_ADDR_LEN];
    char sfuAddr[RTC_STATS_AUDIO_INFO_ADDR_LEN];
    uint32_t audioPolicy; /* the remote audio mode (0 when unreadable) */
    uint32_t topN;
    uint32_t audioChanges;
    RtcStatsAudioStreamEntry audios[RTC_STATS_AUDIO_STREAMS];
    uint8_t audioCount;
    uint32_t noStreamCount;
} RtcStatsAudioStreamInfoRecord;

/* Fills the lists and counts of a record from the media layer's audio
 * statistics; 0, 1 without a room or statistics, -1 without memory. */
int32_t SetAudioStatsSsrcInfo(RtcStatsAudioStreamInfoRecord *record);

/* Per-room bookkeeping between records. */
void RtcServiceStatsUserchanged(uint32_t status, const RtcRoomUser *user);
/* Clears every per-stream audio statistics record (the local user alone). */
void RtcServiceStatsAudioStreamClearAll(void);

/* Encoder (statistics thread). */
char *rtcStatsAdaptJsonAudioStreamInfo(void *record);

DODADA_EXTERN_C_END

#endif
