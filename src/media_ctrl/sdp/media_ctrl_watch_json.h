/* Media control: the watch and subscribe JSON: the watch request (single
 * and batch), the watch result, the answer to the server's watch
 * notification, the subscribe request and the subscribe result. Texts are
 * printed formatted into allocations the caller releases with KAVO_MemFree.
 * Service main thread only. Results: 0; 3 a missing argument; 7 a missing
 * required member or a node that cannot be made. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_WATCH_JSON_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_WATCH_JSON_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "support/rtc_json.h"

/* Lines of a watch-notification answer. */
#define MEDIA_CTRL_WATCH_RSP_LINES 16U
/* Publisher uid written for the stand-in user "0". */
#define MEDIA_CTRL_ZERO_USER_UID (-1000)

DODADA_EXTERN_C_BEGIN

/* The SSRCs the server asked about, each with 1 when an enabled up stream
 * of this client has it. */
typedef struct MediaCtrlWatchRspLine {
    uint32_t ssrc;
    uint16_t published;
} MediaCtrlWatchRspLine;

typedef struct MediaCtrlWatchRspStates {
    uint32_t count; /* at most MEDIA_CTRL_WATCH_RSP_LINES */
    MediaCtrlWatchRspLine lines[MEDIA_CTRL_WATCH_RSP_LINES];
} MediaCtrlWatchRspStates;

/* Publisher SSRC of the stand-in user "0" by stream type. */
uint32_t MediaCtrlGetZeroUserSsrc(uint32_t streamType);
/* SSRC of the user's published video stream with that stream id, -1 when
 * the user or the stream is unknown. */
int64_t MediaCtrlGetRemoteUserUpStreamSsrc(const char *userId, const char *streamUid);
/* Writes the publisher members of one watched stream into object; 1 when
 * the publisher's SSRC is unknown. */
uint32_t MediaCtrlEncodeWatchUserInfoJson(const MediaCtrlCbBlock *block, const MediaCtrlDownStream *entry,
                                          RtcJson *object, int64_t *pSsrcId);
/* {"videoUpstreams": [...]} of the watched streams and the screen share; no
 * text when nothing is watched. */
uint32_t MediaCtrlEncodeWatchJson(const MediaCtrlCbBlock *block, const MediaCtrlDownStream *downStreams,
                                  const MediaCtrlDownStream *aux, char **text);
/* The same without consumer properties, plus the sorted "user:ssrc" list
 * of the watched streams joined by ",". */
uint32_t MediaCtrlEncodeBatchWatchJson(const MediaCtrlCbBlock *block, const MediaCtrlDownStream *downStreams,
                                       const MediaCtrlDownStream *aux, char **text, char **streamStr);
/* Reads the watch result into up to 25 result lines; the caller has written
 * the room id into the first line, whose empty-stream counters are then
 * reset. */
uint32_t MediaCtrlDecodeWatchIndJson(MediaCtrlDownStream *results, const RtcJson *body);
/* {"videoSsrcIds": [...], "audioSsrcIds": [...]}; auxSsrc -1 for none,
 * audioSsrc 0 for none. */
uint32_t MediaCtrlEncodeWatchRspJson(const MediaCtrlWatchRspStates *states, uint32_t audioSsrc, int64_t auxSsrc,
                                     char **text);
/* {"audioUpstreams": [...]} of the first count entries that are in use and
 * whose publisher is known; no text when none is. */
uint32_t MediaCtrlEncodeSubscribeJson(const MediaCtrlAudioDownStream *streams, uint32_t count, char **text);
/* Reads the subscribe result into up to 17 result lines. */
uint32_t MediaCtrlDecodeSubscribeIndJson(MediaCtrlAudioDownStream *results, const RtcJson *body);

DODADA_EXTERN_C_END

#endif
