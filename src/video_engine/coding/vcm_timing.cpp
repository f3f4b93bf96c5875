// Decode timing of the coding module's receive side.
#include "video_engine/coding/vcm_timing.h"

#include "video_engine/coding/vcm_clock.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Measures how long decoding takes and keeps the recent peak, together with the render delay.
// StopDecodeTimer passes each duration to VCMCodecTimer, which collects peaks in buckets of at
// least one second and takes the largest inside the window; MaxDecodeTimeMs reads that result.
// Timing objects may share one extrapolator, which has its own lock because each timing object's
// critSect_ covers just that object.
constexpr int64_t kBucketMs = 1000;
constexpr int64_t kHistoryWindowMs = 3000;
constexpr uint32_t kDefaultRenderDelayMs = 10;

// Holds the lock exclusively for the life of the scope, so every return path releases it. A null
// lock is tolerated and leaves the scope without effect.
class ExclusiveScope {
public:
    explicit ExclusiveScope(RWLockWrapper *lock) : lock_(lock)
    {
        if (lock_ != nullptr) {
            lock_->AcquireLockExclusive();
        }
    }
    ~ExclusiveScope()
    {
        if (lock_ != nullptr) {
            lock_->ReleaseLockExclusive();
        }
    }
    ExclusiveScope(const ExclusiveScope &) = delete;
    ExclusiveScope &operator=(const ExclusiveScope &) = delete;

private:
    RWLockWrapper *lock_;
};

}  // namespace

VCMCodecTimer::VCMCodecTimer()
{
    Reset();
}

void VCMCodecTimer::Reset()
{
    filteredMax_ = 0;
    firstDecodeTime_ = true;
    shortMax_ = 0;
    for (Sample &s : history_) {
        s = {0, -1};
    }
}

int32_t VCMCodecTimer::StopTimer(int64_t startMs, int64_t nowMs)
{
    int32_t d = static_cast<int32_t>(nowMs - startMs);
    // The first duration after a reset is returned but kept out of the history, so the maximum
    // stays 0 until a later decode is timed.
    if (firstDecodeTime_) {
        firstDecodeTime_ = false;
        return d;
    }
    ProcessHistory(d, nowMs);
    // The maximum is rebuilt on each call instead of only raised, which lets old peaks fade once
    // their bucket leaves the window.
    filteredMax_ = shortMax_;
    if (history_[0].timeMs != -1 && nowMs - history_[0].timeMs <= kHistoryWindowMs) {
        for (const Sample &s : history_) {
            // Entries run from newest to oldest, so the first empty or expired one ends the
            // search.
            if (s.timeMs == -1 || nowMs - s.timeMs > kHistoryWindowMs) {
                break;
            }
            if (s.shortMax > filteredMax_) {
                filteredMax_ = s.shortMax;
            }
        }
    }
    return d;
}

void VCMCodecTimer::ProcessHistory(int32_t decodeTimeMs, int64_t nowMs)
{
    if (history_[0].timeMs == -1 || nowMs - history_[0].timeMs >= kBucketMs) {
        int32_t value;
        if (history_[0].timeMs == -1) {
            value = decodeTimeMs;
            shortMax_ = decodeTimeMs;
        } else {
            // Shifting from the far end keeps each entry from being overwritten before it is
            // copied; the oldest one falls out.
            for (int i = kMaxDecodeTimeHistory - 1; i > 0; --i) {
                history_[i] = history_[i - 1];
            }
            // The closed bucket gets the peak gathered since the last one. For example, 20 ms at
            // time 1000 opens the history, 35 ms at 1500 raises shortMax_, and a decode at 2100
            // stores 35 with time 2100.
            value = shortMax_ != 0 ? shortMax_ : decodeTimeMs;
        }
        history_[0] = {value, nowMs};
        shortMax_ = 0;
    } else if (decodeTimeMs > shortMax_) {
        shortMax_ = decodeTimeMs;
    }
}

VCMTimestampExtrapolator::VCMTimestampExtrapolator(int32_t vcmId, int32_t id)
    : rwLock_(RWLockWrapper::CreateRWLock())
{
    // The ids name the module in traces the extrapolator does not write.
    (void)vcmId;
    (void)id;
    ResetLocked(VcmNowMs());
}

VCMTimestampExtrapolator::~VCMTimestampExtrapolator() = default;

void VCMTimestampExtrapolator::Reset(int64_t nowMs)
{
    ExclusiveScope scope(rwLock_.get());
    ResetLocked(nowMs);
}

// The caller must hold rwLock_ exclusively. The constructor may skip that, since no other thread
// can know the object yet.
void VCMTimestampExtrapolator::ResetLocked(int64_t nowMs)
{
    startMs_ = nowMs;
    prevMs_ = nowMs;
    w_[0] = 90.0;
    w_[1] = 0.0;
    p_[0][0] = 1.0;
    p_[0][1] = 0.0;
    p_[1][0] = 0.0;
    p_[1][1] = 1e10;
    lambda_ = 1.0;
    firstTimestamp_ = 0;
    wrapArounds_ = 0;
    prevTimestamp_ = 0;
    packetCount_ = 0;
    startUpFilterDelayInPackets_ = 5;
    detectorAccumulatorPos_ = 0.0;
    detectorAccumulatorNeg_ = 0.0;
    alarmThreshold_ = 60000.0;
    accDrift_ = 6600.0;
    accMaxError_ = 7000.0;
    p11_ = 1e10;
    // Copies w_, so it has to come after w_ is set above.
    prevW_[0] = w_[0];
    prevW_[1] = w_[1];
    lastTimestamps_[0] = lastTimestamps_[1] = 0;
    lastArrivalMs_[0] = lastArrivalMs_[1] = 0;
    updateFlag_ = 0;
    noUpdateTimestamp_ = 0;
}

// master_ records ownership: without a masterTiming this object creates the extrapolator and
// deletes it in the destructor. With one, it just borrows the pointer, so the master must be
// destroyed last.
VCMTiming::VCMTiming(int32_t vcmId, int32_t timingId, VCMTiming *masterTiming)
    : critSect_(CriticalSectionWrapper::CreateCriticalSection()),
      vcmId_(vcmId),
      timingId_(timingId),
      master_(masterTiming == nullptr),
      tsExtrapolator_(masterTiming != nullptr ? masterTiming->tsExtrapolator_
                                              : new VCMTimestampExtrapolator(vcmId, timingId)),
      renderDelayMs_(kDefaultRenderDelayMs),
      minTotalDelayMs_(0),
      requiredDelayMs_(0),
      currentDelayMs_(0),
      prevFrameTimestamp_(0)
{
}

VCMTiming::~VCMTiming()
{
    if (master_) {
        delete tsExtrapolator_;
    }
}

int VCMTiming::TraceId() const
{
    // Puts vcmId_ in the upper and timingId_ in the lower 16 bits: 2 and 1 give 131073. Unsigned
    // arithmetic avoids signed overflow.
    return static_cast<int>(static_cast<uint32_t>(vcmId_) * 65536u + static_cast<uint32_t>(timingId_));
}

void VCMTiming::Reset()
{
    CriticalSectionScope lock(critSect_.get());
    // The extrapolator may be shared, so this also clears it for the other timing objects that use
    // it. Its lock is taken inside critSect_, an order that other code must keep to avoid a
    // deadlock.
    tsExtrapolator_->Reset(VcmNowMs());
    codecTimer_.Reset();
    renderDelayMs_ = kDefaultRenderDelayMs;
    minTotalDelayMs_ = 0;
    requiredDelayMs_ = 0;
    currentDelayMs_ = 0;
    prevFrameTimestamp_ = 0;
}

void VCMTiming::ResetDecodeTime()
{
    codecTimer_.Reset();
}

void VCMTiming::SetRenderDelay(uint32_t renderDelayMs)
{
    CriticalSectionScope lock(critSect_.get());
    renderDelayMs_ = renderDelayMs;
}

uint32_t VCMTiming::RenderDelayMs() const
{
    CriticalSectionScope lock(critSect_.get());
    return renderDelayMs_;
}

int32_t VCMTiming::StopDecodeTimer(uint32_t /*timestamp*/, int64_t startTimeMs, int64_t nowMs)
{
    CriticalSectionScope lock(critSect_.get());
    int32_t duration = codecTimer_.StopTimer(startTimeMs, nowMs);
    if (duration < 0) {
        VME_TRACE(kTraceTiming, kTraceError, TraceId(), "Codec timer error: %d", duration);
        return duration;
    }
    // Success is reported as 0, not as the duration; the measured time is available through
    // MaxDecodeTimeMs.
    return 0;
}

int32_t VCMTiming::MaxDecodeTimeMs() const
{
    int32_t value = codecTimer_.GetValue();
    if (value < 0) {
        VME_TRACE(kTraceTiming, kTraceError, TraceId(), "Negative maximum decode time: %d", value);
        return -1;
    }
    return value;
}

}  // namespace vme_engine
