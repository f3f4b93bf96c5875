// Decode timing of the coding module's receive side: the codec timer turns
// single decode durations into the largest decode time of the last three
// seconds, and the timing object holds it with the render delay. The
// timestamp extrapolator is carried (owned by the first timing object,
// shared by the second) and reset; nothing in this system asks it for
// render times.
#ifndef DODADA_VIDEO_ENGINE_CODING_VCM_TIMING_H
#define DODADA_VIDEO_ENGINE_CODING_VCM_TIMING_H

#include <stdint.h>

#include <memory>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/rw_lock_wrapper.h"

namespace vme_engine {

constexpr int kMaxDecodeTimeHistory = 3;

class VCMCodecTimer {
public:
    VCMCodecTimer();
    virtual ~VCMCodecTimer() = default;

    void Reset();
    // Records nowMs - startMs (the first after a reset is ignored) and
    // returns it.
    int32_t StopTimer(int64_t startMs, int64_t nowMs);
    int32_t GetValue() const
    {
        return filteredMax_;
    }

private:
    struct Sample {
        int32_t shortMax;
        int64_t timeMs;  // -1: empty
    };
    void ProcessHistory(int32_t decodeTimeMs, int64_t nowMs);

    int32_t filteredMax_;
    bool firstDecodeTime_;
    int32_t shortMax_;
    Sample history_[kMaxDecodeTimeHistory];
};

// Clock-drift estimator state of the receive timing (construction and reset).
class VCMTimestampExtrapolator {
public:
    VCMTimestampExtrapolator(int32_t vcmId, int32_t id);
    ~VCMTimestampExtrapolator();
    VCMTimestampExtrapolator(const VCMTimestampExtrapolator &) = delete;
    VCMTimestampExtrapolator &operator=(const VCMTimestampExtrapolator &) = delete;

    void Reset(int64_t nowMs);

    int64_t StartMs() const
    {
        return startMs_;
    }
    double Slope() const
    {
        return w_[0];
    }
    double Offset() const
    {
        return w_[1];
    }
    double P(int row, int column) const
    {
        return p_[row][column];
    }
    uint32_t PacketCount() const
    {
        return packetCount_;
    }

private:
    void ResetLocked(int64_t nowMs);

    std::unique_ptr<RWLockWrapper> rwLock_;
    int64_t startMs_;
    int64_t prevMs_;
    double w_[2];
    double p_[2][2];
    double lambda_;
    uint32_t firstTimestamp_;
    int32_t wrapArounds_;
    uint32_t prevTimestamp_;
    uint32_t packetCount_;
    uint32_t startUpFilterDelayInPackets_;
    double detectorAccumulatorPos_;
    double detectorAccumulatorNeg_;
    double alarmThreshold_;
    double accDrift_;
    double accMaxError_;
    double p11_;
    double prevW_[2];
    uint32_t lastTimestamps_[2];
    int64_t lastArrivalMs_[2];
    uint32_t updateFlag_;
    uint32_t noUpdateTimestamp_;
};

class VCMTiming {
public:
    // With a master, shares its extrapolator; otherwise owns one.
    VCMTiming(int32_t vcmId, int32_t timingId, VCMTiming *masterTiming = nullptr);
    ~VCMTiming();
    VCMTiming(const VCMTiming &) = delete;
    VCMTiming &operator=(const VCMTiming &) = delete;

    void Reset();
    void ResetDecodeTime();
    void SetRenderDelay(uint32_t renderDelayMs);
    // 0, or the negative duration of a decode that ended before it started
    // (still recorded).
    int32_t StopDecodeTimer(uint32_t timestamp, int64_t startTimeMs, int64_t nowMs);
    // The largest recent decode time, or -1.
    int32_t MaxDecodeTimeMs() const;

    uint32_t RenderDelayMs() const;
    VCMTimestampExtrapolator *Extrapolator() const
    {
        return tsExtrapolator_;
    }
    bool IsMaster() const
    {
        return master_;
    }

private:
    int TraceId() const;

    std::unique_ptr<CriticalSectionWrapper> critSect_;
    int32_t vcmId_;
    int32_t timingId_;
    bool master_;
    VCMTimestampExtrapolator *tsExtrapolator_;
    VCMCodecTimer codecTimer_;
    uint32_t renderDelayMs_;
    uint32_t minTotalDelayMs_;
    uint32_t requiredDelayMs_;
    uint32_t currentDelayMs_;
    uint32_t prevFrameTimestamp_;
};

}  // namespace vme_engine

#endif
