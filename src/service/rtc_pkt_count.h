/* Packet-count reports of a joined room: every 5000 ms the received total
 * goes to the application (RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT) and the
 * per-stream receive and send counts to statistics; on request the
 * application gets per-stream receive counts of its video and aux streams
 * at an interval of its choice (RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT).
 * The timers only post messages; the counting runs on the service main
 * thread with the room current. */
#ifndef DODADA_SERVICE_RTC_PKT_COUNT_H
#define DODADA_SERVICE_RTC_PKT_COUNT_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_stream_pkt_info.h"

/* Entries of a record: video, aux and audio, receiving and sending (one
 * entry is media_transport/rtc_media_pkt_count.h's RtcStreamPktEntry). */
#define RTC_STREAM_PKT_RECV_VIDEO_NUM 25U
#define RTC_STREAM_PKT_SEND_VIDEO_NUM 5U
#define RTC_STREAM_PKT_AUX_NUM 1U
#define RTC_STREAM_PKT_RECV_AUDIO_NUM 17U
#define RTC_STREAM_PKT_SEND_AUDIO_NUM 1U
/* Period of the receive and send counters. */
#define RTC_PKT_COUNT_PERIOD_MS 5000U

DODADA_EXTERN_C_BEGIN

/* alloc 1 makes the entry arrays of the record (sending 1: the sending
 * sizes), alloc 0 frees them and zero-fills the record. 0 or -1. */
int32_t RtcServiceInitStreamPktInfoNotify(uint32_t alloc, RtcStreamPktNotifyInfo *info, uint32_t sending);

/* Start the current room's 5000 ms receive and send counters: 0, or the
 * failure of the record or the timer. */
uint32_t RtcServiceStartStreamRecvPktCount(void);
uint32_t RtcServiceStartStreamSendPktCount(void);
/* Handlers of the counters' messages; 0. */
uint32_t RtcServiceRecvMediaPacketCountTimeOut(void);
uint32_t RtcServiceSendMediaPacketCount(void);

/* The application's stream counting: enable 1 starts or retunes it with
 * the interval, 0 stops it. -1 outside a joined room. */
int32_t RtcServiceEnableStreamRecvPacketNotify(uint32_t enable, uint32_t intervalMs);
int32_t RtcServiceStartPktCountTimer(uint32_t intervalMs);
uint32_t RtcServiceStopPktCountTimer(void);
/* Handler of the stream counting message: the post's result, 1 when the
 * counting is off or the room not joined. */
uint32_t RtcServiceRecvStreamPktCountTimeOut(void);
/* Timer callback; param: the room handle. */
void RtcServiceRecvStreamPktCountTimeOutFunc(uint64_t param);

/* Notify thread: the body of RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT
 * carries the record followed by copies of its video and aux entries; this
 * points the record's entry pointers at those copies (valid while the
 * notify message is). A body whose counts do not fit its length reports no
 * entries. */
void RtcServiceStreamPktNotifyBodyAttach(void *payload, uint32_t length);

DODADA_EXTERN_C_END

#endif
