// Frame-rate decimator: measures the rate at which frames arrive and decides
// which frames to drop so that what goes on stays within a target rate.
#include "video_engine/process/video_decimator.h"

#include <math.h>

#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

// Stores the arrival times of recent frames, newest first, turns them into a rate and answers for
// each frame whether to drop it (1) or keep it (0). UpdateIncomingFrameRate must run for a frame
// before either drop method is asked: DropFrame judges by the measured rate, DropFrameNew by the
// newest arrival time against a schedule. GetDecimatedFrameRate and GetIncomingFrameRate measure
// again at the time of the call and so replace the stored rate.
VPMVideoDecimator::VPMVideoDecimator(int32_t initNum)
    : _overshootModifier(0),
      _dropCount(0),
      _keepCount(0),
      _targetFrameRate(30),
      _incomingFrameRate(0.0f),
      _maxFrameRate(30),
      _incomingFrameTimes{},
      _shouldArriverTime(0),
      _enableTemporalDecimation(1),
      _initNum(initNum),
      _logCounter(0),
      _lastCaptureFps(0.0f)
{
}

// _initNum is left alone, so the start-up count does not run a second time.
void VPMVideoDecimator::Reset()
{
    _overshootModifier = 0;
    _dropCount = 0;
    _keepCount = 0;
    _targetFrameRate = 30;
    _incomingFrameRate = 0.0f;
    _maxFrameRate = 30;
    for (int64_t &time : _incomingFrameTimes) {
        time = 0;
    }
    _enableTemporalDecimation = 1;
}

int32_t VPMVideoDecimator::SetMaxFrameRate(uint32_t maxFrameRate)
{
    if (maxFrameRate == 0) {
        return -3;
    }
    _maxFrameRate = maxFrameRate;
    // Lowering the maximum pulls the target down with it, but raising it again does not bring the
    // old target back.
    if (_targetFrameRate > _maxFrameRate) {
        _targetFrameRate = _maxFrameRate;
    }
    return 0;
}

int32_t VPMVideoDecimator::SetTargetFrameRate(uint32_t frameRate)
{
    if (frameRate == 0) {
        return -3;
    }
    _targetFrameRate = frameRate > _maxFrameRate ? _maxFrameRate : frameRate;
    return 0;
}

void VPMVideoDecimator::UpdateIncomingFrameRate()
{
    // The first calls only count and store no time: from 0, three calls bring _initNum to 3 and
    // the fourth records the first arrival.
    if (_initNum <= 2) {
        ++_initNum;
        return;
    }
    const int64_t now = TickTime::MillisecondTimestamp();
    if (_incomingFrameTimes[0] != 0) {
        for (int i = kDecimatorHistorySize - 1; i > 0; --i) {
            _incomingFrameTimes[i] = _incomingFrameTimes[i - 1];
        }
    }
    _incomingFrameTimes[0] = now;
    ProcessIncomingFrameRate(now);
}

void VPMVideoDecimator::ProcessIncomingFrameRate(int64_t now)
{
    int n = 0;
    for (int i = 1; i < kDecimatorHistorySize - 1; ++i) {
        // The times run from new to old, so the first empty slot or one older than 2000 ms ends
        // the count.
        if (_incomingFrameTimes[i] < 1 || now - _incomingFrameTimes[i] > 2000) {
            break;
        }
        ++n;
    }
    float rate = 0.0f;
    if (n > 0) {
        const int64_t d = now - _incomingFrameTimes[n];
        // There are n intervals between now and the oldest counted frame: arrivals at 0, 33, 66
        // and 99 ms give 3 x 1000 / 99, about 30.3. With no earlier frame in the window the rate
        // is 0.
        rate = d >= 1 ? static_cast<float>(n) * 1000.0f / static_cast<float>(d) : 1.0f;
    }
    _incomingFrameRate = rate;
    if (_logCounter++ >= 30) {
        _logCounter = 0;
        VME_TRACE(kTraceFrameRate, kTraceDebug, -1, "---ARS-vd captureFps:%f,targetFps:%d", static_cast<double>(rate),
                  static_cast<int>(_targetFrameRate));
    }
    if (_lastCaptureFps - rate > 5.0f) {
        VME_TRACE(kTraceFrameRate, kTraceWarning, -1,
                  "---ARS-Fps abnormal! captureFps:%5.2f,LastcaptureFps:%5.2f,targetFps:%d", static_cast<double>(rate),
                  static_cast<double>(_lastCaptureFps), static_cast<int>(_targetFrameRate));
    }
    _lastCaptureFps = rate;
}

int32_t VPMVideoDecimator::DropFrame()
{
    // With _initNum starting at 0 and one update before each call, the first frame is kept because
    // no rate is known, the second and third are dropped here, and normal judgement follows.
    if (_initNum == 2 || _initNum == 3) {
        if (_initNum == 3) {
            _initNum = 4;
        }
        VME_TRACE(kTraceFrameRate, kTraceWarning, -1, "initNum is small,return true!!_initNum %d", _initNum);
        return 1;
    }
    if (_enableTemporalDecimation == 0) {
        VME_TRACE(kTraceFrameRate, kTraceWarning, -1, "_enableTemporalDecimation %d", 0);
        return 0;
    }
    if (!(_incomingFrameRate > 0.0f)) {
        VME_TRACE(kTraceFrameRate, kTraceWarning, -1, "incomingframerate is error!_incomingFrameRate %d",
                  static_cast<int>(_incomingFrameRate));
        return 0;
    }
    if (_targetFrameRate == 0) {
        return 1;
    }
    const uint32_t incoming = static_cast<uint32_t>(_incomingFrameRate + 0.5f);
    if (_targetFrameRate >= incoming) {
        return 0;
    }
    const int32_t in = static_cast<int32_t>(incoming);
    const int32_t target = static_cast<int32_t>(_targetFrameRate);
    int32_t overshoot = _overshootModifier + (in - target);
    if (overshoot < 0) {
        _overshootModifier = 0;
        overshoot = 0;
    }
    // Fewer than half the frames must go, so runs of kept frames are counted between single drops.
    // At 30 in and 20 wanted the overshoot is 10 and the limit 3; after the first drop the pattern
    // is two kept, one dropped.
    if (overshoot != 0 && 2 * overshoot < in) {
        if (_dropCount != 0) {
            _dropCount = 0;
            return 1;
        }
        const int32_t keepLimit = in / overshoot;
        if (_keepCount < keepLimit) {
            ++_keepCount;
            return 0;
        }
        _overshootModifier = -((in % overshoot) / 3);
        _keepCount = 1;
        return 1;
    }
    _keepCount = 0;
    // Half or more must go, so drops are counted between single kept frames, and the remainder
    // carries over. At 30 in and 12 wanted the overshoot is 18: one drop, one keep, 6 carried;
    // then 24: two drops, one keep. That keeps 2 of 5.
    const int32_t dropLimit = overshoot / target;
    if (_dropCount < dropLimit) {
        ++_dropCount;
        return 1;
    }
    _overshootModifier = overshoot % target;
    _dropCount = 0;
    return 0;
}

// Keeps a frame once its due time has come. With target 30, a step of 33 ms and arrivals every 16
// ms from 0, the first frame is kept and sets the due time to 13; 16 is kept (due 46), 32 dropped,
// 48 kept (due 79).
int32_t VPMVideoDecimator::DropFrameNew()
{
    const int64_t target = _targetFrameRate;
    if (target < 1) {
        return 1;
    }
    const int64_t now = _incomingFrameTimes[0];
    if (_shouldArriverTime - now > 2000 / target) {
        VME_TRACE(kTraceFrameRate, kTraceDebug, -1,
                  "incoming time abnormal! now:%lld, last:%lld, _shouldArriverTime:%lld,nextShouldArriverTime:%lld",
                  static_cast<long long>(now), static_cast<long long>(_incomingFrameTimes[1]),
                  static_cast<long long>(_shouldArriverTime), static_cast<long long>(now + 1000 / target));
        _shouldArriverTime = now + 1000 / target;
        return 0;
    }
    if (now - _shouldArriverTime > 2100 / target) {
        VME_TRACE(kTraceFrameRate, kTraceDebug, -1,
                  "incoming slowly, now:%lld, last:%lld, _shouldArriverTime:%lld,nextShouldArriverTime:%lld",
                  static_cast<long long>(now), static_cast<long long>(_incomingFrameTimes[1]),
                  static_cast<long long>(_shouldArriverTime), static_cast<long long>(now + 400 / target));
        _shouldArriverTime = now + 400 / target;
        return 0;
    }
    if (now < _shouldArriverTime) {
        return 1;
    }
    // The due time advances from its old value, not from now, so small delays do not add up.
    _shouldArriverTime += 1000 / target;
    return 0;
}

uint32_t VPMVideoDecimator::GetDecimatedFrameRate()
{
    ProcessIncomingFrameRate(TickTime::MillisecondTimestamp());
    const int32_t measured = static_cast<int32_t>(_incomingFrameRate + 0.5f);
    if (_enableTemporalDecimation != 0) {
        const int32_t target = static_cast<int32_t>(_targetFrameRate);
        // Decimation only removes frames, so the result cannot exceed the measured rate.
        return static_cast<uint32_t>(target < measured ? target : measured);
    }
    return static_cast<uint32_t>(_incomingFrameRate + 0.5f);
}

uint32_t VPMVideoDecimator::GetIncomingFrameRate()
{
    ProcessIncomingFrameRate(TickTime::MillisecondTimestamp());
    return static_cast<uint32_t>(_incomingFrameRate + 0.5f);
}

uint32_t VPMVideoDecimator::GetCaptureFrameRate() const
{
    return static_cast<uint32_t>(_lastCaptureFps + 0.5f);
}

}  // namespace vme_engine
