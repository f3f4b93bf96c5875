// Protection methods of the media optimisation: each turns loss, round-trip
// time, bit rate and frame size into the sender's protection settings (FEC
// factors out of 255 for key, delta and non-reference frames, media packets
// per FEC group, residual loss, frames per group and an overhead estimate).
// NACK (type 0), FEC (type 1) and NACK with FEC (type 2). No lock: the
// media optimisation serialises the calls.
#ifndef DODADA_VIDEO_ENGINE_CODING_PROTECTION_METHODS_H
#define DODADA_VIDEO_ENGINE_CODING_PROTECTION_METHODS_H

#include <stdint.h>

#include <memory>

#include "video_engine/coding/fec_tables.h"
#include "video_engine/coding/qm_select.h"
#include "video_engine/coding/vcm_callbacks.h"

namespace vme_engine {

enum VCMProtectionMethodType : uint32_t {
    kNACK = 0,
    kFEC = 1,
    kNackFec = 2,
};

// The record every method of the logic reads.
struct LossProtParameters {
    uint32_t rtt;
    float lossPr;  // 0..1
    float bitRate;  // kbit/s
    float packetsPerFrame;
    float packetsPerFrameKey;
    float frameRate;
    float keyFrameSize;  // bytes
    uint8_t fecRateDelta;
    uint8_t fecRateKey;
    float unused;
    uint32_t fecType;
    uint32_t enableMultiframe;
    uint16_t codecWidth;
    uint16_t codecHeight;
    uint8_t maxLost1;
    uint8_t maxLost2;
    uint8_t maxLost3;
    uint32_t enableMulRef;
    uint8_t layerNum;
    float lenRatio;
};

// lossPr x 255 x 1.1 (integer part, computed in double), at most 128.
uint8_t ProtectionLoss255(float lossPr);

class VCMProtectionMethod {
public:
    VCMProtectionMethod(uint32_t type, int32_t id);
    virtual ~VCMProtectionMethod() = default;
    VCMProtectionMethod(const VCMProtectionMethod &) = delete;
    VCMProtectionMethod &operator=(const VCMProtectionMethod &) = delete;

    virtual bool UpdateParameters(const LossProtParameters *parameters) = 0;
    virtual int32_t SetIniteLossRate(uint32_t fecMode, uint32_t frameSize, uint32_t lossPercent);
    virtual float Efficiency() const
    {
        return efficiency_;
    }
    virtual uint8_t EffectiveLoss() const
    {
        return effectiveLoss_;
    }
    virtual uint8_t FactorKey() const
    {
        return factorKey_;
    }
    virtual uint8_t FactorD() const
    {
        return factorD_;
    }
    virtual uint8_t FactorNRD() const
    {
        return factorNRD_;
    }
    virtual uint32_t MaxPayloadSize() const
    {
        return maxPayloadSize_;
    }
    virtual uint8_t MediaPkt() const
    {
        return mediaPkt_;
    }
    virtual uint8_t MediaNumNRD() const
    {
        return mediaNumNRD_;
    }
    virtual uint8_t MediaNumKey() const
    {
        return mediaNumKey_;
    }
    virtual uint8_t MultiFrmNum() const
    {
        return multiFrmNum_;
    }
    virtual uint8_t FilterLoss() const
    {
        return filterLoss_;
    }
    virtual uint8_t ContiLossNum() const
    {
        return contiLoss_;
    }
    virtual void SetEncoderSettingCallback(VCMEncoderSettingCallback *cb)
    {
        encoderSettingCallback_ = cb;
    }
    // The low-bit-rate strategy, run before every UpdateParameters: 0 or the
    // encoder callback's result.
    virtual int32_t PreparingForUpdateParameters(const LossProtParameters *parameters);

    // 300..1500 bytes; false (and nothing stored) otherwise.
    bool SetMaxPayLoadSize(uint32_t bytes);

    uint32_t Type() const
    {
        return type_;
    }
    float Cost() const
    {
        return cost_;
    }
    float ResidualLoss() const
    {
        return residualLoss_;
    }
    bool UseUepKey() const
    {
        return useUepKey_ != 0;
    }
    bool UseUepDelta() const
    {
        return useUepDelta_ != 0;
    }

protected:
    uint8_t mediaPkt_;
    uint8_t mediaNumNRD_;
    uint8_t mediaNumKey_;
    uint8_t multiFrmNum_;
    uint8_t filterLoss_;
    uint8_t contiLoss_;
    VCMEncoderSettingCallback *encoderSettingCallback_;
    uint8_t effectiveLoss_;
    uint8_t factorKey_;
    uint8_t factorD_;
    uint8_t factorNRD_;
    float residualLoss_;
    float keyScale_;
    uint32_t maxPayloadSize_;
    std::unique_ptr<VCMQmRobustness> qmRobustness_;
    uint32_t useUepKey_;
    uint32_t useUepDelta_;
    // The low-bit-rate strategy; nothing engages it in this system.
    uint32_t bPeriodKeyFrame_;
    float efficiency_;
    float cost_;
    uint32_t type_;
    int32_t id_;
};

class VCMNackMethod : public VCMProtectionMethod {
public:
    explicit VCMNackMethod(int32_t id);
    // True while the round-trip time is within the NACK threshold (200 ms).
    bool UpdateParameters(const LossProtParameters *parameters) override;

private:
    uint16_t nackRttThreshold_;
};

class VCMFecMethod : public VCMProtectionMethod {
public:
    explicit VCMFecMethod(int32_t id);
    bool UpdateParameters(const LossProtParameters *parameters) override;
    // Factors for a configured loss (fecMode 1: table A, 31: fixed rates,
    // otherwise table B); returns 1.
    int32_t SetIniteLossRate(uint32_t fecMode, uint32_t frameSize, uint32_t lossPercent) override;

    // Table look-ups; sizes, continuous-loss counts and losses outside a
    // table are clamped into it.
    uint8_t GetTargetPacketNum(uint32_t fecType, uint8_t contiLoss, uint16_t frameSize, uint8_t loss);
    uint8_t GetProtectionFactor(uint32_t fecType, uint8_t contiLoss, uint16_t frameSize, uint8_t loss);
    uint8_t GetResidulPktLoss(uint32_t fecType, uint8_t contiLoss, uint16_t frameSize, uint8_t loss);
    uint8_t GetMultiFrameNum(uint32_t fecType, uint8_t contiLoss, uint16_t frameSize, uint8_t loss);
    // Clamps a frame size into the type's table range.
    void CheckFramesize(uint32_t fecType, uint16_t &frameSize);

    uint32_t EnableMultiframe() const
    {
        return enableMultiframe_;
    }
    uint8_t MaxMultiframeNum() const
    {
        return maxMultiframeNum_;
    }

private:
    // The table entry for a look-up, or null (with the error trace) for a
    // wrong type or frames-per-group count. Type 2 has no table.
    const FecTriple *Entry(uint32_t fecType, uint8_t contiLoss, uint16_t frameSize, uint8_t loss);

    uint32_t fecType_;
    uint32_t enableMultiframe_;
    uint8_t maxMultiframeNum_;
};

class VCMNackFecMethod : public VCMProtectionMethod {
public:
    explicit VCMNackFecMethod(int32_t id);
    bool UpdateParameters(const LossProtParameters *parameters) override;
};

// Key-to-delta factor conversion of NACK with FEC: 0 for 255, else
// x * 255 / (255 - x) rounded, at most 255.
uint8_t NackFecConvertFactor(uint8_t x);

}  // namespace vme_engine

#endif
