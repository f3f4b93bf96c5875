/* Media control: the timers of the stream control (default down stream,
 * capture detection, reference-frame change). Their callbacks run on the
 * timer task and only post a private media event; the events are handled
 * on the service main thread. The timer operations go through a small
 * table so that tests drive the timers with their own clock. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_STREAM_TIMER_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_STREAM_TIMER_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "support/kavo_timer.h"

/* Private media events posted by the timers. */
#define MEDIA_CTRL_EVT_DEFAULT_STREAM_TIMER 2001U
#define MEDIA_CTRL_EVT_CAPTURE_DETECT_TIMER 2002U
#define MEDIA_CTRL_EVT_REF_FRAME_TIMER 2003U

#define MEDIA_CTRL_DEFAULT_STREAM_TIMER_MS 10000U
#define MEDIA_CTRL_CAPTURE_DETECT_TIMER_MS 500U
#define MEDIA_CTRL_REF_FRAME_TIMER_MS 10000U

DODADA_EXTERN_C_BEGIN

typedef struct MediaCtrlTimerOps {
    KAVO_RelTimer (*create)(KAVO_TimerCallback callback, uint32_t mode);
    int32_t (*start)(KAVO_RelTimer timer, uint32_t periodMs, uint64_t param);
    int32_t (*stop)(KAVO_RelTimer timer);
    int32_t (*release)(KAVO_RelTimer timer);
} MediaCtrlTimerOps;

/* Installs timer operations (null entries keep the default); null restores
 * the process timers. Only while no stream timer exists. */
void MediaCtrlSetTimerOps(const MediaCtrlTimerOps *ops);
const MediaCtrlTimerOps *MediaCtrlGetTimerOps(void);

/* Timer callbacks: post 2001 (block index), 2002 (0) and 2003 (block index). */
void MediaCtrlDefaultStreamTimerCallBack(uint64_t param);
void MediaCaptureDetectTimerCallBack(uint64_t param);
void MediaCtrlReferenceFrameTimerCallBack(uint64_t param);

uint32_t MediaStartCaptureDetectTimer(MediaCtrlCbBlock *block);
uint32_t MediaStopCaptureDetectTimer(MediaCtrlCbBlock *block);
/* 0, 3 without a block, else the code of freeing the timer. */
uint32_t MediaCtrlStopReferenceFrameChangeTimer(MediaCtrlCbBlock *block);
/* Stops and frees a timer handle and clears it; nothing without one. */
void MediaCtrlStreamTimerDrop(KAVO_RelTimer *timer);

DODADA_EXTERN_C_END

#endif
