/* Media transport: per-SSRC packet counters of the media sockets, the
 * stream packet reports filled from them, their resets, and the
 * packet-notify thread (which nothing in the system starts). */
#ifndef DODADA_MEDIA_TRANSPORT_RTC_MEDIA_PKT_COUNT_H
#define DODADA_MEDIA_TRANSPORT_RTC_MEDIA_PKT_COUNT_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_stream_pkt_info.h"

/* Stream types. */
#define RTC_MEDIA_PKT_STREAM_AUDIO 0U
#define RTC_MEDIA_PKT_STREAM_VIDEO 1U
#define RTC_MEDIA_PKT_STREAM_AUX 2U
/* Sides. */
#define RTC_MEDIA_PKT_RECEIVING 0U
#define RTC_MEDIA_PKT_SENDING 1U

/* Packet states of the packet-notify thread (media control passes them on
 * as the value of its media connection report). */
#define RTC_MEDIA_PKT_STATE_ARRIVED 0U
#define RTC_MEDIA_PKT_STATE_NONE 1U
#define RTC_MEDIA_PKT_STATE_STOPPED 2U
#define RTC_MEDIA_PKT_STATE_RESUMED 3U

/* Text capacities of a report entry (64 characters and the zero). */
#define RTC_STREAM_PKT_ID_LEN 65U
/* Size of one stream's entry (RtcStreamPktEntry). */
#define RTC_STREAM_PKT_ENTRY_LEN 152U

DODADA_EXTERN_C_BEGIN

/* One stream's entry of a report (152 bytes). */
struct RtcStreamPktEntry {
    char userId[RTC_STREAM_PKT_ID_LEN];
    char roomId[RTC_STREAM_PKT_ID_LEN];
    uint64_t packetCount;
    uint32_t ssrc;
};

/* Fills the record's entries of one stream type, their count and total for
 * the room; 0 (a missing media control block is only logged). */
uint32_t RtcMediaGetStreamPktCount(uint32_t streamType, RtcStreamPktNotifyInfo *info, const char *roomId,
                                   uint32_t side);

/* Counting: a sent RTP packet of packet type 0, 2 or 4 after its send
 * (counted whether or not the send succeeded); a received RTP packet from
 * the media server. SSRCs outside every range, or whose index falls past
 * their table, are not counted. */
void CountStreamSendPkt(uint32_t sessionId, uint32_t packetType, const uint8_t *packet, uint32_t length);
void CountStreamRecvPkt(uint32_t sessionId, const uint8_t *packet, uint32_t length);

/* Kind (0 audio, 1 video, 2 aux) and table index of an SSRC on a side
 * (send 1); 0, or -1 when no block, no kind or no index. */
int32_t GetMediaTypeFromSsrc(uint32_t sessionId, uint32_t ssrc, int32_t *kind, uint32_t send);
int32_t GetSsrcOffsetIndexFromSsrc(uint32_t sessionId, uint32_t ssrc, uint32_t *index, uint32_t send);
/* 0; -1 no kind or no counters; 3 unknown session. */
uint32_t RtcMediaGetStreamCountFromSsrc(uint32_t sessionId, uint32_t ssrc, uint64_t *count, uint32_t send);
uint32_t RtcMediaGetNullPacketCount(uint32_t sessionId, uint32_t kind, uint64_t *total, uint32_t send);
/* Received datagrams of the session's audio, video and aux RTP; 0. */
uint32_t RtcMediaGetRecvPacketCount(uint32_t sessionId, uint32_t *audio, uint32_t *video, uint32_t *aux);

/* 1 once the session's mixed-socket receive thread has started (every
 * counter of the session then lives with the mixed pair); 0 otherwise. */
uint32_t RtcMediaIsOneSocketActive(uint32_t sessionId);

/* Resets: the received entries of streams no longer watched (kind 0 audio,
 * 1 video, 2 aux); every received table; every sent table. */
void RtcMediaEmptyStreamCount(uint32_t sessionId, uint32_t kind);
void RtcMediaEmptyStreamRecvCount(uint32_t sessionId);
void RtcMediaEmptyStreamSendCount(uint32_t sessionId);

/* The packet-notify thread: every 11th round of 90 ms one notify step per
 * session. */
void RtcMediaStartPacketNotifyThread(void);
void RtcMediaStopPacketNotifyThread(void);
/* One notify step of a session (the thread's work, callable alone). */
void RtcMediaPacketNotifyProcess(uint32_t sessionId);
/* Where a notify step's packet state goes, with the session's received
 * datagram total, on the caller's thread: media control installs its
 * report (media_ctrl/events/media_ctrl_conn_state.cpp) when the library is
 * loaded. Without one (null) the state goes nowhere. */
typedef void (*RtcMediaPacketStateHook)(uint32_t sessionId, uint32_t state, uint64_t packetCount);
void RtcMediaSetPacketStateHook(RtcMediaPacketStateHook hook);

DODADA_EXTERN_C_END

#endif
