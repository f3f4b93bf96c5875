// The render channel that draws one stream through the Metal-named renderers.
#include "video_engine/render/metal_channel.h"

#include "video_engine/common/pixel_buffer_frame.h"
#include "video_engine/common/trace.h"
#include "video_engine/render/render_view_kind.h"

namespace vme_engine {
namespace {

// Picks MetalNV12Render in CreateRenderer; every other video type falls through to
// MetalI420Render.
constexpr int32_t kNV12VideoType = 11;

}  // namespace

MetalRenderChannel::MetalRenderChannel(uint32_t streamId)
    : streamId_(streamId), sysInfo_(SysInfoGetWrapper::Create())
{
}

MetalRenderChannel::~MetalRenderChannel()
{
    VME_TRACE(kTraceModule, kTraceInfo, static_cast<int32_t>(streamId_), "~MetalRenderChannel");
    // The renderer goes first, so the surface is still held while the renderer's destructor runs.
    delete renderer_;
    renderer_ = nullptr;
    surface_.reset();
    delete sysInfo_;
}

// Fails closed: without a system-info object, or when the state query returns non-zero, the answer
// is no and an error is traced. An app that is merely not active gives a quiet no.
bool MetalRenderChannel::DrawAvailable()
{
    uint8_t state = 0;
    if (sysInfo_ == nullptr || sysInfo_->GetAppState(state) != 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int32_t>(streamId_), "GetAppState failed");
        return false;
    }
    return state == kAppActive;
}

// The caller must hold lock_, since the old renderer is deleted here and pointers to it go stale.
// A new renderer knows none of the channel's settings, so the view, display mode and flip flag
// kept in the members are applied again.
void MetalRenderChannel::CreateRenderer(int32_t videoType, int32_t rotation)
{
    delete renderer_;
    if (videoType == kNV12VideoType) {
        renderer_ = new MetalNV12Render(streamId_, rotation);
    } else {
        renderer_ = new MetalI420Render(streamId_, rotation);
    }
    (void)renderer_->SetView(view_);
    renderer_->SetDisplayModeLocked(displayMode_);
    renderer_->SetFlipFlagLocked(mirror_);
}

int32_t MetalRenderChannel::RenderFrame(uint32_t /*streamId*/, VideoFrame &frame)
{
    // Held until the frame is drawn, so a mode or mirror change from another thread cannot touch
    // the renderer halfway through, nor can it be replaced.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (started_ == 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int32_t>(streamId_), "Render not start, StreamID:0x%x",
                  streamId_);
        return -1;
    }
    // The renderer is built on the first frame, not at start, and rebuilt when the type changes.
    // currentFormat_ is shared with the pixel-buffer path, so alternating types rebuild it at
    // every switch.
    if (renderer_ == nullptr || frame.videoType != currentFormat_) {
        // An orientation of 0xFFFF becomes rotation 0; other values pass unchanged.
        CreateRenderer(frame.videoType, frame.orientation == 0xFFFF ? 0 : frame.orientation);
        currentFormat_ = frame.videoType;
    }
    // A frame that arrives while drawing is unavailable is dropped, yet the caller still gets 0;
    // the renderer's own result is discarded too.
    if (DrawAvailable()) {
        (void)renderer_->RenderFrameData(frame.Buffer(), frame.Length(), frame.Width(), frame.Height(),
                                         frame.RenderTimeMs());
    }
    return 0;
}

int32_t MetalRenderChannel::RenderPixelBufferFrame(uint32_t /*streamId*/, ViEPixelBufferFrame *frame)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (started_ == 0) {
        VME_TRACE(kTraceModule, kTraceError, static_cast<int32_t>(streamId_), "Render not start, StreamID:0x%x",
                  streamId_);
        return -1;
    }
    // An empty frame counts as success, but only on a started channel, because the check above
    // comes first.
    if (frame == nullptr || frame->frame == nullptr) {
        return 0;
    }
    PixelBufferFrame &picture = *frame->frame;
    if (renderer_ == nullptr || picture.imageType != currentFormat_) {
        CreateRenderer(picture.imageType, picture.rotation);
        currentFormat_ = picture.imageType;
    }
    if (DrawAvailable()) {
        // Adding 360 keeps the sum from going negative with a configured -90: picture 0 gives 270,
        // picture 180 gives 90.
        const int32_t applied = (picture.rotation + configuredRotation_ + 360) % 360;
        if (applied != appliedRotation_ || picture.rotation != sourceRotation_) {
            appliedRotation_ = applied;
            sourceRotation_ = picture.rotation;
            renderer_->SetRotationsLocked(applied, picture.rotation);
        }
        (void)renderer_->RenderPixelBuffer(&picture, picture.captureTime);
    }
    return 0;
}

// The mode is stored even with no renderer, and CreateRenderer applies it later. The trace text is
// a format string that must take exactly one int.
int32_t MetalRenderChannel::StoreMode(int32_t mode, const char *trace)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (mode != displayMode_) {
        displayMode_ = mode;
        if (renderer_ != nullptr) {
            renderer_->SetDisplayModeLocked(mode);
        }
        VME_TRACE(kTraceModule, kTraceInfo, static_cast<int32_t>(streamId_), trace, mode);
    }
    return 0;
}

int32_t MetalRenderChannel::SetDisplayMode(int32_t mode)
{
    return StoreMode(mode, "SetDisplayMode mode:%d");
}

int32_t MetalRenderChannel::set_image(uint32_t /*streamId*/, int32_t mode, float /*left*/, float /*top*/,
                                      float /*right*/, float /*bottom*/)
{
    return StoreMode(mode, "set_image mode:%d");
}

void MetalRenderChannel::SetMirror(bool /*xAxis*/, bool yAxis)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    mirror_ = yAxis ? 1 : 0;
    if (renderer_ != nullptr) {
        renderer_->SetFlipFlagLocked(mirror_);
    }
}

// Only stored here; RenderPixelBufferFrame combines it with the picture's own rotation on the next
// drawn frame, while RenderFrame does not read it.
void MetalRenderChannel::SetRotation(int32_t degrees)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    configuredRotation_ = degrees;
}

int32_t MetalRenderChannel::InitWithView(void *view)
{
    // Layers are off-screen here: a window (drawn by the OpenGL ES channel)
    // or a view of a kind not known is refused.
    const RenderViewKind kind = ReadRenderView(view, nullptr);
    if (kind != RenderViewKind::kOffscreen) {
        if (kind != RenderViewKind::kNone) {
            VME_TRACE(kTraceModule, kTraceError, static_cast<int32_t>(streamId_), "view has no layer, ptr_view=%p",
                      view);
        }
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // CreateRenderer reads this member, so set the view before the first frame builds a renderer.
    view_ = view;
    surface_ = RenderSurface::ForView(view);
    return 0;
}

int32_t MetalRenderChannel::start()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    started_ = 1;
    VME_TRACE(kTraceModule, kTraceInfo, static_cast<int32_t>(streamId_), "render start");
    return 0;
}

// Only closes the gate that both frame methods check; the renderer and its settings stay for the
// next start.
int32_t MetalRenderChannel::stop()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    started_ = 0;
    VME_TRACE(kTraceModule, kTraceInfo, static_cast<int32_t>(streamId_), "render stop");
    return 0;
}

int32_t MetalRenderChannel::SetNeedRemainFrame(int32_t flag)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (renderer_ != nullptr) {
        renderer_->SetNeedRemainFrame(static_cast<uint8_t>(flag));
    }
    return 0;
}

// The lock covers just the read. The channel keeps ownership, and the pointer dies at the next
// format change or with the channel.
MetalRender *MetalRenderChannel::Renderer()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return renderer_;
}

int32_t MetalRenderChannel::CurrentFormat()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return currentFormat_;
}

int32_t MetalRenderChannel::DisplayModeValue()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return displayMode_;
}

}  // namespace vme_engine
