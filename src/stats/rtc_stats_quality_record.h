/* What the audio and video quality records share: their event codes, the
 * record that carries one copied statistics block by value, the stream
 * slot's texts (ssrc label, stream id, media server and signalling
 * addresses) and the heap stream record posted by pointer. Producers run
 * on the service main thread, encoders on the statistics thread. */
#ifndef DODADA_STATS_RTC_STATS_QUALITY_RECORD_H
#define DODADA_STATS_RTC_STATS_QUALITY_RECORD_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_track.h"

/* Event codes of the quality records (main / auxiliary stream). */
#define RTC_STATS_EVENT_VIDEO_ENC_DOTDATA 1001U
#define RTC_STATS_EVENT_VIDEO_DEC_DOTDATA 1002U
#define RTC_STATS_EVENT_AUDIO_ENC_DOTDATA 1003U
#define RTC_STATS_EVENT_AUDIO_DEC_DOTDATA 1004U
#define RTC_STATS_EVENT_AUX_ENC_DOTDATA 1005U
#define RTC_STATS_EVENT_AUX_DEC_DOTDATA 1006U
#define RTC_STATS_EVENT_VIDEO_OVERALL_ENC 1011U
#define RTC_STATS_EVENT_VIDEO_OVERALL_DEC 1012U
#define RTC_STATS_EVENT_AUDIO_OVERALL_ENC 1013U
#define RTC_STATS_EVENT_AUDIO_OVERALL_DEC 1014U
#define RTC_STATS_EVENT_AUX_OVERALL_ENC 1015U
#define RTC_STATS_EVENT_AUX_OVERALL_DEC 1016U
#define RTC_STATS_EVENT_AUDIO_CAP_AND_PLAY 1017U
#define RTC_STATS_EVENT_VIDEO_RECV_NET 1018U
#define RTC_STATS_EVENT_AUX_RECV_NET 1019U
#define RTC_STATS_EVENT_VIDEO_SEND_NET 1020U
#define RTC_STATS_EVENT_AUX_SEND_NET 1021U
#define RTC_STATS_EVENT_CAPTURE_INFO 2002U
#define RTC_STATS_EVENT_SPEAKER_INFO 2003U
#define RTC_STATS_EVENT_MIC_INFO 2004U

/* Texts of a stream slot (terminator included). */
#define RTC_STATS_SSRC_UID_LEN 76U
#define RTC_STATS_AUDIO_STREAM_UID_LEN 21U
#define RTC_STATS_VIDEO_STREAM_UID_LEN 33U
#define RTC_STATS_ADDR_LEN 129U

/* Bytes of the largest block a by-value record carries. */
#define RTC_STATS_BLOCK_BYTES 128U

DODADA_EXTERN_C_BEGIN

/* A record carrying one statistics block copied as it lies (zero after its
 * end). */
typedef struct RtcStatsBlockRecord {
    RtcStatsTrackHead head;
    uint64_t body[RTC_STATS_BLOCK_BYTES / sizeof(uint64_t)];
} RtcStatsBlockRecord;

/* The texts every stream slot starts with; the slot's copy of the entry's
 * numeric fields follows. The signalling address is not written. */
typedef struct RtcStatsSlotTexts {
    char ssrcUid[RTC_STATS_SSRC_UID_LEN];
    char streamUid[RTC_STATS_VIDEO_STREAM_UID_LEN];
    char sfuAddr[RTC_STATS_ADDR_LEN];
    char signalAddr[RTC_STATS_ADDR_LEN];
} RtcStatsSlotTexts;

/* The room's addresses that the stream slots carry. */
typedef struct RtcStatsRoomAddrs {
    char signalAddr[RTC_STATS_ADDR_LEN];
    MediaCtrlSfuAddr sfu;
} RtcStatsRoomAddrs;

/* Lookups of the two addresses; tests may replace them (null restores the
 * signalling adapter's and media control's). */
typedef uint32_t (*RtcStatsSignalAddrLookup)(uint32_t signalLinkId, char *buffer, uint32_t size);
typedef uint32_t (*RtcStatsSfuAddrLookup)(const char *roomId, MediaCtrlSfuAddr *addr);
void RtcStatsSetAddrLookups(RtcStatsSignalAddrLookup signalAddr, RtcStatsSfuAddrLookup sfuAddr);
/* The two lookups as the records use them (through a test's replacement
 * when one is set); the lookup's code. */
uint32_t rtcStatsLookUpSignalAddr(uint32_t signalLinkId, char *buffer, uint32_t size);
uint32_t rtcStatsLookUpSfuAddr(const char *roomId, MediaCtrlSfuAddr *addr);

/* Fills a zeroed block record (head with the event code and time, then
 * size bytes of the block) and posts it by value. 0, 1 for a null block,
 * a block above RTC_STATS_BLOCK_BYTES or a failed head, or the post's
 * code. The caller checks the tracking switch. */
uint32_t rtcStatsPostBlockRecord(uint32_t trackId, uint16_t eventCode, uint64_t timeMs, const void *block,
                                 uint32_t size);

/* Fills the head of a zeroed heap stream record (the room control block of
 * the current room is needed) and reads the room's two addresses. 0, or 1
 * when one of them fails (logged). */
uint32_t rtcStatsStreamRecordBegin(RtcStatsTrackHead *head, uint16_t eventCode, uint64_t timeMs,
                                   RtcStatsRoomAddrs *addrs);
/* Copies the label, the stream id text and the addresses into a slot;
 * failures are logged and leave the text partial. */
void rtcStatsFillSlotTexts(RtcStatsSlotTexts *slot, uint32_t streamUidLen, const char *ssrcUid,
                           const char *streamUid, const RtcStatsRoomAddrs *addrs);
/* Posts the address of a heap stream record; on a failed post the record
 * is freed here. 0 or the post's code. */
uint32_t rtcStatsPostStreamRecord(uint32_t trackId, void *record);

/* Encodes a stream record: the head, then "streams" with one object per
 * slot up to count (at most capacity). The slot rows are relative to the
 * slot. A new text, or null. */
char *rtcStatsEncodeStreamRecord(const void *record, const char *nullName, size_t countOffset,
                                 size_t firstSlotOffset, size_t slotSize, uint32_t capacity,
                                 const RtcStatsField *slotRows, uint32_t rowCount);

DODADA_EXTERN_C_END

#endif
