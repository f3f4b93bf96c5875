// The CPU video processing module: a locked facade over the deflickering and
// denoising filters (one module per capture device) and the frame
// preprocessor (one module per encoder, created with the preprocessor flag).
#ifndef DODADA_VIDEO_ENGINE_PROCESS_VIDEO_PROCESSING_MODULE_H
#define DODADA_VIDEO_ENGINE_PROCESS_VIDEO_PROCESSING_MODULE_H

#include <stdint.h>

#include "video_engine/common/module.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/process/frame_preprocessor.h"
#include "video_engine/process/frame_stats.h"

namespace vme_engine {

class ControlVideoSourceCallback;
class ViEUpResample;

// Mask bits of VPMProcessParams.
constexpr uint32_t kVpmColorEnhancementBit = 1U << 0;
constexpr uint32_t kVpmDeflickeringBit = 1U << 4;
constexpr uint32_t kVpmDenoisingBit = 1U << 5;
constexpr uint32_t kVpmBackgroundBit = 1U << 8;

struct VPMProcessParams {
    uint32_t mask;
    uint32_t colorEnhancement;
    uint32_t reserved1[3];
    uint32_t deflickering;
    uint32_t denoising;
    uint32_t reserved2[3];
    uint32_t backgroundMode;
    uint32_t reserved3[4];
};

class VideoProcessingModule : public Module {
public:
    // Null when the module cannot be allocated.
    static VideoProcessingModule *Create(int32_t id, int32_t withPreprocessor);
    static void Destroy(VideoProcessingModule **module);

    // 0, or -3 for a null buffer or a zero size.
    static int32_t GetFrameStats(FrameStats &stats, const VideoFrame &frame);
    static void ClearFrameStats(FrameStats &stats);
    static bool ValidFrameStats(const FrameStats &stats)
    {
        return stats.numPixels != 0;
    }
    // Checks its arguments only: 0, or -1; the frame is not changed.
    static int32_t ColorEnhancement(uint8_t *frame, uint32_t width, uint32_t height);
    static int32_t LoadAlgoCommonResources(const void *initParams);
    static void GetAlgoAbility(void *ability)
    {
        (void)ability;
    }
    static int32_t UnloadAlgoCommonResources()
    {
        return 0;
    }
    static int32_t ReleaseGlobalResources()
    {
        return 0;
    }
    static void SetBPAbnormalStatusCallback(void *callback)
    {
        (void)callback;
    }

    virtual int32_t Id() const = 0;
    virtual void Reset() = 0;
    virtual void GetDenoiseStats(uint32_t &first, uint32_t &second) = 0;
    virtual int32_t SetProcessParams(const VPMProcessParams &params) = 0;
    virtual int32_t ColorEnhancement(VideoFrame &frame) = 0;
    virtual int32_t Deflickering(VideoFrame &frame, FrameStats &stats) = 0;
    virtual int32_t Denoising(VideoFrame &frame) = 0;
    virtual int32_t FaceBeauty(PixelBufferFrame &frame, int32_t enable) = 0;
    virtual int32_t BackgroundProcess(VideoFrame &frame) = 0;
    virtual int32_t Reserved() = 0;
    virtual void EnableTemporalDecimation(int32_t enable) = 0;
    virtual int32_t SetTargetResolution(uint32_t width, uint32_t height, uint32_t frameRate) = 0;
    virtual void SetEnable16BitCrop(int32_t enable) = 0;
    virtual void SetTargetCodecType(int32_t codecType) = 0;
    virtual int32_t SetMaxFrameRate(uint32_t maxFrameRate) = 0;
    virtual uint32_t GetDecimatedFrameRate() = 0;
    // The rate frames arrive at, before any decimation (frames a second over
    // the last two seconds; 0 while none is measured).
    virtual uint32_t GetIncomingFrameRate() = 0;
    virtual uint32_t GetTargetFrameRate() = 0;
    virtual void SetImageScaleType(int32_t mode) = 0;
    virtual int32_t PreprocessFrame(VideoFrame *inFrame, VideoFrame **outFrame, int32_t resizeMode) = 0;
    virtual int32_t PreprocessPixelBufferFrame(PixelBufferFrame *inFrame, PixelBufferFrame *outFrame) = 0;
    virtual ContentMetrics *GetContentMetrics() = 0;
    virtual int32_t PreprocessTextureFrame(const VideoTextureFrame *inFrame, VideoTextureFrame *outFrame) = 0;
    virtual void SetUpResampleCallback(ViEUpResample *callback) = 0;
    virtual int32_t RegisterControlVideoSourceCB(ControlVideoSourceCallback *callback) = 0;
    virtual void EnableMirrorLeftRight(int32_t enable) = 0;
    virtual void SetResampleFlag(int32_t flag) = 0;
};

}  // namespace vme_engine

#endif
