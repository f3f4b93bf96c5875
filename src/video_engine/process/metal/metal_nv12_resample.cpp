// NV12 to BGRA resampling on the GPU device.
#include "video_engine/process/metal/metal_nv12_resample.h"

#include <GLES3/gl3.h>
#include <libyuv/convert_argb.h>
#include <stdlib.h>

#include <algorithm>

#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/platform_object_array.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Draws the NV12 planes as a quad into an RGBA target, reads the picture back and stores it as
// BGRA in a pixel buffer the resampler owns. The constructor makes both orientations' targets and
// buffers and the pipeline. For each frame, Resample records changes of rotation and video size in
// a shared changed flag, Layout turns them into coordinates, and DrawTextures draws and fills in
// the output frame. Layout must run before the draw, because the draw uses the coordinate buffers
// it rebuilds. The quad's corners run top left, top right, bottom left, bottom right.
constexpr float kQuad[8] = {-1.0F, 1.0F, 1.0F, 1.0F, -1.0F, -1.0F, 1.0F, -1.0F};

void Info(const char *function, const char *text)
{
    Trace::Add(__FILE__, __LINE__, function, kTraceModule, kTraceInfo, -1, "%s", text);
}

}  // namespace

// Stored by columns. Multiplied with a (Y, U, V) column it gives red = Y + 1.4 V, green = Y -
// 0.343 U - 0.711 V and blue = Y + 1.765 U.
const float MetalNV12Resample::kColorMatrix[9] = {1.0F, 1.0F, 1.0F, 0.0F, -0.343F, 1.765F, 1.4F, -0.711F, 0.0F};

MetalNV12Resample::MetalNV12Resample(int32_t rotation, double width, double height)
    : MetalResample(rotation, width, height)
{
    name_ = "MetalNV12Resample";
    fragmentFunctionName_ = "yuvConversionFullRangeFragment";
    (void)LoadRotationCoordinates(rotation);
    (void)CreateVertexCoordBuffer();
    (void)CreateTextureCoordBuffer();
    // Sorting the sides makes the argument order irrelevant: 1280 x 720 and 720 x 1280 both give a
    // 720 x 1280 portrait and a 1280 x 720 landscape target.
    const auto small = static_cast<uint32_t>(std::min(width, height));
    const auto large = static_cast<uint32_t>(std::max(width, height));
    int32_t result = CpuPixelBufferCreate(small, large, kPixelFormatBGRA, &portraitBuffer_);
    if (result != 0 || portraitTarget_.Create(small, large) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "CVPixelBufferCreate failed: %d", result != 0 ? result : -2);
    }
    result = CpuPixelBufferCreate(large, small, kPixelFormatBGRA, &landscapeBuffer_);
    if (result != 0 || landscapeTarget_.Create(large, small) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "CVPixelBufferCreate failed: %d", result != 0 ? result : -2);
    }
    if (CreatePipelineState() == 0) {
        GpuScope scope;
        if (scope.Ok()) {
            // glUniform calls act on the program in use. The value is kept in the program, so one
            // upload serves every later draw.
            glUseProgram(pipeline_);
            const GLint location = glGetUniformLocation(pipeline_, "colorConversionMatrix");
            glUniformMatrix3fv(location, 1, GL_FALSE, kColorMatrix);
            glUseProgram(0);
        }
    }
}

MetalNV12Resample::~MetalNV12Resample()
{
    CpuPixelBufferRelease(portraitBuffer_);
    CpuPixelBufferRelease(landscapeBuffer_);
    free(readBack_);
}

int32_t MetalNV12Resample::Resample(PixelBufferFrame &frame)
{
    // Reuses the frame given to the last two-argument call as output, so that frame must still
    // exist; before any such call the result is -1.
    return outputFrame_ != nullptr ? Resample(frame, *outputFrame_) : -1;
}

void MetalNV12Resample::Layout()
{
    // Coordinates and their GL buffers are rebuilt only after a change, so a steady stream of
    // frames skips this work.
    if (!TakeChanged()) {
        return;
    }
    if (videoWidth_ == 0 || videoHeight_ == 0) {
        Trace::Add(__FILE__, __LINE__, "calculateForCrop", kTraceModule, kTraceInfo, -1, "video size zero");
        return;
    }
    if (outputWidth_ == 0 || outputHeight_ == 0) {
        Trace::Add(__FILE__, __LINE__, "calculateForCrop", kTraceModule, kTraceInfo, -1, "output size zero");
        return;
    }
    (void)LoadRotationCoordinates(rotation_);
    // The coordinates start afresh each time, so a crop is not applied on top of the previous one.
    std::copy(kQuad, kQuad + 8, vertexCoordinates_);
    const bool turned = rotation_ == 90 || rotation_ == 270;
    if (displayMode_ == 2) {
        // Only display mode 2 crops. At a quarter turn the video's ratio is inverted, since its
        // height then runs along the output's width.
        const auto outRatio = static_cast<float>(outputWidth_ / outputHeight_);
        const auto videoRatio =
            static_cast<float>(turned ? videoHeight_ / videoWidth_ : videoWidth_ / videoHeight_);
        if (outRatio != videoRatio) {
            // A 1280 x 720 video on a 640 x 480 output has ratios 1.778 and 1.333, so cut is 0.5 -
            // 0.5 * 0.75 = 0.125. Taken from both ends, that leaves 0.75 of the width.
            const float cut = 0.5F - 0.5F * std::min(outRatio, videoRatio) / std::max(outRatio, videoRatio);
            uint32_t axis = videoRatio > outRatio ? kAxisU : kAxisV;
            // Turned by 90 or 270 degrees, the output's horizontal direction runs along the
            // texture's V axis, so the axis to cut is swapped.
            if (turned) {
                axis = axis == kAxisU ? kAxisV : kAxisU;
            }
            SetTextureCoordinates(axis, cut);
        }
    }
    UpdateCoordinates();
    (void)CreateVertexCoordBuffer();
    (void)CreateTextureCoordBuffer();
    viewport_[0] = 0;
    viewport_[1] = 0;
    viewport_[2] = outputWidth_;
    viewport_[3] = outputHeight_;
}

int32_t MetalNV12Resample::Resample(PixelBufferFrame &in, PixelBufferFrame &out)
{
    // Must be set before DrawTextures, which writes its result into this frame.
    outputFrame_ = &out;
    if (in.rotation != rotation_) {
        SetRotations(in.rotation, in.rotation);
        const double large = std::max(out.width, out.height);
        const double small = std::min(out.width, out.height);
        // The output's sides are reordered to fit the new rotation: a 720 x 1280 output becomes
        // 1280 x 720 at 0 or 180 degrees.
        if (in.rotation == 0 || in.rotation == 180) {
            SetOutputSize(large, small);
        } else {
            SetOutputSize(small, large);
        }
        changed_.store(true);
    }
    if (videoWidth_ != in.width || videoHeight_ != in.height) {
        videoWidth_ = in.width;
        videoHeight_ = in.height;
        changed_.store(true);
    }
    Layout();
    return DrawTextures(in.textures, in.captureTime);
}

int32_t MetalNV12Resample::DrawTextures(const PlatformObjectArray *textures, int64_t timeStamp)
{
    (void)timeStamp;
    if (textures == nullptr || outputFrame_ == nullptr) {
        return -1;
    }
    // The same split as in Resample, so the output size and the chosen target have the same
    // orientation.
    const bool landscape = rotation_ == 0 || rotation_ == 180;
    GpuRenderTarget &target = landscape ? landscapeTarget_ : portraitTarget_;
    CpuPixelBuffer *buffer = landscape ? landscapeBuffer_ : portraitBuffer_;
    if (buffer == nullptr || target.Framebuffer() == 0) {
        return -1;
    }
    const GpuTexture *planes[PlatformObjectArray::kSlots] = {nullptr, nullptr, nullptr};
    const int32_t count = textures->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        planes[i] = textures->At(i);
        if (planes[i] == nullptr) {
            return -1;
        }
    }
    {
        GpuScope scope;
        if (!scope.Ok()) {
            return -1;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
        glClearColor(0.0F, 0.0F, 0.0F, 1.0F);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (DrawQuad(planes, count, target) != 0) {
            return -1;
        }
        // Waits until the GPU has finished the drawing before the scope is left.
        glFinish();
    }
    // The pixel buffer is CPU memory here: the drawn picture is read back
    // into it (RGBA texels to BGRA bytes).
    const size_t rowBytes = static_cast<size_t>(buffer->width) * 4;
    const size_t bytes = rowBytes * buffer->height;
    // The scratch memory only grows. Its old content is not needed, so it is freed first, and a
    // failed allocation records 0 bytes so the next call tries again.
    if (readBackBytes_ < bytes) {
        free(readBack_);
        readBack_ = static_cast<uint8_t *>(malloc(bytes));
        readBackBytes_ = readBack_ != nullptr ? bytes : 0;
        if (readBack_ == nullptr) {
            return -1;
        }
    }
    // The scratch copy is needed because the texels arrive as R, G, B, A. libyuv names formats
    // from the high byte down, so its ABGR is that byte order and its ARGB is B, G, R, A.
    if (GpuReadTexture(target.Texture(), readBack_, rowBytes, readBackBytes_) != 0) {
        return -1;
    }
    (void)libyuv::ABGRToARGB(readBack_, static_cast<int>(rowBytes), buffer->planes[0],
                             static_cast<int>(buffer->strides[0]), static_cast<int>(buffer->width),
                             static_cast<int>(buffer->height));
    outputFrame_->pixelBuffer = buffer;
    // The frame only borrows the buffer. The next frame of the same orientation overwrites its
    // pixels, and the destructor releases it.
    outputFrame_->ownsPixelBuffer = 0;
    outputFrame_->width = static_cast<uint32_t>(outputWidth_);
    outputFrame_->height = static_cast<uint32_t>(outputHeight_);
    outputFrame_->imageType = kPixelBufferBGRA;
    Info(__FUNCTION__, "MetalNV12Resample drew a frame");
    return 0;
}

}  // namespace vme_engine
