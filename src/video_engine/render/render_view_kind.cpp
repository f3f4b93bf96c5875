// What kind of view an application handed over.
#include "video_engine/render/render_view_kind.h"

#include <cstring>

#include "dodada/rtc_x11_view.h"

namespace vme_engine {

// Sorts a view by its first 32-bit word, read with memcpy so that the object's type and alignment
// do not matter; only a word that names an X11 record lets the rest be read.
RenderViewKind ReadRenderView(const void *view, X11ViewInfo *x11)
{
    if (view == nullptr) {
        return RenderViewKind::kNone;
    }
    uint32_t kind = 0;
    std::memcpy(&kind, view, sizeof(kind));
    if ((kind & RTC_VIEW_KIND_PREFIX_MASK) != RTC_VIEW_KIND_PREFIX) {
        return RenderViewKind::kOffscreen;
    }
    if (kind != RTC_VIEW_KIND_X11) {
        return RenderViewKind::kUnknown;
    }
    RtcX11View record{};
    std::memcpy(&record, view, sizeof(record));
    // X11 resource ids have 29 bits.
    if (record.window == 0 || record.window > 0xFFFFFFFFU) {
        return RenderViewKind::kUnknown;
    }
    // x11 may be null when only the kind is wanted; it is written only for kX11Window.
    if (x11 != nullptr) {
        x11->display = record.display != nullptr ? record.display : "";
        x11->window = static_cast<uint32_t>(record.window);
    }
    return RenderViewKind::kX11Window;
}

}  // namespace vme_engine
