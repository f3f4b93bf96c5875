// Loss-protection logic of the media optimisation: the list of active
// protection methods, the inputs they need, the parameter record built from
// them (with a slowly decaying loss) and the selected method, which is the
// last one added. No lock: the media optimisation serialises the calls.
#ifndef DODADA_VIDEO_ENGINE_CODING_LOSS_PROT_LOGIC_H
#define DODADA_VIDEO_ENGINE_CODING_LOSS_PROT_LOGIC_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "video_engine/coding/protection_methods.h"
#include "video_engine/coding/vcm_exp_filter.h"

namespace vme_engine {

struct VCMLossProbabilitySample {
    uint8_t lossPr255;
    int64_t timeMs;
};

constexpr int kLossPrHistorySize = 30;

class VCMLossProtLogic {
public:
    explicit VCMLossProtLogic(int32_t id = 0);
    ~VCMLossProtLogic();
    VCMLossProtLogic(const VCMLossProtLogic &) = delete;
    VCMLossProtLogic &operator=(const VCMLossProtLogic &) = delete;

    void Reset();
    void ClearMethods();
    // Takes ownership; false (and the method deleted) for null or a type
    // already in the list.
    bool AddMethod(std::unique_ptr<VCMProtectionMethod> method);
    // Deletes the first method of the type; false when there is none.
    bool RemoveMethod(uint32_t type);
    // Rebuilds the parameter record and runs every method; returns true.
    bool UpdateMethod();
    // Configured loss for every method (nothing when skip is set).
    void SetIniteLossRate(uint32_t fecMode, uint32_t frameSize, uint32_t lossPercent, bool skip);
    VCMProtectionMethod *SelectedMethod() const
    {
        return selectedMethod_;
    }
    // The first method of the type, or null.
    VCMProtectionMethod *FindMethod(uint32_t type) const;
    size_t MethodCount() const
    {
        return methods_.size();
    }

    void SetBitRate(float kbps)
    {
        bitRate_ = kbps;
    }
    void SetKeyFrameSize(float bytes)
    {
        keyFrameSize_ = bytes;
    }
    void SetCodecSize(uint16_t width, uint16_t height)
    {
        codecWidth_ = width;
        codecHeight_ = height;
    }
    void SetEnableMultiLayer(uint32_t flag)
    {
        enableMulRef_ = flag;
    }
    void SetMultiLayerNum(uint8_t num)
    {
        layerNum_ = num;
    }
    void SetFrameRate(float frameRate)
    {
        frameRate_ = frameRate;
    }
    void SetInitFecFactors(uint8_t key, uint8_t delta, uint8_t nrd)
    {
        initFecFactorKey_ = key;
        initFecFactorDelta_ = delta;
        initFecFactorNRD_ = nrd;
    }
    void UpdatePacketsPerFrame(float packets);
    void UpdatePacketsPerKeyFrame(float packets);

    const LossProtParameters &Params() const
    {
        return params_;
    }
    float LastLossPr() const
    {
        return fLastlossPr_;
    }
    float PacketsPerFrame() const
    {
        return packetsPerFrameFilter_.Value();
    }
    float PacketsPerKeyFrame() const
    {
        return packetsPerKeyFrameFilter_.Value();
    }
    float FrameRate() const
    {
        return frameRate_;
    }
    uint8_t InitFecFactorKey() const
    {
        return initFecFactorKey_;
    }
    uint8_t InitFecFactorDelta() const
    {
        return initFecFactorDelta_;
    }
    uint8_t InitFecFactorNRD() const
    {
        return initFecFactorNRD_;
    }
    uint32_t EnableMulRef() const
    {
        return enableMulRef_;
    }
    uint8_t LayerNum() const
    {
        return layerNum_;
    }

private:
    void UpdateCurrentParameter();

    VCMProtectionMethod *selectedMethod_;
    std::vector<std::unique_ptr<VCMProtectionMethod>> methods_;
    LossProtParameters params_;
    int64_t lastParamUpdateMs_;
    uint32_t rtt_;
    float fLastlossPr_;
    float lossPr_;
    float bitRate_;
    float frameRate_;
    float keyFrameSize_;
    uint8_t initFecFactorKey_;
    uint8_t initFecFactorDelta_;
    uint8_t initFecFactorNRD_;
    int64_t lastLossUpdateMs_;
    int64_t lastPacketsUpdateMs_;
    int64_t lastKeyPacketsUpdateMs_;
    VCMExpFilter lossFilter_;
    VCMLossProbabilitySample lossHistory_[kLossPrHistorySize];
    uint8_t maxLossThisSecond_;
    VCMExpFilter packetsPerFrameFilter_;
    VCMExpFilter packetsPerKeyFrameFilter_;
    float unusedParam_;
    uint32_t fecType_;
    uint32_t enableMultiframe_;
    uint16_t codecWidth_;
    uint16_t codecHeight_;
    uint8_t maxLost1_;
    uint8_t maxLost2_;
    uint8_t maxLost3_;
    uint32_t enableMulRef_;
    uint8_t layerNum_;
    float lenRatio_;
};

// Test seam: the decay counter is shared by every logic in the process.
void VCMLossProtLogicResetDecayCounterForTest();

}  // namespace vme_engine

#endif
