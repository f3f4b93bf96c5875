/* Media control: the media control block of a room, as far as the signalling
 * requests read it (local stream SSRCs and sizes, encoder settings of the
 * published video streams, the local user id). */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_CB_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_CB_H

#include <stdint.h>

#include "dodada/export.h"

/* Published camera stream slots of a room. */
#define MEDIA_CTRL_VIDEO_STREAM_SLOTS 5U
/* Capacity of the local user id text (64 characters). */
#define MEDIA_CTRL_USER_ID_LEN 65U

DODADA_EXTERN_C_BEGIN

/* Encoder settings of one published video stream. */
typedef struct MediaCtrlVideoEncSetting {
    uint8_t frameRate;
    uint8_t maxFrameSize;
    uint16_t minBitRate;
    uint16_t maxBitRate;
} MediaCtrlVideoEncSetting;

/* One published video stream slot. */
typedef struct MediaCtrlVideoStreamSlot {
    uint8_t inUse;
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
    MediaCtrlVideoEncSetting enc;
} MediaCtrlVideoStreamSlot;

/* The auxiliary (screen-share) stream. */
typedef struct MediaCtrlAuxStream {
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
    uint16_t maxBitRate;
} MediaCtrlAuxStream;

typedef struct MediaCtrlCbBlock {
    char localUserId[MEDIA_CTRL_USER_ID_LEN];
    MediaCtrlVideoStreamSlot videoStreams[MEDIA_CTRL_VIDEO_STREAM_SLOTS];
    MediaCtrlAuxStream auxStream;
    uint32_t audioSsrc;            /* the local audio stream */
    uint32_t videoSsrcBase;        /* the main video stream; the auxiliary one is base + 1 */
    uint32_t screenShareSsrc;      /* the local screen-share stream */
} MediaCtrlCbBlock;

DODADA_EXTERN_C_END

#endif
