// Brings every frame the encoder is about to code to the encoder's frame
// rate and size: the decimator drops frames above the target rate, the
// spatial resampler scales I420 frames (with the 16-bit-crop layout for the
// table sizes whose coded height is padded), I420 frames may be mirrored,
// pixel-buffer frames go to the GPU resampler holder and texture frames only
// get their nominal size. Reached only through the processing module, which
// holds its lock around every call.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_FRAME_PREPROCESSOR_H
#define DODADA_VIDEO_ENGINE_PROCESS_FRAME_PREPROCESSOR_H

#include <stdint.h>

#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/process/metal/metal_resample_holder.h"

namespace vme_engine {

class ControlVideoSourceCallback;
class VPMSimpleSpatialResampler;
class VPMVideoDecimator;
class ViEUpResample;

// Content metrics handed to the coding module with each frame (all zero).
struct ContentMetrics {
    float motionMagnitude = 0.0f;
    float spatialPredErr = 0.0f;
    float spatialPredErrH = 0.0f;
    float spatialPredErrV = 0.0f;
};

// A frame held in a GPU texture; only its record is handled here.
struct VideoTextureFrame {
    void *texture = nullptr;
    int32_t textureIndex = -1;  // negative: invalid
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t timeStampMs = 0;
};


struct CropSize {
    uint32_t width;
    uint32_t height;
};
constexpr int kCropSizeTableSize = 10;
extern const CropSize CropSizeTable[kCropSizeTableSize];
// The first table entry that matches a target of width x height, or -1.
int32_t FindCropSizeIndex(uint32_t width, uint32_t height);

class VPMFramePreprocessor {
public:
    VPMFramePreprocessor();
    virtual ~VPMFramePreprocessor();
    VPMFramePreprocessor(const VPMFramePreprocessor &) = delete;
    VPMFramePreprocessor &operator=(const VPMFramePreprocessor &) = delete;

    virtual void SetUpResampleCallback(ViEUpResample *callback);
    virtual int32_t RegisterControlVideoSourceCB(ControlVideoSourceCallback *callback);
    virtual void EnableMirrorLeftRight(int32_t enable);
    virtual void SetResampleFlag(int32_t flag);

    void SetId(uint32_t id)
    {
        _id = id;
    }
    void Reset();
    int32_t SetTargetResolution(uint32_t width, uint32_t height, uint32_t frameRate);
    int32_t SetMaxFrameRate(uint32_t maxFrameRate);
    void SetEnable16BitCrop(int32_t enable);
    void SetTargetCodecType(int32_t codecType);
    void SetImageScaleType(int32_t mode);
    void EnableTemporalDecimation(int32_t enable);
    uint32_t GetDecimatedFrameRate();
    uint32_t GetIncomingFrameRate();
    uint32_t GetTargetFrameRate();
    ContentMetrics *GetContentMetrics() const
    {
        return _contentMetrics;
    }

    // 0 with *outFrame set; 1 when the frame is dropped (not an error); -3
    // for a bad frame; -1 for a failed output buffer; resampler results.
    int32_t PreprocessFrame(VideoFrame *inFrame, VideoFrame **outFrame, int32_t resizeMode);
    int32_t PreprocessPixelBufferFrame(PixelBufferFrame *inFrame, PixelBufferFrame *outFrame);
    int32_t PreprocessTextureFrame(const VideoTextureFrame *inFrame, VideoTextureFrame *outFrame);
    int32_t I420FrameMirrorProcess(VideoFrame &frame);

    VPMVideoDecimator *Decimator() const
    {
        return _decimator;
    }
    VPMSimpleSpatialResampler *Resampler() const
    {
        return _resampler;
    }

private:
    // The common rate step: 1 when the decimator drops the frame.
    int32_t FrameRateStep(bool textureFrame);
    int32_t CachedCropIndex();
    int32_t CopyIntoCropLayout(uint32_t targetWidth, uint32_t targetHeight);

    ContentMetrics *_contentMetrics;
    uint32_t _id;
    uint32_t _unused1;
    uint32_t _unused2;
    uint32_t _maxFrameRate;
    VideoFrame _resampledFrame;
    VPMSimpleSpatialResampler *_resampler;
    MetalResampleHolder *_metalHolder;
    VPMVideoDecimator *_decimator;
    int32_t _codecType;
    ControlVideoSourceCallback *_controlCallback;
    uint32_t _pendingFrameRate;
    int32_t _mirrorLeftRight;
    VideoFrame _mirrorFrame;
    int32_t _resampleFlag;
    int64_t _rateLogTime;
    uint32_t _inComeRate;
    uint32_t _oldRate;
    uint32_t _newRate;
    uint32_t _lastInComeRate;
    uint32_t _lastNewRate;
    uint32_t _lastTargetFrameRate;
    int64_t _dropLogTime;
    uint32_t _dropCount;
    uint32_t _targetHeight;
    uint32_t _targetWidth;
    uint32_t _cachedHeight;
    uint32_t _cachedWidth;
    int32_t _cachedIndex;
    VideoFrame _intermediateFrame;
    uint8_t _enable16BitCrop;
};

}  // namespace vme_engine

#endif
