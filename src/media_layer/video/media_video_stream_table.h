/* The stream slots of the main video object: 5 sending layers and 25
 * watched streams, made with the object and deleted with it. Slots still
 * open at the end are closed first, so that no engine channel outlives
 * the object. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_STREAM_TABLE_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_STREAM_TABLE_H

#include <stdint.h>

#include <map>

#include "media_layer/video/media_video_decoder.h"
#include "media_layer/video/media_video_down_stream.h"
#include "media_layer/video/media_video_up_stream.h"

#define VIDEO_UP_STREAM_SLOTS 5U
#define VIDEO_DOWN_STREAM_SLOTS 25U

struct VideoStreamTable {
    explicit VideoStreamTable(uint32_t sessionId);
    ~VideoStreamTable();
    VideoStreamTable(const VideoStreamTable &) = delete;
    VideoStreamTable &operator=(const VideoStreamTable &) = delete;

    CRTCVideoUpStream *up[VIDEO_UP_STREAM_SLOTS] = {};
    CRTCVideoDownStream *down[VIDEO_DOWN_STREAM_SLOTS] = {};
    /* Encoder protocol -> RTP payload type, from the open's encoder list. */
    std::map<uint32_t, uint16_t> encTypeToPt;
    /* The open's decoder payload types and, at the same index, their
     * protocols. */
    uint16_t decPts[VIDEO_DECODER_MAX_PAYLOADS] = {};
    uint16_t decProtocols[VIDEO_DECODER_MAX_PAYLOADS] = {};
    uint16_t decPtNum = 0;
    uint32_t upStreamNum = 0;
    /* The processing switches given to every watched stream opened. */
    uint32_t superResolution = 0;
    uint32_t sharpness = 0;
    uint32_t dering = 0;
};

#endif
