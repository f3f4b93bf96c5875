// An application's X11 window as the target of a render channel.
#include "video_engine/render/x11_window_target.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace vme_engine {
namespace {

// Both the size of the config array and the limit given to EGL; matching configs beyond it are not
// looked at.
constexpr EGLint kMaxConfigs = 64;

// The visual the window was made with; 0 when it cannot be read.
uint32_t WindowVisual(xcb_connection_t *connection, uint32_t window)
{
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (reply == nullptr) {
        return 0;
    }
    const uint32_t visual = reply->visual;
    // xcb allocates replies with malloc and leaves them to the caller, so the visual is copied out
    // before the free.
    std::free(reply);
    return visual;
}

}  // namespace

X11WindowTarget::X11WindowTarget(const X11ViewInfo &view) : view_(view), window_(view.window) {}

X11WindowTarget::~X11WindowTarget()
{
    Close();
}

// Builds up in order: connection, window check, EGL display on that connection, config, surface.
// Each failure sets *why, which must not be null, and calls Close(), so a failed open leaves
// nothing half made. On success *why is untouched.
bool X11WindowTarget::Open(int clientVersion, std::string *why)
{
    // Lets an open target be opened again without leaking its connection and surface.
    Close();
    // A null name makes xcb use the DISPLAY environment variable. screen_ receives the screen
    // number of that name, which EGL is given below.
    connection_ = xcb_connect(view_.display.empty() ? nullptr : view_.display.c_str(), &screen_);
    // xcb_connect reports failure through an error state on the object it returns, and that object
    // still has to be disconnected, which Close() does.
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) {
        *why = "cannot connect to the X display \"" + view_.display + "\"";
        Close();
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    // Asked only to learn whether the window exists; the figures are not used.
    if (!Size(&width, &height)) {
        *why = "no such X window";
        Close();
        return false;
    }
    // Extension functions need not be exported by the EGL library, so they are looked up at run
    // time.
    auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    auto createSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
        eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    if (getDisplay == nullptr || createSurface == nullptr) {
        *why = "EGL has no platform displays";
        Close();
        return false;
    }
    const EGLint displayAttributes[] = {EGL_PLATFORM_XCB_SCREEN_EXT, screen_, EGL_NONE};
    EGLDisplay display = getDisplay(EGL_PLATFORM_XCB_EXT, connection_, displayAttributes);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
        *why = "EGL cannot use the X display";
        Close();
        return false;
    }
    // Set only once eglInitialize has succeeded, so Close() terminates no display that was never
    // initialized.
    display_ = display;
    // Versions 2 and 3 both ask for the ES2 bit, version 1 for the ES1 bit.
    const EGLint renderable = clientVersion >= 2 ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_ES_BIT;
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, renderable,
                             EGL_RED_SIZE,     8,              EGL_GREEN_SIZE,      8,
                             EGL_BLUE_SIZE,    8,              EGL_NONE};
    std::vector<EGLConfig> configs(kMaxConfigs);
    EGLint count = 0;
    if (eglChooseConfig(display, wanted, configs.data(), kMaxConfigs, &count) != EGL_TRUE || count <= 0) {
        *why = "no EGL config draws into X windows";
        Close();
        return false;
    }
    // The config of the window's own visual; any other may not match it.
    const uint32_t visual = WindowVisual(connection_, window_);
    // The first config stands when no visual matches or the window's could not be read. With a
    // window visual of 0x21 and configs of visuals 0x20 and 0x21, the loop replaces it with the
    // second.
    config_ = configs[0];
    for (EGLint i = 0; i < count; ++i) {
        EGLint id = 0;
        if (eglGetConfigAttrib(display, configs[i], EGL_NATIVE_VISUAL_ID, &id) == EGL_TRUE &&
            static_cast<uint32_t>(id) == visual) {
            config_ = configs[i];
            break;
        }
    }
    // The platform call takes the address of the window id, not the id itself.
    xcb_window_t window = window_;
    surface_ = createSurface(display, config_, &window, nullptr);
    if (surface_ == EGL_NO_SURFACE) {
        *why = "EGL cannot draw into the X window";
        Close();
        return false;
    }
    return true;
}

// Goes from surface to display to connection, since EGL talks to the server over that connection.
// Each step is guarded and its pointer cleared, so it works on a half-opened target and does
// nothing when repeated.
void X11WindowTarget::Close()
{
    if (display_ != nullptr) {
        if (surface_ != nullptr) {
            (void)eglDestroySurface(display_, surface_);
        }
        (void)eglTerminate(display_);
    }
    surface_ = nullptr;
    config_ = nullptr;
    display_ = nullptr;
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
}

// Asks the server on each call, so a resized window gives its new size. The outputs are written
// only when the answer is true.
bool X11WindowTarget::Size(uint32_t *width, uint32_t *height)
{
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) {
        return false;
    }
    xcb_generic_error_t *error = nullptr;
    xcb_get_geometry_reply_t *reply =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), &error);
    std::free(error);
    if (reply == nullptr) {
        return false;
    }
    *width = reply->width;
    *height = reply->height;
    std::free(reply);
    return true;
}

bool X11WindowTarget::Present()
{
    if (display_ == nullptr || surface_ == nullptr) {
        return false;
    }
    // A failed swap does not return early: the round trip and the emptying of the event queue
    // below still take place.
    const bool swapped = eglSwapBuffers(display_, surface_) == EGL_TRUE;
    // A round trip: the requests that carried the picture are handled when
    // its answer comes, so the window shows it on return. The errors of a
    // window destroyed meanwhile come as events of this connection and are
    // dropped here.
    uint32_t width = 0;
    uint32_t height = 0;
    const bool there = Size(&width, &height);
    // The queue belongs to this connection and nothing else here reads it, so it would grow from
    // frame to frame. The caller must free each event; null ends the loop.
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
        std::free(event);
    }
    // Both are needed, as a swap can report success for a window that has just gone.
    return swapped && there;
}

}  // namespace vme_engine
