// The table through which media control core reaches its neighbours.
#include "media_ctrl/session/media_ctrl_neighbours.h"

#include <atomic>

namespace {

#define MEDIA_CTRL_NEIGHBOURS_DEFAULT(ret, name, params) &name,
const MediaCtrlNeighbours g_defaultNeighbours = {MEDIA_CTRL_NEIGHBOURS_LIST(MEDIA_CTRL_NEIGHBOURS_DEFAULT)};
#undef MEDIA_CTRL_NEIGHBOURS_DEFAULT

MediaCtrlNeighbours g_installedNeighbours = g_defaultNeighbours;
std::atomic<const MediaCtrlNeighbours *> g_neighbours{&g_defaultNeighbours};

}  // namespace

extern "C" {

const MediaCtrlNeighbours *MediaCtrlGetNeighbours(void)
{
    return g_neighbours.load(std::memory_order_acquire);
}

const MediaCtrlNeighbours *MediaCtrlGetDefaultNeighbours(void)
{
    return &g_defaultNeighbours;
}

void MediaCtrlSetNeighbours(const MediaCtrlNeighbours *neighbours)
{
    if (neighbours == nullptr) {
        g_neighbours.store(&g_defaultNeighbours, std::memory_order_release);
        return;
    }
#define MEDIA_CTRL_NEIGHBOURS_MERGE(ret, name, params) \
    g_installedNeighbours.name = (neighbours->name != nullptr) ? neighbours->name : g_defaultNeighbours.name;
    MEDIA_CTRL_NEIGHBOURS_LIST(MEDIA_CTRL_NEIGHBOURS_MERGE)
#undef MEDIA_CTRL_NEIGHBOURS_MERGE
    g_neighbours.store(&g_installedNeighbours, std::memory_order_release);
}

}  // extern "C"
