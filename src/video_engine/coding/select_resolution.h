// Encoding-level selection of a sending channel: a short list of levels
// (size, frame-rate range, bit-rate range), and for each new target rate the
// level and frame rate to encode at, stepping up only after repeated
// favourable evaluations at a tenth above the next level's rate and not for
// a rate repeated within 6 s. No lock: the channel's encoder serialises the
// calls.
#ifndef DODADA_VIDEO_ENGINE_CODING_SELECT_RESOLUTION_H
#define DODADA_VIDEO_ENGINE_CODING_SELECT_RESOLUTION_H

#include <stdint.h>

namespace vme_engine {

constexpr uint32_t kResolutionLevelMax = 11;

// The level list handed to the selector, lowest level first.
struct ResolutionLevelScope {
    uint32_t listSize;
    uint32_t widthList[kResolutionLevelMax];
    uint32_t heigthList[kResolutionLevelMax];
    uint32_t minFrameRate[kResolutionLevelMax];
    uint32_t maxFrameRate[kResolutionLevelMax];
    uint32_t minBitRate[kResolutionLevelMax];
    uint32_t maxBitRate[kResolutionLevelMax];
};

class ResolutionLevelSelector {
public:
    ResolutionLevelSelector();

    // Copies at most 11 levels; the next evaluation starts from scratch.
    void SetScope(const ResolutionLevelScope &scope, uint32_t inputWidth, uint32_t inputHeight);
    // The level, size and frame rate for a target rate; bitRate is capped
    // at the level's maximum. Does nothing without a list.
    void SetBitrate(uint32_t &bitRate, uint32_t &outWidth, uint32_t &outHeight, uint32_t &outFrameRate,
                    uint32_t forceUp);
    // With every new send codec: 1 for the H.265 codec types (reference
    // column 3), 0 otherwise; the level hold is switched off.
    void SetSendCodecMode(uint32_t modeFlag)
    {
        modeFlag_ = modeFlag;
        holdEnabled_ = 0;
    }

    // Reference bit rate of a size (kbit/s) and the frame rate it allows.
    uint32_t ReferenceBitrate(uint32_t width, uint32_t height) const;
    uint32_t FrameRateForResolution(uint32_t width, uint32_t height, uint32_t kbps) const;
    uint32_t FrameRateFromBitRateList(uint32_t level, uint32_t kbps) const;

    uint32_t CurrentLevel() const
    {
        return curListNO_;
    }
    uint32_t UpCount() const
    {
        return upCount_;
    }
    uint32_t DownCount() const
    {
        return downCount_;
    }

private:
    uint32_t FrameRate(uint32_t level, uint32_t kbps) const;
    // kbps scaled by num/den unless the bit-rate lists are used.
    uint32_t Scaled(uint32_t kbps, uint32_t num, uint32_t den) const;
    // The rate a step up is judged at: nine tenths of kbps.
    static uint32_t UpRate(uint32_t kbps);
    uint32_t UpdateCurListNO(uint32_t kbps);

    uint32_t listSize_;
    uint32_t widthList_[kResolutionLevelMax];
    uint32_t heigthList_[kResolutionLevelMax];
    uint32_t minFrameRate_[kResolutionLevelMax];
    uint32_t maxFrameRate_[kResolutionLevelMax];
    uint32_t minBitRate_[kResolutionLevelMax];
    uint32_t maxBitRate_[kResolutionLevelMax];
    uint32_t curListNO_;
    uint32_t upCount_;
    uint32_t downCount_;
    uint32_t inputHeight_;
    uint32_t inputWidth_;
    uint32_t holdEnabled_;
    uint32_t useBitRateLists_;
    uint32_t outWidth_;
    uint32_t outHeight_;
    uint32_t outFrameRate_;
    uint32_t columnFlagA_;
    uint32_t modeFlag_;
    uint32_t columnFlagB_;
    uint32_t forceUp_;
    int64_t lastChangeMs_;
    int64_t nowMs_;
    uint32_t lastBitRate_;
    uint32_t bitRate_;
};

// The coding module's own level list: stored with the send size; nothing
// selects from it.
struct VCMQmScope {
    uint16_t widthList[kResolutionLevelMax];
    uint16_t heigthList[kResolutionLevelMax];
    uint16_t minFrameRate[kResolutionLevelMax];
    uint16_t maxFrameRate[kResolutionLevelMax];
    uint16_t listSize;
};

class VCMQmResolutionNew {
public:
    VCMQmResolutionNew();
    void SetResolution(uint16_t width, uint16_t height);
    void SetScope(const VCMQmScope &scope);

    const VCMQmScope &Scope() const
    {
        return scope_;
    }
    uint8_t CurListNO() const
    {
        return curListNO_;
    }
    uint16_t Width() const
    {
        return width_;
    }
    uint16_t Height() const
    {
        return heigth_;
    }

private:
    VCMQmScope scope_;
    uint8_t curListNO_;
    // Kept with the class's other state; nothing reads them yet.
    [[maybe_unused]] uint8_t stepCount_;
    uint16_t heigth_;
    uint16_t width_;
    [[maybe_unused]] uint16_t outWidth_;
    [[maybe_unused]] uint16_t outHeight_;
};

}  // namespace vme_engine

#endif
