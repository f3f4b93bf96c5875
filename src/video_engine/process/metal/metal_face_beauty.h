// Skin smoothing of NV12 pixel-buffer frames on the GPU device: the luma
// of skin-coloured areas (found through the chroma skin map of the GL
// camera chain) is smoothed, with five parameters made from three strength
// levels. Newer devices take a compute pass that writes a whole NV12 frame
// (Y and interleaved chroma images) into the filter's own pixel buffer;
// older ones a render pass into a luma texture, the chroma staying the
// frame's. Each pass is run and waited for on the calling thread.
#ifndef DODADA_VIDEO_ENGINE_PROCESS_METAL_METAL_FACE_BEAUTY_H
#define DODADA_VIDEO_ENGINE_PROCESS_METAL_METAL_FACE_BEAUTY_H

#include <stdint.h>

#include <string>

#include "video_engine/common/cpu_pixel_buffer.h"
#include "video_engine/common/gpu_texture.h"
#include "video_engine/common/metal_base.h"

namespace vme_engine {

class PixelBufferFrame;

class MetalFaceBeauty : public MetalBase {
public:
    static constexpr int kParameterCount = 5;

    // Whether a device of this model identifier takes the compute path:
    // "iPhone" followed by a number above 7, or else "iPad" followed by a
    // number above 4 (the number ends at the comma). Null: no.
    static bool UsesComputePath(const char *model);
    // The model identifier InitFaceBeauty reads (the machine's own unless
    // set; null goes back to it).
    static void SetDeviceModelForTest(const char *model);

    MetalFaceBeauty();
    ~MetalFaceBeauty() override;

    // Builds the skin map, the parameters and the pipeline of the path the
    // device model asks for. 0, or -1 when the skin map's memory could not
    // be had. A pipeline that cannot be built is traced and left missing:
    // frames then pass untouched.
    int32_t InitFaceBeauty();
    // Smooths an NV12 frame with its two plane textures. Compute path: the
    // frame's pixel buffer becomes the filter's (which keeps owning it) and
    // its texture entries 0 and 1 the filter's Y and UV textures. Render
    // path: entry 0 becomes the filter's luma texture. Anything else (no
    // pipeline, no textures, another image type) leaves the frame untouched.
    void Process(PixelBufferFrame &frame);
    // A changed value rebuilds the parameters; the same value does nothing.
    void SetBeautyLevel1(float level);
    void SetBeautyLevel2(float level);
    void SetBeautyLevel3(float level);

    // The pass-base hooks: nothing to do here.
    int32_t Prepare() override { return 0; }
    int32_t Process(PixelBufferFrame &frame, GpuRenderTarget &target) override;
    void Reset() override {}

    bool IsComputePath() const { return computePath_ != 0; }
    bool HasComputePipeline() const { return computePipeline_ != 0; }
    const float *Parameters() const { return parameters_; }
    uint32_t ParameterBuffer() const { return parameterBuffer_; }
    uint32_t ParameterBuildCount() const { return parameterBuilds_; }
    const GpuTexture &SkinMap() const { return skinMap_; }
    const GpuTexture &DestinationY() const { return destinationY_.Texture(); }
    const GpuTexture &DestinationUV() const { return destinationUV_.Texture(); }
    const CpuPixelBuffer *DestinationPixelBuffer() const { return destinationBuffer_; }
    const uint64_t *ThreadsPerThreadgroup() const { return threadsPerThreadgroup_; }
    const uint64_t *ThreadgroupsPerGrid() const { return threadgroupsPerGrid_; }
    float Level1() const { return level1_; }
    float Level2() const { return level2_; }
    float Level3() const { return level3_; }

protected:
    // The library functions of the two pipelines (the render one's
    // fragment function is the base's).
    std::string computeFunctionName_ = "faceBeautyComputeShader";

private:
    void BuildParameters();
    void BuildSkinMap(const uint8_t *bytes);
    void CreateComputePipeline();
    void CreateRenderPipeline();
    void SetupTexture();
    void ReleaseDestinations();
    void ComputeDispatchSizes();
    bool RunCompute(PixelBufferFrame &frame);
    bool RunRender(PixelBufferFrame &frame);

    uint8_t computePath_ = 0;
    uint32_t computePipeline_ = 0;
    GpuRenderTarget destinationY_;
    GpuRenderTarget destinationUV_;
    GpuTexture skinMap_;
    uint32_t parameterBuffer_ = 0;
    uint32_t sampler_ = 0;  // linear filtering, clamped, for every input
    float parameters_[kParameterCount] = {0, 0, 0, 0, 0};
    uint32_t parameterBuilds_ = 0;
    uint64_t threadsPerThreadgroup_[3] = {0, 0, 0};
    uint64_t threadgroupsPerGrid_[3] = {0, 0, 0};
    float level1_ = 0.0F;
    float level2_ = -0.47F;
    float level3_ = 0.5F;
    CpuPixelBuffer *destinationBuffer_ = nullptr;
};

}  // namespace vme_engine

#endif
