// Scales I420 frames to the encoder's target size: a copy when the size
// already matches, a cheap path (box resampling to a power-of-two multiple
// of the target, then 2 x 2 halvings), 1.5x / 2x up-scaling with a centre
// crop for same-aspect up-scales, and the general scaler of the resize
// library otherwise. The output follows the input's orientation unless the
// resize mode keeps the configured one.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_SPATIAL_RESAMPLER_H
#define DODADA_VIDEO_ENGINE_PROCESS_SPATIAL_RESAMPLER_H

#include <stdint.h>

#include "video_engine/common/resize_library.h"
#include "video_engine/common/video_frame.h"

namespace vme_engine {

class ViEUpResample;

// Resampler modes.
constexpr int32_t kResamplerModeCheap = 0;
constexpr int32_t kResamplerModeDefault = 2;
constexpr int32_t kResamplerModeCopy = 6;
// Codec types whose frames the resampler treats specially.
constexpr int32_t kCodecTypeHardwareH264 = 2;
constexpr int32_t kCodecTypeHardwareH265 = 7;

class VPMSpatialResampler {
public:
    virtual ~VPMSpatialResampler() = default;
    virtual int32_t SetTargetFrameSize(uint32_t width, uint32_t height) = 0;
    virtual void SetImageScaleType(int32_t mode) = 0;
    virtual void SetUpResampleCallback(ViEUpResample *callback) = 0;
    virtual void SetTargetCodecType(int32_t codecType) = 0;
    virtual void Reset() = 0;
    virtual int32_t ResampleFrame(VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode) = 0;
    virtual int32_t ResampleFrameGray(VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode) = 0;
    // kind 0 or 1: current target; 2 smallest; 3 largest; other 0.
    virtual uint32_t TargetWidth(int32_t kind) const = 0;
    virtual uint32_t TargetHeight(int32_t kind) const = 0;
    virtual int32_t ReleaseBuffers() = 0;
};

class VPMSimpleSpatialResampler : public VPMSpatialResampler {
public:
    VPMSimpleSpatialResampler();
    ~VPMSimpleSpatialResampler() override;
    VPMSimpleSpatialResampler(const VPMSimpleSpatialResampler &) = delete;
    VPMSimpleSpatialResampler &operator=(const VPMSimpleSpatialResampler &) = delete;

    // Mode 6: 0 and nothing changes. -3 for a zero size.
    int32_t SetTargetFrameSize(uint32_t width, uint32_t height) override;
    void SetImageScaleType(int32_t mode) override
    {
        _mode = mode;
    }
    void SetUpResampleCallback(ViEUpResample *callback) override
    {
        _upResample = callback;
    }
    void SetTargetCodecType(int32_t codecType) override;
    void Reset() override;
    // 0 with out at the current target size (or a copy for the copy cases);
    // -3 for a zero target or a failed allocation, context or scaling; -1
    // for a failed copy. The in frame is never changed.
    int32_t ResampleFrame(VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode) override;
    // Luma only: the general scaler scales the Y plane (the chroma planes of
    // the output are neutral grey); exact 2x, 4x and 8x up-scales of the
    // cheap path go through the up-scaling steps.
    int32_t ResampleFrameGray(VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode) override;
    uint32_t TargetWidth(int32_t kind) const override;
    uint32_t TargetHeight(int32_t kind) const override;
    int32_t ReleaseBuffers() override;

    // The last output size (for the preprocessor's traces and tests).
    uint32_t LastOutputWidth() const
    {
        return _lastOutWidth;
    }
    uint32_t LastOutputHeight() const
    {
        return _lastOutHeight;
    }

private:
    void UpdateExtremes(uint32_t width, uint32_t height);
    void RecordOutput(uint32_t width, uint32_t height)
    {
        _lastOutWidth = width;
        _lastOutHeight = height;
    }
    // Steps shared by both resamplings up to the choice of a path: codec
    // type 2, orientation, copy mode, zero target, same size, the up-scale
    // notice. kContinue, or the result to return.
    static constexpr int32_t kContinue = 1;
    int32_t PrepareTarget(const VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode);
    // 1.5x / 2x steps then a centre crop; 0 only when out is tw x th.
    int32_t UpsampleFrame(const VideoFrame &inFrame, VideoFrame &outFrame);
    int32_t CheapResample(const VideoFrame &inFrame, VideoFrame &outFrame);
    int32_t GeneralResample(const VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode, bool lumaOnly);
    int32_t FinishGeneral(const VideoFrame &inFrame, VideoFrame &outFrame, int32_t resizeMode);
    void FreeContext();

    int32_t _mode;
    uint32_t _targetWidth;
    uint32_t _targetHeight;
    uint32_t _configuredWidth;
    uint32_t _configuredHeight;
    uint32_t _maxWidth;
    uint32_t _maxHeight;
    uint32_t _minWidth;
    uint32_t _minHeight;
    RESIZE_Handle _resizeHandle;
    uint8_t *_workMemory;
    uint32_t _workMemorySize;
    uint8_t *_scratch;  // aligned copy of a source whose chroma planes are not
    uint32_t _scratchSize;
    uint32_t _lastInWidth;
    uint32_t _lastInHeight;
    uint32_t _lastOutWidth;
    uint32_t _lastOutHeight;
    int32_t _cachedResizeMode;
    int32_t _cachedMode;
    ViEUpResample *_upResample;
    int32_t _upResampleTold;
    int32_t _codecType;
    int32_t _id;
    int32_t _processorCount;
};

}  // namespace vme_engine

#endif
