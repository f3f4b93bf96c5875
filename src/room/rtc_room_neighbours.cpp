// The table through which the room session reaches its neighbours.
#include "room/rtc_room_neighbours.h"

#include <atomic>

namespace {

#define RTC_ROOM_NEIGHBOURS_DEFAULT(ret, name, params) &name,
const RtcRoomNeighbours g_defaultNeighbours = {RTC_ROOM_NEIGHBOURS_LIST(RTC_ROOM_NEIGHBOURS_DEFAULT)};
#undef RTC_ROOM_NEIGHBOURS_DEFAULT

RtcRoomNeighbours g_installedNeighbours = g_defaultNeighbours;
std::atomic<const RtcRoomNeighbours *> g_neighbours{&g_defaultNeighbours};

}  // namespace

extern "C" {

const RtcRoomNeighbours *RtcRoomGetNeighbours(void)
{
    return g_neighbours.load(std::memory_order_acquire);
}

void RtcRoomSetNeighbours(const RtcRoomNeighbours *neighbours)
{
    if (neighbours == nullptr) {
        g_neighbours.store(&g_defaultNeighbours, std::memory_order_release);
        return;
    }
#define RTC_ROOM_NEIGHBOURS_MERGE(ret, name, params) \
    g_installedNeighbours.name = (neighbours->name != nullptr) ? neighbours->name : g_defaultNeighbours.name;
    RTC_ROOM_NEIGHBOURS_LIST(RTC_ROOM_NEIGHBOURS_MERGE)
#undef RTC_ROOM_NEIGHBOURS_MERGE
    g_neighbours.store(&g_installedNeighbours, std::memory_order_release);
}

}  // extern "C"
