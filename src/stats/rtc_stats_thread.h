/* The statistics thread "rtcStatsMainThread" on bus application "RtcStats":
 * its start and stop, the dispatch of its messages, and the process-wide
 * tracking switch. rtcStatsInit and rtcStatsUninit (stats_service.h) wrap
 * the start and stop with the store's and the adapter's steps. */
#ifndef DODADA_STATS_RTC_STATS_THREAD_H
#define DODADA_STATS_RTC_STATS_THREAD_H

#include <stdint.h>

#include "dodada/export.h"

/* Polls of the start handshakes: every 10 ms, at most this many. */
#define RTC_STATS_START_POLLS 500U
#define RTC_STATS_POLL_MS 10U

DODADA_EXTERN_C_BEGIN

/* The tracking switch (initially 1, any non-zero value is on). */
uint32_t rtcStatsIsEnable(void);
uint32_t RtcStatsGetTrackEnable(void);

/* Starts the thread: 0 (also when the thread did not report running in
 * time), 1 when it runs already, or the thread creation's code. */
uint32_t rtcStatsMsgInit(void);
/* Stops the thread; records still queued are released unencoded. 0, 1 when
 * the thread was not running, or the join's code. */
uint32_t rtcStatsSrvUninit(void);
/* 1 while the thread takes and dispatches messages. */
uint32_t rtcStatsIsMsgThreadRunning(void);

/* The handler of the thread's messages (the bus's view of one message). */
uint32_t rtcStatsMainMsgProc(void *msg);
/* Dispatch of one message (header and payload, totalLen bytes). 0; 1 when
 * the thread has exited already (the message is released) or a record
 * failed. */
uint32_t rtcStatsProcessMsg(const void *message, uint32_t totalLen);

/* Called by the post: 1 and the post counted while the thread takes
 * messages, else 0; every 1 is followed by rtcStatsPostLeave. */
uint32_t rtcStatsPostEnter(void);
void rtcStatsPostLeave(void);

DODADA_EXTERN_C_END

#endif
