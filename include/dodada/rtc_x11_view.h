/* A view that names a window of the X Window System, for the views the
 * library draws video into on Linux: VL_RTC_SetupLocalView,
 * VL_RTC_SetupLocalViewEx, VL_RTC_SetupRemoteView,
 * VL_RTC_StartRemoteStreamView, VL_RTC_StartRemoteAuxiliaryStreamView and
 * their C++ forms take the address of an RtcX11View as the view; the
 * Objective-C forms take a view whose x11Window names the window.
 *
 * The picture is drawn into the window with OpenGL ES through an EGL
 * window surface, filling the window as the display mode says (fit, crop
 * or stretch), turned and mirrored as the stream asks; it follows the
 * window's size as the window changes.
 *
 * Lifetime:
 * - The record must stay at its address, unchanged, from the call that
 *   binds the view until the view is unbound (the stream view stopped or
 *   given another view, the user gone, the room left, the engine
 *   released). The library reads the record when it binds the view and
 *   keeps the record's address as the view's identity (the address the
 *   view getters give back).
 * - The library draws through a connection to the display of its own; the
 *   application's connection is never used, and the window's events stay
 *   the application's.
 * - The window may be destroyed at any time, also while video is drawn:
 *   drawing stops, the render channel's trace reports the failed present
 *   ("presentRenderbuffer failed!") and nothing else happens. Bind the view
 *   again (or another one) to show the video in a new window.
 *
 * A view record of another kind (a first word with the record prefix
 * RTC_VIEW_KIND_PREFIX that is no kind this library knows) is refused: its
 * render channel is not bound (the channel's init fails) and nothing is
 * drawn. A view that is no record at all (any other object of at least
 * four bytes, the first word not carrying the prefix) is drawn off-screen,
 * as without a window. No aligned pointer's low word can equal a kind:
 * every kind is odd. */
#ifndef DODADA_RTC_X11_VIEW_H
#define DODADA_RTC_X11_VIEW_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* The first word of a view record: the prefix in the high half, the kind
 * in the low half (odd). */
#define RTC_VIEW_KIND_PREFIX 0x44560000U
#define RTC_VIEW_KIND_PREFIX_MASK 0xFFFF0000U
#define RTC_VIEW_KIND_X11 0x44560011U

typedef struct RtcX11View {
    uint32_t kind;       /* RTC_VIEW_KIND_X11 */
    uint32_t reserved;   /* 0 */
    const char *display; /* the display's name as XOpenDisplay takes it ("host:0.1"); NULL: $DISPLAY */
    uint64_t window;     /* the window's XID; its screen is the display name's */
} RtcX11View;

DODADA_EXTERN_C_END

#endif
