// The headless stand-in for a host view and its layer. A view handle (any
// pointer the application hands over) maps to a surface record: the view's
// frame size in points (640 x 360 until set), the screen scale (1), whether
// it is hidden, a background colour and the drawable, an RGBA texture with a
// framebuffer on the GPU device, which the render channels draw into and
// tests and tools read back.
//
// The layer operations a Metal renderer relies on are here too: the layer
// keeps a pointer to the renderer's size record (SetRenderPtr), and when its
// frame or layout changes it writes the new drawable size there and raises
// the record's sizeChanged flag, which the renderer's drawing thread reads.
#ifndef DODADA_VIDEO_ENGINE_RENDER_RENDER_SURFACE_H
#define DODADA_VIDEO_ENGINE_RENDER_RENDER_SURFACE_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "video_engine/common/gpu_texture.h"

namespace vme_engine {

// What a layer knows of the renderer that draws into it.
struct LayerSizeRecord {
    double drawableWidth = 0;
    double drawableHeight = 0;
    // Stored with a sequentially consistent store after the size; the
    // drawing thread exchanges it to false and then reads the size.
    std::atomic<bool> sizeChanged{false};
    std::mutex sizeLock;
};

class RenderSurface {
public:
    static constexpr double kDefaultWidth = 640;
    static constexpr double kDefaultHeight = 360;

    // The surface of a view, made on first use; null for a null view.
    static std::shared_ptr<RenderSurface> ForView(void *view);
    // Forgets the view's record (holders keep theirs until they let go).
    static void ForgetView(void *view);

    RenderSurface() = default;
    ~RenderSurface();
    RenderSurface(const RenderSurface &) = delete;
    RenderSurface &operator=(const RenderSurface &) = delete;

    // The size setter of tests and tools: the view's frame in points (and
    // the scale), applied through setFrame.
    void SetViewSize(double width, double height, double scale = 1.0);

    // Layer operations. setFrame returns at once when the frame is equal;
    // otherwise it stores it, sets the drawable size to frame x scale and
    // updates the renderer. layoutSublayers does the latter two.
    void setFrame(double width, double height);
    void layoutSublayers();
    void setRenderPtr(LayerSizeRecord *renderer);
    LayerSizeRecord *renderPtr();
    // setRenderPtr(null).
    void destroy();
    // Sets the renderer's stored size directly, raising sizeChanged when it
    // differs.
    static void SetRendererSize(LayerSizeRecord &renderer, double width, double height);

    double FrameWidth();
    double FrameHeight();
    double Scale();
    double DrawableWidth();
    double DrawableHeight();
    void SetDrawableSize(double width, double height);
    void SetContentsScale(double scale);
    bool Hidden();
    void SetHidden(bool hidden);
    // Background colour as R, G, B, A bytes.
    void SetBackgroundColour(uint32_t rgba);
    uint32_t BackgroundColour();

    // The drawable at the drawable size, made (or remade after a size
    // change) on the GPU device; null for a zero size or without a device.
    // The caller keeps the surface's drawable lock while it uses it.
    GpuRenderTarget *NextDrawable();
    std::mutex &DrawableLock() { return drawableLock_; }
    // Counts the drawables made: a drawer that keeps its own framebuffer on
    // the drawable's texture attaches it again when this changes (a new
    // texture may reuse the old one's name).
    uint64_t DrawableGeneration() const { return generation_; }
    // A drawer tells which row of the drawable holds the top of the picture:
    // the Metal-named renderers draw it into the first row, an OpenGL ES
    // drawer (GL's window origin is bottom-left) into the last.
    void SetPresented(bool bottomUp);
    // Frames presented so far.
    uint64_t PresentCount();
    // Reads the drawable back, top row first, 4 bytes (R, G, B, A) a pixel.
    // 0; -1 when there is no drawable or the read failed.
    int32_t ReadPixels(std::vector<uint8_t> &rgba, uint32_t &width, uint32_t &height);

private:
    void UpdateRenderer();

    std::mutex lock_;
    double frameWidth_ = kDefaultWidth;
    double frameHeight_ = kDefaultHeight;
    double scale_ = 1.0;
    double drawableWidth_ = 0;
    double drawableHeight_ = 0;
    bool hidden_ = false;
    uint32_t background_ = 0;
    LayerSizeRecord *renderer_ = nullptr;

    std::mutex drawableLock_;
    std::unique_ptr<GpuRenderTarget> drawable_;
    uint32_t drawableTextureWidth_ = 0;
    uint32_t drawableTextureHeight_ = 0;
    uint64_t generation_ = 0;
    bool bottomUp_ = false;
    uint64_t presents_ = 0;
};

}  // namespace vme_engine

#endif
