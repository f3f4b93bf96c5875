// An application's X11 window as the target of a render channel: a
// connection of its own to the window's display (XCB, so that no error of
// the window's going away can reach the application's Xlib error handler),
// an EGL display on it (Mesa's XCB platform), a config matching the
// window's visual and an EGL window surface. The window's size is asked
// for before every draw, which also tells whether the window is still
// there; a present waits until the display has taken the picture.
#ifndef DODADA_VIDEO_ENGINE_RENDER_X11_WINDOW_TARGET_H
#define DODADA_VIDEO_ENGINE_RENDER_X11_WINDOW_TARGET_H

#include <stdint.h>

#include <string>

#include "video_engine/render/render_view_kind.h"

struct xcb_connection_t;

namespace vme_engine {

class X11WindowTarget {
public:
    explicit X11WindowTarget(const X11ViewInfo &view);
    ~X11WindowTarget();
    X11WindowTarget(const X11WindowTarget &) = delete;
    X11WindowTarget &operator=(const X11WindowTarget &) = delete;

    // Connects, checks the window and makes the EGL display, config (for a
    // context of OpenGL ES clientVersion) and surface. false with a reason
    // in *why.
    bool Open(int clientVersion, std::string *why);
    void Close();

    void *Display() const { return display_; }
    void *Config() const { return config_; }
    void *Surface() const { return surface_; }

    // The window's size now; false once the window or the connection is
    // gone.
    bool Size(uint32_t *width, uint32_t *height);
    // Swaps the surface's buffers and waits until the display has the
    // picture; false when either failed.
    bool Present();

private:
    X11ViewInfo view_;
    xcb_connection_t *connection_ = nullptr;
    int screen_ = 0;
    void *display_ = nullptr;  // EGLDisplay
    void *config_ = nullptr;   // EGLConfig
    void *surface_ = nullptr;  // EGLSurface
    uint32_t window_ = 0;      // xcb_window_t
};

}  // namespace vme_engine

#endif
