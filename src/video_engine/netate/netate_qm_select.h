// Resolution and frame-rate choice of the network adaptation send side: for
// an encoder bit rate, which entry of the send parameters' size list to encode
// and at what frame rate, with a hysteresis of seven reports between steps and
// an optional motion probe that proposes a larger size for still pictures.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_QM_SELECT_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_QM_SELECT_H

#include <stdint.h>

namespace vme_v_netate {

constexpr uint32_t kQmScopeEntries = 11;

// The size list of the send parameters, smallest size first.
struct QmScope {
    uint32_t listSize;
    uint16_t widthList[kQmScopeEntries];
    uint16_t heigthList[kQmScopeEntries];
    uint16_t minFrameRate[kQmScopeEntries];
    uint16_t maxFrameRate[kQmScopeEntries];
    uint16_t minQmRate[kQmScopeEntries];  // kbit/s
    uint16_t maxQmRate[kQmScopeEntries];  // kbit/s
};

struct QmResolution {
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
};

// Frame rate that a bit rate (kbit/s) buys at a picture size, from the
// 30-fps reference rate of the size's pixel class (row: 0 H.264, 2 H.264 in
// stream mode 1, 3 H.265). 0 for an empty size.
uint32_t QmSelect_SizeFrameRate(uint32_t width, uint32_t height, uint32_t row, double bitrate);
// The 30-fps reference rate per frame (kbit) of a size in a row.
int32_t QmSelect_FrameBudget(uint32_t width, uint32_t height, uint32_t row);

class QmSelect {
public:
    QmSelect();

    // Copies the scope (at most 11 entries are kept) and forces a new start
    // index; useQmRates takes the frame rates from the scope's rate ranges.
    void SetScope(const QmScope &scope, bool useQmRates);
    // codecType 1 H.264, 2 H.265; clears the motion statistics and the probe.
    void SetCodecAndMotion(int32_t codecType, bool motionEnabled);
    void SetStreamMode(int32_t streamMode);
    // The capture size; forces a new start index.
    void SetResolution(uint16_t width, uint16_t height);
    // One motion value per encoded frame.
    void AddMotionSample(int32_t value);

    // Chooses size and frame rate for an encoder bit rate (kbit/s). 0, or 1
    // for a null output or an empty scope.
    int32_t SelectResolution(int32_t encBitrate, uint32_t *width, uint32_t *height, uint32_t *frameRate,
                             bool bForceAdjust);
    // The last basic choice (without the motion probe). 0, or 1 for null.
    int32_t GetSelectResolution(QmResolution *out) const;
    // Bytes per frame the bit rate (kbit/s) would give at the size the next
    // selection would pick; changes nothing.
    uint32_t PredictFrameSize(int32_t bitrate) const;

    uint32_t CurrentIndex() const { return _curListNO; }
    float RaiseFactor() const { return raiseFactor; }
    uint32_t ProbeIndex() const { return probeListNO; }

private:
    uint32_t TableRow() const;
    // Frame rate of entry i at bit rate c: the rate ranges with useQmRates,
    // else the size rule.
    uint32_t FrameRateFor(uint32_t i, double c, bool sizeRuleOnly) const;
    uint32_t RangeFrameRate(uint32_t i, double c) const;
    uint32_t StartIndex(double c, bool sizeRuleOnly) const;
    uint32_t Clamp(uint32_t i, uint32_t fps) const;
    void UpdateMotion(int32_t encBitrate, bool *evaluated);

    QmScope scope_;
    bool useQmRates_;
    uint32_t _curListNO;
    uint8_t riseCount;
    uint8_t reduceCount;
    uint16_t _width;
    uint16_t _heigth;
    int32_t motionSum_;
    int32_t motionCount_;
    float raiseFactor;
    float avemotion;
    bool motionEnabled_;
    uint8_t probeCount;
    uint32_t probeListNO;
    uint16_t probeWidth_;
    uint16_t probeHeight_;
    QmResolution last_;
    int32_t streamMode_;
    int32_t codecType_;
};

}  // namespace vme_v_netate

#endif
