// The base of every GPU render pass: a pipeline (a linked program) built
// from a named vertex and fragment function of the device's library, a quad
// of vertex coordinates and one of texture coordinates kept in GPU buffers,
// and the rotation, mirror and display-mode settings the passes draw with.
#ifndef DODADA_VIDEO_ENGINE_COMMON_METAL_BASE_H
#define DODADA_VIDEO_ENGINE_COMMON_METAL_BASE_H

#include <stdint.h>

#include <atomic>
#include <string>

#include "video_engine/common/gpu_texture.h"

namespace vme_engine {

class PixelBufferFrame;

class MetalBase {
public:
    // Texture axes of SetTextureCoordinates and InsetVertexCoordinates.
    static constexpr uint32_t kAxisV = 1;  // bit 0: the second of each pair
    static constexpr uint32_t kAxisU = 2;  // bit 1: the first of each pair

    MetalBase(int32_t rotation, double width, double height);
    virtual ~MetalBase();
    MetalBase(const MetalBase &) = delete;
    MetalBase &operator=(const MetalBase &) = delete;

    // What each pass supplies: its set-up, drawing one frame into a target,
    // and the release of what the set-up made.
    virtual int32_t Prepare() = 0;
    virtual int32_t Process(PixelBufferFrame &frame, GpuRenderTarget &target) = 0;
    virtual void Reset() = 0;

    void SetFlipFlag(uint32_t mirror);
    void SetRotations(int32_t rotation, int32_t sourceRotation);
    void SetDisplayMode(int32_t mode);
    void SetOutputSize(double width, double height);

    // The texture coordinates of a rotation (4 (u, v) pairs); null for
    // anything but 0, 90, 180 and 270.
    static const float *GetRotationCoordinates(int32_t degrees);
    // Mirrors the texture coordinates when the mirror flag is set: u, or v
    // when the source rotation is 90 or 270.
    void UpdateCoordinates();
    // On the axes given, a coordinate equal to 0 becomes value and any other
    // 1 - value.
    void SetTextureCoordinates(uint32_t axis, float value);
    // On the axes given, -1 becomes value - 1 and any other 1 - value.
    void InsetVertexCoordinates(uint32_t axis, float value);
    // Replace the GPU buffer with one holding the current coordinates
    // (32 bytes). 0, or -1 without a device.
    int32_t CreateVertexCoordBuffer();
    int32_t CreateTextureCoordBuffer();
    // Links the pipeline of the pass's functions. 0, or -1 (no pipeline).
    int32_t CreatePipelineState();

    const float *VertexCoordinates() const { return vertexCoordinates_; }
    const float *TextureCoordinates() const { return textureCoordinates_; }
    // Copies a rotation's texture coordinates in; false for an unknown one.
    bool LoadRotationCoordinates(int32_t degrees);
    uint32_t GetFlipFlag() const { return mirror_; }
    int32_t GetRotation() const { return rotation_; }
    int32_t GetSourceRotation() const { return sourceRotation_; }
    int32_t GetDisplayMode() const { return displayMode_; }
    double GetOutputWidth() const { return outputWidth_; }
    double GetOutputHeight() const { return outputHeight_; }
    bool IsChanged() const { return changed_.load(); }
    // Reads and clears the changed flag.
    bool TakeChanged() { return changed_.exchange(false); }
    bool HasPipeline() const { return pipeline_ != 0; }
    const std::string &VertexBufferLabel() const { return vertexBufferLabel_; }
    const std::string &TextureBufferLabel() const { return textureBufferLabel_; }

protected:
    // Draws the quad into the target with the textures on units 0 to
    // count - 1 (sampler uniforms "inputTexture", "inputTexture2",
    // "inputTexture3"), over the viewport. 0; -1 without a device, pipeline
    // or buffers, or for more than three textures.
    int32_t DrawQuad(const GpuTexture *const *textures, int32_t count, const GpuRenderTarget &target);

    std::string name_ = "MetalBase";
    uint32_t mirror_ = 0;
    int32_t rotation_;
    int32_t sourceRotation_;
    double outputWidth_;
    double outputHeight_;
    double offsetX_ = 0;
    double offsetY_ = 0;
    int32_t displayMode_ = 2;
    float vertexCoordinates_[8];
    float textureCoordinates_[8];
    uint32_t vertexBuffer_ = 0;
    uint32_t textureBuffer_ = 0;
    std::string vertexBufferLabel_;
    std::string textureBufferLabel_;
    std::string vertexFunctionName_ = "oneInputVertex";
    std::string fragmentFunctionName_ = "passthroughFragment";
    uint32_t pipeline_ = 0;
    std::atomic<bool> changed_{true};
    double viewport_[4];

private:
    int32_t MakeBuffer(uint32_t &buffer, const float *coordinates, std::string &label, const char *text);
};

}  // namespace vme_engine

#endif
