// Send-side bookkeeping of the coding module: incoming frame rate and sent
// bit rate with their statistics, encoded key/delta counts, the frame
// dropper, the loss-protection logic with its methods, the quality-mode
// object and the counters of the encoding frame rate and raw bit rate. No
// lock and no thread: the coding module serialises the calls.
#ifndef DODADA_VIDEO_ENGINE_CODING_MEDIA_OPTIMIZATION_H
#define DODADA_VIDEO_ENGINE_CODING_MEDIA_OPTIMIZATION_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "video_engine/coding/loss_prot_logic.h"
#include "video_engine/coding/qm_select.h"
#include "video_engine/coding/vcm_callbacks.h"
#include "video_engine/coding/vcm_frame_dropper.h"
#include "video_engine/coding/vcm_frame_rate_stats.h"

namespace vme_engine {

constexpr int kIncomingFrameTimesSize = 90;
constexpr int kEncodedFrameHistorySize = 60;

struct VCMEncodedFrameSample {
    int64_t sizeBytes;  // -1: empty
    int64_t timeMs;
};

class VCMMediaOptimization {
public:
    explicit VCMMediaOptimization(int32_t id);
    ~VCMMediaOptimization();
    VCMMediaOptimization(const VCMMediaOptimization &) = delete;
    VCMMediaOptimization &operator=(const VCMMediaOptimization &) = delete;

    int32_t Reset();
    // The quality-mode object's Initialize result (0 or -4).
    int32_t SetEncodingData(uint32_t codecType, uint32_t maxBitRate, uint32_t frameRate, uint32_t bitRate,
                            uint16_t width, uint16_t height, uint32_t effectPriority, uint32_t bUsing360p);
    void SetMaxPayloadBytes(uint32_t bytes)
    {
        maxPayloadSize_ = bytes;
    }
    void SetEnableMultiLayer(uint32_t flag);
    void SetMultiLayerNum(uint8_t num);

    // Records a frame to encode; returns the incoming frame rate.
    float OnIncomingFrame();
    bool DropNextFrame() const
    {
        return dropNextFrame_ != 0;
    }
    void SetDropNextFrame(bool flag)
    {
        dropNextFrame_ = flag ? 1 : 0;
    }
    int32_t OnEncodedFrame(int64_t lengthBytes, uint32_t frameType, uint32_t marker);
    bool LeakAndCheckDrop();

    uint32_t InputFrameRate();
    // Type 0 current (period 1000 ms), 1 average, 2 minimum, 3 maximum
    // (period since the statistics started); other types 0.
    float SentBitRateKbps(uint32_t type, int64_t &periodMs);
    int32_t EncodedFrameCounts(uint32_t &key, uint32_t &delta) const;
    int32_t LastFrameMarker(uint32_t &marker) const;
    void GetCodecSize(uint16_t &width, uint16_t &height) const;
    // -1 for interval 0.
    int32_t GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps);
    // The statistics tick: -2 moves the sent-rate statistics, -1 queries,
    // a positive size records an encoded frame.
    void UpdateSentBitrate(int64_t sizeBytes, int64_t nowMs);
    void ComputeIncomingFrameRate(int64_t nowMs, bool updateStats);

    int32_t RegisterProtectionCallback(VCMProtectionCallback *cb);
    int32_t SetEncoderSettingCallback(VCMEncoderSettingCallback *cb);
    void EnableNackProtection(bool enable);
    void EnableFecProtection(bool enable);
    void EnableNackFecProtection(bool enable);
    int32_t ApplyInitLossRate(uint32_t fecMode, uint32_t frameSize, uint32_t lossPercent);
    int32_t SetInitFecFactor(uint8_t key, uint8_t delta, uint8_t nrd);

    void EnableARSCtrlFrameSize(uint32_t enable);
    void EnableARSCtrlFrameRate(uint32_t enable);
    void EnableARSCtrlBitRate(uint32_t enable);
    void EnableComplementVideoARS(uint32_t enable);
    void SetUserFrameRateRange(uint32_t maxRate, uint32_t minRate);
    void EnableProtectionType(uint32_t type);
    void SetRawFrameRateFlag(uint8_t flag)
    {
        useRawFrameRate_ = flag;
    }
    void SetAuxValue(uint32_t value)
    {
        auxValue_ = value;
    }
    void SetQMSettingsCallback(VCMQMSettingsCallback *cb);
    void EnableQmUpdate()
    {
        qmUpdateEnabled_ = 1;
    }
    void SetFecType(uint32_t fecType)
    {
        fecType_ = fecType;
    }
    void EnableMultiFrameSEC(uint32_t enable)
    {
        enableMultiFrameSEC_ = enable;
    }

    // Read-only views for the coding module and tests.
    VCMLossProtLogic *LossProtLogic() const
    {
        return lossProtLogic_.get();
    }
    VCMFrameDropper *FrameDropper() const
    {
        return frameDropper_.get();
    }
    VCMQmResolution *QmResolution() const
    {
        return qmResolution_.get();
    }
    float IncomingFrameRate() const
    {
        return incomingFrameRate_;
    }
    float MinIncomingFrameRate() const
    {
        return minIncomingFrameRate_;
    }
    float MaxIncomingFrameRate() const
    {
        return maxIncomingFrameRate_;
    }
    float AvgIncomingFrameRate() const
    {
        return avgIncomingFrameRate_;
    }
    float SentBitRate() const
    {
        std::lock_guard<std::mutex> lock(sentMutex_);
        return sentBitRate_;
    }
    uint32_t TargetBitRate() const
    {
        return targetBitRate_;
    }
    bool QmUpdateEnabled() const
    {
        return qmUpdateEnabled_ != 0;
    }

private:
    void EnableMethod(uint32_t type, bool enable);
    void UpdateSentBitrateLocked(int64_t sizeBytes, int64_t nowMs);

    int32_t id_;
    uint32_t effectPriority_;
    uint32_t maxBitRate_;
    uint32_t codecType_;
    uint16_t codecWidth_;
    uint16_t codecHeight_;
    float userFrameRate_;
    std::unique_ptr<VCMFrameDropper> frameDropper_;
    std::unique_ptr<VCMLossProtLogic> lossProtLogic_;
    uint32_t maxPayloadSize_;
    uint32_t targetBitRate_;
    float incomingFrameRate_;
    float minIncomingFrameRate_;
    float maxIncomingFrameRate_;
    float avgIncomingFrameRate_;
    int64_t incomingFrameRateSum_;
    int64_t incomingFrameRateSamples_;
    int64_t incomingFrameTimes_[kIncomingFrameTimesSize];
    std::atomic<uint32_t> qmUpdateEnabled_;
    VCMProtectionCallback *protectionCallback_;
    VCMQMSettingsCallback *qmSettingsCallback_;
    // The sent-frame bookkeeping below is written on the encoder's thread
    // (OnEncodedFrame) and read on the process and control threads.
    mutable std::mutex sentMutex_;
    VCMEncodedFrameSample encodedFrameHistory_[kEncodedFrameHistorySize];
    float sentBitRate_;
    float minSentBitRate_;
    float maxSentBitRate_;
    float avgSentBitRate_;
    int64_t sentBitRateSum_;
    int64_t sentBitRateSamples_;
    uint32_t keyFramesEncoded_;
    uint32_t deltaFramesEncoded_;
    std::unique_ptr<VCMFrameRateStats> frameRateStats_;
    std::unique_ptr<VCMQmResolution> qmResolution_;
    int64_t lastSetEncodingDataTimeMs_;
    uint32_t enableProtectionType_;
    uint32_t enableARSCtrlBitRate_;
    uint32_t auxValue_;
    uint8_t useRawFrameRate_;
    VCMEncoderSettingCallback *encoderSettingCallback_;
    uint32_t fecType_;
    uint32_t enableMultiFrameSEC_;
    float ucTxFps_;
    float usTxBrRaw_;
    int64_t statsStartTimeMs_;
    uint32_t dropNextFrame_;
    uint32_t lastFrameMarker_;
};

}  // namespace vme_engine

#endif
