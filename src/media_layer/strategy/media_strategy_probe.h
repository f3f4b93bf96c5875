/* The send bandwidth probe of the strategy: while probing it raises a
 * flow-control bandwidth by a fifth every 4000 ms, as long as the remote
 * TMMBR does not fall, and stops at twice the channel bandwidth; it also
 * forwards every remote TMMBR. Its only output is the registered callback
 * (TMMBR, flow-control bandwidth; 0 means no probing value applies).
 *
 * No lock of its own: its owner serialises the operations, and the timer's
 * tick takes the owner's lock (given at construction) before it acts. The
 * owner stops the timer and awaits that stop (DetachTimer under its lock,
 * then AwaitTimerStop without it) before the probe goes, so the timer task
 * runs no tick of a destroyed probe. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STRATEGY_PROBE_H
#define DODADA_MEDIA_LAYER_MEDIA_STRATEGY_PROBE_H

#include <stdint.h>

#include "media_layer/common/media_utils.h"
#include "support/kavo_timer.h"

/* Period of the probe's timer. */
constexpr uint32_t kDetectPeriodMs = 4000;
/* Longest wait for the timer task to confirm a stop. */
constexpr uint32_t kDetectStopWaitMs = 10000;
/* Results of the state changes. */
constexpr uint32_t kDetectFail = 0xFFFFFFFFU;

/* The periodic timers the probe uses: the support runtime's relative
 * timers; tests give their own to fire ticks themselves. */
class StrategyTimer {
public:
    virtual ~StrategyTimer() = default;
    /* A periodic timer, not running; null on failure. */
    virtual void *Create(KAVO_TimerCallback callback) = 0;
    virtual int32_t Start(void *timer, uint32_t periodMs, uint64_t param) = 0;
    /* done (may be null) runs once the timer task let go of the timer. */
    virtual int32_t Stop(void *timer, KAVO_TimerDoneFn done, void *doneArg) = 0;
    virtual int32_t Free(void *timer) = 0;
};

/* The support runtime's timers. */
StrategyTimer &StrategyRuntimeTimer();

/* Probe states. */
enum : uint32_t { kDetectStopped = 0, kDetectPaused = 1, kDetectProbing = 2 };

typedef void (*StrategyDetectCallBack)(void *user, uint32_t tmmbr, uint32_t flowCtrl);

class CRTCStrategyBandWidthDetect {
public:
    /* tickLock (may be null) is taken by every tick. */
    CRTCStrategyBandWidthDetect(StrategyTimer &timer, MediaMutex *tickLock);
    ~CRTCStrategyBandWidthDetect();
    CRTCStrategyBandWidthDetect(const CRTCStrategyBandWidthDetect &) = delete;
    CRTCStrategyBandWidthDetect &operator=(const CRTCStrategyBandWidthDetect &) = delete;

    void StrategySetBandwidthDetectCb(void *user, StrategyDetectCallBack callBack);
    void SetChannelBandwidth(uint32_t bandwidth) { channelBandwidth_ = bandwidth; }
    /* 0, or kDetectFail. */
    uint32_t StartDetect();
    uint32_t PauseDetect();
    uint32_t ResumeDetect();
    uint32_t StopDetect();
    void UpdateDetectInfo(uint32_t tmmbr);
    /* The timer's tick. */
    static void DetectBandwidthProcess(CRTCStrategyBandWidthDetect *probe);

    /* Under the owner's lock: the running timer, which the probe forgets. */
    void *DetachTimer();
    /* Without the owner's lock: stops a detached timer, waits until the
     * timer task confirms (at most kDetectStopWaitMs) and frees it. */
    void AwaitTimerStop(void *timer);

    // Read under the tick lock (when there is one): the timer's tick
    // changes these on its own thread.
    uint32_t Status() const { return Read(status_); }
    uint32_t CurTmmbr() const { return Read(curTmmbr_); }
    uint32_t LastTmmbr() const { return Read(lastTmmbr_); }
    uint32_t FlowCtrlBandwidth() const { return Read(flowCtrlBandwidth_); }
    uint32_t ChannelBandwidth() const { return Read(channelBandwidth_); }
    bool HasTimer() const { return timer_ != nullptr; }

private:
    static void TimerTick(uint64_t param);
    uint32_t Read(const uint32_t &field) const;
    void Report(uint32_t tmmbr, uint32_t flowCtrl);

    StrategyTimer &timerService_;
    MediaMutex *tickLock_;
    void *timer_ = nullptr;
    uint32_t curTmmbr_ = 0;
    uint32_t lastTmmbr_ = 0;
    uint32_t flowCtrlBandwidth_ = 0;
    uint32_t channelBandwidth_ = 0;
    uint32_t status_ = kDetectStopped;
    void *cbUser_ = nullptr;
    StrategyDetectCallBack callBack_ = nullptr;
};

#endif
