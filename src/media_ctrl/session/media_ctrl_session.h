/* Media control: a control block's media session and camera capture, and
 * the default down stream that stands for any user until the first watch.
 * Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_SESSION_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_SESSION_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* One entry of the default down-stream list handed back to the caller. */
typedef struct MediaCtrlDefaultStreamEntry {
    char userId[MEDIA_CTRL_ID_LEN];
    char nickname[MEDIA_CTRL_NICKNAME_LEN];
    char roomId[MEDIA_CTRL_ID_LEN];
    uint32_t streamType;
} MediaCtrlDefaultStreamEntry;

typedef struct MediaCtrlDefaultStreamList {
    uint8_t count;
    MediaCtrlDefaultStreamEntry *entries; /* KAVO_MemMallocSetNull; freed by the receiver */
} MediaCtrlDefaultStreamList;

/* 0 (also when the block has a session), 3 no block, 6 the media layer made
 * none. */
uint32_t MediaCtrlCreatSession(MediaCtrlCbId id);
void MediaCtrlInitSession(MediaCtrlCbId id, uint32_t roomHandle);

/* The camera belongs to one block at a time; the preview block keeps it
 * through MediaCtrlCloseCapture. 0, 19 no block, else the media layer's code. */
uint32_t MediaCtrlOpenCapture(MediaCtrlCbId id, uint32_t needCallBack);
uint32_t MediaCtrlCloseCapture(MediaCtrlCbId id);
uint32_t MediaCtrlCloseCaptureForce(MediaCtrlCbId id);

void MediaCtrlSetDefaultDownStream(MediaCtrlCbId id, const MediaCtrlDefaultDownStream *stream,
                                   MediaCtrlDefaultStreamList *out);

DODADA_EXTERN_C_END

#endif
