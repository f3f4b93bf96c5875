// Media control: the stream-control timers and their table of operations.
#include "media_ctrl/stream/media_ctrl_stream_timer.h"

#include <atomic>

#include "media_ctrl/session/media_ctrl_start.h"
#include "support/rtc_log.h"

namespace {

// Runs the stream-control timers through the operations in g_ops and turns their expiry into media
// events. The handle in the control block doubles as the mark that a timer exists: a start creates
// one only while it is null, and a stop halts the timer, frees it and sets the handle back to
// null. The table is shared by the whole process and read on each operation, so a timer must be
// stopped through operations that match the ones that created it.
KAVO_RelTimer DefaultCreate(KAVO_TimerCallback callback, uint32_t mode)
{
    return KAVO_CREATE_REL_TIMER(callback, mode);
}

int32_t DefaultStop(KAVO_RelTimer timer)
{
    return KAVO_StopRelTimer(timer, nullptr, nullptr);
}

const MediaCtrlTimerOps kDefaultOps = {&DefaultCreate, &KAVO_StartRelTimer, &DefaultStop, &KAVO_FreeRelTimer};
MediaCtrlTimerOps g_ops = kDefaultOps;

}  // namespace

extern "C" {

void MediaCtrlSetTimerOps(const MediaCtrlTimerOps *ops)
{
    // Starting from the defaults means a null argument needs nothing more.
    g_ops = kDefaultOps;
    if (ops == nullptr) {
        return;
    }
    // Null entries are filled here, so callers of g_ops need no null checks. With only create
    // replaced, its handles still go to the default start, stop and release.
    g_ops.create = ops->create != nullptr ? ops->create : kDefaultOps.create;
    g_ops.start = ops->start != nullptr ? ops->start : kDefaultOps.start;
    g_ops.stop = ops->stop != nullptr ? ops->stop : kDefaultOps.stop;
    g_ops.release = ops->release != nullptr ? ops->release : kDefaultOps.release;
}

const MediaCtrlTimerOps *MediaCtrlGetTimerOps(void)
{
    // Points to the live table, so later changes show through it.
    return &g_ops;
}

void MediaCtrlDefaultStreamTimerCallBack(uint64_t param)
{
    MediaCtrlForwardMediaNotify(MEDIA_CTRL_EVT_DEFAULT_STREAM_TIMER, static_cast<uint32_t>(param), nullptr, 0);
}

void MediaCaptureDetectTimerCallBack(uint64_t)
{
    MediaCtrlForwardMediaNotify(MEDIA_CTRL_EVT_CAPTURE_DETECT_TIMER, 0, nullptr, 0);
}

void MediaCtrlReferenceFrameTimerCallBack(uint64_t param)
{
    MediaCtrlForwardMediaNotify(MEDIA_CTRL_EVT_REF_FRAME_TIMER, static_cast<uint32_t>(param), nullptr, 0);
}

uint32_t MediaStartCaptureDetectTimer(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (block->captureDetectTimer != nullptr) {
        RTC_LOG_INF("StartCaptureDetectTimer already start");
        return MEDIA_CTRL_OK;
    }
    block->captureDetectTimer = g_ops.create(&MediaCaptureDetectTimerCallBack, KAVO_TIMER_PERIODIC);
    // The handle stays null, so the next call tries to create again.
    if (block->captureDetectTimer == nullptr) {
        RTC_LOG_ERR("KAVO_CreateRelTimer StartCaptureDetectTimer failed!");
        return MEDIA_CTRL_OK;
    }
    const int32_t ret = g_ops.start(block->captureDetectTimer, MEDIA_CTRL_CAPTURE_DETECT_TIMER_MS, 0);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_StartRelTimer StartCaptureDetectTimer fail");
    } else {
        RTC_LOG_INF("start capture detect timer success.");
    }
    return static_cast<uint32_t>(ret);
}

uint32_t MediaStopCaptureDetectTimer(MediaCtrlCbBlock *block)
{
    if (block != nullptr && block->captureDetectTimer != nullptr) {
        MediaCtrlStreamTimerDrop(&block->captureDetectTimer);
        RTC_LOG_INF("stop StartCaptureDetectTimer success.");
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlStopReferenceFrameChangeTimer(MediaCtrlCbBlock *block)
{
    if (block == nullptr) {
        RTC_LOG_ERR("invalid parameters");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (block->refFrameTimer == nullptr) {
        return MEDIA_CTRL_OK;
    }
    // A failed stop does not prevent the free.
    int32_t ret = g_ops.stop(block->refFrameTimer);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_StopRelTimer(%p) fail, Ret:%d", static_cast<void *>(block->refFrameTimer), ret);
    }
    // Replaces the stop code, so only a failed free reaches the caller.
    ret = g_ops.release(block->refFrameTimer);
    if (ret != 0) {
        RTC_LOG_ERR("KAVO_FreeRelTimer(%p) fail, Ret:%d", static_cast<void *>(block->refFrameTimer), ret);
    }
    block->refFrameTimer = nullptr;
    return static_cast<uint32_t>(ret);
}

void MediaCtrlStreamTimerDrop(KAVO_RelTimer *timer)
{
    // Result codes are dropped here, unlike in MediaCtrlStopReferenceFrameChangeTimer; the handle
    // is cleared either way, so a second call does nothing.
    if (timer == nullptr || *timer == nullptr) {
        return;
    }
    (void)g_ops.stop(*timer);
    (void)g_ops.release(*timer);
    *timer = nullptr;
}

}  // extern "C"
