/* The media layer's interface, common part: session ids, media and packet
 * types, result codes and the conventions every MEDIA_* record follows.
 *
 * Records are plain data passed by pointer; the caller zero-fills a record
 * before setting the fields it means, owns it and may reuse it after the
 * call. Field names are also the keys of media control's call trace. Numbers
 * are in host byte order; the `ul` prefix means 32 bits, not 64. A field
 * uiParamMask selects which parts of its record apply. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_TYPES_H
#define DODADA_MEDIA_LAYER_MEDIA_TYPES_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* A media session; 0 is never a session. */
typedef uint32_t MediaSessionId;

/* MediaStreamType: the stream of a session. The data stream carries the
 * auxiliary (screen-share) video. */
typedef uint32_t MediaStreamType;
enum {
    MEDIA_STREAM_AUDIO = 0,
    MEDIA_STREAM_VIDEO = 1,
    MEDIA_STREAM_DATA = 2
};

/* MediaPacketType: what a received packet is, by stream and protocol. */
typedef uint32_t MediaPacketType;
enum {
    MEDIA_PACKET_AUDIO_RTP = 0,
    MEDIA_PACKET_AUDIO_RTCP = 1,
    MEDIA_PACKET_VIDEO_RTP = 2,
    MEDIA_PACKET_VIDEO_RTCP = 3,
    MEDIA_PACKET_DATA_RTP = 4,
    MEDIA_PACKET_DATA_RTCP = 5
};

/* Stream direction of updates, TMMBR and strategy calls. */
enum {
    MEDIA_STREAM_DIR_UP = 0,  /* local send streams */
    MEDIA_STREAM_DIR_DOWN = 1 /* remote receive streams */
};

/* Results of the MEDIA_* functions (unsigned 32-bit; -1 reads as
 * 0xFFFFFFFF). */
#define MEDIA_OK 0U
#define MEDIA_ERR_FAIL 1U        /* the operation failed; "closed" for the closed-queries */
#define MEDIA_ERR_NOT_INIT 2U    /* the media layer is not initialised */
#define MEDIA_ERR_NULL_PARAM 3U  /* a required pointer argument is null */
#define MEDIA_ERR_INVALID 0xFFFFFFFFU /* unknown session, or another failure */
/* A route of the media layer that this build lacks; distinct
 * from every result the media layer itself gives. */
#define MEDIA_ERR_NOT_OFFERED 0xFFFFFFFEU

/* Address families of MediaAddr. */
#define MEDIA_ADDR_IPV4 2U
#define MEDIA_ADDR_IPV6 23U

/* Video codecs of the stream and capability records. */
#define MEDIA_VIDEO_CODEC_H264 0U
#define MEDIA_VIDEO_CODEC_H265 1U
/* Audio codecs of MediaAudioChanParam. */
#define MEDIA_AUDIO_CODEC_AAC_LD 12U
#define MEDIA_AUDIO_CODEC_OPUS 14U

/* The outgoing-packet callback of a stream: (session id, packet type,
 * packet, length). */
typedef int32_t (*MediaSendPktCallback)(MediaSessionId sessionId, MediaPacketType packetType,
                                         const uint8_t *packet, uint32_t length);

DODADA_EXTERN_C_END

#endif
