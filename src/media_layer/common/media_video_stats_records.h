/* The video statistics record of the media layer's periodic reports:
 * events 1003 and 1009 (camera video) and 1500 and 1504 (screen share).
 * The event's payload is the whole record; its length is the record's size
 * (16344 bytes). Words that the readers carry without looking at them keep
 * a neutral name. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_STATS_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_STATS_RECORDS_H

#include <stdint.h>

#include "dodada/export.h"

#define MEDIA_STATS_VIDEO_ENCODERS 5
#define MEDIA_STATS_VIDEO_DECODERS 25
#define MEDIA_STATS_TOTALS 4

DODADA_EXTERN_C_BEGIN

/* ---- Video ---- */

/* Network figures of the receive and send connections. */
typedef struct SvcRecvNetInfo {
    uint64_t ulValue0;
    uint32_t uiValues0[7];
    uint32_t uiReserved0; /* not carried */
    uint64_t ulValue1;
    uint32_t uiValues1[3];
    uint32_t uiReserved1; /* not carried */
} SvcRecvNetInfo;

typedef struct SvcSendNetInfo {
    uint64_t ulValue;
    uint32_t uiValues[7];
    uint32_t uiReserved; /* not carried */
} SvcSendNetInfo;

/* The camera capture (camera video only, else zero). */
typedef struct SvcCaptureStatistics {
    uint32_t eCapFormat;
    uint32_t uiCapWidth;
    uint32_t uiCapHeight;
    uint32_t uiCapFrameRate;
    uint32_t uiOutWidth;
    uint32_t uiOutHeight;
    uint64_t uiOutCapFrames;
    uint64_t uiCapOvertimeCnt;
    float fCapFrameInterval;
    uint16_t usCapValues[2];
    uint32_t uiCapValue;
    uint32_t uiLocalRenderFrameRate;
    float fLocalRenderTime;
    uint32_t uiBeforePreprocessFPS;
    uint32_t uiAfterPreprocessFPS;
    uint32_t uiReserved; /* not carried */
} SvcCaptureStatistics;

/* One up-stream encoder; runs of words the readers do not name are kept
 * as they lie. */
typedef struct VideoEncDotDataStatistics {
    uint32_t ssrc;
    uint32_t uiRoc;
    uint32_t w;
    uint32_t h;
    uint32_t actW;
    uint32_t actH;
    uint32_t actFps;
    uint32_t words0[27];
    uint64_t BytesSent;
    uint32_t words1[30];
    uint32_t sendLostRate;
    uint32_t words2[2];
    uint32_t Jitter;
    uint32_t RTT;
    uint32_t words3[1];
    uint32_t fps;
    uint32_t bitrate;
    uint32_t words4[4];
    uint32_t eEncProtocol;
    uint32_t bEncode;
    uint32_t bSend;
    uint32_t aSend;
    uint32_t words5[14];
} VideoEncDotDataStatistics;

/* One down-stream decoder. */
typedef struct VideoDecDotdataStatistics {
    uint32_t ssrc;
    uint32_t uiRoc;
    uint32_t Jitter;
    uint32_t RTT;
    uint32_t w;
    uint32_t h;
    uint32_t actW;
    uint32_t actH;
    uint32_t words0[16];
    uint64_t RcvBytes;
    uint32_t words1[2];
    uint64_t uiRcvPkts;
    uint32_t words2[16];
    uint64_t middleFreezeCnt;
    uint32_t words3[4];
    uint64_t ulMiddleFreezeTime;
    uint32_t words4[14];
    uint16_t DecFrameRate;
    uint16_t usPktLoss;
    uint32_t bitrate;
    uint32_t words5[6];
    uint64_t ulBuffered;
    uint16_t PktLoss;
    uint16_t usMeanPktLoss;
    uint32_t words6[1];
    uint32_t eDecProtocol;
    uint16_t freezeCnt;
    uint16_t usReserved;
    uint32_t uiDecoderRunTime;
    uint32_t words7[7];
    uint32_t bPostProcess;
    uint32_t aPostProcess;
    uint32_t words8[30];
} VideoDecDotdataStatistics;

/* The remote render of one decoder (carried by no reader). */
typedef struct SvcRenderStatistics {
    uint32_t frameRate;
    float renderTime;
    uint32_t values[2];
    uint64_t counters[7];
    uint32_t value;
} SvcRenderStatistics;

/* Events 1003, 1009, 1500 and 1504. */
typedef struct SvcVideoDotdata {
    SvcRecvNetInfo recvNetInfo;
    SvcSendNetInfo sendNetInfo;
    SvcCaptureStatistics capture;
    uint32_t encTotals[MEDIA_STATS_TOTALS];
    uint32_t encCount; /* at most 5 */
    VideoEncDotDataStatistics enc[MEDIA_STATS_VIDEO_ENCODERS];
    uint32_t decTotals[MEDIA_STATS_TOTALS];
    uint32_t decCount; /* at most 25 */
    VideoDecDotdataStatistics dec[MEDIA_STATS_VIDEO_DECODERS];
    SvcRenderStatistics render[MEDIA_STATS_VIDEO_DECODERS];
} SvcVideoDotdata;

static_assert(sizeof(SvcRecvNetInfo) == 64, "receive network figures are 64 bytes");
static_assert(sizeof(SvcSendNetInfo) == 40, "send network figures are 40 bytes");
static_assert(sizeof(SvcCaptureStatistics) == 72, "capture statistics are 72 bytes");
static_assert(sizeof(VideoEncDotDataStatistics) == 384, "video encoder entry is 384 bytes");
static_assert(sizeof(VideoDecDotdataStatistics) == 488, "video decoder entry is 488 bytes");
static_assert(sizeof(SvcRenderStatistics) == 80, "render statistics are 80 bytes");
static_assert(sizeof(SvcVideoDotdata) == 16344, "video statistics record is 16344 bytes");

DODADA_EXTERN_C_END

#endif
