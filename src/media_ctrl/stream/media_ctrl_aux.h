/* Media control: the screen-share ("aux") stream of a control block. The
 * local share's up stream and the JSON of its start and stop requests, the
 * screen-share media stream (media type 2), the share target, the one
 * remote screen-share down stream of a block with its view, and the slots
 * of the data-capture threads. Main thread only; the data-capture threads
 * write only their own slot's status. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_AUX_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_AUX_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "media_layer/common/media_update_records.h"

DODADA_EXTERN_C_BEGIN

#define MEDIA_CTRL_SHARE_NAME_LEN 513U

/* The window or screen to share. */
typedef struct MediaCtrlShareTarget {
    uint32_t shareType;
    uint64_t window;
    uint32_t flag; /* stored inverted */
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    char name[MEDIA_CTRL_SHARE_NAME_LEN];
} MediaCtrlShareTarget;

/* What a watch of a remote screen share asks for. */
typedef struct MediaCtrlAuxWatch {
    const char *userId;
    const char *streamUid;
    uint64_t view;
    uint16_t width;
    uint16_t height;
    uint16_t maxMbps;
} MediaCtrlAuxWatch;

/* Operations of MediaCtrlGetAuxDownStream. */
#define MEDIA_CTRL_AUX_OP_NONE 0U
#define MEDIA_CTRL_AUX_OP_VIEW 1U
#define MEDIA_CTRL_AUX_OP_NEW 3U

uint32_t MediaCtrlAuxInit(void);
uint32_t MediaCtrlAuxUnInit(void);

/* The JSON of a start (isStart 1) or stop request and the share's SSRC;
 * 20 without screen-share capability. The JSON is the caller's to free. */
uint32_t MediaCtrlAuxReq(const char *roomId, uint32_t isStart, char **json, uint32_t *ssrc);
/* The server's answer: opens and starts the share, or stops or drops it. */
uint32_t MediaCtrlAuxRsp(const char *roomId, uint32_t isStart, uint32_t isSuccess);
uint32_t MediaCtrlUpdateAuxUpStream(MediaCtrlCbBlock *block);
/* Asks the media layer to resize the shared pictures to the stream (the
 * session of block id, or session 0 without a block); 6 when refused. */
uint32_t MediaCtrlSetAuxResizeMode(MediaCtrlCbId id);
/* The up-stream update of the share; param->param is allocated and the
 * caller's to free. */
uint32_t MediaCtrlGetAuxUpStreamPara(MediaStreamUpdateParam *param, MediaCtrlCbBlock *block);
uint32_t MediaCtrlGetAuxDownStream(MediaCtrlCbId id, const MediaCtrlAuxWatch *watch, MediaCtrlDownStream *out,
                                   uint32_t *operation, uint32_t *viewReset);
/* The end of a remote screen share: its view (0 when none) is handed out. */
uint32_t MediaCtrlRecvAuxStop(const char *roomId, uint64_t *view);
uint32_t MediaCtrlSetShareType(uint32_t shareType, uint64_t window, uint32_t flag, int32_t left, int32_t top,
                               int32_t right, int32_t bottom, const char *name, uint32_t nameLen);
/* A copy of the share target. */
void MediaCtrlGetShareTarget(MediaCtrlShareTarget *out);
/* auxCapable of the room's block, 0 without a block. */
uint32_t MediaCtrlHasAuxCap(const char *roomId);

DODADA_EXTERN_C_END

#endif
