// What kind of view an application handed over: an X11 window record
// (dodada/rtc_x11_view.h), a view record of a kind this engine does not
// know, or any other object, which stands for an off-screen view.
#ifndef DODADA_VIDEO_ENGINE_RENDER_RENDER_VIEW_KIND_H
#define DODADA_VIDEO_ENGINE_RENDER_RENDER_VIEW_KIND_H

#include <stdint.h>

#include <string>

namespace vme_engine {

enum class RenderViewKind {
    kNone,       // a null view
    kOffscreen,  // no view record: drawn off-screen (render_surface.h)
    kX11Window,
    kUnknown,  // a view record of a kind not known here
};

// The X11 window a view names: the display's name (empty: $DISPLAY) and
// the window's XID.
struct X11ViewInfo {
    std::string display;
    uint32_t window = 0;
};

// Reads the view's first 32-bit word (the view must be an object of at
// least four bytes) and, for an X11 record, its display and window (a
// window of 0 or above 32 bits is a kind of view not known).
RenderViewKind ReadRenderView(const void *view, X11ViewInfo *x11);

}  // namespace vme_engine

#endif
