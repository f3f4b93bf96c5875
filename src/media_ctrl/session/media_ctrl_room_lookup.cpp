// The table through which the watch and subscribe JSON reads the room.
#include "media_ctrl/session/media_ctrl_room_lookup.h"

#include <atomic>

#include "support/rtc_hook_table.h"

namespace {

constinit std::atomic<MediaCtrlAuxSsrcLookup> g_auxSsrc{nullptr};

int32_t AuxSsrcOfTheFeatures(const char *userId, uint16_t width, uint16_t height)
{
    const MediaCtrlAuxSsrcLookup lookup = g_auxSsrc.load(std::memory_order_acquire);
    return lookup != nullptr ? lookup(userId, width, height) : -1;
}

constexpr MediaCtrlRoomLookups kDefault = {&RtcServiceFindLocalUserByUserId, &RtcServiceGetUserUidByUserId,
                                       &AuxSsrcOfTheFeatures, &MediaCtrlResetEmptyStreamCount};
constinit rtc_service::HookTable<MediaCtrlRoomLookups> g_lookups(kDefault);

}  // namespace

extern "C" {

const MediaCtrlRoomLookups *MediaCtrlGetRoomLookups(void)
{
    return g_lookups.Get();
}

void MediaCtrlSetRoomLookups(const MediaCtrlRoomLookups *lookups)
{
    g_lookups.Install(lookups);
}

void MediaCtrlSetAuxSsrcLookup(MediaCtrlAuxSsrcLookup lookup)
{
    g_auxSsrc.store(lookup, std::memory_order_release);
}

}  // extern "C"
