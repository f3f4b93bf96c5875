// The table through which the watch and subscribe JSON reads the room.
#include "media_ctrl/media_ctrl_room_lookup.h"

#include "support/rtc_hook_table.h"

namespace {

constexpr MediaCtrlRoomLookups kDefault = {&RtcServiceFindLocalUserByUserId, &RtcServiceGetUserUidByUserId,
                                       &RtcServiceGetAuxSsrcByUserId, &MediaCtrlResetEmptyStreamCount};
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

}  // extern "C"
