/* Media control: the stream tables kept in every control block: the video
 * streams offered for publishing, the up streams, the watched remote video
 * streams with their view bindings, the screen-share streams and the remote
 * audio streams. Changed only on the service main thread. The two SSRC
 * tests of the down-stream tables are here too (media_ctrl_stream_tables.cpp):
 * the media sockets use them when they empty a kind's counters. */
#ifndef DODADA_CONTROL_BASE_MEDIA_CTRL_STREAM_TABLES_H
#define DODADA_CONTROL_BASE_MEDIA_CTRL_STREAM_TABLES_H

#include <stdint.h>

#include "dodada/export.h"

#define MEDIA_CTRL_UP_STREAMS 5U
#define MEDIA_CTRL_DOWN_STREAMS 25U
#define MEDIA_CTRL_VIEWS 25U
#define MEDIA_CTRL_AUDIO_DOWN_STREAMS 17U
#define MEDIA_CTRL_ID_LEN 65U
#define MEDIA_CTRL_STREAM_UID_LEN 33U
#define MEDIA_CTRL_REASON_LEN 129U
#define MEDIA_CTRL_NICKNAME_LEN 257U

/* Stream types, by picture class: "slides" 90 lines up to "main" 1080
 * lines; 5 means no stream type applies. */
enum {
    MEDIA_CTRL_STREAM_SLIDES = 0,
    MEDIA_CTRL_STREAM_MIDDLE3 = 1,
    MEDIA_CTRL_STREAM_MIDDLE2 = 2,
    MEDIA_CTRL_STREAM_MIDDLE1 = 3,
    MEDIA_CTRL_STREAM_MAIN = 4,
    MEDIA_CTRL_STREAM_NONE = 5
};

/* One video stream this client publishes (or was told to publish). */
typedef struct MediaCtrlUpStreamCap {
    uint16_t width;
    uint16_t height;
    uint8_t fps;
    uint8_t maxFs;
    uint32_t streamType;
    uint16_t minMbps;
    uint16_t maxMbps;
    char streamUid[MEDIA_CTRL_STREAM_UID_LEN];
    uint32_t ssrc;
    uint32_t referenceFrame;
} MediaCtrlUpStreamCap;

typedef struct MediaCtrlUpStreamCaps {
    uint8_t count;
    MediaCtrlUpStreamCap entries[MEDIA_CTRL_UP_STREAMS];
} MediaCtrlUpStreamCaps;

/* The screen share this client publishes. */
typedef struct MediaCtrlAuxUpStream {
    uint8_t active;
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
    uint16_t maxMbps;
    uint8_t fps;
    uint8_t maxFs;
    char streamUid[MEDIA_CTRL_STREAM_UID_LEN];
} MediaCtrlAuxUpStream;

/* One video up stream (layer) of the local camera. */
typedef struct MediaCtrlUpStream {
    uint8_t isvalid;
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
    uint16_t bandwidth;
    char streamId[MEDIA_CTRL_STREAM_UID_LEN];
    uint8_t status;
    uint32_t referenceFrame;
    uint32_t watched;
} MediaCtrlUpStream;

/* One watched remote video stream; also the screen-share down stream. */
typedef struct MediaCtrlDownStream {
    uint8_t inUse;
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
    char roomId[MEDIA_CTRL_ID_LEN];
    char userId[MEDIA_CTRL_ID_LEN];
    uint8_t result;
    uint32_t adjustRes;
    uint16_t minBandwidth;
    uint16_t maxBandwidth;
    uint8_t fps;
    uint8_t maxFs;
    uint32_t streamType;
    uint32_t minReceiveContent;
    char streamUid[MEDIA_CTRL_STREAM_UID_LEN];
    uint32_t assignedBandwidth;
    uint32_t isNewWatch;
    uint32_t code;
    char reason[MEDIA_CTRL_REASON_LEN];
    uint32_t referenceFrame;
    uint32_t pullStatsOpen;
    uint32_t unmuteReportPending;
    uint32_t recvPacketCount;
    uint64_t setTime;
    uint64_t watchResultTime;
} MediaCtrlDownStream;

/* One binding of a platform view to a watched user. */
typedef struct MediaCtrlViewInfo {
    uint8_t inUse;
    char userId[MEDIA_CTRL_ID_LEN];
    uint64_t view;
    uint32_t displayMode;
    uint32_t rotation;
    uint32_t mirror;
    uint32_t orientation;
    uint8_t downIndex;
} MediaCtrlViewInfo;

/* The default down stream that stands for any user. */
typedef struct MediaCtrlDefaultDownStream {
    uint8_t count;
    char roomId[MEDIA_CTRL_ID_LEN];
    char userId[MEDIA_CTRL_ID_LEN];
    char nickname[MEDIA_CTRL_NICKNAME_LEN];
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
    uint32_t streamType;
} MediaCtrlDefaultDownStream;

/* A watch request of the service: the view, the stream type asked for and
 * the publisher's published streams. */
typedef struct MediaCtrlWatchViewInfo {
    uint64_t view;
    uint32_t streamType;
    char userId[MEDIA_CTRL_ID_LEN];
    uint32_t adjustRes;
    uint32_t minReceiveContent;
    MediaCtrlUpStreamCaps caps;
    char roomId[MEDIA_CTRL_ID_LEN];
    uint32_t isNewWatch;
} MediaCtrlWatchViewInfo;

/* The size chosen for a watched stream and the published stream it came
 * from. */
typedef struct MediaCtrlVideoDimension {
    uint16_t width;
    uint16_t height;
    MediaCtrlUpStreamCap cap;
} MediaCtrlVideoDimension;

/* One remote audio stream. */
typedef struct MediaCtrlAudioDownStream {
    uint8_t inUse;
    uint32_t ssrc;
    char userId[MEDIA_CTRL_ID_LEN];
    uint16_t reserved;
    uint8_t result;
    char roomId[MEDIA_CTRL_ID_LEN];
    uint32_t gain; /* playback volume scale of the stream */
    uint32_t pullStatsOpen;
    uint32_t unmuteReportPending;
    uint32_t recvPacketCount;
} MediaCtrlAudioDownStream;

DODADA_EXTERN_C_BEGIN

/* 1 when an in-use entry of the table (null: none) carries the SSRC. */
uint32_t MediaCtrlIsVideoDownStreamSsrc(const MediaCtrlDownStream *downStreams, uint32_t ssrc);
uint32_t MediaCtrlIsAudioDownStreamSsrc(const MediaCtrlAudioDownStream *audioDownStreams, uint32_t ssrc);

DODADA_EXTERN_C_END

#endif
