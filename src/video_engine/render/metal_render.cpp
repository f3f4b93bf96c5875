// The Metal-named renderers of a render channel, on the GPU device's OpenGL ES
// context.
#include "video_engine/render/metal_render.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "video_engine/common/metal_device.h"
#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/trace.h"
#include "video_engine/render/render_main_queue.h"

namespace vme_engine {
namespace {

// Full-range BT.601 YUV to RGB, three columns of four floats.
constexpr float kFullRangeMatrix[12] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, -0.343f, 1.765f, 0.0f,
                                        1.4f, -0.711f, 0.0f, 0.0f};

// Stream ids from 0x80000000 up turn negative here: 0xFFFFFFFF becomes -1, the id that the skipped
// blocks in SetView trace with.
int32_t TraceIdOf(uint32_t streamId)
{
    return static_cast<int32_t>(streamId);
}

// Clears the drawable to opaque black and marks it presented.
void PresentCleared(RenderSurface &surface)
{
    // The lock spans the lookup, the clear and glFinish, so whoever takes it next finds either the
    // old picture or a finished black one.
    std::lock_guard<std::mutex> drawableGuard(surface.DrawableLock());
    GpuRenderTarget *target = surface.NextDrawable();
    GpuScope scope;
    if (target == nullptr || !scope.Ok()) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target->Framebuffer());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
    surface.SetPresented(false);
}

}  // namespace

// The guard, the destroyed flag and the render lock are shared objects, not plain members, because
// blocks on the main queue hold them and may run after this object is gone.
MetalRender::MetalRender(uint32_t streamId, int32_t rotation)
    : MetalBase(rotation, 0, 0),
      streamId_(streamId),
      guard_(std::make_shared<int>(0)),
      destroyed_(std::make_shared<bool>(false)),
      renderLock_(std::make_shared<std::mutex>())
{
}

// Teardown runs in a fixed order: mark destroyed under the lock, queue the guard's release, clear
// the drawable unless the last frame is to remain, then detach from the surface and let it go.
MetalRender::~MetalRender()
{
    VME_TRACE(kTraceModule, kTraceInfo, TraceIdOf(streamId_), "~MetalRender begin");
    bool ready = false;
    {
        // Taking the lock waits for a PrepareLayer block or a draw in progress. Once the flag is
        // set, later blocks return before they touch this object.
        std::lock_guard<std::mutex> guard(*renderLock_);
        VME_TRACE(kTraceModule, kTraceInfo, TraceIdOf(streamId_), "enter destroy.");
        *destroyed_ = true;
        // Sampled while the lock is held, for use further down where the lock is no longer held.
        ready = LayerReadyLocked();
    }
    VME_TRACE(kTraceModule, kTraceInfo, TraceIdOf(streamId_), "m_needRemainFrame %d.",
              static_cast<int>(needRemainFrame_.load()));
    // The guard goes with the last block queued, so blocks queued before it
    // see it gone; the flag and the lock live as long as a block holds them.
    RenderMainQueue::Instance().Async([guard = std::move(guard_), destroyed = destroyed_,
                                       lock = renderLock_]() mutable {
        guard.reset();
        destroyed.reset();
        lock.reset();
    });
    if (surface_) {
        // With the remain flag set, or with a layer that was not ready, the drawable is left as it
        // is.
        if (needRemainFrame_.load() == 0 && ready) {
            PresentCleared(*surface_);
        }
        // The surface holds a raw pointer to layerSize_, which dies with this object. If another
        // renderer has registered its own record for the view meanwhile, the pointers differ and
        // that registration is left alone.
        if (surface_->renderPtr() == &layerSize_) {
            surface_->destroy();
        }
        surface_.reset();
    }
}

int32_t MetalRender::Prepare()
{
    return CreatePipelineState();
}

// The target is ignored, since drawing goes to the surface's own drawable. A renderer that does
// not override RenderPixelBuffer, such as the I420 one, returns 0 here without drawing.
int32_t MetalRender::Process(PixelBufferFrame &frame, GpuRenderTarget & /*target*/)
{
    return RenderPixelBuffer(&frame, frame.captureTime);
}

// The surface is bound at once but the layer is prepared later on the main queue. A draw in
// between gives -1 while the view or the viewport has no size.
int32_t MetalRender::SetView(void *view)
{
    std::shared_ptr<RenderSurface> surface = RenderSurface::ForView(view);
    if (!surface) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> guard(*renderLock_);
        surface_ = surface;
    }
    // The block holds the guard weakly; a strong copy would keep it alive and the expired test
    // could not succeed.
    std::weak_ptr<int> weakGuard = guard_;
    RenderMainQueue::Instance().Async([this, weakGuard, destroyed = destroyed_, lock = renderLock_] {
        if (weakGuard.expired()) {
            VME_TRACE(kTraceModule, kTraceInfo, -1, "The _blockRenderObj is destroyed, skip draw frame.");
            return;
        }
        // The destructor sets the flag under this same lock, so if the flag is still false here,
        // this object stays valid until the lock is released. The guard test above is just an
        // early way out.
        std::lock_guard<std::mutex> guard(*lock);
        if (*destroyed) {
            VME_TRACE(kTraceModule, kTraceInfo, -1, "The render_channel is destroyed, skip draw frame.");
            return;
        }
        PrepareLayer();
    });
    return 0;
}

// Runs with the render lock held by the block from SetView. The drawable is sized in pixels: a
// 320x180 view at scale 2 gets a 640x360 drawable.
void MetalRender::PrepareLayer()
{
    RenderSurface &surface = *surface_;
    VME_TRACE(kTraceModule, kTraceInfo, TraceIdOf(streamId_), "prepareCAMetalLayer view:%p frame:%s hidden:%d",
              static_cast<void *>(&surface), "", surface.Hidden() ? 1 : 0);
    surface.setRenderPtr(&layerSize_);
    const double scale = surface.Scale();
    const double width = surface.FrameWidth() * scale;
    const double height = surface.FrameHeight() * scale;
    surface.SetContentsScale(scale);
    surface.SetDrawableSize(width, height);
    RenderSurface::SetRendererSize(layerSize_, width, height);
    // The size is applied right here, so the flag is lowered to spare the next draw from applying
    // it again.
    layerSize_.sizeChanged.store(false);
    SetOutputSize(width, height);
    viewport_[0] = 0;
    viewport_[1] = 0;
    // Makes the next draw run CalculateForCrop for the new output size.
    changed_.store(true);
}

// The caller must hold the render lock. The mutex is not recursive, so code already inside it has
// to use this form and not LayerReady.
bool MetalRender::LayerReadyLocked()
{
    return surface_ && surface_->FrameWidth() > 0 && surface_->FrameHeight() > 0 && viewport_[2] > 0 &&
           viewport_[3] > 0;
}

bool MetalRender::LayerReady()
{
    std::lock_guard<std::mutex> guard(*renderLock_);
    return LayerReadyLocked();
}

// Here the suffix means that the method takes the lock itself, unlike LayerReadyLocked, which
// expects it held. Calling this with the lock held would deadlock.
void MetalRender::SetDisplayModeLocked(int32_t mode)
{
    std::lock_guard<std::mutex> guard(*renderLock_);
    SetDisplayMode(mode);
}

void MetalRender::SetFlipFlagLocked(uint32_t mirror)
{
    std::lock_guard<std::mutex> guard(*renderLock_);
    SetFlipFlag(mirror);
}

void MetalRender::SetRotationsLocked(int32_t rotation, int32_t sourceRotation)
{
    std::lock_guard<std::mutex> guard(*renderLock_);
    SetRotations(rotation, sourceRotation);
}

void MetalRender::GetViewport(double viewport[4])
{
    std::lock_guard<std::mutex> guard(*renderLock_);
    std::copy(viewport_, viewport_ + 4, viewport);
}

void MetalRender::GetTextureCoordinates(float coordinates[8])
{
    std::lock_guard<std::mutex> guard(*renderLock_);
    std::copy(textureCoordinates_, textureCoordinates_ + 8, coordinates);
}

// Turns display mode, rotation and mirror into texture coordinates and a viewport. Mode 2 fills
// the output by cropping texture coordinates, mode 1 shrinks the viewport and leaves bars, and
// other modes stretch the picture over the whole output.
void MetalRender::CalculateForCrop()
{
    const int32_t id = TraceIdOf(streamId_);
    // Both sizes are divisors below. On an early return the previous viewport and coordinates stay
    // in force.
    if (videoWidth_ == 0 || videoHeight_ == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, id, "video size zero");
        return;
    }
    if (outputWidth_ == 0 || outputHeight_ == 0) {
        VME_TRACE(kTraceModule, kTraceInfo, id, "output size zero");
        return;
    }
    (void)LoadRotationCoordinates(rotation_);
    static constexpr float kDefaultVertices[8] = {-1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f};
    std::copy(kDefaultVertices, kDefaultVertices + 8, vertexCoordinates_);
    const bool turned = rotation_ == 90 || rotation_ == 270;
    double viewport[4] = {0, 0, outputWidth_, outputHeight_};
    if (displayMode_ == 2) {
        const double outRatio = outputWidth_ / outputHeight_;
        double videoRatio = videoWidth_ / videoHeight_;
        // A picture turned by 90 or 270 degrees shows its height across the screen, so 1280x720
        // counts as 0.5625 and not 1.78.
        if (exchangesTurnedSize_ && turned) {
            videoRatio = videoHeight_ / videoWidth_;
        }
        if (outRatio != videoRatio) {
            // The part cut from each end of the axis. For 1280x720 in a 640x640 output the ratios
            // are 1.78 and 1, so cut is 0.21875 and the middle 720 of 1280 columns remain.
            const double cut = 0.5 - 0.5 * std::min(outRatio, videoRatio) / std::max(outRatio, videoRatio);
            bool horizontal = videoRatio > outRatio;
            // The cut is made along the texture's own axes. After a quarter turn the screen's
            // vertical is the texture's U axis, so the choice is reversed.
            if (exchangesTurnedSize_ && turned) {
                horizontal = !horizontal;
            }
            SetTextureCoordinates(horizontal ? kAxisU : kAxisV, static_cast<float>(cut));
        }
    } else if (displayMode_ == 1) {
        const auto outRatio = static_cast<float>(outputWidth_ / outputHeight_);
        const auto videoRatio = static_cast<float>(videoWidth_ / videoHeight_);
        // For 1280x720 in 640x640 the viewport becomes 640 wide and 360 high, starting at y 140. A
        // picture narrower than the output gets its bars left and right instead.
        if (outRatio < videoRatio) {
            viewport[3] = outputWidth_ / videoRatio;
            viewport[1] = (outputHeight_ - viewport[3]) / 2;
        } else if (outRatio > videoRatio) {
            viewport[2] = outputHeight_ * videoRatio;
            viewport[0] = (outputWidth_ - viewport[2]) / 2;
        }
        VME_TRACE(kTraceModule, kTraceInfo, id,
                  "fill in mode: original ration %f, videoRation: %f, render with: %f, render height: %f",
                  static_cast<double>(outRatio), static_cast<double>(videoRatio), viewport[2], viewport[3]);
    }
    // Comes after the crop, because the crop above sets the texture coordinates that the mirror
    // then works on.
    if (appliesMirror_) {
        UpdateCoordinates();
    }
    (void)CreateTextureCoordBuffer();
    (void)CreateVertexCoordBuffer();
    std::copy(viewport, viewport + 4, viewport_);
}

int32_t MetalRender::DrawTextures(const GpuTexture *const *textures, int32_t count)
{
    if (!LayerReadyLocked()) {
        return -1;
    }
    // The flag is lowered before the size is read, so a change flagged after this point is kept
    // for the next draw and not lost.
    if (layerSize_.sizeChanged.exchange(false)) {
        std::lock_guard<std::mutex> sizeGuard(layerSize_.sizeLock);
        SetOutputSize(layerSize_.drawableWidth, layerSize_.drawableHeight);
        viewport_[0] = 0;
        viewport_[1] = 0;
        changed_.store(true);
    }
    if (TakeChanged()) {
        CalculateForCrop();
    }
    // Checked before a drawable is taken, so a missing texture leaves the picture on show
    // untouched.
    for (int32_t i = 0; i < count; ++i) {
        if (textures[i] == nullptr) {
            return -1;
        }
    }
    std::lock_guard<std::mutex> drawableGuard(surface_->DrawableLock());
    GpuRenderTarget *target = surface_->NextDrawable();
    if (target == nullptr) {
        return -2;
    }
    GpuScope scope;
    if (!scope.Ok()) {
        return -2;
    }
    // Clears the whole drawable, which is what makes the bars of mode 1 black.
    glBindFramebuffer(GL_FRAMEBUFFER, target->Framebuffer());
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SetUniforms();
    const int32_t drawn = DrawQuad(textures, count, *target);
    // The command buffer's wait: the picture is in the drawable on return.
    glFinish();
    // Also reached when the quad failed to draw; the drawable then holds just the black clear.
    surface_->SetPresented(false);
    return drawn == 0 ? 0 : -3;
}

// The video size starts at zero, so the first valid picture makes the plane textures and requests
// a layout.
MetalI420Render::MetalI420Render(uint32_t streamId, int32_t rotation) : MetalRender(streamId, rotation)
{
    name_ = "MetalI420Render";
    fragmentFunctionName_ = "yuvI420ConversionFragment";
    (void)LoadRotationCoordinates(0);
    (void)CreateVertexCoordBuffer();
    (void)CreateTextureCoordBuffer();
    (void)CreatePipelineState();
}

MetalI420Render::~MetalI420Render()
{
    ReleaseTextures();
}

void MetalI420Render::ReleaseTextures()
{
    // Spares opening a GPU scope when no plane was ever made.
    if (planes_[0].name == 0 && planes_[1].name == 0 && planes_[2].name == 0) {
        return;
    }
    GpuScope scope;
    for (GpuTexture &plane : planes_) {
        if (scope.Ok() && plane.name != 0) {
            glDeleteTextures(1, &plane.name);
        }
        plane = GpuTexture();
    }
}

// Odd sizes round the chroma planes up: 5x3 has 3x2 chroma planes and needs 15 + 6 + 6 = 27 bytes.
// The sums are 64-bit, so a large width times height does not wrap before it is compared with
// length.
int32_t MetalI420Render::RenderFrameData(const uint8_t *buffer, uint32_t length, uint32_t width, uint32_t height,
                                         int64_t /*renderTimeMs*/)
{
    const uint32_t chromaWidth = (width + 1) / 2;
    const uint32_t chromaHeight = (height + 1) / 2;
    const uint64_t lumaBytes = static_cast<uint64_t>(width) * height;
    const uint64_t chromaBytes = static_cast<uint64_t>(chromaWidth) * chromaHeight;
    if (buffer == nullptr || width == 0 || height == 0 || lumaBytes + 2 * chromaBytes > length) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(RenderLock());
    GpuScope scope;
    if (!scope.Ok()) {
        return -1;
    }
    if (width != videoWidth_ || height != videoHeight_) {
        videoWidth_ = width;
        videoHeight_ = height;
        // glTexStorage2D gives storage of a fixed size, so a new picture size needs new textures.
        // The old ones go first, before their names are overwritten.
        ReleaseTextures();
        const uint32_t sizes[3][2] = {{width, height}, {chromaWidth, chromaHeight}, {chromaWidth, chromaHeight}};
        for (int i = 0; i < 3; ++i) {
            GpuTexture &plane = planes_[i];
            glGenTextures(1, &plane.name);
            glBindTexture(GL_TEXTURE_2D, plane.name);
            glTexStorage2D(GL_TEXTURE_2D, 1, GL_R8, static_cast<GLsizei>(sizes[i][0]),
                           static_cast<GLsizei>(sizes[i][1]));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            plane.format = kGpuTextureR8;
            plane.width = sizes[i][0];
            plane.height = sizes[i][1];
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        changed_.store(true);
    }
    const uint8_t *sources[3] = {buffer, buffer + lumaBytes, buffer + lumaBytes + chromaBytes};
    // Rows are packed without padding. With the default alignment of 4, a 638-byte row would be
    // read as 640 bytes and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i) {
        glBindTexture(GL_TEXTURE_2D, planes_[i].name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(planes_[i].width),
                        static_cast<GLsizei>(planes_[i].height), GL_RED, GL_UNSIGNED_BYTE, sources[i]);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    const GpuTexture *textures[3] = {&planes_[0], &planes_[1], &planes_[2]};
    return DrawTextures(textures, 3) == 0 ? 0 : -1;
}

// The size is preset to 1280x720, so a first frame of that size does not count as a change; its
// layout is then requested by PrepareLayer.
MetalNV12Render::MetalNV12Render(uint32_t streamId, int32_t rotation) : MetalRender(streamId, rotation)
{
    name_ = "MetalNV12Render";
    fragmentFunctionName_ = "yuvConversionFullRangeFragment";
    videoWidth_ = 1280;
    videoHeight_ = 720;
    exchangesTurnedSize_ = true;
    appliesMirror_ = true;
    std::copy(kFullRangeMatrix, kFullRangeMatrix + 12, colourMatrix_);
    (void)LoadRotationCoordinates(rotation_);
    (void)CreateVertexCoordBuffer();
    (void)CreateTextureCoordBuffer();
    (void)CreatePipelineState();
}

void MetalNV12Render::SetUniforms()
{
    if (pipeline_ == 0) {
        return;
    }
    // The shader's matrix has three floats per column while the table pads each column to four, so
    // entries 3, 7 and 11 are left out.
    const float matrix[9] = {colourMatrix_[0], colourMatrix_[1], colourMatrix_[2], colourMatrix_[4], colourMatrix_[5],
                             colourMatrix_[6], colourMatrix_[8], colourMatrix_[9], colourMatrix_[10]};
    glUseProgram(pipeline_);
    glUniformMatrix3fv(glGetUniformLocation(pipeline_, "colorConversionMatrix"), 1, GL_FALSE, matrix);
    glUseProgram(0);
}

int32_t MetalNV12Render::RenderPixelBuffer(PixelBufferFrame *frame, int64_t /*timeStampMs*/)
{
    if (frame == nullptr || frame->textures == nullptr || frame->textures->GetCount() < 2) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(RenderLock());
    if (frame->width != videoWidth_ || frame->height != videoHeight_) {
        videoWidth_ = frame->width;
        videoHeight_ = frame->height;
        changed_.store(true);
        // The order of the tests matters: TakeChanged lowers the flag, so it is asked after the
        // layer is known to be ready. Otherwise the flag stays up for a later draw.
        if (LayerReadyLocked() && TakeChanged()) {
            CalculateForCrop();
        }
    }
    const GpuTexture *textures[2] = {frame->textures->At(0), frame->textures->At(1)};
    return DrawTextures(textures, 2) == 0 ? 0 : -1;
}

}  // namespace vme_engine
