/* Tracking state kept between records: the platform's basic tracking
 * information, the room's corporation id, the in-room flag, the freeze
 * totals of the leave notification, the decoder-time refresh of a rejoin,
 * the room's audio-stream statistics timer and the forwarding of a
 * statistics body to the application. Service main thread, except the
 * timer's callback (timer task). */
#ifndef DODADA_STATS_RTC_STATS_TRACK_STATE_H
#define DODADA_STATS_RTC_STATS_TRACK_STATE_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_notify_bodies.h"

/* Period of the audio-stream statistics timer. */
#define RTC_STATS_AUDIO_STREAM_PERIOD_MS 5000U

DODADA_EXTERN_C_BEGIN

/* Copies the six texts of an RtcBasicTrackInfo: 0, or 90000005 for a null
 * record or a failed copy (every copy is attempted). */
uint32_t RtcServiceSetBasicTrackInfo(const void *info);
/* The current room's corporation id from the join options' "corpid"
 * (empty when missing, not a text or too long). */
void RtcServiceSetCorpId(const char *optionInfo);
/* Reads "corpid" (any case) of the option JSON into buffer; the buffer is
 * left as it was on every failure. */
void RtcServiceParseCorpId(const char *optionInfo, char *buffer, uint32_t length);
void RtcServiceStatsSetInRoom(uint32_t inRoom);
/* The freeze and activity totals of the UI decoder slots into info's
 * statistics, then the UI set is zeroed: 0, or 1 for a null info or
 * without a statistics block. */
uint32_t RtcServiceGetLeaveRoomStat(RtcNotifyLeaveRoomInfo *info);
/* Closes every decoder's open interval into its active time (before a
 * rejoin): the next samples start a new interval. 0, or 1 without a block. */
uint32_t RtcServiceRefreshGoldenParamsDecoderTime(void);
/* Starts the room's 5000 ms audio-stream timer: 0; 1 without a room or
 * with a timer running; 0xFFFFFFFF when it cannot be created or started. */
uint32_t RtcServiceStartAudioStreamStats(void);
/* Stops and frees the room's timer: 0; 1 without a room. */
uint32_t RtcServiceStopAudioStreamStats(void);
/* The timer's callback: posts message 227 for the room handle in param. */
void audioStreamTrackTimeOutFunc(uint64_t param);
/* Posts the body to the application as notify 15; the notify's result. */
uint32_t RtcServiceStatsMsgProc(uint32_t unused1, uint32_t unused2, const void *body, int32_t length);

DODADA_EXTERN_C_END

#endif
