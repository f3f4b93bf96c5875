// Placeholders of the room-session operations not built yet (proxy
// settings, user lists on request, log upload and publishing
// notifications): every request is refused as not offered.
#include "room/rtc_room_session.h"

#include "support/rtc_log.h"

namespace {
[[maybe_unused]] constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

}  // extern "C"
