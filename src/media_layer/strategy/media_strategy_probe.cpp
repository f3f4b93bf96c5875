// The send bandwidth probe (see media_strategy_probe.h).
#include "media_layer/strategy/media_strategy_probe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "media_layer/common/media_log.h"

namespace {

// Forwards each call to the runtime's relative timers. Handles travel as void * and are cast back
// to KAVO_RelTimer here, so a handle from another StrategyTimer must not be passed in. Results go
// back unchanged; StartDetect takes 0 from Start as success.
class RuntimeTimer final : public StrategyTimer {
public:
    void *Create(KAVO_TimerCallback callback) override
    {
        return KAVO_CREATE_REL_TIMER(callback, KAVO_TIMER_PERIODIC);
    }
    int32_t Start(void *timer, uint32_t periodMs, uint64_t param) override
    {
        return KAVO_StartRelTimer(static_cast<KAVO_RelTimer>(timer), periodMs, param);
    }
    int32_t Stop(void *timer, KAVO_TimerDoneFn done, void *doneArg) override
    {
        return KAVO_StopRelTimer(static_cast<KAVO_RelTimer>(timer), done, doneArg);
    }
    int32_t Free(void *timer) override { return KAVO_FreeRelTimer(static_cast<KAVO_RelTimer>(timer)); }
};

// A stop's completion, shared by the waiter and the timer task: whichever
// lets go last deletes it, so a waiter that gave up leaves nothing behind
// for the timer task to write into.
struct StopWaiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    // One reference belongs to the thread that waits, the other to Done. An object whose stop was
    // refused never gets its Done call, so AwaitTimerStop deletes it directly instead of dropping
    // a reference.
    std::atomic<int> refs{2};

    void Drop()
    {
        // fetch_sub returns the count before the subtraction, so 1 marks the last holder. No
        // member may be touched after Drop.
        if (refs.fetch_sub(1) == 1) {
            delete this;
        }
    }
    static void Done(void *arg)
    {
        auto *self = static_cast<StopWaiter *>(arg);
        {
            // The lock ends with this block, before Drop, because Drop may destroy the mutex.
            std::lock_guard<std::mutex> lock(self->mutex);
            self->done = true;
        }
        self->cv.notify_all();
        self->Drop();
    }
};

}  // namespace

StrategyTimer &StrategyRuntimeTimer()
{
    // Built on the first call, once even when threads race for it, and shared by all callers; the
    // class holds no state of its own.
    static RuntimeTimer timer;
    return timer;
}

CRTCStrategyBandWidthDetect::CRTCStrategyBandWidthDetect(StrategyTimer &timer, MediaMutex *tickLock)
    : timerService_(timer), tickLock_(tickLock)
{
}

// Finds timer_ null when the owner has already called DetachTimer. Otherwise it stops the timer
// with no completion and so does not wait for a tick in progress.
CRTCStrategyBandWidthDetect::~CRTCStrategyBandWidthDetect()
{
    if (timer_ != nullptr) {
        (void)timerService_.Stop(timer_, nullptr, nullptr);
        (void)timerService_.Free(timer_);
        timer_ = nullptr;
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]~CRTCStrategyBandWidthDetect stop && free detect timer");
    }
}

void CRTCStrategyBandWidthDetect::StrategySetBandwidthDetectCb(void *user, StrategyDetectCallBack callBack)
{
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "pfnCallBack(%u)", callBack != nullptr ? 1U : 0U);
    // A null callback leaves the earlier registration in place: a callback can be replaced here
    // but not removed.
    if (callBack == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "pfnCallBack is null");
        return;
    }
    cbUser_ = user;
    callBack_ = callBack;
}

// Calls the callback directly on the calling thread, which for a tick is the timer's, with the
// tick lock held if there is one. Without a callback the report is dropped.
void CRTCStrategyBandWidthDetect::Report(uint32_t tmmbr, uint32_t flowCtrl)
{
    if (callBack_ != nullptr) {
        callBack_(cbUser_, tmmbr, flowCtrl);
    }
}

// Leaves the probe paused, not probing: ticks arrive but change nothing until ResumeDetect. A
// second start while paused or probing returns 0 and keeps the state and the timer as they are.
uint32_t CRTCStrategyBandWidthDetect::StartDetect()
{
    if (status_ != kDetectStopped) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Detect has been already started. Current status(%d)",
                   static_cast<int32_t>(status_));
        return 0;
    }
    if (timer_ != nullptr) {
        (void)timerService_.Stop(timer_, nullptr, nullptr);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Stop detect timer!");
    } else {
        timer_ = timerService_.Create(&TimerTick);
        if (timer_ == nullptr) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Fail to create detect timer!");
            return kDetectFail;
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Create detect timer!");
    }
    // The probe's address travels as the timer parameter and TimerTick casts it back, so the probe
    // must stay at this address while the timer runs.
    if (timerService_.Start(timer_, kDetectPeriodMs, reinterpret_cast<uintptr_t>(this)) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]start detect timer error!");
        (void)timerService_.Free(timer_);
        timer_ = nullptr;
        return kDetectFail;
    }
    // With no TMMBR known, the channel bandwidth seeds both values: a channel of 2000 starts at
    // 2000/2000 and may probe up to the cap of 4000. A known TMMBR, and the flow-control value
    // that goes with it, survive a stop and are used again.
    if (curTmmbr_ == 0) {
        curTmmbr_ = channelBandwidth_;
        flowCtrlBandwidth_ = channelBandwidth_;
    }
    status_ = kDetectPaused;
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Start detect timer! Current status(%d)",
               static_cast<int32_t>(status_));
    return 0;
}

uint32_t CRTCStrategyBandWidthDetect::PauseDetect()
{
    if (status_ == kDetectStopped) {
        // No detection runs: an up-stream request without layers pauses it
        // whether or not one was started.
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Pause detect failed. Current status(%d)",
                   static_cast<int32_t>(status_));
        return kDetectFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Pause detect success. Last status(%d)",
               static_cast<int32_t>(status_));
    // The timer keeps running; DetectBandwidthProcess returns early in this state. The
    // flow-control value is kept, so a resume goes on from where probing stood.
    status_ = kDetectPaused;
    return 0;
}

uint32_t CRTCStrategyBandWidthDetect::ResumeDetect()
{
    if (status_ == kDetectStopped) {
        MEDIA_LOGW(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Resume detect failed. Current status(%d)",
                   static_cast<int32_t>(status_));
        return kDetectFail;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO,
               "[Bandwidth-Detect]Resume detect success. Last status(%d) m_uiCurTmmbr(%d) m_uiFlowCtrlBandwidth(%d)",
               static_cast<int32_t>(status_), static_cast<int32_t>(curTmmbr_),
               static_cast<int32_t>(flowCtrlBandwidth_));
    status_ = kDetectProbing;
    // Reports at once, so the receiver need not wait up to one timer period for the probing value.
    Report(curTmmbr_, flowCtrlBandwidth_);
    return 0;
}

uint32_t CRTCStrategyBandWidthDetect::StopDetect()
{
    if (timer_ != nullptr) {
        (void)timerService_.Stop(timer_, nullptr, nullptr);
        (void)timerService_.Free(timer_);
        timer_ = nullptr;
    }
    // Flow control 0 tells the receiver that probing no longer applies, while flowCtrlBandwidth_
    // itself keeps its value. The report goes out before status_ changes, and also when the probe
    // was already stopped.
    Report(curTmmbr_, 0);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Stop detect, m_uiCurTmmbr(%d) m_uiFlowCtrlBandwidth(%d)",
               static_cast<int32_t>(curTmmbr_), static_cast<int32_t>(flowCtrlBandwidth_));
    status_ = kDetectStopped;
    return 0;
}

void CRTCStrategyBandWidthDetect::UpdateDetectInfo(uint32_t tmmbr)
{
    lastTmmbr_ = curTmmbr_;
    curTmmbr_ = tmmbr;
    // The flow-control value is only ever lifted here, so it does not drop below the newest TMMBR.
    // A lower TMMBR leaves it alone and is noticed by the next probing tick through lastTmmbr_.
    if (tmmbr > flowCtrlBandwidth_) {
        flowCtrlBandwidth_ = tmmbr;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO,
               "[Bandwidth-Detect]Update detect info:m_uiLastTmmbr(%d) m_uiCurTmmbr(%d) m_uiFlowCtrlBandwidth(%d) "
               "m_enStatus(%d)",
               static_cast<int32_t>(lastTmmbr_), static_cast<int32_t>(curTmmbr_),
               static_cast<int32_t>(flowCtrlBandwidth_), static_cast<int32_t>(status_));
    // While probing, the new TMMBR goes out with the next tick's report; in the other states it is
    // forwarded immediately.
    if (status_ != kDetectProbing) {
        Report(tmmbr, 0);
    }
}

void CRTCStrategyBandWidthDetect::DetectBandwidthProcess(CRTCStrategyBandWidthDetect *probe)
{
    if (probe == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Detect bandwidth failed, pDetect is null!");
        return;
    }
    if (probe->status_ != kDetectProbing) {
        return;
    }
    // The 64-bit product keeps the doubling from wrapping. The test runs before the raise, so the
    // last value may pass the cap: with a channel of 2000 the ticks give 2400, 2880, 3456 and
    // 4147, and the tick after that stops.
    if (static_cast<uint64_t>(probe->flowCtrlBandwidth_) >= 2ULL * probe->channelBandwidth_) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO,
                   "[Bandwidth-Detect]Will stop detect, current flowctrl-bandwith(%d) is not less than twice "
                   "channel-bandwidth(%d)",
                   static_cast<int32_t>(probe->flowCtrlBandwidth_), static_cast<int32_t>(probe->channelBandwidth_));
        (void)probe->StopDetect();
        return;
    }
    // Compares just the last two TMMBRs, not the values at the last two ticks: after 3000, 2000,
    // 2500 within one period no fall is seen.
    if (probe->lastTmmbr_ > probe->curTmmbr_) {
        (void)probe->StopDetect();
        return;
    }
    probe->flowCtrlBandwidth_ = static_cast<uint32_t>(static_cast<double>(probe->flowCtrlBandwidth_) * 1.2);
    if (probe->callBack_ != nullptr) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]Rise detect bandwidth with tmmbr(%d) flowctrl-bandwidth(%d)",
                   static_cast<int32_t>(probe->curTmmbr_), static_cast<int32_t>(probe->flowCtrlBandwidth_));
        probe->Report(probe->curTmmbr_, probe->flowCtrlBandwidth_);
    }
}

// Takes a reference so that the field is loaded after the lock is taken; a by-value parameter
// would be read before it.
uint32_t CRTCStrategyBandWidthDetect::Read(const uint32_t &field) const
{
    if (tickLock_ == nullptr) {
        return field;
    }
    MediaLockGuard guard(tickLock_);
    return field;
}

// Reads the lock through the probe itself, so the probe must still exist when a tick begins; that
// is why the owner awaits the stop first.
void CRTCStrategyBandWidthDetect::TimerTick(uint64_t param)
{
    auto *probe = reinterpret_cast<CRTCStrategyBandWidthDetect *>(static_cast<uintptr_t>(param));
    if (probe == nullptr || probe->tickLock_ == nullptr) {
        DetectBandwidthProcess(probe);
        return;
    }
    MediaLockGuard guard(probe->tickLock_);
    DetectBandwidthProcess(probe);
}

// Hands ownership of the timer to the caller, who must pass it to AwaitTimerStop. With timer_
// null, StopDetect and the destructor will not stop or free it a second time. status_ is not
// changed.
void *CRTCStrategyBandWidthDetect::DetachTimer()
{
    void *timer = timer_;
    timer_ = nullptr;
    return timer;
}

// Must run without the tick lock: a tick already under way needs that lock to finish, and the stop
// could not be confirmed until it does.
void CRTCStrategyBandWidthDetect::AwaitTimerStop(void *timer)
{
    if (timer == nullptr) {
        return;
    }
    auto *waiter = new (std::nothrow) StopWaiter();
    bool stopped = false;
    if (waiter != nullptr && timerService_.Stop(timer, &StopWaiter::Done, waiter) == 0) {
        std::unique_lock<std::mutex> lock(waiter->mutex);
        // The predicate covers a Done that ran before the wait began as well as spurious wake-ups.
        stopped = waiter->cv.wait_for(lock, std::chrono::milliseconds(kDetectStopWaitMs), [&] { return waiter->done; });
        // Unlocked by hand because the Drop below may delete the waiter together with its mutex.
        lock.unlock();
        if (!stopped) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]detect timer stop not confirmed within %u ms",
                       kDetectStopWaitMs);
        }
        waiter->Drop();
    } else if (waiter != nullptr) {
        // Refused: the timer task runs no more (no tick can come), and the
        // completion will never be called.
        delete waiter;
    }
    (void)timerService_.Free(timer);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "[Bandwidth-Detect]~CRTCStrategyBandWidthDetect stop && free detect timer");
}
