/* Media control: the stream-control state a control block keeps besides
 * its stream tables: the audio switches, the capture record, the LTR
 * switches and the remote-audio start mark. Changed on the service main
 * thread only. */
#ifndef DODADA_CONTROL_BASE_MEDIA_CTRL_STREAM_STATE_H
#define DODADA_CONTROL_BASE_MEDIA_CTRL_STREAM_STATE_H

#include <stdint.h>

#include "media_layer/common/media_video_caps_records.h"

typedef struct MediaCtrlStreamState {
    uint32_t isAudioSending;        /* the audio encoder is on for this block */
    uint32_t audioDecodingOn;       /* cleared by the close for a rejoin */
    uint32_t audioUpStreamNeedSend; /* the user list has someone who can listen */
    uint32_t userListAudioDown;     /* the user list asked for remote audio */
    uint32_t audioDownStarted;      /* the whole audio down direction was opened */
    uint32_t audioDownEnable;       /* the application's last remote-audio switch */
    MediaCameraParam cameraParam;   /* record of the last successful capture open */
    uint64_t captureOpenTimeMs;
    uint32_t ltrRequested; /* LTR switch asked for */
    uint32_t ltrEffective; /* LTR switch in force */
} MediaCtrlStreamState;

#endif
