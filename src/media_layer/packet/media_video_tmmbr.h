/* The TMMBR exchange of the main video object (RFC 5104 TMMBR and TMMBN in
 * RTCP compounds the layer builds itself):
 *
 * - Receive side: the down strategy's per-SSRC table is sent as one TMMBR
 *   and resent 200 ms after each send until the peer answers with a TMMBN
 *   listing the same entries in the same order (11 sends at most). A
 *   watched stream whose value goes to 0 stops sending RTCP, and starts
 *   again when it gets bandwidth; the comparison is with the previous
 *   table sent, whether or not the peer answered it.
 * - Send side: a received TMMBR is answered at once with a TMMBN echoing
 *   it; its first usable value (at least 63 kbit/s) becomes the base of the
 *   object's MediaBandWidthControl and is raised as event 1010 when it must
 *   take effect now. The up strategy's per-SSRC values go to the layers.
 * - Media control's step adjustments run the control and raise 1010 with
 *   every new value.
 *
 * One lock (VideoTmmbrState::mutex) guards the table, the resend count and
 * timer and the bandwidth control: they are reached from the video thread,
 * the receive thread, the timer task and media control's thread. The
 * resend timer's callback only posts message 64 to the video thread; its
 * stop is awaited before the object goes. A TMMBR or TMMBN whose SRTCP
 * protection fails is dropped and counted, never sent in clear. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VIDEO_TMMBR_H
#define DODADA_MEDIA_LAYER_MEDIA_VIDEO_TMMBR_H

#include <stdint.h>

#include <atomic>

#include "media_layer/strategy/media_strategy_types.h"
#include "media_layer/common/media_utils.h"
#include "support/kavo_timer.h"

/* Resend period of an unanswered TMMBR and the sends after which the
 * timer is not restarted any more (the first send and 10 resends). */
#define VIDEO_TMMBR_RESEND_MS 200U
#define VIDEO_TMMBR_MAX_RESEND_COUNT 10U
/* Entries a TMMBR table holds. */
#define VIDEO_TMMBR_TABLE_MAX 25U
/* Lowest remote TMMBR the send side applies (kbit/s): the watcher's
 * estimate goes down to half its 64 kbit/s minimum to drain a queue of
 * seconds (a link narrower than the minimum with the audio beside it). */
#define VIDEO_TMMBR_REMOTE_FLOOR 32U
/* Longest wait for the timer task to confirm a stop. */
#define VIDEO_TMMBR_STOP_WAIT_MS 10000U

/* The one-shot timers of the resend: the support runtime's relative
 * timers; tests install their own to fire expiries themselves (null
 * restores the runtime's). */
struct VideoTmmbrTimerOps {
    void *(*create)(KAVO_TimerCallback callback);
    int32_t (*start)(void *timer, uint32_t periodMs, uint64_t param);
    /* done (may be null) runs once the timer task let go of the timer. */
    int32_t (*stop)(void *timer, KAVO_TimerDoneFn done, void *doneArg);
    int32_t (*free)(void *timer);
};
void VideoTmmbrSetTimerOpsForTest(const VideoTmmbrTimerOps *ops);
/* The timers in use (the runtime's, or the ones a test installed). */
const VideoTmmbrTimerOps &VideoTmmbrTimers();
/* Stops a timer for good: waits (at most VIDEO_TMMBR_STOP_WAIT_MS) until
 * the timer task has let go of it, then frees it. The caller has detached
 * it first, so an expiry still running finds no timer and posts nothing. */
void VideoTmmbrStopAndFreeTimer(void *timer);

/* Counters of the exchange. */
struct VideoTmmbrCounts {
    uint32_t tmmbrSent;        /* TMMBR packets handed to the send function */
    uint32_t tmmbnSent;        /* TMMBN packets handed to the send function */
    uint32_t protectDropped;   /* dropped: SRTCP protection failed */
    uint32_t staleResends;     /* expiries whose table was answered or replaced */
};

/* The TMMBR state of a main video object. distribute is the distributed
 * TMMBR table the statistics read: the {SSRC, kbit/s} pairs of the last
 * down-stream table and their sum (uiTotalKbps). */
struct VideoDistributedTmmbrTable {
    uint32_t uiTotalKbps;
    MediaDownStreamTmmbrTable table;
};

struct VideoTmmbrState {
    MediaMutex mutex;
    /* The last table sent as TMMBR; cleared by the matching TMMBN. */
    MediaDownStreamTmmbrTable sent{};
    /* The last table the RTCP switches of the watched streams followed;
     * unlike sent, an answer does not clear it. */
    MediaDownStreamTmmbrTable rtcpTable{};
    VideoDistributedTmmbrTable distribute{};
    uint32_t sendCount = 0;
    /* The engine's bit-rate report is registered for the object (video
     * thread only). */
    bool localRegistered = false;
    void *resendTimer = nullptr;
    std::atomic<uint32_t> tmmbrSent{0};
    std::atomic<uint32_t> tmmbnSent{0};
    std::atomic<uint32_t> protectDropped{0};
    std::atomic<uint32_t> staleResends{0};
};

#endif
