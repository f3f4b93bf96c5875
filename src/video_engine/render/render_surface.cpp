// The headless stand-in for a host view and its layer.
#include "video_engine/render/render_surface.h"

#include <algorithm>
#include <map>

#include "video_engine/common/metal_device.h"

namespace vme_engine {
namespace {

// Keeps one surface per view handle in a process-wide map and derives its drawable size from frame
// and scale. setFrame and layoutSublayers pass that size to the attached LayerSizeRecord, where
// the drawing thread picks it up. lock_ covers the sizes and the renderer pointer, drawableLock_
// the drawable and its present count. NextDrawable takes lock_ with drawableLock_ held, and a
// record's sizeLock is taken inside lock_; the reverse orders could deadlock. A drawer holds
// DrawableLock across NextDrawable, its drawing and SetPresented.
std::mutex &RegistryLock()
{
    static std::mutex lock;
    return lock;
}

std::map<void *, std::shared_ptr<RenderSurface>> &Registry()
{
    // The map is allocated and never deleted, so surfaces still registered at exit are not
    // destroyed during static teardown, when their GPU calls could come too late.
    static auto *registry = new std::map<void *, std::shared_ptr<RenderSurface>>;
    return *registry;
}

}  // namespace

std::shared_ptr<RenderSurface> RenderSurface::ForView(void *view)
{
    if (view == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(RegistryLock());
    std::shared_ptr<RenderSurface> &surface = Registry()[view];
    if (!surface) {
        surface = std::make_shared<RenderSurface>();
        // The drawable size starts at 0; this makes it 640 x 360 from the default frame and scale.
        surface->layoutSublayers();
    }
    return surface;
}

void RenderSurface::ForgetView(void *view)
{
    std::shared_ptr<RenderSurface> surface;
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        auto found = Registry().find(view);
        if (found == Registry().end()) {
            return;
        }
        // Moved out so that, if this was the last holder, the destructor and its GPU work run
        // after the registry lock is released.
        surface = std::move(found->second);
        Registry().erase(found);
    }
}

RenderSurface::~RenderSurface()
{
    std::lock_guard<std::mutex> guard(drawableLock_);
    drawable_.reset();
}

void RenderSurface::SetViewSize(double width, double height, double scale)
{
    bool same = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        scale_ = scale;
        same = width == frameWidth_ && height == frameHeight_;
    }
    // setFrame ignores an equal frame, so a new scale alone must go through layoutSublayers: 640 x
    // 360 at scale 2 gives 1280 x 720. Both take lock_, a non-recursive mutex, so it is released
    // first.
    if (same) {
        layoutSublayers();
    } else {
        setFrame(width, height);
    }
}

void RenderSurface::setFrame(double width, double height)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (width == frameWidth_ && height == frameHeight_) {
        return;
    }
    frameWidth_ = width;
    frameHeight_ = height;
    drawableWidth_ = width * scale_;
    drawableHeight_ = height * scale_;
    UpdateRenderer();
}

void RenderSurface::layoutSublayers()
{
    std::lock_guard<std::mutex> guard(lock_);
    drawableWidth_ = frameWidth_ * scale_;
    drawableHeight_ = frameHeight_ * scale_;
    UpdateRenderer();
}

// Must run with lock_ held: that keeps destroy() from clearing renderer_ while its record is being
// written.
void RenderSurface::UpdateRenderer()
{
    if (renderer_ != nullptr) {
        SetRendererSize(*renderer_, drawableWidth_, drawableHeight_);
    }
}

void RenderSurface::SetRendererSize(LayerSizeRecord &renderer, double width, double height)
{
    std::lock_guard<std::mutex> guard(renderer.sizeLock);
    if (renderer.drawableWidth != width || renderer.drawableHeight != height) {
        renderer.drawableWidth = width;
        renderer.drawableHeight = height;
        renderer.sizeChanged.store(true, std::memory_order_seq_cst);
    }
}

// The record is borrowed and gets no size here; the next layoutSublayers or changed frame writes
// it.
void RenderSurface::setRenderPtr(LayerSizeRecord *renderer)
{
    std::lock_guard<std::mutex> guard(lock_);
    renderer_ = renderer;
}

LayerSizeRecord *RenderSurface::renderPtr()
{
    std::lock_guard<std::mutex> guard(lock_);
    return renderer_;
}

void RenderSurface::destroy()
{
    setRenderPtr(nullptr);
}

double RenderSurface::FrameWidth()
{
    std::lock_guard<std::mutex> guard(lock_);
    return frameWidth_;
}

double RenderSurface::FrameHeight()
{
    std::lock_guard<std::mutex> guard(lock_);
    return frameHeight_;
}

double RenderSurface::Scale()
{
    std::lock_guard<std::mutex> guard(lock_);
    return scale_;
}

double RenderSurface::DrawableWidth()
{
    std::lock_guard<std::mutex> guard(lock_);
    return drawableWidth_;
}

double RenderSurface::DrawableHeight()
{
    std::lock_guard<std::mutex> guard(lock_);
    return drawableHeight_;
}

void RenderSurface::SetDrawableSize(double width, double height)
{
    std::lock_guard<std::mutex> guard(lock_);
    drawableWidth_ = width;
    drawableHeight_ = height;
}

void RenderSurface::SetContentsScale(double scale)
{
    std::lock_guard<std::mutex> guard(lock_);
    scale_ = scale;
}

bool RenderSurface::Hidden()
{
    std::lock_guard<std::mutex> guard(lock_);
    return hidden_;
}

void RenderSurface::SetHidden(bool hidden)
{
    std::lock_guard<std::mutex> guard(lock_);
    hidden_ = hidden;
}

void RenderSurface::SetBackgroundColour(uint32_t rgba)
{
    std::lock_guard<std::mutex> guard(lock_);
    background_ = rgba;
}

uint32_t RenderSurface::BackgroundColour()
{
    std::lock_guard<std::mutex> guard(lock_);
    return background_;
}

GpuRenderTarget *RenderSurface::NextDrawable()
{
    const double width = DrawableWidth();
    const double height = DrawableHeight();
    if (width < 1 || height < 1) {
        return nullptr;
    }
    // The fraction is cut off, so widths of 100.7 and 100.2 share a 100 pixel texture and cause no
    // remake.
    const auto w = static_cast<uint32_t>(width);
    const auto h = static_cast<uint32_t>(height);
    if (!drawable_ || w != drawableTextureWidth_ || h != drawableTextureHeight_) {
        drawable_.reset();
        auto target = std::make_unique<GpuRenderTarget>();
        // drawable_ stays empty after a failure, so the next call tries again even at the same
        // size.
        if (target->Create(w, h) != 0) {
            return nullptr;
        }
        drawable_ = std::move(target);
        ++generation_;
        drawableTextureWidth_ = w;
        drawableTextureHeight_ = h;
    }
    return drawable_.get();
}

// Takes no lock: the caller already holds drawableLock_. PresentCount and ReadPixels lock it
// themselves and must not be called with it held.
void RenderSurface::SetPresented(bool bottomUp)
{
    bottomUp_ = bottomUp;
    ++presents_;
}

uint64_t RenderSurface::PresentCount()
{
    std::lock_guard<std::mutex> guard(drawableLock_);
    return presents_;
}

int32_t RenderSurface::ReadPixels(std::vector<uint8_t> &rgba, uint32_t &width, uint32_t &height)
{
    std::lock_guard<std::mutex> guard(drawableLock_);
    if (!drawable_) {
        return -1;
    }
    const GpuTexture &texture = drawable_->Texture();
    width = texture.width;
    height = texture.height;
    const size_t row = static_cast<size_t>(width) * 4;
    rgba.assign(row * height, 0);
    if (GpuReadTexture(texture, rgba.data(), row, rgba.size()) != 0) {
        return -1;
    }
    if (bottomUp_) {
        // Swaps rows from the outside in: with 4 rows, 0 and 3, then 1 and 2; an odd middle row
        // stays.
        for (uint32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
            std::swap_ranges(rgba.begin() + static_cast<std::ptrdiff_t>(top * row),
                             rgba.begin() + static_cast<std::ptrdiff_t>((top + 1) * row),
                             rgba.begin() + static_cast<std::ptrdiff_t>(bottom * row));
        }
    }
    return 0;
}

}  // namespace vme_engine
