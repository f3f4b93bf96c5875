// Quality-mode objects of the coding layer. VCMQmResolution is the adaptive
// resolution selection (ARS) state of the media optimisation: it classifies
// the native resolution into an image type, scales that type's reference
// bit rate, keeps a per-frame rate budget and a buffer level fed by the
// encoded sizes, and holds the ARS switches. VCMQmRobustness belongs to each
// protection method and leaves the FEC factors as they are. No lock: the
// owner serialises the calls.
#ifndef DODADA_VIDEO_ENGINE_CODING_QM_SELECT_H
#define DODADA_VIDEO_ENGINE_CODING_QM_SELECT_H

#include <stdint.h>

namespace vme_engine {

// Content measures; nothing fills them in this system.
struct VideoContentMetrics {
    float motionMagnitude;
    float spatialPredErr;
    float spatialPredErrH;
    float spatialPredErrV;
    float motionPredErr;
    float sizeZeroMotion;
};

struct VCMContentMeasure {
    float value;
    uint32_t level;
};

constexpr uint8_t kQmImageTypeCount = 9;

struct VCMQmImageTypeInfo {
    uint32_t referencePixels;
    uint32_t maxBitRateKbps;
    uint32_t minBitRateKbps;
};
// Constant per-type table (index = image type).
const VCMQmImageTypeInfo &QmImageTypeInfo(uint8_t imageType);

class VCMQmMethod {
public:
    VCMQmMethod();
    virtual ~VCMQmMethod() = default;
    virtual void Reset() = 0;

    // Image type of a native size, by its pixel count (0..8).
    uint8_t GetImageType(uint32_t width, uint32_t height);
    // Image type; sets the ratio that scales the type's reference bit rate.
    uint8_t UpdateBitrateRation(uint32_t width, uint32_t height);

    float MaxBitrateRatio() const
    {
        return maxBitrateRatio_;
    }

protected:
    void ResetContentLevels();

    VideoContentMetrics contentMetrics_;
    uint32_t nativeWidth_;
    uint32_t nativeHeight_;
    uint32_t width_;
    uint32_t height_;
    float maxBitrateRatio_;
    float aspectRatio_;
    uint8_t imageType_;
    uint16_t maxRateForCurrentSTmax_;
    uint32_t userMaxFrameRate_;
    uint32_t userMinFrameRate_;
    uint32_t effectPriority_;
    VCMContentMeasure motion_;
    VCMContentMeasure spatial_;
    VCMContentMeasure third_;
    bool initialized_;
};

struct VCMResolutionDecision {
    uint16_t spatialFactor;
    uint16_t resizeCount;
    uint16_t frameRate;
    uint32_t using360p[2];
};

class VCMQmResolution : public VCMQmMethod {
public:
    VCMQmResolution();

    // Media optimisation's Reset: clears the accumulators when initialised
    // and restores the content levels.
    void Reset() override;
    // 0, or VCM_PARAMETER_ERROR (-4) with the previous state kept for a frame
    // rate outside 1..30 or a size outside 96..4096 x 96..2048.
    int32_t Initialize(uint32_t width, uint32_t height, uint32_t effectPriority, uint32_t bUsing360p, float bitRate,
                       float frameRate);
    void UpdateEncodedSize(uint32_t sizeBytes, uint32_t frameType);

    void EnableARSCtrlFrameSize(uint32_t flag);
    void EnableARSCtrlFrameRate(uint32_t flag);
    void EnableComplementVideoARS(uint32_t flag);
    // Stored only with 1 <= min <= max and the frame-rate switch on.
    void SetUserFrameRateRange(uint32_t maxRate, uint32_t minRate);
    // imageType, or 0 before Initialize.
    uint8_t GetInitialImageType();

    bool Initialized() const
    {
        return initialized_;
    }
    float TargetBitRate() const
    {
        return targetBitRate_;
    }
    float UserFrameRate() const
    {
        return userFrameRate_;
    }
    float BufferLevel() const
    {
        return bufferLevel_;
    }
    float PerFrameBudget() const
    {
        return perFrameBudget_;
    }
    int64_t EncodedBytes() const
    {
        return encodedBytes_;
    }
    uint32_t FrameCount() const
    {
        return frameCnt_;
    }
    uint32_t LowBufferCount() const
    {
        return lowBufferCount_;
    }
    uint32_t UserMaxFrameRate() const
    {
        return userMaxFrameRate_;
    }
    uint32_t UserMinFrameRate() const
    {
        return userMinFrameRate_;
    }
    const VCMResolutionDecision &Decision() const
    {
        return decision_;
    }
    uint32_t NativeWidth() const
    {
        return nativeWidth_;
    }
    uint32_t NativeHeight() const
    {
        return nativeHeight_;
    }

private:
    void ClearAccumulators();

    float targetBitRate_;
    float userFrameRate_;
    float lastFrameRate_;
    float perFrameBudget_;
    float bufferLevel_;
    float targetPerFrame_;
    float sumTargetRate_;
    float sumRateMismatch_;
    float sumRateMismatchSign_;
    uint32_t rateCount_;
    int64_t encodedBytes_;
    uint32_t frameCnt_;
    uint32_t lowBufferCount_;
    uint32_t enableFrameSize_;
    uint32_t enableFrameRate_;
    uint32_t enableComplement_;
    VCMResolutionDecision decision_;
    uint16_t lastFrameRateSet_;
};

class VCMQmRobustness : public VCMQmMethod {
public:
    VCMQmRobustness();
    void Reset() override;
    // The factor, unchanged; the inputs are kept.
    uint8_t AdjustFecFactor(uint8_t codeRateDelta, float rtt, float lossPr, float bitRate);
    // Whether content metrics are present (always here).
    bool SetUepProtection(uint8_t codeRateDelta, float lossPr, bool frameType, float bitRate);

private:
    float prevRtt_;
    float prevLossPr_;
    float prevBitRate_;
    uint8_t prevCodeRateDelta_;
};

}  // namespace vme_engine

#endif
