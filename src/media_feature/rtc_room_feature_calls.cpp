// What the room session below the media features reaches of them: their
// entries of the room's neighbours table (room/rtc_room_neighbours.h) and
// the room's table of features (room/rtc_room_features.h), given when the
// library is loaded.
#include "media_feature/rtc_devices.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_media_state.h"
#include "media_feature/rtc_pull_stats.h"
#include "media_feature/rtc_screen_share.h"
#include "media_feature/rtc_watch.h"
#include "room/rtc_room_features.h"
#include "room/rtc_room_neighbours.h"

namespace {

#define RTC_ROOM_FEATURE_ENTRY(ret, name, params, empty) &name,
constexpr RtcRoomFeatures kFeatures = {RTC_ROOM_FEATURES_LIST(RTC_ROOM_FEATURE_ENTRY)};
#undef RTC_ROOM_FEATURE_ENTRY

#define RTC_ROOM_FEATURE_NEIGHBOUR(ret, name, params) t.name = &name;
constexpr RtcRoomNeighbours FeatureNeighbours()
{
    RtcRoomNeighbours t{};
    RTC_ROOM_NEIGHBOURS_FEATURES(RTC_ROOM_FEATURE_NEIGHBOUR)
    return t;
}
#undef RTC_ROOM_FEATURE_NEIGHBOUR
constexpr RtcRoomNeighbours kNeighbours = FeatureNeighbours();

// Given before any room is handled (the tables may be filled only while no
// call runs through them).
__attribute__((constructor)) void HandTheFeaturesToTheRoomSession()
{
    RtcRoomFeaturesProvide(&kFeatures);
    RtcRoomProvideNeighbours(&kNeighbours);
}

}  // namespace
