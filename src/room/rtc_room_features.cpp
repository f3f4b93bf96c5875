// The media features' table of the room session: stand-ins until the
// features provide their functions.
#include "room/rtc_room_features.h"

#include "support/rtc_hook_table.h"

namespace {

#define RTC_ROOM_FEATURES_EMPTY(ret, name, params, empty) \
    &rtc_service::EmptyEntry<decltype(RtcRoomFeatures::name)>::Call<empty>,
constexpr RtcRoomFeatures kEmpty = {RTC_ROOM_FEATURES_LIST(RTC_ROOM_FEATURES_EMPTY)};
#undef RTC_ROOM_FEATURES_EMPTY

constinit rtc_service::HookTable<RtcRoomFeatures> g_features(kEmpty);

}  // namespace

extern "C" {

const RtcRoomFeatures *RtcRoomFeaturesGet(void)
{
    return g_features.Get();
}

void RtcRoomFeaturesProvide(const RtcRoomFeatures *features)
{
    if (features != nullptr) {
        g_features.Provide(*features);
    }
}

}  // extern "C"
