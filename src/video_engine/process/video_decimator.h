// Frame-rate decimator: measures the rate at which frames arrive and decides
// which frames to drop so that what goes on stays within a target rate. Two
// decisions: DropFrame works off the overshoot of the measured rate over the
// target, DropFrameNew keeps at most one frame per arrival slot of
// 1000 / target ms. Used under its owner's lock.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_VIDEO_DECIMATOR_H
#define DODADA_VIDEO_ENGINE_PROCESS_VIDEO_DECIMATOR_H

#include <stdint.h>

namespace vme_engine {

constexpr int kDecimatorHistorySize = 90;

class VPMVideoDecimator {
public:
    // initNum: frames already counted towards the warm-up; arrival times are
    // recorded only once it exceeds 2 (owners pass 0 or 4).
    explicit VPMVideoDecimator(int32_t initNum);
    ~VPMVideoDecimator() = default;

    // Counters, target and max rate (30), incoming rate and history; the
    // slot, the warm-up count and the log state stay.
    void Reset();

    void EnableTemporalDecimation(int32_t enable)
    {
        _enableTemporalDecimation = static_cast<uint32_t>(enable);
    }
    // -3 for 0, else 0.
    int32_t SetMaxFrameRate(uint32_t maxFrameRate);
    int32_t SetTargetFrameRate(uint32_t frameRate);

    void UpdateIncomingFrameRate();
    // 1 drop, 0 keep.
    int32_t DropFrame();
    int32_t DropFrameNew();

    uint32_t GetDecimatedFrameRate();
    uint32_t GetTargetFrameRate() const
    {
        return _targetFrameRate;
    }
    uint32_t GetIncomingFrameRate();
    uint32_t GetCaptureFrameRate() const;
    int32_t GetInitNum() const
    {
        return _initNum;
    }

    // State read by tests and owners' traces.
    int64_t ArrivalTime(int index) const
    {
        return _incomingFrameTimes[index];
    }
    uint32_t GetMaxFrameRate() const
    {
        return _maxFrameRate;
    }
    int64_t ShouldArriveTime() const
    {
        return _shouldArriverTime;
    }

private:
    void ProcessIncomingFrameRate(int64_t now);

    int32_t _overshootModifier;
    int32_t _dropCount;
    int32_t _keepCount;
    uint32_t _targetFrameRate;
    float _incomingFrameRate;
    uint32_t _maxFrameRate;
    int64_t _incomingFrameTimes[kDecimatorHistorySize];
    int64_t _shouldArriverTime;
    uint32_t _enableTemporalDecimation;
    int32_t _initNum;
    int32_t _logCounter;
    float _lastCaptureFps;
};

}  // namespace vme_engine

#endif
