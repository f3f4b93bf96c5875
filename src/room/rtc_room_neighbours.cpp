// The table through which the room session reaches its neighbours.
#include "room/rtc_room_neighbours.h"

#include "support/rtc_hook_table.h"

namespace {

#define RTC_ROOM_NEIGHBOURS_DEFAULT(ret, name, params) t.name = &name;
#define RTC_ROOM_NEIGHBOURS_STAND_IN(ret, name, params) \
    t.name = &rtc_service::EmptyEntry<decltype(RtcRoomNeighbours::name)>::Call<>;
// The room's own functions and those of the areas below it; stand-ins for
// the areas above until they provide theirs.
constexpr RtcRoomNeighbours BuiltIn()
{
    RtcRoomNeighbours t{};
    RTC_ROOM_NEIGHBOURS_OWN(RTC_ROOM_NEIGHBOURS_DEFAULT)
    RTC_ROOM_NEIGHBOURS_STATS(RTC_ROOM_NEIGHBOURS_STAND_IN)
    RTC_ROOM_NEIGHBOURS_FEATURES(RTC_ROOM_NEIGHBOURS_STAND_IN)
    return t;
}
#undef RTC_ROOM_NEIGHBOURS_STAND_IN
#undef RTC_ROOM_NEIGHBOURS_DEFAULT

constinit rtc_service::HookTable<RtcRoomNeighbours> g_neighbours(BuiltIn());

}  // namespace

extern "C" {

const RtcRoomNeighbours *RtcRoomGetNeighbours(void)
{
    return g_neighbours.Get();
}

void RtcRoomSetNeighbours(const RtcRoomNeighbours *neighbours)
{
    g_neighbours.Install(neighbours);
}

void RtcRoomProvideNeighbours(const RtcRoomNeighbours *defaults)
{
    if (defaults != nullptr) {
        g_neighbours.Provide(*defaults);
    }
}

}  // extern "C"
