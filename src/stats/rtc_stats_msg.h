/* Statistics messages: the message types of the statistics thread, the
 * 60-byte header every message carries in front of its payload, the post
 * from any thread and the names of the message types. */
#ifndef DODADA_STATS_RTC_STATS_MSG_H
#define DODADA_STATS_RTC_STATS_MSG_H

#include <stdint.h>

#include "dodada/export.h"

/* Bus application (and thread queue) of the statistics thread. */
#define RTC_STATS_APP_NAME "RtcStats"
#define RTC_STATS_APP_MID 0U
#define RTC_STATS_QUEUE_BYTES 0x80000U
#define RTC_STATS_QUEUE_MSG_COUNT 512U
/* Send mode of every statistics post. */
#define RTC_STATS_SEND_MODE 2U

/* Whole message (header and payload) at most this many bytes. */
#define RTC_STATS_MSG_MAX_SIZE 8192U
#define RTC_STATS_MSG_HEAD_SIZE 60U
#define RTC_STATS_MSG_MAX_PAYLOAD (RTC_STATS_MSG_MAX_SIZE - RTC_STATS_MSG_HEAD_SIZE)

/* Results of a post besides the bus codes. */
#define RTC_STATS_ERR_TOO_LARGE 90000002U
#define RTC_STATS_ERR_NO_MEMORY 90000003U

DODADA_EXTERN_C_BEGIN

typedef enum RtcStatsMsgType {
    RTC_STATS_MSG_BEGIN = 0,             /* lower bound; never posted */
    RTC_STATS_MSG_ADD_TRACK = 1,         /* parameter 1 track id, payload the record */
    RTC_STATS_MSG_UPLOAD_TRACK = 2,      /* upload what is stored */
    RTC_STATS_MSG_QUICK_UPLOAD_TRACK = 3, /* upload at once with short time-outs */
    RTC_STATS_MSG_END = 4                /* wakes the thread at shutdown */
} RtcStatsMsgType;

/* The header, in the machine's byte order; the payload follows at byte 60. */
typedef struct RtcStatsMsgHead {
    uint32_t type;
    uint32_t reserved[3];
    uint32_t param1Tag;     /* 1 */
    uint32_t param1Len;     /* 4 */
    uint32_t param1;        /* track id of RTC_STATS_MSG_ADD_TRACK */
    uint32_t param2Tag;     /* 2 */
    uint32_t param2Len;     /* 4 */
    uint32_t param2;
    uint32_t param3Tag;     /* 2 */
    uint32_t param3Len;     /* 4 */
    uint32_t param3;
    uint32_t payloadTag;    /* 4 */
    uint32_t payloadLen;
} RtcStatsMsgHead;

/* Posts one message to the statistics thread; the payload is copied before
 * the call returns. 0, 90000002 (payload above 8132 bytes), 90000003 (no
 * memory) or the bus code (0x80168034 while the statistics thread does not
 * take messages). */
uint32_t RtcStatsMsgAsynSend(uint32_t type, int32_t param1, int32_t param2, int32_t param3, const void *payload,
                             uint32_t length);
/* The post with every header value and the bus addressing given. */
uint32_t RtcStatsAsynSend(uint32_t type, uint32_t reserved, int32_t param1, int32_t param2, int32_t param3,
                          const void *payload, uint32_t length, const char *dstApp, uint32_t dstMid,
                          const char *srcApp, uint32_t srcMid, uint32_t mode);

/* Names of the message types: the table is made by RtcStatsMsgStrInit (a
 * second call keeps the first) and released by RtcStatsMsgStrUninit. For an
 * unknown id (or before init) the name is "<unknown_msg>: id:<id>" in one
 * shared buffer that the next unknown lookup overwrites. */
uint32_t RtcStatsMsgStrInit(void);
void RtcStatsMsgStrUninit(void);
const char *RtcStatsMsgGetString(uint32_t id);

DODADA_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(RtcStatsMsgHead) == RTC_STATS_MSG_HEAD_SIZE, "statistics message header is 60 bytes");
#endif

#endif
