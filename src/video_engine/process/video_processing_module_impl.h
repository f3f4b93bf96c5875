// The processing module's implementation: every operation but FaceBeauty and
// the empty ones runs under the module lock.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_VIDEO_PROCESSING_MODULE_IMPL_H
#define DODADA_VIDEO_ENGINE_PROCESS_VIDEO_PROCESSING_MODULE_IMPL_H

#include "video_engine/process/video_processing_module.h"

namespace vme_engine {

// Declares the concrete module, which owns its lock and up to four worker objects through raw
// pointers. A null worker pointer means that the feature is off or could not be created, and the
// methods test for that before they forward a call. The private toggles change the filter pointers
// on behalf of SetProcessParams, while Init sets the preprocessor once during construction.
class CriticalSectionWrapper;
class MetalFaceBeautyWrapper;
class VPMDeflickering;
class VPMDenoising;
class VPMFramePreprocessor;

class VideoProcessingModuleImpl : public VideoProcessingModule {
public:
    VideoProcessingModuleImpl(int32_t id, int32_t withPreprocessor);
    ~VideoProcessingModuleImpl() override;
    // Copying is ruled out because the destructor deletes the raw pointers, and two copies would
    // delete the same objects twice.
    VideoProcessingModuleImpl(const VideoProcessingModuleImpl &) = delete;
    VideoProcessingModuleImpl &operator=(const VideoProcessingModuleImpl &) = delete;

    // This and Process return -1 and do nothing: the module's work happens inside the callers' own
    // calls, not periodically.
    int64_t TimeUntilNextProcess() override
    {
        return -1;
    }
    int32_t Process() override
    {
        return -1;
    }
    int32_t Id() const override;
    void Reset() override;
    void GetDenoiseStats(uint32_t &first, uint32_t &second) override;
    int32_t SetProcessParams(const VPMProcessParams &params) override;
    int32_t ColorEnhancement(VideoFrame &frame) override;
    int32_t Deflickering(VideoFrame &frame, FrameStats &stats) override;
    int32_t Denoising(VideoFrame &frame) override;
    int32_t FaceBeauty(PixelBufferFrame &frame, int32_t enable) override;
    int32_t BackgroundProcess(VideoFrame &frame) override
    {
        (void)frame;
        return 0;
    }
    int32_t Reserved() override
    {
        return 0;
    }
    void EnableTemporalDecimation(int32_t enable) override;
    int32_t SetTargetResolution(uint32_t width, uint32_t height, uint32_t frameRate) override;
    void SetEnable16BitCrop(int32_t enable) override;
    void SetTargetCodecType(int32_t codecType) override;
    int32_t SetMaxFrameRate(uint32_t maxFrameRate) override;
    uint32_t GetDecimatedFrameRate() override;
    uint32_t GetIncomingFrameRate() override;
    uint32_t GetTargetFrameRate() override;
    void SetImageScaleType(int32_t mode) override;
    int32_t PreprocessFrame(VideoFrame *inFrame, VideoFrame **outFrame, int32_t resizeMode) override;
    int32_t PreprocessPixelBufferFrame(PixelBufferFrame *inFrame, PixelBufferFrame *outFrame) override;
    ContentMetrics *GetContentMetrics() override;
    int32_t PreprocessTextureFrame(const VideoTextureFrame *inFrame, VideoTextureFrame *outFrame) override;
    void SetUpResampleCallback(ViEUpResample *callback) override;
    int32_t RegisterControlVideoSourceCB(ControlVideoSourceCallback *callback) override;
    void EnableMirrorLeftRight(int32_t enable) override;
    void SetResampleFlag(int32_t flag) override;

    // Objects present (for tests).
    bool HasDeflickering() const
    {
        return _deflickering != nullptr;
    }
    bool HasDenoising() const
    {
        return _denoising != nullptr;
    }
    // Ownership stays with the module. The pointer goes stale after FaceBeauty with enable 0 or
    // when the module is destroyed.
    MetalFaceBeautyWrapper *FaceBeautyWrapper() const
    {
        return _faceBeauty;
    }
    VPMFramePreprocessor *Preprocessor() const
    {
        return _preprocessor;
    }

private:
    int32_t Init(int32_t withPreprocessor);
    // Neither toggle locks; the caller must already hold _mutex, as SetProcessParams does.
    int32_t ToggleDeflickering(uint32_t enable);
    int32_t ToggleDenoising(uint32_t enable);

    int32_t _id;
    int32_t _initResult;
    // Must outlive the worker objects, since they are deleted while it is held.
    CriticalSectionWrapper *_mutex;
    VPMDeflickering *_deflickering;
    VPMDenoising *_denoising;
    // Changed by FaceBeauty without _mutex, unlike the other worker pointers.
    MetalFaceBeautyWrapper *_faceBeauty;
    // Stays the same from the end of construction until the destructor, so a null here is lasting.
    VPMFramePreprocessor *_preprocessor;
};

}  // namespace vme_engine

#endif
