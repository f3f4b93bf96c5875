/* Media control: the watched remote video streams of a block (25 down
 * streams and 25 view bindings), the screen-share down stream, and the
 * sending of a down direction to the media layer. Service main thread;
 * the frame thread reads the down-stream table only through
 * MediaCtrlFindDownStreamBySsrc, which never sees a half-written entry. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_DOWN_VIDEO_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_DOWN_VIDEO_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_layer/common/media_update_records.h"

/* Watch operation codes. */
#define MEDIA_CTRL_WATCH_OPER_NONE 0U
#define MEDIA_CTRL_WATCH_OPER_VIEW 1U
#define MEDIA_CTRL_WATCH_OPER_SIGNAL 3U

/* Media types of MediaCtrlStartDownStream. */
#define MEDIA_CTRL_DOWN_AUDIO 0U
#define MEDIA_CTRL_DOWN_VIDEO 1U
#define MEDIA_CTRL_DOWN_AUX 2U

DODADA_EXTERN_C_BEGIN

typedef struct MediaCtrlWatchResult {
    char userId[MEDIA_CTRL_ID_LEN];
    uint8_t failed;
    uint32_t code;
    char reason[MEDIA_CTRL_REASON_LEN];
} MediaCtrlWatchResult;

typedef struct MediaCtrlWatchResultList {
    uint8_t count;
    MediaCtrlWatchResult *results; /* KAVO_MemMallocSetNull; freed by the caller */
} MediaCtrlWatchResultList;

uint32_t MediaCtrlGetDownStream(MediaCtrlCbId id, const MediaCtrlWatchViewInfo *request, uint8_t *operation,
                                uint8_t *auxViewDropped);
uint32_t MediaCtrlGetDownStreamInfo(MediaCtrlCbBlock *block, const MediaCtrlWatchViewInfo *request,
                                    uint8_t *operation);
uint32_t MediaCtrlGetDownStreamInfoOutputRenderMode(MediaCtrlCbBlock *block, const MediaCtrlWatchViewInfo *request,
                                                    uint8_t *operation);
uint32_t MediaCtrlAddDownStream(MediaCtrlCbBlock *block, const MediaCtrlWatchViewInfo *request);
uint32_t MediaCtrlRemoveDownStream(MediaCtrlCbBlock *block, const MediaCtrlWatchViewInfo *request);
uint32_t MediaCtrlFindDownStreamInfo(const MediaCtrlDownStream *saved, const char *userId,
                                     const MediaCtrlVideoDimension *dimension);
/* Rebuild both tables from the list: entry p belongs to request p. A list
 * longer than 25 is cut to its first 25 (logged). */
uint32_t MediaCtrlGetAllDownStream(MediaCtrlCbId id, uint32_t count, const MediaCtrlWatchViewInfo *requests);
uint32_t MediaCtrlGetAllDownStreamForBatch(MediaCtrlCbId id, uint32_t count, const MediaCtrlWatchViewInfo *requests);
uint32_t MediaCtrlRemoveAuxDownStream(MediaCtrlCbId id, const char *userId);
uint32_t MediaCtrlUserLeaveStreamProc(MediaCtrlCbId id, const char *userId, uint64_t *view, uint64_t *auxView);
uint32_t MediaCtrlSetDownStreamStreamType(MediaCtrlCbBlock *block, const char *userId, uint32_t high,
                                          const MediaCtrlUpStreamCaps *caps);
void MediaUpdateVideoDownStream(MediaCtrlCbId id, const char *userId, const MediaCtrlUpStreamCaps *caps,
                                uint32_t noRestart);
uint32_t MediaCtrlGetWatchResult(MediaCtrlCbId id, const MediaCtrlDownStream *response,
                                 MediaCtrlWatchResultList *out);
uint32_t MediaCtrlStartDownStream(MediaCtrlCbId id, uint32_t mediaType, uint32_t stop);
uint32_t MediaCtrlFindUpStreamCapsIndex(MediaCtrlUpStreamCaps *caps, const MediaCtrlUpStreamCap *key);
/* Hands a built update to the media layer (a failure is logged), copies the
 * granted bandwidths of a video down update back into the table, frees the
 * update's branch; the media layer's result. */
uint32_t MediaCtrlSendStreamUpdate(MediaCtrlCbBlock *block, MediaStreamUpdateParam *update);
/* Clears every video down stream and view binding of the block. */
void MediaCtrlClearVideoDownStreams(MediaCtrlCbBlock *block);

/* Any thread: copies the valid down stream with that SSRC of the session's
 * block; 0 when found, 1 otherwise. */
uint32_t MediaCtrlFindDownStreamBySsrc(uint32_t sessionId, uint32_t ssrc, MediaCtrlDownStream *out);
/* Main-thread writers of a block's down-stream table hold this lock while
 * they change it. */
void MediaCtrlDownStreamTableLock(void);
void MediaCtrlDownStreamTableUnlock(void);

DODADA_EXTERN_C_END

#endif
